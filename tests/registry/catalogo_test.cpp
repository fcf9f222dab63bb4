/*
 * Runs the catalogue models against real tables: the product and NCM imports, the barcode check on
 * insert, a product loaded with its linked rules, and the observations of a group. The fixture
 * creates the tables, a test seeds them with SQL or an import, and stored columns are read back
 * with SQL, so a value kept only in memory cannot pass. The exact counts and the literal keys such
 * as 1 and 2 need tables that start empty and keys given in order of insertion. A refused import
 * must leave behind neither products nor the units, groups and tax rules made on the way.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/datetime.h"
#include "platform/errors.h"
#include "platform/unicode.h"
#include "registry/importacao.h"
#include "registry/model_catalogo.h"
#include "registry/model_produto.h"
#include "tests/registry/banco_registros.h"

namespace talvora::app::teste {
namespace {

// A product import also writes units, groups, tax rules and NCM codes, so those tables must exist
// even where a test looks only at PRODUTO.
class Catalogo : public BancoRegistros {
 protected:
  // GoogleTest calls just the most derived SetUp, so the base one has to be called here, before
  // the first table is created.
  void SetUp() override {
    BancoRegistros::SetUp();
    for (const auto* c : {&TModelUnidades::Classe(), &TModelGrupos::Classe(), &TModelGruposObserv::Classe(),
                          &TModelObservacoes::Classe(), &TModelTributacao::Classe(), &TModelTributacaoPIS::Classe(),
                          &TModelTributacaoCOFINS::Classe(), &TModelNCM::Classe(), &TModelProduto::Classe(),
                          &TModelImpressoras::Classe()})
      criarTabela(*c);
  }

  // Both arguments are spliced into the SQL text: a name with an apostrophe would break the query,
  // and colunas may be any expression, which lets a test join several columns with || and compare
  // them as one string.
  static std::string produto(const std::string& nome, const std::string& colunas) {
    return valor("select " + colunas + " from PRODUTO where PROD_NOME = '" + nome + "'");
  }
};

TEST_F(Catalogo, ProductImportCreatesWhatALineNamesAndReusesItOnTheNext) {
  TModelProduto p;
  p.ImportarProdutos(fixture("produtos.txt"));

  EXPECT_EQ(contar("PRODUTO"), 2) << "the line without a price is skipped";
  // The count is glued to the names, so the leading 1 shows that the second line found the unit of
  // the first instead of adding another.
  EXPECT_EQ(valor("select count(*) || UNI_NOME || '/' || UNI_SIGLA from UNIDADES group by UNI_NOME, UNI_SIGLA"),
            "1UNIDADE/UN");
  EXPECT_EQ(valor("select count(*) || GRP_NOME from GRUPOS group by GRP_NOME"), "1BEBIDAS");
  EXPECT_EQ(contar("TRIBUTACAO"), 1);
  // In SQL one null operand makes the whole concatenation null, so a match also proves that none
  // of these columns was left null. The final 000 is one digit each from TRIB_CST, TRIB_CST_ORIG
  // and TRIB_CSOSN.
  EXPECT_EQ(valor("select TRIB_NOME || '|' || TRIB_CFOP || '|' || TRIB_CST || TRIB_CST_ORIG || TRIB_CSOSN from "
                  "TRIBUTACAO where TRIB_ALIQ = 18"),
            "ALIQUOTA 18,00%|5102|000");
  EXPECT_EQ(valor("select NCM_CODIGO || '|' || NCM_DESCRICAO from NCM"), "22021000|NCM cadastrado via exportacao");

  EXPECT_EQ(produto("REFRIGERANTE",
                    "PROD_BARRAS || '|' || PROD_NCM || '|' || PROD_STATUS || PROD_IMP_PIS_PK || PROD_IMP_COFINS_PK || "
                    "'|' || PROD_COMPLEMENTO || PROD_INGREDIENTE || PROD_IMPR_COMANDA || PROD_PAGA_TAXA || "
                    "PROD_TIPO_BARRAS"),
            "7894900011517|22021000|111|NNNN0");
  // The decimals are compared inside SQL, so the test does not depend on how many places the
  // database prints.
  EXPECT_EQ(valor("select count(*) from PRODUTO where PROD_PRECO = 6 and PROD_CUSTO = 3.5 and PROD_QTD = 10 and "
                  "PROD_NOME = 'REFRIGERANTE'"),
            "1");
  // The coalesce is needed because a null NCM would blank the whole result. The closing 111 is the
  // unit, group and ICMS rule keys, the same rows the first product created.
  EXPECT_EQ(produto("ÁGUA COM GÁS",
                    "coalesce(PROD_NCM, '') || '|' || cast(PROD_QTD as integer) || '|' || PROD_UNID_PK || "
                    "PROD_GRUPO_PK || PROD_IMP_EST_PK"),
            "|24|111")
      << "a line without an NCM code gets none, whatever the line before had";
}

TEST_F(Catalogo, ProductImportComparesCodesAndNamesAsText) {
  // The stored code has seven digits and the file also brings 01012100: equal as numbers,
  // different as text, so a numeric comparison would wrongly reuse this row.
  executarSQL("insert into NCM (NCM_DESCRICAO, NCM_CODIGO, NCM_ALIQUOTA) values ('ANTIGO', '1012100', 0)");
  TModelProduto p;
  p.ImportarProdutos(fixture("produtos_ncm.txt"));  // CRLF line ends

  EXPECT_EQ(contar("PRODUTO"), 3) << "a code with letters does not stop the lines after it";
  EXPECT_EQ(produto("CAVALO", "PROD_NCM"), "01012100") << "a leading zero makes another code";
  EXPECT_EQ(produto("CAPIM", "PROD_NCM"), "NCM-X");
  EXPECT_EQ(produto("SELA", "PROD_NCM"), "1012100");
  // The seeded 1012100, which SELA reuses, plus the new 01012100 and NCM-X.
  EXPECT_EQ(contar("NCM"), 3);
  EXPECT_EQ(valor("select count(*) from UNIDADES where UNI_SIGLA in ('CA', 'KG', 'UN')"), "3");
  // The apostrophe in the group name must reach the table as data; spliced into a statement it
  // would end the literal early.
  EXPECT_EQ(valor("select GRP_NOME from GRUPOS where GRP_ID = (select PROD_GRUPO_PK from PRODUTO where "
                  "PROD_NOME = 'SELA')"),
            "D'AGUA");
}

TEST_F(Catalogo, ProductImportRefusesAFileWithABadLineStoringNothing) {
  // Fields are separated by "|" and counted from 1: 2 is the name, 3 the cost, 5 the status, 6 the
  // unit, 7 the group, 8 the ICMS rate and 9 the NCM code. Decimals use a comma.
  const std::string boa = "1|Um|1,00|2,00|1|UN|G|18,00||1";
  // Each case spoils one field. The status 4294967297 is 2^32 + 1, which would wrap to a plausible
  // 1 in 32 bits. The last rate is a valid number, but its 23 characters do not fit where the
  // rule's name repeats it.
  const struct {
    const char* nome;
    std::string linha;
    const char* motivo;
  } casos[] = {
      {"empty rate", "2|Dois|1,00|2,00|1|UN|G|||1", "o campo 8 (alíquota de ICMS) \"\" não é um número"},
      {"cost not a number", "2|Dois|x|2,00|1|UN|G|18||1", "o campo 3"},
      {"status beyond an integer", "2|Dois|1|2|4294967297|UN|G|18||1", "fora do intervalo"},
      {"unit name too long", "2|Dois|1|2|1|" + std::string(31, 'U') + "|G|18||1", "o campo 6 (unidade) tem 31"},
      {"group name too long", "2|Dois|1|2|1|UN|" + std::string(31, 'G') + "|18||1", "o campo 7 (grupo) tem 31"},
      {"rate too long for the rule's name", "2|Dois|1|2|1|UN|G|18," + std::string(20, '0') + "||1", "o campo 8"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    try {
      TModelProduto().ImportarProdutos({"cabecalho", boa, c.linha, boa});
      ADD_FAILURE() << "imported";
    } catch (const EImportacao& e) {
      EXPECT_EQ(e.linha(), 3u);
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.motivo));
    }
    // The helper tables are checked too, since a unit or group left over from a refused file would
    // be as wrong as a product.
    for (const char* tabela : {"PRODUTO", "UNIDADES", "GRUPOS", "TRIBUTACAO"}) EXPECT_EQ(contar(tabela), 0) << tabela;
  }
  // The 60 letters become 50 capitals and the nine NCM digits become the first eight, whereas an
  // overlong unit or group name is refused.
  TModelProduto().ImportarProdutos({"cabecalho", "1|" + std::string(60, 'n') + "|1|2|1|UN|G|18|123456789|1"});
  EXPECT_EQ(produto(std::string(50, 'N'), "PROD_NCM"), "12345678") << "name and NCM are cut, not refused";
  try {
    TModelProduto().ImportarProdutos({"cabecalho"});
    ADD_FAILURE() << "a header alone is refused";
  } catch (const EImportacao& e) {
    EXPECT_EQ(e.linha(), 0u);
  }
  EXPECT_EQ(contar("PRODUTO"), 1);
}

TEST_F(Catalogo, DuplicateBarcodeIsRefusedNamingTheProductThatHasIt) {
  executarSQL(
      "insert into PRODUTO (PROD_ID, PROD_BARRAS, PROD_NOME, PROD_PRECO, PROD_UNID_PK, PROD_GRUPO_PK) "
      "values (12, '7894900019001', 'COCA', 5, 1, 1)");
  const std::string mensagem = "Código de barras duplicado! Código de barras em uso no cadastro 12:COCA";
  TModelProduto novo;
  novo.PROD_BARRAS = "7894900019001";
  novo.PROD_NOME = "OUTRA";
  novo.PROD_PRECO = 1;
  novo.PROD_UNID_PK = novo.PROD_GRUPO_PK = 1;
  // Both ways of inserting run the check, and each warns before it throws, hence the same message
  // twice in avisos_.
  EXPECT_THROW(novo._insert(), EAbort);
  EXPECT_THROW(novo._insertORM(), EAbort);
  EXPECT_EQ(avisos_, (std::vector<std::string>{mensagem, mensagem}));
  EXPECT_EQ(contar("PRODUTO"), 1);

  novo.PROD_BARRAS = "";
  EXPECT_TRUE(novo._insert());
  EXPECT_TRUE(novo._insert()) << "an empty barcode is never a duplicate";
  // Picks the first of the two products just inserted without a barcode; 12 is the seeded one.
  TModelProduto editado(std::stoi(valor("select min(PROD_ID) from PRODUTO where PROD_ID <> 12")));
  editado.PROD_BARRAS = "7894900019001";
  EXPECT_TRUE(editado._update()) << "updates do not check";

  // Drops the two earlier warnings so that the comparison below sees just the one from the import.
  avisos_.clear();
  TModelProduto p;
  // REFRIGERANTE has another barcode and comes earlier in the file, so its absence afterwards
  // shows that the abort undoes the lines already handled.
  EXPECT_THROW(p.ImportarProdutos(fixture("produtos.txt")), EAbort);
  EXPECT_EQ(avisos_, std::vector<std::string>{mensagem});
  EXPECT_EQ(valor("select count(*) from PRODUTO where PROD_NOME = 'REFRIGERANTE'"), "0") << "nor the lines before";
}

TEST_F(Catalogo, InsertThroughTheRecordScreenStampsTheRegistrationDate) {
  // Adding 0.5 to a day sets the clock to noon. The object must stay in scope until the insert has
  // run.
  FixedClock relogio(EncodeDate(2026, 3, 14) + 0.5);
  TModelProduto p;
  p.PROD_NOME = "PAO";
  p.PROD_PRECO = 1;
  p.PROD_UNID_PK = p.PROD_GRUPO_PK = 1;
  EXPECT_EQ(p._insertORM().rowReturn, 1);
  EXPECT_EQ(valor("select extract(year from PROD_DT_CADASTRO) || '-' || extract(month from PROD_DT_CADASTRO) || "
                  "'-' || extract(day from PROD_DT_CADASTRO) from PRODUTO"),
            "2026-3-14");
}

TEST_F(Catalogo, ProductLoadedByKeyBringsItsRules) {
  executarSQL("insert into IMPRESSORAS (IMP_ID, IMP_NOME) values (2, 'Bar')");
  executarSQL("insert into GRUPOS (GRP_ID, GRP_NOME, GRP_IMPRESSORA_PK) values (1, 'BEBIDAS', 2)");
  executarSQL("insert into TRIBUTACAO (TRIB_ID, TRIB_NOME, TRIB_CFOP, TRIB_ALIQ) values (1, 'ICMS 18', '5102', 18)");
  executarSQL(
      "insert into TRIBUTACAO_PIS (TRIB_PIS_ID, TRIB_PIS_NOME, TRIB_PIS_ALIQ, TRIB_PIS_CST) "
      "values (1, 'PIS ISENTO', 0, 7)");
  // Unit 99 and COFINS rule 0 point to no row, while the other keys match the rows above.
  executarSQL(
      "insert into PRODUTO (PROD_ID, PROD_NOME, PROD_PRECO, PROD_UNID_PK, PROD_GRUPO_PK, PROD_IMP_EST_PK, "
      "PROD_IMP_PIS_PK, PROD_IMP_COFINS_PK) values (5, 'SUCO', 7, 99, 1, 1, 1, 0)");
  TModelProduto p(5);
  EXPECT_EQ(p.PROD_NOME, "SUCO");
  // ASSERT rather than EXPECT, because the next line dereferences the pointer. A missing unit
  // gives an object with key 0, a missing COFINS rule a null pointer, so callers have to test for
  // them differently.
  ASSERT_TRUE(p.UNID_MEDIDA);
  EXPECT_EQ(p.UNID_MEDIDA->UNI_ID, 0) << "a unit key without a row gives an empty unit";
  EXPECT_EQ(p.TRIB_EST->TRIB_CFOP, "5102");
  // Two steps away: the product's group 1 names printer 2, and loading the product brings both.
  EXPECT_EQ(p.GRUPO->IMPRESSORA_COMANDA->IMP_NOME, "Bar");
  ASSERT_TRUE(p.TRIB_PIS);
  EXPECT_EQ(p.TRIB_PIS->TRIB_PIS_CST, 7);
  EXPECT_FALSE(p.TRIB_COFINS) << "a COFINS key without a row gives no rule";
}

TEST_F(Catalogo, GroupObservationsAreLinkedAndUnlinked) {
  executarSQL("insert into GRUPOS (GRP_ID, GRP_NOME) values (1, 'LANCHES')");
  executarSQL("insert into GRUPOS (GRP_ID, GRP_NOME) values (2, 'BEBIDAS')");
  // The observations receive keys 1 and 2 in this order, which the addObservacao calls below
  // depend on.
  for (auto obs : {"SEM CEBOLA", "BEM PASSADO"}) {
    TModelObservacoes o;
    o.OBS_NOME = obs;
    ASSERT_TRUE(o._insert());
  }
  TModelGrupos lanches(1);
  lanches.addObservacao(1);
  lanches.addObservacao(2);
  auto lista = lanches.getMinhasObsercacoes();
  ASSERT_EQ(lista.size(), 2u);
  EXPECT_EQ(lista[0]->OBS_NOME + "," + lista[1]->OBS_NOME, "SEM CEBOLA,BEM PASSADO");
  EXPECT_TRUE(TModelGrupos(2).getMinhasObsercacoes().empty());

  // As the first link stored, it has key 1, the same number as the observation it points to.
  lanches.delObservacao(1);  // the link's own key
  lista = lanches.getMinhasObsercacoes();
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(lista[0]->OBS_NOME, "BEM PASSADO");
}

TEST_F(Catalogo, NcmImportUpperCasesAndCutsTheDescription) {
  const std::string descricao = "Cavalos reprodutores de raça pura, machos e fêmeas, vivos 12";
  // Guards the test data: the length is in characters, not bytes, and must exceed 49 for the cut
  // below to be exercised.
  ASSERT_EQ(utf8Length(descricao), 60u);
  TModelNCM ncm;
  ncm.importarNCM({"CODIGO|DESCRICAO", "01012100|" + descricao, "|sem código", "01012900|", "0102ab|gado"});
  // The line without a code and the one without a description are skipped; neither stops the lines
  // after it.
  EXPECT_EQ(contar("NCM"), 2);
  EXPECT_EQ(valor("select NCM_DESCRICAO from NCM where NCM_CODIGO = '01012100'"),
            utf8Left(unicodeUpper(descricao), 49));
  EXPECT_EQ(valor("select NCM_DESCRICAO from NCM where NCM_CODIGO = '0102AB'"), "GADO");
}

TEST(TiposBarras, TextAndCodeOfEachKind) {
  const std::pair<TTipoBarras, const char*> tipos[] = {{TTipoBarras::EAN8, "EAN8"},
                                                       {TTipoBarras::EAN13, "EAN13"},
                                                       {TTipoBarras::GTIN, "GTIN"},
                                                       {TTipoBarras::OUTROS, "OUTROS"}};
  // The index doubles as the expected code, so the order of the array matters: EAN8 is 0 and
  // OUTROS is 3.
  for (int codigo = 0; codigo < 4; ++codigo) {
    EXPECT_EQ(tipoBarrasToString(tipos[codigo].first), tipos[codigo].second);
    EXPECT_EQ(tipoBarrasToInteger(tipos[codigo].first), codigo);
  }
}

}  // namespace
}  // namespace talvora::app::teste
