// Decimal numbers in texts that came from outside (XML, settings): the point and
// the comma are both taken as the decimal separator, no grouping is accepted.
#pragma once

#include <string_view>

namespace talvora {

// "10.50" and "10,50" give 10.5; "1.234,56", "" and "abc" give `padrao`.
double TextoParaRealPadrao(std::string_view texto, double padrao);

}  // namespace talvora
