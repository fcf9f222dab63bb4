// Every payment in one closing, and a road back for each: a finish and a
// closing at one instant on two stations, and a part payment that a closed
// session took and counted, handed back by the open one.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "persistence/facade.h"
#include "sales/model_controle_caixa.h"
#include "tests/sales/venda_banco.h"

namespace talvora::sales::teste::caixa_de_cada_pagamento {
namespace {

class CaixaDeCadaPagamento : public BancoVenda {
 protected:
  void SetUp() override {
    BancoVenda::SetUp();
    executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA) values ('Varanda', 2, 0, 'PDV-VARANDA')");
    varanda_ = std::stoi(valor("select max(ID) from CAIXA"));
  }
  static std::string sessaoAberta() { return valor("select CONT_ID from CONTROLE_CAIXA where CONT_STATUS = 'A'"); }
  static std::string abrirCaixa() {
    EXPECT_TRUE(TModelControleCaixa().abrirCaixa(0));
    return sessaoAberta();
  }
  static bool fechar(double declarado) {
    TModelControleCaixa cx;
    return cx.isCaixaAberto() && cx.fecharCaixa(declarado);
  }
  // Status, Venda Líquida, Cancelado and Calculado of session `sessao`, in cents.
  static std::string figuras(const std::string& sessao) {
    return valor(
        "select CONT_STATUS || ' liq ' || cast(CONT_VLOR_LIQUIDO * 100 as integer) || ' canc ' || "
        "cast(CONT_VLOR_CANCELADO * 100 as integer) || ' calc ' || cast(CONT_VLOR_CALCULADO * 100 as integer) from "
        "CONTROLE_CAIXA where CONT_ID = " +
        sessao);
  }
  static std::string pagamentosDoPedido(int consumo) {
    return valor(
        "select coalesce(list(cast(VEN_PG_VALOR * 100 as integer)), '') from VENDAS_PGTOS where "
        "VEN_PG_CONSUMO = " +
        std::to_string(consumo));
  }

