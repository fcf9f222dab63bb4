// The table map's changes (a whole table transferred, an item moved to
// another table, an item deleted) while another station is finishing the
// order and after it finished it: refused in the statement that would make
// them, the cashier told which station holds it and until when, and what was
// paid for it; the money of a transferred order goes with it, and the money
// paid for part of a table never leaves with its items.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>

#include "persistence/facade.h"
#include "sales/model_controle_caixa.h"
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
    ASSERT_TRUE(varanda->finalizarVenda()) << varanda->motivoDaRecusa();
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

namespace talvora::sales::teste::mesa_em_finalizacao {
namespace {

// A station that takes over a table another one left with money taken and
// no sale stored is told each payment, and counts it.
TEST_F(MesaEmFinalizacao, QuemAssumeAMesaSabeDoQueJaFoiPago) {
  auto mesa3 = pedidoSalvo(3);
  {
    auto varanda = abrir(*mesa3, varanda_);
    ASSERT_EQ(registrar(*varanda, 30), "");
  }
  ASSERT_EQ(contar("VENDAS"), 0);
  avisosContados_.clear();
  auto frente = abrir(*mesa3, caixa_);
  ASSERT_EQ(avisosContados_.size(), 1u);
  EXPECT_EQ(avisosContados_[0], "O pedido " + std::to_string(mesa3->CON_ID) +
                                    " já tem pagamentos recebidos antes: R$ 30,00 (Dinheiro, caixa Varanda). Eles "
                                    "contam neste pagamento: confira o que falta pagar.|0");
  frente->carregarPagamentos();
  EXPECT_DOUBLE_EQ(frente->retornaTotalPagar(), 30.5);
}

// A table finished since the map was read is said at once, and nothing is stored for it.
TEST_F(MesaEmFinalizacao, PedidoQueNaoEstaMaisAbertoERecusadoAoAbrir) {
  for (const char* status : {"F", "C", "T"}) {
    SCOPED_TRACE(status);
    auto pedido = pedidoSalvo(3);
    executar("update CONSUMO set CON_STATUS = '" + std::string(status) + "' where CON_ID = " +
             std::to_string(pedido->CON_ID));
    const std::string antes = estadoBanco();
    EXPECT_THROW(TModelVenda::abrirVendaConsumo(pedido->CON_ID, caixa_), EPedidoNaoAberto);
    EXPECT_EQ(estadoBanco(), antes);
  }
}

// Another station's "FECHAR CAIXA": the payment screen stores no payment.
TEST_F(MesaEmFinalizacao, NenhumPagamentoForaDeUmCaixaAberto) {
  auto mesa3 = pedidoSalvo(3);
  auto frente = abrir(*mesa3, caixa_);
  ASSERT_EQ(registrar(*frente, 10), "");
  EXPECT_EQ(valor("select VEN_PG_CONTROLE_CX || ':' || VEN_PG_CAIXA from VENDAS_PGTOS"),
            valor("select CONT_ID from CONTROLE_CAIXA") + ":" + std::to_string(caixa_));
  executar("update CONTROLE_CAIXA set CONT_STATUS = 'F'");
  EXPECT_EQ(registrar(*frente, 20),
            "O caixa está fechado (outro caixa pode tê-lo fechado): um pagamento recebido agora não entraria em nenhum "
            "fechamento. Abra o caixa e receba o pagamento novamente.");
  EXPECT_EQ(contar("VENDAS_PGTOS"), 1);
}

}  // namespace
}  // namespace talvora::sales::teste::mesa_em_finalizacao

