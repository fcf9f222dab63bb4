// The stock and transfer triggers that the repair creates: exits for sold and
// ordered items, one return per item cancelled, items following a transferred order.
#include <gtest/gtest.h>

#include <string>

#include "sales/model_consumo.h"
#include "sales/model_venda.h"
#include "tests/app/assistente/banco_assistente.h"

namespace talvora::app::teste {
namespace {

class Gatilhos : public BancoAssistente {
 protected:
  void SetUp() override {
    BancoAssistente::SetUp();
    abrirBancoCompleto();
  }

  // Returns the new order's key, which the items and sales below refer to.
  static int pedido(const std::string& status) {
    sales::TModelConsumo c;
    c.CON_MESA_FK = 3;
    c.CON_STATUS = status;
    return c._insert2_0();
  }
  // A status is set by an update after the insert, so the item enters as active and its
  // cancellation is a change the triggers can see. The update selects by product alone, so a test
  // must give each item its own product.
  static void itemPedido(int consumo, int produto, double qtd, int status = 0) {
    sales::TModelItemConsumo i;
    i.ITE_CON_FK = consumo;
    i.ITE_PROD_FK = produto;
    i.ITE_CON_QTD = qtd;
    ASSERT_TRUE(i._insert());
    if (status)
      executarSQL("update ITEM_CONSUMO set ITE_CON_STATUS = " + std::to_string(status) +
                  " where ITE_PROD_FK = " + std::to_string(produto));
  }
  // A `consumo` of 0 makes a retail sale, one with no order behind it.
  static int venda(int consumo, const std::string& status) {
    sales::TModelVenda v;
    v.VEN_CONSUMO = consumo;
    v.VEN_STATUS = status;
    return v._insert2_0();
  }
  static void statusVenda(int venda, const std::string& status) {
    executarSQL("update VENDAS set VEN_STATUS = '" + status + "' where VEN_ID = " + std::to_string(venda));
  }
  // The returns written so far, as "product:quantity" in order.
  static std::string devolucoes() {
    // Type 1 movements are the returns. LIST over no rows gives null, which coalesce turns into an
    // empty string; the cast drops the decimals, so returned quantities here must be whole.
    return valor(
        "select coalesce(list(PRODUTO || ':' || cast(QTD_MOV as integer), ';'), '') from (select * from "
        "MOVIMENTACAO_ESTOQUE where TIPO_MOVIM = 1 order by ID)");
  }
};

TEST_F(Gatilhos, PedidoTransferidoLevaOsItensSemMovimentarEstoque) {
  const int origem = pedido("A");
  itemPedido(origem, 10, 2);
  itemPedido(origem, 11, 1);
  itemPedido(origem, 12, 4, 1);
  // Counted after the items are in, so that the later comparison sees only what the transfer
  // itself adds.
  const int movimentos = contar("MOVIMENTACAO_ESTOQUE");
  EXPECT_EQ(devolucoes(), "12:4");
  executarSQL("update CONSUMO set CON_STATUS = 'T', CON_TRANSF_DESTINO = 7 where CON_ID = " + std::to_string(origem));
  // The item cancelled earlier moves along with the active ones. All three rows read the same, so
  // the list needs no order.
  EXPECT_EQ(valor("select list(ITE_CON_FK || ':' || ITE_TRANSF || ':' || ITE_TRANSF_ORIG, ';') from ITEM_CONSUMO"),
            "7:S:" + std::to_string(origem) + ";7:S:" + std::to_string(origem) + ";7:S:" + std::to_string(origem));
  EXPECT_EQ(contar("MOVIMENTACAO_ESTOQUE"), movimentos);
}

TEST_F(Gatilhos, ItensVendidosGeramSaida) {
  itemPedido(pedido("A"), 10, 2);
  sales::TItemVendaVarejo linha;
  linha.ITE_VEN_FK = venda(0, "F");
  linha.ITE_PROD_FK = 20;
  linha.ITE_VEN_QTD = 1.5;
  linha.ITE_PROD_NOME = std::string(50, 'X');  // as long as a product's name may be
  ASSERT_TRUE(linha._insert());
  // Exits are stored as negative quantities of type 2, and the reason tells an order's item from a
  // retail line. The order is still open, so its exit comes from the item and not from a sale.
  EXPECT_EQ(valor("select list(PRODUTO || ':' || QTD_MOV || ':' || TIPO_MOVIM || ':' || NOME_TIPO || ':' || MOTIVO, "
                  "';') from (select * from MOVIMENTACAO_ESTOQUE order by ID)"),
            "10:-2.000000000000000:2:Saida:VENDA PDV CONSUMO;20:-1.500000000000000:2:Saida:VENDA PDV");
  EXPECT_EQ(contar("MOVIMENTACAO_ESTOQUE where DATA = CURRENT_DATE"), 2);
}

TEST_F(Gatilhos, CancelarVendaFinalizadaDevolveCadaItemAtivoUmaVez) {
  const int consumo = pedido("F");
  itemPedido(consumo, 10, 2);
  itemPedido(consumo, 11, 3);
  itemPedido(consumo, 12, 5, 1);  // cancelled before: returned already
  const int v = venda(consumo, "F");
  statusVenda(v, "C");
  EXPECT_EQ(contar("ITEM_CONSUMO where ITE_CON_STATUS = 1"), 3);
  // 12:5 was written when that item was cancelled; cancelling the sale adds only 10:2 and 11:3.
  EXPECT_EQ(devolucoes(), "12:5;10:2;11:3");

  // Nothing returns twice: cancelling again, touching the cancelled sale,
  // updating or deleting cancelled items.
  statusVenda(v, "C");
  // The sale stays at "C" while another column changes, so a return must depend on the change of
  // status, not on its value.
  executarSQL("update VENDAS set VEN_TOTAL = 1 where VEN_ID = " + std::to_string(v));
  // A return caused by this update would show up as a further entry in the list.
  executarSQL("update ITEM_CONSUMO set ITE_CON_QTD = 9");
  executarSQL("delete from ITEM_CONSUMO where ITE_PROD_FK = 10");
  EXPECT_EQ(devolucoes(), "12:5;10:2;11:3");

  // An active item deleted from an order still returns its stock.
  itemPedido(consumo, 13, 1);
  executarSQL("delete from ITEM_CONSUMO where ITE_PROD_FK = 13");
  EXPECT_EQ(devolucoes(), "12:5;10:2;11:3;13:1");
}

// Unlike the case above, both sale and order are still "A": the item stays active and nothing is
// returned.
TEST_F(Gatilhos, CancelarVendaPendenteNaoCancelaOPedidoAberto) {
  const int consumo = pedido("A");
  itemPedido(consumo, 10, 2);
  statusVenda(venda(consumo, "A"), "C");
  EXPECT_EQ(contar("ITEM_CONSUMO where ITE_CON_STATUS = 0"), 1);
  EXPECT_EQ(devolucoes(), "");
}

TEST_F(Gatilhos, CancelarVendaDeVarejoDevolveAsLinhasUmaVez) {
  const int v = venda(0, "F");
  for (int produto : {20, 21}) {
    sales::TItemVendaVarejo linha;
    linha.ITE_VEN_FK = v;
    linha.ITE_PROD_FK = produto;
    linha.ITE_VEN_QTD = 2;
    ASSERT_TRUE(linha._insert());
  }
  statusVenda(v, "C");
  statusVenda(v, "C");
  // The lines' own status changes after the sale has already returned them, which must not count
  // as a second cancellation.
  executarSQL("update ITEM_VENDA set ITE_VEN_STATUS = 1");
  EXPECT_EQ(devolucoes(), "20:2;21:2");
}

TEST_F(Gatilhos, ExcluirVendaApagaSeusPagamentos) {
  const int consumo = pedido("F");
  const int restaurante = venda(consumo, "F");
  const int varejo = venda(0, "F");
  // One payment is tied to the order, one to the retail sale, and one to a sale number outside the
  // delete. The last two carry order 0, as the retail sale does, so matching on order 0 would
  // delete the third as well.
  for (auto [c, v] : {std::pair{consumo, 0}, std::pair{0, varejo}, std::pair{0, varejo + 100}}) {
    sales::TModelVendasPagamento p;
    p.VEN_PG_CONSUMO = c;
    p.VEN_PG_VENDA = v;
    p.VEN_PG_VALOR = 10;
    ASSERT_TRUE(p._insert());
  }
  executarSQL("delete from VENDAS where VEN_ID in (" + std::to_string(restaurante) + "," + std::to_string(varejo) +
              ")");
  // The order's payment has sale 0, so it would appear in this list if it had survived.
  EXPECT_EQ(valor("select list(VEN_PG_VENDA) from VENDAS_PGTOS"), std::to_string(varejo + 100));
}

}  // namespace
}  // namespace talvora::app::teste
