// Entity operations and the facade against a real database on each driver:
// embedded Firebird and a PostgreSQL server started for the run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "persistence/errors.h"
#include "persistence/gravacao_guardada.h"
#include "tests/persistence/banco_teste.h"
#include "tests/persistence/entidades_teste.h"

namespace talvora::persistence::teste {
namespace {

using ::testing::ElementsAre;

// Runs the entities' inserts, loads, updates, deletes and searches, and the facade's hand-written
// SQL, once per driver, with a branch only where the databases differ. Each test starts on empty
// tables, so generated keys count from 1 in the order of insertion and the tests name rows by
// those numbers. Writes go through the program's single connection, and what must have been
// committed is mostly read back through a second one.
class Entidades : public BancoTeste {};

// Leaves the key unset for the database to generate. The address comes from the series, so a box
// of series 2 must read back as 10.0.0.2.
TCaixaTeste novoCaixa(const std::string& nome, int serie = 1) {
  TCaixaTeste c;
  c.NOMECX = nome;
  c.SERIE = serie;
  c.IPCAIXA = "10.0.0." + std::to_string(serie);
  c.IMPRESSORA = 2;
  return c;
}

TEST_P(Entidades, InsertLoadUpdateDeleteRoundTrip) {
  EXPECT_TRUE(novoCaixa("Caixa 1")._insert());
  EXPECT_TRUE(novoCaixa("Caixa 2", 2)._insert());
  // The temporary pointer lives until the end of the whole expression, so the second connection
  // stays open while contar uses it.
  EXPECT_EQ(contar(*outraConexao(), "CAIXA"), 2) << "each insert commits";

  TCaixaTeste c(2);  // key 2 came from the generator
  EXPECT_EQ(c._getID(), 2);
  EXPECT_EQ(c.NOMECX, "Caixa 2");
  EXPECT_EQ(c.IPCAIXA, "10.0.0.2");
  EXPECT_EQ(c.IMPRESSORA, 2);

  c.NOMECX = "Balcão";
  c.NSU = 41;
  EXPECT_TRUE(c._update());
  TCaixaTeste relido(2);
  EXPECT_EQ(relido.NOMECX, "Balcão");
  EXPECT_EQ(relido.NSU, 41);
  auto outra = outraConexao();
  EXPECT_EQ(outra->ComandSQL("select NOMECX from CAIXA where ID = 2").qryReturn->field(0).asString(), "Balcão");

  // No row has key 99: an update that finds no row answers false and does not throw.
  TCaixaTeste semLinha;
  semLinha.ID = 99;
  EXPECT_FALSE(semLinha._update());

  EXPECT_TRUE(relido._delete());
  EXPECT_FALSE(relido._delete()) << "the row is gone";
  // Loading a key that is gone is no error either: the entity keeps its empty values, and a key of
  // 0 tells the caller that nothing was found.
  TCaixaTeste apagado(2);
  EXPECT_EQ(apagado._getID(), 0);
  EXPECT_EQ(apagado.NOMECX, "");
  // This connection ran its select before the delete and has not committed since, yet its count
  // must show the row gone.
  EXPECT_EQ(contar(*outra, "CAIXA"), 1);
}

// This insert answers the key itself where _insert answers only true. The count from the second
// connection shows that it commits as well.
TEST_P(Entidades, Insert2_0AnswersTheGeneratedKey) {
  EXPECT_EQ(novoCaixa("A")._insert2_0(), 1);
  EXPECT_EQ(novoCaixa("B")._insert2_0(), 2);
  EXPECT_EQ(TCaixaTeste(2).NOMECX, "B");
  EXPECT_EQ(contar(*outraConexao(), "CAIXA"), 2);
}

TEST_P(Entidades, SearchesWithConditionsAndOrdering) {
  for (auto nome : {"Ana", "Mariana", "Bruno", "D'AGUA €"}) ASSERT_TRUE(novoCaixa(nome)._insert());
  TCaixaTeste modelo;
  // The like operator matches anywhere in the text: "ana" is inside "Mariana", while "Ana" begins
  // with a capital, so one row comes back.
  EXPECT_EQ(buscarObjeto(modelo, {{"NOMECX", "ana", TOperatorSQL::like}}, {}).rowReturn, 1) << "case counts";
  auto todos = buscarTodos(TCaixaTeste::Classe());
  ASSERT_EQ(todos.rowReturn, 4);
  std::vector<std::string> nomes;
  for (auto& q = *todos.qryReturn; !q.eof(); q.next()) nomes.push_back(q.fieldByName("NOMECX").asString());
  EXPECT_THAT(nomes, ElementsAre("Ana", "Mariana", "Bruno", "D'AGUA €"));

  // "na" is in both "Ana" (key 1) and "Mariana" (key 2); descending by key, Mariana must come
  // first.
  auto desc = buscarClasse(TCaixaTeste::Classe(), {{"NOMECX", "na", TOperatorSQL::like}}, {{"ID", TOrderBy::Desc}});
  ASSERT_EQ(desc.rowReturn, 2);
  EXPECT_EQ(desc.qryReturn->fieldByName("NOMECX").asString(), "Mariana");

  struct Caso {
    const char* nome;
    TConditionSQL condicao;
    int linhas;
  };
  // Each case gives the rows expected out of the four stored. Pasted into the statement, the
  // crafted texts would close the quote and their OR would match every row; as values they match
  // none. " 3" must be converted to the integer 3, and 80 letters against a column of 30 must find
  // nothing instead of raising an error.
  const Caso casos[] = {
      {"apostrophe and euro sign", {"NOMECX", "D'AGUA €", TOperatorSQL::igual}, 1},
      {"apostrophe inside like", {"NOMECX", "'AG", TOperatorSQL::like}, 1},
      {"crafted text stays a value", {"NOMECX", "x' OR '1'='1", TOperatorSQL::igual}, 0},
      {"crafted like stays a value", {"NOMECX", "%' OR 1=1 --", TOperatorSQL::like}, 0},
      {"integer column compared with an integer", {"ID", 3, TOperatorSQL::igual}, 1},
      {"integer column compared with a text", {"ID", " 3", TOperatorSQL::igual}, 1},
      {"like on an integer column", {"ID", 3, TOperatorSQL::like}, 1},
      {"value longer than the column", {"NOMECX", std::string(80, 'a'), TOperatorSQL::igual}, 0},
  };
  for (const auto& c : casos) EXPECT_EQ(buscarObjeto(modelo, {c.condicao}, {}).rowReturn, c.linhas) << c.nome;

  // The fourth name inserted has key 4. A key without a row gives an empty result, not an error.
  EXPECT_EQ(buscarPorChave(TCaixaTeste::Classe(), 4).qryReturn->fieldByName("NOMECX").asString(), "D'AGUA €");
  EXPECT_EQ(buscarPorChave(TCaixaTeste::Classe(), 40).rowReturn, 0);
}

TEST_P(Entidades, TextOutsideTheDatabaseCodePage) {
  ASSERT_TRUE(novoCaixa("Feito ✓")._insert());
  // The Firebird databases keep text in a code page that has the euro sign but no check mark, so
  // the mark is stored as a question mark; PostgreSQL keeps it.
  EXPECT_EQ(TCaixaTeste(1).NOMECX, postgres() ? "Feito ✓" : "Feito ?");
  // The literal in the query goes through the same replacement as the stored text, so the search
  // still finds the row on Firebird.
  EXPECT_EQ(consultarSQL("select ID from CAIXA where NOMECX = 'Feito ✓'").rowReturn, 1);
}

TEST_P(Entidades, DatesTimesAndNumbersRoundTrip) {
  TVendaTeste v;
  v.VEN_CLIENTE = "Ana";
  v.VEN_QTD = 3;
  v.VEN_DATA = EncodeDate(2019, 3, 5);
  v.VEN_HORA = EncodeTime(13, 4, 5);
  v.VEN_TOTAL = 1234.5;
  v.VEN_EMISSAO = EncodeDateTime(2019, 3, 5, 9, 5, 30);
  // 2 to the power 40 is 1099511627776; cut to 32 bits anywhere on the way it would come back as
  // 0.
  v.VEN_CODIGO = 1LL << 40;
  v.VEN_RASCUNHO = "nunca";
  ASSERT_TRUE(v._insert());

  TVendaTeste lida(1);
  EXPECT_EQ(lida.VEN_DATA, EncodeDate(2019, 3, 5));
  // A time is a fraction of a day, here 47045/86400, which binary floating point cannot hold
  // exactly. The tolerance of 1e-9 day is under a tenth of a millisecond.
  EXPECT_NEAR(lida.VEN_HORA, EncodeTime(13, 4, 5), 1e-9);
  EXPECT_EQ(lida.VEN_TOTAL, 1234.5);
  // Stored as 09:05:30 and expected back as 09:05:00: _insert cuts the seconds of a timestamp,
  // though not those of a plain time.
  EXPECT_NEAR(lida.VEN_EMISSAO, EncodeDateTime(2019, 3, 5, 9, 5, 0), 1e-9) << "seconds are not stored";
  EXPECT_EQ(lida.VEN_CODIGO, 1LL << 40);
  EXPECT_EQ(lida.VEN_RASCUNHO, "") << "a column without mapping is neither inserted nor filled";

  // Date, time and timestamp all stay at 0 here. For a date or a timestamp 0 means empty and
  // becomes null; for a time it is a real value. A null date loads back as 0.
  TVendaTeste vazia;
  vazia.VEN_CLIENTE = "Bia";
  vazia.VEN_QTD = 1;
  ASSERT_TRUE(vazia._insert());
  auto r = consultarSQL("select VEN_DATA, VEN_HORA, VEN_EMISSAO from VENDAS where VEN_ID = 2");
  EXPECT_TRUE(r.qryReturn->fieldByName("VEN_DATA").isNull()) << "the empty date is written as null";
  EXPECT_TRUE(r.qryReturn->fieldByName("VEN_EMISSAO").isNull());
  EXPECT_EQ(r.qryReturn->fieldByName("VEN_HORA").asDateTime(), 0) << "a time of 0 is midnight, not null";
  EXPECT_EQ(TVendaTeste(2).VEN_DATA, 0);

  TVendaTeste cursor = v;
  EXPECT_EQ(cursor._insert2_0(), 3);
  // Unlike _insert, _insert2_0 keeps the seconds: the same 09:05:30 comes back whole, within a
  // tenth of a second.
  EXPECT_NEAR(TVendaTeste(3).VEN_EMISSAO, EncodeDateTime(2019, 3, 5, 9, 5, 30), 1e-6);
  EXPECT_EQ(TVendaTeste(3).VEN_DATA, EncodeDate(2019, 3, 5));
}

TEST_P(Entidades, MissingRequiredColumnsStoreNothing) {
  TVendaTeste v;
  EXPECT_FALSE(v._insert());
  // Every missing field is reported, in this order, not just the first one.
  EXPECT_THAT(mensagens_, ElementsAre("Campo Cliente não pode ser nulo", "Campo Quantidade não pode ser nulo"));
  EXPECT_EQ(v._insertORM().rowReturn, 0);
  // Counted on the connection that made the attempts, so even a row left uncommitted would show.
  EXPECT_EQ(contar(TDaoFiredac::getInstancia(), "VENDAS"), 0);
  v.VEN_CLIENTE = "Ana";
  v.VEN_QTD = 1;
  EXPECT_EQ(v._insertORM().rowReturn, 1);
  // Key 2 also shows that the refused inserts never reached the database, where each would have
  // used up a generated number.
  EXPECT_EQ(v._insert2_0(), 2) << "the insert that answers the key does not check";
}

// Two kinds of refusal: a foreign key violation is replaced by the program's fixed text, while a
// message raised by a trigger must reach the caller inside the error. Only series 99 is blocked,
// so another row can still be deleted at the end.
TEST_P(Entidades, ADeleteRefusedByTheDatabaseSaysWhy) {
  executarSQL("ALTER TABLE GRUPOS_OBSERV ADD CONSTRAINT REF_GRUPO FOREIGN KEY (GRP_PK_ID) REFERENCES GRUPOS (GRP_ID)");
  if (postgres()) {
    // RETURN OLD lets the other deletes go on: a PostgreSQL BEFORE DELETE trigger that returns
    // null skips the row without an error.
    executarSQL(
        "CREATE FUNCTION bloqueia() RETURNS trigger AS $$ BEGIN IF OLD.SERIE = 99 THEN "
        "RAISE EXCEPTION 'Caixa bloqueado para exclusao'; END IF; RETURN OLD; END $$ LANGUAGE plpgsql");
    executarSQL("CREATE TRIGGER caixa_bd BEFORE DELETE ON CAIXA FOR EACH ROW EXECUTE FUNCTION bloqueia()");
  } else {
    executarSQL("CREATE EXCEPTION E_BLOQUEADO 'Caixa bloqueado para exclusao'");
    executarSQL(
        "create trigger CAIXA_BD for CAIXA active before delete as begin if (old.SERIE = 99) then exception "
        "E_BLOQUEADO; end");
  }
  TGrupoTeste g;
  g.GRP_NOME = "Bebidas";
  ASSERT_TRUE(g._insert());
  TGrupoObservTeste o;
  o.GRP_PK_ID = 1;
  ASSERT_TRUE(o._insert());
  // The delete goes by key, and this is the first group inserted, the one the detail row refers
  // to.
  g.GRP_ID = 1;
  try {
    g._delete();
    ADD_FAILURE() << "a referenced row was deleted";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), kRegistroComRelacionamento);
  }

