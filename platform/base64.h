// Byte strings as text: standard Base64 on one line and upper-case hexadecimal,
// as the fiscal documents and certificates carry them.
#pragma once

#include <string>
#include <string_view>

namespace talvora {

// Standard alphabet with "=" padding, no line breaks.
std::string BytesParaBase64(std::string_view bytes);
// Characters outside the Base64 alphabet (line breaks, blanks) are skipped;
// decoding stops at the first "=".
std::string Base64ParaBytes(std::string_view text);
// Two upper-case hexadecimal digits per byte.
std::string BytesParaHexMaiusculo(std::string_view bytes);

}  // namespace talvora
