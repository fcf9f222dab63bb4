/*
 * Drives the program's start-up and main window through real Qt widgets and checks what a user
 * would see: messages, labels, menus, tiles and the session's user. The start-up tests share a
 * fixture that fills a set of services, replaces a few of them with test doubles and then runs the
 * start-up call to its end. Since modal screens block that call, a test registers its reaction
 * with quandoModal first and reads the recorded messages afterwards. The main-window tests skip
 * the start-up: they build the window directly and work it by clicks and emitted signals. The rest
 * covers the splash on its own and the wording of the connection error.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <fstream>
#include <set>
#include <stdexcept>

#include "app/cliente_rest.h"
#include "app/controller_ini_file.h"
#include "app/inicializacao.h"
#include "app/view_login.h"
#include "app/view_principal.h"
#include "app/view_splash.h"
#include "persistence/dao_firedac.h"
#include "persistence/facade.h"
#include "tests/app/inicio/inicio_teste.h"
#include "tests/app/servidor_http_teste.h"
#include "tests/support/limites.h"
#include "ui/view_informacao.h"

namespace talvora::app {
namespace {

using testing::AssistenteFalso;
using testing::AvisosGravados;
using testing::BancoComUsuarios;
using testing::PastaTalvora;
using testing::quandoModal;

// The class names are written with their namespace, in the form quandoModal is given elsewhere
// here to choose which modal window a reaction is meant for.
constexpr const char* kLogin = "talvora::app::TviewLogin";
constexpr const char* kManutencao = "talvora::app::TviewAtualizaBanco";

// The start-up as the program runs it, with the real splash, login and
// maintenance screens; only the schema check is a stand-in, and the session
// controller is left out (the test database has only the users).
struct Caminho : ::testing::Test {
  Caminho() {
    reiniciarEstadoLogin();
    // servicosDoPrograma must come first: it assigns the whole of s, so a replacement made before
    // it would be lost. The lines below then change single entries and leave the others as the
    // program sets them.
    s = servicosDoPrograma();
    s.criarSessao = [] {};
    s.numeroCaixa = [] { return std::optional<int>(1); };
    s.host = std::make_shared<FixedHostInfo>("LOJA", "10.0.0.7");
    s.suporte.servidorVersao = testing::enderecoSemServidor();
    s.arquivoVersaoLocal = pasta.path() / "configs.json";
  }
  bool iniciar() {
    // telas is local and holds a pointer to principal, so it serves this one start-up. The
    // callback is how a successful login becomes visible to a test: the id it receives stays in
    // usuarioDaSessao, which is 0 as long as nobody has entered.
    TelasInicioQt telas(&principal, testing::fabricaFalsa(registro), [this](int id) { usuarioDaSessao = id; });
    return principal.iniciar(telas, s);
  }
  // Must run while the login is open, that is, from inside a quandoModal reaction. A user name
  // missing from the list makes findText return -1, which leaves the combo box with no selection
  // instead of failing here.
  static void entrar(QWidget* login, const char* usuario, const char* senha) {
    auto* lista = login->findChild<QComboBox*>("cxLookupComboBox1");
    lista->setCurrentIndex(lista->findText(usuario));
    auto* edit = login->findChild<QLineEdit*>("cxTextEdit1");
    // keyClicks adds to what the field holds. Without the clear, a second attempt after "123"
    // could type "123ABC9" and be refused for the wrong reason.
    edit->clear();
    QTest::keyClicks(edit, senha);
    login->findChild<QPushButton*>("cxButton1")->click();
  }
  // The name must be that of an existing label: findChild gives null for an unknown one and the
  // call to text() would crash the test.
  QString rotulo(const char* nome) { return principal.findChild<QLabel*>(nome)->text(); }

  PastaTalvora pasta;
  testing::TimersImediatos timers;
  AvisosGravados avisos;
  std::shared_ptr<AssistenteFalso::Registro> registro = std::make_shared<AssistenteFalso::Registro>();
  ServicosInicio s;
  int usuarioDaSessao = 0;
  // Declared last, so the window is destroyed first, while the folder, the timers, the message
  // recorder and the services are still there.
  TviewPrincipal principal;
};

TEST_F(Caminho, NoDatabaseShowsTheConnectionErrorThenTheMaintenanceScreenAndEnds) {
  bool manutencao = false;
  // No connection file is written in this test, which is what makes the start-up fail. The
  // reaction is set before iniciar() because that call does not return until the maintenance
  // screen is closed.
  quandoModal(kManutencao, [&](QWidget* w) {
    manutencao = true;
    w->close();
  });
  EXPECT_FALSE(iniciar());
  EXPECT_TRUE(manutencao);
  ASSERT_EQ(avisos.mensagens.size(), 1);
  // Just the first line is compared, because the message goes on with the file that was read and
  // what is wrong with it; MensagemConexao at the end checks those lines.
  EXPECT_EQ(avisos.mensagens[0].section('\n', 0, 0), kErroConexao);
}

TEST_F(Caminho, SplashThenLoginRefusingAWrongPasswordAndTakingTheRightOneInAnyCase) {
  BancoComUsuarios banco;
  pasta.escreverConexao(banco.db.file());
  // The checks sit inside the reaction because the login exists only while it is modal. The first
  // attempt must leave it on screen with one message; the second ends it and lets iniciar() return
  // true.
  quandoModal(kLogin, [&](QWidget* login) {
    EXPECT_EQ(registro->chamadas, std::vector<std::string>{"analisaBanco(false)"});  // the splash ran first
    entrar(login, "USER", "123");
    EXPECT_TRUE(login->isVisible());
    EXPECT_EQ(avisos.mensagens, QStringList{kSenhaNaoConfere});
    entrar(login, "maria", "ABC9");
  });
  ASSERT_TRUE(iniciar());
  // The id passed to the session callback, so this shows that maria's entry was taken and not the
  // refused attempt as USER.
  EXPECT_EQ(usuarioDaSessao, 2);
  EXPECT_EQ(rotulo("lblUsuario"), "maria");
  EXPECT_EQ(rotulo("lblCaixa"), "CAIXA 1");
  // The published version file was out of reach: the start-up ended quietly
  // there, showing the program's own version and no made-up address.
  EXPECT_EQ(rotulo("lblVersao"), QString::fromStdString(s.versaoExecutavel));
  EXPECT_EQ(rotulo("lbIPComputador"), "");
  // Still the single message from the refused password: the unreachable version server added none.
  EXPECT_EQ(avisos.mensagens, QStringList{kSenhaNaoConfere});
}

TEST_F(Caminho, F12AtTheLoginEndsTheProgram) {
  BancoComUsuarios banco;
  pasta.escreverConexao(banco.db.file());
  quandoModal(kLogin, [](QWidget* login) { QTest::keyClick(login, Qt::Key_F12); });
  EXPECT_FALSE(iniciar());
  // Still the initial value, so the session callback did not run with a user's id on the way out.
  EXPECT_EQ(usuarioDaSessao, 0);
}

TEST_F(Caminho, AFailedSchemaCheckOpensTheMaintenanceScreenInsteadOfTheLogin) {
  BancoComUsuarios banco;
  pasta.escreverConexao(banco.db.file());
  // The fake assistant reads its outcome from this shared record, so it has to be set before
  // iniciar() creates and runs the assistant.
  registro->resultado = false;
  bool manutencao = false;
  quandoModal(kManutencao, [&](QWidget* w) {
    manutencao = true;
    w->close();
  });
  EXPECT_FALSE(iniciar());
  EXPECT_TRUE(manutencao);
  EXPECT_EQ(avisos.mensagens, QStringList{kAtualizarBanco});
}

TEST(Splash, ShowsTheCheckProgressAndItsResult) {
  testing::TimersImediatos timers;
  // Both outcomes go through the same three steps: the bar ends at 3 and the label at "Verificando
  // tabela 3" even when the check fails. What differs is resultado() and the message. The recorder
  // is created anew in each pass, so the first pass cannot leave messages for the second.
  for (const bool confere : {true, false}) {
    AvisosGravados avisos;
    auto registro = std::make_shared<AssistenteFalso::Registro>();
    registro->resultado = confere;
    TviewSplash tela(nullptr, testing::fabricaFalsa(registro)());
    tela.exec();
    EXPECT_EQ(tela.resultado(), confere);
    EXPECT_EQ(tela.findChild<QProgressBar*>("cxProgressBar1")->value(), 3);
    EXPECT_EQ(tela.findChild<QLabel*>("cxMensagem")->text(), "Verificando tabela 3");
    EXPECT_EQ(avisos.mensagens, confere ? QStringList{} : QStringList{kAtualizarBanco});
  }
}

// "Necessário atualizar banco de dados!" raised over the splash keeps the
// message window's own colours: the splash's white text stays on its labels.
TEST(Splash, AMessageOverItKeepsItsOwnColours) {
  testing::TimersImediatos timers;
  auto registro = std::make_shared<AssistenteFalso::Registro>();
  registro->resultado = false;
  TviewSplash tela(nullptr, testing::fabricaFalsa(registro)());
  std::vector<QColor> textos;
  QColor fundo;
  // Takes the place of the usual message display. The window is shown without exec(), so the
  // splash carries on, and it is destroyed when the lambda returns; its colours must therefore be
  // read in here. Passing dono as parent is the point of the test, since a style sheet set on a
  // parent reaches its children.
  avisosTelas().mensagem = [&](QWidget* dono, const QString& texto) {
    TviewInformacao mensagem(dono, texto, false, 5);
    mensagem.show();
    for (QLabel* l : mensagem.findChildren<QLabel*>())
      if (l->text() == texto) textos.push_back(l->palette().color(l->foregroundRole()));
    fundo = mensagem.palette().color(mensagem.backgroundRole());
  };
  tela.exec();
  // The hook outlives this test while the lambda refers to its local variables, so it must be
  // removed before they go out of scope.
  avisosTelas().mensagem = nullptr;
  ASSERT_EQ(textos.size(), 1u);
  EXPECT_NE(textos[0], QColor(Qt::white));
  // qGray runs from 0 to 255. Black on white differs by 255 and passes; white text on a light grey
  // of 240 differs by 15 and fails, even if the two colours are not equal.
  EXPECT_GT(std::abs(qGray(textos[0].rgb()) - qGray(fundo.rgb())), 100) << "text and background apart";
  auto* rotulo = tela.findChild<QLabel*>("cxMensagem");
  // Confirms that the splash's own label is still white, so the check above compares against a
  // style that is really in force.
  EXPECT_EQ(rotulo->palette().color(rotulo->foregroundRole()), QColor(Qt::white));
}

// The main window after a start-up, with its menus and tiles.
struct JanelaPrincipal : ::testing::Test {
  QListWidget* lista(const char* nome) { return principal.findChild<QListWidget*>(nome); }
  QStringList entradas() {
    QStringList r;
    for (int i = 0; i < lista("CategoryButtons2")->count(); ++i) r << lista("CategoryButtons2")->item(i)->text();
    return r;
  }
  // Emits the list's signal instead of simulating a mouse click, so it works on a window that was
  // never shown. The text must match exactly: with no match, value(0) is null and the signal
  // carries a null item.
  void escolher(const char* categoria) {
    auto* l = lista("CategoryButtons1");
    emit l->itemClicked(l->findItems(categoria, Qt::MatchExactly).value(0));
  }
  QString caption() { return principal.findChild<QLabel*>("lblCategoria2")->text(); }
  TviewPrincipal principal;
};

TEST_F(JanelaPrincipal, ACategoryOpensItsSubmenuAndChoosingItAgainClosesIt) {
  // Starts from a closed submenu, so that the first choice of "Cadastros" opens it and the second
  // closes it.
  principal.findChild<QWidget*>("SplitView1")->hide();
  escolher("Cadastros");
  EXPECT_TRUE(principal.submenuAberto());
  EXPECT_EQ(caption(), "Menu de Cadastros");
  EXPECT_EQ(entradas(),
            (QStringList{"Cadastro de Produto", "Cadastro de Cliente", "Cadastro de Impressoras", "Cadastro de Caixa",
                         "Cadastro de Mesas", "Vendedores", "Usuários", "Empresa", "CFOP"}));
  escolher("Cadastros");
  EXPECT_FALSE(principal.submenuAberto());

  escolher("Configurações");
  escolher("Vendas");  // another category replaces the entries at once
  EXPECT_TRUE(principal.submenuAberto());
  EXPECT_EQ(caption(), "Menu de Vendas");
  EXPECT_EQ(entradas(), (QStringList{"Venda Varejo", "Venda Restaurante", "Nota Fiscal Eletrônica"}));

  QSignalSpy notaFiscal(principal.acao("Nota Fiscal Eletrônica"), &QAction::triggered);
  // Item 2 is the third entry of the list checked above, "Nota Fiscal Eletrônica". Its action must
  // run once, and choosing it also closes the submenu.
  emit lista("CategoryButtons2")->itemClicked(lista("CategoryButtons2")->item(2));
  EXPECT_EQ(notaFiscal.count(), 1);
  EXPECT_FALSE(principal.submenuAberto());

  QSignalSpy ajuste(principal.acao("Ajuste de Estoque"), &QAction::triggered);
  // This category has no submenu: choosing it triggers the action at once and leaves the submenu
  // closed.
  escolher("Ajuste de Estoque");
  EXPECT_EQ(ajuste.count(), 1);
  EXPECT_FALSE(principal.submenuAberto());
}

// A submenu entry whose screen answers with a message: the submenu is closed
// before, and the message comes to the front with the keyboard.
TEST_F(JanelaPrincipal, AnEntryClosesTheSubmenuAndItsMessageComesToTheFront) {
  principal.resize(1024, 768);
  principal.show();
  // The main window is made active first, so the message has to take the front from it; with no
  // active window the last check would prove less.
  QApplication::setActiveWindow(&principal);
  principal.findChild<QWidget*>("SplitView1")->hide();
  escolher("Configurações");
  ASSERT_TRUE(principal.submenuAberto());
  // Both flags start at the value that fails, so the test also fails if the action is never
  // triggered.
  bool submenuAoAbrir = true, mensagemNaFrente = false;
  // The slot runs inside the emit below, so it sees the submenu's state at the moment the entry's
  // screen would open. Checking after the emit could not tell closing before from closing after.
  QObject::connect(principal.acao("Perfil de Acesso"), &QAction::triggered, &principal, [&] {
    submenuAoAbrir = principal.submenuAberto();
    TviewInformacao aviso(nullptr, "Acesso não permitido!", false, 5);
    aviso.show();
    // Activation arrives as an event, so it has to be processed before isActiveWindow() is asked.
    QApplication::processEvents();
    mensagemNaFrente = aviso.isActiveWindow();
  });
  auto* entradas = lista("CategoryButtons2");
  emit entradas->itemClicked(entradas->findItems("Perfil de Acesso", Qt::MatchExactly).value(0));
  EXPECT_FALSE(submenuAoAbrir);
  EXPECT_TRUE(mensagemNaFrente);
}

TEST_F(JanelaPrincipal, TheMenuImageNarrowsAndWidensTheMenu) {
  auto* menu = principal.findChild<QWidget*>("SV");
  // The same image toggles: the first click narrows the menu, the second widens it and the third
  // narrows it again. The submenu goes away with the narrow menu and comes back with the wide one.
  principal.findChild<QToolButton*>("imgMenu")->click();
  EXPECT_FALSE(principal.menuAberto());
  EXPECT_EQ(menu->width(), TviewPrincipal::kMenuCompacto);
  EXPECT_FALSE(principal.submenuAberto());
  principal.findChild<QToolButton*>("imgMenu")->click();
  EXPECT_EQ(menu->width(), TviewPrincipal::kMenuAberto);
  EXPECT_TRUE(principal.submenuAberto());
  EXPECT_EQ(lista("CategoryButtons1")->item(0)->text(), "Cadastros");
  principal.findChild<QToolButton*>("imgMenu")->click();
  // Compact, the menu shows the categories' pictures only, not their initials.
  EXPECT_EQ(lista("CategoryButtons1")->item(0)->text(), "");
  EXPECT_FALSE(lista("CategoryButtons1")->item(0)->icon().isNull());
}

// Opening or narrowing a menu moves no tile: the submenu lies over them, so a
// click where a tile was still lands on it or on the menu, never on another tile.
TEST_F(JanelaPrincipal, MenusLieOverTheTilesWithoutMovingThem) {
  principal.resize(1366, 768);
  principal.show();
  QApplication::processEvents();
  // Positions are taken relative to the main window, not to each tile's parent, so a shift of any
  // container in between shows too. The six names include the hidden tile3.
  auto lugares = [&] {
    std::vector<QRect> r;
    for (int i = 0; i < 6; ++i) {
      auto* t = principal.findChild<QPushButton*>(QString("tile%1").arg(i));
      r.emplace_back(t->mapTo(&principal, QPoint(0, 0)), t->size());
    }
    return r;
  };
  principal.findChild<QWidget*>("SplitView1")->hide();  // as the start-up leaves it
  QApplication::processEvents();
  const std::vector<QRect> antes = lugares();
  escolher("Cadastros");
  QApplication::processEvents();
  ASSERT_TRUE(principal.submenuAberto());
  EXPECT_EQ(lugares(), antes) << "the submenu moved the tiles";
  auto* submenu = principal.findChild<QWidget*>("SplitView1");
  const QRect areaSubmenu(submenu->mapTo(&principal, QPoint(0, 0)), submenu->size());
  const QRect tile0 = antes[0];
  // An assertion, because the point below is the centre of the common area and would mean nothing
  // if the two did not overlap.
  ASSERT_TRUE(areaSubmenu.intersects(tile0)) << "the submenu covers the first tile";
  // What lies under the mouse there is the submenu, not the tile.
  const QPoint ponto = areaSubmenu.intersected(tile0).center();
  // childAt returns the innermost visible child at the point, which may be the list inside the
  // submenu, hence the ancestor check below.
  QWidget* alvo = principal.childAt(ponto);
  ASSERT_NE(alvo, nullptr);
  EXPECT_TRUE(alvo == submenu || submenu->isAncestorOf(alvo)) << alvo->objectName().toStdString();

  principal.findChild<QToolButton*>("imgMenu")->click();  // compact
  QApplication::processEvents();
  EXPECT_EQ(lugares(), antes) << "the compact menu moved the tiles";
  principal.findChild<QToolButton*>("imgMenu")->click();  // open again, with the submenu
  QApplication::processEvents();
  EXPECT_EQ(lugares(), antes) << "the opened menu moved the tiles";
}

TEST_F(JanelaPrincipal, FitsEachCommonScreenWithTilesSideBySide) {
  struct Caso {
    QSize tela;
    int colunas;  // the tiles take what the open menu leaves; the submenu lies over them
  };
  const Caso casos[] = {{{1024, 768}, 3}, {{1366, 768}, 4}, {{1920, 1080}, 4}};
  principal.show();
  for (const auto& c : casos) {
    principal.resize(c.tela);
    QApplication::processEvents();
    // Qt does not shrink a window below its minimum size, so this stops the test when the contents
    // need more room than the screen has.
    ASSERT_EQ(principal.size(), c.tela);
    for (const QWidget* w : principal.findChildren<QWidget*>()) {
      // Hidden widgets have no place on the screen, and a child that is a window of its own is not
      // laid out inside this one.
      if (!w->isVisibleTo(&principal) || w->isWindow()) continue;
      const QRect r(w->mapTo(&principal, QPoint(0, 0)), w->size());
      EXPECT_TRUE(principal.rect().contains(r)) << w->objectName().toStdString() << " at " << c.tela.width();
    }
    std::vector<QRect> tiles;
    for (int i = 0; i < 6; ++i) {
      auto* t = principal.findChild<QPushButton*>(QString("tile%1").arg(i));
      if (!t->isVisibleTo(&principal)) continue;
      tiles.emplace_back(t->mapTo(&principal, QPoint(0, 0)), t->size());
      EXPECT_GE(t->width(), t->sizeHint().width()) << "caption cut on tile" << i << " at " << c.tela.width();
    }
    ASSERT_EQ(tiles.size(), 5u);
    // Tiles in the same column share their left edge, so the number of distinct edges is the
    // number of columns. At 1024 pixels the five visible tiles must give three edges, hence at
    // least two rows.
    std::set<int> colunas;
    for (size_t i = 0; i < tiles.size(); ++i) {
      colunas.insert(tiles[i].left());
      // Starting at i + 1 compares each pair once, ten pairs for five tiles.
      for (size_t j = i + 1; j < tiles.size(); ++j)
        EXPECT_FALSE(tiles[i].intersects(tiles[j])) << i << " and " << j << " at " << c.tela.width();
    }
    EXPECT_EQ(static_cast<int>(colunas.size()), c.colunas) << c.tela.width();
  }
}

// WCAG relative luminance of an sRGB colour.
double luminancia(const QColor& c) {
  // Undoes the sRGB curve of each channel before weighting. The weights add up to 1, so white
  // gives 1 and black gives 0.
  auto canal = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * canal(c.redF()) + 0.7152 * canal(c.greenF()) + 0.0722 * canal(c.blueF());
}

TEST_F(JanelaPrincipal, ButtonTextsContrastWithTheirBackgrounds) {
  principal.resize(1366, 768);
  principal.show();
  QApplication::processEvents();
  // tile4 is left out because it shows a picture and no text, and tile3 because it is hidden.
  const char* nomes[] = {"Image1", "imgMenu", "tile0", "tile1", "tile2", "tile5"};
  for (const char* nome : nomes) {
    auto* w = principal.findChild<QAbstractButton*>(nome);
    ASSERT_NE(w, nullptr) << nome;
    w->ensurePolished();
    // The style sheet's colours reach the palette the button is drawn with.
    const QColor texto = w->palette().color(QPalette::ButtonText);
    const QColor fundo = w->palette().color(QPalette::Button);
    const double a = luminancia(texto), b = luminancia(fundo);
    // The lighter colour goes on top whichever of the two it is, so the ratio is at least 1. Black
    // and white give 1.05 / 0.05 = 21; 4.5 is the WCAG AA minimum for normal text, which grey
    // #767676 on white just passes at about 4.54.
    EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 4.5)
        << nome << " " << texto.name().toStdString() << " on " << fundo.name().toStdString();
  }
}

TEST_F(JanelaPrincipal, TheNfeTileShowsItsPictureAndNoDot) {
  auto* tile = principal.findChild<QPushButton*>("tile4");
  EXPECT_TRUE(tile->text().isEmpty());
  // The dot remains as the accessible name, so it is the visible caption alone that is empty.
  EXPECT_EQ(tile->accessibleName(), ".");
  EXPECT_FALSE(tile->icon().isNull());
  // The picture fills the tile inside its padding, and the tile is as tall as the others.
  EXPECT_GE(tile->iconSize().height(), tile->height() - 16);
  EXPECT_EQ(tile->height(), principal.findChild<QPushButton*>("tile0")->height());
}

TEST_F(JanelaPrincipal, TilesRunTheirActionsAndTheSupportTileIsHidden) {
  struct Caso {
    const char* tile;
    const char* acao;
  };
  const Caso casos[] = {{"tile0", "Venda Varejo"},
                        {"tile1", "Venda Restaurante"},
                        {"tile2", "Cadastro de Produto"},
                        {"tile4", "Nota Fiscal Eletrônica"},
                        {"tile5", "Monitor de NFCe"}};
  for (const auto& c : casos) {
    // A new spy in each pass starts from zero, so a count of 1 means this tile ran its own action
    // once. It must exist before the click, as it does not see earlier signals.
    QSignalSpy spy(principal.acao(c.acao), &QAction::triggered);
    // The monitor opens for any user, modal: close it once it is up.
    if (std::string(c.tile) == "tile5")
      quandoModal("talvora::fiscal::TviewMonitorNFCe", [](QWidget* t) { t->close(); });
    principal.findChild<QPushButton*>(c.tile)->click();
    EXPECT_EQ(spy.count(), 1) << c.tile;
  }
  // isHidden() tells that the tile itself was hidden. isVisible() would not do here: the window is
  // never shown, so it is false for the other tiles as well.
  EXPECT_TRUE(principal.findChild<QPushButton*>("tile3")->isHidden());
  EXPECT_EQ(principal.findChild<QPushButton*>("tile1")->text(), "Mapa de Mesas");
}

TEST_F(JanelaPrincipal, LeavingAsksFirstAndClosesTheConnectionOnSim) {
  PastaTalvora pasta;
  testing::FirebirdTestDb db;
  pasta.escreverConexao(db.file());
  // The instance has to exist before the first click, otherwise its absence after the second one
  // would prove nothing.
  ASSERT_TRUE(persistence::conectarBanco(arquivoConexao()));
  principal.show();
  AvisosGravados avisos;
  // One answer for each click, in order: the first "no" must leave both connection and window
  // alone, the second "yes" must close both.
  avisos.respostas = {false, true};
  principal.findChild<QToolButton*>("Image1")->click();
  EXPECT_TRUE(persistence::TDaoFiredac::existeInstancia());
  EXPECT_TRUE(principal.isVisible());
  principal.findChild<QToolButton*>("Image1")->click();
  EXPECT_FALSE(persistence::TDaoFiredac::existeInstancia());
  EXPECT_FALSE(principal.isVisible());
  EXPECT_EQ(avisos.perguntas, (QStringList{kEncerrarSistema, kEncerrarSistema}));
}

TEST_F(JanelaPrincipal, TheUpdatePanelStartsTheConfiguredUpdater) {
  PastaTalvora pasta;
  const auto marca = pasta.path() / "atualizador_rodou";
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before the click needs it. The inner single quotes keep the shell from splitting the path at a
  // space.
  std::ofstream(pasta.path() / "suporte.ini")
      << "[Suporte]\nAtualizador=/bin/sh -c \"echo ok > '" << marca.string() << "'\"\n";
  principal.findChild<QPushButton*>("pnAtualizacao")->click();
  // The updater runs on its own; wait for its mark, not for a fixed time.
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(marca); }, testing::kFolgaMs));
}

TEST_F(JanelaPrincipal, TheSupportTileSendsTheTypedProblemAndShowsTheAnswer) {
  struct Caso {
    const char* nome;
    const char* resposta;  // null: the typing is cancelled
    const char* mensagem;  // null: nothing is shown
  };
  const Caso casos[] = {
      {"opened", "100", kChamadoAberto},
      {"already open", "101", kChamadoJaAberto},
      {"anything else", "erro", kChamadoFalhou},
      {"cancelled", nullptr, nullptr},
  };
  for (const auto& c : casos) {
    // Folder, server and recorder are made anew for each case, so requests and messages counted
    // below belong to that case alone.
    PastaTalvora pasta;
    testing::ServidorHttpTeste servidor;
    if (c.resposta) servidor.responder("/api/qemo/abrirChamado", {200, c.resposta});
    std::ofstream(pasta.path() / "suporte.ini") << "[Suporte]\nServidorChamados=" << servidor.endereco() << "\n";
    AvisosGravados avisos;
    // The cast relies on the class name given here. In the cancelled case the text is typed all
    // the same, so what keeps the request from being sent is the rejection and not an empty
    // problem.
    quandoModal("QInputDialog", [&](QWidget* w) {
      auto* pergunta = static_cast<QInputDialog*>(w);
      EXPECT_EQ(pergunta->windowTitle(), "Pergunta");
      EXPECT_EQ(pergunta->labelText(), "Relate o problema");
      pergunta->setTextValue("Impressora não imprime");
      if (c.resposta)
        pergunta->accept();
      else
        pergunta->reject();
    });
    // click() acts on an enabled button even when it is hidden, which is how this tile can be
    // tested at all.
    principal.findChild<QPushButton*>("tile3")->click();
    EXPECT_EQ(avisos.mensagens, c.mensagem ? QStringList{c.mensagem} : QStringList{}) << c.nome;
    const auto pedidos = servidor.pedidos();
    // Cancelling must send nothing. The assertion also guards the access to pedidos[0] below.
    ASSERT_EQ(pedidos.size(), c.resposta ? 1u : 0u) << c.nome;
    if (c.resposta) {
      const auto campos = testing::camposDoFormulario(pedidos[0].corpo);
      EXPECT_EQ(campos.at("cnpj"), "27712") << c.nome;
      EXPECT_EQ(campos.at("problema"), "Impressora não imprime") << c.nome;
    }
  }
}

// Last in the program, so the other tests keep their shards.
TEST(MensagemConexao, SaysWhichFileWasReadAndWhatItLacks) {
  const talvora::testing::TempDir pasta;
  const std::filesystem::path arquivo = pasta.path() / "connFirebird.ini";
  const std::string cabeca = std::string(kErroConexao) + "\nArquivo de configuração: ";
  // An empty value counts differently for the two settings. With "Server=" and "Database=" both
  // empty, Database alone is reported; with "Server=" empty and a database given, nothing is
  // missing and the message ends with the error's own text, "I/O error".
  const struct {
    const char* nome;
    const char* conteudo;  // nullptr: no file
    std::string depois;
  } casos[] = {
      {"no file", nullptr, "\nO arquivo não foi encontrado."},
      {"empty file", "", "\nConfiguração ausente na seção [Conexao]: Server, Database."},
      {"no database", "[Conexao]\nServer=\nDatabase=\n", "\nConfiguração ausente na seção [Conexao]: Database."},
      {"no server", "[Conexao]\nDatabase=/d/Banco.fdb\n", "\nConfiguração ausente na seção [Conexao]: Server."},
      {"every setting there", "[Conexao]\nServer=\nDatabase=/d/Banco.fdb\n", "\nI/O error"},
  };
  for (const auto& c : casos) {
    // Removes the previous case's file, so that a case with no contents really finds none;
    // removing a file that is not there is no error.
    std::filesystem::remove(arquivo);
    if (c.conteudo) std::ofstream(arquivo) << c.conteudo;
    EXPECT_EQ(mensagemErroConexao(arquivo, std::runtime_error("I/O error")), cabeca + arquivo.string() + c.depois)
        << c.nome;
  }
  std::filesystem::remove(arquivo);
  // Same name but for the capital B. On a case-sensitive file system this is another file, yet it
  // must be found when arquivo is asked for, and the message must give the name as it is on disk.
  std::ofstream(pasta.path() / "connFireBird.ini") << "";
  EXPECT_EQ(mensagemErroConexao(arquivo, std::runtime_error("x")),
            cabeca + (pasta.path() / "connFireBird.ini").string() +
                "\nConfiguração ausente na seção [Conexao]: Server, Database.")
      << "the file as it is spelt";
}

}  // namespace
}  // namespace talvora::app
