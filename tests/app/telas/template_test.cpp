/*
 * Exercises the generic registry screen through a minimal subclass for units, against a test
 * database. The fixture grants full rights on the units, and tests that need less change them
 * before building a screen, since the constructor is what refuses access. Clicks and keys then go
 * through insert, edit, search and delete, with queued answers standing for the user's replies and
 * recorded questions and messages checked afterwards.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "persistence/errors.h"
#include "platform/errors.h"
#include "platform/show_message.h"
#include "registry/model_catalogo.h"
#include "registry/model_pessoas.h"
#include "tests/app/telas/banco_telas.h"
#include "ui/view_template.h"

namespace talvora::app::teste {
namespace {

// The smallest registry screen: the units, name and abbreviation.
class TelaUnidade : public TviewTemplate {
 public:
  // The base constructor may throw EAbort over a missing right before this body runs. A bind joins
  // a column to the widget with that object name, so the names given to the line edits below must
  // match their binds; cxTextID is not created here.
  TelaUnidade() : TviewTemplate(nullptr, &TModelUnidades::Classe()) {
    _lista.push_back(std::make_unique<TMyLiveBind>("UNI_ID", "cxTextID", TEnumVar::tvString));
    _lista.push_back(std::make_unique<TMyLiveBind>("UNI_NOME", "edNome", TEnumVar::tvString));
    _lista.push_back(std::make_unique<TMyLiveBind>("UNI_SIGLA", "edSigla", TEnumVar::tvString));
    for (const char* nome : {"edNome", "edSigla"}) {
      auto* e = new QLineEdit(this);
      e->setObjectName(nome);
      ficha()->addRow(nome, e);
    }
  }
};

class Template : public BancoTelas {
 protected:
  void SetUp() override {
    BancoTelas::SetUp();
    direito("UNIDADES", "1111");
  }
  static void digitar(QWidget* tela, const char* caixa, const QString& texto) {
    auto* e = filho<QLineEdit>(tela, caixa);
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, texto);
  }
  // btnTipo is a toggle, so igual = true assumes that the screen is still in its starting mode,
  // search by part; a second such call on one screen would switch back.
  static void buscar(QWidget* tela, const QString& texto, bool igual) {
    filho<QComboBox>(tela, "cxComboBusca")->setCurrentIndex(1);  // "Nome"
    if (igual) clicar(tela, "btnTipo");
    digitar(tela, "cxLocalizar", texto);
    clicar(tela, "btnBuscar");
  }
  // inherits() follows the base classes, so a TelaUnidade counts too; its bool adds 0 or 1.
  static int telasAbertas() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) n += w->inherits("talvora::app::TviewTemplate");
    return n;
  }
};

TEST_F(Template, DireitosDoPerfilHabilitamOsBotoesEAsTeclas) {
  struct Caso {
    const char* codigo;
    bool inserir, deletar, gravar;
  };
  // Of these codes, 0100 only opens the screen and its edit form, 1100 adds inserting, and 1111
  // adds deleting and saving.
  for (const Caso& c :
       {Caso{"0100", false, false, false}, Caso{"1100", true, false, false}, Caso{"1111", true, true, true}}) {
    SCOPED_TRACE(c.codigo);
    direito("UNIDADES", c.codigo);
    dialogos_.perguntas.clear();
    TelaUnidade tela;
    EXPECT_EQ(filho(&tela, "btnInserir")->isEnabled(), c.inserir);
    EXPECT_TRUE(filho(&tela, "btnAlterar")->isEnabled());
    EXPECT_EQ(filho(&tela, "btnDeletar")->isEnabled(), c.deletar);
    EXPECT_EQ(filho(&tela, "btnGravar")->isEnabled(), c.gravar);

    // Two refusals are queued because F6 and F2 may both ask; they keep the row and leave the list
    // showing. The queue is set again per case, as a key without its right can leave an answer
    // unused.
    dialogos_.respostas = {false, false};
    QTest::keyClick(&tela, Qt::Key_F6);  // asks only when deleting is allowed
    EXPECT_EQ(dialogos_.perguntas.size(), c.deletar ? 1 : 0);
    QTest::keyClick(&tela, Qt::Key_F2);
    EXPECT_TRUE(tela.naListagem());
    dialogos_.perguntas.clear();
    // Editing is always offered; saving only with the edit right.
    QTest::keyClick(&tela, Qt::Key_F3);
    ASSERT_FALSE(tela.naListagem());
    QTest::keyClick(&tela, Qt::Key_F5);
    EXPECT_EQ(dialogos_.perguntas, c.gravar ? QStringList{kDesejaGravar} : QStringList{});
    // A save accepted through F5 already returns to the list; without the right the form is still
    // open and F8 leaves it.
    if (!tela.naListagem()) QTest::keyClick(&tela, Qt::Key_F8);
    EXPECT_TRUE(tela.naListagem());
  }
}

TEST_F(Template, SemDireitoDeAcessoATelaNaoAbre) {
  direito("UNIDADES", "0000");
  EXPECT_THROW(TelaUnidade(), EAbort);
  EXPECT_EQ(dialogos_.mensagens, QStringList{kAcessoNaoPermitido});
  // The throw leaves no object to query, so the top-level widgets are counted to show that no
  // half-built window remains.
  EXPECT_EQ(telasAbertas(), 0);
}

TEST_F(Template, InsereComChaveZeroEAtualizaComChave) {
  TelaUnidade tela;
  const int antes = tela.registrosEncontrados();
  clicar(&tela, "btnInserir");
  // Key 0 stands for a record not stored yet, and saving it adds a row. The edit further down
  // starts from a stored key, so the count has to stay at antes + 1.
  EXPECT_EQ(filho<QLineEdit>(&tela, "cxTextID")->text(), "0");
  digitar(&tela, "edNome", "PACOTE");
  digitar(&tela, "edSigla", "PC");
  clicar(&tela, "btnGravar");
  EXPECT_TRUE(tela.naListagem());
  EXPECT_EQ(tela.registrosEncontrados(), antes + 1);
  EXPECT_EQ(filho<QLabel>(&tela, "lblRegistros")->text(), QString::number(antes + 1));
  EXPECT_EQ(dialogos_.perguntas, (QStringList{kDesejaInserir, kDesejaGravar}));

  clicar(&tela, "btnUltimo");
  clicar(&tela, "btnAlterar");
  EXPECT_EQ(filho<QLineEdit>(&tela, "edNome")->text(), "PACOTE");
  digitar(&tela, "edNome", "PACOTE 2");
  clicar(&tela, "btnGravar");
  EXPECT_EQ(contar("UNIDADES"), antes + 1);
  EXPECT_EQ(valor("select UNI_SIGLA from UNIDADES where UNI_NOME = 'PACOTE 2'"), "PC");
}

TEST_F(Template, BuscaPorParteOuPorIgualdade) {
  executar("insert into UNIDADES (UNI_NOME, UNI_SIGLA) values ('COPO D''AGUA', 'CA')");
  executar("insert into UNIDADES (UNI_NOME, UNI_SIGLA) values ('', 'VZ')");
  TelaUnidade tela;
  clicar(&tela, "btnBuscar");
  EXPECT_EQ(dialogos_.mensagens, QStringList{kNenhumParametroBusca});

  // The lower-case text is turned to upper case in the box, and its apostrophe has to reach the
  // query as data.
  buscar(&tela, "d'agua", false);
  EXPECT_EQ(filho<QLineEdit>(&tela, "cxLocalizar")->text(), "D'AGUA");
  ASSERT_EQ(tela.registrosEncontrados(), 1);
  clicar(&tela, "btnAlterar");
  EXPECT_EQ(filho<QLineEdit>(&tela, "edNome")->text(), "COPO D'AGUA");
  clicar(&tela, "btnCancelar");

  // By equality an empty text is a valid search and finds the row with the empty name, unlike the
  // first click above, which was refused for lack of a parameter.
  buscar(&tela, "", true);
  ASSERT_EQ(tela.registrosEncontrados(), 1);
  clicar(&tela, "btnAlterar");
  EXPECT_EQ(filho<QLineEdit>(&tela, "edSigla")->text(), "VZ");

  // The event is built by hand to carry a non-ASCII character. The box is empty after the last
  // search, so the result is just the converted letter.
  QKeyEvent cedilha(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("ç"));
  QApplication::sendEvent(filho<QLineEdit>(&tela, "cxLocalizar"), &cedilha);
  EXPECT_EQ(filho<QLineEdit>(&tela, "cxLocalizar")->text(), QString::fromUtf8("Ç"));
}

// A text that cannot be in the column searched finds nothing, and the list
// shows no error of the database: words and accents in the code, more than a
// name holds, a number past any key.
TEST_F(Template, TextoQueNaoCabeNaColunaNaoAchaNadaESemErroDoBanco) {
  executar("insert into UNIDADES (UNI_NOME, UNI_SIGLA) values ('CAIXA', 'CX')");
  const std::string id = valor("select max(UNI_ID) from UNIDADES");
  std::vector<std::string> caixas;
  // The handler holds a reference to the local vector, so the previous one must be put back before
  // the test ends. The loop uses EXPECT and not ASSERT, so a failed case does not skip that step.
  const auto anterior = SetShowMessageHandler([&](const std::string& t) { caixas.push_back(t); });
  TelaUnidade tela;
  struct Caso {
    int coluna;  // 0 "Código", 1 "Nome"
    bool igual;
    QString texto;
    int achados;
  };
  const QString longo(20000, QChar('A'));
  // The last two cases do find a row, which shows that the search still works after the texts that
  // found nothing.
  const Caso casos[] = {
      {0, true, "abc", 0},
      {0, true, "1 or 1=1", 0},
      {0, true, "99999999999999999999999", 0},
      {0, false, QString::fromUtf8("ção"), 0},
      {0, false, QString(40, QChar('7')), 0},
      {0, false, longo, 0},
      {1, false, longo, 0},
      {1, true, longo, 0},
      {1, false, QString(31, QChar('C')), 0},
      {0, true, QString::fromStdString(id), 1},
      {1, false, "CAIX", 1},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto.left(40).toStdString() + (c.igual ? " =" : " %"));
    filho<QComboBox>(&tela, "cxComboBusca")->setCurrentIndex(c.coluna);
    // The button reads "=" while searching by equality, so it is clicked only when its mode
    // differs from the one wanted.
    if ((filho(&tela, "btnTipo")->text() == "=") != c.igual) clicar(&tela, "btnTipo");
    filho<QLineEdit>(&tela, "cxLocalizar")->setText(c.texto);
    clicar(&tela, "btnBuscar");
    EXPECT_EQ(tela.registrosEncontrados(), c.achados);
    EXPECT_EQ(caixas, std::vector<std::string>{});
    caixas.clear();
  }
  SetShowMessageHandler(anterior);
}

TEST_F(Template, DeletarPerguntaSoComLinhasEMostraARecusa) {
  executar(
      "create table FILHA (ID integer, UNI integer, constraint FK_FILHA_UNI foreign key (UNI) references UNIDADES "
      "(UNI_ID))");
  // This row refers to unit 1, so the foreign key makes the database refuse to delete that unit;
  // SOLTA has no such reference and can go.
  executar("insert into FILHA values (1, 1)");
  executar("insert into UNIDADES (UNI_NOME, UNI_SIGLA) values ('SOLTA', 'SL')");
  TelaUnidade tela;
  ASSERT_EQ(tela.registrosEncontrados(), 2);

  clicar(&tela, "btnDeletar");  // the first row is referred to
  EXPECT_EQ(mensagens_, std::vector<std::string>{kRegistroComRelacionamento});
  EXPECT_EQ(contar("UNIDADES"), 2);

  clicar(&tela, "btnUltimo");
  clicar(&tela, "btnDeletar");
  EXPECT_EQ(contar("UNIDADES"), 1);
  EXPECT_EQ(tela.registrosEncontrados(), 1);

  buscar(&tela, "NADA", true);
  ASSERT_EQ(tela.registrosEncontrados(), 0);
  dialogos_.perguntas.clear();
  clicar(&tela, "btnDeletar");
  EXPECT_TRUE(dialogos_.perguntas.isEmpty());
}

// The rights are looked up under CAIXA for payment forms and GRUPOS for observations. The second
// direito on a key has to override the first, or the 0000 half would open the screen.
TEST_F(Template, FormasDePagamentoPeloCaixaEObservacoesPelosGrupos) {
  struct Caso {
    const persistence::TClassTabela& classe;
    const char* chave;
  };
  for (const Caso& c : {Caso{TModelFormaPagamento::Classe(), "CAIXA"}, Caso{TModelObservacoes::Classe(), "GRUPOS"}}) {
    SCOPED_TRACE(c.chave);
    direito(c.chave, "1111");
    EXPECT_NO_THROW(TviewTemplate(nullptr, &c.classe));
    direito(c.chave, "0000");
    EXPECT_THROW(TviewTemplate(nullptr, &c.classe), EAbort);
  }
  EXPECT_EQ(dialogos_.mensagens, (QStringList{kAcessoNaoPermitido, kAcessoNaoPermitido}));
}

}  // namespace
}  // namespace talvora::app::teste
