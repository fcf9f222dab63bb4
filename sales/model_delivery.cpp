/*
 * Maps deliveries and their lines to DELIVERY and ITEM_DELIVERY, and edits the lines in memory
 * until saveDelivery inserts them. The edits change FListaItens alone; DEL_TOTAL is refreshed when
 * getTotalDelivery runs, so call that before saveDelivery for the row to carry the current sum. A
 * line refers to its delivery through ITE_DEL_FK, which can be filled in once the delivery row has
 * its key.
 */
#include "sales/model_delivery.h"

#include <algorithm>

#include "platform/datetime.h"

namespace talvora::sales {

using namespace persistence;

const TClassTabela& TModelItemDelivery::Classe() {
  using I = TModelItemDelivery;
  // Built on the first call and shared afterwards, so the returned reference stays valid for the
  // rest of the run.
  static const TClassTabela c = TDescricao<I>("ITEM_DELIVERY")
                                    .chave("ITE_DEL_ID", &I::ITE_DEL_ID, IsSearch, {"ID"})
                                    .coluna("ITE_DEL_FK", &I::ITE_DEL_FK, {}, {"DELIVERY ID"})
                                    .coluna("ITE_PROD_FK", &I::ITE_PROD_FK, {}, {"PRODUTO ID"})
                                    .coluna("ITE_PROD_NOME", &I::ITE_PROD_NOME, {}, {"PRODUTO NOME", 50})
                                    .coluna("ITE_DEL_QTD", &I::ITE_DEL_QTD, {}, {"QTD"})
                                    .coluna("ITE_DEL_VUNI", &I::ITE_DEL_VUNI, {}, {"Valor Unitario"})
                                    .coluna("ITE_DEL_TOTAL", &I::ITE_DEL_TOTAL, {}, {"Valor Total"})
                                    .coluna("ITE_DEL_STATUS", &I::ITE_DEL_STATUS, {}, {"Status", 1});
  return c;
}

const TClassTabela& TModelDelivery::Classe() {
  using D = TModelDelivery;
  static const TClassTabela c = TDescricao<D>("DELIVERY")
                                    .chave("DEL_ID", &D::DEL_ID, IsSearch, {"ID"})
                                    .coluna("DEL_TIPO", &D::DEL_TIPO, {}, {"Tipo"})
                                    .coluna("DEL_DATA", &D::DEL_DATA, {}, {"Data"})
                                    .coluna("DEL_HORA", &D::DEL_HORA, {}, {"Hora"})
                                    .coluna("DEL_CLI_ID", &D::DEL_CLI_ID, {}, {"Cliente"})
                                    .coluna("DEL_TOTAL", &D::DEL_TOTAL, {}, {"Total"})
                                    .coluna("DEL_VALOR_PAGO", &D::DEL_VALOR_PAGO, {}, {"Valor Pago"})
                                    .coluna("DEL_VALOR_TROCO", &D::DEL_VALOR_TROCO, {}, {"Troco"})
                                    .coluna("DEL_STATUS", &D::DEL_STATUS, {}, {"Status", 1});
  return c;
}

// DEL_STATUS stays empty here: saveDelivery sets it just before the insert.
TModelDelivery::TModelDelivery(const app::TModelCliente& ACliente) {
  DEL_CLI_ID = ACliente.CLI_ID;
  DEL_DATA = Date();
  DEL_HORA = Time();
  DEL_TIPO = 0;
}

bool TModelDelivery::addItem(std::unique_ptr<TModelItemDelivery> Value) {
  if (!Value) return false;
  bool existia = false;
  for (auto& item : FListaItens) {
    if (item->ITE_PROD_FK != Value->ITE_PROD_FK) continue;
    item->ITE_DEL_QTD += Value->ITE_DEL_QTD;
    // The total is worked out again from the merged quantity: 2 listed plus 1 new at 12.00 gives 3
    // and 36.00.
    item->ITE_DEL_TOTAL = item->ITE_DEL_QTD * Value->ITE_DEL_VUNI;
    existia = true;
  }
  // Ownership moves into the list only when no line matched; otherwise the object passed in is
  // destroyed on return.
  if (!existia) FListaItens.push_back(std::move(Value));
  return true;
}

namespace {

// Gives end() when no line has the product, so callers compare before they dereference or erase.
TModelDelivery::TListaItens::iterator primeiroDoProduto(TModelDelivery::TListaItens& lista, int produto) {
  return std::find_if(lista.begin(), lista.end(), [produto](const auto& i) { return i->ITE_PROD_FK == produto; });
}

}  // namespace

bool TModelDelivery::delItem(int Value) {
  auto it = primeiroDoProduto(FListaItens, Value);
  if (it != FListaItens.end()) FListaItens.erase(it);
  return true;
}

bool TModelDelivery::diminuiQtdItem(int ACodigo, double AQtdNegativa) {
  auto it = primeiroDoProduto(FListaItens, ACodigo);
  // A product that is not listed counts as nothing to do, not as a failure.
  if (it == FListaItens.end()) return true;
  TModelItemDelivery& item = **it;
  // The quantity to take off comes as a positive number. The comparison is strict, so no line
  // stays at zero or below: 3 less 1 leaves 2, while 3 less 3, or less 5, removes the line.
  if (item.ITE_DEL_QTD > AQtdNegativa) {
    item.ITE_DEL_QTD -= AQtdNegativa;
    item.ITE_DEL_TOTAL = item.ITE_DEL_QTD * item.ITE_DEL_VUNI;
  } else {
    FListaItens.erase(it);
  }
  return true;
}

double TModelDelivery::getTotalDelivery() {
  double total = 0;
  // Summed afresh from zero, so calling it again does not count a line twice; an empty list gives
  // 0.
  for (const auto& item : FListaItens) total += item->ITE_DEL_TOTAL;
  DEL_TOTAL = total;
  return total;
}

bool TModelDelivery::saveDelivery() {
  DEL_STATUS = std::string(1, 'P');  // not = "P": g++ 12 misreads that assignment (-Wrestrict)
  DEL_ID = _insert2_0();
  if (DEL_ID <= 0) return false;
  for (auto& item : FListaItens) {
    // The link has to be set before the line is inserted, since the insert stores the fields as
    // they stand.
    item->ITE_DEL_FK = DEL_ID;
    item->_insert();
  }
  return true;
}

}  // namespace talvora::sales
