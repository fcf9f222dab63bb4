// Filling and centring to a fixed width, and the digit filter, as the fiscal
// pack's utility routines do them. Widths count bytes: these serve text already
// in a single-byte code page (printer bytes, fixed-width fields).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace talvora {

// Exactly `width` bytes: the text filled with `fill` on the right, or its first
// `width` bytes when it is longer.
std::string CompletarADireita(std::string_view text, size_t width, char fill = ' ');
// Exactly `width` bytes: filled on the left, or the first `width` bytes when longer.
std::string CompletarAEsquerda(std::string_view text, size_t width, char fill = ' ');
// Exactly `width` bytes: floor of half the free room in front, the rest behind;
// the first `width` bytes when longer.
std::string CentralizarTexto(std::string_view text, size_t width, char fill = ' ');

// Only the characters '0' to '9' of the text, in order.
std::string ApenasDigitos(std::string_view text);

}  // namespace talvora
