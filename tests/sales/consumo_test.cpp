// The shared open order: editing in memory, saving into a table's tab, the
// observers, and the stored operations on orders.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "persistence/facade.h"
#include "persistence/query.h"
#include "platform/datetime.h"
#include "registry/model_pessoas.h"
#include "sales/model_consumo.h"
#include "sales/pausa_salvar_consumo.h"
#include "sales/selecao_vendedor.h"
#include "tests/sales/banco_vendas.h"

namespace talvora::sales::teste {
namespace {

using persistence::TResultORM;

// Each test starts from the stock set up by BancoVendas: SUCO 7 at 12,50, AGUA 8 at 4,90, PRATO DO
// DIA 9 at 30,00 and tables 1 to 10. The helpers build orders in memory only, and nothing reaches
// the database until saveConsumo.
class Consumo : public BancoVendas {
 protected:
  // An order of this station for `mesa`, as the screen takes it.
  static std::unique_ptr<TModelConsumo> pedido(int mesa, const std::string& status = "") {
    // Pass "A" as the status for a table whose tab is already open: the save then adds its items
    // to that order, which keeps its number.
    auto c = std::make_unique<TModelConsumo>();
    c->CON_MESA_FK = mesa;
    c->CON_STATUS = status;
    return c;
  }
  // `produtoAtual` is stored as given and may differ from the product of the item that
  // addObservacaoItem is told to attach it to.
  static std::unique_ptr<TModelItemConsumoObserv> observacao(int produtoAtual, int obs) {
    auto o = std::make_unique<TModelItemConsumoObserv>();
    o->ITE_CON_OBS_PK = produtoAtual;
    o->ITE_CON_OBS_OBS = obs;
    return o;
  }
};

// Quantities of one product merge in two places: in memory before a save (2 + 1 = 3, one row) and
// again on reading, while the table keeps one row per save.
TEST_F(Consumo, OMesmoProdutoSomaNaMemoriaEAsGravacoesSomamNaLeitura) {
  TModelConsumo& c = TModelConsumo::getInstancia(5);
  ASSERT_TRUE(c.addItensConsumo(7, 2));
  ASSERT_TRUE(c.addItensConsumo(7, 1));
  ASSERT_EQ(c.ITENS_CONSUMO.size(), 1u);
  EXPECT_EQ(c.ITENS_CONSUMO[0]->ITE_CON_QTD, 3);
  EXPECT_EQ(c.ITENS_CONSUMO[0]->ITE_CON_PRECO, 12.5);
  EXPECT_EQ(c.ITENS_CONSUMO[0]->ITE_PROD_NOME, "SUCO");
  ASSERT_TRUE(c.saveConsumo());
  const int consumo = c.CON_ID;
  ASSERT_GT(consumo, 0);
  EXPECT_EQ(itensGravados(), std::to_string(consumo) + ":7:3");
  EXPECT_EQ(movimentos(), "7:-3");  // one stock exit per saved item
  // Freeing returns true only when there was a shared order to free. It has to go before the
  // second half, or getInstancia would hand back the order already saved.
  ASSERT_TRUE(TModelConsumo::freeInstancia());
  EXPECT_FALSE(TModelConsumo::freeInstancia());

  TModelConsumo& depois = TModelConsumo::getInstancia(5);
  depois.CON_STATUS = "A";
  ASSERT_TRUE(depois.addItensConsumo(7, 1));
  ASSERT_TRUE(depois.saveConsumo());
  EXPECT_EQ(depois.CON_ID, consumo);
  // The second save leaves the first row untouched and adds its own, 7:3 and then 7:1, under the
  // same order number.
  EXPECT_EQ(itensGravados(), std::to_string(consumo) + ":7:3;" + std::to_string(consumo) + ":7:1");
  auto lista = TModelConsumo::getObjectListaItensConsumo(consumo);
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(lista[0]->ITE_PROD_FK, 7);
  // The list for reading adds up the two rows, 3 + 1 = 4. Such a line stands for several rows, so
  // it carries no row or order key and both stay 0.
  EXPECT_EQ(lista[0]->ITE_CON_QTD, 4);
  EXPECT_EQ(lista[0]->ITE_CON_PRECO, 12.5);
  EXPECT_EQ(lista[0]->ITE_CON_ID, 0);
  EXPECT_EQ(lista[0]->ITE_CON_FK, 0);
}

TEST_F(Consumo, BaixarQuantidadeEObservacoesNaMemoria) {
  auto c = pedido(5);
  c->addItensConsumo(7, 3);
  c->addItensConsumo(8, 1);
  EXPECT_FALSE(c->addItensConsumo(999, 1));  // no such product: nothing added
  // Taking off more than the item holds is refused whole: 5 of 3 leaves 3, with no partial
  // reduction.
  EXPECT_FALSE(c->delItensConsumo(7, 5));
  EXPECT_EQ(c->ITENS_CONSUMO[0]->ITE_CON_QTD, 3);
  EXPECT_TRUE(c->delItensConsumo(7, 1));
  EXPECT_EQ(c->ITENS_CONSUMO[0]->ITE_CON_QTD, 2);
  EXPECT_DOUBLE_EQ(c->getTotalListaItensConsumo(), 2 * 12.5 + 4.9);

  c->addObservacaoItem(8, observacao(9, 100));  // the tiles' product, kept as given
  c->addObservacaoItem(8, observacao(9, 101));
  c->addObservacaoItem(4, observacao(9, 102));  // no item of product 4: dropped
  ASSERT_EQ(c->ITENS_CONSUMO[1]->ITEM_OBSERVACOES.size(), 2u);
  EXPECT_EQ(c->ITENS_CONSUMO[1]->ITEM_OBSERVACOES[0]->ITE_CON_OBS_PK, 9);
  EXPECT_TRUE(c->delObservacaoItem(8, 100));
  EXPECT_FALSE(c->delObservacaoItem(8, 100));
  EXPECT_EQ(c->ITENS_CONSUMO[1]->ITEM_OBSERVACOES.size(), 1u);

  // Taking off the last units removes the item itself, so AGUA moves from index 1 to index 0.
  EXPECT_TRUE(c->delItensConsumo(7, 2));
  ASSERT_EQ(c->ITENS_CONSUMO.size(), 1u);
  EXPECT_EQ(c->ITENS_CONSUMO[0]->ITE_PROD_FK, 8);
  EXPECT_TRUE(c->delItensConsumo(8, 1));
  // An order left without items gives a null list, not an empty one, and whoever reads it must
  // test for that.
  EXPECT_EQ(c->getListaItensConsumo(), nullptr);
}

TEST_F(Consumo, MesaComPedidoAbertoGuardaAberturaEGarcom) {
  executar("insert into VENDEDOR (VENDEDOR_ID, VENDEDOR_NOME) values (3, 'ANA')");
  executar("update CONFIGURACOES set SOLICITA_ATENDENTE = 1");
  // The update above changes nothing when the table has no row, so the setting is inserted in that
  // case.
  if (contar("CONFIGURACOES") == 0) executar("insert into CONFIGURACOES (SOLICITA_ATENDENTE) values (1)");
  int perguntas = 0;
  auto anterior = setSelecionarVendedor([&] {
    ++perguntas;
    auto v = std::make_shared<app::TModelVendedor>();
    v->VENDEDOR_ID = 3;
    v->VENDEDOR_NOME = "ANA";
    return v;
  });
  FixedClock relogio(EncodeDateTime(2026, 3, 10, 19, 30, 15, 0));
  auto primeiro = pedido(5);
  primeiro->addItensConsumo(7, 1);
  primeiro->addObservacaoItem(7, observacao(7, 100));
  ASSERT_TRUE(primeiro->saveConsumo());
  EXPECT_EQ(perguntas, 1);
  EXPECT_EQ(contar("ITEM_CONSUMO_OBSERV where ITE_CON_OBS_PK = 7 and ITE_CON_OBS_OBS = 100"), 1);

  // The clock moves on before the second save, so an opening time overwritten by that save would
  // show as 21:00 instead of 19:30:15.
  relogio.set(EncodeDateTime(2026, 3, 10, 21, 0, 0, 0));
  auto segundo = pedido(5, "A");
  segundo->addItensConsumo(8, 2);
  ASSERT_TRUE(segundo->saveConsumo());
  EXPECT_EQ(perguntas, 1);  // joining an open tab asks for no waiter
  EXPECT_EQ(segundo->CON_ID, primeiro->CON_ID);
  EXPECT_EQ(valor("select CON_DATA_ABERT || ' ' || CON_HORA_ABERT || ' ' || CON_GARCON || ' ' || CON_COD_GARCON || "
                  "' ' || CON_STATUS from CONSUMO"),
            "2026-03-10 19:30:15.0000 ANA 3 A");

  // Building from an order number loads the header and the items of both saves: SUCO from the
  // first, AGUA from the second.
  TModelConsumo lido(primeiro->CON_ID);
  EXPECT_EQ(lido.CON_COD_GARCON, 3);
  EXPECT_EQ(lido.CON_GARCON, "ANA");
  EXPECT_EQ(lido.ITENS_CONSUMO.size(), 2u);
  setSelecionarVendedor(anterior);
}

TEST_F(Consumo, MapaDasMesas) {
  auto c = pedido(5);
  c->addItensConsumo(7, 2);
  ASSERT_TRUE(c->saveConsumo());

  // Abertos brings only tables with an open order, here one, whose value is 2 x 12,50 = 25.
  TResultORM abertos = TModelConsumo::getMapaMesaConsumo(TFetch::Abertos);
  ASSERT_EQ(abertos.rowReturn, 1);
  EXPECT_EQ(abertos.qryReturn->fieldByName("MESA_ID").asInteger(), 5);
  EXPECT_EQ(abertos.qryReturn->fieldByName("VLORCON").asFloat(), 25);

  TResultORM todos = TModelConsumo::getMapaMesaConsumo(TFetch::Todos);
  ASSERT_EQ(todos.rowReturn, 11);  // the counter and ten tables
  // The counter comes ahead of the tables, so position 4, counted from zero, is table 4. It has no
  // order, and its order columns are null rather than zero.
  todos.qryReturn->moveTo(4);
  EXPECT_EQ(todos.qryReturn->fieldByName("MESA_ID").asInteger(), 4);
  EXPECT_TRUE(todos.qryReturn->fieldByName("CON_ID").isNull());
  EXPECT_TRUE(todos.qryReturn->fieldByName("VLORCON").isNull());

  TResultORM aberta = TModelConsumo::verificaMesaAberta(5);
  ASSERT_EQ(aberta.rowReturn, 1);
  EXPECT_EQ(aberta.qryReturn->fieldByName("CON_ID").asInteger(), c->CON_ID);
  EXPECT_EQ(TModelConsumo::verificaMesaAberta(4).rowReturn, 0);

  // newConsumo on a table with an open tab takes up that order, number and items included, instead
  // of starting an empty one.
  TModelConsumo novo;
  novo.newConsumo(5);
  EXPECT_EQ(novo.CON_ID, c->CON_ID);
  EXPECT_EQ(novo.ITENS_CONSUMO.size(), 1u);
}

// Writes each notification as a line in a log shared by several observers, which shows both the
// values received and the order of the calls. The log is held by reference and must outlive them.
class Observador : public iViewConsumo {
 public:
  explicit Observador(std::vector<std::string>& log, std::string nome) : log_(log), nome_(std::move(nome)) {}
  bool update(const TDados& d) override {
    // std::to_string writes a floating-point value with six decimals, hence "25.000000" in the
    // expected lines.
    log_.push_back(nome_ + " " + std::to_string(d.ftValorPedido) + " " + d.txMesaSelecionada);
    return true;
  }

