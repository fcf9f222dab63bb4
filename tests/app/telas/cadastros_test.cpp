/*
 * Drives the record screens through their widgets and checks what reaches the database, the grids
 * and the recorded messages. A test first gives profile 1 the rights it needs, then builds the
 * screen, finds boxes and buttons by object name, types or clicks, and reads the stored row back
 * as one text. The messages gathered by the fixture add up during a test, so the tests that
 * compare them exactly clear them before the step under test or use a fresh list.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFormLayout>
#include <QTableView>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <memory>

#include "app/progresso_importacao.h"
#include "app/view_cadastros.h"
#include "app/view_empresa.h"
#include "app/view_produto.h"
#include "registry/model_caixa.h"
#include "registry/model_catalogo.h"
#include "registry/model_empresa.h"
#include "registry/model_produto.h"
#include "tests/app/telas/banco_telas.h"

namespace talvora::app::teste {
namespace {

class Cadastros : public BancoTelas {
 protected:
  // Goes through key events, not setText, so validators and the textEdited signal take part as
  // they do for a user. Selecting all and pressing Backspace first removes a default value that
  // the typed text would otherwise be added to.
  static void preencher(QWidget* tela, const char* caixa, const QString& texto) {
    auto* e = filho<QLineEdit>(tela, caixa);
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, texto);
  }
  // An index of -1 leaves the list with nothing selected. The call emits currentIndexChanged but
  // not activated, which Qt keeps for a choice made by the user.
  static void escolher(QWidget* tela, const char* lista, int indice) {
    filho<QComboBox>(tela, lista)->setCurrentIndex(indice);
  }
};

// One screen's new row: textos and listas pair a widget's object name with what to type or which
// position to choose. The screen is made by a function so that it is built inside the loop, after
// the rights are given, and destroyed before the next case.
struct CasoCadastro {
  const char* nome;
  std::function<std::unique_ptr<TviewTemplate>()> criar;
  std::vector<std::pair<const char*, QString>> textos;
  std::vector<std::pair<const char*, int>> listas;
  const char* consulta;  // the new row as one text
  const char* esperado;
};

// Gives screens of different types one common function type, so a plain table can hold them side
// by side. The caller owns each screen made.
template <class Tela, class Modelo>
std::function<std::unique_ptr<TviewTemplate>()> fabrica() {
  return [] { return std::make_unique<Tela>(nullptr, &Modelo::Classe()); };
}

// "Alterar[F3]" on an empty list says there is nothing to change and what to
// use instead, on every screen of the record template, and stays on the list.
TEST_F(Cadastros, AlterarSemRegistrosDizParaUsarInserir) {
  for (const char* coluna : {"TRIBUTACAO", "NCM", "EMPRESA", "PRODUTO", "CAIXA"}) direito(coluna, "1111");
  const std::pair<const char*, std::function<std::unique_ptr<TviewTemplate>()>> telas[] = {
      {"icms", fabrica<TviewTributacao, TModelTributacao>()},
      {"ncm", fabrica<TviewNCM, TModelNCM>()},
      {"empresa", fabrica<TviewEmpresa, TModelEmpresa>()},
      {"produto", fabrica<TviewProduto, TModelProduto>()},
      {"caixa", fabrica<TviewCaixa, TModelCaixa>()},
  };
  for (const auto& [nome, criar] : telas) {
    // Without this the exact comparison below would also see the messages of the screens before
    // it.
    dialogos_.mensagens.clear();
    auto tela = criar();
    // The case means something only on an empty list, so a row in the starting data must stop the
    // test here.
    ASSERT_EQ(tela->registrosEncontrados(), 0) << nome;
    QTest::keyClick(tela.get(), Qt::Key_F3);
    EXPECT_EQ(dialogos_.mensagens, QStringList{kNadaParaAlterar}) << nome;
    EXPECT_TRUE(tela->naListagem()) << nome;
  }
}

// The text the grid shows in the column headed `titulo`, first row.
QString textoNaGradeCadastro(TviewTemplate& tela, const QString& titulo) {
  // A missing column comes back as a text with its title, so the failed comparison names the
  // column. The grid needs at least one row for a real answer.
  auto* grade = tela.findChild<QTableView*>("JvDBGrid1");
  for (int c = 0; c < grade->model()->columnCount(); ++c)
    if (grade->model()->headerData(c, Qt::Horizontal).toString() == titulo) return grade->model()->index(0, c).data().toString();
  return "<no column " + titulo + ">";
}

// The grids show what the user chose on the form, not the list's position
// or the key kept in the row; and the form's labels name their lists.
TEST_F(Cadastros, GradesMostramOQueFoiEscolhido) {
  for (const char* coluna : {"TRIBUTACAO", "PRODUTO"}) direito(coluna, "1111");
  executar("insert into GRUPOS (GRP_NOME) values ('BEBIDAS')");
  executar("insert into TRIBUTACAO (TRIB_NOME, TRIB_CFOP, TRIB_CST_ORIG, TRIB_CST, TRIB_CSOSN, TRIB_ALIQ) values "
           "('SIMPLES 102', '5102', 0, 4, 2, 0)");
  // The aggregates without a grouping make this select give exactly one row, however many groups
  // and tax rules exist, and max() picks the rows inserted just above. The ids written as 1 refer
  // to rows of the starting data, whose names are expected at the end of the test.
  executar("insert into PRODUTO (PROD_NOME, PROD_PRECO, PROD_UNID_PK, PROD_GRUPO_PK, PROD_IMP_EST_PK, PROD_IMP_PIS_PK, "
           "PROD_IMP_COFINS_PK) select 'COLA', 9.9, 1, max(GRP_ID), max(TRIB_ID), 1, 1 from GRUPOS, TRIBUTACAO");
  TviewTributacao tributacao(nullptr, &TModelTributacao::Classe());
  // The row stores list positions: 2 in TRIB_CSOSN must be shown as 102 and 4 in TRIB_CST as 40.
  // For the origin, position 0 and the code shown are the same.
  EXPECT_EQ(textoNaGradeCadastro(tributacao, "CSOSN"), "102");
  EXPECT_EQ(textoNaGradeCadastro(tributacao, "CST"), "40");
  EXPECT_EQ(textoNaGradeCadastro(tributacao, "CST ORIG"), "0");
  auto* form = tributacao.findChild<QFormLayout*>();
  ASSERT_NE(form, nullptr);
  // Looks the label up through the form layout, so it proves that the label belongs to this
  // field's row and not merely that the text is somewhere on the screen.
  auto rotulo = [&](const char* campo) {
    auto* l = qobject_cast<QLabel*>(form->labelForField(tributacao.findChild<QWidget*>(campo)));
    return l ? l->text() : QString("<none>");
  };
  EXPECT_EQ(rotulo("TRIB_CST_ORIG"), "CST Origem");
  EXPECT_EQ(rotulo("TRIB_CST"), "CST");

  // The product row holds only ids in these five columns, so each name expected here must come
  // from another table.
  TviewProduto produto(nullptr, &TModelProduto::Classe());
  EXPECT_EQ(textoNaGradeCadastro(produto, "Unidade"), "UNIDADE");
  EXPECT_EQ(textoNaGradeCadastro(produto, "Grupo"), "BEBIDAS");
  EXPECT_EQ(textoNaGradeCadastro(produto, "Imp. Estadual"), "SIMPLES 102");
  EXPECT_EQ(textoNaGradeCadastro(produto, "PIS"), "PIS ISENTO");
  EXPECT_EQ(textoNaGradeCadastro(produto, "COFINS"), "COFINS ISENTO");
}

TEST_F(Cadastros, CadaTelaGravaUmRegistroNovoComSeusCampos) {
  for (const char* coluna : {"UNIDADES", "TRIBUTACAO", "TRIBUTACAO_PIS", "TRIBUTACAO_COFINS", "NCM", "GRUPOS"})
    direito(coluna, "1111");
  // Decimals are typed with a comma and read back with a point and two places: "18,5" is stored
  // and compared as 18.50. The lists are stored by position, so choosing 2, 11 and 10 gives
  // "2/11/10" in the middle of the ICMS text.
  const CasoCadastro casos[] = {
      {"unidade",
       fabrica<TviewUnidade, TModelUnidades>(),
       {{"UNI_NOME", "CAIXA"}, {"UNI_SIGLA", "CX"}},
       {},
       "select UNI_NOME || '/' || UNI_SIGLA from UNIDADES where UNI_NOME = 'CAIXA'",
       "CAIXA/CX"},
      {"icms",
       fabrica<TviewTributacao, TModelTributacao>(),
       {{"TRIB_NOME", "ICMS 18"}, {"TRIB_CFOP", "5102"}, {"TRIB_ALIQ", "18,5"}},
       {{"TRIB_CST_ORIG", 2}, {"TRIB_CST", 11}, {"TRIB_CSOSN", 10}},
       "select TRIB_CFOP || '/' || TRIB_CST_ORIG || '/' || TRIB_CST || '/' || TRIB_CSOSN || '/' || "
       "cast(TRIB_ALIQ as numeric(9,2)) from TRIBUTACAO where TRIB_NOME = 'ICMS 18'",
       "5102/2/11/10/18.50"},
      {"pis",
       fabrica<TviewTribPIS, TModelTributacaoPIS>(),
       {{"TRIB_PIS_NOME", "PIS 1"}, {"TRIB_PIS_ALIQ", "1,65"}, {"TRIB_PIS_CST", "49"}},
       {},
       "select cast(TRIB_PIS_ALIQ as numeric(9,2)) || '/' || TRIB_PIS_CST from TRIBUTACAO_PIS where TRIB_PIS_NOME = "
       "'PIS 1'",
       "1.65/49"},
      {"cofins",
       fabrica<TviewTribCOFINS, TModelTributacaoCOFINS>(),
       {{"TRIB_COFINS_NOME", "COFINS 7"}, {"TRIB_COFINS_ALIQ", "7,6"}, {"TRIB_COFINS_CST", "1"}},
       {},
       "select cast(TRIB_COFINS_ALIQ as numeric(9,2)) || '/' || TRIB_COFINS_CST from TRIBUTACAO_COFINS where "
       "TRIB_COFINS_NOME = 'COFINS 7'",
       "7.60/1"},
      {"ncm",
       fabrica<TviewNCM, TModelNCM>(),
       {{"NCM_CODIGO", "22021000"}, {"NCM_DESCRICAO", "REFRIGERANTE"}},
       {},
       "select NCM_DESCRICAO from NCM where NCM_CODIGO = '22021000'",
       "REFRIGERANTE"},
      {"observacao",
       fabrica<TviewObservacoes, TModelObservacoes>(),
       {{"OBS_NOME", "SEM GELO"}},
       {},
       "select count(*) from OBSERVACOES where OBS_NOME = 'SEM GELO'",
       "1"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    auto tela = c.criar();
    clicar(tela.get(), "btnInserir");
    // Typing makes sense only with the form open, so the test stops here if the insert button did
    // not leave the list.
    ASSERT_FALSE(tela->naListagem());
    for (const auto& [caixa, texto] : c.textos) preencher(tela.get(), caixa, texto);
    for (const auto& [lista, indice] : c.listas) escolher(tela.get(), lista, indice);
    clicar(tela.get(), "btnGravar");
    // Going back to the list is the sign that the save was accepted; the query then checks the
    // values themselves.
    EXPECT_TRUE(tela->naListagem());
    EXPECT_EQ(valor(c.consulta), c.esperado);
  }
}

TEST_F(Cadastros, TributacaoEditadaMantemAsReducoesDeBase) {
  direito("TRIBUTACAO", "1111");
  // The two base reductions are put in by SQL and the test never touches them on the form. A save
  // that wrote them back as zero or null would show in the last query.
  executar(
      "insert into TRIBUTACAO (TRIB_NOME, TRIB_CFOP, TRIB_CST, TRIB_ALIQ, TRIB_RED_BC, TRIB_RED_BCST) "
      "values ('REDUZIDA', '5102', 2, 12, 33.33, 10)");
  TviewTributacao tela(nullptr, &TModelTributacao::Classe());
  // The new rule is expected to be the last record. The check of its name two lines down stops the
  // test before it can edit some other rule.
  clicar(&tela, "btnUltimo");
  clicar(&tela, "btnAlterar");
  ASSERT_EQ(filho<QLineEdit>(&tela, "TRIB_NOME")->text(), "REDUZIDA");
  EXPECT_EQ(filho<QComboBox>(&tela, "TRIB_CST")->currentIndex(), 2);
  preencher(&tela, "TRIB_NOME", "REDUZIDA 12");
  escolher(&tela, "TRIB_CST", 7);
  clicar(&tela, "btnGravar");
  EXPECT_EQ(valor("select TRIB_CST || '/' || cast(TRIB_RED_BC as numeric(9,2)) || '/' || "
                  "cast(TRIB_RED_BCST as numeric(9,2)) from TRIBUTACAO where TRIB_NOME = 'REDUZIDA 12'"),
            "7/33.33/10.00");
}

// A new tax rule opens on the codes that fit the registered company's regime
// (a Simples Nacional company's on CSOSN 102), and a rule without the code its
// regime needs is not saved, the field named; with the code it is.
TEST_F(Cadastros, TributacaoAbreNoRegimeDaEmpresaERecusaOCodigoQueNaoServe) {
  direito("TRIBUTACAO", "1111");
  // The value vazia is the position that means no code, and it differs by list: the CSOSN list has
  // an entry for it at 0, while in the CST list 0 is a real code, so only -1, no selection, leaves
  // it empty.
  struct Caso {
    const char* nome;
    int crt;
    int csosnAoAbrir;
    const char* lista;  // left without a code
    int vazia;
    const char* mensagem;
  } casos[] = {
      {"Simples Nacional", 0, 2, "TRIB_CSOSN", 0, kCSOSNDoSimples},
      {"Regime Normal", 2, 0, "TRIB_CST", -1, kCSTDoRegimeNormal},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Leaves the case's company as the only one, and does so before the screen is built and the
    // new rule opened, since the opening codes depend on its regime.
    executar("delete from EMPRESA");
    executar("insert into EMPRESA (CNPJCPF, RAZAO, CRT) values ('11222333000181', 'LOJA', " + std::to_string(c.crt) +
             ")");
    dialogos_.mensagens.clear();
    TviewTributacao tela(nullptr, &TModelTributacao::Classe());
    clicar(&tela, "btnInserir");
    EXPECT_EQ(filho<QComboBox>(&tela, "TRIB_CSOSN")->currentIndex(), c.csosnAoAbrir);
    EXPECT_EQ(filho<QComboBox>(&tela, "TRIB_CST")->currentIndex(), 0);
    preencher(&tela, "TRIB_NOME", QString("REGRA ") + c.nome);
    preencher(&tela, "TRIB_CFOP", "5102");
    // Counted anew for each case, because the second one finds the rule saved by the first.
    const int antes = contar("TRIBUTACAO");
    // The opening position is kept and put back after the refusal, so the second save differs from
    // the refused one in this list alone. The stored texts are then "0/2" for Simples Nacional and
    // "0/0" for Regime Normal.
    const int escolhido = filho<QComboBox>(&tela, c.lista)->currentIndex();
    escolher(&tela, c.lista, c.vazia);
    clicar(&tela, "btnGravar");
    EXPECT_EQ(dialogos_.mensagens, QStringList{QString::fromUtf8(c.mensagem)});
    EXPECT_FALSE(tela.naListagem());
    EXPECT_EQ(contar("TRIBUTACAO"), antes);
    escolher(&tela, c.lista, escolhido);
    clicar(&tela, "btnGravar");
    EXPECT_TRUE(tela.naListagem());
    EXPECT_EQ(valor(std::string("select TRIB_CST || '/' || TRIB_CSOSN from TRIBUTACAO where TRIB_NOME = 'REGRA ") +
                    c.nome + "'"),
              "0/" + std::to_string(c.csosnAoAbrir));
  }
}

// A required field left empty is named by its label on the form, never by its column.
TEST_F(Cadastros, CampoObrigatorioVazioNomeadoPeloRotulo) {
  direito("UNIDADES", "1111");
  TviewUnidade tela(nullptr, &TModelUnidades::Classe());
  const int antes = contar("UNIDADES");
  clicar(&tela, "btnInserir");
  // Only the abbreviation is filled, which leaves UNI_NOME as the empty field; its label on the
  // form is "Unidade".
  preencher(&tela, "UNI_SIGLA", "CX");
  dialogos_.mensagens.clear();
  clicar(&tela, "btnGravar");
  ASSERT_EQ(dialogos_.mensagens.size(), 1);
  EXPECT_EQ(dialogos_.mensagens[0], QString::fromUtf8("Preencha o campo \"Unidade\": ele não pode ficar vazio."));
  EXPECT_FALSE(tela.naListagem());
  EXPECT_EQ(contar("UNIDADES"), antes);
  // The refusal must also put the focus on the empty box. Asking the screen for its focusWidget()
  // works even when its window is not the active one.
  EXPECT_EQ(tela.focusWidget(), tela.findChild<QWidget*>("UNI_NOME"));
}

TEST_F(Cadastros, ImportarNCMTrazOArquivoInteiroOuNada) {
  direito("NCM", "1111");
  // The starting data may already hold codes, so the checks compare with this count and not with
  // fixed totals.
  const int antes = contar("NCM");
  TviewNCM tela(nullptr, &TModelNCM::Classe());

  // No file: the file error, nothing imported, no success.
  clicar(&tela, "btnImportarNCM");
  EXPECT_EQ(contar("NCM"), antes);
  EXPECT_FALSE(dialogos_.mensagens.contains(kImportacaoConcluida));
  // File errors are recorded in mensagens_, apart from the dialog messages in dialogos_. The size
  // is asserted first because the next line reads the entry.
  ASSERT_EQ(mensagens_.size(), 1u);
  EXPECT_NE(mensagens_[0].find("ncm.txt"), std::string::npos);

  // A description is cut to fit, and a code too long for its column fails the
  // whole file at its line.
  home_.write("ArquivosImportacoes/ncm.txt",
              "\xEF\xBB\xBF"
              "CODIGO|DESCRICAO\n01012100|cavalos reprodutores\n"
              "0102|bovinos\n012345678901234567890|longo demais\n");
  clicar(&tela, "btnImportarNCM");
  EXPECT_EQ(contar("NCM"), antes);
  ASSERT_EQ(mensagens_.size(), 2u);
  EXPECT_NE(mensagens_[1].find("ncm.txt\" recusado, linha 4: "), std::string::npos) << mensagens_[1];

  // The same good lines, now without the byte order mark and with CRLF endings. The exact
  // comparison of the description below would fail if a carriage return were kept or the text were
  // not put in capitals.
  home_.write("ArquivosImportacoes/ncm.txt", "CODIGO|DESCRICAO\r\n01012100|cavalos reprodutores\r\n0102|bovinos\r\n");
  clicar(&tela, "btnImportarNCM");
  EXPECT_TRUE(dialogos_.mensagens.contains("Importação concluida com sucesso! 2 registros importados."));
  EXPECT_EQ(contar("NCM"), antes + 2);
  EXPECT_EQ(valor("select NCM_DESCRICAO from NCM where NCM_CODIGO = '01012100'"), "CAVALOS REPRODUTORES");
  // The open list must show the new rows without the screen being built again.
  EXPECT_EQ(tela.registrosEncontrados(), antes + 2);
  // The progress counts records, not lines of the file: the heading is left out, hence 2 and not
  // 3.
  EXPECT_EQ(tela.progresso()->feitas(), 2u);
  EXPECT_EQ(tela.progresso()->total(), 2u);
  EXPECT_EQ(filho<QLabel>(&tela, "lblProgresso")->text(), "2 de 2");
}

}  // namespace
}  // namespace talvora::app::teste
