// Canonical XML 1.0 (inclusive, without comments) of one element of a parsed
// document, written in a single pass over its subtree. Part of the libxml2
// signer: libxml2's own canonicaliser walks the whole document and asks about
// every node, which for a large NFC-e costs more than the RSA signature itself.
#pragma once

#include <string>

struct _xmlDoc;
struct _xmlNode;

namespace talvora::fiscal {

// Appends the canonical form of `elemento` and everything inside it: on the
// element itself every namespace in scope and the xml: attributes it inherits,
// below it only the declarations that change a binding; attributes by namespace
// and local name, namespaces by prefix. False (with `out` unchanged) when the
// subtree holds a kind of node this writer does not handle, such as an
// unexpanded entity reference: the caller then uses libxml2's canonicaliser.
bool EscreverCanonico(_xmlDoc* doc, _xmlNode* elemento, std::string& out);

}  // namespace talvora::fiscal
