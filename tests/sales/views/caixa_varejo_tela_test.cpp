// The retail checkout on the sale's database: quantities, scale labels and
// barcodes typed into the code field, the function keys with and without a
// sale in progress, the search opened by a letter, and the rights that an
// authorising login grants for one action.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "platform/number_format.h"
#include "sales/views/edit_calculadora.h"
#include "sales/views/view_caixa_varejo.h"
#include "sales/views/view_pagamento_pdv.h"
#include "tests/sales/views/telas_venda.h"
#include "ui/aberturas.h"

namespace talvora::sales::teste {
namespace {

using Log = std::vector<std::string>;

class TelaCaixaVarejo : public TelasVenda {
 protected:
  void SetUp() override {
    TelasVenda::SetUp();
    configurar("QUANTIDADE_DIGITOS_BAL = 4");
    produtoVarejo(850, "ARROZ", 5);
    produtoVarejo(457, "QUEIJO", 15);
    produtoVarejo(31, "LEITE", 4, "7891000100103");
    produtoVarejo(32, "BRINDE", 0);
  }
  void TearDown() override {
    app::registrarAbridor("abrirLogin", {});
    TelasVenda::TearDown();
  }
  static std::unique_ptr<TviewCaixaVarejo> tela() {
    auto t = std::make_unique<TviewCaixaVarejo>(nullptr);
    t->show();
    QApplication::setActiveWindow(t.get());
    t->campoCodigo()->setFocus();
    return t;
  }
  static void digitar(TviewCaixaVarejo& t, const QString& texto, bool enter = true) {
    QTest::keyClicks(foco(t), texto);
    if (enter) tecla(t, Qt::Key_Return);
  }
  // The key goes where the focus is, as a user's would.
  static void tecla(TviewCaixaVarejo& t, Qt::Key k) { QTest::keyClick(foco(t), k); }
  // The focused control, once the screen is the active window again after a
  // modal window it opened.
  static QWidget* foco(TviewCaixaVarejo& t) {
    if (!QApplication::focusWidget()) {
      QApplication::setActiveWindow(&t);
      QApplication::processEvents();
    }
    return QApplication::focusWidget() ? QApplication::focusWidget() : &t;
  }
  // A character QTest cannot type.
  static void caractere(TviewCaixaVarejo& t, const QString& c) {
    QKeyEvent e(QEvent::KeyPress, 0, Qt::NoModifier, c);
    QApplication::sendEvent(foco(t), &e);
  }
  static QString rotulo(QWidget& t, const char* nome) { return t.findChild<QLabel*>(nome)->text(); }
  // "product:quantity:price" of the sale's lines.
  static std::string linhas(const TviewCaixaVarejo& t) {
    std::string s;
    if (!t.venda()) return s;
    for (const auto& i : t.venda()->LISTA_PRODUTOS)
      s += (s.empty() ? "" : ";") + std::to_string(i.ITE_PROD_FK) + ":" + FloatToStr(i.ITE_VEN_QTD) + ":" +
           FloatToStr(i.ITE_VEN_PRECO);
    return s;
  }
  // `valor` in cash on the payment screen, with "Adicionar Pagamento".
  static void pagarEmDinheiro(TviewPagamentoPDV& p, const QString& valor) {
    p.selecionarForma(0);
    p.campoValor()->setFocus();
    p.campoValor()->selectAll();
    QTest::keyClicks(p.campoValor(), valor);
    QTest::mouseClick(p.findChild<QPushButton*>("btnAdicionarPagamento"), Qt::LeftButton);
  }
  // Presses `k` and answers which modal window it opened, closing it ("" when none).
  static std::string modalDe(TviewCaixaVarejo& t, Qt::Key k) {
    std::string aberta;
    QWidget* alvo = foco(t);
    QTimer vigia;
    vigia.setInterval(0);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
      if (auto* m = qobject_cast<QDialog*>(QApplication::activeModalWidget()); m && m != &t) {
        aberta = m->objectName().toStdString();
        m->reject();
      }
    });
    vigia.start();
    QTest::keyClick(alvo, k);
    QApplication::processEvents();
    return aberta;
  }
};

