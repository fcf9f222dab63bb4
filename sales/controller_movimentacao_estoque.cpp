/*
 * Collects stock movements in memory and stores them in one transaction. adicionarEstoque takes
 * ownership of each record, salvarMovimentacaoEstoque turns the list into model rows and empties
 * it, and both report the list through avisarLista. The listener must be registered first to see
 * the earlier changes, since registering it does not replay the list.
 */
#include "sales/controller_movimentacao_estoque.h"

#include <stdexcept>

#include "persistence/facade.h"
#include "platform/datetime.h"
#include "registry/aviso.h"

namespace talvora::sales {

std::shared_ptr<iControllerMovimentacaoEstoque> TControllerMovimentacaoEstoque::New() {
  return std::make_shared<TControllerMovimentacaoEstoque>();
}

iControllerMovimentacaoEstoque& TControllerMovimentacaoEstoque::adicionarEstoque(
    std::unique_ptr<TRecMovEstoque> value) {
  // Anything that does not compare greater than 0 is refused, NaN included; the list stays as it
  // was and the listener is not called.
  if (!value || !(value->QtdMovimentada > 0)) {
    app::avisar("Quantidade inválida!");
    return *this;
  }
  FLista.push_back(std::move(value));
  avisarLista();
  return *this;
}

iControllerMovimentacaoEstoque& TControllerMovimentacaoEstoque::salvarMovimentacaoEstoque(int CodigoUSER,
                                                                                        const std::string& Motivo) {
  persistence::emTransacao([&] {
    // Read once, so that all products of one save get the same purchase date.
    const TDateTime agora = Now();
    for (const auto& pendente : FLista) {
      auto movimento = TModelMovimentacaoEstoque::New(*pendente);
      movimento->FUNCIONARIO = CodigoUSER;
      movimento->MOTIVO = Motivo;
      // A false result becomes an exception, which leaves the transaction block and skips the
      // clear below.
      if (!movimento->_insert())
        throw std::runtime_error("A movimentação do produto " + std::to_string(pendente->Produto) +
                                 " não foi gravada.");
      // Only the purchase date: the rest of the row may have changed at another station.
      persistence::executarSQL("update PRODUTO set PROD_DT_ULT_COMPRA = :AGORA where PROD_ID = :ID",
                               {{"AGORA", persistence::TParamValue::dataHora(agora)},
                                {"ID", persistence::TParamValue::inteiro(pendente->Produto)}});
    }
  });
  // Reached only when the transaction raised nothing, so after a failure the same list can be
  // saved again.
  FLista.clear();
  avisarLista();
  return *this;
}

iControllerMovimentacaoEstoque& TControllerMovimentacaoEstoque::getEventListMovimentacao(
    TEventListMovimentacao Value) {
  FEvento = std::move(Value);
  return *this;
}

void TControllerMovimentacaoEstoque::avisarLista() const {
  if (FEvento) FEvento(FLista);
}

}  // namespace talvora::sales
