// A picture of black and white dots, as a thermal printer prints it: rows of
// `largura` dots from the top, each row packed into whole bytes, the leftmost
// dot in the highest bit, a set bit a black dot. The receipt layouts draw it
// and the thermal-printer driver sends it.
#pragma once

#include <cstdint>
#include <vector>

namespace talvora {

struct TImagemMonocromatica {
  int largura = 0;  // dots across
  int altura = 0;   // rows
  std::vector<uint8_t> pontos;  // altura rows of bytesPorLinha() bytes

  int bytesPorLinha() const { return (largura + 7) / 8; }
  bool preto(int x, int y) const {
    return (pontos[static_cast<size_t>(y) * bytesPorLinha() + x / 8] >> (7 - x % 8)) & 1;
  }
};

}  // namespace talvora
