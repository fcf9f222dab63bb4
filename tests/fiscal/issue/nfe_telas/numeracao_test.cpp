// The NF-e controller's saves: every record gets a number of its own with its
// items under it, or nothing is stored at all.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "fiscal/issue/controller_nota_fiscal_eletronica.h"
#include "persistence/dao_firedac.h"
#include "persistence/ini_options.h"
#include "platform/errors.h"
#include "tests/fiscal/issue/nfe_telas/banco_telas_nfe.h"

namespace talvora::fiscal::teste_telas {
namespace {

// Runs the NF-e controller's saves against a test database and reads the tables back with SQL. The
// fixture's data starts with record 42 holding two items and the counter NFE_NSU at 41, and the
// expected strings build on that. A new record goes through NovaNFe, addItem for its lines, then
// create_updateNFe with a header; a stored one is loaded with AbrirNFe first. The items live in
// the controller between calls, so a save that throws can be repeated on the same object. The last
// test runs two threads, each with its own connection.
TRecordItemNFe itemDe(int produto, double total, const std::string& cfop = "5102") {
  TRecordItemNFe i;
  i.recItemPROD_FK = produto;
  i.recItemNOME = "ITEM " + std::to_string(produto);
  i.recItemQTD = 1;
  // With a quantity of 1, unit price and line total are the same amount.
  i.recItemPRECO = i.recItemTOTAL = total;
  i.recItemUND = "UN";
  i.recItemCFOP = cfop;
  i.recItemCSOSN = "102";
  i.recItemNCM = "21069090";
  return i;
}

// Leaves the record's number unset; the save takes it from the counter.
TRecordNFe cabecalho() {
  TRecordNFe r;
  r.recCodigoCliente = 5;
  r.recDescricaoCliente = "MERCADO DO BAIRRO LTDA";
  r.recCFOP = "5102";
  r.recXCFOP = "VENDA DE MERCADORIA";
  r.recDataEmissao = EncodeDate(2026, 3, 4);
  return r;
}

class NumeracaoNFe : public BancoTelasNFe {
 protected:
  static std::string nsu() { return valor("select NFE_NSU from CONFIGNFE where ID = 1"); }
  // "number:items" of every record, by number.
  static std::string notas() {
    // Items are matched on NUM_NFE, not on ID. The inner select sorts the records before list()
    // joins them, so the text can be compared whole, as in "42:2 43:1".
    return valor(
        "select list(N.NUM_NFE || ':' || (select count(*) from ITEM_NOTA I where I.ITE_NOTA_FK = N.NUM_NFE), ' ') "
        "from (select * from NOTAFISCAL order by NUM_NFE) N");
  }
  TControllerNotaFiscalEletronica controller_{nullptr, nullptr};
};

TEST_F(NumeracaoNFe, ANumberSetBackIsRefusedNamingItAndNothingIsStored) {
  // The counter says 41 while record 42 exists: the next number is taken.
  controller_.NovaNFe();
  controller_.addItem(itemDe(7, 12.5));
  EXPECT_THROW(controller_.create_updateNFe(cabecalho()), EAbort);
  // Must stop the test here, since back() on an empty vector is undefined.
  ASSERT_FALSE(avisos_.empty());
  EXPECT_NE(avisos_.back().find("nº 42"), std::string::npos) << avisos_.back();
  EXPECT_EQ(notas(), "42:2");
  EXPECT_EQ(nsu(), "41");

  // Once the counter is right the same record goes under the next free number.
  executar("update CONFIGNFE set NFE_NSU = 42");
  // No second NovaNFe or addItem: the item added before the refusal is still held, hence "43:1".
  controller_.create_updateNFe(cabecalho());
  EXPECT_EQ(notas(), "42:2 43:1");
  EXPECT_EQ(nsu(), "43");
}

TEST_F(NumeracaoNFe, ASaveFailingAtItsSecondItemLeavesNothingAndCanBeTakenAgain) {
  executar("update CONFIGNFE set NFE_NSU = 50");
  controller_.NovaNFe();
  controller_.addItem(itemDe(7, 12.5));
  controller_.addItem(itemDe(8, 4.9, "510299"));  // longer than the column holds
  EXPECT_ANY_THROW(controller_.create_updateNFe(cabecalho()));
  EXPECT_EQ(notas(), "42:2");
  // Counts the whole table, because notas() sees only items whose record exists and would miss one
  // left behind under 51.
  EXPECT_EQ(contar("ITEM_NOTA"), 2);
  EXPECT_EQ(nsu(), "50");

  // Indexes start at 0, so this drops product 8 and keeps product 7.
  controller_.delItem(1);
  controller_.addItem(itemDe(8, 4.9));
  controller_.create_updateNFe(cabecalho());
  EXPECT_EQ(notas(), "42:2 51:2");
  // 12.50 + 4.90 = 17.40, compared as 1740 whole cents.
  EXPECT_EQ(valor("select cast(TOTAIS_NOTA * 100 as integer) from NOTAFISCAL where NUM_NFE = 51"), "1740");
}

TEST_F(NumeracaoNFe, AStoredRecordKeepsItsNumberAndItsItemsWhenSavedAgain) {
  // The argument is the row's ID; row 1 carries number 42.
  TRecordNFe r = controller_.AbrirNFe(1);
  r.recObservacao = "SEM PRESSA";
  controller_.create_updateNFe(r);
  controller_.salvarNFe(r);
  EXPECT_EQ(notas(), "42:2");
  EXPECT_EQ(nsu(), "41");
  EXPECT_EQ(valor("select OBSERVACOES || ':' || cast(TOTAIS_NOTA * 100 as integer) from NOTAFISCAL where ID = 1"),
            "SEM PRESSA:1475");

  // A stored item removed from the form is gone once the record is saved.
  const TRecordNFe denovo = controller_.AbrirNFe(1);
  controller_.delItem(0);
  controller_.create_updateNFe(denovo);
  EXPECT_EQ(valor("select list(ITE_PROD_NOME) from ITEM_NOTA"), "AGUA");
}

TEST_F(NumeracaoNFe, TwoStationsSavingAtOnceGetNumbersOfTheirOwnEachWithItsItems) {
  executar("update CONFIGNFE set NFE_NSU = 60");
  persistence::TIniOptions o;
  o.LoadFromFile(home_ / "connFirebird.ini");
  const auto estacao = [&o](int produto) {
    // The task copies the options, so the threads share no settings object.
    return std::async(std::launch::async, [o, produto] {
      persistence::TDaoDaThread dao(persistence::TDaoFiredac::conectar(o, false, 10));
      std::vector<int> numeros;
      for (int vez = 0; vez < 3; ++vez) {
        TControllerNotaFiscalEletronica c(nullptr, nullptr);
        c.NovaNFe();
        // Round vez adds vez + 1 items, giving each station records of 1, 2 and 3 items.
        for (int k = 0; k <= vez; ++k) c.addItem(itemDe(produto, 1));
        c.create_updateNFe(cabecalho());
        numeros.push_back(c.modelo().NUM_NFE);
      }
      return numeros;
    });
  };
  auto a = estacao(7);
  auto b = estacao(8);
  // Waits for both stations before the tables are read; an exception thrown in a thread is
  // rethrown here.
  const std::vector<int> deA = a.get(), deB = b.get();
  // Six saves after 60 must give 61 to 66 without gaps; which station gets which number is left
  // open.
  EXPECT_EQ(valor("select list(NUM_NFE, ' ') from (select NUM_NFE from NOTAFISCAL order by NUM_NFE)"),
            "42 61 62 63 64 65 66");
  EXPECT_EQ(nsu(), "66");
  // Each record holds the items its station saved under it, and no other's.
  const std::pair<const std::vector<int>*, int> estacoes[] = {{&deA, 7}, {&deB, 8}};
  // Equal minimum and maximum product prove that no foreign item slipped in: station 8's third
  // record must read "3:8:8".
  for (const auto& [numeros, produto] : estacoes)
    for (size_t vez = 0; vez < numeros->size(); ++vez)
      EXPECT_EQ(valor("select count(*) || ':' || min(ITE_PROD_FK) || ':' || max(ITE_PROD_FK) from ITEM_NOTA where "
                      "ITE_NOTA_FK = " +
                      std::to_string((*numeros)[vez])),
                std::to_string(vez + 1) + ":" + std::to_string(produto) + ":" + std::to_string(produto));
}

}  // namespace
}  // namespace talvora::fiscal::teste_telas
