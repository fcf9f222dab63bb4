// Values compared in the WHERE of a hand-written statement: a text bound where
// the SQL would show a quoted literal, so a value longer than its column (a long
// computer name, an imported field) compares as unequal instead of failing.
#pragma once

#include <string>

#include "persistence/value.h"

namespace talvora::app {

// Longer texts cannot be bound as they are: the database refuses a parameter or
// a statement that long. No column of ours holds that many characters, and the
// database compares texts as if blanks filled the shorter one, so the value is
// cut to its first characters plus one blank (when only blanks were cut) or one
// other character: against every column it compares as the whole value would.
inline constexpr size_t kMaxTextoComparado = 1000;

inline persistence::TParamValue textoComparado(std::string valor) {
  if (valor.size() > kMaxTextoComparado) {
    size_t corte = kMaxTextoComparado - 1;
    while (corte > 0 && (static_cast<unsigned char>(valor[corte]) & 0xC0) == 0x80) --corte;  // whole characters
    const bool soBrancos = valor.find_first_not_of(' ', corte) == std::string::npos;
    valor.resize(corte);
    valor += soBrancos ? ' ' : 'X';
  }
  persistence::TParamValue p = persistence::TParamValue::texto(std::move(valor));
  p.literal = true;
  return p;
}

}  // namespace talvora::app
