// The sales and NFC-e report screens on the shop's templates, each report
// written to PDF and read back.
#include "sales/views/relatorios_vendas.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/datetime.h"
#include "platform/report/report_output.h"
#include "sales/views/relatorios_estoque_caixa.h"
#include "tests/platform/report/report_fixtures.h"
#include "tests/sales/banco_vendas.h"
#include "tests/support/temp_dir.h"

namespace talvora::sales::teste_relvendas {
namespace {

using report::testing::inOrder;
using report::testing::pdfText;

// Drives the sales and NFC-e report screens through their widgets, as an operator would, and
// checks the text of the PDF they produce. Before each test the fixture copies the report
// templates into the test's home directory, redirects report output to one PDF path and inserts a
// small set of sales whose figures the expectations are worked from. A test then sets the period,
// picks filters, clicks a button and compares the page text, including what must not appear. Setup
// order matters: the base fixture comes first, and the output factory is put back before the base
// is torn down.
class RelatoriosVendas : public teste::BancoVendas {
 protected:
  void SetUp() override {
    BancoVendas::SetUp();
    std::filesystem::create_directories(home_ / "Relatorios");
    // The tests get copies, so one of them can delete or overwrite a template without touching the
    // source tree. copy_file throws if the target already exists, so the directory must not hold
    // these files yet.
    for (const auto& f :
         std::filesystem::directory_iterator(std::string(TALVORA_SOURCE_DIR) + "/scripts/first-start/Relatorios"))
      std::filesystem::copy_file(f.path(), home_ / ("Relatorios/" + f.path().filename().string()));
    // Several reports in one test share the same path. Deleting the old PDF as each new output is
    // made keeps a later check from passing on an earlier report's text.
    anterior_ = setSaidaRelatorios([this] {
      std::filesystem::remove(pdf_);
      return std::make_unique<report::PdfOutput>(pdf_);
    });
    vendas();
  }
  void TearDown() override {
    // The installed lambda captures this fixture, so it must not stay in place once the fixture is
    // gone.
    setSaidaRelatorios(anterior_);
    BancoVendas::TearDown();
  }

  // March 2019: a fiscal and a non-fiscal retail sale, a restaurant sale of
  // table 3 by seller MARIA, a cancelled sale; and one sale in April.
  static void vendas() {
    executar("insert into VENDEDOR (VENDEDOR_ID, VENDEDOR_NOME, VENDEDOR_COMISSAO) values (2, 'JOAO', 3)");
    executar("insert into VENDEDOR (VENDEDOR_ID, VENDEDOR_NOME, VENDEDOR_COMISSAO) values (3, 'MARIA', 5)");
    const char* colunas =
        "insert into VENDAS (VEN_ID, VEN_CONSUMO, VEN_CAIXA, VEN_STATUS, VEN_DATA, VEN_HORA, VEN_SUBTOTAL, VEN_DESC, "
        "VEN_ACRES, VEN_TOTAL, VEN_NFCE_AMBIENTE, VEN_NFCE_STATUS, VEN_NFCE_CHAVE, VEN_NFCE_PROTOCOLO, "
        "VEN_NFCE_RECIBO, VEN_VENDEDOR) values ";
    // Sale 601 is the only March one with NFC-e status 100. Sale 603 points to order 40 and totals
    // 100 plus 10 of surcharge. Sale 605 has the same seller as 603 and the same NFC-e status as
    // 601, so only its April date keeps it out of those reports.
    for (const char* v : {"(601, 0, 1, 'F', '2019-03-05', '14:30:00', 42.5, 0, 0, 42.5, 1, 100, "
                          "'26190312345678000199650010000006011000006010', '12619000000012345', '261000012345678', 0)",
                          "(602, 0, 2, 'F', '2019-03-06', '10:00:00', 20, 0, 0, 20, 0, null, null, null, null, 0)",
                          "(603, 40, 1, 'F', '2019-03-07', '21:00:00', 100, 0, 10, 110, 0, null, null, null, null, 3)",
                          "(604, 0, 1, 'C', '2019-03-08', '11:00:00', 15, 0, 0, 15, 0, null, null, null, null, 0)",
                          "(605, 0, 1, 'F', '2019-04-02', '11:00:00', 77, 0, 0, 77, 1, 100, "
                          "'26190412345678000199650010000006051000006050', '126190000099999', '261000099999999', 3)"})
      executar(std::string(colunas) + v);
    // The lines add up to their sales: 2 x 12,50 + 3,5 x 5,00 = 42,50 for 601, and 1 x 20,00 for
    // 602.
    for (const char* i : {"601, 7, 'SUCO', 2, 12.5", "601, 8, 'AGUA', 3.5, 5", "602, 9, 'PRATO DO DIA', 1, 20"})
      executar(
          std::string("insert into ITEM_VENDA (ITE_VEN_FK, ITE_PROD_FK, ITE_PROD_NOME, ITE_VEN_QTD, ITE_VEN_PRECO, "
                      "ITE_VEN_STATUS) values (") +
          i + ", 0)");
    // Orders 40 and 42 share table 3 but only 40 is closed, while 41 is closed on table 4. This
    // lets the table report be checked for both its table and its status filter.
    for (const char* c : {"40, 3, 'F', '2019-03-07'", "41, 4, 'F', '2019-03-07'", "42, 3, 'A', '2019-03-09'"})
      executar(std::string("insert into CONSUMO (CON_ID, CON_MESA_FK, CON_STATUS, CON_DATA_ABERT) values (") + c + ")");
    for (const char* i : {"40, 9, 'PRATO DO DIA', 2, 50", "41, 7, 'OUTRA MESA', 1, 1", "42, 8, 'MESA ABERTA', 1, 1"})
      executar(std::string("insert into ITEM_CONSUMO (ITE_CON_FK, ITE_PROD_FK, ITE_PROD_NOME, ITE_CON_QTD, "
                           "ITE_CON_PRECO, ITE_CON_STATUS) values (") +
               i + ", 0)");
  }

