// Writers of a parsed document's elements for the libxml2 signer: the canonical
// form (Canonical XML 1.0, inclusive, without comments) and the plain text of the
// signed document, each in a single pass. libxml2's own canonicaliser walks the
// whole document and asks about every node, and its dump writes piece by piece
// through escaping buffers: for a large NFC-e each cost about as much as the RSA
// signature itself.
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

// Appends `elemento` as libxml2's node dump writes it without indentation, with
// empty elements as a start and an end tag: namespace declarations and attributes
// as they stand, UTF-8 unescaped, CDATA sections kept. False (with `out`
// unchanged) for a node this writer does not handle, for libxml2 to write.
bool EscreverElemento(_xmlDoc* doc, _xmlNode* elemento, std::string& out);

}  // namespace talvora::fiscal