  ASSERT_TRUE(novoCaixa("Bloqueado", 99)._insert());
  TCaixaTeste bloqueado(1);
  try {
    excluirRegistro(bloqueado);
    ADD_FAILURE() << "the refused delete was reported as a plain answer";
  } catch (const EDatabaseError& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("Caixa bloqueado para exclusao"));
  }
  EXPECT_EQ(TCaixaTeste(1)._getID(), 1);
  // The connection stays usable after the refusals.
  ASSERT_TRUE(novoCaixa("Outro", 2)._insert());
  EXPECT_TRUE(TCaixaTeste(2)._delete());
  EXPECT_EQ(contar(*outraConexao(), "CAIXA"), 1);
}

TEST_P(Entidades, HandWrittenQueriesAndCommands) {
  for (double total : {1000.0, 234.5}) {
    TVendaTeste v;
    v.VEN_CLIENTE = "Ana";
    v.VEN_QTD = 2;
    v.VEN_TOTAL = total;
    ASSERT_TRUE(v._insert());
  }
  // Neither sum has an alias: the first must be found as SUM and the repeated name as SUM_1 on
  // every driver. The values are 1000 + 234.5 = 1234.5 and 2 + 2 = 4, the factor 1.0e0 making the
  // second a floating-point sum.
  auto r = consultarSQL("select sum(VEN_TOTAL), sum(VEN_QTD * 1.0e0), VEN_CLIENTE from VENDAS group by VEN_CLIENTE");
  ASSERT_EQ(r.rowReturn, 1);
  auto& q = *r.qryReturn;
  EXPECT_EQ(q.fieldByName("SUM").asFloat(), 1234.5);
  EXPECT_EQ(q.fieldByName("SUM").displayText(), "1.234,50");
  EXPECT_EQ(q.fieldByName("SUM_1").asFloat(), 4.0);
  EXPECT_EQ(q.fieldByName("VEN_CLIENTE").displayText(), "Ana");
  EXPECT_THROW(q.fieldByName("NOPE"), EDatabaseError);

  // A query without rows still gives a result object that knows its columns: it is at its end at
  // once and its fields read as null.
  auto vazio = consultarSQL("select * from VENDAS where VEN_ID < 0");
  EXPECT_EQ(vazio.rowReturn, 0);
  ASSERT_NE(vazio.qryReturn, nullptr);
  EXPECT_TRUE(vazio.qryReturn->eof());
  EXPECT_TRUE(vazio.qryReturn->fieldByName("VEN_ID").isNull());

  // False here means that no row was changed, not that the statement failed; errors are thrown.
  EXPECT_FALSE(executarSQL("update VENDAS set VEN_QTD = 5 where VEN_ID = 99"));
  EXPECT_TRUE(executarSQL("update VENDAS set VEN_QTD = 5 where VEN_ID = :ID", {{"ID", TParamValue::inteiro(2)}}));
  EXPECT_EQ(consultarSQL("select VEN_QTD from VENDAS where VEN_CLIENTE = :C and VEN_ID = 2",
                         {{"C", TParamValue::texto("Ana")}})
                .qryReturn->field(0)
                .asInteger(),
            5);
  EXPECT_THROW(consultarSQL("select * from NAO_EXISTE"), EDatabaseError);
  EXPECT_EQ(contar(*outraConexao(), "VENDAS"), 2);
}

