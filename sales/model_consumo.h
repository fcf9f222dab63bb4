// Table orders: the order row (CONSUMO), its items (ITEM_CONSUMO) with their
// kitchen observations (ITEM_CONSUMO_OBSERV), and the one shared open order
// that the order screen edits in memory and saves. The database writes the
// stock movements of items and moves the items of a transferred order itself.
//
// Several stations work on one table's tab: the save decides in the database,
// under a lock of the table's row, whether to join the table's open order or
// open one, and every statement that puts items into an order does so only
// while that order is open ("A"). A table has at most one open order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "persistence/result_orm.h"
#include "persistence/tabela.h"
#include "sales/interface_view_consumo.h"
#include "sales/model_venda.h"

namespace talvora::sales {

class TModelItemConsumoObserv : public persistence::TTabela {
 public:
  int ITE_CON_OBS_ID = 0;
  int ITE_CON_OBS_PK = 0;   // PROD_ID current on the order screen when attached
  int ITE_CON_OBS_OBS = 0;  // key of the observation
  int ITE_CON_OBS_ITEM = 0;  // ITE_CON_ID of the item it belongs to (0 in rows stored before it was kept)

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
  // "N" while the item's order ticket has not reached its printer; it is
  // stored so, and the ticket that went out marks it "S". Empty in rows stored
  // before it was kept: nothing to print.
  std::string ITE_CON_IMPRESSO;

  std::vector<std::unique_ptr<TModelItemConsumoObserv>> ITEM_OBSERVACOES;

  TModelItemConsumo() = default;
  explicit TModelItemConsumo(int ACod) { carregar(ACod); }
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }
};

enum class TFetch { Todos, Abertos };

using TListaItensConsumo = std::vector<std::unique_ptr<TModelItemConsumo>>;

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
  TListaItensConsumo ITENS_CONSUMO;

  TModelConsumo() = default;
  // The order with that key and its active items.
  explicit TModelConsumo(int ACodConsumo);
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }

  // The shared open order. Created on first use with an empty item list, the
  // table given and a new empty observer list; while it exists it is returned
  // unchanged (its table stays).
  static TModelConsumo& getInstancia(int AMesaInit);
  static TModelConsumo& getInstancia();
  // False when there was none.
  static bool freeInstancia();

  // Editing in memory; each change is told to the observers.
  // False when the product does not exist.
  bool addItensConsumo(int codPROD, double qtd);
  // The first item of the product with at least `qtd` is reduced, or removed
  // when equal; false when no item has that much.
  bool delItensConsumo(int dados, double qtd);
  void addObservacaoItem(int item, std::unique_ptr<TModelItemConsumoObserv> dados);
  bool delObservacaoItem(int codProd, int codObs);
  // Null when the order holds no items.
  const TListaItensConsumo* getListaItensConsumo() const;
  double getTotalListaItensConsumo() const;

  static void addObserver(iViewConsumo* observador);
  void sendDadosObserver() const;

  // Stores the items added since the table was chosen, in one transaction:
  // into the table's open order, or into a new one (opening date, time and,
  // when the settings ask for it, the waiter). False when anything failed;
  // then nothing is stored and the items stay in memory. An open order
  // whose sale's NFC-e awaits the authority's word takes no item (it is as
  // that document lists it): false, and motivoDaRecusa says so.
  bool saveConsumo();
  // Why the last saveConsumo stored nothing, when it is the order's seal.
  const std::string& motivoDaRecusa() const { return motivoDaRecusa_; }
  // Closes this order into its sale: closing date, time and "F" (only an open
  // order, never a transferred, cancelled or closed one). False on any error.
  bool encerraConsumo();
  // Closes an order that was left without items, for station `caixa`: only
  // while no other station holds it and nothing was paid for it.
  static bool encerraConsumo(int CodConsumo, int caixa);
  // Removes open order `CodConsumo` while nothing ever reached it (no items,
  // payments or sale): the table opened for a transfer that was refused is
  // left free, as it was.
  static bool desfazPedidoVazio(int CodConsumo);
  // Cancels this open order and returns its items' stock (the argument is not used).
  void deleteConsumo(int codigoConsumo);
  // Changes station `caixa` makes on the table map. Each is made only while
  // the orders it takes from and puts into are open and no other station is
  // finishing them, named in the statement that makes it: "" when made,
  // otherwise why not, for the cashier (the order finished, cancelled or
  // transferred, or which station holds it and until when), naming what was
  // paid for it and how that goes back to the customer. An item moved or
  // deleted never leaves an order's payments above what it still holds (its
  // last item included): the cashier is told what was paid and that it goes
  // back by "Remover Pagamento" first.
  //
  // Moves the whole order: the database moves its items into the target,
  // which must be another open order, and its payments go with them, in one
  // transaction. An order whose open sale has an NFC-e number stays.
  static std::string transferirConsumo(int origTransf, int destTransf, int caixa);
  // Moves every row of a product between orders (keys).
  static std::string transferenciaItem(int itemOrigem, int mesaOrigem, int mesaDestino, int caixa);
  static std::string delItemConsumo(int codItem, int codConsumo, int caixa);
  static persistence::TResultORM verificaMesaAberta(int ACodigoMesa);
  static persistence::TResultORM getMapaMesaConsumo(TFetch AParam);
  // Fills every column and the active items from the order `AId`, and
  // modoBALCAO from its table (unchanged when there is none).
  TModelConsumo& getObjectConsumo(int AId);
  // One item per product, price and tax values, quantities summed.
  static TListaItensConsumo getObjectListaItensConsumo(int ANumConsumo);
  void newConsumo(int AMesa);

 private:
  enum class TResultadoGravacao { gravado, pedidoMudou, precisaGarcom, pedidoSelado };
  std::string motivoDaRecusa_;
  TResultadoGravacao gravarPedido(bool garcomPerguntado);
  void perguntarGarcom();
};

// Why station `caixa` may not change order `consumo` on the map now ("" when
// it may), as the refusals of TModelConsumo's changes say it: with what was
// paid for it and how that goes back to the customer.
std::string recusaDoMapa(int consumo, int caixa);
// What a closing at station `caixa` would leave open: the open tables and
// counter orders (total, and the station finishing one) and the open sales
// of other stations; "" when nothing.
std::string abertosNoFechamento(int caixa);
// The payments stored for order `consumo` (every station's), in the order
// they were taken.
std::vector<TFormaPagto> pagamentosDoPedido(int consumo);

}  // namespace talvora::sales