  template <class Tela>
  static void marco(Tela& tela) {
    // Relies on the widgets' object names: those ending in "Fim", and "dtFinal", get the last day
    // of March, and every other date field the first.
    for (auto* d : tela.template findChildren<QDateEdit*>())
      d->setDate(d->objectName().endsWith("Fim") || d->objectName() == "dtFinal" ? QDate(2019, 3, 31)
                                                                                 : QDate(2019, 3, 1));
  }
  template <class T, class Tela>
  static T* com(Tela& tela, const QString& texto) {
    // Takes the first match at any depth below the given widget. A miss is recorded with
    // ADD_FAILURE and returns null, because the fatal assertions can't be used in a function that
    // returns a value.
    for (auto* w : tela.template findChildren<T*>())
      if (w->text() == texto) return w;
    ADD_FAILURE() << "no " << texto.toStdString();
    return nullptr;
  }
  // The radio button `texto` of the group titled `grupo`.
  template <class Tela>
  static QRadioButton* radio(Tela& tela, const QString& grupo, const QString& texto) {
    // Searching inside the group is needed because "Ambos" is an option of both "Origem da Venda"
    // and "Forma de Venda".
    for (auto* g : tela.template findChildren<QGroupBox*>())
      if (g->title() == grupo) return com<QRadioButton>(*g, texto);
    ADD_FAILURE() << "no group " << grupo.toStdString();
    return nullptr;
  }
  // Without a file the placeholder is returned, so a report that was never written shows up as a
  // readable mismatch.
  std::string texto() const { return std::filesystem::exists(pdf_) ? pdfText(pdf_) : std::string("(sem PDF)"); }
  void confere(const std::vector<std::string>& textos, const std::vector<std::string>& ausentes = {}) {
    const std::string t = texto();
    std::string faltou;
    EXPECT_TRUE(inOrder(t, textos, &faltou)) << "\"" << faltou << "\" in\n" << t;
    // Absent texts are looked for in the whole document, wherever they might stand.
    for (const auto& a : ausentes) EXPECT_EQ(t.find(a), std::string::npos) << a << " in\n" << t;
  }