// The first literal is written in two pieces because a hex escape takes every hex digit after it:
// joined, \x01b would be the single byte 0x1B.
TEST_P(Entidades, MarkerBytesInLiteralSqlAreData) {
  // The byte that marks parameters inside the framework, alone and followed by
  // what completes a mark, in quoted text and in a comment beside a parameter.
  for (const std::string& obs : {std::string("a\x01" "b"), std::string("\x01?\x01\x01" "?")}) {
    SCOPED_TRACE(obs);
    executarSQL("delete from VENDAS");
    // The marker bytes stand both before and after the binding of the one real parameter; if
    // either were taken for a mark, the single value would no longer match the marks.
    ASSERT_TRUE(executarSQL("insert into VENDAS (VEN_CLIENTE, VEN_OBS) values (:C, '" + obs + "') /* " + obs + " */",
                            {{"C", TParamValue::texto("Ana")}}));
    auto r = consultarSQL("select VEN_CLIENTE, VEN_OBS from VENDAS where VEN_OBS = '" + obs + "'");
    ASSERT_EQ(r.rowReturn, 1);
    EXPECT_EQ(r.qryReturn->field(0).asString(), "Ana");
    EXPECT_EQ(r.qryReturn->field(1).asString(), obs);
    // The same text sent as a parameter must equal the one stored from the literal.
    EXPECT_EQ(consultarSQL("select * from VENDAS where VEN_OBS = :O", {{"O", TParamValue::texto(obs)}}).rowReturn, 1);
  }
}

