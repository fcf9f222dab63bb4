// The transaction scope: several rows stored together or none, on each driver.
#include <gtest/gtest.h>

#include <stdexcept>

#include "persistence/errors.h"
#include "tests/persistence/banco_teste.h"
#include "tests/persistence/entidades_teste.h"

namespace talvora::persistence::teste {
namespace {

class Transacao : public BancoTeste {
 protected:
  static void inserir(const std::string& nome) {
    TCaixaTeste c;
    c.NOMECX = nome;
    ASSERT_TRUE(c._insert());
  }
};

TEST_P(Transacao, AFailureBeforeTheEndLeavesNoRow) {
  auto outra = outraConexao();
  EXPECT_THROW(emTransacao([&] {
                 inserir("A");
                 inserir("B");
                 TCaixaTeste c;
                 c.NOMECX = "C";
                 c._insert2_0();
                 EXPECT_EQ(contar(*outra, "CAIXA"), 0) << "nothing commits inside the scope";
                 throw std::runtime_error("falha antes do fim");
               }),
               std::runtime_error);
  EXPECT_EQ(contar(TDaoFiredac::getInstancia(), "CAIXA"), 0);
  EXPECT_EQ(contar(*outra, "CAIXA"), 0);
  EXPECT_FALSE(TDaoFiredac::getInstancia().emEscopo());
  inserir("D");  // outside the scope each operation commits again
  EXPECT_EQ(contar(*outra, "CAIXA"), 1);
}

TEST_P(Transacao, NestedScopesJoinAndTheOuterEndCommitsEverything) {
  auto outra = outraConexao();
  emTransacao([&] {
    inserir("A");
    emTransacao([&] {
      inserir("B");
      executarSQL("update CAIXA set SERIE = 7");
    });
    EXPECT_EQ(contar(*outra, "CAIXA"), 0) << "the nested scope's end does not commit";
    inserir("C");
  });
  EXPECT_EQ(contar(*outra, "CAIXA"), 3);
  EXPECT_EQ(consultarSQL("select count(*) from CAIXA where SERIE = 7").qryReturn->field(0).asInteger(), 2);
}

TEST_P(Transacao, AFailureInsideANestedScopeRollsBackTheOuterOne) {
  auto outra = outraConexao();
  EXPECT_THROW(emTransacao([&] {
                 inserir("A");
                 emTransacao([&] { consultarSQL("select * from NAO_EXISTE"); });
               }),
               EDatabaseError);
  EXPECT_EQ(contar(*outra, "CAIXA"), 0);
}

// A station behind one that holds a row gets an error once the time-out runs
// out (one second here: the databases count it in seconds), and an error that
// does not invite running the statement again, which would only wait again.
TEST_P(Transacao, AWaitForAHeldRowEndsAfterTheTimeOut) {
  inserir("A");
  TIniOptions o;
  o.LoadFromFile(settings_);
  auto presa = TDaoFiredac::conectar(o, false, 1);
  emTransacao([&] {
    executarSQL("update CAIXA set SERIE = 1");
    try {
      presa->ExecSQL("update CAIXA set SERIE = 2");
      ADD_FAILURE() << "the second connection changed a held row";
    } catch (const EDatabaseError& e) {
      EXPECT_FALSE(e.isUpdateConflict()) << e.what();
    }
    presa->RollBack();
  });
  EXPECT_EQ(consultarSQL("select SERIE from CAIXA").qryReturn->field(0).asInteger(), 1);
}

// Reads outside a transaction reuse what the connection keeps between
// statements (prepared statements, a transaction of their own for reading):
// none of it may show a row or a table as it was before a change.
TEST_P(Transacao, ReadsSeeEveryCommittedChangeAndEveryNewColumn) {
  inserir("A");
  auto nome = [] { return consultarSQL("select NOMECX from CAIXA").qryReturn->field(0).asString(); };
  EXPECT_EQ(nome(), "A");
  auto outra = outraConexao();
  outra->ExecSQL("update CAIXA set NOMECX = 'B'");
  outra->Commit();
  EXPECT_EQ(nome(), "B") << "a commit of another station after the last read";
  outra->ExecSQL("update CAIXA set NOMECX = 'C'");
  EXPECT_EQ(nome(), "B") << "a change not yet committed, read without waiting";
  outra->RollBack();

  EXPECT_EQ(consultarSQL("select * from CAIXA").qryReturn->findField("EXTRA"), nullptr);
  executarSQL("ALTER TABLE CAIXA ADD EXTRA INTEGER");
  executarSQL("update CAIXA set EXTRA = 7");
  EXPECT_EQ(consultarSQL("select * from CAIXA").qryReturn->fieldByName("EXTRA").asInteger(), 7);

  if (postgres()) return;
  // A select that stores rows through a procedure still stores them.
  executarSQL("create procedure GRAVA returns (N integer) as begin insert into GRUPOS (GRP_NOME) values ('x'); "
              "N = 1; suspend; end");
  EXPECT_EQ(consultarSQL("select N from GRAVA").qryReturn->field(0).asInteger(), 1);
  EXPECT_EQ(contar(*outra, "GRUPOS"), 1);
}

// A snapshot scope reads every table as of its start, whatever other stations
// commit meanwhile, and stores what it writes at its end; it opens only
// outside another scope.
TEST_P(Transacao, ASnapshotScopeReadsAsOfItsStart) {
  inserir("A");
  auto outra = outraConexao();
  emTransacaoInstantanea([&] {
    EXPECT_EQ(contar(TDaoFiredac::getInstancia(), "CAIXA"), 1);
    outra->ExecSQL("insert into CAIXA (NOMECX) values ('B')");
    outra->Commit();
    EXPECT_EQ(contar(TDaoFiredac::getInstancia(), "CAIXA"), 1) << "a commit after the snapshot's start";
    inserir("C");
    EXPECT_EQ(contar(*outra, "CAIXA"), 2) << "nothing commits inside the scope";
  });
  EXPECT_EQ(contar(TDaoFiredac::getInstancia(), "CAIXA"), 3);
  EXPECT_EQ(contar(*outra, "CAIXA"), 3);
  EXPECT_THROW(emTransacao([] { emTransacaoInstantanea([] {}); }), std::logic_error);
  EXPECT_FALSE(TDaoFiredac::getInstancia().emEscopo());
}

INSTANTIATE_TEST_SUITE_P(Drivers, Transacao, ::testing::Values(Driver::Firebird, Driver::FirebirdServidor, Driver::Postgres), driverName);

}  // namespace
}  // namespace talvora::persistence::teste
