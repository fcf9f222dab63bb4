// What layouts measure before they place a text (the cut of a value at its
// box, the Courier size for a count of characters) and the side panel at the
// right margin.
#include <gtest/gtest.h>

#include <QImage>

#include "platform/report/report_engine.h"
#include "tests/platform/report/report_fixtures.h"

namespace talvora::report {
namespace {

using namespace testing;

TEST(ReportMeasure, CutToWidthKeepsWhatFits) {
  Font f;
  f.height = 11;
  f.bold = true;
  const std::string longo = "AVENIDA DOS BANDEIRANTES DO JARDIM PAULISTA ÇÃO";
  struct Caso {
    const char* nome;
    std::string texto;
    double largura;
  };
  const Caso casos[] = {{"fits", "CURTO", 200}, {"cut", longo, 120}, {"nothing fits", longo, 1}, {"empty", "", 50}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string cut = cutToWidth(f, c.texto, c.largura);
    EXPECT_LE(textWidth(f, cut), c.largura + 0.01);
    EXPECT_EQ(c.texto.compare(0, cut.size(), cut), 0) << "a prefix of the text: " << cut;
    if (cut.size() < c.texto.size()) {
      // One character more would not fit (characters, not bytes: no half "Ç").
      const std::string mais = c.texto.substr(0, cut.size() + 1);
      EXPECT_GT(textWidth(f, mais), c.largura) << cut;
    }
  }
  EXPECT_EQ(cutToWidth(f, "CURTO", 200), "CURTO");
  // A cut that lands inside a two-byte character keeps the text valid UTF-8.
  const std::string acentos = "ÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇ";
  const std::string meio = cutToWidth(f, acentos, textWidth(f, "ÇÇÇ") + 1);
  EXPECT_EQ(meio, "ÇÇÇ");
}

TEST(ReportMeasure, HeightForColumnsFitsTheCountExactly) {
  for (const auto& [colunas, largura] : {std::pair{142, 706.0}, std::pair{81, 417.0}, std::pair{204, 955.0}}) {
    const double h = heightForColumns("Courier New", colunas, largura);
    Font f;
    f.family = "Courier New";
    f.height = h;
    const std::string linha(static_cast<size_t>(colunas), 'W');
    EXPECT_LE(textWidth(f, linha), largura + 0.01) << colunas;
    f.height = h + 0.2;
    EXPECT_GT(textWidth(f, linha), largura) << colunas << ": not the largest that fits";
  }
}

// A panel aligned right stands at the right margin on the pages it is on; the
// bands end before it there and use the whole width elsewhere, also the band
// that broke the page.
TEST(ReportMeasure, SidePanelAtTheRightMargin) {
  Report r;
  r.page = PageSetup::a4(true);
  r.page.marginLeft = r.page.marginRight = r.page.marginTop = r.page.marginBottom = 0;
  Box painel = label("", 0, 0, 40, 300, BoxKind::Strip);
  painel.color = 0x000088;
  painel.background = 0x000088;
  painel.align = Align::Right;
  painel.pages = PageRule::FirstOnly;
  r.sidePanels.push_back(painel);
  // A box at the band's right end shows where the band ends.
  Band b = band(BandKind::Detail, 40, {}, "dados");
  b.beforePrint = [](BandEvent& ev) {
    Box fim = label("", 0, 0, 30, 20, BoxKind::Strip);
    fim.color = 0xFF0000;
    fim.background = 0xFF0000;
    ev.band.boxes = {fim};
  };
  b.background = 0x00FF00;
  r.bands.push_back(b);
  DataSets dados{{"dados", records(40)}};
  const PreparedJob job = prepareReport(r, dados);
  ASSERT_GE(job.pages.size(), 2u);
  const QImage p1 = renderPage(job, 0, 96), p2 = renderPage(job, 1, 96);
  const int w = p1.width();
  EXPECT_EQ(p1.pixelColor(w - 20, 100), QColor(0, 0, 0x88)) << "panel at the right edge";
  EXPECT_EQ(p1.pixelColor(w - 45, 10), QColor(0, 0xFF, 0)) << "band ends left of the panel";
  EXPECT_EQ(p1.pixelColor(w - 20, 10), QColor(0, 0, 0x88)) << "band does not cover the panel";
  EXPECT_EQ(p1.pixelColor(10, 10), QColor(Qt::red)) << "band starts at the left margin";
  EXPECT_EQ(p2.pixelColor(w - 20, 10), QColor(0, 0xFF, 0)) << "page 2: no panel, the band spans the page";
}

// The handler of a band that does not fit runs again for the page it moves
// to, so what it sets by the page holds for that band too.
TEST(ReportMeasure, BandMovedToNextPageSeesItsPage) {
  Report r;
  r.page = PageSetup::a4();
  Band b = band(BandKind::Detail, 100, {label("", 0, 0, 200, 14)}, "dados");
  b.beforePrint = [](BandEvent& ev) { ev.band.boxes[0].text = "pagina " + std::to_string(ev.page); };
  r.bands.push_back(b);
  DataSets dados{{"dados", records(25)}};
  const PreparedJob job = prepareReport(r, dados);
  ASSERT_GE(job.pages.size(), 2u);
  for (const PreparedPage& p : job.pages)
    for (const DrawItem& it : p.items)
      if (it.kind == DrawItem::Kind::Text) {
        EXPECT_EQ(it.text.toStdString(), "pagina " + std::to_string(p.number));
      }
}

}  // namespace
}  // namespace talvora::report