TEST_F(TelaCaixaVarejo, QuantidadeEtiquetaDeBalancaECodigoDeBarras) {
  auto t = tela();
  EXPECT_EQ(rotulo(*t, "lblStatus"), "CAIXA LIVRE");
  EXPECT_EQ(rotulo(*t, "lblCaixa"), "Frente");
  digitar(*t, "3*850");
  EXPECT_EQ(linhas(*t), "850:3:5");
  EXPECT_EQ(rotulo(*t, "lblQuantidade"), "1");
  EXPECT_EQ(rotulo(*t, "lblUltimaQtd"), "3 x ");
  EXPECT_EQ(rotulo(*t, "lblStatus"), "CAIXA EM VENDA");

  digitar(*t, "2045700007506");
  EXPECT_EQ(linhas(*t), "850:3:5;457:0,5:15");
  EXPECT_EQ(rotulo(*t, "lblTotalItem"), "7,50");
  EXPECT_EQ(rotulo(*t, "lblQuantidade"), "1");

  digitar(*t, "2045700007507");
  EXPECT_EQ(log_, Log{"box:Digito verificador do código EAN13 inválido!"});
  EXPECT_EQ(linhas(*t), "850:3:5;457:0,5:15");

  log_.clear();
  t->campoCodigo()->clear();
  digitar(*t, "7891000100103");
  digitar(*t, "999");
  digitar(*t, "1,5");
  EXPECT_EQ(log_, Log{"msg:Nenhum produto encontrado!"});
  EXPECT_EQ(linhas(*t), "850:3:5;457:0,5:15;31:1:4");
  EXPECT_EQ(t->campoCodigo()->text(), "1,5") << "a code that is no whole number does nothing";
  EXPECT_EQ(rotulo(*t, "lblTotalPagar"), "R$ 26,50");
  EXPECT_EQ(rotulo(*t, "lblVolume"), "003");

  // Delete asks for the selected line, here the last one sold.
  t->campoCodigo()->clear();
  respostas_ = {true};
  tecla(*t, Qt::Key_Delete);
  EXPECT_EQ(log_.back(), "?Deseja cancelar o item :LEITE");
  EXPECT_EQ(linhas(*t), "850:3:5;457:0,5:15");
  EXPECT_EQ(t->gradeItens()->rowCount(), 2);
}

// Each scan compares the product's stock as the movements stand then, those
// another station wrote since the last scan included, with its minimum.
TEST_F(TelaCaixaVarejo, EstoqueMinimoSegueOsMovimentosDeCadaLeitura) {
  executar("update PRODUTO set PROD_QTD_MIN = 5 where PROD_ID = 850");
  auto movimento = [](int qtd) {
    executar("insert into MOVIMENTACAO_ESTOQUE (PRODUTO, DATA, QTD_MOV, TIPO_MOVIM) values (850, current_date, " +
             std::to_string(qtd) + (qtd > 0 ? ", 1)" : ", 2)"));
  };
  auto t = tela();
  auto* imagem = t->findChild<QLabel*>("imgEstoqueMinimo");
  const struct {
    int movimento;
    bool abaixo;
  } leituras[] = {{10, false}, {-7, true}, {10, false}, {-20, true}};
  for (const auto& l : leituras) {
    movimento(l.movimento);
    digitar(*t, "850");
    EXPECT_EQ(!imagem->isHidden(), l.abaixo) << "after a movement of " << l.movimento;
  }
  digitar(*t, "457");
  EXPECT_TRUE(imagem->isHidden()) << "a product without a minimum";
}

