/*
 * Hands the digit helpers on to the platform's text functions and forces a text to an exact width.
 */
#include "fiscal/document/validador_util.h"

#include "platform/text.h"

namespace talvora::fiscal::validador_util {

bool apenasDigitos(std::string_view s) { return allDigits(s); }

std::string somenteDigitos(std::string_view s) { return onlyDigits(s); }

std::string padLeft(std::string_view s, size_t n, char c) {
  // Width 3 turns "7" into "007" and "12345" into "123".
  if (s.size() >= n) return std::string(s.substr(0, n));
  return std::string(n - s.size(), c) + std::string(s);
}

}  // namespace talvora::fiscal::validador_util