TEST_P(Entidades, SearchResultsAreShapedFromTheEntity) {
  TVendaTeste v;
  v.VEN_CLIENTE = "Ana";
  v.VEN_QTD = 2;
  v.VEN_TOTAL = 1234.5;
  ASSERT_TRUE(v._insert());
  auto r = buscarTodos(TVendaTeste::Classe());
  auto& q = *r.qryReturn;
  // All ten columns of the table are there, the one without mapping included; VEN_OBS is hidden
  // but still a field.
  ASSERT_EQ(q.fieldCount(), 10);
  EXPECT_EQ(q.field(1).displayLabel(), "Cliente");
  EXPECT_EQ(q.field(1).size(), 50);
  EXPECT_EQ(q.fieldByName("VEN_TOTAL").displayText(), "R$ 1.234,50");
  EXPECT_FALSE(q.fieldByName("VEN_OBS").visible());
  EXPECT_EQ(q.displayTextAt(0, 0), "1");

  // A hand-written query shaped by the entity; a column the entity has and the query lacks fails the open.
  auto dao = TDaoFiredac::getInstancia().novaQuery("select VEN_ID, VEN_TOTAL from VENDAS");
  // The entity has more columns than the two selected, so the open fails instead of leaving some
  // fields without data.
  EXPECT_THROW(abrirQueryModelo(TVendaTeste::Classe(), *dao), EDatabaseError);
  auto todas = TDaoFiredac::getInstancia().novaQuery("select * from VENDAS");
  abrirQueryModelo(TVendaTeste::Classe(), *todas);
  EXPECT_EQ(todas->fieldByName("VEN_TOTAL").displayFormat(), "R$ #,##0.00");
}

