/*
 * Drives the product screen through its real widgets against a test database: keys are typed,
 * buttons clicked, and results read back from the widgets or by SQL. The fixture seeds one product
 * with its group, tax, NCM code and a stock movement, and keeps its id for the checks. Rights and
 * rows have to be in place before a screen is constructed.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app/view_produto.h"
#include "registry/model_produto.h"
#include "tests/app/telas/banco_telas.h"

namespace talvora::app::teste {
namespace {

class Produtos : public BancoTelas {
 protected:
  void SetUp() override {
    BancoTelas::SetUp();
    direito("PRODUTO", "1111");
    executar("insert into GRUPOS (GRP_NOME) values ('BEBIDAS')");
    executar("insert into TRIBUTACAO (TRIB_NOME, TRIB_CFOP, TRIB_ALIQ) values ('ICMS 18', '5102', 18)");
    executar("insert into NCM (NCM_CODIGO, NCM_DESCRICAO) values ('22021000', 'REFRIGERANTES')");
    // The group and tax ids are generated, so max() picks up the rows inserted above; as an
    // aggregate it also yields a single row, hence one product.
    executar(
        "insert into PRODUTO (PROD_BARRAS, PROD_NOME, PROD_CUSTO, PROD_PRECO, PROD_STATUS, PROD_UNID_PK, "
        "PROD_GRUPO_PK, PROD_IMP_EST_PK, PROD_IMP_PIS_PK, PROD_IMP_COFINS_PK, PROD_NCM, PROD_CEST, "
        "PROD_IMPR_COMANDA) select '7891000100103', 'COLA 2L', 4.5, 9.9, 1, 1, max(GRP_ID), max(TRIB_ID), 1, 1, "
        "'22021000', '0300700', 'S' from GRUPOS, TRIBUTACAO");
    produto_ = valor("select PROD_ID from PRODUTO where PROD_NOME = 'COLA 2L'");
    // The stock shown by the screen comes from this movement of 12; PROD_QTD is not set here.
    executar("insert into MOVIMENTACAO_ESTOQUE (PRODUTO, DATA, QTD_MOV, TIPO_MOVIM) values (" + produto_ +
             ", current_date, 12, 0)");
  }
  // Typing does not make a line edit emit editingFinished, which needs Return or loss of focus, so
  // it is emitted by hand to run what the screen computes when a field is left. An empty texto
  // leaves the box cleared.
  static void digitarProduto(QWidget* tela, const char* caixa, const QString& texto) {
    auto* e = filho<QLineEdit>(tela, caixa);
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, texto);
    emit e->editingFinished();
  }
  static QString texto(QWidget* tela, const char* caixa) { return filho<QLineEdit>(tela, caixa)->text(); }
  static QComboBox* listaProduto(QWidget* tela, const char* nome) { return filho<QComboBox>(tela, nome); }
  std::string produto_;
};

TEST_F(Produtos, TipoDeBarrasPeloTamanhoEPrecoPelaMargem) {
  TviewProduto tela(nullptr, &TModelProduto::Classe());
  clicar(&tela, "btnInserir");
  struct Caso {
    const char* barras;
    const char* tipo;
  };
  // The length decides: 13 digits give EAN13, 8 give EAN8, 14 give GTIN, while 12 or none give
  // OUTROS. The screen is reused, so an entry also has to replace the type left by the one before.
  for (const Caso& c : {Caso{"7891000100103", "EAN13"}, Caso{"789100010010", "OUTROS"}, Caso{"78910001", "EAN8"},
                        Caso{"17891000100100", "GTIN"}, Caso{"", "OUTROS"}}) {
    digitarProduto(&tela, "PROD_BARRAS", c.barras);
    EXPECT_EQ(listaProduto(&tela, "PROD_TIPO_BARRAS")->currentText(), c.tipo) << c.barras;
  }
  digitarProduto(&tela, "PROD_CUSTO", "10,00");
  digitarProduto(&tela, "PROD_PRECO", "11,00");
  // A margin of 0 leaves the typed price of 11,00 alone, where computing it would give 10,00. A
  // margin of 30 on the cost of 10,00 gives 13,00.
  digitarProduto(&tela, "PROD_MARGEM", "0");
  EXPECT_EQ(texto(&tela, "PROD_PRECO"), "11,00");
  digitarProduto(&tela, "PROD_MARGEM", "30");
  EXPECT_EQ(texto(&tela, "PROD_PRECO"), "13,00");
}

TEST_F(Produtos, EditarMostraEstoqueEListasEGrava) {
  TviewProduto tela(nullptr, &TModelProduto::Classe());
  EXPECT_EQ(filho<QLabel>(&tela, "cbGrupoRegistros")->text(), "1 registros");
  clicar(&tela, "btnAlterar");
  ASSERT_FALSE(tela.naListagem());
  EXPECT_EQ(texto(&tela, "edQuantidade"), "12,00");
  EXPECT_EQ(texto(&tela, "PROD_CUSTO") + "/" + texto(&tela, "PROD_PRECO"), "4,50/9,90");
  EXPECT_EQ(listaProduto(&tela, "cbGrupo")->currentText(), "BEBIDAS");
  EXPECT_EQ(listaProduto(&tela, "cbICMS")->currentText(), "ICMS 18");
  EXPECT_EQ(listaProduto(&tela, "cbNCM")->currentData().toString(), "22021000");
  digitarProduto(&tela, "PROD_NOME", "COLA 2 LITROS");
  clicar(&tela, "btnGravar");
  EXPECT_TRUE(tela.naListagem());
  EXPECT_EQ(valor("select PROD_NOME || '/' || PROD_NCM || '/' || PROD_CEST from PRODUTO where PROD_ID = " + produto_),
            "COLA 2 LITROS/22021000/0300700");
  // The stock is shown, never written.
  EXPECT_EQ(valor("select cast(PROD_QTD as integer) from PRODUTO where PROD_ID = " + produto_), "0");
}

TEST_F(Produtos, CloneComecaSemBarrasEComQuantidadeZero) {
  TviewProduto tela(nullptr, &TModelProduto::Classe());
  // The one queued answer refuses the first clone, so the list stays; the second click meets no
  // refusal and opens the form.
  dialogos_.respostas = {false};
  clicar(&tela, "btnClonar");
  EXPECT_TRUE(tela.naListagem());

  clicar(&tela, "btnClonar");
  ASSERT_FALSE(tela.naListagem());
  EXPECT_EQ(texto(&tela, "PROD_BARRAS"), "");
  EXPECT_EQ(texto(&tela, "edQuantidade"), "0");
  EXPECT_EQ(texto(&tela, "PROD_NOME"), "COLA 2L");
  EXPECT_EQ(texto(&tela, "PROD_PRECO"), "9,90");
  EXPECT_EQ(listaProduto(&tela, "cbGrupo")->currentText(), "BEBIDAS");
  EXPECT_TRUE(filho<QCheckBox>(&tela, "PROD_IMPR_COMANDA")->isChecked());
  digitarProduto(&tela, "PROD_NOME", "COLA 2L ZERO");
  clicar(&tela, "btnGravar");
  // In standard SQL a null operand makes the whole concatenation null, so the leading slash also
  // shows that the barcode was stored as an empty string. The cast fixes two decimals, giving
  // 9.90.
  EXPECT_EQ(valor("select PROD_BARRAS || '/' || PROD_NCM || '/' || PROD_CEST || '/' || PROD_IMP_EST_PK || '/' || "
                  "PROD_IMPR_COMANDA || '/' || cast(PROD_PRECO as numeric(9,2)) from PRODUTO where PROD_NOME = "
                  "'COLA 2L ZERO'"),
            "/22021000/0300700/" + valor("select max(TRIB_ID) from TRIBUTACAO") + "/S/9.90");
}

TEST_F(Produtos, UnidadeApagadaDeixaNaListagem) {
  executar("insert into UNIDADES (UNI_NOME, UNI_SIGLA) values ('LITRO', 'LT')");
  executar("update PRODUTO set PROD_UNID_PK = (select max(UNI_ID) from UNIDADES) where PROD_ID = " + produto_);
  // The product now points to a unit that is gone; opening it must end in one message with the
  // list still showing.
  executar("delete from UNIDADES where UNI_NOME = 'LITRO'");
  TviewProduto tela(nullptr, &TModelProduto::Classe());
  clicar(&tela, "btnAlterar");
  EXPECT_TRUE(tela.naListagem());
  EXPECT_EQ(dialogos_.mensagens, QStringList{kFalhaUnidade});
}

TEST_F(Produtos, QuemSoIncluiNaoGrava) {
  // Replaces the full rights given by SetUp, and so must come before the screen is built.
  direito("PRODUTO", "1100");
  TviewProduto tela(nullptr, &TModelProduto::Classe());
  EXPECT_TRUE(filho(&tela, "btnInserir")->isEnabled());
  EXPECT_TRUE(filho(&tela, "btnClonar")->isEnabled());
  EXPECT_FALSE(filho(&tela, "btnGravar")->isEnabled());
  EXPECT_FALSE(filho(&tela, "btnDeletar")->isEnabled());
}

}  // namespace
}  // namespace talvora::app::teste
