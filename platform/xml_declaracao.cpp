#include "platform/xml_declaracao.h"

#include <cstdint>
#include <cstring>

#include "platform/codepage.h"
#include "platform/text.h"
#include "platform/unicode.h"

namespace talvora {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// White space as XML counts it.
bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Position and length of the declaration "<?xml ...?>" at the start of the text
// (after a byte-order mark and blanks); npos when there is none.
std::pair<size_t, size_t> declaracao(std::string_view xml) {
  size_t p = startsWith(xml, kBom) ? kBom.size() : 0;
  while (p < xml.size() && isXmlSpace(xml[p])) ++p;
  if (xml.size() < p + 6 || asciiLower(xml.substr(p, 5)) != "<?xml" || !(isXmlSpace(xml[p + 5]) || xml[p + 5] == '?'))
    return {std::string_view::npos, 0};
  const size_t end = xml.find("?>", p);
  if (end == std::string_view::npos) return {std::string_view::npos, 0};
  return {p, end + 2 - p};
}

// The value of the pseudo-attribute `name` inside a declaration, quotes removed.
std::string pseudoAtributo(std::string_view decl, std::string_view name) {
  const std::string lower = asciiLower(decl);
  size_t p = 0;
  while ((p = lower.find(name, p)) != std::string::npos) {
    size_t q = p + name.size();
    const bool startsWord = p > 0 && isXmlSpace(lower[p - 1]);
    while (q < lower.size() && isXmlSpace(lower[q])) ++q;
    if (startsWord && q < lower.size() && lower[q] == '=') {
      ++q;
      while (q < lower.size() && isXmlSpace(lower[q])) ++q;
      if (q < lower.size() && (lower[q] == '"' || lower[q] == '\'')) {
        const size_t close = lower.find(lower[q], q + 1);
        if (close != std::string::npos) return lower.substr(q + 1, close - q - 1);
      }
    }
    p += name.size();
  }
  return {};
}

// Plain ASCII, which most documents are, is valid UTF-8: eight bytes at a time.
bool soAscii(std::string_view s) {
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t oito;
    std::memcpy(&oito, s.data() + i, 8);
    if (oito & 0x8080808080808080ULL) return false;
  }
  for (; i < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  return true;
}

}  // namespace

bool XmlDeclaraUtf8(std::string_view xml) {
  const auto [pos, len] = declaracao(xml);
  if (pos == std::string_view::npos) return false;
  return trim(pseudoAtributo(xml.substr(pos, len), "encoding")) == "utf-8";
}

std::string XmlSemDeclaracao(std::string_view xml) { return std::string(CorpoSemDeclaracao(xml)); }

std::string_view CorpoSemDeclaracao(std::string_view xml) {
  const auto [pos, len] = declaracao(xml);
  if (pos == std::string_view::npos) return xml;
  std::string_view corpo = xml.substr(pos + len);
  while (!corpo.empty() && static_cast<unsigned char>(corpo.front()) <= ' ') corpo.remove_prefix(1);
  return corpo;
}

std::string XmlParaUtf8ComDeclaracao(std::string_view xml) {
  // Blanks and byte-order marks before the root element mean nothing, in any
  // order, but a mark left after the declaration makes the file unreadable to
  // every XML parser; a text that already went through here comes out unchanged.
  // Signed documents are tens of kilobytes and pass here at every writing: the
  // body is only looked at until the one copy at the end.
  std::string_view corpo = xml;
  for (;;) {
    for (size_t antes = std::string_view::npos; antes != corpo.size();) {
      antes = corpo.size();
      if (startsWith(corpo, kBom)) corpo.remove_prefix(kBom.size());
      while (!corpo.empty() && static_cast<unsigned char>(corpo.front()) <= ' ') corpo.remove_prefix(1);
    }
    const auto [pos, len] = declaracao(corpo);
    if (pos == std::string_view::npos) break;
    corpo.remove_prefix(pos + len);
    while (!corpo.empty() && static_cast<unsigned char>(corpo.front()) <= ' ') corpo.remove_prefix(1);
  }
  if (!soAscii(corpo) && !isValidUtf8(corpo))
    return std::string(kDeclaracaoXmlUtf8) + codePageToUtf8(corpo, CodePage::Cp1252);
  std::string r;
  r.reserve(kDeclaracaoXmlUtf8.size() + corpo.size());
  r.append(kDeclaracaoXmlUtf8);
  r.append(corpo);
  return r;
}

}  // namespace talvora