TEST_P(Entidades, DetailRowsFollowTheMasterRow) {
  for (auto nome : {"Bebidas", "Lanches"}) {
    TGrupoTeste g;
    g.GRP_NOME = nome;
    ASSERT_TRUE(g._insert());
  }
  for (auto [grupo, obs] : {std::pair{1, 10}, {1, 11}, {2, 20}}) {
    TGrupoObservTeste o;
    o.GRP_PK_ID = grupo;
    o.GRP_PK_OBS = obs;
    ASSERT_TRUE(o._insert());
  }
  auto grupos = buscarTodos(TGrupoTeste::Classe()).qryReturn;
  // The detail follows the master's current row: the first group has rows 10 and 11. Moving the
  // master to the second group must reload the same detail result with row 20 alone, without
  // another call.
  auto detalhe = buscarDetalhe(nullptr, TGrupoObservTeste::Classe(), grupos);
  EXPECT_EQ(detalhe.rowReturn, 2);
  grupos->next();
  EXPECT_EQ(detalhe.qryReturn->recordCount(), 1);
  EXPECT_EQ(detalhe.qryReturn->fieldByName("GRP_PK_OBS").asInteger(), 20);

  // The group's name looked up in the group list, in the column the declaration asks for.
  auto todas = buscarTodos(TGrupoObservTeste::Classe()).qryReturn;
  // The table's three columns become four, with the name at index 1. The master list still stands
  // on its second row, so the names must be found by each row's group key and not taken from the
  // current row.
  exibirLookup(*todas, grupos, TGrupoObservTeste::Classe(), TGrupoTeste::Classe());
  ASSERT_EQ(todas->fieldCount(), 4);
  EXPECT_EQ(todas->field(1).fieldName(), "GRUPO");
  EXPECT_EQ(todas->field(1).displayLabel(), "Grupo");
  std::vector<std::string> nomes;
  for (int r = 0; r < todas->recordCount(); ++r) nomes.push_back(todas->displayTextAt(r, 1));
  EXPECT_THAT(nomes, ElementsAre("Bebidas", "Bebidas", "Lanches"));
}

