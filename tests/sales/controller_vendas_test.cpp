// The sales queries of the sale list, the NFC-e monitor and the reports: which
// sales each NFC-e filter lists, and the products' ranking.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "persistence/query.h"
#include "platform/datetime.h"
#include "sales/controller_vendas.h"
#include "tests/sales/banco_vendas.h"

namespace talvora::sales::teste {
namespace {

class ConsultasVendas : public BancoVendas {
 protected:
  // A sale of `dia` (March 2019) with the NFC-e columns as given; "null" leaves the status empty.
  static void venda(int id, int dia, int ambiente, const std::string& status, const std::string& venStatus = "F",
                    const std::string& protocolo = "") {
    executar(
        "insert into VENDAS (VEN_ID, VEN_DATA, VEN_HORA, VEN_STATUS, VEN_TOTAL, VEN_NFCE_AMBIENTE, "
        "VEN_NFCE_STATUS, VEN_NFCE_PROTOCOLO) values (" +
        std::to_string(id) + ", '2019-03-" + (dia < 10 ? "0" : "") + std::to_string(dia) + "', '10:00:00', '" +
        venStatus + "', " + std::to_string(id) + ", " + std::to_string(ambiente) + ", " + status + ", '" + protocolo +
        "')");
  }
  // The sales of a result as "id,id,..." in the result's order.
  static std::string ids(const persistence::TResultORM& r, const char* campo = "VEN_ID") {
    std::string s;
    for (r.qryReturn->first(); !r.qryReturn->eof(); r.qryReturn->next())
      s += (s.empty() ? "" : ",") + r.qryReturn->fieldByName(campo).asString();
    return s;
  }
};

TEST_F(ConsultasVendas, NfceListsSplitTheSalesByStatusWithinThePeriod) {
  // Day 10: one sale of every kind of answer; a non-fiscal sale and one without status.
  int id = 1;
  for (const char* status : {"100", "150", "101", "128", "135", "136", "155", "711", "0", "539", "null"})
    venda(id++, 10, 1, status);
  // Sales the program cancelled while open, their NFC-e never issued: sent
  // now, they would be a second document for what another sale issued.
  venda(12, 10, 1, "0", "C");
  venda(13, 10, 1, "539", "C");
  venda(14, 10, 1, "711", "A");  // still open: waits
  // Authorised, a refused cancellation's status stored over its 100 before
  // such a refusal kept it: never pending. A denial's protocol is no authorisation.
  venda(15, 10, 1, "252", "F", "135190000000001");
  venda(16, 10, 1, "302", "F", "135190000000002");
  venda(20, 10, 0, "711");       // not an NFC-e
  venda(21, 10, 0, "100");
  // Outside a one-day period, inside the three-day one.
  venda(30, 9, 1, "711");
  venda(31, 11, 1, "100");
  venda(32, 11, 1, "135");

  const TPeriodo dia{EncodeDate(2019, 3, 10), EncodeDate(2019, 3, 10)};
  const TPeriodo tres{EncodeDate(2019, 3, 9), EncodeDate(2019, 3, 11)};
  struct Caso {
    const char* nome;
    TPeriodo periodo;
    TFiltroNFCE filtro;
    std::set<int> esperado;
  } casos[] = {
      {"authorised, one day", dia, TFiltroNFCE::AUTORIZADAS, {1, 2, 15}},
      {"cancelled, one day", dia, TFiltroNFCE::CANCELADAS, {3, 4, 5, 6, 7}},
      {"pending, one day", dia, TFiltroNFCE::PENDENTES, {8, 9, 10, 14, 16}},
      {"authorised, three days", tres, TFiltroNFCE::AUTORIZADAS, {1, 2, 15, 31}},
      {"cancelled, three days", tres, TFiltroNFCE::CANCELADAS, {3, 4, 5, 6, 7, 32}},
      {"pending, three days", tres, TFiltroNFCE::PENDENTES, {8, 9, 10, 14, 16, 30}},
  };
  for (const auto& c : casos) {
    const auto r = TControllerVendas().getListaNFCe(c.periodo, c.filtro);
    std::set<int> achados;
    double diaAnterior = 1e9;
    for (r.qryReturn->first(); !r.qryReturn->eof(); r.qryReturn->next()) {
      achados.insert(r.qryReturn->fieldByName("VEN_ID").asInteger());
      const double d = r.qryReturn->fieldByName("VEN_DATA").asDateTime();
      EXPECT_LE(d, diaAnterior) << c.nome << ": newest first";
      diaAnterior = d;
    }
    EXPECT_EQ(achados, c.esperado) << c.nome;
    // The grid heads its columns with the sale's labels.
    EXPECT_EQ(r.qryReturn->fieldByName("VEN_NFCE_STATUS").displayLabel(), "Status Sefaz") << c.nome;
  }
}

TEST_F(ConsultasVendas, SalesListAndHourlyTotalsKeepToThePeriod) {
  venda(5, 10, 0, "null");
  venda(3, 10, 1, "100");
  venda(4, 12, 1, "100");
  executar(
      "insert into VENDAS (VEN_ID, VEN_DATA, VEN_HORA, VEN_STATUS, VEN_TOTAL) values (6, '2019-03-10', "
      "'10:45:00', 'F', 7)");
  executar(
      "insert into VENDAS (VEN_ID, VEN_DATA, VEN_HORA, VEN_STATUS, VEN_TOTAL) values (7, '2019-03-10', "
      "'14:05:00', 'C', 100)");
  const TPeriodo dia{EncodeDate(2019, 3, 10), EncodeDate(2019, 3, 10)};
  EXPECT_EQ(ids(TControllerVendas().getListaVendas(dia)), "3,5,6,7");
  // Finished sales only, by hour: 10:00 holds 5 + 3 + 7.
  const auto horas = TControllerVendas().getVendasGDIFaixaHoraria(dia);
  ASSERT_EQ(horas.qryReturn->recordCount(), 1);
  EXPECT_EQ(FormatDateTime("hh:nn", horas.qryReturn->field(0).asDateTime()), "10:00");
  EXPECT_DOUBLE_EQ(horas.qryReturn->field(1).asFloat(), 15);
}

TEST_F(ConsultasVendas, RankingSumsQuantitiesAndUnitPricesOfFinishedSalesAndOrders) {
  // Retail: SUCO as one line of 3, AGUA as three lines of 1, both at 5.00; a
  // cancelled line and a line of an open sale are left out.
  executar("insert into VENDAS (VEN_ID, VEN_DATA, VEN_STATUS, VEN_TOTAL) values (1, '2019-03-10', 'F', 30)");
  executar("insert into VENDAS (VEN_ID, VEN_DATA, VEN_STATUS, VEN_TOTAL) values (2, '2019-03-10', 'A', 5)");
  const char* linhas[] = {"1, 7, 'SUCO', 3, 5, 0", "1, 8, 'AGUA', 1, 5, 0",          "1, 8, 'AGUA', 1, 5, 0",
                          "1, 8, 'AGUA', 1, 5, 0", "1, 9, 'PRATO DO DIA', 4, 30, 1", "2, 9, 'PRATO DO DIA', 9, 30, 0"};
  for (const char* l : linhas)
    executar(std::string("insert into ITEM_VENDA (ITE_VEN_FK, ITE_PROD_FK, ITE_PROD_NOME, ITE_VEN_QTD, "
                         "ITE_VEN_PRECO, ITE_VEN_STATUS) values (") +
             l + ")");
  // Orders: a finished one with PRATO DO DIA at 30.00, an open one left out.
  executar("insert into CONSUMO (CON_ID, CON_MESA_FK, CON_STATUS, CON_DATA_ABERT) values (1, 1, 'F', '2019-03-10')");
  executar("insert into CONSUMO (CON_ID, CON_MESA_FK, CON_STATUS, CON_DATA_ABERT) values (2, 2, 'A', '2019-03-10')");
  executar(
      "insert into ITEM_CONSUMO (ITE_CON_FK, ITE_PROD_FK, ITE_PROD_NOME, ITE_CON_QTD, ITE_CON_PRECO, "
      "ITE_CON_STATUS) values (1, 9, 'PRATO DO DIA', 1, 30, 0)");
  executar(
      "insert into ITEM_CONSUMO (ITE_CON_FK, ITE_PROD_FK, ITE_PROD_NOME, ITE_CON_QTD, ITE_CON_PRECO, "
      "ITE_CON_STATUS) values (2, 7, 'SUCO', 10, 5, 0)");

  const TPeriodo p{EncodeDate(2019, 3, 1), EncodeDate(2019, 3, 31)};
  auto linha = [](const persistence::TResultORM& r) {
    std::string s;
    for (r.qryReturn->first(); !r.qryReturn->eof(); r.qryReturn->next())
      s += r.qryReturn->field(1).asString() + ":" + std::to_string(r.qryReturn->field(2).asInteger()) + ":" +
           std::to_string(r.qryReturn->field(3).asInteger()) + ";";
    return s;
  };
  // By value: AGUA's three lines sum three unit prices; by quantity SUCO and AGUA tie behind the order.
  EXPECT_EQ(linha(getRankingProdutos(p, true)), "PRATO DO DIA:1:30;AGUA:3:15;SUCO:3:5;");
  const std::string porQtd = linha(getRankingProdutos(p, false));
  EXPECT_TRUE(porQtd == "SUCO:3:5;AGUA:3:15;PRATO DO DIA:1:30;" || porQtd == "AGUA:3:15;SUCO:3:5;PRATO DO DIA:1:30;")
      << porQtd;
  EXPECT_EQ(linha(getRankingProdutos({EncodeDate(2019, 4, 1), EncodeDate(2019, 4, 30)}, true)), "");
}

TEST(SqlControllerVendas, DatesGoInAsDayMonthYear) {
  const TPeriodo p{EncodeDate(2026, 3, 1), EncodeDate(2026, 11, 9)};
  EXPECT_EQ(sql::listaVendas(p),
            "Select * from VENDAS where VEN_DATA >= '01.03.2026' and VEN_DATA <= '09.11.2026' ORDER BY VEN_ID + 0 ASC");
  const std::string pendentes = sql::listaNFCe(p, TFiltroNFCE::PENDENTES);
  EXPECT_NE(pendentes.find("( VEN_DATA >= '01.03.2026' and VEN_DATA <= '09.11.2026' ) ORDER BY VEN_DATA DESC "),
            std::string::npos)
      << pendentes;
}

}  // namespace
}  // namespace talvora::sales::teste
