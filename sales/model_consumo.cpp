/*
 * Edits a table's or the counter's order in memory, stores it, and closes, moves or cancels orders
 * already stored. The editing methods change ITENS_CONSUMO and then tell the observers;
 * saveConsumo inserts those items through gravarPedido, which decides under locks whether to join
 * the table's open order or open one. The static operations take order keys and run their
 * statement while an open order is locked; when a change on the table map does not happen, the
 * database is read again to word the refusal. The shared order and the observer list live in
 * function-level statics, so an observer must register after getInstancia has created the order.
 */
#include "sales/model_consumo.h"

#include <algorithm>
#include <cmath>

#include "persistence/errors.h"
#include "persistence/facade.h"
#include "persistence/query.h"
#include "platform/datetime.h"
#include "platform/number_format.h"
#include "platform/text.h"
#include "registry/model_configuracoes.h"
#include "registry/model_pessoas.h"
#include "registry/model_produto.h"
#include "sales/controller_calculo_tributacao.h"
#include "sales/dinheiro.h"
#include "sales/model_venda.h"
#include "sales/pausa_salvar_consumo.h"
#include "sales/posse_do_pedido.h"
#include "sales/selecao_vendedor.h"
#include "sales/sql_consumo.h"
#include "sales/sql_venda.h"

