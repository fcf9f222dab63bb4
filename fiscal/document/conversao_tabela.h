// The one lookup behind every coded-field converter: an enumeration's codes are a
// constant table of (code, value) entries, scanned whole in both directions.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace talvora::fiscal {

template <typename E>
struct CodigoValor {
  std::string_view codigo;
  E valor;
};

// The scan never stops early: a value listed twice writes as its last code, which
// is how a table gives a value an extra code that is read but never written.
template <typename E>
std::string ValorToCodigo(E valor, std::span<const CodigoValor<E>> tabela) {
  std::string_view codigo;
  for (const auto& e : tabela)
    if (e.valor == valor) codigo = e.codigo;
  return std::string(codigo);
}

// Codes are compared exactly as read (no trimming, no zero fill) but without regard
// to letter case. An unknown code answers the table's first value with ok false:
// readers pass the flag on without acting on it, so that value is what they store.
template <typename E>
E CodigoToValor(bool& ok, std::string_view codigo, std::span<const CodigoValor<E>> tabela) {
  std::optional<E> achado;
  for (const auto& e : tabela)
    if (equalsIgnoreCase(e.codigo, codigo)) achado = e.valor;
  ok = achado.has_value();
  if (ok) return *achado;
  return tabela.empty() ? E{} : tabela.front().valor;
}

}  // namespace talvora::fiscal

// Defines the pair NomeToStr / StrToNome of an enumeration over its one table.
#define TALVORA_CONVERSORES_DE_TABELA(Enum, Nome, tabela)                                               \
  std::string Nome##ToStr(Enum valor) { return ::talvora::fiscal::ValorToCodigo<Enum>(valor, tabela); } \
  Enum StrTo##Nome(bool& ok, std::string_view codigo) {                                                 \
    return ::talvora::fiscal::CodigoToValor<Enum>(ok, codigo, tabela);                                  \
  }
