/*
 * Holds a thread-local callable that scopes stack: each saves the one before it and restores it on
 * destruction, so a scope must end on the thread that began it.
 */
#include "sales/pausa_salvar_consumo.h"

#include <utility>

namespace talvora::sales {

namespace {

TPausaSalvar& pausaDaThread() {
  thread_local TPausaSalvar pausa;
  return pausa;
}

}  // namespace

TEscopoPausaSalvar::TEscopoPausaSalvar(TPausaSalvar pausa) : anterior_(std::move(pausaDaThread())) {
  pausaDaThread() = std::move(pausa);
}

TEscopoPausaSalvar::~TEscopoPausaSalvar() { pausaDaThread() = std::move(anterior_); }

void pausarSalvar(TPontoSalvar ponto, int insercao) {
  if (const auto& pausa = pausaDaThread()) pausa(ponto, insercao);
}

}  // namespace talvora::sales
