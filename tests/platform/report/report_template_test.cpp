// Templates: one example per feature, read and printed; lines that must fail
// name the file and the line.
#include "platform/report/report_template.h"

#include <gtest/gtest.h>

#include "platform/report/report_engine.h"
#include "tests/platform/report/report_fixtures.h"
#include "tests/support/temp_dir.h"

namespace talvora::report {
namespace {

using namespace testing;

// The rows are chosen so that the expected texts can be worked out by hand. Dates are day counts
// from 30/12/1899, so 46381 prints as 25/12/2026. The totals add up to 1249.75, of which VEN_CAIXA
// 001 has 1244.50 and 002 has 5.25. Equal VEN_CAIXA values are adjacent, as the group example
// needs. Sale 2 has no items, which exercises an empty sub-detail.
DataSets salesData() {
  DataSet vendas;
  vendas.columns = {"VEN_ID", "VEN_DATA", "VEN_TOTAL", "VEN_CAIXA"};
  vendas.rows = {{1, 46381.0, 1234.5, "001"}, {2, 46382.0, 10.0, "001"}, {3, 46382.0, 5.25, "002"}};
  DataSet itens;
  itens.columns = {"ITE_CON_FK", "ITE_PROD_NOME"};
  itens.rows = {{1, "Pastel"}, {1, "Suco"}, {3, "Café"}};
  return {{"frxDBDataset1", vendas}, {"frxDBDataset6", itens}};
}

// The name labels failures and also stands in for the file name in parser messages. The expected
// texts are looked for in the order given, so they must follow the order of the extracted PDF
// text, not necessarily that of the template.
struct TemplateCase {
  const char* name;
  const char* text;
  std::vector<std::string> expected;
};

// Templates refer to the data sets and columns by the names in salesData, so the two must change
// together. In the sub-detail example sale 2 still prints its footer, with a count of 0. In the
// paging example a record height of 600 leaves room for one record per page, hence three pages,
// the first with its own header and the others with the second one. The last example names
// pictures that do not exist and must still print its texts.
const TemplateCase kExamples[] = {
    {"title, page and default font",
     R"(# relatório de teste
report "Relatório de Vendas"
page A4 margins=10,10,10,10
font "Arial" 10
band title height=30
  label 0 0 718 20 "Relatório de Vendas" size=14 bold align=center
)",
     {"Relatório de Vendas"}},
    {"fields with formats, detail and summary sums",
     R"(page A4 landscape
band columnheader height=16
  label 0 0 100 14 "Venda"
  label 100 0 150 14 "Total" align=right
band detail data=frxDBDataset1 height=16
  field 0 0 100 14 column=VEN_ID format="000000"
  field 100 0 150 14 column=VEN_TOTAL format="R$ #,##0.00" align=right
  field 260 0 100 14 column=VEN_DATA date="dd/mm/yyyy"
band summary height=16
  count 0 0 100 14 format="0 \"vendas\""
  sum 100 0 150 14 column=VEN_TOTAL format="R$ #,##0.00" align=right
)",
     {"Venda", "Total", "000001", "R$ 1.234,50", "25/12/2026", "000003", "R$ 5,25", "3 vendas", "R$ 1.249,75"}},
    {"group header and footer",
     R"(page custom 90 180 margins=5,5,5,5
band groupheader group=VEN_CAIXA height=14
  field 0 0 200 14 column=VEN_CAIXA format="\"Caixa \"000"
band detail data=frxDBDataset1 height=14
  field 10 0 200 14 column=VEN_ID
band groupfooter group=VEN_CAIXA height=14
  sum 10 0 200 14 column=VEN_TOTAL format="\"Subtotal \"#,##0.00"
)",
     {"Caixa 001", "1", "2", "Subtotal 1.244,50", "Caixa 002", "3", "Subtotal 5,25"}},
    {"sub-detail linked to its master, with header and footer",
     R"(band detail data=frxDBDataset1 height=14
  field 0 0 200 14 column=VEN_ID format="\"Mesa venda \"0"
band subdetail data=frxDBDataset6 master=VEN_ID detail=ITE_CON_FK
  band header height=12
    label 20 0 200 12 "Itens:" size=8 italic
  band detail height=12
    field 20 0 200 12 column=ITE_PROD_NOME
  band footer height=12
    count 20 0 200 12 format="0\" itens\""
end
)",
     {"Mesa venda 1", "Itens:", "Pastel", "Suco", "2 itens", "Mesa venda 2", "0 itens", "Mesa venda 3", "Café",
      "1 itens"}},
    {"page header and footer with page of total, first page only and from the second",
     R"(band pageheader height=14 pages=first
  label 0 0 300 14 "SÓ NA PRIMEIRA"
band pageheader height=14 pages=fromsecond
  label 0 0 300 14 "CONTINUAÇÃO"
band detail data=frxDBDataset1 height=600
  field 0 0 100 14 column=VEN_ID format="\"Registro \"0"
band pagefooter height=14
  label 0 0 718 14 "Página {page} de {pages}" align=right
)",
     {"SÓ NA PRIMEIRA", "Registro 1", "Página 1 de 3", "CONTINUAÇÃO", "Registro 2", "Página 2 de 3", "CONTINUAÇÃO",
      "Registro 3", "Página 3 de 3"}},
    {"memo growing, justified and fitted text, rotated label",
     R"(page roll 302 margins=1,2,1,20
font "Courier New" 9 bold
band title height=10 stack
  memo 0 0 290 12 "primeira linha\nsegunda linha que é comprida e se quebra na largura da bobina de papel" grow align=justify
  label 0 0 290 16 "https://www.fazenda.sp.gov.br/nfce/consulta" font="Arial" size=13 fit=5 align=center
band summary height=130
  label 0 0 14 120 "GIRADO" rotate=90
)",
     {"primeira linha", "segunda", "papel", "https://www.fazenda.sp.gov.br/nfce/consulta"}},
    {"panels, frames, lines, strips, pictures, bar codes, side panel and watermark",
     R"(page A4 landscape
sidepanel 0 0 57 700 pages=first
  frame 0 0 57 700 pen=1
  label 4 600 14 90 "CANHOTO" rotate=90
end
watermark 200 100 300 200 file="nao-existe.png"
band title height=120 background=#FFFFFF
  panel 0 0 300 100 stack grow
    label 0 0 300 14 "EMITENTE" bold align=center
    label 0 0 300 14 "escondido" hidden
    label 0 0 300 14 "Rua das Flores, 10" align=center
  end
  frame 310 0 200 100 sides=lb pen=2
  line 0 105 700 0 dotted
  strip 520 0 100 20 color=#DDDDDD
  label 520 0 100 20 "CHAVE" valign=center
  image 630 0 60 60 file="nao-existe.jpg"
  qrcode 700 0 80 80 "https://exemplo.gov.br/qr?p=1" level=M quiet=1
  code128 520 40 170 30 "35261212345678000199550010000012341000012345" quiet=0
)",
     // pdftotext puts turned text after the rest.
     {"EMITENTE", "CHAVE", "Rua das Flores, 10", "CANHOTO"}},
};

