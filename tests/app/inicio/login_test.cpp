/*
 * Drives the real login dialog with key presses and clicks against an embedded database, then
 * reads its result, its visibility and the recorded messages. The fixture connects through a
 * settings file as the program does, and abrir hands the dialog two actions that merely note the
 * user id or the maintenance request. Dialogs are opened with show, not exec, so control stays
 * with the test.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/controller_ini_file.h"
#include "app/view_login.h"
#include "persistence/facade.h"
#include "tests/app/inicio/inicio_teste.h"

namespace talvora::app {
namespace {

using testing::AvisosGravados;
using testing::BancoComUsuarios;
using testing::PastaTalvora;

struct Login : ::testing::Test {
  Login() {
    // Written first, since the next line connects from the file that arquivoConexao finds.
    pasta.escreverConexao(banco.db.file());
    persistence::conectarBanco(arquivoConexao());
  }
  // A login dialog whose session user and maintenance screen are recorded.
  std::unique_ptr<TviewLogin> abrir() {
    auto tela = std::make_unique<TviewLogin>(
        nullptr, AcoesLogin{[this](int id) { usuarioDaSessao = id; }, [this] { manutencaoAberta = true; }});
    tela->show();
    // Makes the dialog the active window, so that keyboard focus inside it works as it does for a
    // user.
    QApplication::setActiveWindow(tela.get());
    return tela;
  }
  // Types after whatever the field holds, so it suits a newly opened dialog. An empty senha types
  // nothing but still leaves the focus in the password field.
  static void digitar(TviewLogin& tela, const char* usuario, const QString& senha) {
    auto* lista = tela.findChild<QComboBox*>("cxLookupComboBox1");
    lista->setCurrentIndex(lista->findText(usuario));
    auto* edit = tela.findChild<QLineEdit*>("cxTextEdit1");
    edit->setFocus();
    QTest::keyClicks(edit, senha);
  }

  PastaTalvora pasta;
  BancoComUsuarios banco;
  AvisosGravados avisos;
  int usuarioDaSessao = 0;
  bool manutencaoAberta = false;
};

TEST_F(Login, ListsOnlyTheActiveUsers) {
  auto tela = abrir();
  auto* lista = tela->findChild<QComboBox*>("cxLookupComboBox1");
  QStringList nomes;
  for (int i = 0; i < lista->count(); ++i) nomes << lista->itemText(i);
  EXPECT_EQ(nomes, (QStringList{"USER", "maria"}));
}

TEST_F(Login, PasswordsMatchTrimmedAndWithoutRegardToCase) {
  struct Caso {
    const char* usuario;
    QString digitada;
    bool entra;
    int id;
  };
  // For "  947 " the field is expected to keep its spaces, so the trimming belongs to the
  // comparison and not to the typing. An id of 0 means the session action was not called.
  const Caso casos[] = {
      {"USER", "947", true, 1},   {"USER", "  947 ", true, 1}, {"USER", "948", false, 0},
      {"USER", "", false, 0},     {"maria", "abc9", true, 2},  // typed in upper case, stored in lower case
      {"maria", "ABC9", true, 2}, {"maria", "947", false, 0},  // another user's password
  };
  for (const auto& c : casos) {
    avisos.mensagens.clear();
    // Rows share the fixture; an id left by an accepted row would hide that a refused one set
    // none.
    usuarioDaSessao = 0;
    auto tela = abrir();
    digitar(*tela, c.usuario, c.digitada);
    EXPECT_EQ(tela->findChild<QLineEdit*>("cxTextEdit1")->text(), c.digitada.toUpper()) << c.usuario;
    QTest::mouseClick(tela->findChild<QPushButton*>("cxButton1"), Qt::LeftButton);
    const QString ctx = QString(c.usuario) + "/" + c.digitada;
    EXPECT_EQ(tela->result() == QDialog::Accepted, c.entra) << ctx.toStdString();
    // A refused password must leave the dialog open for another try, which the result alone does
    // not show.
    EXPECT_EQ(tela->isVisible(), !c.entra) << ctx.toStdString();
    EXPECT_EQ(usuarioDaSessao, c.id) << ctx.toStdString();
    EXPECT_EQ(avisos.mensagens, c.entra ? QStringList{} : QStringList{kSenhaNaoConfere}) << ctx.toStdString();
  }
}

TEST_F(Login, TheOnScreenKeypadTypesTheDigits) {
  auto tela = abrir();
  digitar(*tela, "USER", "");
  auto clicar = [&](const QString& texto) {
    for (auto* b : tela->findChild<QWidget*>("TouchKeyboard1")->findChildren<QPushButton*>())
      if (b->text() == texto) b->click();
  };
  // The field goes 9, 94, 947, 9477, and the erase key brings it back to 947.
  for (const QString t : {"9", "4", "7", "7", "⌫"}) clicar(t);
  EXPECT_EQ(tela->findChild<QLineEdit*>("cxTextEdit1")->text(), "947");
  QTest::keyClick(tela->findChild<QLineEdit*>("cxTextEdit1"), Qt::Key_Return);  // Enter moves on to "Acessar"
  // Sent to whichever widget now has the focus, so it also checks that the first Enter moved it to
  // the button.
  QTest::keyClick(tela->focusWidget(), Qt::Key_Return);
  EXPECT_EQ(tela->result(), QDialog::Accepted);
  EXPECT_EQ(usuarioDaSessao, 1);
}

TEST_F(Login, F12LeavesWithoutALoginAndF1OpensTheMaintenanceScreenOnSim) {
  {
    auto tela = abrir();
    QTest::keyClick(tela.get(), Qt::Key_F12);
    EXPECT_FALSE(tela->isVisible());
    EXPECT_EQ(tela->result(), QDialog::Rejected);
  }
  {
    // One answer for one question: it is used up here, so F1 in the next block gets the default
    // yes.
    avisos.respostas = {false};
    auto tela = abrir();
    QTest::keyClick(tela.get(), Qt::Key_F1);
    EXPECT_EQ(avisos.perguntas, QStringList{kAvisoBackup});
    EXPECT_FALSE(manutencaoAberta);
    EXPECT_TRUE(tela->isVisible());
  }
  {
    auto tela = abrir();
    QTest::keyClick(tela.get(), Qt::Key_F1);
    EXPECT_TRUE(manutencaoAberta);
    EXPECT_FALSE(tela->isVisible());  // closing the maintenance screen ends the program
  }
  // None of the three ways through the dialog may set a session user.
  EXPECT_EQ(usuarioDaSessao, 0);
}

TEST_F(Login, NoActiveUserAnswersNoneSelected) {
  // Done before abrir, so the dialog opens with no active user to list.
  banco.db.execute("update USUARIOS set USU_STATUS = 0");
  auto tela = abrir();
  QTest::mouseClick(tela->findChild<QPushButton*>("cxButton1"), Qt::LeftButton);
  EXPECT_EQ(avisos.mensagens, QStringList{kNenhumUsuario});
  EXPECT_TRUE(tela->isVisible());
}

}  // namespace
}  // namespace talvora::app
