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

#include "platform/encerramento.h"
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
  // A second station on the same database ("Balcão").
  static int segundoCaixa() {
    executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA) values ('Balcão', 2, 0, 'PDV-DOIS')");
    return std::stoi(valor("select max(ID) from CAIXA"));
  }
  static std::string statusPedido(int conId) {
    return valor("select CON_STATUS from CONSUMO where CON_ID = " + std::to_string(conId));
  }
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
    const char* gravado;   // null: the payment is not taken
  };
  // Without its code an integrated card payment is not taken: its NFC-e would
  // be refused (or carry a code no one gave).
  for (const Caso& c : {Caso{nullptr, nullptr}, Caso{"", nullptr}, Caso{"ab12", "AB12"}}) {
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
    log_.clear();
    digitar(*t, 1, "42,5");
    EXPECT_TRUE(pedida);
    if (!c.gravado) {
      EXPECT_EQ(pagamentos(), "");
      EXPECT_EQ(log_, Log{"msg:Pagamento não registrado: o cartão autorizado pela administradora exige o código de "
                          "autorização."});
      EXPECT_EQ(coluna(*v, "VEN_STATUS"), "A");
      EXPECT_TRUE(t->isVisible());
      continue;
    }
    EXPECT_EQ(pagamentos(), id(*v) + ":92:4250:" + c.gravado);
    EXPECT_EQ(coluna(*v, "VEN_STATUS"), "F");
  }
}

