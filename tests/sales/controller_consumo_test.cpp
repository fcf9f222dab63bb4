// The order screen's queries: details that follow the map or the groups,
// totals and the payment methods of a tab.
#include "sales/controller_consumo.h"

#include <gtest/gtest.h>

#include <string>

#include "persistence/errors.h"
#include "persistence/facade.h"
#include "persistence/query.h"
#include "tests/sales/banco_vendas.h"

namespace talvora::sales::teste {
namespace {

using persistence::TResultORM;

// Runs the order controller's queries against the fixture database and checks that detail result
// sets follow the row their master stands on. Tests save orders through the model, open a master,
// hand its query to the controller and then move the master, reading the details after each move.
class ControllerConsumo : public BancoVendas {
 protected:
  // Saves a one-item order and returns the id that saveConsumo left in the model.
  static int salvar(int mesa, int produto, double qtd) {
    TModelConsumo c;
    c.CON_MESA_FK = mesa;
    c.addItensConsumo(produto, qtd);
    EXPECT_TRUE(c.saveConsumo());
    return c.CON_ID;
  }
  // The detail's rows at the master's current row, as "product:quantity".
  static std::string linhas(persistence::TQuery& q, const char* campoQtd) {
    // Walking the rows leaves the query at its end, so a caller wanting a particular row must
    // position it again.
    std::string s;
    for (q.first(); !q.eof(); q.next())
      s += (s.empty() ? "" : ";") + q.fieldByName("ITE_PROD_FK").asString() + ":" +
           std::to_string(q.fieldByName(campoQtd).asInteger());
    return s;
  }
  const TControllerConsumo ctrl_{};
};

TEST_F(ControllerConsumo, ItensETotaisSeguemOPedidoDoMapa) {
  // The three orders are saved in sequence, so the map sorted by CON_ID visits them in this order:
  // cancelled, origin, destination.
  const int cancelado = salvar(1, 7, 2);
  executar("update CONSUMO set CON_STATUS = 'C' where CON_ID = " + std::to_string(cancelado));
  const int origem = salvar(2, 8, 1);
  const int destino = salvar(3, 9, 1);
  // An empty string means success. The origin held a single unit of product 8, so moving it leaves
  // that order without items.
  ASSERT_EQ(TModelConsumo::transferenciaItem(8, origem, destino, 1), "");

  // The map of every order, as a screen's master.
  TResultORM mapa = persistence::consultarSQL("select CON_ID from CONSUMO order by CON_ID");
  // Both details are opened once, here. Every later check only moves the master, so it fails if a
  // detail stops following it.
  TResultORM itens = ctrl_.getItemConsumo(mapa.qryReturn);
  TResultORM total = ctrl_.getTotalItemConsumo(mapa.qryReturn);
  mapa.qryReturn->first();  // the cancelled order
  EXPECT_EQ(linhas(*itens.qryReturn, "ITE_CON_QTD"), "7:2");
  // A cancelled order still lists and totals its items: 2 x 12.50 = 25.
  EXPECT_EQ(total.qryReturn->fieldByName("TOTAL").asFloat(), 25);
  mapa.qryReturn->next();
  EXPECT_TRUE(itens.qryReturn->isEmpty());
  mapa.qryReturn->next();  // transferred lines first
  EXPECT_EQ(linhas(*itens.qryReturn, "ITE_CON_QTD"), "8:1;9:1");
  // One 4.90 unit received by transfer plus the order's own 30.00 unit.
  EXPECT_DOUBLE_EQ(total.qryReturn->fieldByName("TOTAL").asFloat(), 34.9);

  TResultORM doPedido = ctrl_.getItemConsumo(destino);
  EXPECT_EQ(linhas(*doPedido.qryReturn, "ITE_CON_QTD"), "8:1;9:1");
  // After the walk the query still answers with its last row, product 9, hence 30.
  EXPECT_EQ(doPedido.qryReturn->fieldByName("ITE_CON_PRECO").asFloat(), 30);
  EXPECT_DOUBLE_EQ(ctrl_.getTotalConsumo(destino), 34.9);
  // An order emptied by the transfer totals zero.
  EXPECT_EQ(ctrl_.getTotalConsumo(origem), 0);
}

// Among years of closed orders, the map's items and totals read the items of
// the orders it shows.
TEST_F(ControllerConsumo, ItensDoMapaLeemSoOsPedidosDoMapa) {
  // Adds 300 closed orders with one item each, so a query scanning the whole item table would far
  // exceed the limit checked below. Ids come from the generator, which keeps them apart from later
  // ones drawn from it.
  executar(
      "execute block as declare i integer = 0; declare c integer; begin while (i < 300) do begin c = "
      "gen_id(GEN_CONSUMO, 1); insert into CONSUMO (CON_ID, CON_MESA_FK, CON_STATUS) values (:c, 1 + mod(:i, 10), "
      "'F'); insert into ITEM_CONSUMO (ITE_CON_FK, ITE_PROD_FK, ITE_PROD_NOME, ITE_CON_QTD, ITE_CON_PRECO, "
      "ITE_CON_STATUS) values (:c, 7, 'SUCO', 1, 12.5, 0); i = i + 1; end end");
  const int aberto = salvar(4, 9, 2);
  TResultORM mapa = TModelConsumo::getMapaMesaConsumo(TFetch::Todos);
  // Taken after the map is opened, so only the two detail queries are counted. The limit is
  // checked before the loop moves the master, as each move may read items again.
  const long long antes = linhasLidas("ITEM_CONSUMO");
  TResultORM itens = ctrl_.getItemConsumo(mapa.qryReturn);
  TResultORM total = ctrl_.getTotalItemConsumo(mapa.qryReturn);
  EXPECT_LE(linhasLidas("ITEM_CONSUMO") - antes, 4);  // the open order's one line, once a query and once a binding
  auto& m = *mapa.qryReturn;
  for (m.first(); !m.eof() && m.fieldByName("CON_ID").asInteger() != aberto; m.next()) {
  }
  // Stopping at the end would mean the open order is not on the map, and the detail checks would
  // say nothing.
  ASSERT_FALSE(m.eof());
  EXPECT_EQ(linhas(*itens.qryReturn, "ITE_CON_QTD"), "9:2");
  EXPECT_DOUBLE_EQ(total.qryReturn->fieldByName("TOTAL").asFloat(), 60);
}

TEST_F(ControllerConsumo, ProdutosSeguemOGrupoEGuardamAQuantidade) {
  produto(10, "GELO", 1, 1, "S");           // an ingredient
  produto(11, "SUCO VELHO", 9, 1, "N", 0);  // inactive
  TResultORM grupos = ctrl_.getGrupos();
  ASSERT_EQ(grupos.rowReturn, 2);
  TResultORM produtos = ctrl_.getProdutosConsumo(grupos.qryReturn, true);
  auto& q = *produtos.qryReturn;
  // Leaves the query at its end, so first() is needed before reading fields.
  auto ids = [&] {
    std::string s;
    for (q.first(); !q.eof(); q.next()) s += (s.empty() ? "" : ",") + q.fieldByName("PROD_ID").asString();
    return s;
  };
  grupos.qryReturn->first();
  EXPECT_EQ(ids(), "7,8");
  q.first();
  EXPECT_EQ(q.fieldByName("QTD").asInteger(), 0);
  // The quantity is typed into the result set's own row: 0 + 2 = 2. It must survive moving to the
  // next row and back, without spilling into that row.
  q.fieldByName("QTD").setAsInteger(q.fieldByName("QTD").asInteger() + 2);
  q.next();
  EXPECT_EQ(q.fieldByName("QTD").asInteger(), 0);
  q.first();
  EXPECT_EQ(q.fieldByName("QTD").asInteger(), 2);
  // The product's name, unlike QTD, refuses writes.
  EXPECT_THROW(q.fieldByName("PROD_NOME").setValue(std::string("X")), persistence::EDatabaseError);
  grupos.qryReturn->next();
  EXPECT_EQ(ids(), "9");

  TResultORM todos = ctrl_.getProdutosConsumo(nullptr, false);
  // With no group to follow, products 7, 8 and 9 are listed together; the ingredient and the
  // inactive product stay out here too.
  EXPECT_EQ(todos.rowReturn, 3);
}

TEST_F(ControllerConsumo, MesasEFormasDePagamento) {
  EXPECT_EQ(ctrl_.getTotalMesas(), 10);
  const int consumo = salvar(4, 7, 2);
  executar("insert into VENDAS_PGTOS (VEN_PG_CONSUMO, VEN_PG_FORMA, VEN_PG_VALOR) values (" + std::to_string(consumo) +
           ", 2, 10)");
  executar("insert into VENDAS_PGTOS (VEN_PG_CONSUMO, VEN_PG_FORMA, VEN_PG_VALOR) values (" + std::to_string(consumo) +
           ", 2, 5)");
  // Belongs to another order number; if it leaked in, cash would show 99 instead of null.
  executar("insert into VENDAS_PGTOS (VEN_PG_CONSUMO, VEN_PG_FORMA, VEN_PG_VALOR) values (" +
           std::to_string(consumo + 1) + ", 1, 99)");
  TResultORM formas = ctrl_.getFormasPorVenda(consumo);
  // Each payment method has a row even when the order did not use it. Its total is then null, not
  // zero, while the two card payments add up to 10 + 5 = 15.
  ASSERT_EQ(formas.rowReturn, 3);
  auto& q = *formas.qryReturn;
  q.first();
  EXPECT_EQ(q.fieldByName("PGTO_NOME").asString(), "DINHEIRO");
  EXPECT_TRUE(q.fieldByName("TOTAL").isNull());
  q.next();
  EXPECT_EQ(q.fieldByName("PGTO_NOME").asString(), "CARTAO CREDITO");
  EXPECT_EQ(q.fieldByName("TOTAL").asFloat(), 15);
  q.next();
  EXPECT_TRUE(q.fieldByName("TOTAL").isNull());
}

TEST_F(ControllerConsumo, ObservacoesDoGrupo) {
  executar("insert into OBSERVACOES (OBS_ID, OBS_NOME) values (1, 'SEM GELO')");
  executar("insert into OBSERVACOES (OBS_ID, OBS_NOME) values (2, 'BEM PASSADO')");
  executar("insert into GRUPOS_OBSERV (GRP_PK_ID, GRP_PK_OBS) values (1, 1)");
  executar("insert into GRUPOS_OBSERV (GRP_PK_ID, GRP_PK_OBS) values (2, 2)");
  EXPECT_EQ(ctrl_.getObservacoes().rowReturn, 2);
  TResultORM grupos = ctrl_.getGrupos();
  TResultORM obs = ctrl_.getDetailObservacoes(grupos.qryReturn);
  // The last group is 2, linked only to note 2, so the detail must drop note 1 as the master
  // moves.
  grupos.qryReturn->last();
  ASSERT_EQ(obs.qryReturn->recordCount(), 1);
  EXPECT_EQ(obs.qryReturn->fieldByName("GRP_PK_OBS").asInteger(), 2);
}

}  // namespace
}  // namespace talvora::sales::teste
