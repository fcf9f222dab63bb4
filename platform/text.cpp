/*
 * Trims, re-cases, splits, joins and parses short strings byte by byte. Trimming and case changes
 * touch ASCII bytes alone, so the bytes of an accented UTF-8 letter pass through unchanged. The
 * integer readers all go through tryStrToInt and differ just in how they report a failure.
 */
#include "platform/text.h"

#include <cctype>
#include <charconv>

#include "platform/errors.h"

namespace talvora {

namespace {
// Without the cast, bytes from 0x80 up would be negative where char is signed and count as blanks,
// so the end of "pé" would be trimmed away.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
}  // namespace

std::string trimLeft(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && isBlank(s[b])) ++b;
  return std::string(s.substr(b));
}

std::string trimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && isBlank(s[e - 1])) --e;
  return std::string(s.substr(0, e));
}

std::string trim(std::string_view s) { return trimLeft(trimRight(s)); }

std::string asciiUpper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

std::string asciiLower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool endsWith(std::string_view s, std::string_view suffix) {
  // The size test comes first because the subtraction is unsigned and would wrap for a suffix
  // longer than the text.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Gives at least one part and keeps empty ones: "a;;b" yields "a", "", "b", and an empty text
// yields one empty part.
std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(sep, start);
    if (p == std::string_view::npos) {
      parts.emplace_back(s.substr(start));
      return parts;
    }
    parts.emplace_back(s.substr(start, p - start));
    // After a trailing separator this equals s.size(), which substr still accepts, giving the
    // empty last part.
    start = p + 1;
  }
}

std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  // An empty pattern is found at every position, so the loop would not end.
  if (from.empty()) return s;
  size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    // Skips the inserted text, so replacing "a" by "aa" does not match its own output.
    pos += to.size();
  }
  return s;
}

bool tryStrToInt(std::string_view s, long long& out) {
  std::string t = trim(s);
  if (t.empty()) return false;
  const char* b = t.data();
  const char* e = t.data() + t.size();
  // from_chars accepts a leading minus but not a plus.
  if (*b == '+') ++b;
  auto [ptr, ec] = std::from_chars(b, e, out);
  // The whole text must be used up: "12a" stops at "a" and fails, although `out` already holds 12.
  // Read `out` only after true.
  return ec == std::errc() && ptr == e;
}

long long strToIntDef(std::string_view s, long long def) {
  long long v;
  return tryStrToInt(s, v) ? v : def;
}

long long strToInt(std::string_view s) {
  long long v;
  if (!tryStrToInt(s, v)) throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
  return v;
}

std::string onlyDigits(std::string_view s) {
  std::string r;
  for (char c : s)
    if (c >= '0' && c <= '9') r += c;
  return r;
}

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string listaComE(const std::vector<std::string>& partes) {
  std::string lista;
  // The first part is tested before the last, so a single part gets no " e ".
  for (std::size_t i = 0; i < partes.size(); ++i)
    lista += (i == 0 ? "" : i + 1 == partes.size() ? " e " : ", ") + partes[i];
  return lista;
}
}  // namespace talvora