namespace talvora::sales {

using namespace persistence;

const TClassTabela& TModelItemConsumoObserv::Classe() {
  using O = TModelItemConsumoObserv;
  // Built on the first call and shared by every row object of the class. The compiler checks the
  // member pointers, but the column names are plain text that must match the database.
  static const TClassTabela c = TDescricao<O>("ITEM_CONSUMO_OBSERV")
                                    .chave("ITE_CON_OBS_ID", &O::ITE_CON_OBS_ID, {}, {"id"})
                                    .coluna("ITE_CON_OBS_PK", &O::ITE_CON_OBS_PK)
                                    .coluna("ITE_CON_OBS_OBS", &O::ITE_CON_OBS_OBS)
                                    .coluna("ITE_CON_OBS_ITEM", &O::ITE_CON_OBS_ITEM);
  return c;
}

// ITEM_OBSERVACOES is not mapped here: the observations are rows of their own, and gravarPedido
// inserts them once the item has its key.
const TClassTabela& TModelItemConsumo::Classe() {
  using I = TModelItemConsumo;
  static const TClassTabela c = TDescricao<I>("ITEM_CONSUMO")
                                    .chave("ITE_CON_ID", &I::ITE_CON_ID, IsSearch)
                                    .coluna("ITE_CON_FK", &I::ITE_CON_FK)
                                    .coluna("ITE_PROD_FK", &I::ITE_PROD_FK)
                                    .coluna("ITE_PROD_NOME", &I::ITE_PROD_NOME, {}, {"", 50})
                                    .coluna("ITE_CON_QTD", &I::ITE_CON_QTD)
                                    .coluna("ITE_CON_PRECO", &I::ITE_CON_PRECO)
                                    .coluna("ITE_CON_STATUS", &I::ITE_CON_STATUS)
                                    .coluna("ITE_BC_ICMS", &I::ITE_BC_ICMS)
                                    .coluna("ITE_ALIQ_ICMS", &I::ITE_ALIQ_ICMS)
                                    .coluna("ITE_TOT_ICMS", &I::ITE_TOT_ICMS)
                                    .coluna("ITE_BC_ICMSST", &I::ITE_BC_ICMSST)
                                    .coluna("ITE_MVA_ST", &I::ITE_MVA_ST)
                                    .coluna("ITE_ALIQ_ICMSST", &I::ITE_ALIQ_ICMSST)
                                    .coluna("ITE_TOT_ICMSST", &I::ITE_TOT_ICMSST)
                                    .coluna("ITE_REDUCAO_BCICMS", &I::ITE_REDUCAO_BCICMS)
                                    .coluna("ITE_REDUCAO_BCICMSST", &I::ITE_REDUCAO_BCICMSST)
                                    .coluna("ITE_VLOR_PIS", &I::ITE_VLOR_PIS)
                                    .coluna("ITE_VLOR_COFINS", &I::ITE_VLOR_COFINS)
                                    .coluna("ITE_TRANSF", &I::ITE_TRANSF, {}, {"", 1})
                                    .coluna("ITE_TRANSF_ORIG", &I::ITE_TRANSF_ORIG)
                                    .coluna("ITE_CON_HORA_LAN", &I::ITE_CON_HORA_LAN)
                                    .coluna("ITE_CON_IMPRESSO", &I::ITE_CON_IMPRESSO, {}, {"", 1});
  return c;
}

// modoBALCAO and ITENS_CONSUMO are not columns, so filling the object from a row leaves them
// alone; getObjectConsumo sets both itself.
const TClassTabela& TModelConsumo::Classe() {
  using C = TModelConsumo;
  static const TClassTabela c = TDescricao<C>("CONSUMO")
                                    .chave("CON_ID", &C::CON_ID, IsSearch, {"Pedido Nº"})
                                    .coluna("CON_MESA_FK", &C::CON_MESA_FK, {}, {"Mesa"})
                                    .coluna("CON_FUNC_FK", &C::CON_FUNC_FK)
                                    .coluna("CON_DATA_ABERT", &C::CON_DATA_ABERT)
                                    .coluna("CON_HORA_ABERT", &C::CON_HORA_ABERT)
                                    .coluna("CON_DATA_FECHA", &C::CON_DATA_FECHA)
                                    .coluna("CON_HORA_FECHA", &C::CON_HORA_FECHA)
                                    .coluna("CON_STATUS", &C::CON_STATUS, {}, {"", 1})
                                    .coluna("CON_OBSERV", &C::CON_OBSERV, {}, {"", 100})
                                    .coluna("CON_TRANSF_DESTINO", &C::CON_TRANSF_DESTINO)
                                    .coluna("CON_GARCON", &C::CON_GARCON, {}, {"", 45})
                                    .coluna("CON_COD_GARCON", &C::CON_COD_GARCON);
  return c;
}

// ---- the shared open order and its observers ----

namespace {

// Returned by reference so that getInstancia can create the order in place and freeInstancia can
// reset it.
std::unique_ptr<TModelConsumo>& instanciaConsumo() {
  static std::unique_ptr<TModelConsumo> consumo;
  return consumo;
}

// Bare pointers that the list does not own. The list belongs to the process, not to one order, so
// it outlives freeInstancia until the next creation clears it.
std::vector<iViewConsumo*>& observadoresConsumo() {
  static std::vector<iViewConsumo*> lista;
  return lista;
}

// A station that waited for another one's lock on a row is told of the
// conflict once the other commits; the work then runs again from its look-up,
// after a short pause (persistence::repetirEmConflito).
using persistence::repetirEmConflito;

// How many times a save looks the table's tab up again when it was closed or
// moved between its look-up and its lock.
constexpr int kTentativasConsumo = 5;

// Runs `acao` in one transaction while the open order `consumo` is locked;
// false, with nothing done, when the order is not open.
template <class F>
bool comPedidoAbertoBloqueado(int consumo, F&& acao) {
  // The whole transaction is what gets repeated, so `acao` may run more than once and must not add
  // to state kept outside it. `feito` is declared inside, so each run starts from false.
  return repetirEmConflito([&] {
    bool feito = false;
    emTransacao([&] {
      // The inner lambda hands emTransacao no result, so a false from `acao` is not seen there. An
      // action should return false only before it has changed anything, and throw otherwise.
      if (executarSQL(sql::bloqueiaPedidoAberto(consumo))) feito = acao();
    });
    return feito;
  });
}

}  // namespace

// std::erase takes out every entry equal to this pointer, so an observer registered twice leaves
// completely, and one that never registered changes nothing.
iViewConsumo::~iViewConsumo() { std::erase(observadoresConsumo(), this); }

// When no order has this key the object keeps its defaults, so CON_ID stays 0.
TModelConsumo::TModelConsumo(int ACodConsumo) { getObjectConsumo(ACodConsumo); }

TModelConsumo& TModelConsumo::getInstancia(int AMesaInit) {
  auto& inst = instanciaConsumo();
  if (!inst) {
    inst = std::make_unique<TModelConsumo>();
    inst->CON_MESA_FK = AMesaInit;
    // Screens registered for an earlier order are dropped here. One that calls addObserver before
    // the order exists is forgotten as well, so it must register afterwards.
    observadoresConsumo().clear();
  }
  return *inst;
}

// An order created here keeps CON_MESA_FK at 0, which gravarPedido takes for the counter.
TModelConsumo& TModelConsumo::getInstancia() {
  auto& inst = instanciaConsumo();
  if (!inst) {
    inst = std::make_unique<TModelConsumo>();
    observadoresConsumo().clear();
  }
  return *inst;
}

// Items not yet saved are destroyed with the order, and references or list pointers obtained from
// it become invalid.
bool TModelConsumo::freeInstancia() {
  auto& inst = instanciaConsumo();
  if (!inst) return false;
  inst.reset();
  return true;
}

// Null is ignored. A pointer added twice is kept twice and gets two updates for each change.
void TModelConsumo::addObserver(iViewConsumo* observador) {
  if (observador) observadoresConsumo().push_back(observador);
}

// Only the total and the table label are filled; the other fields of TDados keep their defaults,
// so an observer cannot tell an addition from a removal. Table 7 gives "MESA 7". Each pointer of
// the copied list is looked up again in the live one, because an earlier update may have destroyed
// that observer.
void TModelConsumo::sendDadosObserver() const {
  TDados dados;
  dados.ftValorPedido = getTotalListaItensConsumo();
  dados.txMesaSelecionada = "MESA " + std::to_string(CON_MESA_FK);
  // A copy: an observer may close its screen while it is told.
  for (iViewConsumo* o : std::vector<iViewConsumo*>(observadoresConsumo()))
    if (std::find(observadoresConsumo().begin(), observadoresConsumo().end(), o) != observadoresConsumo().end())
      o->update(dados);
}

// ---- editing in memory ----

bool TModelConsumo::addItensConsumo(int codPROD, double qtd) {
  const app::TModelProduto produto(codPROD);
  if (produto.PROD_ID == 0) return false;
  // Items in memory are matched by product alone: adding product 12 with quantity 2 and then 1
  // leaves one item with quantity 3.
  auto existente = std::find_if(ITENS_CONSUMO.begin(), ITENS_CONSUMO.end(),
                                [&](const auto& i) { return i->ITE_PROD_FK == produto.PROD_ID; });
  if (existente != ITENS_CONSUMO.end()) {
    (*existente)->ITE_CON_QTD += qtd;
  } else {
    auto item = std::make_unique<TModelItemConsumo>();
    // No order key is known yet; gravarPedido fills it in when the item is stored.
    item->ITE_CON_FK = 0;
    item->ITE_PROD_FK = produto.PROD_ID;
    item->ITE_PROD_NOME = produto.PROD_NOME;
    item->ITE_CON_PRECO = produto.PROD_PRECO;
    item->ITE_CON_HORA_LAN = Now();
    item->ITE_CON_QTD = qtd;
    item->ITE_CON_IMPRESSO = "N";
    const TTributosItens t = TControllerCalculoTributacao().getCalculaItem(produto, qtd);
    item->ITE_BC_ICMS = t.BaseICMS;
    item->ITE_ALIQ_ICMS = t.AliqICMS;
    item->ITE_TOT_ICMS = t.TotalICMS;
    item->ITE_BC_ICMSST = t.BaseICMSST;
    item->ITE_MVA_ST = t.MVA_ICMSST;
    item->ITE_ALIQ_ICMSST = t.AliqICMSST;
    item->ITE_TOT_ICMSST = t.TotalICMSST;
    item->ITE_REDUCAO_BCICMS = t.ReducaoBCICMS;
    item->ITE_REDUCAO_BCICMSST = t.ReducaoBCICMSST;
    ITENS_CONSUMO.push_back(std::move(item));
  }
  sendDadosObserver();
  return true;
}

// With 3 in the item, removing 1 leaves 2, removing 3 erases the item, and removing 4 finds
// nothing and returns false. The observers are told in each of these cases, even when nothing
// changed.
bool TModelConsumo::delItensConsumo(int dados, double qtd) {
  auto item = std::find_if(ITENS_CONSUMO.begin(), ITENS_CONSUMO.end(),
                           [&](const auto& i) { return i->ITE_PROD_FK == dados && i->ITE_CON_QTD >= qtd; });
  // Kept before the erase, which invalidates the iterator, so the result can still be returned
  // afterwards.
  bool achou = item != ITENS_CONSUMO.end();
  if (achou) {
    if ((*item)->ITE_CON_QTD > qtd)
      (*item)->ITE_CON_QTD -= qtd;
    else
      ITENS_CONSUMO.erase(item);
  }
  sendDadosObserver();
  return achou;
}

// `item` is a product key, compared with ITE_PROD_FK. The order takes ownership of `dados`; if no
// item has that product, the observation is destroyed on return and the observers are still told.
void TModelConsumo::addObservacaoItem(int item, std::unique_ptr<TModelItemConsumoObserv> dados) {
  auto alvo =
      std::find_if(ITENS_CONSUMO.begin(), ITENS_CONSUMO.end(), [&](const auto& i) { return i->ITE_PROD_FK == item; });
  if (alvo != ITENS_CONSUMO.end() && dados) (*alvo)->ITEM_OBSERVACOES.push_back(std::move(dados));
  sendDadosObserver();
}

// `codObs` is compared with the observation's own key (ITE_CON_OBS_OBS), not with the row's. At
// most one match is removed from each item of the product, so a repeated observation needs one
// call per copy.
bool TModelConsumo::delObservacaoItem(int codProd, int codObs) {
  bool removeu = false;
  for (auto& item : ITENS_CONSUMO) {
    if (item->ITE_PROD_FK != codProd) continue;
    auto& obs = item->ITEM_OBSERVACOES;
    auto o = std::find_if(obs.begin(), obs.end(), [&](const auto& x) { return x->ITE_CON_OBS_OBS == codObs; });
    if (o != obs.end()) {
      obs.erase(o);
      removeu = true;
    }
  }
  sendDadosObserver();
  return removeu;
}

// The pointer refers to the order's own vector: it follows later edits, and is valid only as long
// as the order itself.
const TListaItensConsumo* TModelConsumo::getListaItensConsumo() const {
  return ITENS_CONSUMO.empty() ? nullptr : &ITENS_CONSUMO;
}

// A plain sum of price times quantity without rounding: 2 at 10.50 and 1 at 4.00 give 25.00. Code
// that compares amounts passes them through emCentavos first.
double TModelConsumo::getTotalListaItensConsumo() const {
  double total = 0;
  for (const auto& i : ITENS_CONSUMO) total += i->ITE_CON_PRECO * i->ITE_CON_QTD;
  return total;
}

// ---- saving ----

void TModelConsumo::perguntarGarcom() {
  if (!app::TModelConfiguracoes().getSolicitaAtendente()) return;
  // When no one is selected, the waiter already held in memory stays.
  if (auto vendedor = selecionarVendedor()) {
    CON_GARCON = vendedor->VENDEDOR_NOME;
    CON_COD_GARCON = vendedor->VENDEDOR_ID;
  }
}

// One attempt at the save. Each result other than gravado leaves the transaction before the first
// insert, so nothing is stored; a failed insert throws instead, to undo the rows before it.
TModelConsumo::TResultadoGravacao TModelConsumo::gravarPedido(bool garcomPerguntado) {
  TResultadoGravacao resultado = TResultadoGravacao::gravado;
  int consumo = 0;
  bool abriu = false;
  // Read once, so the stored row and the fields in memory carry the same moment. The whole part is
  // the day and the fraction the time: 45000.75 splits into day 45000 and 0.75, which is 18:00.
  TDateTime agora = Now();
  emTransacao([&] {
    // Numbers the inserts of this attempt from 0, across the order row, the items and their
    // observations, for pausarSalvar.
    int insercao = 0;
    auto inserir = [&](TTabela& linha) {
      pausarSalvar(TPontoSalvar::antesDeInserir, insercao++);
      if (!linha._insert()) throw EDatabaseError("Nenhuma linha gravada em " + linha.classe().nomeTabela());
    };
    pausarSalvar(TPontoSalvar::antesDoBloqueio);
    // The counter's orders are one per sale: each counter save opens its own.
    const bool balcao = CON_MESA_FK == 0;
    // Saves for one table take turns on this row, so the second station finds the order the first
    // one opened instead of opening another. The lock is also asked for the counter, so a row for
    // table 0 has to exist.
    if (!executarSQL(sql::bloqueiaMesa(CON_MESA_FK)))
      throw EDatabaseError("Mesa " + std::to_string(CON_MESA_FK) + " não cadastrada");
    if (!balcao) {
      // `consumo` stays 0 when the table has no open order, and that selects the branch below that
      // opens one.
      TResultORM aberto = consultarSQL(sql::pedidoAbertoDaMesa(CON_MESA_FK));
      if (!aberto.qryReturn->isEmpty()) consumo = aberto.qryReturn->fieldByName("CON_ID").asInteger();
    }
    pausarSalvar(TPontoSalvar::aposConsulta);
    // The table's lock does not cover the order row, which encerraConsumo changes without taking
    // it. The order is therefore locked too, and its open status tested again at the same time.
    if (consumo != 0) {
      // Closed or moved after the look-up: look again.
      if (!executarSQL(sql::bloqueiaPedidoAberto(consumo))) {
        resultado = TResultadoGravacao::pedidoMudou;
        return;
      }
      // A dish put in while the order's document is out would be on no
      // document once the sale is finished with it.
      if (lerPosseDoPedido(consumo, 0).vendaAguardando > 0) {
        motivoDaRecusa_ = porqueOPedidoNaoMuda(consumo, 0);
        resultado = TResultadoGravacao::pedidoSelado;
        return;
      }
    } else {
      // Reached when the order in memory had status "A" but the table no longer has an open one.
      // saveConsumo asks for the waiter and tries again with the flag set.
      if (!garcomPerguntado) {
        // This station took the table for open: the waiter was never asked.
        resultado = TResultadoGravacao::precisaGarcom;
        return;
      }
      // A separate row object, so that this order's own fields stay untouched if the transaction
      // fails.
      TModelConsumo linha;
      linha.CON_MESA_FK = CON_MESA_FK;
      linha.CON_FUNC_FK = CON_FUNC_FK;
      linha.CON_DATA_ABERT = std::floor(agora);
      linha.CON_HORA_ABERT = agora - std::floor(agora);
      linha.CON_STATUS = "A";
      linha.CON_OBSERV = CON_OBSERV;
      linha.CON_GARCON = CON_GARCON;
      linha.CON_COD_GARCON = CON_COD_GARCON;
      pausarSalvar(TPontoSalvar::antesDeInserir, insercao++);
      // The order row goes first because each item needs its key in ITE_CON_FK.
      consumo = linha._insert2_0();
      if (consumo == 0) throw EDatabaseError("Nenhuma linha gravada em CONSUMO");
      abriu = true;
    }
    // Every item in memory is inserted as a new row, and the list is not emptied afterwards. With
    // an empty list and no open order, an order without items is still opened.
    for (auto& item : ITENS_CONSUMO) {
      item->ITE_CON_FK = consumo;
      // Its key ties its observations to it, for a ticket printed later.
      pausarSalvar(TPontoSalvar::antesDeInserir, insercao++);
      item->ITE_CON_ID = item->_insert2_0();
      if (item->ITE_CON_ID == 0) throw EDatabaseError("Nenhuma linha gravada em ITEM_CONSUMO");
      for (auto& obs : item->ITEM_OBSERVACOES) {
        obs->ITE_CON_OBS_ITEM = item->ITE_CON_ID;
        inserir(*obs);
      }
    }
    pausarSalvar(TPontoSalvar::antesDoCommit);
  });
  if (resultado != TResultadoGravacao::gravado) return resultado;
  // Only a newly opened order gets these values; when the items joined an existing one, its
  // opening date and time are not copied into memory.
  if (abriu) {
    CON_DATA_ABERT = std::floor(agora);
    CON_HORA_ABERT = agora - std::floor(agora);
  }
  // Set after the transaction has ended, so an attempt that failed never leaves the key of an
  // order that was not stored.
  CON_ID = consumo;
  CON_STATUS = "A";
  return resultado;
}

// Call it once for a set of items: a second call on the same order stores them all again, and so
// would a call on an order whose items were loaded by getObjectConsumo.
bool TModelConsumo::saveConsumo() {
  motivoDaRecusa_.clear();
  try {
    bool garcomPerguntado = false;
    // Without status "A" this order may have to be opened, so the waiter is asked beforehand. If
    // the save then joins an order another station opened, that order's row keeps its own waiter.
    if (CON_STATUS != "A") {
      perguntarGarcom();
      garcomPerguntado = true;
    }
    for (int tentativa = 1;; ++tentativa) {
      // Two kinds of retry are nested here: repetirEmConflito repeats an attempt that met a
      // database conflict, while the loop starts over when the tab was closed or moved. If every
      // attempt finds the tab changed, the fifth returns false.
      TResultadoGravacao r = repetirEmConflito([&] { return gravarPedido(garcomPerguntado); });
      if (r == TResultadoGravacao::gravado) return true;
      if (r == TResultadoGravacao::pedidoSelado) return false;
      if (r == TResultadoGravacao::precisaGarcom) {
        // Asked outside the transaction: no lock waits on a dialog.
        perguntarGarcom();
        // Set even when no waiter was selected, so the question is asked at most once per save.
        garcomPerguntado = true;
      } else if (tentativa == kTentativasConsumo) {
        return false;
      }
    }
  } catch (...) {
    return false;
  }
}

// ---- stored operations ----

bool TModelConsumo::encerraConsumo() {
  try {
    // Taken outside the repeated part, so a rerun writes the same closing moment that is then
    // copied into memory.
    const TDateTime agora = Now();
    const TDateTime dia = std::floor(agora);
    bool fechou = repetirEmConflito([&] {
      return executarSQL(sql::encerraConsumo(CON_ID), {{"CON_DATA_FECHA", TParamValue::data(dia)},
                                                       {"CON_HORA_FECHA", TParamValue::hora(agora - dia)}});
    });
    // When the statement closed nothing, the fields in memory keep their old values.
    if (fechou) {
      CON_DATA_FECHA = dia;
      CON_HORA_FECHA = agora - dia;
      CON_STATUS = "F";
    }
    return fechou;
  } catch (...) {
    return false;
  }
}

// gravarPedido locks the same order row before it adds items, so none can arrive from another
// station's save while the order is being closed.
bool TModelConsumo::encerraConsumo(int CodConsumo, int caixa) {
  return comPedidoAbertoBloqueado(CodConsumo,
                                  [&] { return executarSQL(sql::encerraConsumoVazio(CodConsumo, caixa)); });
}

bool TModelConsumo::desfazPedidoVazio(int CodConsumo) {
  return comPedidoAbertoBloqueado(CodConsumo, [&] { return executarSQL(sql::apagaPedidoVazio(CodConsumo)); });
}

// Works on this object's CON_ID. CON_STATUS in memory is not updated, the caller gets no sign of
// whether anything was cancelled, and, unlike in encerraConsumo, errors pass through to the
// caller.
void TModelConsumo::deleteConsumo(int) {
  repetirEmConflito([&] {
    emTransacao([&] {
      // The items are cancelled only when the order itself was, so a refused cancellation leaves
      // them as they are.
      if (executarSQL(sql::cancelaConsumo(CON_ID))) executarSQL(sql::cancelaItensConsumo(CON_ID));
    });
    return true;
  });
}

// Zero or less means no order and gives an empty list without a query. `leitura` is never stored;
// it only carries the order's key to pagamentosGravados.
std::vector<TFormaPagto> pagamentosDoPedido(int consumo) {
  if (consumo <= 0) return {};
  TModelVenda leitura;
  leitura.VEN_CONSUMO = consumo;
  return leitura.pagamentosGravados();
}

namespace {

// What was paid for order `consumo` and how it goes back to the customer,
// after a refusal to change it ("" when nothing was paid).
std::string pagoNoPedido(int consumo, int caixa) {
  const std::vector<TFormaPagto> pagos = pagamentosDoPedido(consumo);
  if (pagos.empty()) return "";
  // The order's status selects the wording: closed with a sale, closed without one, neither open
  // nor closed, or still open.
  const TSituacaoDoPedido s = lerPosseDoPedido(consumo, caixa);
  const std::string valor = textoPagamentos(pagos);
  if (s.status == "F") {
    // An order closed empty with its money (before that was refused) has
    // no sale that holds it.
    TResultORM venda = consultarSQL(sql::situacaoDoPedido(consumo, 0));
    // A row alone does not prove that there is a sale: VEN_ID can be null in it, so both are
    // tested.
    if (venda.qryReturn && !venda.qryReturn->isEmpty() && !venda.qryReturn->fieldByName("VEN_ID").isNull())
      return " Os " + valor +
             " pagos por ele estão na venda que o finalizou: só voltam ao cliente com o cancelamento dela "
             "(\"CANCELAR\").";
    return " Ficaram nele " + valor + " pagos, sem venda que os declare: " + textoDevolucao(pagos);
  }
  if (s.status != "A") return " Ficaram nele " + valor + " pagos: " + textoDevolucao(pagos);
  return " Já foram pagos " + valor + " por ele: eles contam nele, e voltam ao cliente só por \"Remover Pagamento\" "
         "na tela de pagamento " +
         (s.emOutroCaixa ? "do caixa " + s.caixa : std::string("dele (\"Encerrar Atendimento\")")) + ".";
}

// Why taking product `produto` out of order `consumo` is refused for its
// payments: what was paid, what the order would hold, and how the money goes
// back first ("" when its payments stay covered).
std::string pagoAlemDoQueFica(int consumo, int produto, int caixa) {
  const std::vector<TFormaPagto> pagos = pagamentosDoPedido(consumo);
  if (pagos.empty()) return "";
  double pago = 0;
  for (const TFormaPagto& p : pagos) pago += p.valor;
  double fica = 0;
  std::string nome;
  // The list has one entry per product, price and tax values, so a product may appear several
  // times; all its entries are left out of the remaining total.
  for (const auto& item : TModelConsumo::getObjectListaItensConsumo(consumo)) {
    if (item->ITE_PROD_FK == produto)
      nome = item->ITE_PROD_NOME;
    else
      fica += item->ITE_CON_PRECO * item->ITE_CON_QTD;
  }
  // Both sums go through emCentavos so that tiny differences between doubles do not cause a
  // refusal. With items of 30.00 and 20.00 and 25.00 paid, taking out the first leaves 20.00 and
  // is refused; taking out the second leaves 30.00 and is not. Equal amounts are accepted.
  if (emCentavos(pago) <= emCentavos(fica)) return "";
  const TSituacaoDoPedido s = lerPosseDoPedido(consumo, caixa);
  const std::string numero = "O pedido " + std::to_string(consumo) +
                             (s.mesa > 0 ? " da Mesa " + std::to_string(s.mesa) : std::string(" do BALCAO"));
  const std::string item = nome.empty() ? std::string("o item") : "\"" + nome + "\"";
  return numero + " já tem " + textoPagamentos(pagos) + " pagos, e sem " + item + " ficaria com " +
         FormatFloat("R$ #,##0.00", emCentavos(fica)) +
         " em itens: o que foi pago não pode passar do que o pedido tem, e o item fica nele. Para tirá-lo, devolva "
         "antes ao cliente o que passar por \"Remover Pagamento\" na tela de pagamento " +
         (s.emOutroCaixa ? "do caixa " + s.caixa : std::string("dele (\"Encerrar Atendimento\")")) + ".";
}

// Why the change of order `origem` (into `destino`, when one) did not happen;
// `produto` is the product taken out of it (0: the whole order).
std::string porqueNaoMudou(int origem, int destino, int caixa, bool pedidoInteiro, int produto = 0) {
  // This runs after the transaction has ended and reads the state as it is now. The causes are
  // tried in turn, the source order first and then the target; if the cause has gone meanwhile,
  // the general sentence at the end is what remains.
  if (std::string porque = recusaDoMapa(origem, caixa); !porque.empty()) return porque;
  if (destino > 0) {
    if (std::string porque = porqueOPedidoNaoMuda(destino, caixa); !porque.empty())
      return "O destino não recebe nada agora. " + porque;
  }
  // Only a transfer of the whole order is held back by the number of its sale; moving or deleting
  // an item skips this test.
  if (pedidoInteiro) {
    TResultORM r = consultarSQL(sql::vendasAbertasDoPedido(origem));
    if (r.qryReturn && !r.qryReturn->isEmpty()) {
      const TModelVenda venda(r.qryReturn->fieldByName("VEN_ID").asInteger());
      if (venda.VEN_NFCE_NSU > 0)
        return "O pedido " + std::to_string(origem) + " não foi transferido: a venda " + std::to_string(venda.VEN_ID) +
               " dele já tem o número " + std::to_string(venda.VEN_NFCE_NSU) +
               " da NFC-e, que fica com ela. Finalize-o na mesa dele (\"Encerrar Atendimento\")." +
               pagoNoPedido(origem, caixa);
    }
  }
  if (produto > 0) {
    if (std::string porque = pagoAlemDoQueFica(origem, produto, caixa); !porque.empty()) return porque;
  }
  return "O pedido " + std::to_string(origem) + " não mudou: confira o mapa de mesas.";
}

}  // namespace

std::string recusaDoMapa(int consumo, int caixa) {
  const std::string porque = porqueOPedidoNaoMuda(consumo, caixa);
  // The money of an order whose NFC-e awaits its answer stays with it: the
  // document declares it.
  if (porque.empty() || lerPosseDoPedido(consumo, caixa).vendaAguardando > 0) return porque;
  // The reason comes first and the paid amount is added to it; pagoNoPedido adds nothing when
  // there were no payments.
  return porque + pagoNoPedido(consumo, caixa);
}

std::string abertosNoFechamento(int caixa) {
  std::vector<std::string> abertos;
  TResultORM pedidos = consultarSQL(sql::pedidosAbertos());
  for (TQuery* q = pedidos.qryReturn.get(); q && !q->eof(); q->next()) {
    const int mesa = q->fieldByName("CON_MESA_FK").asInteger();
    // The parenthesis opened here is closed when the line is added to the list, after the optional
    // station name.
    std::string linha = (mesa > 0 ? "Mesa " + std::to_string(mesa) : std::string("BALCAO")) + " (pedido " +
                        q->fieldByName("CON_ID").asString() + ", " +
                        FormatFloat("R$ #,##0.00", q->fieldByName("TOTAL").asFloat());
    if (const std::string nome = q->fieldByName("NOMECX").asString(); !nome.empty())
      linha += ", sendo finalizado no caixa " + nome;
    abertos.push_back(linha + ")");
  }
  TResultORM vendas = consultarSQL(sql::vendasAbertasDeOutrosCaixas(caixa));
  for (TQuery* q = vendas.qryReturn.get(); q && !q->eof(); q->next()) {
    std::string nome = q->fieldByName("NOMECX").asString();
    // A station without a name is shown by its number. A sale with no order (VEN_CONSUMO of 0) is
    // listed without the order part.
    if (nome.empty()) nome = q->fieldByName("VEN_CAIXA").asString();
    const int consumo = q->fieldByName("VEN_CONSUMO").asInteger();
    abertos.push_back("a venda " + q->fieldByName("VEN_ID").asString() +
                      (consumo > 0 ? " do pedido " + std::to_string(consumo) : std::string()) + " no caixa " + nome);
  }
  if (abertos.empty()) return "";
  return "Ainda estão em aberto: " + listaComE(abertos) +
         ". Fechado o caixa, nenhum deles recebe pagamento nem é finalizado até que um caixa seja aberto de novo, e "
         "entra no fechamento daquele.";
}

std::string TModelConsumo::transferirConsumo(int origTransf, int destTransf, int caixa) {
  if (origTransf == destTransf) return "Transferência não pode ser realizada!";
  // The lock is on the target, so it cannot be closed while it receives the items. The source is
  // left to the transfer statement, which is given both keys and the station.
  const bool feito = comPedidoAbertoBloqueado(destTransf, [&] {
    // Must come first: its false ends the work before the payments and sales are touched.
    if (!executarSQL(sql::transfereConsumo(origTransf, destTransf, caixa))) return false;
    // The money paid for the order goes with its items: no screen finishes
    // the order left behind.
    executarSQL(sql::transferePagamentos(origTransf, destTransf));
    // The results of these two statements are not tested, since an order with no payments or no
    // open sale is still a complete transfer.
    executarSQL(sql::cancelaVendasDoTransferido(origTransf));
    return true;
  });
  return feito ? "" : porqueNaoMudou(origTransf, destTransf, caixa, true);
}

// Despite their names, `mesaOrigem` and `mesaDestino` are order keys and `itemOrigem` is a product
// key.
std::string TModelConsumo::transferenciaItem(int itemOrigem, int mesaOrigem, int mesaDestino, int caixa) {
  if (mesaOrigem == mesaDestino) return "Transferência não pode ser realizada!";
  // Both orders locked, the lower key first: two changes that take items out
  // of one order, or a payment for it, never each find its money covered by
  // items the other takes.
  const int primeiro = std::min(mesaOrigem, mesaDestino);
  // A fixed order of locking also prevents a deadlock: a move from order 9 to 4 and one from 4 to
  // 9 both lock 4 first, so one simply waits for the other.
  const int segundo = std::max(mesaOrigem, mesaDestino);
  const bool feito = comPedidoAbertoBloqueado(primeiro, [&] {
    // The move runs only if the second order could be locked while open; otherwise && stops here
    // and nothing has changed.
    return executarSQL(sql::bloqueiaPedidoAberto(segundo)) &&
           executarSQL(sql::transfereItem(itemOrigem, mesaOrigem, mesaDestino, caixa));
  });
  return feito ? "" : porqueNaoMudou(mesaOrigem, mesaDestino, caixa, false, itemOrigem);
}

// `codItem` is a product key, not ITE_CON_ID; it is also what porqueNaoMudou uses to work out
// whether the payments stood in the way.
std::string TModelConsumo::delItemConsumo(int codItem, int codConsumo, int caixa) {
  const bool feito =
      comPedidoAbertoBloqueado(codConsumo, [&] { return executarSQL(sql::excluiItem(codItem, codConsumo, caixa)); });
  return feito ? "" : porqueNaoMudou(codConsumo, 0, caixa, false, codItem);
}

TResultORM TModelConsumo::verificaMesaAberta(int ACodigoMesa) { return consultarSQL(sql::mesaAberta(ACodigoMesa)); }

TResultORM TModelConsumo::getMapaMesaConsumo(TFetch AParam) {
  return consultarSQL(sql::mapaMesas(AParam == TFetch::Abertos));
}

TModelConsumo& TModelConsumo::getObjectConsumo(int AId) {
  // When the key is not found, the object is returned unchanged, with the items it already had.
  TResultORM r = buscarPorChave(Classe(), AId);
  if (r.qryReturn && !r.qryReturn->isEmpty()) {
    _fillFromResult(r);
    // An order of the counter is a counter order on every road that loads it
    // (the table map's "Encerrar Atendimento" too): no service charge, and
    // cancelled when its payment is left short.
    modoBALCAO = CON_MESA_FK == 0;
    // Replaces the list in memory, so items added but not saved are lost. It needs the CON_ID that
    // was just filled from the row.
    ITENS_CONSUMO = getObjectListaItensConsumo(CON_ID);
  }
  return *this;
}

// An entry may stand for several stored rows, so it has no row key, launch time, printing mark or
// observations; those fields keep their defaults.
TListaItensConsumo TModelConsumo::getObjectListaItensConsumo(int ANumConsumo) {
  TResultORM r = consultarSQL(sql::itensAtivos(), {{"ITE_CON_FK", TParamValue::inteiro(ANumConsumo)}});
  TListaItensConsumo lista;
  TQuery& q = *r.qryReturn;
  for (q.first(); !q.eof(); q.next()) {
    auto item = std::make_unique<TModelItemConsumo>();
    item->ITE_PROD_FK = q.fieldByName("ITE_PROD_FK").asInteger();
    item->ITE_PROD_NOME = q.fieldByName("ITE_PROD_NOME").asString();
    // QTD and PRECO are names given by the query, not columns of ITEM_CONSUMO; QTD is the summed
    // quantity.
    item->ITE_CON_QTD = q.fieldByName("QTD").asFloat();
    item->ITE_CON_PRECO = q.fieldByName("PRECO").asFloat();
    item->ITE_BC_ICMS = q.fieldByName("ITE_BC_ICMS").asFloat();
    item->ITE_ALIQ_ICMS = q.fieldByName("ITE_ALIQ_ICMS").asFloat();
    item->ITE_TOT_ICMS = q.fieldByName("ITE_TOT_ICMS").asFloat();
    item->ITE_BC_ICMSST = q.fieldByName("ITE_BC_ICMSST").asFloat();
    item->ITE_MVA_ST = q.fieldByName("ITE_MVA_ST").asFloat();
    item->ITE_ALIQ_ICMSST = q.fieldByName("ITE_ALIQ_ICMSST").asFloat();
    item->ITE_TOT_ICMSST = q.fieldByName("ITE_TOT_ICMSST").asFloat();
    item->ITE_REDUCAO_BCICMS = q.fieldByName("ITE_REDUCAO_BCICMS").asFloat();
    item->ITE_REDUCAO_BCICMSST = q.fieldByName("ITE_REDUCAO_BCICMSST").asFloat();
    lista.push_back(std::move(item));
  }
  return lista;
}

// Loads the table's open order into this object. When the table has none, nothing is loaded and
// CON_MESA_FK is not set to `AMesa` here.
void TModelConsumo::newConsumo(int AMesa) {
  TResultORM r = buscarObjeto(
      *this, {{"CON_STATUS", std::string("A"), TOperatorSQL::igual}, {"CON_MESA_FK", AMesa, TOperatorSQL::igual}}, {});
  TDaoFiredac::getInstancia().Commit();
  if (r.qryReturn && !r.qryReturn->isEmpty()) getObjectConsumo(r.qryReturn->fieldByName("CON_ID").asInteger());
}

}  // namespace talvora::sales
