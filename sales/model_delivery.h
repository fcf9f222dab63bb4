// Delivery orders for a registered customer, with their lines. Complete on
// their own: no screen creates or lists deliveries yet.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "persistence/tabela.h"
#include "registry/model_pessoas.h"

namespace talvora::sales {

class TModelItemDelivery : public persistence::TTabela {
 public:
  int ITE_DEL_ID = 0;
  int ITE_DEL_FK = 0;
  int ITE_PROD_FK = 0;
  std::string ITE_PROD_NOME;
  double ITE_DEL_QTD = 0;
  double ITE_DEL_VUNI = 0;
  double ITE_DEL_TOTAL = 0;
  std::string ITE_DEL_STATUS;

  TModelItemDelivery() = default;
  explicit TModelItemDelivery(int Acod) { carregar(Acod); }
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }
};

class TModelDelivery : public persistence::TTabela {
 public:
  using TListaItens = std::vector<std::unique_ptr<TModelItemDelivery>>;

  int DEL_ID = 0;
  int DEL_TIPO = 0;
  persistence::TDate DEL_DATA;
  persistence::TTime DEL_HORA;
  int DEL_CLI_ID = 0;
  double DEL_TOTAL = 0;
  double DEL_VALOR_PAGO = 0;
  double DEL_VALOR_TROCO = 0;
  std::string DEL_STATUS;  // "P" once saved

  TModelDelivery() = default;
  // A new delivery for the customer, dated now.
  explicit TModelDelivery(const app::TModelCliente& ACliente);
  // The delivery with that key; its lines are not loaded.
  explicit TModelDelivery(int ACod) { carregar(ACod); }
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }

  // A line of a product already listed adds its quantity to every line of that
  // product (their totals at the new line's price) instead of being appended.
  bool addItem(std::unique_ptr<TModelItemDelivery> Value);
  // Removes the first line of the product.
  bool delItem(int Value);
  // Lowers the first line of the product by the quantity, removing it when
  // nothing would be left.
  bool diminuiQtdItem(int ACodigo, double AQtdNegativa);
  const TListaItens& getListaItem() const { return FListaItens; }
  // The lines' totals summed, also kept in DEL_TOTAL.
  double getTotalDelivery();
  // Inserts the delivery and then its lines under its new key; false when the
  // delivery row got no key (nothing of it was stored).
  bool saveDelivery();

 private:
  TListaItens FListaItens;
};

}  // namespace talvora::sales
