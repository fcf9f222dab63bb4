// Small text helpers shared by every folder: trimming, ASCII case, splitting.
// Text is UTF-8 in std::string; these never depend on the machine's locale.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace talvora {

std::string trim(std::string_view s);
std::string trimLeft(std::string_view s);
std::string trimRight(std::string_view s);
std::string asciiUpper(std::string_view s);
std::string asciiLower(std::string_view s);
bool equalsIgnoreCase(std::string_view a, std::string_view b);
bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
std::vector<std::string> split(std::string_view s, char sep);
std::string replaceAll(std::string s, std::string_view from, std::string_view to);
// The parts as a Portuguese list: "a", "a e b", "a, b e c"; "" when none.
std::string listaComE(const std::vector<std::string>& partes);
// The characters 0 to 9 of `s`, everything else dropped.
std::string onlyDigits(std::string_view s);
// Non-empty and made of the characters 0 to 9 alone.
bool allDigits(std::string_view s);

// Integer texts as the platform reads them (optional sign, digits, blanks around).
bool tryStrToInt(std::string_view s, long long& out);
long long strToIntDef(std::string_view s, long long def);
// Raises EConvertError ("'x' is not a valid integer value").
long long strToInt(std::string_view s);

}  // namespace talvora
