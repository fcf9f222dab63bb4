/*
 * Runs the settings row, the station's number counter and the storing of users against a database.
 * The settings live in one row, read as defaults while it is missing, inserted by the first store
 * and updated by later ones. The counter is advanced in the database and then copied to the
 * object, so stale objects and a second connection still get different numbers. Each fixture
 * creates just its own table, and the failure tests drop that table after building the object, so
 * that the error arises in the call under test.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/number_format.h"
#include "registry/model_caixa.h"
#include "registry/model_configuracoes.h"
#include "registry/model_usuario.h"
#include "tests/registry/banco_registros.h"

namespace talvora::app::teste {
namespace {

class Configuracoes : public BancoRegistros {
 protected:
  void SetUp() override {
    BancoRegistros::SetUp();
    criarTabela(TModelConfiguracoes::Classe());
  }
};

// A new installation has no settings row yet, so each getter must answer without one and the key
// still reads as 1.
TEST_F(Configuracoes, NoRowReadsAsDefaults) {
  TModelConfiguracoes c;
  EXPECT_EQ(c.getModoVenda(), TModoVenda::NAOFISCAL);
  EXPECT_EQ(c.getRamoAtuacao(), TRamoAtuacao::RAMO_VAREJO);
  EXPECT_EQ(c.getFormaEmissao(), TFormaEmissao::ONLINE);
  EXPECT_EQ(c.getTaxaServico(), 0);
  EXPECT_FALSE(c.getBalcaoImprimePedido());
  EXPECT_FALSE(c.getSolicitaAtendente());
  EXPECT_EQ(c.getQuantidadeDigitosBalanca(), 0);
  EXPECT_EQ(c._getID(), 1);
}

TEST_F(Configuracoes, FirstStoreInsertsTheRowAndTheNextUpdatesIt) {
  TModelConfiguracoes c;
  // StrToFloat takes the decimal comma here; the stored value is then compared in SQL as 10.5.
  ASSERT_TRUE(c.setUpdateConfig(TModoVenda::FISCAL, TRamoAtuacao::RAMO_RESTAURANTE, TFormaEmissao::CONTINGENCIA,
                                StrToFloat("10,5"), true, true, 6));
  EXPECT_EQ(contar("CONFIGURACOES"), 1);
  EXPECT_EQ(valor("select count(*) from CONFIGURACOES where TAXA_SERVICO = 10.5"), "1");
  // One letter per option: F for fiscal, R for restaurant, C for contingency.
  EXPECT_EQ(valor("select MODO_VENDA || RAMO_ATUACAO || FORMA_EMISSAO_NFCE from CONFIGURACOES"), "FRC");

  // A second object, so the values checked come from the database and not from the memory of the
  // one that stored them.
  TModelConfiguracoes lida;
  EXPECT_EQ(lida.getModoVenda(), TModoVenda::FISCAL);
  EXPECT_EQ(lida.getRamoAtuacao(), TRamoAtuacao::RAMO_RESTAURANTE);
  EXPECT_EQ(lida.getFormaEmissao(), TFormaEmissao::CONTINGENCIA);
  EXPECT_DOUBLE_EQ(lida.getTaxaServico(), 10.5);
  EXPECT_TRUE(lida.getBalcaoImprimePedido());
  EXPECT_TRUE(lida.getSolicitaAtendente());
  EXPECT_EQ(lida.getQuantidadeDigitosBalanca(), 6);

  // This object was loaded from the row, so storing through it must update that row, and the count
  // stays at 1.
  ASSERT_TRUE(lida.setUpdateConfig(TModoVenda::NAOFISCAL, TRamoAtuacao::RAMO_VAREJO, TFormaEmissao::ONLINE, 0, false,
                                   false, 5));
  EXPECT_EQ(contar("CONFIGURACOES"), 1);
  // N, V and O are the three options, then 0 and 0 for the two flags and 5 for the digits.
  EXPECT_EQ(valor("select MODO_VENDA || RAMO_ATUACAO || FORMA_EMISSAO_NFCE || BALCAO_IMPRIME_PEDIDO || "
                  "SOLICITA_ATENDENTE || QUANTIDADE_DIGITOS_BAL from CONFIGURACOES"),
            "NVO005");
}

TEST_F(Configuracoes, OnlyTheExactCapitalLetterSelectsTheOption) {
  struct Caso {
    const char* letra;
    bool fiscal, restaurante, contingencia;
  };
  // The same text goes into all three columns, so each case also shows that a letter valid for one
  // option is ignored by the other two: "R" selects the restaurant but neither fiscal nor
  // contingency.
  const Caso casos[] = {{"F", true, false, false},   {"f", false, false, false}, {" F", false, false, false},
                        {"F ", false, false, false}, {"", false, false, false},  {"R", false, true, false},
                        {"r", false, false, false},  {"C", false, false, true},  {"c", false, false, false},
                        {"N", false, false, false}};
  // Wider than the letter, as a database kept from older versions may be.
  for (auto coluna : {"MODO_VENDA", "RAMO_ATUACAO", "FORMA_EMISSAO_NFCE"})
    executarSQL(std::string("ALTER TABLE CONFIGURACOES ALTER ") + coluna + " TYPE VARCHAR(2)");
  // The updates in the loop need a row to change; without one the settings would keep reading as
  // defaults.
  executarSQL("insert into CONFIGURACOES (MODO_VENDA) values ('')");
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string("letter \"") + c.letra + "\"");
    // Bound as a parameter, so the blanks in " F" and "F " arrive exactly as written.
    executarSQL("update CONFIGURACOES set MODO_VENDA = :L, RAMO_ATUACAO = :L, FORMA_EMISSAO_NFCE = :L",
                {{"L", TParamValue::texto(c.letra)}});
    TModelConfiguracoes lida;
    EXPECT_EQ(lida.getModoVenda() == TModoVenda::FISCAL, c.fiscal);
    EXPECT_EQ(lida.getRamoAtuacao() == TRamoAtuacao::RAMO_RESTAURANTE, c.restaurante);
    EXPECT_EQ(lida.getFormaEmissao() == TFormaEmissao::CONTINGENCIA, c.contingencia);
  }
}

TEST_F(Configuracoes, DatabaseFailureAnswersFalse) {
  // Built while the table still exists, so the failure happens in setUpdateConfig, which must
  // answer false instead of throwing.
  TModelConfiguracoes c;
  executarSQL("DROP TABLE CONFIGURACOES");
  EXPECT_FALSE(
      c.setUpdateConfig(TModoVenda::FISCAL, TRamoAtuacao::RAMO_VAREJO, TFormaEmissao::ONLINE, 1, false, false, 0));
}

class Estacao : public BancoRegistros {
 protected:
  void SetUp() override {
    BancoRegistros::SetUp();
    criarTabela(TModelCaixa::Classe());
    // The tests count on from 41: the first increment gives 42.
    executarSQL("insert into CAIXA (ID, NOMECX, SERIE, NSU) values (1, 'Frente', 1, 41)");
  }
  // Reads the row itself, since an object's NSU may be stale or changed only in memory.
  static int nsuGravado() { return std::stoi(valor("select NSU from CAIXA where ID = 1")); }
};

TEST_F(Estacao, AnyLengthOfComputerNameFindsTheStationOrNone) {
  executarSQL("update CAIXA set IPCAIXA = 'PDV' where ID = 1");
  const std::string longo(20000, 'P');
  std::string cedilhas;  // the cut must keep whole characters
  // Each letter takes two bytes in UTF-8, so a cut at an odd byte would leave half a character.
  for (int i = 0; i < 7000; ++i) cedilhas += "Ç";
  // SQL ignores trailing blanks when it compares, so the padded name must match. The "Z" after
  // 5000 blanks must not be lost in a cut, or that name would turn into a match for "PDV".
  const struct {
    const char* nome;
    std::string computador;
    bool encontra;
  } casos[] = {
      {"short name", "PDV", true},
      {"very long name", longo, false},
      {"name and many blanks, as the database pads texts", "PDV" + std::string(20000, ' '), true},
      {"blanks then a letter beyond what is bound", "PDV" + std::string(5000, ' ') + "Z", false},
      {"long multi-byte name", cedilhas, false},
  };
  for (const auto& c : casos) {
    std::unique_ptr<TModelCaixa> caixa;
    // No row has this IP address, so only the computer name can find the station.
    ASSERT_NO_THROW(caixa = localizarCaixa("10.0.0.9", c.computador)) << c.nome;
    EXPECT_EQ(caixa != nullptr, c.encontra) << c.nome;
  }
}

TEST_F(Estacao, IncrementLeavesTheNextNumberInTheRowAndTheObject) {
  TModelCaixa c(1);
  ASSERT_TRUE(c.setIncrementNSU());
  EXPECT_EQ(c.NSU, 42);
  EXPECT_EQ(nsuGravado(), 42);
}

TEST_F(Estacao, TwoStationsIncrementingNeverShareANumber) {
  TModelCaixa a(1), b(1);  // both read 41
  ASSERT_TRUE(a.setIncrementNSU());
  // The copy in b still says 41; adding to that would give 42 again, so 43 proves that the row is
  // what gets incremented.
  ASSERT_TRUE(b.setIncrementNSU());
  EXPECT_EQ(a.NSU, 42);
  EXPECT_EQ(b.NSU, 43);

  // Another station holds the row while it takes its number: this one waits
  // for it and takes the next, whichever of the two gets there first.
  auto outra = outraConexao();
  // The update is not committed yet, so the other connection holds the row and already has its
  // number, 44.
  auto r = outra->ComandSQL("UPDATE CAIXA SET NSU = NSU + 1 WHERE ID = 1 RETURNING NSU");
  const int daOutra = r.qryReturn->field(0).asInteger();
  bool gravou = false;
  std::thread estaEstacao([&] { gravou = a.setIncrementNSU(); });
  outra->Commit();
  // Joining comes before the ASSERT: a failed ASSERT leaves the function, and destroying a thread
  // not yet joined ends the program. It also makes gravou ready to read.
  estaEstacao.join();
  ASSERT_TRUE(gravou);
  EXPECT_EQ(daOutra, 44);
  EXPECT_EQ(a.NSU, 45);
  EXPECT_EQ(nsuGravado(), 45);
}

TEST_F(Estacao, SavingAStaleCopyKeepsTheCounterButADeliberateChangeIsStored) {
  // Holds 41 while two sales move the row to 43. Saving with NSU untouched must not write 41 back,
  // or two numbers would be given out twice.
  TModelCaixa tela(1);  // a station screen holding the row while sales go on
  TModelCaixa venda(1);
  ASSERT_TRUE(venda.setIncrementNSU());
  ASSERT_TRUE(venda.setIncrementNSU());
  tela.NOMECX = "Frente nova";
  ASSERT_TRUE(tela._update());
  EXPECT_EQ(nsuGravado(), 43);
  EXPECT_EQ(valor("select NOMECX from CAIXA where ID = 1"), "Frente nova");

  // Now NSU differs from what the object held, which marks the change as intended, so it is stored
  // even though it goes backwards.
  tela.NSU = 1;  // a new series starts its numbers again
  tela.SERIE = 2;
  ASSERT_TRUE(tela._update());
  EXPECT_EQ(nsuGravado(), 1);
}

TEST_F(Estacao, UnsavedOrDeletedStationChangesNothing) {
  TModelCaixa nova;
  nova.NSU = 41;
  EXPECT_FALSE(nova.setIncrementNSU());
  EXPECT_EQ(nova.NSU, 41);
  EXPECT_EQ(nsuGravado(), 41);

  // Loaded before the row disappears, so the increment matches no row; it answers false and leaves
  // the object at 41.
  TModelCaixa apagada(1);
  executarSQL("delete from CAIXA where ID = 1");
  EXPECT_FALSE(apagada.setIncrementNSU());
  EXPECT_EQ(apagada.NSU, 41);
}

class Usuarios : public BancoRegistros {
 protected:
  void SetUp() override {
    BancoRegistros::SetUp();
    criarTabela(TModelUsuario::Classe());
  }
};

TEST_F(Usuarios, StoringInsertsANewUserAndUpdatesAKnownOne) {
  executarSQL("insert into USUARIOS (USU_ID, USU_NOME, USU_SENHA, USU_STATUS) values (7, 'ANA', '1', 1)");
  // Just the object the call is made on; the user to store is the argument, and its key decides
  // between insert and update.
  TModelUsuario qualquer;
  TModelUsuario novo;
  novo.USU_NOME = "BRUNO";
  novo.USU_SENHA = "x'y";
  EXPECT_TRUE(qualquer.setGravaUsuario(novo));
  EXPECT_EQ(contar("USUARIOS"), 2);
  EXPECT_EQ(valor("select USU_SENHA from USUARIOS where USU_NOME = 'BRUNO'"), "x'y");

  TModelUsuario ana(7);
  ana.USU_STATUS = 0;
  EXPECT_TRUE(qualquer.setGravaUsuario(ana));
  EXPECT_EQ(contar("USUARIOS"), 2);
  EXPECT_EQ(valor("select USU_STATUS from USUARIOS where USU_ID = 7"), "0");

  executarSQL("DROP TABLE USUARIOS");
  EXPECT_FALSE(qualquer.setGravaUsuario(ana));
}

}  // namespace
}  // namespace talvora::app::teste