TEST_F(TelaCaixaVarejo, F5PagaEUmaFalhaFiscalDeixaAVendaEmAndamento) {
  auto t = tela();
  tecla(*t, Qt::Key_F5);
  EXPECT_EQ(log_, Log{});
  digitar(*t, "32");
  tecla(*t, Qt::Key_F5);
  EXPECT_EQ(log_, Log{"msg:Valor do subtotal está zerado!"});
  log_.clear();

  configurar("MODO_VENDA = 'F'");
  roteiro_.statusOnline = 204;
  roteiro_.statusOffline = 0;
  digitar(*t, "850");
  quandoAbrir<TviewPagamentoPDV>([](TviewPagamentoPDV& p) { pagarEmDinheiro(p, "10"); });
  tecla(*t, Qt::Key_F5);
  ASSERT_NE(t->venda(), nullptr) << "the sale stays in progress";
  EXPECT_EQ(t->venda()->VEN_STATUS, "A");
  EXPECT_EQ(rotulo(*t, "lblStatus"), "CAIXA EM VENDA");
  const int venId = t->venda()->VEN_ID;
  EXPECT_EQ(pagamentos(), std::to_string(venId) + ":91:1000:");

  // F5 again: already paid, nothing negative due; F1 and "Adicionar
  // Pagamento" finish it without NFC-e once the operator agrees.
  std::string falta;
  quandoAbrir<TviewPagamentoPDV>([&](TviewPagamentoPDV& p) {
    falta = p.findChild<QLabel*>("lblFaltaPagar")->text().toStdString();
    QTest::keyClick(p.campoValor(), Qt::Key_F1);
    QTest::mouseClick(p.findChild<QPushButton*>("btnAdicionarPagamento"), Qt::LeftButton);
  });
  tecla(*t, Qt::Key_F5);
  EXPECT_EQ(falta, "0,00");
  EXPECT_EQ(t->venda(), nullptr);
  EXPECT_EQ(rotulo(*t, "lblStatus"), "CAIXA LIVRE");
  EXPECT_EQ(vendas(), std::to_string(venId) + ":F:0");
  EXPECT_EQ(linhasVenda(), std::to_string(venId) + ":32:1:0;" + std::to_string(venId) + ":850:1:0");
}

// Every figure shown for a line is the sale's own value of it (a tie goes to
// the even cent), so the lines add up to what is charged.
TEST_F(TelaCaixaVarejo, AsLinhasMostramOValorQueAVendaCobra) {
  produtoVarejo(40, "PAO", 3.33);
  produtoVarejo(41, "QUEIJO RALADO", 5.17);
  auto t = tela();
  const struct {
    const char* digitado;
    const char* total;  // quantity × price 8,325 and 2,585: ties
  } casos[] = {{"2,5*40", "8,32"}, {"0,5*41", "2,58"}};
  for (int i = 0; i < 2; ++i) {
    digitar(*t, casos[i].digitado);
    EXPECT_EQ(rotulo(*t, "lblTotalItem"), casos[i].total) << casos[i].digitado;
    EXPECT_EQ(t->gradeItens()->item(i, 4)->text(), casos[i].total) << casos[i].digitado;
  }
  EXPECT_EQ(rotulo(*t, "lblTotalPagar"), "R$ 10,90");
}

