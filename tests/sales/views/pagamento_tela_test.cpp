// The payment screen on the sale's database: payments stored as typed, change
// and drawer, refusals however the field is left, finishing once, the fiscal
// failure that keeps the sale and its payments, and a counter order closed
// unpaid.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "sales/model_consumo.h"
#include "sales/pausa_gravar_venda.h"
#include "sales/views/edit_calculadora.h"
#include "sales/views/view_cartoes_doc.h"
#include "sales/views/view_pagamento_pdv.h"
#include "tests/sales/views/telas_venda.h"

namespace talvora::sales::teste {
namespace {

using Log = std::vector<std::string>;

class TelaPagamento : public TelasVenda {
 protected:
  void SetUp() override {
    TelasVenda::SetUp();
    produtoVarejo(30, "CAMISA", 42.5);
  }
  // A retail sale of 42,50 stored as "A", as the checkout hands it over.
  std::unique_ptr<TModelVenda> venda() const {
    auto v = TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
    v->venderItemVarejo(30, "CAMISA", 1, 42.5);
    EXPECT_TRUE(v->preFinalizaVenda(caixa_));
    return v;
  }
  static std::unique_ptr<TviewPagamentoPDV> tela(TModelVenda& v) {
    auto t = std::make_unique<TviewPagamentoPDV>(nullptr, v);
    t->show();
    QApplication::setActiveWindow(t.get());
    QApplication::processEvents();
    return t;
  }
  static QString rotulo(QWidget& t, const char* nome) { return t.findChild<QLabel*>(nome)->text(); }
  static QPushButton* botao(QWidget& t) { return t.findChild<QPushButton*>("btnAdicionarPagamento"); }
  // Types `valor` on method row `linha`; `saida` leaves the field: "click",
  // "tab" or "enter".
  static void digitar(TviewPagamentoPDV& t, int linha, const QString& valor, const std::string& saida = "click") {
    t.selecionarForma(linha);
    EditCalculadora* campo = t.campoValor();
    campo->setFocus();
    campo->selectAll();
    QTest::keyClicks(campo, valor);
    if (saida == "click") QTest::mouseClick(botao(t), Qt::LeftButton);
    if (saida == "tab") QTest::keyClick(campo, Qt::Key_Tab);
    if (saida == "enter") QTest::keyClick(campo, Qt::Key_Return);
  }
  std::string id(const TModelVenda& v) const { return std::to_string(v.VEN_ID); }
};

TEST_F(TelaPagamento, DinheiroAcimaDoDevidoGravaOQueFoiDadoEMostraOTroco) {
  struct Caso {
    const char* modo;
    Log chamadas;
    const char* troco;
    int recibos;
    bool gaveta;
  };
  const Caso casos[] = {
      {"F", {"conferir", "create NORMAL", "enviar"}, "TROCO  R$ 7,50|5", 0, true},
      {"N", {}, "TROCO  R$ 7,50|5", 1, false},
  };
  for (const Caso& c : casos) {
    configurar(std::string("MODO_VENDA = '") + c.modo + "'");
    roteiro_.chamadas.clear();
    avisosContados_.clear();
    log_.clear();
    executar("delete from VENDAS");
    auto v = venda();
    auto t = tela(*v);
    EXPECT_EQ(rotulo(*t, "lblFaltaPagar"), "42,50") << c.modo;
    digitar(*t, 0, "50");
    EXPECT_FALSE(t->isVisible()) << c.modo;
    EXPECT_EQ(pagamentos(), id(*v) + ":91:5000:") << c.modo;
    EXPECT_EQ(coluna(*v, "VEN_STATUS"), "F") << c.modo;
    EXPECT_EQ(roteiro_.chamadas, c.chamadas) << c.modo;
    EXPECT_NE(std::find(avisosContados_.begin(), avisosContados_.end(), c.troco), avisosContados_.end()) << c.modo;
    EXPECT_EQ(std::count_if(log_.begin(), log_.end(), [](const std::string& l) { return l.rfind("recibo:", 0) == 0; }),
              c.recibos)
        << c.modo;
    if (c.gaveta) {
      EXPECT_NE(impressora_.RecebidoAposFechar(1).find(std::string("\x1bp\x00", 3)), std::string::npos);
    }
  }
  EXPECT_EQ(impressora_.Conexoes(), 1) << "the drawer opens in fiscal mode only";
}

TEST_F(TelaPagamento, TrocoEmCartaoEDocumentoInvalidoSaoRecusadosDeQualquerSaida) {
  auto v = venda();
  auto t = tela(*v);
  for (const char* saida : {"tab", "enter", "click"}) {
    log_.clear();
    digitar(*t, 2, "50", saida);
    EXPECT_EQ(log_, Log{"msg:Forma de pagamento não permite troco!"}) << saida;
    EXPECT_EQ(QApplication::focusWidget(), t->campoValor()) << saida;
    EXPECT_EQ(pagamentos(), "") << saida;
  }
  struct Documento {
    const char* texto;
    const char* recusa;
  };
  for (const Documento& d : {Documento{"123", "msg:CPF inválido"}, Documento{"11222333000100", "msg:CNPJ inválido"}}) {
    log_.clear();
    t->campoDocumento()->setFocus();
    t->campoDocumento()->clear();
    QTest::keyClicks(t->campoDocumento(), d.texto);
    QTest::mouseClick(botao(*t), Qt::LeftButton);
    EXPECT_EQ(log_, Log{d.recusa}) << d.texto;
    EXPECT_EQ(pagamentos(), "") << d.texto;
  }
  log_.clear();
  t->campoDocumento()->clear();
  QTest::keyClicks(t->campoDocumento(), "529.982.247-25");
  digitar(*t, 0, "42,5");
  EXPECT_EQ(log_, Log{"recibo:" + id(*v) + ":61"});
  EXPECT_FALSE(t->isVisible());
  EXPECT_EQ(coluna(*v, "VEN_STATUS"), "F");
}

TEST_F(TelaPagamento, DuasParcelasEOQueJaFoiPagoContam) {
  auto v = venda();
  pagar(*v, 30);
  auto t = tela(*v);
  EXPECT_EQ(rotulo(*t, "lblFaltaPagar"), "12,50");
  digitar(*t, 0, "10");
  EXPECT_TRUE(t->isVisible());
  EXPECT_EQ(rotulo(*t, "lblFaltaPagar"), "2,50");
  digitar(*t, 0, "2,5");
  EXPECT_FALSE(t->isVisible());
  EXPECT_EQ(coluna(*v, "VEN_STATUS"), "F");
  EXPECT_EQ(pagamentos(), id(*v) + ":91:3000:;" + id(*v) + ":91:1000:;" + id(*v) + ":91:250:");
}

TEST_F(TelaPagamento, PagamentosGravadosFinalizamUmaVez) {
  for (const char* modo : {"F", "N"}) {
    configurar(std::string("MODO_VENDA = '") + modo + "'");
    roteiro_ = {};
    log_.clear();
    executar("delete from VENDAS");
    auto v = venda();
    pagar(*v, 42.5);
    auto t = tela(*v);
    EXPECT_EQ(rotulo(*t, "lblFaltaPagar"), "0,00") << modo;
    QTest::mouseClick(botao(*t), Qt::LeftButton);
    EXPECT_FALSE(t->isVisible()) << modo;
    EXPECT_EQ(coluna(*v, "VEN_STATUS"), "F") << modo;
    EXPECT_EQ(roteiro_.chamadas, modo[0] == 'F' ? (Log{"conferir", "create NORMAL", "enviar"}) : Log{}) << modo;
    EXPECT_EQ(log_, modo[0] == 'F' ? Log{} : Log{"recibo:" + id(*v) + ":61"}) << modo;
    EXPECT_EQ(pagamentos(), id(*v) + ":91:4250:") << modo;
  }
}

TEST_F(TelaPagamento, F1AlternaOModoEEscapeDesfazDesconto) {
  configurar("MODO_VENDA = 'F'");
  auto v = venda();
  ASSERT_TRUE(v->setDesconto(5));
  auto t = tela(*v);
  EXPECT_EQ(t->windowTitle(), "Fechamento PDV");
  EXPECT_EQ(rotulo(*t, "lblDesconto"), "5,00");
  EXPECT_EQ(rotulo(*t, "lblTotal"), "37,50");
  QTest::keyClick(t->campoValor(), Qt::Key_F1);
  EXPECT_EQ(t->windowTitle(), "Fechamento PDV - Não Fiscal");
  EXPECT_EQ(TviewPagamentoPDV::modo(), "NFISCAL");
  QTest::keyClick(t->campoValor(), Qt::Key_F1);
  EXPECT_EQ(t->windowTitle(), "Fechamento PDV");
  EXPECT_EQ(TviewPagamentoPDV::modo(), "FISCAL");
  QTest::keyClick(t->campoValor(), Qt::Key_Escape);
  EXPECT_EQ(log_, Log{"msg:Valor de Acréscimo ou Desconto serão zerados!"});
  EXPECT_FALSE(t->isVisible());
  EXPECT_DOUBLE_EQ(v->VEN_TOTAL, 42.5);
  EXPECT_EQ(coluna(*v, "VEN_STATUS"), "A");
}

TEST_F(TelaPagamento, CartaoIntegradoPedeAAutorizacaoEmModoFiscal) {
  configurar("MODO_VENDA = 'F'");
  struct Caso {
    const char* digitado;  // null: left with "Sair[F12]"
    const char* gravado;
  };
  for (const Caso& c : {Caso{nullptr, "00000000"}, Caso{"ab12", "AB12"}}) {
    executar("delete from VENDAS");
    auto v = venda();
    auto t = tela(*v);
    bool pedida = false;
    quandoAbrir<TViewCartoesDOC>([&](TViewCartoesDOC& d) {
      pedida = true;
      if (!c.digitado) {
        d.findChild<QPushButton*>("btnSair")->click();
        return;
      }
      auto* campo = d.findChild<QLineEdit*>("edDOC");
      QTest::keyClicks(campo, c.digitado);
      QTest::keyClick(campo, Qt::Key_Return);
    });
    digitar(*t, 1, "42,5");
    EXPECT_TRUE(pedida);
    EXPECT_EQ(pagamentos(), id(*v) + ":92:4250:" + c.gravado);
    EXPECT_EQ(coluna(*v, "VEN_STATUS"), "F");
  }
}

TEST_F(TelaPagamento, FalhaFiscalGuardaVendaEPagamentosQueSeFinalizamDepoisUmaVez) {
  configurar("MODO_VENDA = 'F'");
  roteiro_.statusOnline = 204;
  roteiro_.msgOnline = "Rejeição: Duplicidade de NF-e";
  roteiro_.statusOffline = 0;
  auto v = venda();
  {
    auto t = tela(*v);
    digitar(*t, 0, "50");
    EXPECT_FALSE(t->isVisible());
  }
  EXPECT_EQ(roteiro_.chamadas, (Log{"conferir", "create NORMAL", "enviar", "create CONTINGENCIA", "offline"}));
  EXPECT_EQ(coluna(*v, "VEN_STATUS"), "A");
  EXPECT_EQ(pagamentos(), id(*v) + ":91:5000:");
  EXPECT_NE(std::find(avisosContados_.begin(), avisosContados_.end(), "Aguarde... Emitindo em contingência.|1"),
            avisosContados_.end());

  // Back on the payment screen the sale shows paid, nothing negative; F1 and
  // a click finish it without NFC-e only once the operator agrees.
  const int objetos = roteiro_.objetos;
  const std::string pergunta =
      "?A NFC-e desta venda não foi emitida:\nRejeição: Duplicidade de NF-e\n\nFinalizar a venda sem NFC-e (não "
      "fiscal)?";
  log_.clear();
  respostas_ = {false, true};
  {
    auto t = tela(*v);
    EXPECT_EQ(rotulo(*t, "lblFaltaPagar"), "0,00");
    QTest::keyClick(t->campoValor(), Qt::Key_F1);
    QTest::mouseClick(botao(*t), Qt::LeftButton);
    EXPECT_TRUE(t->isVisible());
    EXPECT_EQ(coluna(*v, "VEN_STATUS"), "A");
    QTest::mouseClick(botao(*t), Qt::LeftButton);
    EXPECT_FALSE(t->isVisible());
  }
  EXPECT_EQ(roteiro_.objetos, objetos);
  EXPECT_EQ(coluna(*v, "VEN_NFCE_AMBIENTE"), "0");
  EXPECT_EQ(log_, (Log{pergunta, pergunta, "recibo:" + id(*v) + ":61"}));
  EXPECT_EQ(pagamentos(), id(*v) + ":91:5000:");
  EXPECT_EQ(vendas(), id(*v) + ":F:0");
}

// A shop not set up for the NFC-e is told each thing missing; nothing is
// built, no contingency is tried, and the sale stays open with its payments.
TEST_F(TelaPagamento, ConfiguracaoFiscalIncompletaNaoVaiParaContingencia) {
  configurar("MODO_VENDA = 'F'");
  roteiro_.pendencias = {"CNPJ da empresa (Cadastros > Empresa)", "Série do caixa"};
  auto v = venda();
  {
    auto t = tela(*v);
    digitar(*t, 0, "50");
    EXPECT_FALSE(t->isVisible());
  }
  const std::string texto =
      "A NFC-e não pode ser emitida. Falta configurar:\n- CNPJ da empresa (Cadastros > Empresa)\n- Série do caixa";
  EXPECT_EQ(roteiro_.chamadas, Log{"conferir"});
  EXPECT_EQ(avisosContados_, Log{texto + "|0"});
  EXPECT_EQ(coluna(*v, "VEN_STATUS || ':' || VEN_NFCE_AMBIENTE || ':' || VEN_NFCE_MSG"), "A:1:" + texto);
  EXPECT_EQ(pagamentos(), id(*v) + ":91:5000:");
  EXPECT_TRUE(v->nfceNaoEmitida());
}

TEST_F(TelaPagamento, PedidoDeBalcaoNaoPagoECanceladoAMesaFica) {
  configurar("RAMO_ATUACAO = 'R'");
  for (bool balcao : {true, false}) {
    auto pedido = pedidoSalvo(balcao ? 3 : 4);
    pedido->modoBALCAO = balcao;
    auto v = restaurante(*pedido);
    log_.clear();
    auto t = tela(*v);
    QTest::keyClick(t->campoValor(), Qt::Key_Escape);
    EXPECT_FALSE(t->isVisible());
    EXPECT_EQ(log_, balcao ? Log{"box:Pagamento não foi suficiente, sendo assim essa venda será cancelada!"} : Log{});
    EXPECT_EQ(valor("select CON_STATUS from CONSUMO where CON_ID = " + std::to_string(pedido->CON_ID)),
              balcao ? "C" : "A");
  }
}

// The order's sale went on at another station and was finished there while
// this screen stayed open on it: the money typed here is not stored against
// the order, the cashier is told to hand it back, and the row stays as the
// other station left it.
TEST_F(TelaPagamento, PagamentoDeVendaFinalizadaEmOutroCaixaEDevolvido) {
  configurar("RAMO_ATUACAO = 'R'");
  executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA) values ('Balcão', 2, 0, 'PDV-DOIS')");
  const int outroCaixa = std::stoi(valor("select max(ID) from CAIXA"));
  auto pedido = pedidoSalvo(3);
  auto aqui = restaurante(*pedido);
  ASSERT_TRUE(aqui->preFinalizaVenda(caixa_));
  auto t = tela(*aqui);
  auto ali = TModelVenda::abrirVendaConsumo(pedido->CON_ID, outroCaixa);
  pagar(*ali, 100);
  ASSERT_TRUE(ali->finalizarVenda());

