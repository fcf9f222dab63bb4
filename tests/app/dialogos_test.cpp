#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <functional>
#include <memory>
#include <vector>

#include "app/inicializacao.h"
#include "app/view_rest.h"
#include "ui/mensagens.h"
#include "ui/tick_timer.h"
#include "ui/view_confirmacao.h"
#include "ui/view_informacao.h"

namespace talvora::app {
namespace {

// A timer that ticks only when the test says so.
class RelogioManual : public TickTimer {
 public:
  void start(int intervalMs, std::function<void()> onTick) override {
    intervalo = intervalMs;
    aoTique_ = std::move(onTick);
    ativo_ = true;
  }
  void stop() override { ativo_ = false; }
  bool isActive() const override { return ativo_; }
  void tique() {
    if (ativo_) aoTique_();
  }
  int intervalo = 0;

 private:
  std::function<void()> aoTique_;
  bool ativo_ = false;
};

// Every dialog made while the fixture lives counts with a hand-driven timer.
class Dialogos : public ::testing::Test {
 protected:
  Dialogos() {
    anterior_ = setTickTimerFactory([this] {
      auto relogio = std::make_unique<RelogioManual>();
      relogios_.push_back(relogio.get());
      return relogio;
    });
  }
  ~Dialogos() override { setTickTimerFactory(anterior_); }

  RelogioManual& ultimoRelogio() { return *relogios_.back(); }

  // Runs `acao` on the modal window that the next call opens; a window the action
  // leaves open is closed, so a broken dialog fails the test instead of hanging it.
  static void aoAbrirModal(std::function<void(QWidget*)> acao) {
    QTimer::singleShot(0, [acao] {
      QWidget* modal = QApplication::activeModalWidget();
      ASSERT_NE(modal, nullptr);
      acao(modal);
      if (modal->isVisible()) {
        ADD_FAILURE() << "the window stayed open";
        modal->close();
      }
    });
  }

  static QString textoDe(QWidget* janela, const char* nome) {
    if (auto* b = janela->findChild<QPushButton*>(nome)) return b->text();
    if (auto* l = janela->findChild<QLabel*>(nome)) return l->text();
    return "<" + QString(nome) + " missing>";
  }

