// The table map's changes (a whole table transferred, an item moved to
// another table, an item deleted) while another station is finishing the
// order and after it finished it: refused in the statement that would make
// them, the cashier told which station holds it and until when, and what was
// paid for it; the money of a transferred order goes with it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sales/posse_do_pedido.h"
#include "tests/sales/venda_banco.h"

namespace talvora::sales::teste::mesa_em_finalizacao {
namespace {

class MesaEmFinalizacao : public BancoVenda {
 protected:
  void SetUp() override {
    BancoVenda::SetUp();
    executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA) values ('Varanda', 2, 0, 'PDV-VARANDA')");
    varanda_ = std::stoi(valor("select max(ID) from CAIXA"));
  }
  // The order's sale as the payment screen of station `caixa` holds it.
  static std::unique_ptr<TModelVenda> abrir(TModelConsumo& pedido, int caixa) {
    auto v = TModelVenda::abrirVendaConsumo(pedido.CON_ID, caixa);
    v->CONSUMO = &pedido;
    v->totalizarVenda();
    return v;
  }
  static std::string registrar(TModelVenda& v, double valor) {
    TModelVendasPagamento p;
    p.VEN_PG_FORMA = 91;
    p.VEN_PG_VALOR = valor;
    p.VEN_PG_CONSUMO = v.CONSUMO->CON_ID;
    return v.registrarPagamento(p);
  }
  // What the map's changes touch.
  static std::string mesas() {
    return pedidos() + " | " +
           valor("select coalesce(list(ITE_CON_FK || ':' || ITE_PROD_FK, ';'), '') from (select * from ITEM_CONSUMO "
                 "order by ITE_CON_ID)") +
           " | " +
           valor("select coalesce(list(VEN_PG_CONSUMO || ':' || VEN_PG_VALOR, ';'), '') from VENDAS_PGTOS");
  }