  log_.clear();
  digitar(*t, 0, "50");
  EXPECT_FALSE(t->isVisible());
  EXPECT_EQ(log_, Log{"msg:A venda " + id(*aqui) +
                      " já foi finalizada no caixa Balcão sem NFC-e: este caixa não grava nem envia nada desta "
                      "venda.\nEste pagamento não foi registrado: devolva ao cliente R$ 50,00 (Dinheiro)."});
  EXPECT_EQ(valor("select list(cast(VEN_PG_VALOR * 100 as integer)) from VENDAS_PGTOS"), "10000");
  EXPECT_EQ(coluna(*aqui, "VEN_STATUS || ':' || VEN_CAIXA"), "F:" + std::to_string(outroCaixa));
}

// A finish that fails says why and leaves the screen open with the sale and
// its payment as they were, never closed as if the sale were done.
TEST_F(TelaPagamento, FinalizacaoQueFalhaDizPorqueENaoFechaATela) {
  auto v = venda();
  auto t = tela(*v);
  {
    TEscopoPausaVenda falha([](TPontoVenda ponto, int) {
      if (ponto == TPontoVenda::antesDoCommit) throw std::runtime_error("Disco cheio");
    });
    log_.clear();
    digitar(*t, 0, "50");
  }
  EXPECT_TRUE(t->isVisible());
  EXPECT_EQ(log_, Log{"msg:A venda não foi finalizada: Disco cheio"});
  EXPECT_EQ(vendas(), id(*v) + ":A:0");
  EXPECT_EQ(pagamentos(), id(*v) + ":91:5000:");
  // Once the cause is gone, the same screen finishes it.
  QTest::mouseClick(botao(*t), Qt::LeftButton);
  EXPECT_FALSE(t->isVisible());
  EXPECT_EQ(vendas(), id(*v) + ":F:0");
}

}  // namespace
}  // namespace talvora::sales::teste
