// The cash-register session dialog on the complete-schema database: its pages,
// what each button stores and says, and the messages' countdown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sales/model_controle_caixa.h"
#include "sales/views/edit_calculadora.h"
#include "sales/views/view_controle_caixa.h"
#include "tests/sales/banco_vendas.h"
#include "tests/sales/tickets_caixa.h"
#include "ui/tick_timer.h"
#include "ui/view_informacao.h"

namespace talvora::sales::teste {
namespace {

// A timer that ticks only when the test says so.
class RelogioCaixa : public app::TickTimer {
 public:
  // The interval is ignored because time moves only through tique(). A second start replaces the
  // handler of the first.
  void start(int, std::function<void()> onTick) override {
    aoTique_ = std::move(onTick);
    ativo_ = true;
  }
  // Only the flag is cleared and the handler stays in place, so a handler may call stop() from
  // inside its own tick without destroying the function that is running.
  void stop() override { ativo_ = false; }
  bool isActive() const override { return ativo_; }
  // A tick on a stopped timer does nothing, so a test cannot make a message count that never
  // started or has already ended.
  void tique() {
    if (ativo_) aoTique_();
  }

 private:
  std::function<void()> aoTique_;
  bool ativo_ = false;
};

// The fixture replaces the ticket printer, the report printer and the timers. The printers and the
// message watcher write into the same log_, so comparing that one list checks what was printed,
// what was said and in which order.
class TelaControleCaixa : public BancoVendas {
 protected:
  void SetUp() override {
    BancoVendas::SetUp();
    setFabricaPrinterControleCaixa([this] { return std::make_unique<TicketGravador>(log_); });
    setFabricaPrinterFechamentoCX([this] { return std::make_unique<RelatorioGravador>(log_); });
    // The dialog code owns each timer it asks for and the fixture keeps only a raw pointer, to
    // tick it by hand. The previous factory is kept so that TearDown can put it back.
    anterior_ = app::setTickTimerFactory([this] {
      auto r = std::make_unique<RelogioCaixa>();
      relogios_.push_back(r.get());
      return r;
    });
  }
  void TearDown() override {
    // The three factories capture this fixture, so they must be gone before it is destroyed; a
    // later test would otherwise call into a dead object.
    app::setTickTimerFactory(anterior_);
    setFabricaPrinterControleCaixa({});
    setFabricaPrinterFechamentoCX({});
    BancoVendas::TearDown();
  }

  // Types `valor` into the page's value field and presses `botao`. Every
  // message the press shows is written into the log ("msg:" and its text) and
  // then closed: a counting one by ticking its timer, one that does not count
  // by its OK button ("sem contagem" is logged after its text).
  void pressionar(TviewControleCaixa& tela, const QString& valor, const char* botao) {
    EditCalculadora* campo = tela.campoValor();
    campo->setFocus();
    // Selecting all makes the typed text replace the zero the field starts with instead of being
    // added to it.
    campo->selectAll();
    QTest::keyClicks(campo, valor);
    comMensagens([&] { QTest::mouseClick(tela.findChild<QPushButton*>(botao), Qt::LeftButton); });
  }

  // A modal message runs its own event loop inside `acao`, so nothing after the press executes
  // until it closes. The zero-interval timer fires from within that loop and answers the message.
  // Several messages in one press are served one after another, and the watcher dies when this
  // returns.
  void comMensagens(const std::function<void()>& acao) {
    QTimer vigia;
    vigia.setInterval(0);
    QObject::connect(&vigia, &QTimer::timeout, [this] { atenderMensagem(); });
    vigia.start();
    acao();
  }

  void atenderMensagem() {
    auto* janela = qobject_cast<app::TviewInformacao*>(QApplication::activeModalWidget());
    // The watcher also fires when no message is up, or before it is visible; those rounds must
    // leave the log alone.
    if (!janela || !janela->isVisible()) return;
    log_.pedidos.push_back("msg:" + janela->findChild<QLabel*>("msgTexto")->text().toStdString());
    // The newest timer is taken as that of the message on screen. If it is not running, the
    // message is waiting for its button, and ticking it would never close it.
    RelogioCaixa& relogio = *relogios_.back();
    if (!relogio.isActive()) {
      log_.pedidos.push_back("sem contagem");
      janela->findChild<QPushButton*>("cxButton1")->click();
      return;
    }
    // Five seconds counted down, then the window closes at the next tick.
    for (int tique = 1; tique <= 5; ++tique) relogio.tique();
    EXPECT_TRUE(janela->isVisible()) << "closed before its five seconds";
    // The five ticks bring the count to its end with the window still up, and this sixth one has
    // to close it.
    relogio.tique();
    EXPECT_FALSE(janela->isVisible()) << "still open after its five seconds";
    // After a failed expectation the window is closed anyway; left open, it would keep the press
    // from returning and be logged again on every round.
    if (janela->isVisible()) janela->close();
  }

