// Small text helpers shared by the document-number checks and their formatting.
#pragma once

#include <string>
#include <string_view>

namespace talvora::fiscal::validador_util {

// Non-empty and made of the characters 0 to 9 alone.
bool apenasDigitos(std::string_view s);
// The digits of `s`, everything else dropped.
std::string somenteDigitos(std::string_view s);
// Left-filled with `c` to `n` characters; a longer text keeps its first `n`.
std::string padLeft(std::string_view s, size_t n, char c = '0');

}  // namespace talvora::fiscal::validador_util
