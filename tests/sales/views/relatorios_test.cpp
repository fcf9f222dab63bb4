// The cash-register closing report and the stock report, written to PDF and read back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <memory>
#include <string>

#include "platform/report/report_output.h"
#include "sales/views/relatorios_estoque_caixa.h"
#include "tests/platform/report/report_fixtures.h"
#include "tests/sales/banco_vendas.h"
#include "tests/support/temp_dir.h"

namespace talvora::sales::teste {
namespace {

using report::testing::inOrder;
using report::testing::pdfInfo;
using report::testing::pdfText;

class Relatorios : public BancoVendas {
 protected:
  void SetUp() override {
    BancoVendas::SetUp();
    anterior_ = setSaidaRelatorios([this] { return std::make_unique<report::PdfOutput>(pdf_); });
  }
  void TearDown() override {
    setSaidaRelatorios(anterior_);
    BancoVendas::TearDown();
  }
  void confere(const std::vector<std::string>& textos) {
    const std::string texto = pdfText(pdf_);
    std::string faltou;
    EXPECT_TRUE(inOrder(texto, textos, &faltou)) << "\"" << faltou << "\" in\n" << texto;
  }

  talvora::testing::TempDir dir_;
  std::filesystem::path pdf_ = dir_ / "relatorio.pdf";
  TFabricaSaidaRelatorio anterior_;
};

// Declared 40,00 short of the calculated: "Diferença" reads the stored 40,00
// (calculated less declared), with what its sign means; the cash is what
// stayed after 7,50 and 2,00 of change.
TEST_F(Relatorios, ClosingReportShowsTheStoredDifferenceWithItsMeaningAndTheCashKept) {
  executar(
      "insert into CONTROLE_CAIXA (CONT_ID, CONT_STATUS, CONT_VLOR_REFORCO, CONT_VLOR_SANGRIA, CONT_VLOR_BRUTO, "
      "CONT_VLOR_CANCELADO, CONT_VLOR_DESCONTO, CONT_VLOR_LIQUIDO, CONT_VLOR_DECLARADO, CONT_VLOR_DIFERENCA, "
      "CONT_VLOR_CALCULADO, CONT_DT_ABERTURA, CONT_HR_ABERTURA, CONT_DT_FECHAMENTO, CONT_HR_FECHAMENTO) values "
      "(77, 'F', 150, 30, 475, 35, 20, 420, 500, 40, 540, '2019-03-05', '08:00:00', '2019-03-05', '18:30:15')");
  executar("insert into FORMA_PAGTO (PGTO_ID, PGTO_NOME, PGTO_ESPECIE_NFCE) values (91, 'Dinheiro', 0)");
  executar("insert into FORMA_PAGTO (PGTO_ID, PGTO_NOME, PGTO_ESPECIE_NFCE) values (92, 'Cartão', 3)");
  executar("insert into VENDAS (VEN_ID, VEN_CONTROLE_CX, VEN_STATUS, VEN_TOTAL) values (501, 77, 'F', 42.5)");
  executar("insert into VENDAS (VEN_ID, VEN_CONTROLE_CX, VEN_STATUS, VEN_TOTAL) values (502, 77, 'F', 88)");
  for (const char* pagamento : {"501, 91, 50", "502, 92, 50", "502, 91, 40"})
    executar(
        std::string("insert into VENDAS_PGTOS (VEN_PG_VENDA, VEN_PG_FORMA, VEN_PG_VALOR, VEN_PG_CONTROLE_CX, "
                    "VEN_PG_CONSUMO) values (") +
        pagamento + ", 77, 0)");
  TPrinterFechamentoCXRelatorio().imprimirFechamentoCX(77);
  confere({"FECHAMENTO DE CAIXA", "Data Abertura:", "05/03/2019", "Hora Abertura:", "08:00:00", "Data Fechamento:",
           "05/03/2019", "18:30:15", "Venda Bruta :", "R$ 475,00", "Sangrias :", "R$ 30,00", "Cancelamentos :",
           "R$ 35,00", "Reforço :", "R$ 150,00", "Descontos :", "R$ 20,00", "Venda Liquida :", "R$ 420,00",
           "Conferência de Caixa", "Calculado", "Declarado", "Diferença", "Totais", "R$ 540,00", "R$ 500,00",
           "R$ 40,00", "Diferença = Calculado - Declarado (positiva: faltou; negativa: sobrou)",
           "Formas de Pagamento", "Dinheiro", "R$ 80,50", "Cartão", "R$ 50,00"});
  EXPECT_EQ(pdfText(pdf_).find("-R$ 40,00"), std::string::npos);
  EXPECT_EQ(pdfText(pdf_).find("Devolução"), std::string::npos) << "no hand-back, no line";
  EXPECT_EQ(pdfText(pdf_).find("Vendas em aberto"), std::string::npos) << "no open sale, no section";
}

// A session that handed back 7,25 for a sale an earlier closing counted:
// Venda Líquida 13,35 and Reforço 50,00 against Calculado 56,10, the 7,25 on
// a line of its own, so the page adds up.
TEST_F(Relatorios, ClosingReportShowsTheHandBackOfAnEarlierSessionsSale) {
  executar(
      "insert into CONTROLE_CAIXA (CONT_ID, CONT_STATUS, CONT_VLOR_REFORCO, CONT_VLOR_SANGRIA, CONT_VLOR_BRUTO, "
      "CONT_VLOR_CANCELADO, CONT_VLOR_DESCONTO, CONT_VLOR_LIQUIDO, CONT_VLOR_DECLARADO, CONT_VLOR_DIFERENCA, "
      "CONT_VLOR_CALCULADO, CONT_DT_ABERTURA, CONT_HR_ABERTURA, CONT_DT_FECHAMENTO, CONT_HR_FECHAMENTO) values "
      "(78, 'F', 50, 0, 20.6, 7.25, 0, 13.35, 56.1, 0, 56.1, '2019-03-06', '08:00:00', '2019-03-06', '18:30:15')");
  TPrinterFechamentoCXRelatorio().imprimirFechamentoCX(78);
  confere({"Venda Liquida :", "R$ 13,35", "Devolução de venda de caixa anterior :", "R$ 7,25", "Totais", "R$ 56,10"});
  EXPECT_EQ(pdfText(pdf_).find("Devolução de caixa anterior"), std::string::npos) << "no method named, no column";
}

// The same by payment method: 20,00 taken on the card, 5,00 of the 7,25
// handed back to the card and 2,25 in cash. Each method's "Valor" is what the
// drawer and the slips hold of it, the part handed back beside it.
TEST_F(Relatorios, ClosingReportShowsTheHandBackByPaymentMethod) {
  executar("insert into FORMA_PAGTO (PGTO_ID, PGTO_NOME, PGTO_ESPECIE_NFCE) values (91, 'Dinheiro', 0)");
  executar("insert into FORMA_PAGTO (PGTO_ID, PGTO_NOME, PGTO_ESPECIE_NFCE) values (92, 'Cartão', 3)");
  sessaoFechadaComDevolucao();
  TPrinterFechamentoCXRelatorio().imprimirFechamentoCX(79);
  confere({"Devolução de venda de caixa anterior :", "R$ 7,25", "Totais", "R$ 62,75", "Formas de Pagamento",
           "Descrição", "Devolução de caixa anterior", "Valor", "Dinheiro", "R$ 2,25", "-R$ 2,25", "Cartão", "R$ 5,00",
           "R$ 15,00"});
}

// A sale left open with its payments is named with them by method, in the
// section that also names a sale finished here and paid in an earlier
// session: Líquido 32,00 + 15,25 - 12,00 = Calculado 35,25.
TEST_F(Relatorios, ClosingReportNamesTheOpenSalesAndThosePaidBefore) {
  executar("insert into FORMA_PAGTO (PGTO_ID, PGTO_NOME, PGTO_ESPECIE_NFCE) values (91, 'Dinheiro', 0)");
  executar("insert into FORMA_PAGTO (PGTO_ID, PGTO_NOME, PGTO_ESPECIE_NFCE) values (92, 'Cartão', 3)");
  sessaoFechadaComVendaEmAberto();
  TPrinterFechamentoCXRelatorio().imprimirFechamentoCX(80);
  confere({"Venda Liquida :", "R$ 32,00", "Totais", "R$ 35,25", "Formas de Pagamento", "Dinheiro", "R$ 10,00",
           "Cartão", "R$ 25,25", "Vendas em aberto e pagas em caixa anterior", "(+) Vendas em aberto", "R$ 15,25",
           "Venda 504: aguardando resposta da NFC-e", "Dinheiro", "R$ 10,00", "Cartão", "R$ 5,25",
           "(-) Pago em caixa anterior", "R$ 12,00", "Venda 505", "R$ 12,00"});
}

TEST_F(Relatorios, StockReportFiltersDescribesAndSums) {
  executar("delete from PRODUTO");
  const std::string unidade = valor("select min(UNI_ID) from UNIDADES");
  executar("execute block as declare i integer = 1; begin while (i <= 150) do begin insert into PRODUTO (PROD_ID, "
           "PROD_NOME, PROD_PRECO, PROD_CUSTO, PROD_STATUS, PROD_GRUPO_PK, PROD_UNID_PK, PROD_COMPLEMENTO, "
           "PROD_INGREDIENTE) values (:i, 'ITEM ' || :i, 3, 2, 1, 1 + mod(:i, 2), " +
           unidade + ", 'N', 'N'); i = i + 1; end end");
  executar("execute block as declare i integer = 2; begin while (i <= 150) do begin insert into "
           "MOVIMENTACAO_ESTOQUE (PRODUTO, DATA, QTD_MOV, TIPO_MOVIM) values (:i, current_date, 2, 0); i = i + 1; "
           "end end");

  TPrinterEstoque tela;
  tela.exibirRelatorio();
  // Every product in one listing over several pages, one summary: 149 with 2 each, product 1 without any.
  confere({"Relatório de Estoque", "Código", "Descrição", "Unidade", "Estoque", "Custo", "Venda", "Total Custo",
           "Total Venda", "Grupo", "ITEM 1 ", "Página 1 de 4", "ITEM 150", "Registros:", "150", "298,00", "596,00",
           "894,00", "Página 4 de 4"});
  EXPECT_NE(pdfInfo(pdf_).find("Pages:           4"), std::string::npos) << pdfInfo(pdf_);

  // The product filter opens with no product read; typing looks them up by
  // a part of the name, code or barcode, at most a hundred.
  auto* produto = tela.findChild<QComboBox*>("cbProduto");
  auto* grupo = tela.findChild<QComboBox*>("cbGrupo");
  EXPECT_EQ(produto->count(), 1);
  EXPECT_EQ(produto->itemText(0), "Todos os Produtos");
  produto->lineEdit()->selectAll();  // the operator types over "Todos os Produtos"
  QTest::keyClicks(produto->lineEdit(), "tem 14");
  EXPECT_EQ(produto->currentText(), "tem 14");
  ASSERT_EQ(produto->count(), 1 + 11);  // ITEM 14, ITEM 140 ... ITEM 149
  EXPECT_EQ(produto->itemText(1), "ITEM 14");
  tela.buscarProdutos("12");  // the code's own product first, then the names holding it
  EXPECT_EQ(produto->itemText(1), "ITEM 12");
  EXPECT_EQ(produto->itemText(2), "ITEM 112");
  tela.buscarProdutos("ITEM");
  EXPECT_EQ(produto->count(), 1 + 100);
  produto->lineEdit()->clear();
  QTest::keyClicks(produto->lineEdit(), "ITEM 1");
  produto->setEditText("ITEM 1");  // whatever the list completed, the name typed whole
  grupo->setCurrentIndex(grupo->findText("PRATOS"));
  for (auto* ck : tela.findChildren<QCheckBox*>())
    if (ck->text() == "Estoque Zerado") ck->setChecked(true);
  tela.exibirRelatorio();
  EXPECT_EQ(tela.descricaoFiltro(), "ITEM 1 | PRATOS | Estoque Zerado | ");
  confere({"Filtro :", "ITEM 1 | PRATOS | Estoque Zerado |", "ITEM 1", "Registros:", "1", "0,00"});
}

}  // namespace
}  // namespace talvora::sales::teste
