// UTF-8 decoding and encoding, Unicode upper/lower case for the Latin letters
// Portuguese uses, and accent folding ("São" -> "Sao").
#pragma once

#include <string>
#include <string_view>

namespace talvora {

// Invalid sequences decode to U+FFFD, one per offending byte.
std::u32string utf8Decode(std::string_view utf8);
std::string utf8Encode(std::u32string_view text);
void utf8Append(std::string& out, char32_t cp);
bool isValidUtf8(std::string_view s);

// Number of code points (what a user counts as characters).
size_t utf8Length(std::string_view s);
// The first `count` code points of `s`.
std::string utf8Left(std::string_view s, size_t count);
// The text right-aligned in `width` characters, as printf's "%20s" does with
// single-byte text: blanks in front, never cut when longer.
std::string utf8AlinharADireita(std::string_view s, size_t width);

std::string unicodeUpper(std::string_view utf8);
std::string unicodeLower(std::string_view utf8);

// Replaces accented Latin letters by their base letter; everything else stays.
std::string foldAccents(std::string_view utf8);

}  // namespace talvora
