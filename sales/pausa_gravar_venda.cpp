/*
 * Keeps one callable per thread; a scope object swaps its own in and puts the previous one back
 * when destroyed, so nested scopes must end in reverse order.
 */
#include "sales/pausa_gravar_venda.h"

#include <utility>

namespace talvora::sales {

namespace {

TPausaVenda& pausaVendaDaThread() {
  thread_local TPausaVenda pausa;
  return pausa;
}

}  // namespace

TEscopoPausaVenda::TEscopoPausaVenda(TPausaVenda pausa) : anterior_(std::move(pausaVendaDaThread())) {
  pausaVendaDaThread() = std::move(pausa);
}

TEscopoPausaVenda::~TEscopoPausaVenda() { pausaVendaDaThread() = std::move(anterior_); }

void pausarVenda(TPontoVenda ponto, int gravacao) {
  if (const auto& pausa = pausaVendaDaThread()) pausa(ponto, gravacao);
}

}  // namespace talvora::sales