  int varanda_ = 0;
};

struct Mudanca {
  const char* nome;
  // The change station `caixa` asks of order `pedido`, beside open order `outro`.
  std::function<std::string(int pedido, int outro, int caixa)> fazer;
};

const Mudanca kMudancas[] = {
    {"Transferência Mesa", [](int p, int o, int cx) { return TModelConsumo::transferirConsumo(p, o, cx); }},
    {"Transferir Item", [](int p, int o, int cx) { return TModelConsumo::transferenciaItem(9, p, o, cx); }},
    {"Excluir Item", [](int p, int, int cx) { return TModelConsumo::delItemConsumo(9, p, cx); }},
    {"Transferir Item para ela", [](int p, int o, int cx) { return TModelConsumo::transferenciaItem(8, o, p, cx); }},
};

TEST_F(MesaEmFinalizacao, MudancasDoMapaRecusadasEnquantoOutroCaixaFinalizaEDepois) {
  int mesa = 1;
  for (const Mudanca& m : kMudancas) {
    SCOPED_TRACE(m.nome);
    auto pedido = pedidoSalvo(mesa++);
    auto outro = pedidoSalvo(mesa++);
    executar("update ITEM_CONSUMO set ITE_PROD_FK = 8 where ITE_CON_FK = " + std::to_string(outro->CON_ID) +
             " and ITE_PROD_FK = 7");
    const std::string id = std::to_string(pedido->CON_ID);
    // Varanda's payment screen has taken 30,00 of the 60,50 due.
    auto varanda = abrir(*pedido, varanda_);
    ASSERT_EQ(registrar(*varanda, 30), "");
    const std::string antes = mesas();
    const std::string recusa = m.fazer(pedido->CON_ID, outro->CON_ID, caixa_);
    EXPECT_EQ(mesas(), antes);
    EXPECT_NE(recusa.find("O pedido " + id + " da Mesa " + std::to_string(pedido->CON_MESA_FK) +
                          " está sendo finalizado no caixa Varanda"),
              std::string::npos)
        << recusa;
    EXPECT_NE(recusa.find(" se aquele caixa tiver parado."), std::string::npos) << recusa;
    if (std::string(m.nome) != "Transferir Item para ela") {
      EXPECT_NE(recusa.find("Já foram pagos R$ 30,00 (Dinheiro) por ele: eles contam nele, e voltam ao cliente só por "
                            "\"Remover Pagamento\" na tela de pagamento do caixa Varanda."),
                std::string::npos)
          << recusa;
    }

    // Varanda finishes it; the map of a station not yet refreshed changes nothing either.
    ASSERT_EQ(registrar(*varanda, 30.5), "");
    varanda->carregarPagamentos();
    ASSERT_TRUE(varanda->preFinalizaVenda(varanda_));
    ASSERT_TRUE(varanda->finalizarVenda()) << varanda->motivoDaFalha();
    EXPECT_EQ(valor("select coalesce(CON_CAIXA_FECHAMENTO, 0) || ':' || iif(CON_FECHAMENTO_ATE is null, 0, 1) from "
                    "CONSUMO where CON_ID = " + id),
              "0:0")
        << "the close ends the hold";
    const std::string fechado = mesas();
    const std::string depois = m.fazer(pedido->CON_ID, outro->CON_ID, caixa_);
    EXPECT_EQ(mesas(), fechado);
    EXPECT_NE(depois.find("O pedido " + id + " da Mesa " + std::to_string(pedido->CON_MESA_FK) + " já foi finalizado."),
              std::string::npos)
        << depois;
  }
}

TEST_F(MesaEmFinalizacao, ATransferenciaLevaOQueFoiPagoParaAMesaQueRecebe) {
  auto mesa3 = pedidoSalvo(3);
  TModelConsumo novo;
  novo.CON_MESA_FK = 4;
  novo.addItensConsumo(8, 1);
  ASSERT_TRUE(novo.saveConsumo());
  // Varanda took 30,00 of Mesa 3 and left its payment screen, the sale open.
  {
    auto varanda = abrir(*mesa3, varanda_);
    ASSERT_EQ(registrar(*varanda, 30), "");
    ASSERT_TRUE(varanda->preFinalizaVenda(varanda_));
  }
  ASSERT_EQ(TModelConsumo::transferirConsumo(mesa3->CON_ID, novo.CON_ID, caixa_), "");
  EXPECT_EQ(contar("VENDAS_PGTOS where VEN_PG_CONSUMO = " + std::to_string(novo.CON_ID) + " and VEN_PG_VALOR = 30"), 1);
  EXPECT_EQ(contar("VENDAS where VEN_STATUS = 'A'"), 0) << "no sale is left open on the order that went";

  // Mesa 4 is charged what is left: 2 SUCO, 1 PRATO DO DIA and 1 AGUA with
  // the 10% service, 65,89, less the 30,00 paid.
  TModelConsumo mesa4(novo.CON_ID);
  auto frente = abrir(mesa4, caixa_);
  frente->carregarPagamentos();
  EXPECT_DOUBLE_EQ(frente->VEN_TOTAL, 65.89);
  EXPECT_DOUBLE_EQ(frente->retornaTotalPagar(), 35.89);
}

TEST_F(MesaEmFinalizacao, UmPedidoComNumeroDeNFCeNaoETransferidoEDizOQueFoiPago) {
  auto mesa3 = pedidoSalvo(3);
  auto mesa4 = pedidoSalvo(4);
  int venda = 0;
  {
    auto varanda = abrir(*mesa3, varanda_);
    ASSERT_EQ(registrar(*varanda, 30), "");
    ASSERT_TRUE(varanda->preFinalizaVenda(varanda_));
    venda = varanda->VEN_ID;
  }
  executar("update VENDAS set VEN_NFCE_NSU = 5 where VEN_ID = " + std::to_string(venda));
  const std::string antes = mesas();
  const std::string recusa = TModelConsumo::transferirConsumo(mesa3->CON_ID, mesa4->CON_ID, caixa_);
  EXPECT_EQ(mesas(), antes);
  EXPECT_EQ(recusa, "O pedido " + std::to_string(mesa3->CON_ID) + " não foi transferido: a venda " +
                        std::to_string(venda) +
                        " dele já tem o número 5 da NFC-e, que fica com ela. Finalize-o na mesa dele (\"Encerrar "
                        "Atendimento\"). Já foram pagos R$ 30,00 (Dinheiro) por ele: eles contam nele, e voltam ao "
                        "cliente só por \"Remover Pagamento\" na tela de pagamento dele (\"Encerrar Atendimento\").");
}

}  // namespace
}  // namespace talvora::sales::teste::mesa_em_finalizacao