  talvora::testing::TempDir dir_;
  // Must stay below dir_, since members are initialised in declaration order and this path is
  // built from it.
  std::filesystem::path pdf_ = dir_ / "relatorio.pdf";
  TFabricaSaidaRelatorio anterior_;
  // Fixes today at 15 March 2019, so the screens' default dates don't depend on the day the tests
  // run.
  FixedClock relogio_{EncodeDateTime(2019, 3, 15, 9, 0, 0)};
};

TEST_F(RelatoriosVendas, SummaryByOriginStatusAndForm) {
  TPrinterVendas tela;
  marco(tela);
  auto* resumido = com<QRadioButton>(tela, "Resumido");
  auto* detalhado = com<QRadioButton>(tela, "Detalhado");
  // Both origins have no detailed layout: the choice is forced and closed.
  EXPECT_TRUE(resumido->isChecked());
  EXPECT_FALSE(resumido->isEnabled());
  EXPECT_FALSE(detalhado->isEnabled());
  // Going to one origin opens the detailed choice; returning to both must also undo a detailed
  // choice already made, not just disable it.
  radio(tela, "Origem da Venda", "Varejo")->setChecked(true);
  EXPECT_TRUE(detalhado->isEnabled());
  detalhado->setChecked(true);
  radio(tela, "Origem da Venda", "Ambos")->setChecked(true);
  EXPECT_TRUE(resumido->isChecked());
  EXPECT_FALSE(detalhado->isEnabled());

  struct Caso {
    const char* nome;
    const char* origem;
    bool detalhado;
    const char* forma;
    bool canceladas;
    std::vector<std::string> textos;
    std::vector<std::string> ausentes;
  };
  // The first total is 42,50 + 20,00 + 110,00 = 172,50, leaving out the cancelled 604 and the
  // April 605. In the restaurant case the dish of order 40 is expected to be absent too, though
  // its sale 603 is listed.
  const Caso casos[] = {
      {"both origins",
       "Ambos",
       false,
       "Ambos",
       false,
       {"Relatório de Vendas - Resumido", "Vendas entre 01/03/2019 e 31/03/2019", "000601", "42,50", "000602", "10:00:00", "000603",
        "110,00", "3 vendas", "R$ 172,50"},
       {"000604", "000605", "SUCO"}},
      {"retail in detail",
       "Varejo",
       true,
       "Ambos",
       false,
       {"Relatório de Vendas - Detalhado", "Apenas vendas no módulo VAREJO", "000601", "SUCO", "2,000", "12,50",
        "25,00", "AGUA", "3,500", "17,50", "000602", "PRATO DO DIA", "20,00", "2 vendas"},
       {"000603", "000604"}},
      {"fiscal retail in detail",
       "Varejo",
       true,
       "Fiscal",
       false,
       {"Relatório de Vendas - Detalhado", "| FISCAL", "000601", "SUCO", "1 vendas"},
       {"000602", "PRATO"}},
      {"restaurant in detail has no retail lines",
       "Restaurante",
       true,
       "Ambos",
       false,
       {"Relatório de Vendas - Detalhado", "000603"},
       {"000601", "SUCO", "PRATO"}},
      {"cancelled only",
       "Ambos",
       false,
       "Não Fiscal",
       true,
       {"Relatório de Vendas - Resumido", "Apenas vendas CANCELADAS", "NÃO FISCAL", "000604", "1 vendas"},
       {"000601", "000602"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // One screen serves all the cases, so each sets every filter again. The origin goes first
    // because choosing it can force the summary and decides whether detail is available.
    radio(tela, "Origem da Venda", c.origem)->setChecked(true);
    if (c.detalhado)
      detalhado->setChecked(true);
    else
      resumido->setChecked(true);
    radio(tela, "Forma de Venda", c.forma)->setChecked(true);
    com<QCheckBox>(tela, "Apenas Canceladas")->setChecked(c.canceladas);
    tela.findChild<QPushButton*>("btnExibirResumo")->click();
    confere(c.textos, c.ausentes);
  }
  // The streamed message is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(mensagens_.empty()) << mensagens_.front();
}

TEST_F(RelatoriosVendas, RankingSellerAndTable) {
  TPrinterVendas tela;
  marco(tela);
  radio(tela, "Ordem da Curva", "Quantidade")->setChecked(true);
  tela.findChild<QPushButton*>("btnExibirCurva")->click();
  // By quantity: AGUA 3,5, PRATO DO DIA 2 + 1 (an order and a retail line, unit prices 50 + 20),
  // SUCO 2, then the other table's line; the open order stays out.
  confere({"Curva ABC de Vendas por Produto", "AGUA", "3,500", "5,00", "PRATO DO DIA", "3,000", "70,00", "SUCO",
           "2,000", "12,50", "OUTRA MESA", "1,000", "4 produtos"},
          {"MESA ABERTA"});

  auto* vendedor = tela.findChild<QComboBox*>("cbVendedor");
  EXPECT_EQ(vendedor->currentText(), "JOAO");  // the first seller while none was chosen
  // Commission is 5% of 110,00, which gives 5,50. Sale 605 belongs to this seller as well but
  // falls outside March.
  vendedor->setCurrentIndex(vendedor->findText("MARIA"));
  tela.findChild<QPushButton*>("btnExibirVendedor")->click();
  confere({"Vendas por Vendedor", "MARIA", "000603", "110,00", "5,00", "5,50", "1 vendas", "R$ 5,50"}, {"000605"});

  // The order's total is the 110,00 of sale 603, surcharge included, not the 2 x 50,00 of its
  // items.
  tela.findChild<QSpinBox*>("edMesa")->setValue(3);
  tela.findChild<QPushButton*>("btnExibirMesa")->click();
  confere({"Vendas por Mesa", "Mesa 3", "Pedido nº 40", "Total R$ 110,00", "PRATO DO DIA", "50,00", "1 pedidos"},
          {"OUTRA MESA", "MESA ABERTA", "Pedido nº 42"});
  EXPECT_TRUE(mensagens_.empty()) << mensagens_.front();
}

TEST_F(RelatoriosVendas, AuthorisedNfceOfThePeriod) {
  TPrinterNFCe tela;
  EXPECT_EQ(tela.findChild<QDateEdit*>("dtInicial")->date(), QDate(2019, 3, 15));  // today by the clock
  // The default start of 15 March would miss sale 601, made on the 5th, so the whole month is set
  // before the report is run.
  marco(tela);
  tela.findChild<QPushButton*>("btnExibir")->click();
  confere(
      {"Relatório de NFC-e", "Vendas entre 01/03/2019 e 31/03/2019 | Apenas vendas AUTORIZADAS", "000601", "05/03/2019",
       "14:30", "1", "26190312345678000199650010000006011000006010", "12619000000012345", "42,50",
       "1 notas autorizadas"},
      {"000602", "000605"});
}

TEST_F(RelatoriosVendas, AMissingOrBadTemplateIsNamedAndTheScreenStays) {
  TPrinterNFCe nfce;
  nfce.show();
  // The file goes away after the screen was built, so the test relies on the template being read
  // when the button is clicked.
  std::filesystem::remove(home_ / "Relatorios/vendasNFCe.fr3");
  nfce.findChild<QPushButton*>("btnExibir")->click();
  TPrinterVendas vendas;
  vendas.show();
  // Opening the stream replaces the copied template, and the temporary closes at the end of the
  // statement, so the bad content is on disk before the click.
  std::ofstream(home_ / "Relatorios/vendasMesa.fr3") << "band title height=10\nnada 0 0 9 9\n";
  vendas.findChild<QPushButton*>("btnExibirMesa")->click();
  // Fatal on purpose, as the next checks index both messages. They are expected in click order,
  // one for each screen.
  ASSERT_EQ(mensagens_.size(), 2u);
  EXPECT_NE(mensagens_[0].find("vendasNFCe.fr3"), std::string::npos) << mensagens_[0];
  EXPECT_NE(mensagens_[1].find("vendasMesa.fr3"), std::string::npos) << mensagens_[1];
  EXPECT_FALSE(std::filesystem::exists(pdf_));
  // Both screens were shown explicitly above; a widget that was never shown would not be visible
  // whatever the report did.
  EXPECT_TRUE(nfce.isVisible());
  EXPECT_TRUE(vendas.isVisible());
}

}  // namespace
}  // namespace talvora::sales::teste_relvendas
