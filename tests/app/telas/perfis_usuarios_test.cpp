/*
 * Follows access rights from the profile screen to their use at login and when screens open. A
 * profile row holds a four-digit code per column, shown in combo boxes as a level; a user points
 * to a profile by USU_PERFIL, and after login codigoPermissao answers from that profile. The tests
 * work the widgets as a user would and confirm the outcome in SQL, or start from rows written in
 * SQL and look at the widgets. Rights set with direito must be in place before the action that
 * checks them.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app/controller_views.h"
#include "app/formularios_programa.h"
#include "app/sessao_programa.h"
#include "app/view_login.h"
#include "app/view_perfil_acesso.h"
#include "app/view_principal.h"
#include "app/view_usuarios.h"
#include "platform/errors.h"
#include "tests/app/telas/banco_telas.h"
#include "ui/view_template.h"

namespace talvora::app::teste {
namespace {

class Telas : public BancoTelas {
 protected:
  // Sends key events instead of setting the text, so the box sees edits as from a user. The old
  // text is selected and deleted first; otherwise the new text would be added to it.
  static void digitar(QWidget* tela, const char* caixa, const QString& texto) {
    auto* e = filho<QLineEdit>(tela, caixa);
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, texto);
  }
  // Puts the grid's cursor on the row whose key is `chave`.
  static void irPara(QWidget* tela, int chave) {
    clicar(tela, "btnPrimeiro");
    // The key is read from cxTextID after btnAlterar opens a row, so a wrong row has to be
    // cancelled before moving to the next. A match leaves the row open for editing, which callers
    // rely on when they change fields and save at once. The walk ends without an error after 20
    // rows.
    for (int i = 0; i < 20 && filho<QLineEdit>(tela, "cxTextID")->text() != QString::number(chave); ++i) {
      clicar(tela, "btnAlterar");
      if (filho<QLineEdit>(tela, "cxTextID")->text() == QString::number(chave)) return;
      clicar(tela, "btnCancelar");
      clicar(tela, "btnProximo");
    }
  }
  static QComboBox* combo(QWidget* tela, const char* nome) { return filho<QComboBox>(tela, nome); }
};

class Perfis : public Telas {
 protected:
  // The text goes as it is into the SET clause, so one call can change several columns.
  static void perfil(int id, const std::string& colunas) {
    executar("update PERFIL_ACESSO set " + colunas + " where ID = " + std::to_string(id));
  }
};

TEST_F(Perfis, CodigosSemNivelMostramAcessoNegadoOuNenhum) {
  executar("insert into PERFIL_ACESSO (DESCRICAO) values ('SEGUNDO')");  // profile 2
  perfil(2, "PRODUTO = '1111', UNIDADES = '0000', TRIBUTACAO = '', TRIBUTACAO_PIS = 'x9', NCM = '0100'");
  // Follows the insert of profile 2, so this one gets the key 3 that the test uses below.
  executar("insert into PERFIL_ACESSO (DESCRICAO, PRODUTO, UNIDADES) values ('MISTO', '1010', '1100')");
  TviewPerfilAcesso tela(nullptr, &TModelPerfilAcesso::Classe());
  irPara(&tela, 2);
  EXPECT_EQ(combo(&tela, "cxComboBox1")->currentText(), "Acesso Total");
  EXPECT_TRUE(combo(&tela, "cxComboBox1")->styleSheet().contains("#008000"));
  for (const char* nome : {"cxComboBox2", "cxComboBox3", "cxComboBox4"})
    EXPECT_EQ(combo(&tela, nome)->currentText(), "Acesso Negado") << nome;
  EXPECT_EQ(combo(&tela, "cxComboBox6")->currentText(), "Leitura");
  // The open row is cancelled first because irPara begins by moving to the first record.
  clicar(&tela, "btnCancelar");

  // Codes no offered level stands for show none, and saving keeps them.
  irPara(&tela, 3);
  // 1010 and 1100 match no level, so the box has no selection. Showing the nearest level instead
  // would let a save overwrite the code with it.
  EXPECT_EQ(combo(&tela, "cxComboBox1")->currentIndex(), -1);
  EXPECT_EQ(combo(&tela, "cxComboBox2")->currentIndex(), -1);
  combo(&tela, "cxComboBox3")->setCurrentIndex(2);  // "Leitura"
  clicar(&tela, "btnGravar");
  EXPECT_TRUE(tela.naListagem());
  // Only the third column was given a level and reads 0100; the two unmatched codes come back as
  // they were stored.
  EXPECT_EQ(valor("select PRODUTO || '/' || UNIDADES || '/' || TRIBUTACAO from PERFIL_ACESSO where ID = 3"),
            "1010/1100/0100");
}

TEST_F(Perfis, AutorizarTodosEGravarDaAcessoTotalEmTodasAsColunas) {
  TviewPerfilAcesso tela(nullptr, &TModelPerfilAcesso::Classe());
  // The retail sale's level is labelled as the menu names it.
  bool varejo = false;
  // The result is accumulated with |= because the label may be anywhere among the screen's
  // children.
  for (const QLabel* l : tela.findChildren<QLabel*>()) varejo |= l->text() == "Vendas VAREJO";
  EXPECT_TRUE(varejo);
  clicar(&tela, "btnInserir");
  // Looping over kCombosPerfil, which pairs a combo box with its column, brings a newly added
  // right under this test without further edits. A new profile must start with access denied
  // throughout.
  for (const auto& c : kCombosPerfil) EXPECT_EQ(combo(&tela, c.combo)->currentText(), "Acesso Negado") << c.combo;
  EXPECT_TRUE(combo(&tela, "cxComboBox1")->styleSheet().contains("#ff0000"));
  clicar(&tela, "lblAutorizarTodos");
  digitar(&tela, "cxTextEdit1", "GERENTE");
  clicar(&tela, "btnGravar");
  const std::string id = valor("select ID from PERFIL_ACESSO where DESCRICAO = 'GERENTE'");
  for (const auto& c : kCombosPerfil)
    EXPECT_EQ(valor(std::string("select ") + c.coluna + " from PERFIL_ACESSO where ID = " + id), "1111") << c.coluna;

  clicar(&tela, "btnUltimo");
  clicar(&tela, "btnAlterar");
  clicar(&tela, "lblNegarTodos");
  combo(&tela, "cxComboBox2")->setCurrentIndex(2);
  clicar(&tela, "btnGravar");
  // Three codes are joined: 0000 for PRODUTO, 0100 for UNIDADES, where index 2 was chosen after
  // denying all, and 0000 for CONFIGNFE, giving 000001000000.
  EXPECT_EQ(valor("select PRODUTO || UNIDADES || CONFIGNFE from PERFIL_ACESSO where ID = " + id), "000001000000");
}

TEST(NiveisAcesso, CodigosEmNiveisENiveisEmCodigos) {
  QComboBox cb;
  preencherNiveisAcesso(&cb);
  struct Caso {
    const char* codigo;
    int indice;
  };
  // "100" counts as 0100, as if its leading zero had been lost. Empty and malformed codes fall to
  // denied, index 1, while well-formed codes without a level, such as 1110, give -1.
  for (const Caso& c : {Caso{"1111", 0}, Caso{"0000", 1}, Caso{"0100", 2}, Caso{"100", 2}, Caso{"", 1}, Caso{"x9", 1},
                        Caso{"1010", -1}, Caso{"1110", -1}, Caso{"0110", -1}}) {
    // Starts from index 0 each time, so a call that did nothing could not pass for the cases that
    // expect 1, 2 or -1.
    cb.setCurrentIndex(0);
    selecionarNivelAcesso(&cb, c.codigo);
    EXPECT_EQ(cb.currentIndex(), c.indice) << c.codigo;
  }
  cb.setCurrentIndex(-1);
  // No selection gives an empty code, distinct from 0000; that lets a caller tell "no level
  // chosen" from "denied".
  EXPECT_EQ(codigoNivelAcesso(&cb), "");
  cb.setCurrentIndex(2);
  EXPECT_EQ(codigoNivelAcesso(&cb), "0100");
}

class Usuarios : public Telas {
 protected:
  void SetUp() override {
    // The base setup comes first because the following lines already work on the database.
    Telas::SetUp();
    direito("USUARIOS", "1111");
    executar("insert into PERFIL_ACESSO (DESCRICAO, CAIXA, VENDA_VAREJO) values ('Caixa', '1111', '0100')");
    // The key is read back instead of assumed, as the database assigns it.
    caixa_ = std::stoi(valor("select ID from PERFIL_ACESSO where DESCRICAO = 'Caixa'"));
  }
  static void escolherPerfil(QWidget* tela, int id) {
    auto* cb = combo(tela, "cxPerfilAcesso");
    // Looks up the profile by the key kept as item data, not by its caption. An unknown key gives
    // -1, which clears the selection.
    cb->setCurrentIndex(cb->findData(id));
  }
  // Logs `nome` in through the login dialog with `senha`.
  static bool login(const QString& nome, const QString& senha) {
    TviewLogin tela(nullptr, {definirUsuarioSessao, {}});
    auto* usuarios = filho<QComboBox>(&tela, "cxLookupComboBox1");
    usuarios->setCurrentIndex(usuarios->findText(nome));
    QTest::keyClicks(filho<QLineEdit>(&tela, "cxTextEdit1"), senha);
    // Calls the action directly instead of running the dialog modally, so nothing blocks and the
    // result can be read right after.
    tela.acessar();
    return tela.result() == QDialog::Accepted;
  }
  int caixa_ = 0;
};

TEST_F(Usuarios, NovoUsuarioComPerfilEntraEGanhaOsDireitosDoPerfil) {
  TviewUsuarios tela(nullptr, &TModelUsuario::Classe());
  QStringList perfis;
  for (int i = 0; i < combo(&tela, "cxPerfilAcesso")->count(); ++i)
    perfis << combo(&tela, "cxPerfilAcesso")->itemText(i);
  EXPECT_EQ(perfis, (QStringList{"1 - Admin", QString("%1 - Caixa").arg(caixa_)}));

  clicar(&tela, "btnInserir");
  // Nothing is preselected for a new user, so a profile is given only by choice.
  EXPECT_EQ(combo(&tela, "cxPerfilAcesso")->currentIndex(), -1);
  digitar(&tela, "cxTextEdit1", "ana");
  digitar(&tela, "cxTextEdit2", "abc9");
  filho<QCheckBox>(&tela, "cxCheckBox1")->setChecked(true);
  escolherPerfil(&tela, caixa_);
  clicar(&tela, "btnGravar");
  EXPECT_EQ(valor("select USU_SENHA || '/' || USU_STATUS || '/' || USU_PERFIL from USUARIOS where USU_NOME = 'ana'"),
            "abc9/1/" + std::to_string(caixa_));

  // The stored password is "abc9", and the upper-case spelling must be let in as well: the
  // comparison ignores case.
  for (const char* senha : {"abc9", "ABC9"}) {
    SCOPED_TRACE(senha);
    // Keeps the second pass from starting with ana still in the session, where the checks below
    // could pass without a working login.
    entrar(1);
    ASSERT_TRUE(login("ana", senha));
    EXPECT_EQ(TControllerBrivel::GetInstance().getUsuario()->USU_NOME, "ana");
    EXPECT_EQ(codigoPermissao("CAIXA"), "1111");
    EXPECT_EQ(codigoPermissao("VENDA_VAREJO"), "0100");
    // The profile was inserted without a value for this column, so the right reads as empty.
    EXPECT_EQ(codigoPermissao("PERFIL_ACESSO"), "");
  }
}

TEST_F(Usuarios, EditarMantemOPerfilAteSerTrocado) {
  executar("insert into USUARIOS (USU_NOME, USU_SENHA, USU_STATUS, USU_PERFIL) values ('bia', '1', 1, " +
           std::to_string(caixa_) + ")");
  const std::string id = valor("select USU_ID from USUARIOS where USU_NOME = 'bia'");
  TviewUsuarios tela(nullptr, &TModelUsuario::Classe());
  irPara(&tela, std::stoi(id));
  // Opening the user must select the stored profile; if the box stayed empty, changing just the
  // name would put the profile at risk on saving.
  EXPECT_EQ(combo(&tela, "cxPerfilAcesso")->currentData().toInt(), caixa_);
  digitar(&tela, "cxTextEdit1", "bia souza");
  clicar(&tela, "btnGravar");
  EXPECT_EQ(valor("select USU_NOME || '/' || USU_PERFIL from USUARIOS where USU_ID = " + id),
            "bia souza/" + std::to_string(caixa_));

  irPara(&tela, std::stoi(id));
  escolherPerfil(&tela, 1);
  clicar(&tela, "btnGravar");
  EXPECT_EQ(valor("select USU_PERFIL from USUARIOS where USU_ID = " + id), "1");
}

TEST_F(Usuarios, NovoUsuarioSemPerfilERecusado) {
  TviewUsuarios tela(nullptr, &TModelUsuario::Classe());
  const int antes = contar("USUARIOS");
  clicar(&tela, "btnInserir");
  digitar(&tela, "cxTextEdit1", "caio");
  digitar(&tela, "cxTextEdit2", "1");
  clicar(&tela, "btnGravar");
  EXPECT_EQ(dialogos_.mensagens, QStringList{kUsuarioSemPerfil});
  // The form stays open after the refusal, so what was typed is not lost.
  EXPECT_FALSE(tela.naListagem());
  EXPECT_EQ(contar("USUARIOS"), antes);
}

class Aberturas : public Telas {};

TEST_F(Aberturas, AcoesDaJanelaPrincipalAbremPerfisEUsuarios) {
  TviewPrincipal principal;
  // 0100 is the lowest code used here that still opens the screen.
  direito("USUARIOS", "0100");
  for (const auto& [acao, classe] : {std::pair{"Perfil de Acesso", "talvora::app::TviewPerfilAcesso"},
                                     std::pair{"Usuários", "talvora::app::TviewUsuarios"}}) {
    SCOPED_TRACE(acao);
    bool aberta = false;
    // Registered before the trigger, because triggering blocks until the modal screen closes. The
    // flag turns true only if the main window is the screen's parent.
    talvora::testing::quandoModal(classe, [&](QWidget* tela) {
      aberta = tela->parentWidget() == &principal;
      // Records are already listed when the screen shows, without a search by the user.
      EXPECT_GT(static_cast<TviewTemplate*>(tela)->registrosEncontrados(), 0);
      static_cast<QDialog*>(tela)->reject();
    });
    principal.acao(QString::fromUtf8(acao))->trigger();
    EXPECT_TRUE(aberta);
  }
  EXPECT_TRUE(dialogos_.mensagens.isEmpty());

  direito("USUARIOS", "0000");
  principal.acao(QString::fromUtf8("Usuários"))->trigger();
  EXPECT_EQ(dialogos_.mensagens, QStringList{kAcessoNaoPermitido});
}

// Forms built at startup stay hidden, so a user without the right must see no refusal. They also
// hold no records, unlike a screen opened from the menu.
TEST_F(Aberturas, FormulariosOcultosDoInicioNaoVerificamDireitos) {
  direito("PERFIL_ACESSO", "0000");
  const FormulariosPrograma f = criarFormulariosPrograma();
  EXPECT_TRUE(dialogos_.mensagens.isEmpty());
  EXPECT_FALSE(f.viewTemplate->isVisible());
  EXPECT_FALSE(f.viewPerfilAcesso->isVisible());
  EXPECT_EQ(f.viewPerfilAcesso->registrosEncontrados(), 0);
}

TEST_F(Aberturas, VerificarAcessoRecusaSemODireito) {
  direito("RELATORIOS", "0100");
  EXPECT_NO_THROW(verificarAcesso(nullptr, "RELATORIOS"));
  // 1011 has every digit but the second and is refused, while 0100 has that digit alone and
  // passes: the second digit decides whether a screen may open.
  direito("RELATORIOS", "1011");
  EXPECT_THROW(verificarAcesso(nullptr, "RELATORIOS"), EAbort);
  EXPECT_EQ(dialogos_.mensagens, QStringList{kAcessoNaoPermitido});
}

}  // namespace
}  // namespace talvora::app::teste
