// XML texts in UTF-8 form: the standard declaration followed by the document in
// UTF-8, the way fiscal documents are kept, signed, saved and sent.
#pragma once

#include <string>
#include <string_view>

namespace talvora {

inline constexpr std::string_view kDeclaracaoXmlUtf8 = R"(<?xml version="1.0" encoding="UTF-8"?>)";

// True when the text opens with an XML declaration naming UTF-8, however it is
// written (single or double quotes, blanks around "=", any letter case).
bool XmlDeclaraUtf8(std::string_view xml);

// The text without its XML declaration (and without a UTF-8 byte-order mark before
// it); a text without one is returned unchanged.
std::string XmlSemDeclaracao(std::string_view xml);
// The same, as a part of `xml` rather than a copy.
std::string_view CorpoSemDeclaracao(std::string_view xml);

// The standard UTF-8 declaration followed by the document. An existing declaration
// is replaced, never doubled; bytes that are not valid UTF-8 are taken as
// Windows-1252 and converted.
std::string XmlParaUtf8ComDeclaracao(std::string_view xml);

}  // namespace talvora
