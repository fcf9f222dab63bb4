// Money as the point of sale stores, prints and sends it: whole cents, each
// value rounded once where it is computed (halves away from zero), and totals
// as sums of values already in cents.
#pragma once

#include "platform/number_format.h"

namespace talvora::sales {

// `valor` in whole cents, halves away from zero on its decimal value (2.325
// gives 2.33, -2.325 gives -2.33).
inline double emCentavos(double valor) { return RoundHalfUp(valor, -2); }

// What a line of a sale is worth: quantity times unit price, in cents. The
// sale's subtotal, its tickets and its NFC-e items all take this value.
inline double valorDaLinha(double quantidade, double preco) { return emCentavos(quantidade * preco); }

}  // namespace talvora::sales
