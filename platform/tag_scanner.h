// Finds the next markup tag ("<...>") in a text, as the printer tag language
// reads it: the innermost "<" before the first ">" starts the tag.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace talvora {

// Searches from the 0-based `start`. Returns the tag lower-cased, from "<" to ">"
// inclusive, and sets `position` to where it starts; an empty text (and
// `position` = npos) when no further tag exists.
std::string ProximaMarcacao(std::string_view text, size_t start, size_t& position);

}  // namespace talvora
