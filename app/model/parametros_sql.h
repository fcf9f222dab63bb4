// Values compared in the WHERE of a hand-written statement: a text bound where
// the SQL would show a quoted literal, so a value longer than its column (a long
// computer name, an imported field) compares as unequal instead of failing.
#pragma once

#include <string>

#include "persistence/value.h"

namespace talvora::app {

inline persistence::TParamValue textoComparado(std::string valor) {
  persistence::TParamValue p = persistence::TParamValue::texto(std::move(valor));
  p.literal = true;
  return p;
}

}  // namespace talvora::app