// A guarded update changes the row only while it still holds what the writer
// read (a null column read as the empty text or zero), and counts the rows it
// changed; a prepared insert answers each row's generated key.
TEST_P(Entidades, GuardedUpdateWritesOnlyOverTheRowAsReadAndAPreparedInsertKeysEachRow) {
  TInsercaoPreparada insercao(TCaixaTeste::Classe());
  EXPECT_EQ(insercao.inserir(novoCaixa("Caixa 1")), 1);
  EXPECT_EQ(insercao.inserir(novoCaixa("Caixa 2", 2)), 2);
  ASSERT_TRUE(executarSQL("update CAIXA set IPCAIXA = null where ID = 2"));
  struct Caso {
    const char* nome;
    const char* outroEscritor;  // what another writer stored after the read; "" nothing
    long long linhas;
    const char* nomeGravado;
  } casos[] = {
      {"row as read", "", 1, "Lido"},
      {"a number changed", "update CAIXA set NSU = 7 where ID = 2", 0, "Caixa 2"},
      {"a text changed", "update CAIXA set IPCAIXA = '10.0.0.9' where ID = 2", 0, "Caixa 2"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // Puts the row back to the same start for each case, since the first one renames it.
    ASSERT_TRUE(executarSQL("update CAIXA set NOMECX = 'Caixa 2', NSU = null, IPCAIXA = null where ID = 2"));
    TCaixaTeste lido(2);
    ASSERT_EQ(lido.NSU, 0);
    ASSERT_EQ(lido.IPCAIXA, "");
    if (*caso.outroEscritor) {
      ASSERT_TRUE(executarSQL(caso.outroEscritor));
    }
    lido.NOMECX = "Lido";
    // Starts at -1 so that a value never assigned cannot pass for the expected 0.
    long long linhas = -1;
    emTransacao([&] {
      // Each lido names a column and the value it had when read. With NSU changed to 7, the guard
      // for 0 finds no row: 0 rows change and the name stays "Caixa 2". When both are still null,
      // the guards for 0 and the empty text must match them, and one row changes.
      linhas = TUpdateGuardado(lido)
                   .lido("NSU", TParamValue::inteiro(0))
                   .lido("IPCAIXA", TParamValue::texto(""))
                   .executar()
                   .linhasAfetadas;
    });
    EXPECT_EQ(linhas, caso.linhas);
    EXPECT_EQ(outraConexao()->ComandSQL("select NOMECX from CAIXA where ID = 2").qryReturn->field(0).asString(),
              caso.nomeGravado);
  }
}

TEST_P(Entidades, FillingFromARowThatLacksAColumnFails) {
  ASSERT_TRUE(novoCaixa("Caixa 1")._insert());
  TCaixaTeste c;
  // The row has only the key and the name; filling must fail instead of leaving the other fields
  // at values the row never gave.
  EXPECT_THROW(c._fillFromResult(consultarSQL("select ID, NOMECX from CAIXA")), EDatabaseError);
  c._fillFromResult(consultarSQL("select * from CAIXA"));
  EXPECT_EQ(c.NOMECX, "Caixa 1");
}

// A new driver must be added to this list as well, or none of these tests run on it.
INSTANTIATE_TEST_SUITE_P(Drivers, Entidades, ::testing::Values(Driver::Firebird, Driver::FirebirdServidor, Driver::Postgres), driverName);

}  // namespace
}  // namespace talvora::persistence::teste
