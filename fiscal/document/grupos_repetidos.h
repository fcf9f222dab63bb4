// The repeated groups of an answer (one per document, event or result), cut out
// in one pass over the text the way the field reader cuts the first of them, so
// that an answer with many items costs no more than reading it once.
#pragma once

#include <string>
#include <vector>

namespace talvora::fiscal {

// Every element named `tag` (start tag with or without attributes or a namespace
// prefix, through its end tag) in document order; the list ends at the first end
// tag that has no start tag before it, as the item-by-item reading does.
std::vector<std::string> GruposRepetidos(const std::string& texto, const std::string& tag);

}  // namespace talvora::fiscal
