/*
 * Pads, centres or cuts text to a width in bytes and filters digits; the early return for long
 * text also keeps the unsigned width subtraction from wrapping.
 */
#include "platform/text_fill.h"

namespace talvora {

std::string CompletarADireita(std::string_view text, size_t width, char fill) {
  if (text.size() >= width) return std::string(text.substr(0, width));
  std::string out(text);
  out.append(width - text.size(), fill);
  return out;
}

std::string CompletarAEsquerda(std::string_view text, size_t width, char fill) {
  if (text.size() >= width) return std::string(text.substr(0, width));
  std::string out(width - text.size(), fill);
  out.append(text);
  return out;
}

std::string CentralizarTexto(std::string_view text, size_t width, char fill) {
  if (text.size() >= width) return std::string(text.substr(0, width));
  // An odd byte of room goes behind: 3 bytes in a width of 10 get 3 in front and 4 after.
  const size_t before = (width - text.size()) / 2;
  std::string out(before, fill);
  out.append(text);
  out.append(width - text.size() - before, fill);
  return out;
}

std::string ApenasDigitos(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

}  // namespace talvora
