// The modulo-11 check digit of access keys and foreign-trade numbers.
#pragma once

#include <string_view>

namespace talvora::fiscal {

// Weights run from `pesoInicial` on the rightmost character up to `pesoFinal`,
// then start again; a character that is not a digit counts 0 but takes its
// weight. The digit is 11 minus the sum modulo 11, and 0 when the remainder is 0 or 1.
int DigitoModulo11(std::string_view digitos, int pesoInicial = 2, int pesoFinal = 9);

}  // namespace talvora::fiscal
