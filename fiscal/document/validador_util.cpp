#include "fiscal/document/validador_util.h"

namespace talvora::fiscal::validador_util {

bool apenasDigitos(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string somenteDigitos(std::string_view s) {
  std::string r;
  for (char c : s)
    if (c >= '0' && c <= '9') r += c;
  return r;
}

std::string padLeft(std::string_view s, size_t n, char c) {
  if (s.size() >= n) return std::string(s.substr(0, n));
  return std::string(n - s.size(), c) + std::string(s);
}

}  // namespace talvora::fiscal::validador_util
