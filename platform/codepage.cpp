#include "platform/codepage.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "platform/unicode.h"

namespace talvora {

namespace {
#include "platform/codepage_tables.inc"

const char16_t* table(CodePage page) {
  switch (page) {
    case CodePage::Cp1252: return kCp1252;
    case CodePage::Cp437: return kCp437;
    case CodePage::Cp850: return kCp850;
    case CodePage::Cp852: return kCp852;
    case CodePage::Cp860: return kCp860;
  }
  return kCp1252;
}

// Reverse maps, built once per page.
const std::unordered_map<char32_t, char>& reverse(CodePage page) {
  static std::array<std::unordered_map<char32_t, char>, 5> maps = [] {
    std::array<std::unordered_map<char32_t, char>, 5> m;
    for (int p = 0; p < 5; ++p) {
      const char16_t* t = table(static_cast<CodePage>(p));
      for (int b = 0; b < 128; ++b) m[p].emplace(t[b], static_cast<char>(0x80 + b));
    }
    return m;
  }();
  return maps[static_cast<int>(page)];
}

}  // namespace

std::string utf8ToCodePage(std::string_view utf8, CodePage page) {
  const auto& rev = reverse(page);
  std::string out;
  out.reserve(utf8.size());
  for (char32_t c : utf8Decode(utf8)) {
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    auto it = rev.find(c);
    out += it == rev.end() ? '?' : it->second;
  }
  return out;
}

std::string codePageToUtf8(std::string_view bytes, CodePage page) {
  const char16_t* t = table(page);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (char ch : bytes) {
    const unsigned char b = static_cast<unsigned char>(ch);
    utf8Append(out, b < 0x80 ? b : t[b - 0x80]);
  }
  return out;
}

std::string keepWindows1252(std::string_view utf8) {
  // ASCII comes out as it went in; only other text pays for the round trip,
  // which a document of many megabytes would feel.
  const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return std::string(utf8);
  return codePageToUtf8(utf8ToCodePage(utf8, CodePage::Cp1252), CodePage::Cp1252);
}

std::string foraDoWindows1252(std::string_view utf8) {
  const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return {};
  std::u32string vistos;
  std::string fora;
  for (char32_t cp : utf8Decode(utf8)) {
    if (cp < 0x80 || vistos.find(cp) != std::u32string::npos) continue;
    std::string um;
    utf8Append(um, cp);
    if (keepWindows1252(um) == um) continue;
    vistos.push_back(cp);
    if (!fora.empty()) fora += ' ';
    fora += um;
  }
  return fora;
}

std::string textoForaDoWindows1252(const std::string& campo, const std::string& caracteres, const std::string& onde) {
  return "O campo \"" + campo + "\"" + onde + " tem caracteres que o banco de dados não guarda: " + caracteres +
         ". Troque-os e grave de novo.";
}

}  // namespace talvora
