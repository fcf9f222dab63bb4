// The NF-e entities on the shop's database: the settings row with its number
// counter, the record loaded with the items of its number and its totals, the
// answer of the authority stored, and the CFOP list.
#include <gtest/gtest.h>

#include <thread>

#include "fiscal/issue/model_cfop.h"
#include "fiscal/issue/model_config_nfe.h"
#include "persistence/ini_options.h"
#include "tests/fiscal/issue/nfe/nfe_banco.h"

namespace talvora::fiscal::teste {
namespace {

using EntidadesNFe = BancoNFe;

TEST_F(EntidadesNFe, SettingsRowKeeps55AndHandsOutNumbersOnce) {
  TModelConfig_NFe semModelo(1);
  EXPECT_EQ(semModelo.NFE_MODELO, 55);
  EXPECT_EQ(semModelo.incrementarNSU(), 42);
  EXPECT_EQ(semModelo.NFE_NSU, 42);
  EXPECT_EQ(valor("select NFE_NSU from CONFIGNFE where ID = 1"), "42");

  // A settings screen holding the row while records are saved never sets the
  // counter back; a number typed on purpose is stored.
  TModelConfig_NFe tela(1);
  TModelConfig_NFe outra(1);
  EXPECT_EQ(outra.incrementarNSU(), 43);
  tela.CERTSENHA = "nova";
  ASSERT_TRUE(tela._update());
  EXPECT_EQ(valor("select NFE_NSU || ':' || CERTSENHA from CONFIGNFE where ID = 1"), "43:nova");
  tela.NFE_NSU = 100;
  ASSERT_TRUE(tela._update());
  EXPECT_EQ(valor("select NFE_NSU from CONFIGNFE where ID = 1"), "100");

  executar("delete from CONFIGNFE");
  TModelConfig_NFe apagada;
  EXPECT_ANY_THROW(apagada.incrementarNSU());
}

TEST_F(EntidadesNFe, TwoConnectionsIncrementingAtOnceGetDifferentNumbers) {
  persistence::TIniOptions o;
  o.LoadFromFile(home_ / "connFirebird.ini");
  auto outra = persistence::TDaoFiredac::conectar(o);
  auto r = outra->ComandSQL("UPDATE CONFIGNFE SET NFE_NSU = NFE_NSU + 1 WHERE ID = 1 RETURNING NFE_NSU");
  const int daOutra = r.qryReturn->field(0).asInteger();
  TModelConfig_NFe esta(1);  // read 41 while the other holds the row
  int deEsta = 0;
  std::thread t([&] { deEsta = esta.incrementarNSU(); });
  outra->Commit();
  t.join();
  EXPECT_EQ(daOutra, 42);
  EXPECT_EQ(deEsta, 43);
  EXPECT_EQ(valor("select NFE_NSU from CONFIGNFE where ID = 1"), "43");
}

TEST_F(EntidadesNFe, RecordLoadsTheItemsOfItsNumberAndRecalculatesTotals) {
  item(43, 9, "PRATO DO DIA", 30, "102");  // another number's item
  TModelNotaFiscalEletonica nota(1);
  ASSERT_EQ(nota.listaITENS.size(), 2u);
  EXPECT_EQ(nota.listaITENS[0]->ITE_PROD_NOME, "SUCO");
  EXPECT_EQ(nota.listaITENS[1]->ITE_NOTA_TOTAL, 4.25);
  EXPECT_DOUBLE_EQ(nota.TOTAIS_PRODUTOS, 14.75);
  EXPECT_DOUBLE_EQ(nota.TOTAIS_NOTA, 14.75);
  EXPECT_EQ(nota.TOTAIS_ICMS, 0);  // 3 stored

  executar(
      "insert into NOTAFISCAL (ID, NUM_NFE, TOTAIS_NOTA, TOTAIS_PRODUTOS, TOTAIS_DESCONTO) values (2, 77, 9, 9, 1)");
  TModelNotaFiscalEletonica vazia(2);
  EXPECT_TRUE(vazia.listaITENS.empty());
  EXPECT_EQ(vazia.TOTAIS_PRODUTOS, 0);
  EXPECT_EQ(vazia.TOTAIS_NOTA, 0);
  EXPECT_EQ(vazia.TOTAIS_DESCONTO, 1);

  item(0, 9, "SEM NOTA", 30, "102");
  EXPECT_TRUE(TModelNotaFiscalEletonica(99).listaITENS.empty());
}

TEST_F(EntidadesNFe, AnswerIsStoredWithTheReasonCutToItsColumn) {
  TModelNotaFiscalEletonica nota(1);
  const std::string motivo = "Rejeição: " + std::string(190, 'x');  // 200 characters, ã and ç included
  nota._atualizaRetornoSefaz("35260311222333000181550010000000421000000428", "13526000000000001", kRecibo, 100, motivo,
                             EncodeDate(2026, 3, 4));
  EXPECT_EQ(coluna("NFE_STATUS || ':' || NFE_CHAVE || ':' || NFE_PROTOCOLO || ':' || NFE_RECIBO || ':' || DTSAIDA"),
            "100:35260311222333000181550010000000421000000428:13526000000000001:" + kRecibo + ":2026-03-04");
  EXPECT_EQ(coluna("NFE_RETORNO_SEFAZ"), motivo.substr(0, 152));  // 150 characters, two of them of two bytes
}

// The answer is written only over the state at the authority the record
// held: another station's answer stored since stays, and the one not stored
// is said with its status and key. So is a record that is gone.
TEST_F(EntidadesNFe, AnAnswerIsNeverStoredOverAnotherStationsAndIsSaidWhenNotStored) {
  const std::string chave = "35260311222333000181550010000000421000000428";
  for (const char* mudanca : {"update NOTAFISCAL set NFE_STATUS = 100, NFE_PROTOCOLO = '135260000000009'",
                              "delete from NOTAFISCAL where ID = 1"}) {
    SCOPED_TRACE(mudanca);
    executar("delete from NOTAFISCAL");
    executar(
        "insert into NOTAFISCAL (ID, NUM_NFE, CLIENTE_ID, MODELO, SERIE, NFE_STATUS) values (1, 42, 5, 55, 1, 0)");
    TModelNotaFiscalEletonica nota(1);
    executar(mudanca);
    const std::string antes = valor("select coalesce(list(NFE_STATUS || ':' || NFE_PROTOCOLO), '') from NOTAFISCAL");
    std::string erro;
    try {
      nota._atualizaRetornoSefaz(chave, "", kRecibo, 539, "Rejeicao: Duplicidade", EncodeDate(2026, 3, 4));
    } catch (const std::exception& e) {
      erro = e.what();
    }
    EXPECT_EQ(erro.rfind("A resposta da SEFAZ para a NF-e nº 42 (539 - Rejeicao: Duplicidade, chave " + chave +
                             ") não foi gravada",
                         0),
              0u)
        << erro;
    EXPECT_EQ(valor("select coalesce(list(NFE_STATUS || ':' || NFE_PROTOCOLO), '') from NOTAFISCAL"), antes);
  }
}

TEST_F(EntidadesNFe, CFOPListComesInKeyOrder) {
  executar("insert into CFOP (ID, CFOP, DESCRICAO) values (2, '6102', 'VENDA INTERESTADUAL')");
  executar("insert into CFOP (ID, CFOP, DESCRICAO) values (1, '5102', 'VENDA DE MERCADORIA')");
  persistence::TResultORM r = listarCFOP();
  std::string lista;
  for (r.qryReturn->first(); !r.qryReturn->eof(); r.qryReturn->next())
    lista += r.qryReturn->fieldByName("CFOP").asString() + ";";
  EXPECT_EQ(lista, "5102;6102;");
  EXPECT_EQ(TModelCFOP(2).DESCRICAO, "VENDA INTERESTADUAL");
}

}  // namespace
}  // namespace talvora::fiscal::teste