  // The window is made active because Qt gives keyboard focus only inside the active window, and
  // the tests check focus and send keys. The caller owns the dialog.
  static std::unique_ptr<TviewControleCaixa> tela(TOperacao tipo) {
    auto t = std::make_unique<TviewControleCaixa>(nullptr, tipo);
    t->show();
    QApplication::setActiveWindow(t.get());
    return t;
  }
  // Opens the session through the model, without the dialog. Tests clear the log afterwards so
  // that only their own press is compared. The id returned is the one the closing's ticket and
  // report entries carry.
  static int abrirSessao(double valor) {
    TModelControleCaixa cx;
    EXPECT_TRUE(cx.abrirCaixa(valor));
    EXPECT_TRUE(cx.isCaixaAberto());
    return cx.getControleCaixaID();
  }
  // Gives one "status:reforço:sangria" per session in CONT_ID order, joined by ";", and an empty
  // string when there is none. The opening amount counts as reforço: a session opened with 100
  // reads "A:100:0". The casts leave no cents, so tests using it keep to whole amounts.
  static std::string sessoes() {
    return valor(
        "select coalesce(list(CONT_STATUS || ':' || cast(CONT_VLOR_REFORCO as integer) || ':' || "
        "cast(CONT_VLOR_SANGRIA as integer), ';'), '') from (select * from CONTROLE_CAIXA order by CONT_ID)");
  }
  std::vector<std::string>& log() { return log_.pedidos; }

  TicketsGravados log_;

