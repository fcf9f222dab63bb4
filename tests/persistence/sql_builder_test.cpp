// The SQL texts built from entity descriptions, the values they bind, the
// quoting of typed text, and the required-field check.
#include "persistence/sql_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "persistence/controller_model.h"
#include "platform/show_message.h"
#include "tests/persistence/entidades_teste.h"

namespace talvora::persistence {
namespace {

using teste::TCaixaTeste;
using teste::TClienteTeste;
using teste::TGrupoObservTeste;
using teste::TMoedaTeste;
using teste::TPessoaTeste;
using teste::TVendaTeste;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Checks statement building by comparing generated lines, parameter names and bound values with
// exact expectations; no statement is executed here. Searches are built from a class description
// plus conditions and ordering, while insert, update and delete also take an entity whose members
// supply the values. Two tables of cases drive the search texts and the binding rules, and the
// remaining tests cover quoting, parameter scanning, required fields and the answers a description
// gives. Expected lists compare order as well as content, so a reordered column in the test
// entities shows up as a failure.
struct BuscaCase {
  const char* nome;
  TListaCondicoes condicoes;
  TListaOrdem ordem;
  std::vector<std::string> linhas;
};

TEST(MontarBusca, WritesTheLinesOfTheSearch) {
  // The expected lines show values as quoted literals for reading, even for numbers, and include
  // the empty line that follows " Where ". With several conditions, " and " stands on a line of
  // its own between them.
  const BuscaCase cases[] = {
      {"no conditions, no ordering", {}, {}, {"Select * from CAIXA"}},
      {"equal and like",
       {{"ID", 7, TOperatorSQL::igual}, {"NOMECX", "x", TOperatorSQL::like}},
       {},
       {"Select * from CAIXA", " Where ", "", "ID='7'", " and ", "NOMECX like '%x%'"}},
      {"ordering ascending", {}, {{"ID", TOrderBy::Asc}}, {"Select * from CAIXA", "Order BY ", "ID Asc"}},
      {"condition and ordering descending",
       {{"SERIE", 1, TOperatorSQL::igual}},
       {{"NOMECX", TOrderBy::Desc}},
       {"Select * from CAIXA", " Where ", "", "SERIE='1'", "Order BY ", "NOMECX Desc"}},
      {"apostrophes doubled",
       {{"NOMECX", "D'AGUA", TOperatorSQL::igual}, {"IPCAIXA", "x' OR '1'='1", TOperatorSQL::like}},
       {},
       {"Select * from CAIXA", " Where ", "", "NOMECX='D''AGUA'", " and ", "IPCAIXA like '%x'' OR ''1''=''1%'"}},
      {"column and value trimmed",
       {{" NOMECX ", "  caixa 1 ", TOperatorSQL::igual}},
       {},
       {"Select * from CAIXA", " Where ", "", "NOMECX='caixa 1'"}},
      {"a fraction as the platform writes it",
       {{"SERIE", 10.5, TOperatorSQL::igual}},
       {},
       {"Select * from CAIXA", " Where ", "", "SERIE='10,5'"}},
  };
  for (const auto& c : cases) {
    TSqlComando sql = montarBusca(TCaixaTeste::Classe(), c.condicoes, c.ordem);
    // Compares count and order too, so a lost empty line fails; the case name tells which row did.
    EXPECT_THAT(sql.linhas(), ElementsAreArray(c.linhas)) << c.nome;
  }
}

TEST(MontarBusca, RunsTheValuesAsBoundTextNotAsSql) {
  TSqlComando sql = montarBusca(
      TCaixaTeste::Classe(), {{"NOMECX", "D'AGUA", TOperatorSQL::igual}, {"IPCAIXA", "1.2", TOperatorSQL::like}}, {});
  std::string exec = sql.textoExecutavel();
  // Searches for a fragment without the apostrophe, so the value would be found whether it had
  // been written as D'AGUA or with the quote doubled.
  EXPECT_EQ(exec.find("AGUA"), std::string::npos);
  EXPECT_EQ(std::count(exec.begin(), exec.end(), kParamMarker), 2);
  ASSERT_EQ(sql.parametros().size(), 2u);
  // The bound value keeps its single apostrophe; doubling belongs only to the readable text from
  // linhas().
  EXPECT_EQ(sql.parametros()[0], (TParamValue{TFieldType::ftString, std::string("D'AGUA"), true}));
  // The wildcards of a like are part of the bound value, so "1.2" is sent as "%1.2%" and the
  // statement itself holds only a marker.
  EXPECT_EQ(sql.parametros()[1], (TParamValue{TFieldType::ftString, std::string("%1.2%"), true}));

  // An integer compared with an integer column reads as the literal and runs as the integer.
  TSqlComando chave = montarBusca(TCaixaTeste::Classe(), {{"ID", 7, TOperatorSQL::igual}}, {});
  EXPECT_EQ(chave.linhas().back(), "ID='7'");
  EXPECT_EQ(chave.parametros().at(0), TParamValue::inteiro(7));
  // The column decides the bound type as well as the value: the same 7 is bound as an integer
  // against ID and as the text "7" against NOMECX.
  TSqlComando texto = montarBusca(TCaixaTeste::Classe(), {{"NOMECX", 7, TOperatorSQL::igual}}, {});
  EXPECT_EQ(texto.parametros().at(0), (TParamValue{TFieldType::ftString, std::string("7"), true}));
}

TEST(MontarComandos, InsertUpdateDeleteAndDetail) {
  TCaixaTeste caixa;
  caixa.ID = 7;
  // ID is left out although it is set to 7, because the database generates this key. Commas lead
  // the lines, so the first column has none whichever column that is.
  EXPECT_THAT(montarInsert(caixa).linhas(),
              ElementsAre("Insert into CAIXA", "(", "NOMECX", ",SERIE", ",NSU", ",IPCAIXA", ",IMPRESSORA", ")",
                          "Values (", ":NOMECX", ",:SERIE", ",:NSU", ",:IPCAIXA", ",:IMPRESSORA", ")"));
  // The key is both assigned and compared, so :ID appears in the set list and again after where.
  EXPECT_THAT(montarUpdate(caixa).linhas(),
              ElementsAre("Update CAIXA", "set", "ID= :ID", ",NOMECX= :NOMECX", ",SERIE= :SERIE", ",NSU= :NSU",
                          ",IPCAIXA= :IPCAIXA", ",IMPRESSORA= :IMPRESSORA", "where", "ID= :ID"));
  // Unlike the update, the delete shows the key's value in its lines instead of a named parameter.
  EXPECT_THAT(montarDelete(caixa).linhas(), ElementsAre("Delete from CAIXA", "Where ", " ID = 7"));
  // The parameter takes the master's column name, GRP_ID, while the column compared is the
  // detail's own GRP_PK_ID.
  EXPECT_THAT(montarDetalhe(TGrupoObservTeste::Classe()).linhas(),
              ElementsAre("Select * from GRUPOS_OBSERV where GRP_PK_ID = :GRP_ID"));

  // A key the database does not generate is inserted; a column without mapping never is.
  TMoedaTeste moeda;
  EXPECT_THAT(montarInsert(moeda).linhas(),
              ElementsAre("Insert into MOEDAS", "(", "COD", ",NOME", ")", "Values (", ":COD", ",:NOME", ")"));
  TVendaTeste venda;
  // Searching the whole text covers both the column list and the parameter list.
  EXPECT_EQ(montarInsert(venda).texto().find("RASCUNHO"), std::string::npos);
  EXPECT_EQ(montarUpdate(venda).texto().find("RASCUNHO"), std::string::npos);
}

TEST(MontarComandos, SeveralKeyColumns) {
  teste::TDuasChavesTeste e;
  e.EMP = 1;
  e.COD = 9;
  EXPECT_EQ(e._getID(), 9) << "the last key";
  EXPECT_THAT(montarDelete(e).linhas(), ElementsAre("Delete from DUAS", "Where ", " EMP = 9"));
  // Each further key adds an " and " line, so EMP and COD both occur twice: once assigned, once
  // compared.
  EXPECT_THAT(montarUpdate(e).linhas(), ElementsAre("Update DUAS", "set", "EMP= :EMP", ",COD= :COD", ",NOME= :NOME",
                                                    "where", "EMP= :EMP", " and COD= :COD"));
  EXPECT_THAT(montarInsertRetornandoChave(e).linhas(),
              ElementsAre("Insert into DUAS", "(", "COD", ")", "Values (", ":COD", ")", "returning EMP"));
  // A column marked NoInsert alone is checked as if required.
  EXPECT_THAT(camposObrigatoriosFaltando(e), ElementsAre("Campo NOME não pode ser nulo"));
}

TEST(MontarComandos, UpdateBindsTheKeyAndEveryColumn) {
  TCaixaTeste caixa;
  caixa.ID = 3;
  caixa.NOMECX = "Caixa 3";
  TSqlComando sql = montarUpdate(caixa);
  // Parameters are kept by position and repeated names are not merged: six columns give seven
  // entries, with ID first and last. Both ends must carry the key, or the where clause would
  // compare against nothing useful.
  EXPECT_THAT(sql.nomesParametros(), ElementsAre("ID", "NOMECX", "SERIE", "NSU", "IPCAIXA", "IMPRESSORA", "ID"));
  EXPECT_EQ(sql.parametros().front(), TParamValue::inteiro(3));
  EXPECT_EQ(sql.parametros().back(), TParamValue::inteiro(3));
  EXPECT_EQ(sql.parametros()[1], TParamValue::texto("Caixa 3"));
}

struct BindCase {
  const char* nome;
  const char* coluna;
  // Sets just the member under test; the loop hands it a newly built sale.
  std::function<void(TVendaTeste&)> prepara;
  TParamValue esperado;
};

TEST(ValorParametro, FollowsTheBindingRules) {
  // Day, month, hour and minute are all single digits, so the cases show where zeros are padded:
  // the date becomes 05.03.2019, but the time in a date-time stays 9:5 and its 30 seconds are
  // dropped.
  const TDateTime marco = EncodeDateTime(2019, 3, 5, 9, 5, 30);
  // Zero means different things by column type: a date or date-time of 0 binds as null, while a
  // time of 0 is a real value, 00:00:00. The 64-bit case uses 1LL << 40, which a 32-bit integer
  // could not hold.
  const BindCase cases[] = {
      {"date-time drops the seconds and leading zeros", "VEN_EMISSAO", [&](auto& v) { v.VEN_EMISSAO = marco; },
       TParamValue::texto("05.03.2019 9:5")},
      {"empty date-time is null", "VEN_EMISSAO", [](auto& v) { v.VEN_EMISSAO = 0; }, TParamValue::nulo()},
      {"date as dd.mm.yyyy", "VEN_DATA", [&](auto& v) { v.VEN_DATA = DateOf(marco); },
       TParamValue::texto("05.03.2019")},
      {"empty date is null", "VEN_DATA", [](auto& v) { v.VEN_DATA = 0; }, TParamValue::nulo()},
      {"time of 0 is midnight", "VEN_HORA", [](auto& v) { v.VEN_HORA = 0; }, TParamValue::texto("00:00:00")},
      {"time", "VEN_HORA", [](auto& v) { v.VEN_HORA = EncodeTime(13, 4, 5); }, TParamValue::texto("13:04:05")},
      {"floating", "VEN_TOTAL", [](auto& v) { v.VEN_TOTAL = 12.75; }, TParamValue::real(12.75)},
      {"integer", "VEN_QTD", [](auto& v) { v.VEN_QTD = -4; }, TParamValue::inteiro(-4)},
      {"64-bit integer", "VEN_CODIGO", [](auto& v) { v.VEN_CODIGO = 1LL << 40; }, TParamValue::inteiro(1LL << 40)},
      {"text as it is", "VEN_CLIENTE", [](auto& v) { v.VEN_CLIENTE = " D'AGUA "; }, TParamValue::texto(" D'AGUA ")},
  };
  for (const auto& c : cases) {
    // A new entity for each case keeps one case's value from reaching the next.
    TVendaTeste venda;
    c.prepara(venda);
    const TPropriedade* p = venda.classe().propriedade(c.coluna);
    // Must be an ASSERT: it leaves the test before the null pointer is dereferenced below.
    ASSERT_NE(p, nullptr) << c.nome;
    EXPECT_EQ(valorParametro(*p, venda), c.esperado) << c.nome;
  }
}

TEST(QuotedStr, DoublesEverySingleQuote) {
  EXPECT_EQ(QuotedStr(""), "''");
  EXPECT_EQ(QuotedStr("abc"), "'abc'");
  EXPECT_EQ(QuotedStr("D'AGUA"), "'D''AGUA'");
  // Two quotes double to four, and the enclosing pair makes six.
  EXPECT_EQ(QuotedStr("''"), "''''''");
  EXPECT_EQ(QuotedStr("x'; DELETE FROM CAIXA; --"), "'x''; DELETE FROM CAIXA; --'");
}

TEST(SqlComando, NamedParametersOutsideQuotesAndComments) {
  // Colons inside a quoted string, a quoted identifier, a line comment and a block comment are all
  // passed over. The \n matters: it ends the line comment, and without it :ID and :NOME_2 would be
  // part of the comment.
  auto c = TSqlComando::deTexto("select ':X', \"A:B\" from T -- :C\n where A = :ID and B=:NOME_2 /* :D */");
  EXPECT_THAT(c.nomesParametros(), ElementsAre("ID", "NOME_2"));
  EXPECT_EQ(c.texto(), "select ':X', \"A:B\" from T -- :C\n where A = :ID and B=:NOME_2 /* :D */");
  // bruto does not look for parameters, so the :v of a trigger body stays a variable of that body
  // instead of becoming something to bind.
  auto bruto = TSqlComando::bruto("create trigger X as begin select 1 from T into :v; end");
  EXPECT_TRUE(bruto.parametros().empty());
}

class RecordedMessages {
 public:
  RecordedMessages() {
    old_ = SetShowMessageHandler([this](const std::string& m) { messages.push_back(m); });
  }
  ~RecordedMessages() { SetShowMessageHandler(old_); }
  std::vector<std::string> messages;