// A lone station whose session another station closed while its sale was
// being paid: the payment is refused, the cashier leaves keeping the sale,
// opens the register, and the sale comes back with its lines and payment.
TEST_F(TelaCaixaVarejo, VendaGuardadaQuandoOutroCaixaFechaOCaixaEVoltaDepoisDaAbertura) {
  abrirSessao();
  const std::string primeira = valor("select CONT_ID from CONTROLE_CAIXA where CONT_STATUS = 'A'");
  auto t = tela();
  digitar(*t, "3*850");
  const auto pagar = [](const char* valor) {
    return [valor](TviewPagamentoPDV& p) {
      p.selecionarForma(0);
      p.campoValor()->setFocus();
      p.campoValor()->selectAll();
      QTest::keyClicks(p.campoValor(), valor);
      QTest::mouseClick(p.findChild<QPushButton*>("btnAdicionarPagamento"), Qt::LeftButton);
      if (p.isVisible()) p.reject();
    };
  };
  quandoAbrir<TviewPagamentoPDV>(pagar("5"));
  tecla(*t, Qt::Key_F5);
  ASSERT_NE(t->venda(), nullptr);
  const std::string venda = std::to_string(t->venda()->VEN_ID);
  executar("update CONTROLE_CAIXA set CONT_STATUS = 'F'");
  quandoAbrir<TviewPagamentoPDV>(pagar("10"));
  tecla(*t, Qt::Key_F5);
  EXPECT_EQ(pagamentos(), venda + ":91:500:");

  log_.clear();
  t->findChild<QPushButton*>("btnSair")->click();
  EXPECT_FALSE(t->isVisible());
  EXPECT_EQ(log_, Log{"?O caixa está fechado (outro caixa pode tê-lo fechado). A venda " + venda +
                      " fica aberta, com os itens e os pagamentos recebidos: abra o caixa, e ela volta quando a Venda "
                      "Varejo for aberta de novo neste caixa. Sair?"});
  t.reset();
  EXPECT_EQ(linhasVenda(), venda + ":850:3:0");

  TModelControleCaixa caixa;
  ASSERT_TRUE(caixa.abrirCaixa(0));
  const std::string segunda = valor("select CONT_ID from CONTROLE_CAIXA where CONT_STATUS = 'A'");
  log_.clear();
  t = tela();
  ASSERT_NE(t->venda(), nullptr);
  EXPECT_EQ(std::to_string(t->venda()->VEN_ID), venda);
  EXPECT_EQ(linhas(*t), "850:3:5");
  EXPECT_EQ(log_, Log{"msg:A venda " + venda +
                      " continua aberta, com os pagamentos recebidos (R$ 5,00 (Dinheiro)), porque o caixa foi fechado "
                      "enquanto ela era feita. Finalize-a (F5); se o cliente desistiu, cancele-a (F6): os pagamentos "
                      "são devolvidos."});
  quandoAbrir<TviewPagamentoPDV>(pagar("10"));
  tecla(*t, Qt::Key_F5);
  EXPECT_EQ(t->venda(), nullptr);
  EXPECT_EQ(valor("select VEN_STATUS || ':' || VEN_CONTROLE_CX from VENDAS where VEN_ID = " + venda), "F:" + segunda);
  EXPECT_EQ(linhasVenda(), venda + ":850:3:0");
  EXPECT_EQ(valor("select list(VEN_PG_CONTROLE_CX || ':' || cast(VEN_PG_VALOR as integer)) from VENDAS_PGTOS"),
            primeira + ":5," + segunda + ":10");
}

// F6 on a sale the payment screen took part of: the cashier is told which
// sale and what to hand back, since its payments count in no closing.
TEST_F(TelaCaixaVarejo, F6DeVendaComPagamentoDizOQueDevolver) {
  auto t = tela();
  digitar(*t, "3*850");
  quandoAbrir<TviewPagamentoPDV>([](TviewPagamentoPDV& p) {
    pagarEmDinheiro(p, "5");
    p.reject();
  });
  tecla(*t, Qt::Key_F5);
  ASSERT_NE(t->venda(), nullptr);
  const std::string venda = std::to_string(t->venda()->VEN_ID);
  log_.clear();
  respostas_ = {true};
  tecla(*t, Qt::Key_F6);
  EXPECT_EQ(log_, (Log{"?Deseja cancelar a venda?",
                       "msg:A venda " + venda +
                           " foi cancelada e os pagamentos dela não contam em nenhum fechamento: devolva ao cliente "
                           "R$ 5,00 (Dinheiro)."}));
  EXPECT_EQ(valor("select list(VEN_STATUS) from VENDAS"), "C");
  TModelControleCaixa sessao;
  ASSERT_TRUE(sessao.isCaixaAberto());
  EXPECT_TRUE(sessao.getFormasFechamento(sessao.CONT_ID).empty());
}

TEST_F(TelaCaixaVarejo, TeclasDeFuncaoComESemVendaEmAndamento) {
  abrirSessao();
  auto t = tela();
  EXPECT_EQ(modalDe(*t, Qt::Key_F9), "viewControleCaixa");
  EXPECT_EQ(modalDe(*t, Qt::Key_F12), "viewListaVendas");
  digitar(*t, "850");
  for (Qt::Key k : {Qt::Key_F9, Qt::Key_F10, Qt::Key_F11, Qt::Key_F12}) EXPECT_EQ(modalDe(*t, k), "") << "key " << k;
  EXPECT_EQ(log_, Log{});

  // With no session F11 asks to close, which the sale in progress stops
  // unless the cashier keeps it for the register to be opened.
  executar("delete from CONTROLE_CAIXA");
  respostas_ = {false};
  EXPECT_EQ(modalDe(*t, Qt::Key_F11), "");
  EXPECT_EQ(log_, Log{"?" + textoVendaDeixadaParaOCaixa(*t->venda())});
  EXPECT_TRUE(t->isVisible());

  // F6 cancels the sale after asking.
  log_.clear();
  respostas_ = {true};
  tecla(*t, Qt::Key_F6);
  EXPECT_EQ(log_, Log{"?Deseja cancelar a venda?"});
  EXPECT_EQ(t->venda(), nullptr);
  EXPECT_EQ(valor("select list(VEN_STATUS) from VENDAS"), "C");
  t->findChild<QPushButton*>("btnSair")->click();
  EXPECT_FALSE(t->isVisible());
}

