/*
 * Keeps one picker for the whole process, empty until set, and runs it on request; an empty picker
 * answers null, just like a choice not made.
 */
#include "sales/selecao_vendedor.h"

#include <utility>

#include "registry/model_pessoas.h"

namespace talvora::sales {

namespace {

TSelecionarVendedor& seletorInstalado() {
  static TSelecionarVendedor picker;
  return picker;
}

}  // namespace

TSelecionarVendedor setSelecionarVendedor(TSelecionarVendedor picker) {
  return std::exchange(seletorInstalado(), std::move(picker));
}

std::shared_ptr<app::TModelVendedor> selecionarVendedor() {
  const auto& picker = seletorInstalado();
  return picker ? picker() : nullptr;
}

}  // namespace talvora::sales
