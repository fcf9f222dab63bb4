/*
 * Computes the check digit from right to left: for "12" the sum is 2*2 + 1*3 = 7, and the digit is
 * 11 - 7 = 4.
 */
#include "fiscal/common/modulo11.h"

namespace talvora::fiscal {

int DigitoModulo11(std::string_view digitos, int pesoInicial, int pesoFinal) {
  long long soma = 0;
  int peso = pesoInicial;
  for (auto it = digitos.rbegin(); it != digitos.rend(); ++it) {
    const int valor = (*it >= '0' && *it <= '9') ? *it - '0' : 0;
    soma += static_cast<long long>(valor) * peso;
    if (++peso > pesoFinal) peso = pesoInicial;
  }
  const int r = static_cast<int>(soma % 11);
  // For a remainder of 0 or 1 the subtraction would give 11 or 10, which is not a single digit.
  return r < 2 ? 0 : 11 - r;
}

}  // namespace talvora::fiscal