 private:
  app::TickTimerFactory anterior_;
  // Not owned: an entry is valid only while the window that asked for the timer lives, which is
  // why only the last one is used.
  std::vector<RelogioCaixa*> relogios_;
};

using Log = std::vector<std::string>;

TEST_F(TelaControleCaixa, CadaOperacaoMostraSuaPagina) {
  struct Caso {
    TOperacao tipo;
    const char* aba;
    const char* titulo;
    const char* rotulo;
    const char* botao;
    const char* textoBotao;
    bool centrado;
    const char* dica;  // what the amount holds, when the page says it
  };
  const Caso casos[] = {
      {TOperacao::Abertura, "Abertura do Caixa", "ABERTURA DE CAIXA", "Dinheiro", "btnAbrirCaixa", "ABRIR CAIXA", false,
       nullptr},
      // The closing compares with every payment method's takings: the page says to declare them all.
      {TOperacao::Fechamento, "Fechamento do Caixa  ", "FECHAMENTO DO CAIXA", "Total do CAIXA", "btnFecharCaixa",
       "FECHAR CAIXA", true,
       "Informe o total da sessão em todas as formas de pagamento: o dinheiro contado mais os comprovantes de cartão "
       "e das demais formas."},
      {TOperacao::Sangria, "Sangria", "SANGRIA DE CAIXA", "DINHEIRO", "btnSangria", "SANGRIA DE CAIXA", true, nullptr},
      {TOperacao::Reforco, "Reforço", "REFORÇO DE CAIXA", "DINHEIRO", "btnReforco", "REFORÇAR CAIXA", true, nullptr},
  };
  for (const Caso& c : casos) {
    auto t = tela(c.tipo);
    auto* paginas = t->findChild<QTabWidget*>("pgControle");
    ASSERT_NE(paginas, nullptr);
    // The tab bar is hidden, so the user cannot move to another operation; the tab's text still
    // tells which page the constructor chose.
    EXPECT_FALSE(paginas->tabBar()->isVisible()) << c.aba;
    EXPECT_EQ(paginas->tabText(paginas->currentIndex()).toStdString(), c.aba);
    QWidget* pagina = paginas->currentWidget();
    // Searched from the page and not from the dialog, because the dialog has another label with
    // this same name, checked further down.
    EXPECT_EQ(pagina->findChild<QLabel*>("lblTitulo")->text().toStdString(), c.titulo);
    EXPECT_EQ(pagina->findChild<QLabel*>("lblValor")->text().toStdString(), c.rotulo);
    auto* dica = pagina->findChild<QLabel*>("lblDica");
    // Works both ways: a page without an expected hint must not have the label at all.
    ASSERT_EQ(dica != nullptr, c.dica != nullptr) << c.aba;
    if (dica) {
      EXPECT_EQ(dica->text().toStdString(), c.dica);
      // Read whole: every line of it fits the height the dialog gives it.
      EXPECT_GE(dica->height(), dica->heightForWidth(dica->width())) << "the hint is cut";
    }
    auto* botao = pagina->findChild<QPushButton*>(c.botao);
    ASSERT_NE(botao, nullptr) << c.aba;
    EXPECT_EQ(botao->text().toStdString(), c.textoBotao);
    EditCalculadora* campo = t->campoValor();
    // The field handed out has to be the one on the visible page, otherwise the typing in the
    // other tests would land on a hidden page.
    ASSERT_EQ(campo->parentWidget(), pagina) << c.aba;
    EXPECT_EQ(campo->value(), 0) << c.aba;
    EXPECT_EQ(campo->hasFocus(), true) << c.aba;
    EXPECT_EQ(bool(campo->alignment() & Qt::AlignHCenter), c.centrado) << c.aba;
    EXPECT_EQ(t->windowTitle(), "Controle de Caixa");
    EXPECT_EQ(t->findChild<QLabel*>("lblTitulo")->text(), "Controle de Caixa");
    t->findChild<QPushButton*>("btnSair")->click();
    EXPECT_FALSE(t->isVisible()) << "X closes " << c.aba;
  }
  // Opening and leaving all four pages prints nothing and shows no message.
  EXPECT_TRUE(log().empty());
}

TEST_F(TelaControleCaixa, AberturaComZeroAbreEUmaSegundaAberturaNaoGravaNada) {
  auto t = tela(TOperacao::Abertura);
  pressionar(*t, "0", "btnAbrirCaixa");
  EXPECT_EQ(log(), (Log{"abertura:0.000000", "msg:Caixa aberto com sucesso!"}));
  EXPECT_FALSE(t->isVisible());
  EXPECT_EQ(sessoes(), "A:0:0");

  log().clear();
  auto outra = tela(TOperacao::Abertura);
  // 80 differs from the stored 0, so a second row or a changed amount would show in sessoes().
  pressionar(*outra, "80", "btnAbrirCaixa");
  EXPECT_EQ(log(), (Log{"msg:Caixa já está aberto."}));
  EXPECT_FALSE(outra->isVisible());
  EXPECT_EQ(sessoes(), "A:0:0");
}

TEST_F(TelaControleCaixa, ValorNegativoNaoEPermitidoEADialogoFica) {
  for (TOperacao tipo : {TOperacao::Abertura, TOperacao::Fechamento}) {
    // The closing gets an open session, so that its refusal is due to the value. The opening runs
    // first, while the table is still empty.
    if (tipo == TOperacao::Fechamento) abrirSessao(10);
    log().clear();
    auto t = tela(tipo);
    pressionar(*t, "-5", tipo == TOperacao::Abertura ? "btnAbrirCaixa" : "btnFecharCaixa");
    // "sem contagem" shows that this message waits for OK, while the other refusals in these tests
    // count down.
    EXPECT_EQ(log(), (Log{"msg:Valor não permitido!", "sem contagem"}));
    EXPECT_TRUE(t->isVisible());
    EXPECT_EQ(sessoes(), tipo == TOperacao::Abertura ? "" : "A:10:0");
  }
}

TEST_F(TelaControleCaixa, ReforcoESangria) {
  struct Caso {
    const char* nome;
    TOperacao tipo;
    const char* botao;
    bool sessao;
    const char* valor;
    Log log;
    bool fica;
    const char* sessoes;
  };
  // Reforço adds to the opening amount (100 + 50 gives "A:150:0"), while sangria is kept in its
  // own column (30 gives "A:100:30"). With no session the press logs nothing and the dialog stays.
  const Caso casos[] = {
      {"reforço de 0", TOperacao::Reforco, "btnReforco", true, "0", {"msg:Valor não informado!"}, true, "A:100:0"},
      {"sangria negativa", TOperacao::Sangria, "btnSangria", true, "-3", {"msg:Valor não informado!"}, true, "A:100:0"},
      {"reforço",
       TOperacao::Reforco,
       "btnReforco",
       true,
       "50",
       {"reforco:50.000000", "msg:Reforço realizado com sucesso!"},
       false,
       "A:150:0"},
      {"sangria",
       TOperacao::Sangria,
       "btnSangria",
       true,
       "30",
       {"sangria:30.000000", "msg:Sangria realizada com sucesso!"},
       false,
       "A:100:30"},
      {"reforço sem sessão", TOperacao::Reforco, "btnReforco", false, "50", {}, true, ""},
      {"sangria sem sessão", TOperacao::Sangria, "btnSangria", false, "50", {}, true, ""},
  };
  for (const Caso& c : casos) {
    // All cases share one database, so each starts without the session of the one before.
    executar("delete from CONTROLE_CAIXA");
    if (c.sessao) abrirSessao(100);
    log().clear();
    auto t = tela(c.tipo);
    pressionar(*t, c.valor, c.botao);
    EXPECT_EQ(log(), c.log) << c.nome;
    EXPECT_EQ(t->isVisible(), c.fica) << c.nome;
    EXPECT_EQ(sessoes(), c.sessoes) << c.nome;
  }
}

TEST_F(TelaControleCaixa, FechamentoImprimeTicketERelatorioAntesDaMensagem) {
  const int id = abrirSessao(100);
  log().clear();
  auto t = tela(TOperacao::Fechamento);
  // The dot separates thousands and the comma decimals, so this is 1234.5; the query below
  // multiplies by 10 to compare the half as the integer 12345.
  pressionar(*t, "1.234,5", "btnFecharCaixa");
  const std::string n = std::to_string(id);
  EXPECT_EQ(log(), (Log{"fechamento:" + n, "relatorio:" + n, "msg:Caixa fechado com sucesso!"}));
  EXPECT_FALSE(t->isVisible());
  EXPECT_EQ(valor("select CONT_STATUS || ':' || cast(CONT_VLOR_DECLARADO * 10 as integer) from CONTROLE_CAIXA"),
            "F:12345");

  log().clear();
  auto semSessao = tela(TOperacao::Fechamento);
  pressionar(*semSessao, "10", "btnFecharCaixa");
  EXPECT_EQ(log(), (Log{"msg:Caixa não está aberto!"}));
  EXPECT_FALSE(semSessao->isVisible());
}

// A failed print does not undo the operation: each attempt is logged, its error is shown, and the
// session is still stored. The closing makes two attempts and so shows two errors before its
// success message.
TEST_F(TelaControleCaixa, ImpressoraComErroMostraOErroEDepoisOSucesso) {
  log_.falhar = true;
  auto abertura = tela(TOperacao::Abertura);
  pressionar(*abertura, "100", "btnAbrirCaixa");
  EXPECT_EQ(log(), (Log{"abertura:100.000000", "msg:Impressora desligada", "msg:Caixa aberto com sucesso!"}));
  EXPECT_EQ(sessoes(), "A:100:0");

  TModelControleCaixa cx;
  // isCaixaAberto() goes before reading the id, so that the model holds the session the dialog has
  // just opened.
  ASSERT_TRUE(cx.isCaixaAberto());
  const std::string n = std::to_string(cx.getControleCaixaID());
  log().clear();
  auto fechamento = tela(TOperacao::Fechamento);
  pressionar(*fechamento, "100", "btnFecharCaixa");
  EXPECT_EQ(log(), (Log{"fechamento:" + n, "msg:Impressora desligada", "relatorio:" + n, "msg:Impressora desligada",
                        "msg:Caixa fechado com sucesso!"}));
  EXPECT_FALSE(fechamento->isVisible());
  EXPECT_EQ(sessoes(), "F:100:0");
}

// The first Enter only leaves the field, which formats 25 as "25,00" and stores nothing; the
// second, on the button, makes the reforço and brings 100 to 125.
TEST_F(TelaControleCaixa, EnterAndaComoTabEPressionaOBotao) {
  abrirSessao(100);
  log().clear();
  auto t = tela(TOperacao::Reforco);
  EditCalculadora* campo = t->campoValor();
  ASSERT_TRUE(campo->hasFocus());
  QTest::keyClicks(campo, "25");
  QTest::keyClick(campo, Qt::Key_Return);
  auto* botao = t->findChild<QPushButton*>("btnReforco");
  EXPECT_EQ(QApplication::focusWidget(), botao);
  EXPECT_EQ(campo->text(), "25,00");
  EXPECT_TRUE(log().empty());
  EXPECT_TRUE(t->isVisible());
  // Only this second Enter shows a message, so only it needs the watcher.
  comMensagens([&] { QTest::keyClick(botao, Qt::Key_Return); });
  EXPECT_EQ(log(), (Log{"reforco:25.000000", "msg:Reforço realizado com sucesso!"}));
  EXPECT_EQ(sessoes(), "A:125:0");
}

}  // namespace
}  // namespace talvora::sales::teste
