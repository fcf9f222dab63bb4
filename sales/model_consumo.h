// Table orders: the order row (CONSUMO), its items (ITEM_CONSUMO) with their
// kitchen observations (ITEM_CONSUMO_OBSERV). The database writes the stock
// movements of items and moves the items of a transferred order itself.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "persistence/tabela.h"

namespace talvora::sales {

class TModelItemConsumoObserv : public persistence::TTabela {
 public:
  int ITE_CON_OBS_ID = 0;
  int ITE_CON_OBS_PK = 0;   // PROD_ID current on the order screen when attached
  int ITE_CON_OBS_OBS = 0;  // key of the observation

  std::string FNomeObservacao;  // the observation's text for the ticket; not a column

  TModelItemConsumoObserv() = default;
  explicit TModelItemConsumoObserv(int ACod) { carregar(ACod); }
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }
};

class TModelItemConsumo : public persistence::TTabela {
 public:
  int ITE_CON_ID = 0;
  int ITE_CON_FK = 0;
  int ITE_PROD_FK = 0;
  std::string ITE_PROD_NOME;
  double ITE_CON_QTD = 0;
  double ITE_CON_PRECO = 0;
  int ITE_CON_STATUS = 0;  // 0 active, 1 cancelled
  double ITE_BC_ICMS = 0;
  double ITE_ALIQ_ICMS = 0;
  double ITE_TOT_ICMS = 0;
  double ITE_BC_ICMSST = 0;
  double ITE_MVA_ST = 0;
  double ITE_ALIQ_ICMSST = 0;
  double ITE_TOT_ICMSST = 0;
  double ITE_REDUCAO_BCICMS = 0;
  double ITE_REDUCAO_BCICMSST = 0;
  double ITE_VLOR_PIS = 0;
  double ITE_VLOR_COFINS = 0;
  std::string ITE_TRANSF;  // "S" when it came from another order
  int ITE_TRANSF_ORIG = 0;
  persistence::TTime ITE_CON_HORA_LAN;

  std::vector<std::unique_ptr<TModelItemConsumoObserv>> ITEM_OBSERVACOES;

  TModelItemConsumo() = default;
  explicit TModelItemConsumo(int ACod) { carregar(ACod); }
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }
};

class TModelConsumo : public persistence::TTabela {
 public:
  int CON_ID = 0;
  int CON_MESA_FK = 0;
  int CON_FUNC_FK = 0;
  persistence::TDate CON_DATA_ABERT;
  persistence::TTime CON_HORA_ABERT;
  persistence::TDate CON_DATA_FECHA;
  persistence::TTime CON_HORA_FECHA;
  std::string CON_STATUS;  // "A" open, "F" closed, "C" cancelled, "T" transferred
  std::string CON_OBSERV;
  int CON_TRANSF_DESTINO = 0;  // CON_ID that received the items of a transferred order
  std::string CON_GARCON;
  int CON_COD_GARCON = 0;

  bool modoBALCAO = false;
  std::vector<std::unique_ptr<TModelItemConsumo>> ITENS_CONSUMO;

  TModelConsumo() = default;
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }
};

}  // namespace talvora::sales