TEST(ReportTemplate, EveryFeatureByExample) {
  talvora::testing::TempDir dir;
  const DataSets data = salesData();
  for (const TemplateCase& c : kExamples) {
    // Declared outside the macro because ASSERT_NO_THROW opens its own block, while the report is
    // needed below to write the PDF.
    Report r;
    ASSERT_NO_THROW(r = parseTemplate(c.text, c.name)) << c.name;
    // All examples write to the same path, so the text has to be extracted before the next turn of
    // the loop replaces the file.
    const auto pdf = dir / "modelo.pdf";
    writePdf(pdf, {ReportRun(r, data)});
    const std::string text = pdfText(pdf);
    std::string missing;
    // On failure the message shows the first text not found in order and the whole extracted text,
    // enough to tell a lost text from one that moved.
    EXPECT_TRUE(inOrder(text, c.expected, &missing)) << c.name << ": \"" << missing << "\" in\n" << text;
    // Only the last example contains this word, on a label marked hidden. The check runs for every
    // example because it holds trivially for the rest.
    EXPECT_EQ(text.find("escondido"), std::string::npos) << c.name;
  }
}

// Checks the parsed structure directly, for settings whose loss would hardly show in extracted
// text, such as alignment, margins and the smallest fitted size.
TEST(ReportTemplate, ReadsWhatTheLayoutSays) {
  const Report r = parseTemplate(R"(report "Estoque"
page roll 275 margins=1,2,1,0
band detail data=frxDBDataset1 height=16 name=linha
  field 0 0 100 14 column=PROD_QTD format="#,##0.00" align=right fit=6 name=qtd font="Times New Roman" size=11
)");
  EXPECT_EQ(r.title, "Estoque");
  // The template gives the roll width in pixels and the page keeps millimetres: 275 × 25.4 / 96 =
  // 72.8, expected as a whole 73.
  EXPECT_DOUBLE_EQ(r.page.widthMm, 73);
  EXPECT_TRUE(r.page.isRoll());
  // Margins of 1,2,1,0 put the top in second place, so a parser that took it from the first would
  // give 1.
  EXPECT_DOUBLE_EQ(r.page.marginTop, 2);
  // Fatal, because the next line takes a reference to the first band; the same goes for the box
  // count below.
  ASSERT_EQ(r.bands.size(), 1u);
  const Band& b = r.bands[0];
  EXPECT_EQ(b.name, "linha");
  EXPECT_EQ(b.dataSet, "frxDBDataset1");
  ASSERT_EQ(b.boxes.size(), 1u);
  const Box& f = b.boxes[0];
  EXPECT_EQ(f.kind, BoxKind::Field);
  EXPECT_EQ(f.column, "PROD_QTD");
  EXPECT_EQ(f.format, "#,##0.00");
  EXPECT_EQ(f.align, Align::Right);
  // The fit option both turns on fitting and gives its lower limit, so fit=6 has to arrive here as
  // 6.
  EXPECT_DOUBLE_EQ(f.fitFloor, 6);
  EXPECT_EQ(f.font.family, "Times New Roman");
  // The font option sets only the family and the size comes from its own option on the same line,
  // so both must end up in one font.
  EXPECT_DOUBLE_EQ(f.font.height, 11);
}

