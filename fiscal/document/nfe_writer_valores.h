// Small tests on tree values that the document writer's groups share: "filled"
// means a number above zero or a text that is not blank.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/currency.h"
#include "platform/text.h"

namespace talvora::fiscal::escrita {

inline bool positivo(Currency c) { return c.raw() > 0; }

inline bool algumPositivo(std::initializer_list<Currency> valores) {
  for (Currency c : valores)
    if (positivo(c)) return true;
  return false;
}

inline bool todosZero(std::initializer_list<Currency> valores) {
  for (Currency c : valores)
    if (c.raw() != 0) return false;
  return true;
}

inline bool preenchido(const std::string& texto) { return !trim(texto).empty(); }

}  // namespace talvora::fiscal::escrita