// The program asked to end (a shutdown's SIGTERM) closes the card window as
// "Sair[F12]" would: that default number was never confirmed, so no payment,
// finish or NFC-e follows, and the sale stays open.
TEST_F(TelaPagamento, FimDoProgramaComAJanelaDoCartaoAbertaNaoGravaPagamento) {
  configurar("MODO_VENDA = 'F'");
  auto v = venda();
  auto t = tela(*v);
  quandoAbrir<TViewCartoesDOC>([](TViewCartoesDOC& d) {
    marcarFimDoPrograma();
    d.reject();
  });
  digitar(*t, 1, "42,5");
  marcarFimDoPrograma(false);
  EXPECT_EQ(pagamentos(), "");
  EXPECT_EQ(coluna(*v, "VEN_STATUS"), "A");
  EXPECT_TRUE(roteiro_.chamadas.empty());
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
  // a click finish it without NFC-e only once the operator agrees, the
  // number its NFC-e took voided first.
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
  EXPECT_EQ(roteiro_.objetos, objetos + 1);
  EXPECT_EQ(roteiro_.chamadas.back(), "inutilizar");
  EXPECT_EQ(coluna(*v, "VEN_NFCE_AMBIENTE || ':' || VEN_NFCE_STATUS"), "0:102");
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

// A counter order left short on the station's own screen is cancelled; the
// money this screen took for it then counts in no closing, and the cashier is
// told to hand it back, method by method.
TEST_F(TelaPagamento, PedidoDeBalcaoNaoPagoECanceladoAMesaFica) {
  configurar("RAMO_ATUACAO = 'R'");
  const std::string cancelada = "box:Pagamento não foi suficiente, sendo assim essa venda será cancelada!";
  struct Caso {
    bool balcao;
    std::vector<std::pair<int, const char*>> pagos;  // method row and amount typed on the screen
    Log avisos;
  };
  const Caso casos[] = {
      {true, {}, {cancelada}},
      {true,
       {{0, "10"}, {2, "5"}},
       {cancelada + "\nOs pagamentos recebidos não contam em nenhum fechamento: devolva ao cliente R$ 10,00 "
                    "(Dinheiro) e R$ 5,00 (Débito)."}},
      {false, {{0, "10"}}, {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.balcao ? "counter, " + std::to_string(c.pagos.size()) + " payments" : std::string("table"));
    auto pedido = pedidoSalvo(c.balcao ? 3 : 4);
    pedido->modoBALCAO = c.balcao;
    auto v = restaurante(*pedido);
    auto t = tela(*v);
    for (const auto& [linha, quanto] : c.pagos) digitar(*t, linha, quanto);
    log_.clear();
    QTest::keyClick(t->campoValor(), Qt::Key_Escape);
    EXPECT_FALSE(t->isVisible());
    EXPECT_EQ(log_, c.avisos);
    EXPECT_EQ(statusPedido(pedido->CON_ID), c.balcao ? "C" : "A");
  }
}

// Another station is paying the counter order (it took 10,00 on its screen,
// or holds an open sale of it): leaving this station's screen on the same
// order short cancels nothing, and says why; the other station then finishes
// it with every payment counted.
TEST_F(TelaPagamento, PedidoDeBalcaoQueOutroCaixaPagaNaoECancelado) {
  configurar("RAMO_ATUACAO = 'R'");
  const int outroCaixa = segundoCaixa();
  for (const bool pagouAli : {true, false}) {
    SCOPED_TRACE(pagouAli ? "paid into there" : "its sale held there");
    auto pedido = pedidoSalvo(0);
    pedido->modoBALCAO = true;
    auto ali = TModelVenda::abrirVendaConsumo(pedido->CON_ID, outroCaixa);
    ali->CONSUMO = pedido.get();
    ali->totalizarVenda();
    auto telaAli = tela(*ali);
    if (pagouAli) digitar(*telaAli, 0, "10");

    // The other station stopped answering long enough for its hold of the
    // order to run out: this one takes the order up.
    executar("update CONSUMO set CON_FECHAMENTO_ATE = dateadd(-1 second to current_timestamp) where CON_ID = " +
             std::to_string(pedido->CON_ID));
    TModelConsumo pedidoAqui(pedido->CON_ID);
    pedidoAqui.modoBALCAO = true;
    auto aqui = TModelVenda::abrirVendaConsumo(pedido->CON_ID, caixa_);
    aqui->CONSUMO = &pedidoAqui;
    aqui->totalizarVenda();
    auto telaAqui = tela(*aqui);
    EXPECT_EQ(rotulo(*telaAqui, "lblFaltaPagar"), pagouAli ? "45,00" : "55,00");
    // The other station stored its sale of the order after this screen opened.
    if (!pagouAli) {
      ASSERT_TRUE(ali->preFinalizaVenda(outroCaixa));
    }
    log_.clear();
    QTest::keyClick(telaAqui->campoValor(), Qt::Key_Escape);
    EXPECT_FALSE(telaAqui->isVisible());
    const std::string pedidoTexto = "box:O pedido " + std::to_string(pedido->CON_ID) + " continua aberto: ";
    EXPECT_EQ(
        log_,
        Log{pagouAli ? pedidoTexto + "ele tem pagamentos que não foram recebidos nesta tela (em outro caixa ou "
                                     "antes), e cancelá-lo os deixaria sem venda."
                     : pedidoTexto + "a venda " + id(*ali) + " dele está no caixa Balcão, que a está finalizando."});
    EXPECT_EQ(statusPedido(pedido->CON_ID), "A");
    EXPECT_EQ(valor("select count(*) from ITEM_CONSUMO where ITE_CON_STATUS = 1"), "0");
    // This station leaves the order; the other goes on with it.
    telaAqui.reset();
    aqui.reset();

    log_.clear();
    digitar(*telaAli, 0, pagouAli ? "45" : "55");
    EXPECT_FALSE(telaAli->isVisible()) << ::testing::PrintToString(log_);
    EXPECT_EQ(statusPedido(pedido->CON_ID), "F");
    EXPECT_EQ(valor("select VEN_STATUS || ':' || cast(VEN_TOTAL * 100 as integer) from VENDAS where VEN_CONSUMO = " +
                    std::to_string(pedido->CON_ID) + " and VEN_STATUS = 'F'"),
              "F:5500");
    executar("delete from VENDAS_PGTOS");
  }
}

// Another station adds an item to the table's order while this screen is open
// on it: the payment typed for the old total is not stored, the screen shows
// the new one, and the sale finishes with every item the order holds.
TEST_F(TelaPagamento, PedidoQueOutroCaixaMudouETotalizadoDeNovoAntesDoPagamento) {
  configurar("RAMO_ATUACAO = 'R'");
  auto pedido = pedidoSalvo(3);  // 2 SUCO and 1 PRATO DO DIA: 55,00
  auto v = restaurante(*pedido);
  auto t = tela(*v);
  EXPECT_EQ(rotulo(*t, "lblFaltaPagar"), "55,00");
  TModelConsumo outroCaixa;
  outroCaixa.CON_MESA_FK = 3;
  ASSERT_TRUE(outroCaixa.addItensConsumo(8, 1));  // AGUA, 4,90
  ASSERT_TRUE(outroCaixa.saveConsumo());
  ASSERT_EQ(outroCaixa.CON_ID, pedido->CON_ID);

  log_.clear();
  digitar(*t, 0, "55");
  EXPECT_TRUE(t->isVisible());
  EXPECT_EQ(log_, Log{"msg:Os itens do pedido " + std::to_string(pedido->CON_ID) +
                      " mudaram em outro caixa depois que este pagamento começou: o total era R$ 55,00 e agora é R$ "
                      "59,90.\nEste pagamento não foi registrado: confira o que falta pagar e adicione-o de novo."});
  EXPECT_EQ(pagamentos(), "");
  EXPECT_EQ(rotulo(*t, "lblFaltaPagar"), "59,90");

  digitar(*t, 0, "60");
  EXPECT_FALSE(t->isVisible());
  EXPECT_EQ(coluna(*v, "VEN_STATUS || ':' || cast(VEN_TOTAL * 100 as integer)"), "F:5990");
  EXPECT_EQ(v->CONSUMO->ITENS_CONSUMO.size(), 3u);
  EXPECT_EQ(statusPedido(pedido->CON_ID), "F");
}

// The order was cancelled while this station's screen was open on it, its
// first payment taken: the next payment is not stored, both are handed back,
// and the order's sale is not finished.
TEST_F(TelaPagamento, PagamentoDePedidoCanceladoEDevolvido) {
  configurar("RAMO_ATUACAO = 'R'");
  auto pedido = pedidoSalvo(0);
  pedido->modoBALCAO = true;
  auto v = restaurante(*pedido);
  auto t = tela(*v);
  digitar(*t, 0, "10");
  TModelConsumo(pedido->CON_ID).deleteConsumo(0);

  log_.clear();
  digitar(*t, 0, "45");
  EXPECT_FALSE(t->isVisible());
  EXPECT_EQ(log_, Log{"msg:O pedido " + std::to_string(pedido->CON_ID) +
                      " foi cancelado.\nEste pagamento não foi registrado: devolva ao cliente R$ 45,00 (Dinheiro).\nOs "
                      "pagamentos recebidos antes nesta tela não contam em nenhum fechamento: devolva ao cliente R$ "
                      "10,00 (Dinheiro)."});
  EXPECT_EQ(pagamentos(), "0:91:1000:");
  EXPECT_EQ(vendas(), "");
  EXPECT_EQ(statusPedido(pedido->CON_ID), "C");
}

// The order's sale went on at another station and was finished there while
// this screen stayed open on it: the money typed here is not stored against
// the order, the cashier is told to hand it back, and the row stays as the
// other station left it.
TEST_F(TelaPagamento, PagamentoDeVendaFinalizadaEmOutroCaixaEDevolvido) {
  configurar("RAMO_ATUACAO = 'R'");
  const int outroCaixa = segundoCaixa();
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

// This station's hold of table 3's tab ran out (it stopped answering) and the
// other station took the tab up: the payment typed here is not stored, and
// the cashier reads which station has the tab and what to hand back.
TEST_F(TelaPagamento, PagamentoDeMesaQueOutroCaixaAssumiuEDevolvido) {
  configurar("RAMO_ATUACAO = 'R'");
  const int outroCaixa = segundoCaixa();
  auto pedido = pedidoSalvo(3);
  auto aqui = TModelVenda::abrirVendaConsumo(pedido->CON_ID, caixa_);
  aqui->CONSUMO = pedido.get();
  aqui->totalizarVenda();
  auto t = tela(*aqui);
  executar("update CONSUMO set CON_FECHAMENTO_ATE = dateadd(-1 second to current_timestamp) where CON_ID = " +
           std::to_string(pedido->CON_ID));
  auto ali = TModelVenda::abrirVendaConsumo(pedido->CON_ID, outroCaixa);

  log_.clear();
  digitar(*t, 0, "50");
  EXPECT_FALSE(t->isVisible());
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_TRUE(log_[0].starts_with("msg:O pedido " + std::to_string(pedido->CON_ID) +
                                  " está sendo finalizado no caixa Balcão: "))
      << log_[0];
  EXPECT_TRUE(log_[0].ends_with("\nEste pagamento não foi registrado: devolva ao cliente R$ 50,00 (Dinheiro)."))
      << log_[0];
  EXPECT_EQ(contar("VENDAS_PGTOS"), 0);
  EXPECT_EQ(statusPedido(pedido->CON_ID), "A");
}

// Table 2's tab is on this station's screen, not yet stored, when the other
// station closes it and finishes its own sale of the order, with or without
// an NFC-e: the payment typed here is handed back, and the cashier is told
// which station finished the order, and with which NFC-e.
TEST_F(TelaPagamento, PagamentoDePedidoFinalizadoEmOutroCaixaDizOCaixa) {
  configurar("RAMO_ATUACAO = 'R'");
  const int outroCaixa = segundoCaixa();
  for (const bool fiscal : {false, true}) {
    SCOPED_TRACE(fiscal ? "with NFC-e" : "without NFC-e");
    auto pedido = pedidoSalvo(2);
    auto aqui = restaurante(*pedido);
    auto t = tela(*aqui);
    auto ali = TModelVenda::abrirVendaConsumo(pedido->CON_ID, outroCaixa);
    TModelConsumo pedidoAli(pedido->CON_ID);
    ali->CONSUMO = &pedidoAli;
    ali->totalizarVenda();
    ASSERT_TRUE(ali->preFinalizaVenda(outroCaixa));
    pagar(*ali, ali->VEN_TOTAL);
    if (fiscal) {
      ASSERT_TRUE(ali->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
    } else {
      ASSERT_TRUE(ali->finalizarVenda()) << ali->motivoDaRecusa();
    }

    log_.clear();
    digitar(*t, 0, "40");
    EXPECT_FALSE(t->isVisible());
    EXPECT_EQ(log_, Log{"msg:O pedido " + std::to_string(pedido->CON_ID) + " já foi finalizado na venda " + id(*ali) +
                        " no caixa Balcão " +
                        (fiscal ? "com a NFC-e 1 (chave " + std::string(OrvaFalso::kChave) + ")" : "sem NFC-e") +
                        ".\nEste pagamento não foi registrado: devolva ao cliente R$ 40,00 (Dinheiro)."});
    EXPECT_EQ(valor("select count(*) from VENDAS_PGTOS where VEN_PG_CONSUMO = " + std::to_string(pedido->CON_ID)), "1");
  }
}

// The other station closed the cash register while this one was selling: no
// payment is taken into no closing. The screen says so before anything is
// stored and stays open, nothing of the sale changes, and once the register
// is open again the same screen takes the payment and finishes the sale in
// the new session. In fiscal mode no NFC-e is issued meanwhile.
TEST_F(TelaPagamento, CaixaFechadoEmOutroCaixaRecusaOPagamento) {
  for (const char* modo : {"N", "F"}) {
    SCOPED_TRACE(modo);
    configurar(std::string("MODO_VENDA = '") + modo + "'");
    roteiro_.chamadas.clear();
    auto v = venda();
    auto t = tela(*v);
    executar("update CONTROLE_CAIXA set CONT_STATUS = 'F'");
    const std::string antes = vendas() + " | " + linhasVenda() + " | " + movimentos();

    log_.clear();
    digitar(*t, 0, "42,5");
    EXPECT_TRUE(t->isVisible());
    EXPECT_EQ(log_, Log{"msg:" + textoPagamentoSemCaixa() +
                        "\nEste pagamento não foi registrado: devolva ao cliente R$ 42,50 (Dinheiro)."});
    EXPECT_EQ(roteiro_.chamadas, Log{}) << "no NFC-e for a sale that is not finished";
    EXPECT_EQ(coluna(*v, "VEN_STATUS || ':' || coalesce(VEN_NFCE_NSU, 0)"), "A:0");
    EXPECT_EQ(vendas() + " | " + linhasVenda() + " | " + movimentos(), antes);
    EXPECT_EQ(valor("select count(*) from VENDAS_PGTOS where VEN_PG_VENDA = " + id(*v)), "0");

    abrirSessao();
    const std::string sessao = valor("select CONT_ID from CONTROLE_CAIXA where CONT_STATUS = 'A'");
    log_.clear();
    digitar(*t, 0, "42,5");
    EXPECT_FALSE(t->isVisible()) << ::testing::PrintToString(log_);
    EXPECT_EQ(coluna(*v, "VEN_STATUS || ':' || VEN_CONTROLE_CX"), "F:" + sessao);
    EXPECT_EQ(valor("select VEN_PG_CONTROLE_CX from VENDAS_PGTOS where VEN_PG_VENDA = " + id(*v)), sessao);
  }
}

// Mesa 1, ÁGUA 6,00 and its 10 %: 6,50 on a card leaves 0,10 due. Waiving
// the charge would leave the card above the total, the difference paid out
// of the drawer as change: refused, with the road, and nothing changes; the
// sale finishes with no change. Taking the card payment out first lets the
// waiver through. So too an addition undone on leaving the screen.
TEST_F(TelaPagamento, TotalAbaixoDoPagoEmCartaoERecusadoSemTroco) {
  configurar("RAMO_ATUACAO = 'R', TAXA_SERVICO = 10");
  produtoVarejo(35, "ÁGUA", 6);
  const struct {
    const char* nome;
    int linha;  // the card's row on the grid
  } cartoes[] = {{"Cartão", 1}, {"Débito", 2}};
  int mesa = 1;
  for (const auto& c : cartoes) {
    SCOPED_TRACE(c.nome);
    TModelConsumo novo;
    novo.CON_MESA_FK = mesa++;
    novo.addItensConsumo(35, 1);
    ASSERT_TRUE(novo.saveConsumo());
    TModelConsumo pedido(novo.CON_ID);
    auto v = TModelVenda::abrirVendaConsumo(pedido.CON_ID, caixa_);
    v->CONSUMO = &pedido;
    v->totalizarVenda();
    auto t = tela(*v);
    EXPECT_EQ(rotulo(*t, "lblTotal"), "6,60");
    digitar(*t, c.linha, "6,5");
    EXPECT_EQ(rotulo(*t, "lblFaltaPagar"), "0,10");

    log_.clear();
    QTest::mouseClick(t->findChild<QPushButton*>("btnAbonarTaxa"), Qt::LeftButton);
    ASSERT_EQ(log_.size(), 2u);
    EXPECT_EQ(log_[1],
              std::string("msg:Forma de pagamento não permite troco! O total passaria a R$ 6,00, abaixo do que "
                          "já foi pago em forma que não dá troco (R$ 6,50 (") +
                  c.nome +
                  ")): a diferença sairia da gaveta como troco. Nada foi alterado. Remova antes esse "
                  "pagamento (Remover Pagamento), faça a alteração e receba-o de novo com o valor que falta.");
    EXPECT_EQ(rotulo(*t, "lblTotal"), "6,60");
    EXPECT_EQ(rotulo(*t, "lblFaltaPagar"), "0,10");

    // The road: the card handed back, the charge waived, the card again.
    t->selecionarForma(c.linha);
    QTest::mouseClick(t->findChild<QPushButton*>("btnRemoverPagamento"), Qt::LeftButton);
    QTest::mouseClick(t->findChild<QPushButton*>("btnAbonarTaxa"), Qt::LeftButton);
    EXPECT_EQ(rotulo(*t, "lblTotal"), "6,00");
    log_.clear();
    digitar(*t, c.linha, "6");
    EXPECT_FALSE(t->isVisible());
    for (const std::string& l : log_) EXPECT_EQ(l.find("TROCO"), std::string::npos) << l;
    EXPECT_EQ(valor("select VEN_STATUS || ':' || cast(VEN_TOTAL * 100 as integer) from VENDAS where VEN_CONSUMO = " +
                    std::to_string(pedido.CON_ID)),
              "F:600");
  }

  // A retail sale of 42,50 with 1,00 added, 43,00 on the card: the addition
  // undone on leaving would leave the card above the total.
  configurar("RAMO_ATUACAO = 'V', TAXA_SERVICO = 0");
  auto v = venda();
  ASSERT_TRUE(v->setAcrescimo(1));
  auto t = tela(*v);
  digitar(*t, 2, "43");
  log_.clear();
  QTest::keyClick(t->campoValor(), Qt::Key_Escape);
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_EQ(log_[0], "msg:Valor de Acréscimo ou Desconto serão zerados!");
  EXPECT_NE(log_[1].find("msg:Forma de pagamento não permite troco! O total passaria a R$ 42,50"), std::string::npos);
  EXPECT_TRUE(t->isVisible());
  EXPECT_DOUBLE_EQ(v->VEN_TOTAL, 43.5);
}

// The authority denies the NFC-e: the screen names the denial, and nothing is
// issued offline under the number the denial spent.
TEST_F(TelaPagamento, NFCeDenegadaEDitaENaoVaiParaContingencia) {
  configurar("MODO_VENDA = 'F'");
  roteiro_.statusOnline = 110;
  roteiro_.msgOnline = "Uso Denegado : Irregularidade fiscal do emitente";
  auto v = venda();
  auto t = tela(*v);
  log_.clear();
  digitar(*t, 0, "42,5");
  EXPECT_EQ(roteiro_.chamadas, (Log{"conferir", "create NORMAL", "enviar"}));
  EXPECT_EQ(log_, Log{"msg:A SEFAZ denegou o uso da NFC-e desta venda (110 - Uso Denegado : Irregularidade fiscal do "
                      "emitente): ela não é emitida em contingência nem enviada de novo."});
  EXPECT_EQ(coluna(*v, "VEN_STATUS || ':' || VEN_NFCE_STATUS"), "A:110");
}

// The register is closed at the other station while the authority answers:
// the authorised NFC-e is kept for the sale, never issued again offline nor
// sent again, and the sale is finished with it once the register is open.
TEST_F(TelaPagamento, NFCeAutorizadaComCaixaFechadoNaoEEmitidaDeNovo) {
  configurar("MODO_VENDA = 'F'");
  auto v = venda();
  auto t = tela(*v);
  roteiro_.aoEnviar = [] { executar("update CONTROLE_CAIXA set CONT_STATUS = 'F'"); };
  log_.clear();
  digitar(*t, 0, "42,5");
  roteiro_.aoEnviar = nullptr;
  EXPECT_TRUE(t->isVisible());
  EXPECT_EQ(roteiro_.chamadas, (Log{"conferir", "create NORMAL", "enviar"}));
  // The authorised NFC-e is named, with its key: the sale is never cancelled nor issued again.
  EXPECT_EQ(log_, Log{"msg:A venda não foi finalizada: O caixa está fechado (outro caixa pode tê-lo fechado): uma "
                      "venda finalizada agora não entraria em nenhum fechamento. Abra o caixa e finalize a venda "
                      "novamente.\nA NFC-e nº 1 da venda " +
                      id(*v) + " (chave " + OrvaFalso::kChave +
                      ", protocolo 12626000000000042) está autorizada pela SEFAZ: a venda não é cancelada nem emitida "
                      "de novo, e o DANFCE sai quando ela for gravada (ao finalizar de novo, ou na próxima venda "
                      "deste caixa)."});
  EXPECT_EQ(vendas(), id(*v) + ":A:0");

  abrirSessao();
  QTest::mouseClick(botao(*t), Qt::LeftButton);
  EXPECT_FALSE(t->isVisible());
  EXPECT_EQ(roteiro_.chamadas, (Log{"conferir", "create NORMAL", "enviar"}));
  EXPECT_EQ(coluna(*v, "VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_CHAVE"),
            "F:100:" + std::string(OrvaFalso::kChave));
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
