#include "platform/scramble.h"

namespace talvora {

std::string EmbaralharComChave(std::string_view text, std::string_view key) {
  std::string out(text);
  if (key.empty()) return out;
  // A position-dependent mask keeps repeated characters from showing through;
  // XOR makes the operation its own inverse.
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char mask = static_cast<unsigned char>(key[i % key.size()]) ^ static_cast<unsigned char>(i * 31 + 7);
    out[i] = static_cast<char>(static_cast<unsigned char>(out[i]) ^ mask);
  }
  return out;
}

}  // namespace talvora