// A sale whose NFC-e the authority took and has not answered (105) stays as
// it went: the checkout sells nothing more into it and removes no line, the
// payment screen stays fiscal, leaving keeps it open, the checkout shows it
// again at once when opened, and the authority's authorisation finishes it.
TEST_F(TelaCaixaVarejo, AVendaQueAguardaASEFAZFicaComoFoiEnviadaEVoltaAoAbrir) {
  configurar("MODO_VENDA = 'F'");
  roteiro_.chaveDoEnvio = OrvaFalso::kChave;
  roteiro_.semResposta = true;
  auto t = tela();
  digitar(*t, "850");
  quandoAbrir<TviewPagamentoPDV>([](TviewPagamentoPDV& p) {
    pagarEmDinheiro(p, "5");
    p.reject();
  });
  tecla(*t, Qt::Key_F5);
  ASSERT_NE(t->venda(), nullptr);
  ASSERT_TRUE(t->venda()->nfceAguardandoResposta());
  const std::string venda = std::to_string(t->venda()->VEN_ID);
  const auto selada = [&](const std::string& linha) {
    return linha.starts_with("msg:A NFC-e nº 1 da venda " + venda) &&
           linha.find("aguarda a resposta") != std::string::npos;
  };
  log_.clear();
  digitar(*t, "457");
  tecla(*t, Qt::Key_Delete);
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_TRUE(selada(log_[0]) && selada(log_[1])) << log_[0] << "\n" << log_[1];
  EXPECT_EQ(linhas(*t), "850:1:5");
  EXPECT_EQ(t->gradeItens()->rowCount(), 1);

  // F5: the payment screen is fiscal and stays so; "Adicionar Pagamento"
  // asks the authority first (still no answer).
  roteiro_.erroConsulta = "Tempo esgotado";
  log_.clear();
  std::string titulo, modo;
  quandoAbrir<TviewPagamentoPDV>([&](TviewPagamentoPDV& p) {
    QTest::keyClick(p.campoValor(), Qt::Key_F1);
    titulo = p.windowTitle().toStdString();
    modo = TviewPagamentoPDV::modo().toStdString();
    QTest::mouseClick(p.findChild<QPushButton*>("btnAdicionarPagamento"), Qt::LeftButton);
    p.reject();
  });
  tecla(*t, Qt::Key_F5);
  EXPECT_EQ(titulo, "Fechamento PDV");
  EXPECT_EQ(modo, "FISCAL");
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_TRUE(selada(log_[0])) << log_[0];
  EXPECT_NE(log_[1].find("a consulta não teve resposta: Tempo esgotado"), std::string::npos) << log_[1];
  EXPECT_EQ(vendas(), venda + ":A:1");

  // Leaving keeps it open, as the program's restart finds it.
  log_.clear();
  t->findChild<QPushButton*>("btnSair")->click();
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0], "?A venda " + venda +
                         " fica aberta, com os itens e os pagamentos recebidos, porque a NFC-e nº 1 dela foi enviada à "
                         "SEFAZ e aguarda a resposta: ela volta quando a Venda Varejo for aberta de novo neste caixa. "
                         "Sair?");
  EXPECT_FALSE(t->isVisible());
  t.reset();

  log_.clear();
  roteiro_.documento = {true, {{850, "ARROZ", 1, 5}}, 5, {{0, 5}}};
  auto reaberta = tela();
  ASSERT_NE(reaberta->venda(), nullptr);
  EXPECT_EQ(std::to_string(reaberta->venda()->VEN_ID), venda);
  EXPECT_EQ(linhas(*reaberta), "850:1:5");
  EXPECT_EQ(rotulo(*reaberta, "lblStatus"), "CAIXA EM VENDA");
  EXPECT_EQ(rotulo(*reaberta, "lblTotalPagar"), "R$ 5,00");
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_TRUE(log_[0].starts_with("msg:A venda " + venda +
                                  " continua aberta, com os itens e os pagamentos recebidos (R$ 5,00 (Dinheiro)).\nA "
                                  "NFC-e nº 1 da venda " +
                                  venda))
      << log_[0];

  // The authority holds it authorised: finishing again finishes it with it.
  roteiro_.erroConsulta.clear();
  log_.clear();
  quandoAbrir<TviewPagamentoPDV>([](TviewPagamentoPDV& p) {
    QTest::mouseClick(p.findChild<QPushButton*>("btnAdicionarPagamento"), Qt::LeftButton);
  });
  tecla(*reaberta, Qt::Key_F5);
  EXPECT_EQ(reaberta->venda(), nullptr);
  EXPECT_EQ(vendas(), venda + ":F:1");
  EXPECT_EQ(linhasVenda(), venda + ":850:1:0");
}

