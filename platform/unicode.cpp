/*
 * Walks UTF-8 text one code point at a time: decodeOne reads and moves the index on, utf8Append
 * writes, and most public functions are loops over these two. Bad input cannot stall a loop,
 * because decodeOne advances at least one byte each time. The case functions re-encode what they
 * decode, so a malformed byte leaves them as U+FFFD, while utf8Left and foldAccents copy source
 * bytes.
 */
#include "platform/unicode.h"

#include <cstdint>
#include <cstring>

namespace talvora {

namespace {
#include "platform/codepage_tables.inc"

constexpr char32_t kReplacement = 0xFFFD;
}  // namespace

void utf8Append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // The lead byte carries the high bits and the next one the low six: 0xE3 becomes 0xC3 0xA3.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {

// Decodes one code point at s[i]; advances i. Returns kReplacement on bad input.
char32_t decodeOne(std::string_view s, size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  int len = 0;
  // `min` is the smallest code point that needs this length; it exposes overlong forms such as C0
  // AF, which would decode to 0x2F.
  char32_t cp = 0, min = 0;
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
    min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
    min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
    min = 0x10000;
  } else {
    // A continuation byte without a lead, or a byte from 0xF8 up.
    ++i;
    return kReplacement;
  }
  // Must precede the loop, which reads up to s[i + len - 1].
  if (i + len > s.size()) {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k < len; ++k) {
    const unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) {
      // Skips the lead byte alone, so the byte that broke the sequence is read again: C3 41 gives
      // U+FFFD and then "A".
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Refuses overlong forms, surrogates and values past the Unicode range. For ED A0 80 the two
  // remaining bytes then fail by themselves, giving three U+FFFD in all.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += len;
  return cp;
}

char32_t upper(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  // 0xF7 is the division sign, which sits among the letters but has no capital.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    // Latin Extended-A pairs: even upper, odd lower, except the 0x139-0x148 and 0x179-0x17E runs.
    const bool shifted = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    // By parity alone 0x131, 0x149 and 0x17F would turn into the unrelated letter before them.
    if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    if (shifted) return (c % 2 == 0) ? c - 1 : c;
    return (c % 2 == 1) ? c - 1 : c;
  }
  return c;
}

char32_t lower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  // Has to come before the range test, where the even 0x178 would become 0x179.
  if (c == 0x178) return 0xFF;
  if (c >= 0x100 && c <= 0x17F) {
    const bool shifted = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    // 0x130 and 0x138 are even, and the parity rule would move them to an unrelated neighbour.
    if (c == 0x130 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    if (shifted) return (c % 2 == 1) ? c + 1 : c;
    return (c % 2 == 0) ? c + 1 : c;
  }
  return c;
}

}  // namespace

std::u32string utf8Decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) out += decodeOne(s, i);
  return out;
}

std::string utf8Encode(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) utf8Append(out, c);
  return out;
}

bool isValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    // ASCII, most of any text, eight bytes at a time.
    if (i + 8 <= s.size()) {
      uint64_t oito;
      // Copied because the address need not be aligned for a 64-bit read.
      std::memcpy(&oito, s.data() + i, 8);
      if ((oito & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const size_t before = i;
    // U+FFFD may also be real text, encoded as EF BF BD. A failed decode advances one byte, so a
    // three-byte step over exactly those bytes is valid.
    if (decodeOne(s, i) == kReplacement && !(i - before == 3 && s.substr(before, 3) == "\xEF\xBF\xBD"))
      return false;
  }
  return true;
}

size_t utf8Length(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size();) {
    decodeOne(s, i);
    ++n;
  }
  return n;
}

// Cuts between code points, never inside one; a count beyond the end returns the whole text.
std::string utf8Left(std::string_view s, size_t count) {
  size_t i = 0;
  for (size_t n = 0; n < count && i < s.size(); ++n) decodeOne(s, i);
  return std::string(s.substr(0, i));
}

std::string utf8AlinharADireita(std::string_view s, size_t width) {
  const size_t n = utf8Length(s);
  return std::string(n < width ? width - n : 0, ' ') + std::string(s);
}

std::string unicodeUpper(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) utf8Append(out, upper(decodeOne(utf8, i)));
  return out;
}

std::string unicodeLower(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) utf8Append(out, lower(decodeOne(utf8, i)));
  return out;
}

std::string foldAccents(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const size_t start = i;
    char32_t c = decodeOne(utf8, i);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    char folded = 0;
    for (const auto& f : kAccentFold) {
      if (f.from == c) {
        folded = f.to;
        break;
      }
    }
    // Characters missing from the table, and malformed bytes with them, keep their original bytes.
    if (folded) out += folded;
    else out.append(utf8.substr(start, i - start));
  }
  return out;
}

}  // namespace talvora
