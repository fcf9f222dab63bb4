/*
 * Converts text between UTF-8 and single-byte code pages, and words the messages about characters
 * that Windows-1252 cannot hold. Bytes below 0x80 are the same in both forms; the upper half goes
 * through a 128-entry table per page, and encoding uses hash maps inverted from those tables. For
 * messages, small predicates sort a character into classes, nomeDoCaractere names it,
 * foraDoWindows1252 collects the names, and the refusal functions build a sentence around that
 * list, choosing singular or plural from its wording.
 */
#include "platform/codepage.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/text.h"
#include "platform/unicode.h"

namespace talvora {

namespace {
#include "platform/codepage_tables.inc"

// Entry 0 of each table belongs to byte 0x80, so callers subtract 0x80 before indexing.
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
  // Filled on the first call, which C++ makes safe between threads, and read-only afterwards. The
  // maps are indexed by the enum's numeric value, so a page added to CodePage also needs a case in
  // table() and a larger count here.
  static std::array<std::unordered_map<char32_t, char>, 5> maps = [] {
    std::array<std::unordered_map<char32_t, char>, 5> m;
    for (int p = 0; p < 5; ++p) {
      const char16_t* t = table(static_cast<CodePage>(p));
      // emplace keeps an existing entry, so if a table lists a character twice the lower byte is
      // used for encoding.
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
    // Each character without a byte in the page becomes one "?", so the output has one byte per
    // decoded character.
    auto it = rev.find(c);
    out += it == rev.end() ? '?' : it->second;
  }
  return out;
}

std::string codePageToUtf8(std::string_view bytes, CodePage page) {
  const char16_t* t = table(page);
  std::string out;
  // The extra half is only a guess at the growth, since an upper-half character takes two or three
  // bytes in UTF-8; the string still grows if that is too little.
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

namespace {

bool entre(char32_t c, char32_t de, char32_t ate) { return c >= de && c <= ate; }

bool deControle(char32_t c) { return c < 0x20 || entre(c, 0x7F, 0x9F); }

// Shows nothing by itself: format characters, joiners, direction marks,
// variation selectors, fillers.
bool invisivel(char32_t c) {
  return c == 0x00AD || c == 0x034F || c == 0x061C || entre(c, 0x115F, 0x1160) || entre(c, 0x17B4, 0x17B5) ||
         entre(c, 0x180B, 0x180F) || entre(c, 0x200B, 0x200F) || entre(c, 0x2028, 0x202E) || entre(c, 0x2060, 0x206F) ||
         c == 0x3164 || entre(c, 0xFE00, 0xFE0F) || c == 0xFEFF || c == 0xFFA0 || entre(c, 0xFFF0, 0xFFFB) ||
         entre(c, 0x1BCA0, 0x1BCA3) || entre(c, 0x1D173, 0x1D17A) || entre(c, 0xE0000, 0xE0FFF);
}

bool espacoEspecial(char32_t c) {
  return c == 0x1680 || entre(c, 0x2000, 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

// A mark that sits on the letter before it ("e" and U+0301 show as "é").
bool acentoSeparado(char32_t c) {
  return entre(c, 0x0300, 0x036F) || entre(c, 0x1AB0, 0x1AFF) || entre(c, 0x1DC0, 0x1DFF) || entre(c, 0x20D0, 0x20FF) ||
         entre(c, 0xFE20, 0xFE2F);
}

bool usoPrivado(char32_t c) { return entre(c, 0xE000, 0xF8FF) || c >= 0xF0000; }

// "U+200B".
std::string codigoUnicode(char32_t c) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string hex;
  // Digits are added from the lowest up until the value runs out and there are at least four: 0xAD
  // gives "U+00AD", 0x1D173 gives "U+1D173".
  for (char32_t v = c; v != 0 || hex.size() < 4; v >>= 4) hex.insert(hex.begin(), kHex[v & 15]);
  return "U+" + hex;
}

// Named rather than shown: nothing of it can be seen or told apart.
bool semForma(char32_t c) {
  return deControle(c) || invisivel(c) || espacoEspecial(c) || acentoSeparado(c) || usoPrivado(c);
}

bool holdsWindows1252(char32_t c) { return c < 0x80 || reverse(CodePage::Cp1252).count(c) > 0; }

}  // namespace

std::string nomeDoCaractere(char32_t c) {
  // Zero is also a control character, so it must be tested before deControle to get its own
  // wording. The phrases below start with "um " or "o ", which recusaForaDoWindows1252 relies on
  // to recognise a single character.
  if (c == 0) return "o caractere nulo (código 0)";
  if (deControle(c)) return "um caractere de controle (código " + std::to_string(static_cast<unsigned>(c)) + ")";
  if (invisivel(c)) return "um caractere invisível (" + codigoUnicode(c) + ")";
  if (espacoEspecial(c)) return "um espaço especial (" + codigoUnicode(c) + ")";
  if (acentoSeparado(c)) return "um acento separado da letra (" + codigoUnicode(c) + ")";
  if (usoPrivado(c)) return "um caractere de uso privado (" + codigoUnicode(c) + ")";
  std::string um;
  utf8Append(um, c);
  return um;
}

std::string trechoLegivel(std::string_view texto, std::size_t maximo) {
  const std::u32string letras = utf8Decode(texto);
  std::string trecho;
  std::size_t mostrados = 0, i = 0;
  for (; i < letras.size(); ++i) {
    const char32_t c = letras[i];
    std::string peca;
    if (c == '\t')
      peca = "[tabulação]";
    else if (deControle(c))
      peca = "[controle " + std::to_string(static_cast<unsigned>(c)) + "]";
    else if (invisivel(c) || usoPrivado(c))
      peca = "[" + codigoUnicode(c) + "]";
    else
      utf8Append(peca, c);
    // The limit counts what is shown, not what was read, and a piece goes in whole or not at all.
    // With `maximo` 5, "12" followed by code 7 stops after "12", because "[controle 7]" takes 12
    // characters.
    const std::size_t tamanho = utf8Length(peca);
    if (mostrados + tamanho > maximo) break;
    trecho += peca;
    mostrados += tamanho;
  }
  // Stopping early is what marks a cut; the number given is the length of the whole original text,
  // not of the part shown.
  if (i < letras.size()) trecho += "… (" + std::to_string(letras.size()) + " caracteres)";
  return trecho;
}

std::string foraDoWindows1252(std::string_view utf8) {
  const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return {};
  // A line or two: what does not fit is counted.
  constexpr std::size_t kTamanho = 100;
  std::string visiveis;
  std::vector<std::string> nomeados;
  std::size_t usado = 0, alem = 0;
  std::unordered_set<char32_t> vistos;
  for (char32_t cp : utf8Decode(utf8)) {
    // Recording the character in `vistos` before the size test makes `alem` count distinct
    // characters rather than occurrences.
    if (holdsWindows1252(cp) || !vistos.insert(cp).second) continue;
    const std::string nome = nomeDoCaractere(cp);
    // The budget is in bytes, with two added per name for its separator. "≥" takes three bytes and
    // so costs 5: twenty such characters fill the 100 and the next is only counted. A shorter name
    // met later may still fit.
    if (usado + nome.size() + 2 > kTamanho) {
      ++alem;
      continue;
    }
    usado += nome.size() + 2;
    if (semForma(cp)) {
      nomeados.push_back(nome);
    } else {
      if (!visiveis.empty()) visiveis += ' ';
      visiveis += nome;
    }
  }
  // Non-ASCII text can still be fully representable, as "é" is, and then there is nothing to
  // report.
  if (usado == 0 && alem == 0) return {};
  // The visible ones read as one group; each of the others is a phrase.
  std::vector<std::string> partes;
  if (!visiveis.empty()) partes.push_back(visiveis);
  partes.insert(partes.end(), nomeados.begin(), nomeados.end());
  if (alem > 0) partes.push_back("mais " + std::to_string(alem));
  return listaComE(partes);
}

std::string recusaForaDoWindows1252(const std::string& quem, const std::string& caracteres, const std::string& depois) {
  // One visible character, or one named one, is a single character.
  const bool um = utf8Length(caracteres) == 1 ||
                  ((caracteres.rfind("um ", 0) == 0 || caracteres.rfind("o ", 0) == 0) &&
                   caracteres.find(", ") == std::string::npos && caracteres.find(" e ") == std::string::npos);
  return quem + (um ? " tem um caractere" : " tem caracteres") + " que o banco de dados não guarda: " + caracteres +
         (um ? ". Troque-o " : ". Troque-os ") + depois;
}

std::string textoForaDoWindows1252(const std::string& campo, const std::string& caracteres, const std::string& onde) {
  return recusaForaDoWindows1252("O campo \"" + campo + "\"" + onde, caracteres, "e grave de novo.");
}

}  // namespace talvora