// Each message is matched as a part of the error text, from the file name through the line number
// to the start of the reason. Rewording a parser message or counting lines from 0 breaks these
// cases.
TEST(ReportTemplate, BadLinesNameTheFileAndLine) {
  struct Case {
    const char* name;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"unknown statement", "report \"x\"\nbandx detail", "vendas.fr3:2: comando desconhecido"},
      {"box outside a band", "label 0 0 10 10 \"x\"", "vendas.fr3:1: comando desconhecido"},
      {"unknown band kind", "band lateral height=10", "vendas.fr3:1: tipo de band desconhecido"},
      {"field without column", "band detail height=10\n  field 0 0 10 10", "vendas.fr3:2: field pede column="},
      {"too few sizes", "band title\n label 0 0 10", "vendas.fr3:2: \"label\" pede x y largura altura"},
      {"bad number", "band title height=1O", "vendas.fr3:1: número inválido"},
      {"number out of range", "band title height=1e9", "vendas.fr3:1: número fora da faixa"},
      {"unclosed quote", "band title\n label 0 0 1 1 \"sem fim", "vendas.fr3:2: texto entre aspas sem fechar"},
      {"unknown option", "band title\n label 0 0 1 1 cor=#000000", "vendas.fr3:2: opção desconhecida"},
      {"bad colour", "band title background=vermelho", "vendas.fr3:1: cor inválida"},
      {"sub-detail without end", "band subdetail data=x\n band detail height=1", "vendas.fr3:1: subdetail sem \"end\""},
      {"end without block", "end", "vendas.fr3:1: \"end\" sem bloco aberto"},
      {"group without column", "band groupheader height=5", "vendas.fr3:1: band de grupo pede group="},
      {"page header inside a sub-detail", "band subdetail data=x\n band pageheader\nend",
       "vendas.fr3:2: band \"pageheader\" não cabe dentro de subdetail"},
      {"rotation other than 90", "band title\n label 0 0 9 9 rotate=45", "vendas.fr3:2: rotate aceita 0 ou 90"},
      {"unknown paper", "page carta", "vendas.fr3:1: palavra desconhecida em \"page\": \"carta\""},
      {"paper without its kind", "page margins=1,1,1,1", "vendas.fr3:1: papel desconhecido"},
      {"repeated option", "band title height=1 height=2", "vendas.fr3:1: opção repetida"},
  };
  for (const Case& c : cases) {
    try {
      parseTemplate(c.text, "vendas.fr3");
      // Reached only when the parser accepts the text. ADD_FAILURE does not stop the test, so the
      // remaining cases still run.
      ADD_FAILURE() << c.name << ": read without error";
    } catch (const EReport& e) {
      // Only EReport is caught; an exception of another type ends the test as a failure, which
      // fixes the error type as part of the contract.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

TEST(ReportTemplate, MissingFileIsNamed) {
  talvora::testing::TempDir dir;
  try {
    // Nothing has been written to the directory yet, so this exercises a file that cannot be
    // opened. There is no line to report, only the name.
    loadTemplate(dir / "Relatorios" / "vendasNFCe.fr3");
    ADD_FAILURE() << "no error";
  } catch (const EReport& e) {
    EXPECT_NE(std::string(e.what()).find("vendasNFCe.fr3"), std::string::npos) << e.what();
  }
  const auto file = dir.write("Relatorios/vendasNFCe.fr3", "band title height=10\n label 0 0 9 9 \"ok\"\nbad\n");
  try {
    loadTemplate(file);
    ADD_FAILURE() << "no error";
  } catch (const EReport& e) {
    // Here the message must hold the full path, not just the file name, followed by the line
    // between colons.
    EXPECT_NE(std::string(e.what()).find(file.string() + ":3:"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace talvora::report
