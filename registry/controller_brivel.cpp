/*
 * Holds the one session controller in a function-local static and refreshes it at each
 * GetInstance. The computer's address and name select the cash register row, which in turn decides
 * the printer row. References and pointers obtained earlier do not survive DestroyInstance.
 */
#include "registry/controller_brivel.h"

namespace talvora::app {
namespace {

std::unique_ptr<TControllerBrivel>& instancia() {
  static std::unique_ptr<TControllerBrivel> i;
  return i;
}

}  // namespace

TControllerBrivel& TControllerBrivel::GetInstance(std::unique_ptr<HostInfo> info) {
  auto& i = instancia();
  if (!i) {
    // Built whole before it is kept: a database error here leaves no half-made instance.
    auto novo =
        std::unique_ptr<TControllerBrivel>(new TControllerBrivel(info ? std::move(info) : makeSystemHostInfo()));
    novo->modelEmpresa = std::make_unique<TModelEmpresa>();
    novo->analisarDados();
    novo->modelConfiguracoes = std::make_unique<TModelConfiguracoes>();
    i = std::move(novo);
    return *i;
  }
  // The company and the logged-in user stay, but the settings object is replaced, so a reference
  // from getConfiguracoes must not be kept across this call.
  i->analisarDados();
  i->modelConfiguracoes = std::make_unique<TModelConfiguracoes>();
  return *i;
}

std::string TControllerBrivel::motivoSemImpressora() const {
  if (modelImpressoras) return "";
  if (!modelCaixa)
    return "Este computador não é um caixa: cadastre-o em \"Cadastros\" → \"Cadastro de Caixa\" com o seu nome "
           "em \"IP\" e escolha a sua impressora em \"Impressora\".";
  return "O caixa \"" + modelCaixa->NOMECX +
         "\" não tem impressora: escolha-a em \"Impressora\" no \"Cadastro de Caixa\" (menu \"Cadastros\"); "
         "as impressoras são cadastradas em \"Cadastros\" → \"Cadastro de Impressoras\".";
}

void TControllerBrivel::DestroyInstance() { instancia().reset(); }

void TControllerBrivel::analisarDados() {
  modelCaixa = localizarCaixa(jvInfo->ipAddress(), jvInfo->computerName());
  // A printer number below 1 means none. The reset also drops the printer left from an earlier
  // identification.
  if (modelCaixa && modelCaixa->IMPRESSORA >= 1)
    modelImpressoras = std::make_unique<TModelImpressoras>(modelCaixa->IMPRESSORA);
  else
    modelImpressoras.reset();
}

}  // namespace talvora::app