 private:
  TickTimerFactory anterior_;
  std::vector<RelogioManual*> relogios_;
};

// A short text keeps the designed size; a text of 500 characters or more the
// designed tall one. (Blank texts: one that shows needs more lines than the
// designed heights hold, and the window grows to it, as below.)
TEST_F(Dialogos, InformationHeightFollowsTheMessageLength) {
  struct Caso {
    const char* nome;
    QString texto;
    int altura;
  };
  const Caso casos[] = {
      {"empty", "", 317},
      {"499 characters", QString(499, ' '), 317},
      {"500 characters", QString(500, ' '), 550},
      {"499 en spaces, more than 500 bytes", QString(499, QChar(0x2002)), 317},
      {"2000 characters", QString(2000, ' '), 550},
  };
  for (const auto& c : casos) {
    TviewInformacao tela(nullptr, c.texto, false, 5);
    EXPECT_EQ(tela.size(), QSize(705, c.altura)) << c.nome;
    EXPECT_EQ(textoDe(&tela, "msgTexto"), c.texto) << c.nome;
  }
}

// Both windows grow to the text they show, within the screen, and scroll
// beyond it: the seven lines about the authority's chain show whole, and a
// huge text makes no window taller than the screen.
TEST_F(Dialogos, MessageWindowsFitTheirTextWithinTheScreenAndScrollBeyondIt) {
  const QString cadeia = QString::fromUtf8(
      "O servidor da SEFAZ homologacao.nfce.fazenda.sp.gov.br apresentou um certificado de uma autoridade que este "
      "computador não reconhece.\nInforme a cadeia de certificados da SEFAZ (ICP-Brasil) em \"Cadeia de "
      "certificados da SEFAZ (CA)\" (Configurações > Config NFe/NFCe > Alterar[F3] > Pastas).\nA NFC-e desta venda "
      "será emitida em contingência e enviada quando a SEFAZ voltar.\nDetalhe: SSL certificate problem: unable to "
      "get local issuer certificate\nLinha 5\nLinha 6\nLinha 7");
  QString enorme;
  while (enorme.size() < 1000000) enorme += "Uma linha de texto longo que se repete muitas vezes.\n";
  const QRect livre = QGuiApplication::primaryScreen()->availableGeometry();
  struct Caso {
    const char* nome;
    std::function<std::unique_ptr<QDialog>()> criar;
    bool rola;
  };
  const Caso casos[] = {
      {"chain message", [&] { return std::make_unique<TviewInformacao>(nullptr, cadeia, false, 5); }, false},
      {"chain question", [&] { return std::make_unique<TviewConfirmacao>(nullptr, cadeia); }, false},
      {"1 MB message", [&] { return std::make_unique<TviewInformacao>(nullptr, enorme, false, 5); }, true},
  };
  // A window of megabytes shows its beginning and says how much it left out.
  {
    TviewInformacao tela(nullptr, enorme, false, 5);
    const QString mostrado = textoDe(&tela, "msgTexto");
    EXPECT_TRUE(mostrado.startsWith(enorme.left(1000)));
    EXPECT_TRUE(mostrado.endsWith(QString::fromUtf8("\n[…] (mais %1 caracteres)").arg(enorme.size() - 20000)));
  }
  for (const auto& c : casos) {
    std::unique_ptr<QDialog> tela = c.criar();
    tela->show();
    QApplication::processEvents();
    EXPECT_LE(tela->height(), livre.height()) << c.nome;
    EXPECT_LE(tela->width(), livre.width()) << c.nome;
    auto* texto = tela->findChild<QLabel*>("msgTexto");
    auto* area = tela->findChild<QScrollArea*>("areaTexto");
    ASSERT_NE(area, nullptr) << c.nome;
    if (c.rola) {
      EXPECT_GT(area->verticalScrollBar()->maximum(), 0) << c.nome;
    } else {
      // Every line is inside the window: nothing to scroll to, nothing cut.
      EXPECT_EQ(area->verticalScrollBar()->maximum(), 0) << c.nome;
      EXPECT_GE(area->viewport()->height(), texto->heightForWidth(texto->width())) << c.nome;
      EXPECT_GT(tela->height(), 317) << c.nome << ": grew to its text";
    }
  }
}

// A word wider than the window (the path of a file the monitor did not find)
// wraps inside it: the whole text is painted within the message's width,
// nothing cut at its edges, and the label still holds the text as given.
TEST_F(Dialogos, AWordWiderThanTheWindowWrapsInsideIt) {
  const QString texto = QString::fromUtf8(
      "Venda 6, NFC-e nº 103: Arquivo da NFC-e em contingência não encontrado: "
      "/home/loja/Talvora/ArquivosXML/NFe/NFe35261211222333000181650000000001039000001032");
  struct Caso {
    const char* nome;
    std::function<std::unique_ptr<QDialog>()> criar;
  };
  const Caso casos[] = {
      {"message", [&] { return std::make_unique<TviewInformacao>(nullptr, texto, false, 5); }},
      {"question", [&] { return std::make_unique<TviewConfirmacao>(nullptr, texto); }},
  };
  for (const auto& c : casos) {
    std::unique_ptr<QDialog> tela = c.criar();
    tela->show();
    QApplication::processEvents();
    auto* rotulo = tela->findChild<QLabel*>("msgTexto");
    ASSERT_NE(rotulo, nullptr) << c.nome;
    EXPECT_EQ(rotulo->text(), texto) << c.nome;
    const QImage imagem = rotulo->grab().toImage();
    int primeira = imagem.width(), ultima = -1;
    for (int y = 0; y < imagem.height(); ++y)
      for (int x = 0; x < imagem.width(); ++x)
        if (const QRgb cor = imagem.pixel(x, y); qAlpha(cor) > 128 && qGray(cor) < 128) {
          primeira = std::min(primeira, x);
          ultima = std::max(ultima, x);
        }
    ASSERT_GE(ultima, 0) << c.nome << ": nothing painted";
    EXPECT_GT(primeira, 1) << c.nome << ": cut at the left";
    EXPECT_LT(ultima, imagem.width() - 2) << c.nome << ": cut at the right";
    EXPECT_EQ(tela->findChild<QScrollArea*>("areaTexto")->verticalScrollBar()->maximum(), 0) << c.nome;
  }
}

// The plain box of the layers without screens gets an authority's whole
// maintenance page: it shows the page's beginning in a window the screen
// holds, its "OK" on the screen.
TEST_F(Dialogos, PlainMessageBoxCutsAWholePageAndFitsTheScreen) {
  QString pagina = "<!DOCTYPE html>\n";
  while (pagina.size() < 300000) pagina += QString::fromUtf8("<p>Serviço em manutenção programada.</p>\n");
  const QRect livre = QGuiApplication::primaryScreen()->availableGeometry();
  struct Caso {
    QString texto;
    bool erro;
  };
  for (const Caso& c : {Caso{pagina, true}, Caso{"Registro gravado.", false}}) {
    bool mostrada = false;
    aoAbrirModal([&](QWidget* janela) {
      mostrada = true;
      EXPECT_EQ(textoDe(janela, "lblTitulo"), "TalvoraPDV");
      EXPECT_TRUE(livre.contains(janela->frameGeometry())) << janela->height() << " px tall";
      auto* ok = janela->findChild<QPushButton*>("btnOK");
      ASSERT_NE(ok, nullptr);
      EXPECT_EQ(ok->text(), "OK");
      EXPECT_TRUE(livre.contains(QRect(ok->mapToGlobal(QPoint()), ok->size())));
      const QString mostrado = textoDe(janela, "msgTexto");
      if (c.texto.size() > 20000) {
        EXPECT_TRUE(mostrado.startsWith(c.texto.left(1000)));
        EXPECT_TRUE(mostrado.endsWith(QString::fromUtf8("\n[…] (mais %1 caracteres)").arg(c.texto.size() - 20000)));
      } else {
        EXPECT_EQ(mostrado, c.texto);
      }
      ok->click();
    });
    exibirCaixaMensagem(nullptr, c.texto, c.erro);
    EXPECT_TRUE(mostrada);
  }
}

TEST_F(Dialogos, InformationLooksAsDesigned) {
  TviewInformacao tela(nullptr, "<b>Venda</b> & troco", false, 5);
  EXPECT_TRUE(tela.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(textoDe(&tela, "lblTitulo"), "Informação");
  EXPECT_EQ(textoDe(&tela, "btnSair"), "Sair[F12]");
  EXPECT_EQ(textoDe(&tela, "cxButton1"), "OK");
  // Text from outside is shown as typed, never as markup.
  EXPECT_EQ(tela.findChild<QLabel*>("msgTexto")->textFormat(), Qt::PlainText);
}

TEST_F(Dialogos, CountdownShowsTheSecondsLeftAndClosesOneTickAfterZero) {
  struct Caso {
    int segundos;
    std::vector<QString> legendas;  // the OK button after each tick while the window stays open
  };
  const Caso casos[] = {
      {5, {"OK [ 4 ]", "OK [ 3 ]", "OK [ 2 ]", "OK [ 1 ]", "OK [ 0 ]"}},
      {1, {"OK [ 0 ]"}},
      {0, {}},
      {-3, {}},  // a negative count must not keep the window open for good
  };
  for (const auto& c : casos) {
    TviewInformacao tela(nullptr, "Venda Pendente foi cancelada!", true, c.segundos);
    tela.show();
    RelogioManual& relogio = ultimoRelogio();
    ASSERT_TRUE(relogio.isActive()) << c.segundos;
    EXPECT_EQ(relogio.intervalo, 1000);
    EXPECT_EQ(textoDe(&tela, "cxButton1"), "OK") << c.segundos;
    for (const QString& legenda : c.legendas) {
      relogio.tique();
      EXPECT_EQ(textoDe(&tela, "cxButton1"), legenda) << c.segundos;
      EXPECT_TRUE(tela.isVisible()) << c.segundos << " " << legenda.toStdString();
    }
    relogio.tique();
    EXPECT_FALSE(tela.isVisible()) << c.segundos;
    EXPECT_FALSE(relogio.isActive()) << c.segundos;
  }
}

TEST_F(Dialogos, InformationWithoutCountdownWaitsForItsButtons) {
  struct Caso {
    const char* nome;
    std::function<void(QWidget*)> fechar;
  };
  const Caso casos[] = {
      {"OK", [](QWidget* j) { QTest::mouseClick(j->findChild<QPushButton*>("cxButton1"), Qt::LeftButton); }},
      {"Sair", [](QWidget* j) { QTest::mouseClick(j->findChild<QPushButton*>("btnSair"), Qt::LeftButton); }},
      {"F12", [](QWidget* j) { QTest::keyClick(j->findChild<QPushButton*>("cxButton1"), Qt::Key_F12); }},
  };
  for (const auto& c : casos) {
    TviewInformacao tela(nullptr, "Acesso não permitido!", false, 5);
    tela.show();
    EXPECT_FALSE(ultimoRelogio().isActive()) << c.nome;
    for (int i = 0; i < 10; ++i) ultimoRelogio().tique();
    EXPECT_TRUE(tela.isVisible()) << c.nome;
    EXPECT_EQ(textoDe(&tela, "cxButton1"), "OK") << c.nome;
    c.fechar(&tela);
    EXPECT_FALSE(tela.isVisible()) << c.nome;
  }
}

TEST_F(Dialogos, ExibirMensagemIsModalAndReturnsOnceTheWindowCloses) {
  aoAbrirModal([](QWidget* janela) {
    EXPECT_EQ(textoDe(janela, "msgTexto"), "Essa estação não é CAIXA!");
    QTest::mouseClick(janela->findChild<QPushButton*>("cxButton1"), Qt::LeftButton);
  });
  exibirMensagem(nullptr, "Essa estação não é CAIXA!");

  // The contingency messages count one second and close by themselves.
  aoAbrirModal([this](QWidget*) {
    ultimoRelogio().tique();
    ultimoRelogio().tique();
  });
  exibirMensagem(nullptr, "Venda Pendente foi cancelada!", true, 1);
}

TEST_F(Dialogos, ConfirmationAnswersOnlySimAsTrue) {
  struct Caso {
    const char* nome;
    std::function<void(QWidget*)> responder;
    bool resposta;
  };
  auto botao = [](QWidget* j, const char* nome) { return j->findChild<QPushButton*>(nome); };
  const Caso casos[] = {
      {"SIM", [&](QWidget* j) { QTest::mouseClick(botao(j, "cxButton1"), Qt::LeftButton); }, true},
      {"NAO", [&](QWidget* j) { QTest::mouseClick(botao(j, "cxButton2"), Qt::LeftButton); }, false},
      {"Sair[F12]", [&](QWidget* j) { QTest::mouseClick(botao(j, "btnSair"), Qt::LeftButton); }, false},
      // Keys reach the window even while a button has the focus.
      {"Esc", [&](QWidget* j) { QTest::keyClick(botao(j, "cxButton1"), Qt::Key_Escape); }, false},
      {"F12", [&](QWidget* j) { QTest::keyClick(botao(j, "cxButton1"), Qt::Key_F12); }, false},
  };
  for (const auto& c : casos) {
    aoAbrirModal([&](QWidget* janela) {
      EXPECT_EQ(textoDe(janela, "msgTexto"), "Deseja encerrar o sistema?") << c.nome;
      c.responder(janela);
    });
    EXPECT_EQ(exibirConfirmacao(nullptr, "Deseja encerrar o sistema?"), c.resposta) << c.nome;
  }
}

TEST_F(Dialogos, AnEarlierSimDoesNotAnswerALaterQuestion) {
  aoAbrirModal([](QWidget* j) { QTest::mouseClick(j->findChild<QPushButton*>("cxButton1"), Qt::LeftButton); });
  EXPECT_TRUE(exibirConfirmacao(nullptr, "Primeira?"));
  aoAbrirModal([](QWidget* j) { QTest::keyClick(j, Qt::Key_Escape); });
  EXPECT_FALSE(exibirConfirmacao(nullptr, "Segunda?"));

  // The same window shown again starts from "no" as well.
  TviewConfirmacao tela(nullptr, "De novo?");
  tela.show();
  QTest::mouseClick(tela.findChild<QPushButton*>("cxButton1"), Qt::LeftButton);
  ASSERT_TRUE(tela.resposta());
  tela.show();
  EXPECT_FALSE(tela.resposta());
}

TEST_F(Dialogos, ConfirmationLooksAsDesigned) {
  QWidget principal;
  principal.setGeometry(100, 100, 1200, 900);
  principal.show();
  TviewConfirmacao tela(&principal, "Confirma?");
  // The designed size; on a screen narrower than that (the test's is 800
  // pixels wide), the screen's width less a margin on each side.
  EXPECT_EQ(tela.size(),
            QSize(std::min(856, QGuiApplication::primaryScreen()->availableGeometry().width() - 48), 271));
  EXPECT_TRUE(tela.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_NEAR(tela.windowOpacity(), 240.0 / 255.0, 0.01);
  EXPECT_EQ(textoDe(&tela, "lblTitulo"), "Tela de confirmação");
  EXPECT_EQ(textoDe(&tela, "btnSair"), "Sair[F12]");
  EXPECT_EQ(textoDe(&tela, "cxButton1"), "SIM");
  EXPECT_EQ(textoDe(&tela, "cxButton2"), "NAO");
  EXPECT_EQ(tela.frameGeometry().center(), principal.frameGeometry().center());
}

// Lays `tela` out as shown and tells whether `filho` lies wholly inside it.
bool dialogoContem(QWidget& tela, const QWidget* filho) {
  return filho && tela.rect().contains(QRect(filho->mapTo(&tela, QPoint(0, 0)), filho->size()));
}

TEST_F(Dialogos, IconTextAndButtonsLieInsideTheWindowWithTheApplicationsFont) {
  // An owner whose style sheet enlarges every button and label must not reach the dialogs.
  QWidget dono;
  dono.setStyleSheet("QPushButton, QLabel { font-size: 30pt; }");
  dono.setGeometry(0, 0, 1366, 768);
  dono.show();
  struct Caso {
    const char* nome;
    std::function<std::unique_ptr<QDialog>(QWidget*)> criar;
    std::vector<const char*> botoes;
  };
  const Caso casos[] = {
      {"short message",
       [](QWidget* d) { return std::make_unique<TviewInformacao>(d, "Venda gravada.", false, 5); },
       {"btnSair", "cxButton1"}},
      {"long message",
       [](QWidget* d) { return std::make_unique<TviewInformacao>(d, QString(600, 'x'), false, 5); },
       {"btnSair", "cxButton1"}},
      {"question",
       [](QWidget* d) { return std::make_unique<TviewConfirmacao>(d, "Deseja encerrar o sistema?"); },
       {"btnSair", "cxButton1", "cxButton2"}},
  };
  for (const auto& c : casos) {
    std::unique_ptr<QDialog> semDono = c.criar(nullptr);
    std::unique_ptr<QDialog> tela = c.criar(&dono);
    tela->show();
    semDono->show();
    QApplication::processEvents();
    auto* figura = tela->findChild<QLabel*>("imgFigura");
    ASSERT_NE(figura, nullptr) << c.nome;
    EXPECT_TRUE(dialogoContem(*tela, figura)) << c.nome;
    EXPECT_GE(figura->width(), figura->pixmap().deviceIndependentSize().width()) << c.nome;
    EXPECT_GT(figura->mapTo(tela.get(), QPoint(0, 0)).x(), 0) << c.nome;
    EXPECT_TRUE(dialogoContem(*tela, tela->findChild<QLabel*>("msgTexto"))) << c.nome;
    for (const char* b : c.botoes) {
      auto* botao = tela->findChild<QPushButton*>(b);
      EXPECT_TRUE(dialogoContem(*tela, botao)) << c.nome << " " << b;
      EXPECT_EQ(botao->font().pointSize(), semDono->findChild<QPushButton*>(b)->font().pointSize())
          << c.nome << " " << b;
      EXPECT_EQ(botao->font().pointSize(), QApplication::font().pointSize()) << c.nome << " " << b;
    }
    EXPECT_EQ(tela->findChild<QLabel*>("msgTexto")->font().pointSize(),
              semDono->findChild<QLabel*>("msgTexto")->font().pointSize())
        << c.nome;
  }
}

TEST_F(Dialogos, VersionCheckScreensShowTheWaitingWindowAndTheNews) {
  auto esperas = [] {
    QList<TviewREST*> visiveis;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* t = qobject_cast<TviewREST*>(w); t && t->isVisible()) visiveis << t;
    }
    return visiveis;
  };
  TelaVersaoQt tela(nullptr);
  tela.mostrarEspera("Verificando atualizações");
  ASSERT_EQ(esperas().size(), 1);
  EXPECT_EQ(esperas().front()->texto(), "Verificando atualizações");
  EXPECT_TRUE(esperas().front()->windowFlags() & Qt::FramelessWindowHint);
  tela.fecharEspera();
  EXPECT_TRUE(esperas().isEmpty());

  aoAbrirModal([](QWidget* janela) {
    EXPECT_NE(qobject_cast<TviewInformacao*>(janela), nullptr);
    EXPECT_EQ(textoDe(janela, "msgTexto"), "Existe uma nova atualização disponível");
    QTest::mouseClick(janela->findChild<QPushButton*>("cxButton1"), Qt::LeftButton);
  });
  tela.exibirMensagem("Existe uma nova atualização disponível");
}

// On a Brazilian desktop the dialogs Qt draws itself speak Portuguese: the
// file dialog "Salvar PDF" opens shows "Salvar" and "Cancelar", not "Save".
TEST_F(Dialogos, QtsOwnDialogsInTheDesktopsLanguage) {
  const QLocale anterior;
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
  ASSERT_TRUE(instalarTraducoesQt()) << "qtbase_pt_BR.qm missing: scripts/install-deps.sh installs it";
  QFileDialog dialogo(nullptr, "Salvar PDF");
  dialogo.setOption(QFileDialog::DontUseNativeDialog);
  dialogo.setAcceptMode(QFileDialog::AcceptSave);
  QStringList textos;
  for (const QAbstractButton* b : dialogo.findChild<QDialogButtonBox*>()->buttons()) textos << b->text().remove('&');
  for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(t);
    delete t;
  }
  QLocale::setDefault(anterior);
  EXPECT_TRUE(textos.contains("Salvar")) << textos.join("|").toStdString();
  EXPECT_TRUE(textos.contains("Cancelar")) << textos.join("|").toStdString();
  EXPECT_FALSE(textos.contains("Save")) << textos.join("|").toStdString();
}

}  // namespace
}  // namespace talvora::app
