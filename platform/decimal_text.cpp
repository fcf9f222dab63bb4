#include "platform/decimal_text.h"

#include <string>

#include "platform/number_format.h"

namespace talvora {

double TextoParaRealPadrao(std::string_view texto, double padrao) {
  // The pt-BR reader takes the comma alone and refuses grouping, so a text with
  // both separators, or two of either, is not a number.
  std::string s(texto);
  for (char& c : s)
    if (c == '.') c = ',';
  double v = 0;
  return TryStrToFloat(s, v) ? v : padrao;
}

}  // namespace talvora