  int varanda_ = 0;
};

// A sale paid whole and ready to finish: retail (29,90) or table `mesa`'s
// order (60,50), held in `pedido`.
struct Pronta {
  std::unique_ptr<TModelConsumo> pedido;
  std::unique_ptr<TModelVenda> venda;
};

// A finish and a closing at the same moment on two stations: the one that
// takes the session's row first goes on and the other waits for it. A
// closing after the finish counts the sale; a finish after the closing finds
// the register closed and stores nothing finished, the order still open.
TEST_F(CaixaDeCadaPagamento, FinalizacaoEFechamentoAoMesmoTempoNaoSePerdem) {
  int mesa = 1;
  for (const bool deMesa : {false, true}) {
    SCOPED_TRACE(deMesa ? "mesa" : "varejo");
    const int centavos = deMesa ? 6050 : 2990;
    const std::string total = std::to_string(centavos);
    // Each at a station of its own: a station's next sale would cancel the
    // one it left open.
    const auto pronta = [&](int estacao) {
      Pronta p;
      if (deMesa) {
        p.pedido = pedidoSalvo(mesa++);
        p.venda = abrir(*p.pedido, estacao);
      } else {
        p.venda = TModelVenda::abrirVenda(TTipoVenda::VAREJO, estacao);
        p.venda->venderItemVarejo(7, "SUCO", 2, 12.5);
        p.venda->venderItemVarejo(8, "AGUA", 1, 4.9);
      }
      EXPECT_TRUE(p.venda->preFinalizaVenda(estacao));
      EXPECT_EQ(registrar(*p.venda, centavos / 100.0), "");
      return p;
    };

    // The finish first: the closing waits for its commit and counts it.
    const std::string primeira = sessaoAberta();
    Pronta a = pronta(caixa_);
    std::future<bool> fechamento;
    persistence::emTransacao([&] {
      ASSERT_TRUE(a.venda->finalizarVenda()) << a.venda->motivoDaRecusa();
      fechamento = outraEstacao([centavos] { return fechar(centavos / 100.0); });
      esperarOutraEstacao("update CONTROLE_CAIXA");
    });
    ASSERT_TRUE(fechamento.get());
    EXPECT_EQ(coluna(*a.venda, "VEN_STATUS || ':' || VEN_CONTROLE_CX"), "F:" + primeira);
    EXPECT_EQ(figuras(primeira), "F liq " + total + " canc 0 calc " + total);

    // The closing first: the finish waits, then finds the register closed.
    const std::string segunda = abrirCaixa();
    Pronta b = pronta(deMesa ? caixa_ : varanda_);
    std::future<bool> finalizacao;
    persistence::emTransacao([&] {
      ASSERT_TRUE(fechar(centavos / 100.0));
      finalizacao = outraEstacao([&b] { return b.venda->finalizarVenda(); });
      esperarOutraEstacao("update CONTROLE_CAIXA");
    });
    EXPECT_FALSE(finalizacao.get());
    EXPECT_EQ(b.venda->motivoDaRecusa(), "A venda não foi finalizada: " + textoCaixaFechado());
    EXPECT_EQ(coluna(*b.venda, "VEN_STATUS"), "A");
    if (deMesa) {
      EXPECT_EQ(valor("select CON_STATUS from CONSUMO where CON_ID = " + std::to_string(b.pedido->CON_ID)), "A");
    }
    // Its payment is in that closing's drawer, as one of a sale still open.
    EXPECT_EQ(figuras(segunda), "F liq 0 canc 0 calc " + total);
    abrirCaixa();
  }
}

// Table 7 paid R$ 40,00 in session 1, which closed counting it; a dish was
// added by mistake. Whichever station goes on with the table, "Remover
// Pagamento" hands the money back from the open session's drawer (refused,
// naming the road, while none is open), the dish then leaves the order, and
// the second closing counts the hand-back as it counts that of a cancelled
// sale of an earlier session.
TEST_F(CaixaDeCadaPagamento, PagamentoParcialDeSessaoFechadaDevolvidoPelaSessaoAberta) {
  const struct {
    const char* nome;
    bool naVaranda;
    bool semCaixaAntes;
  } casos[] = {{"no caixa que recebeu", false, false},
               {"em outro caixa", true, false},
               {"no caixa que recebeu, sem caixa aberto antes", false, true},
               {"em outro caixa, sem caixa aberto antes", true, true}};
  int mesa = 1;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    auto pedido = pedidoSalvo(mesa++);  // 2 SUCO and the PRATO DO DIA of 30,00 added by mistake
    const int consumo = pedido->CON_ID;
    const std::string primeira = sessaoAberta();
    ASSERT_EQ(registrar(*abrir(*pedido, caixa_), 40), "");
    ASSERT_TRUE(fechar(40));
    EXPECT_EQ(figuras(primeira), "F liq 0 canc 0 calc 4000");
    const int estacao = c.naVaranda ? varanda_ : caixa_;
    EXPECT_NE(TModelConsumo::delItemConsumo(9, consumo, estacao).find("\"Remover Pagamento\""), std::string::npos);

    std::vector<TFormaPagto> removidos;
    if (c.semCaixaAntes) {
      auto v = abrir(*pedido, estacao);
      EXPECT_EQ(v->removerPagamentos(91, removidos), textoRemocaoSemCaixa(std::stoi(primeira)));
      EXPECT_TRUE(removidos.empty());
      EXPECT_EQ(pagamentosDoPedido(consumo), "4000");
      EXPECT_EQ(contar("DEVOLUCAO_CAIXA where DEV_CONTROLE_CX > " + primeira), 0);
    }
    const std::string segunda = abrirCaixa();
    {
      auto v = abrir(*pedido, estacao);
      ASSERT_EQ(v->removerPagamentos(91, removidos), "");
      EXPECT_EQ(textoPagamentoRemovido(removidos, v->sessaoDoPagamentoDevolvido(), v->sessaoDaDevolucao()),
                "Pagamento removido: ele foi recebido por um caixa anterior, já fechado (sessão " + primeira +
                    "), e contou no fechamento dele; a devolução conta no fechamento do caixa aberto (sessão " +
                    segunda + "): devolva ao cliente R$ 40,00 (Dinheiro).");
      EXPECT_DOUBLE_EQ(v->retornaTotalPagar(), 60.5);
    }
    EXPECT_EQ(pagamentosDoPedido(consumo), "");
    EXPECT_EQ(valor("select list(DEV_CONTROLE_CX || ':' || DEV_VENDA || ':' || DEV_FORMA || ':' || "
                    "cast(DEV_VALOR * 100 as integer)) from DEVOLUCAO_CAIXA where DEV_CONTROLE_CX = " +
                    segunda),
              segunda + ":0:91:4000");

    // The dish leaves, and the guest pays what stays: 25,00 and its 10 %.
    EXPECT_EQ(TModelConsumo::delItemConsumo(9, consumo, estacao), "");
    TModelConsumo restante(consumo);
    auto v = abrir(restante, estacao);
    ASSERT_TRUE(v->preFinalizaVenda(estacao));
    ASSERT_EQ(registrar(*v, 27.5), "");
    ASSERT_TRUE(v->finalizarVenda()) << v->motivoDaRecusa();

    // What the drawer holds: 27,50 taken, 40,00 handed back.
    ASSERT_TRUE(fechar(0));
    EXPECT_EQ(figuras(segunda), "F liq 2750 canc 4000 calc -1250");
    TModelControleCaixa fechada(std::stoi(segunda));
    const auto formas = fechada.formasDoFechamento();
    ASSERT_EQ(formas.size(), 1u);
    EXPECT_EQ(formas[0].nome, "Dinheiro");
    EXPECT_DOUBLE_EQ(formas[0].valor, -12.5);
    EXPECT_DOUBLE_EQ(formas[0].devolvido, 40);
    EXPECT_DOUBLE_EQ(fechada.devolvidoDeCaixasAnteriores(), 40);
    abrirCaixa();
  }
}

}  // namespace
}  // namespace talvora::sales::teste::caixa_de_cada_pagamento