TEST_F(TelaCaixaVarejo, LetraAbrePesquisaEPontuacaoNaoFazNada) {
  auto t = tela();
  digitar(*t, "-", false);
  EXPECT_EQ(t->pagina(), 0);
  EXPECT_EQ(t->campoCodigo()->text(), "");
  digitar(*t, "a", false);
  EXPECT_EQ(t->pagina(), 2);
  EXPECT_EQ(t->campoPesquisa()->text(), "a");
  EXPECT_EQ(t->campoPesquisa()->cursorPosition(), 1);
  // Searching "ARR" and choosing the row puts its code in the code field.
  t->campoPesquisa()->clear();
  digitar(*t, "ARR");
  tecla(*t, Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), t->gradePesquisa());
  tecla(*t, Qt::Key_Return);
  EXPECT_EQ(t->pagina(), 0);
  EXPECT_EQ(t->campoCodigo()->text(), "850");
  caractere(*t, "ƒ");
  EXPECT_EQ(t->campoCodigo()->text(), "850");
  digitar(*t, "b", false);
  tecla(*t, Qt::Key_Escape);
  EXPECT_EQ(t->pagina(), 0);
  EXPECT_EQ(QApplication::focusWidget(), t->campoCodigo());
}

TEST_F(TelaCaixaVarejo, LoginAutorizadorDevolveASessaoAoPrimeiroUsuario) {
  abrirSessao();
  executar("update PERFIL_ACESSO set REFORCO_CAIXA = '0000' where ID = 1");
  executar("insert into PERFIL_ACESSO (ID, DESCRICAO, PERFIL_ACESSO, REFORCO_CAIXA) values (2, 'GERENTE', '1111', '1111')");
  executar(
      "insert into USUARIOS (USU_ID, USU_NOME, USU_SENHA, USU_STATUS, USU_PERFIL) values (2, 'GERENTE', '1', 1, 2)");
  executar(
      "insert into USUARIOS (USU_ID, USU_NOME, USU_SENHA, USU_STATUS, USU_PERFIL) values (3, 'CAIXA2', '1', 1, 1)");
  struct Caso {
    const char* nome;
    int loga;  // 0: the login fails
    std::string aberta;
    Log log;
    int usuario;
  };
  const Caso casos[] = {
      {"granted", 2, "viewControleCaixa", {}, 1},
      {"refused", 3, "", {"msg:Acesso não permitido!"}, 3},
      {"failed login", 0, "", {"msg:Acesso não permitido!"}, 1},
  };
  for (const Caso& c : casos) {
    auto& brivel = app::TControllerBrivel::GetInstance();
    brivel.setUsuario(std::make_shared<app::TModelUsuario>(1));
    app::registrarAbridor("abrirLogin", [&c](QWidget*) {
      if (c.loga) app::TControllerBrivel::GetInstance().setUsuario(std::make_shared<app::TModelUsuario>(c.loga));
    });
    log_.clear();
    auto t = tela();
    EXPECT_EQ(modalDe(*t, Qt::Key_F9), c.aberta) << c.nome;
    EXPECT_EQ(log_, c.log) << c.nome;
    EXPECT_EQ(brivel.getUsuario()->USU_ID, c.usuario) << c.nome;
  }
}

}  // namespace
}  // namespace talvora::sales::teste
