// Money as the point of sale stores, prints and sends it: whole cents, each
// value rounded once where it is computed (a tie goes to the even cent, as
// ABNT NBR 5891 rounds), and totals as sums of values already in cents.
#pragma once

#include <string>

#include "platform/number_format.h"

namespace talvora::sales {

// `valor` in whole cents. The tie is decided on the decimal value the double
// stands for (its 15 significant digits), not on its binary expansion: 2.675
// is held as 2.67499999..., yet it is a tie and goes to the even 2.68; 10.125
// gives 10.12, 10.135 gives 10.14, -2.325 gives -2.32.
inline double emCentavos(double valor) {
  DecimalValue d = ToDecimal(valor);
  const int manter = d.exponent + 2;  // digits up to the cent
  if (d.digits.empty() || manter < 0) return 0;
  if (manter < static_cast<int>(d.digits.size())) {
    const char cortado = d.digits[manter];
    const bool restoAlemDaMetade = manter + 1 < static_cast<int>(d.digits.size());  // no trailing zeros kept
    const bool impar = manter > 0 && (d.digits[manter - 1] - '0') % 2 == 1;
    const bool sobe = cortado > '5' || (cortado == '5' && (restoAlemDaMetade || impar));
    d.digits.resize(manter);
    if (sobe) {
      int i = manter - 1;
      while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
      if (i >= 0) {
        ++d.digits[i];
      } else {
        d.digits.insert(d.digits.begin(), '1');
        ++d.exponent;
      }
    }
    if (d.digits.find_first_not_of('0') == std::string::npos) return 0;
  }
  return FromDecimal(d);
}

// What a line of a sale is worth: quantity times unit price, in cents. The
// sale's subtotal, its tickets and its NFC-e items all take this value.
inline double valorDaLinha(double quantidade, double preco) { return emCentavos(quantidade * preco); }

}  // namespace talvora::sales
