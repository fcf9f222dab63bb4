// The report layouts the program installs in the shop's "Relatorios": each one
// reads, binds to the data sets its screen hands in, and prints their values.
#include <gtest/gtest.h>

#include "platform/report/report_engine.h"
#include "platform/report/report_template.h"
#include "tests/platform/report/report_fixtures.h"
#include "tests/support/temp_dir.h"

namespace talvora::report {
namespace {

using namespace testing;

// Printed by the layouts as 05/03/2019; the time of day is kept apart, so this stays a whole
// number.
constexpr double k5Mar2019 = 43529;  // days since 30/12/1899
// Half past two as a fraction of a day, about 0.604, which has to come out as 14:30:00.
constexpr double k14h30 = 14.5 / 24;

// Two sales whose totals, 1234.50 and 18.00, add up to the R$ 1.252,50 expected at the end of both
// sales layouts. The second has a discount, so its subtotal (20.00) and total (18.00) differ and a
// layout printing the wrong column is noticed.
DataSet vendas() {
  DataSet d;
  d.columns = {"VEN_ID", "VEN_DATA", "VEN_HORA", "VEN_SUBTOTAL", "VEN_DESC", "VEN_ACRES", "VEN_TOTAL", "filtro"};
  d.rows = {{12, k5Mar2019, k14h30, 1234.5, 0.0, 0.0, 1234.5, "Vendas entre 01/03/2019 e 31/03/2019"},
            {13, k5Mar2019, k14h30, 20.0, 2.0, 0.0, 18.0, "Vendas entre 01/03/2019 e 31/03/2019"}};
  return d;
}

TEST(ModelosDaLoja, EachLayoutPrintsItsDataSets) {
  // ite_id holds 12 and 13, the VEN_ID values of the two sales; the expected order puts each item
  // after its own sale.
  DataSet itens;
  itens.columns = {"ite_id", "ite_nome", "ite_qtd", "ite_valor", "ite_valor_total"};
  itens.rows = {{12, "PASTEL DE QUEIJO", 2.0, 7.5, 15.0}, {13, "SUCO DE LARANJA", 1.0, 20.0, 20.0}};
  // The closing totals follow from these rows: 3 + 3 gives 6,000 and 90 + 37.50 gives 127,50.
  DataSet ranking;
  ranking.columns = {"ITE_PROD_FK", "ITE_PROD_NOME", "SUM", "SUM_1", "filtro"};
  ranking.rows = {{9, "PRATO DO DIA", 3.0, 90.0, ""}, {7, "SUCO", 3.0, 37.5, ""}};
  DataSet vendedor = vendas();
  vendedor.columns = {"VEN_ID", "VEN_DATA", "VEN_HORA", "VEN_SUBTOTAL", "VEN_DESC", "VEN_ACRES", "VEN_TOTAL",
                      "VEN_VENDEDOR", "NOME_VENDEDOR", "COMISSAO", "COMISSAO_IND"};
  vendedor.rows = {{12, k5Mar2019, k14h30, 200.0, 0.0, 0.0, 200.0, 3, "MARIA", 5.0, 10.0}};
  DataSet mesas;
  mesas.columns = {"CON_ID", "CON_MESA_FK", "CON_DATA_ABERT", "CON_DATA_FECHA", "CON_HORA_ABERT", "CON_HORA_FECHA",
                   "VEN_SUBTOTAL", "VEN_DESC", "VEN_ACRES", "VEN_TOTAL"};
  mesas.rows = {{40, 3, k5Mar2019, k5Mar2019, k14h30, k14h30, 100.0, 0.0, 10.0, 110.0}};
  // The second item belongs to order 41, while the orders above hold just 40. It is the bait for
  // the "OUTRA MESA" check: a layout that ignores the link would print it.
  DataSet itensMesa;
  itensMesa.columns = {"ITE_CON_ID", "ITE_CON_FK", "ITE_PROD_FK", "ITE_PROD_NOME", "ITE_CON_QTD", "ITE_CON_PRECO"};
  itensMesa.rows = {{1, 40, 9, "PRATO DO DIA", 2.0, 50.0}, {2, 41, 7, "OUTRA MESA", 1.0, 1.0}};
  DataSet nfce;
  nfce.columns = {"VEN_ID", "VEN_DATA", "VEN_HORA", "VEN_TOTAL", "filtro", "VEN_CHAVE", "VEN_PROTOCOLO",
                  "VEN_RECIBO", "VEN_CAIXA"};
  // The key is text because its 44 digits are more than a double can hold exactly.
  nfce.rows = {{12, k5Mar2019, k14h30, 42.5,
                "Vendas entre 01/03/2019 e 31/03/2019 | Apenas vendas AUTORIZADAS ",
                "26190312345678000199650010000000121000000120", "12619000000012345", "", "1"}};
  DataSet movimentos;
  movimentos.columns = {"PRODUTO", "DESCRICAO_PROD", "QTD_MOV", "NOME_TIPO", "motivo"};
  movimentos.rows = {{7, "SUCO", 10.0, "(+) Compra", "INVENTARIO"}, {8, "AGUA", -5.0, "(-) Saida", "INVENTARIO"}};

  // dados is keyed by the data set name the layout refers to, so frxDBDataset1 stands for
  // different columns from case to case. textos must be listed in printing order.
  struct Caso {
    const char* arquivo;
    DataSets dados;
    std::vector<std::string> textos;
  };
  const Caso casos[] = {
      {"vendasSintetico.fr3",
       {{"frxDBDataset1", vendas()}},
       {"Relatório de Vendas - Resumido", "Vendas entre 01/03/2019 e 31/03/2019", "000012", "05/03/2019",
        "14:30:00", "1.234,50", "000013", "18,00", "2 vendas", "R$ 1.252,50", "Página 1 de 1"}},
      {"vendasAnalitico.fr3",
       {{"frxDBDataset1", vendas()}, {"frxDBDataset2", itens}},
       {"Relatório de Vendas - Detalhado", "000012", "PASTEL DE QUEIJO", "2,000", "7,50", "15,00", "000013",
        "SUCO DE LARANJA", "R$ 1.252,50"}},
      {"curvaABCvendas_produto.fr3",
       {{"frxDBDataset3", ranking}},
       {"Curva ABC de Vendas por Produto", "PRATO DO DIA", "3,000", "90,00", "SUCO", "37,50", "2 produtos",
        "6,000", "127,50"}},
      {"vendasVendedores.fr3",
       {{"frxDBDataset4", vendedor}},
       {"Vendas por Vendedor", "Vendedor:", "MARIA", "000012", "200,00", "5,00", "10,00", "R$ 10,00"}},
      {"vendasMesa.fr3",
       {{"frxDBDataset5", mesas}, {"frxDBDataset6", itensMesa}},
       {"Vendas por Mesa", "Mesa 3", "Pedido nº 40", "Total R$ 110,00", "PRATO DO DIA", "50,00", "1 pedidos"}},
      {"vendasNFCe.fr3",
       {{"frxDBDataset1", nfce}},
       {"Relatório de NFC-e", "Vendas entre 01/03/2019 e 31/03/2019 | Apenas vendas AUTORIZADAS",
        "26190312345678000199650010000000121000000120", "12619000000012345", "42,50"}},
      {"movimentacaoEstoque.fr3",
       {{"frxDBDataset1", movimentos}},
       {"Movimentação de Estoque", "SUCO", "10,00", "(+) Compra", "INVENTARIO", "AGUA", "-5,00", "(-) Saida",
        "2 movimentações"}},
  };
  talvora::testing::TempDir dir;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.arquivo);
    Report r;
    // The assertion ends the whole test at the first layout that does not load; a missing text
    // below is reported and the loop goes on. r is declared outside because the macro runs its
    // statement in a block of its own.
    ASSERT_NO_THROW(r = loadTemplate(std::string(TALVORA_SOURCE_DIR) + "/scripts/first-start/Relatorios/" + c.arquivo));
    const auto pdf = dir / "relatorio.pdf";
    writePdf(pdf, {ReportRun(r, c.dados)});
    const std::string texto = pdfText(pdf);
    std::string faltou;
    EXPECT_TRUE(inOrder(texto, c.textos, &faltou)) << "\"" << faltou << "\" in\n" << texto;
    // Checked for all layouts, but it can fail just for vendasMesa.fr3, the one whose data
    // contains that text.
    EXPECT_EQ(texto.find("OUTRA MESA"), std::string::npos);
  }
}

}  // namespace
}  // namespace talvora::report