 private:
  std::vector<std::string>& log_;
  std::string nome_;
};

TEST_F(Consumo, ObservadoresRecebemTotalEMesaEmOrdem) {
  std::vector<std::string> log;
  TModelConsumo& c = TModelConsumo::getInstancia(5);
  Observador a(log, "a");
  auto b = std::make_unique<Observador>(log, "b");
  TModelConsumo::addObserver(&a);
  TModelConsumo::addObserver(b.get());
  c.addItensConsumo(7, 2);
  b.reset();  // a closed screen
  c.delItensConsumo(7, 1);
  // Both hear of 2 x 12,50 = 25, in the order they were added. After one unit leaves, only "a"
  // hears of 12,50: destroying "b" was enough to end its notifications, with no call to remove it.
  EXPECT_EQ(log, (std::vector<std::string>{"a 25.000000 MESA 5", "b 25.000000 MESA 5", "a 12.500000 MESA 5"}));
  // While a shared order exists, getInstancia ignores the table it is given; changing tables takes
  // a freeInstancia first.
  EXPECT_EQ(&TModelConsumo::getInstancia(9), &c);  // the table it was created for stays
  EXPECT_EQ(c.CON_MESA_FK, 5);
}

TEST_F(Consumo, FalhaEmQualquerGravacaoNaoDeixaNadaERepetirGravaTudoUmaVez) {
  // Inserts of one save: the order row, two items and one observation.
  for (int falha = 0; falha < 4; ++falha) {
    SCOPED_TRACE("failure at insert " + std::to_string(falha));
    auto c = pedido(5);
    c->addItensConsumo(7, 2);
    c->addObservacaoItem(7, observacao(7, 100));
    c->addItensConsumo(8, 1);
    {
      // The hook is called before each insert with its number, counted from zero, and throws at
      // the chosen one. Its scope closes before the retry, which therefore runs undisturbed.
      TEscopoPausaSalvar pausa([&](TPontoSalvar ponto, int insercao) {
        if (ponto == TPontoSalvar::antesDeInserir && insercao == falha) throw std::runtime_error("falha de teste");
      });
      // The exception doesn't reach the caller: saveConsumo turns it into false, and the checks
      // below show that the rows inserted before the failure are gone too.
      EXPECT_FALSE(c->saveConsumo());
    }
    EXPECT_EQ(pedidos(), "");
    EXPECT_EQ(itensGravados(), "");
    EXPECT_EQ(movimentos(), "");
    EXPECT_EQ(contar("ITEM_CONSUMO_OBSERV"), 0);
    // The items stay in memory and the status isn't marked open, so the same object can be saved
    // again without the user retyping anything.
    EXPECT_EQ(c->ITENS_CONSUMO.size(), 2u);
    EXPECT_NE(c->CON_STATUS, "A");

    ASSERT_TRUE(c->saveConsumo());
    const std::string id = std::to_string(c->CON_ID);
    EXPECT_EQ(pedidos(), id + ":5:A");
    EXPECT_EQ(itensGravados(), id + ":7:2;" + id + ":8:1");
    EXPECT_EQ(movimentos(), "7:-2;8:-1");
    EXPECT_EQ(contar("ITEM_CONSUMO_OBSERV"), 1);
    // The tables are emptied for the next round, whose checks after the failure expect to find
    // nothing.
    executar("delete from ITEM_CONSUMO_OBSERV");
    executar("delete from ITEM_CONSUMO");
    executar("delete from CONSUMO");
    executar("delete from MOVIMENTACAO_ESTOQUE");
  }
}

TEST_F(Consumo, PedidoDeBalcaoAbandonadoDevolveOEstoqueUmaVez) {
  auto c = pedido(0);
  c->modoBALCAO = true;
  c->addItensConsumo(7, 2);
  c->addItensConsumo(8, 1);
  ASSERT_TRUE(c->saveConsumo());
  auto outro = pedido(0);  // another station's counter sale is an order of its own
  outro->addItensConsumo(9, 1);
  ASSERT_TRUE(outro->saveConsumo());
  EXPECT_NE(outro->CON_ID, c->CON_ID);

  // The second call finds the order already cancelled and must not return its stock again. The
  // order's row stays, with status C.
  c->deleteConsumo(0);
  c->deleteConsumo(0);
  EXPECT_EQ(valor("select CON_STATUS from CONSUMO where CON_ID = " + std::to_string(c->CON_ID)), "C");
  // Three exits come from the two saves, then one return for each item of the abandoned order.
  // Product 9 belongs to the other order and has no return.
  EXPECT_EQ(movimentos(), "7:-2;8:-1;9:-1;7:2;8:1");
  EXPECT_EQ(valor("select CON_STATUS from CONSUMO where CON_ID = " + std::to_string(outro->CON_ID)), "A");
}

TEST_F(Consumo, EncerrarGravaSoFechamentoENuncaUmPedidoTransferido) {
  executar("insert into VENDEDOR (VENDEDOR_ID, VENDEDOR_NOME) values (4, 'BETO')");
  auto c = pedido(5);
  c->addItensConsumo(7, 1);
  ASSERT_TRUE(c->saveConsumo());
  // This copy keeps the order as it was before the waiter changed. Closing it must write only the
  // status, date and time, or the old waiter would overwrite BETO.
  auto tab = std::make_unique<TModelConsumo>(c->CON_ID);
  // The waiter changed on the map after the tab was loaded.
  executar("UPDATE CONSUMO set CON_COD_GARCON = 4 , CON_GARCON = 'BETO' where CON_ID = " + std::to_string(c->CON_ID));
  FixedClock relogio(EncodeDateTime(2026, 3, 11, 22, 15, 0, 0));
  ASSERT_TRUE(tab->encerraConsumo());
  EXPECT_EQ(tab->CON_STATUS, "F");
  EXPECT_EQ(valor("select CON_STATUS || ' ' || CON_DATA_FECHA || ' ' || CON_HORA_FECHA || ' ' || CON_GARCON || ' ' "
                  "|| CON_COD_GARCON from CONSUMO"),
            "F 2026-03-11 22:15:00.0000 BETO 4");

  auto origem = pedido(6);
  origem->addItensConsumo(8, 1);
  ASSERT_TRUE(origem->saveConsumo());
  auto destino = pedido(7);
  destino->addItensConsumo(9, 1);
  ASSERT_TRUE(destino->saveConsumo());
  // Loaded while the order was still open, so its memory knows nothing of the transfer. The
  // refusal has to come from the stored status, which stays T.
  auto carregado = std::make_unique<TModelConsumo>(origem->CON_ID);
  ASSERT_EQ(TModelConsumo::transferirConsumo(origem->CON_ID, destino->CON_ID, 1), "");
  EXPECT_FALSE(carregado->encerraConsumo());
  EXPECT_EQ(valor("select CON_STATUS from CONSUMO where CON_ID = " + std::to_string(origem->CON_ID)), "T");
}

TEST_F(Consumo, ComandosSoPoemItensEmPedidoAberto) {
  auto a = pedido(1);
  a->addItensConsumo(7, 1);
  a->addItensConsumo(8, 1);
  ASSERT_TRUE(a->saveConsumo());
  auto b = pedido(2);
  b->addItensConsumo(9, 1);
  ASSERT_TRUE(b->saveConsumo());
  const int idA = a->CON_ID, idB = b->CON_ID;

  EXPECT_FALSE(TModelConsumo::encerraConsumo(idA, 1));  // it still holds items
  EXPECT_NE(TModelConsumo::transferirConsumo(idA, idA, 1), "");
  // An empty text means done, and any other text is the reason for refusing. Moving product 7 and
  // deleting product 8 leaves the first order without items, which is what lets it close below.
  EXPECT_EQ(TModelConsumo::transferenciaItem(7, idA, idB, 1), "");
  EXPECT_EQ(TModelConsumo::delItemConsumo(8, idA, 1), "");
  EXPECT_NE(TModelConsumo::delItemConsumo(8, idA, 1), "");
  EXPECT_TRUE(TModelConsumo::encerraConsumo(idA, 1));
  // Into a closed order.
  EXPECT_EQ(TModelConsumo::transferenciaItem(9, idB, idA, 1),
            "O destino não recebe nada agora. O pedido " + std::to_string(idA) + " da Mesa 1 já foi finalizado.");
  EXPECT_NE(TModelConsumo::transferirConsumo(idB, idA, 1), "");
  EXPECT_EQ(pedidos(), std::to_string(idA) + ":1:F;" + std::to_string(idB) + ":2:A");
  // The moved item keeps its row and its place in key order; only its order changes, marked S with
  // the order it came from. The row of the deleted item is gone.
  EXPECT_EQ(valor("select list(ITE_CON_FK || ':' || ITE_PROD_FK || ':' || coalesce(ITE_TRANSF, '') || ':' || "
                  "coalesce(ITE_TRANSF_ORIG, 0), ';') from (select * from ITEM_CONSUMO order by ITE_CON_ID)"),
            std::to_string(idB) + ":7:S:" + std::to_string(idA) + ";" + std::to_string(idB) + ":9::0");
  // The transfer writes no stock movement. Only the deletion returns stock, and once, although it
  // was tried twice.
  EXPECT_EQ(movimentos(), "7:-1;8:-1;9:-1;8:1");
}

}  // namespace
}  // namespace talvora::sales::teste
