// One rule decides an NFC-e's state: its SQL form, which the lists filter
// by, picks exactly the rows its C++ form calls authorised, a status the
// column does not hold (NULL) included.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "persistence/query.h"
#include "sales/estado_nfce.h"
#include "tests/sales/venda_banco.h"

namespace talvora::sales::teste::estado_nfce {
namespace {

class EstadoNFCe : public BancoVenda {};

TEST_F(EstadoNFCe, TheSQLAndTheCPlusPlusRulesPickTheSameAuthorisedRows) {
  struct Caso {
    const char* status;  // as SQL: "null" for none
    const char* protocolo;
  };
  const Caso casos[] = {{"null", "'135260000000001'"}, {"null", "null"}, {"0", "''"},       {"100", "null"},
                        {"150", "''"},                 {"101", "'135260000000001'"},        {"110", "'135260000000001'"},
                        {"539", "'135260000000001'"},  {"539", "'  '"},                     {"1", "null"},
                        {"711", "null"}};
  std::vector<int> vendas;
  for (size_t i = 0; i < std::size(casos); ++i) {
    auto v = varejo();
    ASSERT_TRUE(v->preFinalizaVenda(caixa_));
    vendas.push_back(v->VEN_ID);
  }
  std::set<int> pelaRegra;
  for (size_t i = 0; i < vendas.size(); ++i) {
    executar(std::string("update VENDAS set VEN_NFCE_STATUS = ") + casos[i].status + ", VEN_NFCE_PROTOCOLO = " +
             casos[i].protocolo + " where VEN_ID = " + std::to_string(vendas[i]));
    const TModelVenda lida(vendas[i]);
    if (isNFCeAutorizada(lida.VEN_NFCE_STATUS, lida.VEN_NFCE_PROTOCOLO)) pelaRegra.insert(vendas[i]);
    EXPECT_EQ(lida.nfceAutorizada(), pelaRegra.count(vendas[i]) == 1) << casos[i].status << " " << casos[i].protocolo;
  }
  std::set<int> peloSQL;
  auto r = persistence::consultarSQL("select VEN_ID from VENDAS where " + nfceAutorizadaSQL());
  for (r.qryReturn->first(); !r.qryReturn->eof(); r.qryReturn->next())
    peloSQL.insert(r.qryReturn->fieldByName("VEN_ID").asInteger());
  EXPECT_EQ(peloSQL, pelaRegra);
  EXPECT_EQ(pelaRegra.size(), 4u) << "100, 150, and a protocol under a null status or a refusal";
}

}  // namespace
}  // namespace talvora::sales::teste::estado_nfce