namespace talvora::sales::teste::mesa_em_finalizacao {
namespace {

// Mesa 3 holds 2 SUCO (25,00) and 1 PRATO DO DIA (30,00); a guest paid 30,00
// of it at Varanda, which left its payment screen. No item leaves it if what
// stays is below the 30,00: the PRATO DO DIA alone, then (the SUCO gone) the
// last item, deleted or moved, each by this station or by Varanda itself.
TEST_F(MesaEmFinalizacao, UmaPartePagaNaoSaiComOsItensDaMesa) {
  auto mesa3 = pedidoSalvo(3);
  auto mesa4 = pedidoSalvo(4);
  const int p3 = mesa3->CON_ID, p4 = mesa4->CON_ID;
  ASSERT_EQ(registrar(*abrir(*mesa3, varanda_), 30), "");
  ASSERT_EQ(valor("select coalesce(CON_CAIXA_FECHAMENTO, 0) from CONSUMO where CON_ID = " + std::to_string(p3)), "0")
      << "Varanda let the table go";
  const std::string prato = "O pedido " + std::to_string(p3) +
                            " da Mesa 3 já tem R$ 30,00 (Dinheiro) pagos, e sem \"PRATO DO DIA\" ficaria com ";
  const std::string devolve =
      " em itens: o que foi pago não pode passar do que o pedido tem, e o item fica nele. Para tirá-lo, devolva antes "
      "ao cliente o que passar por \"Remover Pagamento\" na tela de pagamento dele (\"Encerrar Atendimento\").";
  struct Caso {
    const char* nome;
    std::function<std::string()> fazer;
    std::string recusa;  // "" when made
  };
  const Caso casos[] = {
      {"Excluir Item do prato", [&] { return TModelConsumo::delItemConsumo(9, p3, caixa_); },
       prato + "R$ 25,00" + devolve},
      {"Transferir Item do prato", [&] { return TModelConsumo::transferenciaItem(9, p3, p4, caixa_); },
       prato + "R$ 25,00" + devolve},
      {"Excluir Item do prato em Varanda", [&] { return TModelConsumo::delItemConsumo(9, p3, varanda_); },
       prato + "R$ 25,00" + devolve},
      // 30,00 of items still cover the 30,00 paid.
      {"Excluir Item do suco", [&] { return TModelConsumo::delItemConsumo(7, p3, caixa_); }, ""},
      {"Excluir o último item", [&] { return TModelConsumo::delItemConsumo(9, p3, caixa_); },
       prato + "R$ 0,00" + devolve},
      {"Transferir o último item", [&] { return TModelConsumo::transferenciaItem(9, p3, p4, caixa_); },
       prato + "R$ 0,00" + devolve},
      {"Transferir o último item em Varanda", [&] { return TModelConsumo::transferenciaItem(9, p3, p4, varanda_); },
       prato + "R$ 0,00" + devolve},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string antes = mesas();
    EXPECT_EQ(c.fazer(), c.recusa);
    if (!c.recusa.empty()) {
      EXPECT_EQ(mesas(), antes);
    }
  }
  // The emptied table is never closed with its money: it stays open where
  // its payment screen hands the 30,00 back.
  EXPECT_FALSE(TModelConsumo::encerraConsumo(p3, caixa_));
  EXPECT_EQ(valor("select CON_STATUS from CONSUMO where CON_ID = " + std::to_string(p3)), "A");
  EXPECT_EQ(contar("ITEM_CONSUMO where ITE_PROD_FK = 9 and ITE_CON_FK = " + std::to_string(p3)), 1);
  EXPECT_EQ(contar("VENDAS_PGTOS where VEN_PG_VALOR = 30 and VEN_PG_CONSUMO = " + std::to_string(p3)), 1);
}

// An order left without items is closed only when no other station holds it
// and nothing was paid for it.
TEST_F(MesaEmFinalizacao, PedidoVazioSoFechaLivreESemPagamento) {
  struct Caso {
    const char* nome;
    std::function<void(TModelConsumo&)> antes;
    bool fecha;
  };
  const Caso casos[] = {
      {"held by Varanda", [&](TModelConsumo& p) { ASSERT_EQ(segurarPedido(p.CON_ID, varanda_), ""); }, false},
      {"paid, let go", [&](TModelConsumo& p) { ASSERT_EQ(registrar(*abrir(p, varanda_), 10), ""); }, false},
      {"held by this station", [&](TModelConsumo& p) { ASSERT_EQ(segurarPedido(p.CON_ID, caixa_), ""); }, true},
      {"free", [](TModelConsumo&) {}, true},
  };
  int mesa = 1;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    auto pedido = pedidoSalvo(mesa++);
    c.antes(*pedido);
    executar("delete from ITEM_CONSUMO where ITE_CON_FK = " + std::to_string(pedido->CON_ID));
    EXPECT_EQ(TModelConsumo::encerraConsumo(pedido->CON_ID, caixa_), c.fecha);
    EXPECT_EQ(valor("select CON_STATUS from CONSUMO where CON_ID = " + std::to_string(pedido->CON_ID)),
              c.fecha ? "F" : "A");
  }
}

// An order an earlier version closed empty with its money has no sale: the
// map's refusal says the money is on no document and goes back to the guest,
// never that a sale holds it.
TEST_F(MesaEmFinalizacao, PedidoFechadoVazioComDinheiroNaoFalaDeVenda) {
  auto mesa3 = pedidoSalvo(3);
  const int p3 = mesa3->CON_ID;
  ASSERT_EQ(registrar(*abrir(*mesa3, varanda_), 10), "");
  executar("update CONSUMO set CON_STATUS = 'F' where CON_ID = " + std::to_string(p3));
  const std::string recusa = TModelConsumo::delItemConsumo(9, p3, caixa_);
  EXPECT_EQ(recusa, "O pedido " + std::to_string(p3) +
                        " da Mesa 3 já foi finalizado. Ficaram nele R$ 10,00 (Dinheiro) pagos, sem venda que os "
                        "declare: devolva ao cliente R$ 10,00 (Dinheiro).");
  EXPECT_EQ(recusa.find("venda que o finalizou"), std::string::npos) << recusa;
}

// Two stations each delete an item of Mesa 3, which has 20,00 paid: either
// deletion alone leaves the payment covered, both would not. The second waits
// for the first and is then refused.
TEST_F(MesaEmFinalizacao, DuasExclusoesAoMesmoTempoNaoDeixamOPagoDescoberto) {
  auto mesa3 = pedidoSalvo(3);
  const int p3 = mesa3->CON_ID;
  ASSERT_EQ(registrar(*abrir(*mesa3, varanda_), 20), "");
  std::future<std::string> outra;
  persistence::emTransacao([&] {
    ASSERT_EQ(TModelConsumo::delItemConsumo(7, p3, caixa_), "");
    outra = outraEstacao([p3, v = varanda_] { return TModelConsumo::delItemConsumo(9, p3, v); });
    esperarOutraEstacao("update CONSUMO set CON_STATUS = CON_STATUS");
  });
  EXPECT_NE(outra.get().find("já tem R$ 20,00 (Dinheiro) pagos, e sem \"PRATO DO DIA\" ficaria com R$ 0,00 em itens"),
            std::string::npos);
  EXPECT_EQ(contar("ITEM_CONSUMO where ITE_PROD_FK = 9 and ITE_CON_FK = " + std::to_string(p3)), 1);
}

// A payment and a closing at the same moment, on two stations: the one that
// locked the session first goes on, the other waits for it. A payment after
// the closing is refused and stores nothing; a closing after the payment
// counts it.
TEST_F(MesaEmFinalizacao, PagamentoEFechamentoAoMesmoTempoNaoSePerdem) {
  auto mesa3 = pedidoSalvo(3);
  const int p3 = mesa3->CON_ID;
  const std::string sessao = valor("select CONT_ID from CONTROLE_CAIXA where CONT_STATUS = 'A'");
  // The payment first: the closing waits and counts its 10,00 as open.
  std::future<bool> fechamento;
  persistence::emTransacao([&] {
    ASSERT_EQ(registrar(*abrir(*mesa3, caixa_), 10), "");
    fechamento = outraEstacao([] {
      TModelControleCaixa cx;
      return cx.isCaixaAberto() && cx.fecharCaixa(10);
    });
    esperarOutraEstacao("update CONTROLE_CAIXA");
  });
  ASSERT_TRUE(fechamento.get());
  EXPECT_EQ(valor("select CONT_STATUS || ':' || cast(CONT_VLOR_CALCULADO * 100 as integer) from CONTROLE_CAIXA "
                  "where CONT_ID = " + sessao),
            "F:1000");

  // The closing first: the payment waits and then finds no session open.
  executar(
      "insert into CONTROLE_CAIXA (CONT_STATUS, CONT_VLOR_REFORCO, CONT_VLOR_SANGRIA, CONT_DT_ABERTURA, "
      "CONT_HR_ABERTURA) values ('A', 0, 0, current_date, current_time)");
  std::future<std::string> pagamento;
  persistence::emTransacao([&] {
    TModelControleCaixa cx;
    ASSERT_TRUE(cx.isCaixaAberto());
    ASSERT_TRUE(cx.fecharCaixa(0));
    pagamento = outraEstacao([p3, v = varanda_] {
      TModelConsumo pedido(p3);
      return registrar(*abrir(pedido, v), 5);
    });
    esperarOutraEstacao("update CONTROLE_CAIXA");
  });
  EXPECT_EQ(pagamento.get(), textoPagamentoSemCaixa());
  EXPECT_EQ(valor("select list(cast(VEN_PG_VALOR as integer)) from VENDAS_PGTOS"), "10");
}

}  // namespace
}  // namespace talvora::sales::teste::mesa_em_finalizacao