 private:
  ShowMessageHandler old_;
};

TEST(CamposObrigatorios, ReportsEveryMissingRequiredColumn) {
  // Nothing is set, so the empty client and the zero quantity both count as missing. The key
  // VEN_ID is zero as well but is not reported, since it isn't marked Required.
  TVendaTeste venda;
  // Named by their captions, as the screens label them.
  EXPECT_THAT(camposObrigatoriosFaltando(venda),
              ElementsAre("Campo Cliente não pode ser nulo", "Campo Quantidade não pode ser nulo"));
  venda.VEN_CLIENTE = "Ana";
  EXPECT_THAT(camposObrigatoriosFaltando(venda), ElementsAre("Campo Quantidade não pode ser nulo"));
  venda.VEN_QTD = 2;
  EXPECT_TRUE(camposObrigatoriosFaltando(venda).empty());
}

TEST(Descricao, InheritedColumnsFollowTheClassOwnAndAnswersComeFromIt) {
  TClienteTeste cliente;
  std::vector<std::string> nomes;
  // Collects names in description order, which puts the inherited columns last.
  for (const auto& p : cliente.classe().propriedades()) nomes.push_back(p.nome);
  EXPECT_THAT(nomes, ElementsAre("CLI_ID", "CLI_LIMITE", "NOME", "FONE"));

  cliente.CLI_ID = 4;
  cliente.NOME = "Ana";
  // A column declared by TPessoaTeste is found through the derived description and read straight
  // from a TClienteTeste.
  const TPropriedade* nome = cliente.classe().propriedade("NOME");
  EXPECT_EQ(valueAsString(nome->ler(cliente), TFieldType::ftString), "Ana");
  EXPECT_EQ(cliente._getID(), 4);

  EXPECT_THAT(TControllerModel::PegaPKs(cliente), ElementsAre("CLI_ID"));
  EXPECT_EQ(TControllerModel::PegaAutoInc(cliente), "CLI_ID");
  EXPECT_THAT(TControllerModel::PegaNotNulls(cliente), ElementsAre("NOME"));
  EXPECT_EQ(TControllerModel::PegaDisplayField(cliente, "CLI_ID"), "Código");
  // Column names are matched with case, so "cli_id" finds no caption; FONE is found but its
  // caption is empty, and both give the same empty answer.
  EXPECT_EQ(TControllerModel::PegaDisplayField(cliente, "cli_id"), "");
  EXPECT_EQ(TControllerModel::PegaDisplayField(cliente, "FONE"), "");

  auto busca = TControllerModel::getFieldsSearch(cliente);
  // Stops the test if the size is wrong, because the lines below index into the list.
  ASSERT_EQ(busca.size(), 2u);
  EXPECT_EQ(busca[0].field, "CLI_ID");
  EXPECT_EQ(busca[0].displayField, "Código");
  EXPECT_EQ(busca[1].displayField, "Nome");
  // NOME is a text column, and its search uses like.
  EXPECT_EQ(busca[1].operador, TOperatorSQL::like);

  EXPECT_EQ(TControllerModel::PegaMasterTable(TGrupoObservTeste::Classe()), "GRUPOS");
  EXPECT_EQ(TControllerModel::PegaFieldMasterTable(TGrupoObservTeste::Classe()), "GRP_ID");
  EXPECT_EQ(TControllerModel::PegaFieldDetail(TGrupoObservTeste::Classe()), "GRP_PK_ID");
  EXPECT_EQ(TControllerModel::PegaMasterTable(TCaixaTeste::Classe()), "");
  EXPECT_EQ(TControllerModel::PegaAutoInc(TMoedaTeste()), "");

  ASSERT_NE(TClienteTeste::Classe().criar(), nullptr);
  EXPECT_EQ(TPessoaTeste::Classe().criar(), nullptr);
}

TEST(Descricao, ZeraModelEmptiesEveryColumn) {
  TVendaTeste venda;
  venda.VEN_ID = 3;
  venda.VEN_CLIENTE = "Ana";
  venda.VEN_DATA = 43529;
  venda.VEN_TOTAL = 9.5;
  // This column never reaches insert or update, but emptying the model must still clear it.
  venda.VEN_RASCUNHO = "x";
  TControllerModel::ZeraModel(venda);
  EXPECT_EQ(venda.VEN_ID, 0);
  EXPECT_EQ(venda.VEN_CLIENTE, "");
  EXPECT_EQ(venda.VEN_DATA, 0);
  EXPECT_EQ(venda.VEN_TOTAL, 0);
  EXPECT_EQ(venda.VEN_RASCUNHO, "");
}

TEST(CamposDaClasse, ShapesResultFieldsForGrids) {
  auto defs = camposDaClasse(TVendaTeste::Classe(), false);
  // The count includes the hidden column and the one without mapping. The indexes below follow the
  // description, so 1 is VEN_CLIENTE and 8 is VEN_OBS.
  ASSERT_EQ(defs.size(), 10u);
  EXPECT_EQ(defs[1].tipo, TFieldType::ftString);
  EXPECT_EQ(defs[1].size, 50);
  EXPECT_EQ(defs[1].label, "Cliente");
  EXPECT_EQ(defs[3].tipo, TFieldType::ftDate);
  EXPECT_EQ(defs[4].tipo, TFieldType::ftTime);
  EXPECT_EQ(defs[5].displayFormat, "R$ #,##0.00");
  // VEN_EMISSAO is a double in the class; dataHora is what makes its field a timestamp.
  EXPECT_EQ(defs[6].tipo, TFieldType::ftTimeStamp);
  EXPECT_FALSE(defs[8].visible);
  // Passing true turns the same text column from ftString into ftWideString.
  EXPECT_EQ(camposDaClasse(TVendaTeste::Classe(), true)[1].tipo, TFieldType::ftWideString);
}

}  // namespace
}  // namespace talvora::persistence
