// Bands and boxes of every kind, each as a small named layout whose PDF text
// must come out in order; geometry that text cannot show (fitting, rotation,
// moved boxes, pictures, frames) is read from the prepared pages or pixels.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <functional>

#include "platform/datetime.h"
#include "platform/report/report_engine.h"
#include "tests/platform/report/report_fixtures.h"
#include "tests/support/temp_dir.h"

namespace talvora::report {
namespace {

using namespace testing;

// Rows of the same GRUPO are adjacent, so the groups come out as A (two sales) and B (one). The
// third total is an empty Variant, which must add nothing to the sums: A gives 1234.50 + 10.00 =
// 1244.50 and B gives 0.00.
DataSet sales() {
  DataSet d;
  d.columns = {"VEN_ID", "GRUPO", "VEN_TOTAL", "VEN_DATA"};
  d.rows = {{1, "A", 1234.5, EncodeDate(2026, 12, 25)},
            {2, "A", 10.0, EncodeDate(2026, 12, 26)},
            {3, "B", Variant(), EncodeDate(2026, 12, 27)}};
  return d;
}

// Sale 1's items are split by one of sale 2, so a sub-detail has to select by key and not stop at
// the first change. Sale 3 has no items, which covers the empty sub-detail.
DataSet items() {
  DataSet d;
  d.columns = {"ITE_VEN_FK", "ITE_NOME"};
  d.rows = {{1, "Item 1a"}, {2, "Item 2a"}, {1, "Item 1b"}};
  return d;
}

// build receives a fresh Report and adds its bands. The texts in expected must appear in that
// order, those in absent nowhere; the default lets a case leave absent out.
struct LayoutCase {
  const char* name;
  std::function<void(Report&)> build;
  std::vector<std::string> expected;
  std::vector<std::string> absent = {};
};

const LayoutCase kLayouts[] = {
    {"every band kind in its place",
     [](Report& r) {
       // The bands are added out of printing order on purpose: the footer goes in first and the
       // page header last. The expected texts therefore show that the kind of a band, not its
       // position in r.bands, decides where it prints.
       r.bands.push_back(band(BandKind::PageFooter, 16, {label("RODAPÉ", 0, 0, 200, 14)}));
       r.bands.push_back(band(BandKind::Summary, 16, {label("RESUMO", 0, 0, 200, 14)}));
       r.bands.push_back(band(BandKind::Detail, 16, {field("VEN_ID", 0, 0, 200, 14, "\"Venda \"0")}, "vendas"));
       r.bands.push_back(band(BandKind::ColumnHeader, 16, {label("COLUNAS", 0, 0, 200, 14)}));
       r.bands.push_back(band(BandKind::Title, 16, {label("TÍTULO", 0, 0, 200, 14)}));
       r.bands.push_back(band(BandKind::PageHeader, 16, {label("CABEÇALHO", 0, 0, 200, 14)}));
     },
     {"CABEÇALHO", "TÍTULO", "COLUNAS", "Venda 1", "Venda 2", "Venda 3", "RESUMO", "RODAPÉ"}},
    {"groups with sums and counts, empty values counting as zero",
     [](Report& r) {
       Band header = band(BandKind::GroupHeader, 16, {field("GRUPO", 0, 0, 200, 14, "")});
       header.groupField = "GRUPO";
       // The same Sum box serves two scopes. In the group footer it starts again with each group
       // (1.244,50, then 0,00); its copy in the summary covers the whole report.
       Box sum = label("", 0, 0, 150, 14, BoxKind::Sum);
       sum.column = "VEN_TOTAL";
       sum.format = "\"Soma \"#,##0.00";
       // Counts records, not filled values: group B has one record with an empty total and still
       // prints "1 registros".
       Box count = label("", 200, 0, 150, 14, BoxKind::Count);
       count.format = "0\" registros\"";
       Band footer = band(BandKind::GroupFooter, 16, {sum, count});
       footer.groupField = "GRUPO";
       r.bands.push_back(header);
       r.bands.push_back(band(BandKind::Detail, 16, {field("VEN_ID", 0, 0, 200, 14, "\"Venda \"0")}, "vendas"));
       r.bands.push_back(footer);
       Box total = sum;
       total.format = "\"Total \"#,##0.00";
       r.bands.push_back(band(BandKind::Summary, 16, {total}));
     },
     {"A", "Venda 1", "Venda 2", "Soma 1.244,50", "2 registros", "B", "Venda 3", "Soma 0,00", "1 registros",
      "Total 1.244,50"}},
    {"sub-detail of the master's linked records, with its own header and footer once",
     [](Report& r) {
       r.bands.push_back(band(BandKind::Detail, 16, {field("VEN_ID", 0, 0, 200, 14, "\"Venda \"0")}, "vendas"));
       // The sub-detail has no height or boxes of its own; its nested bands do the printing. For
       // each sale it takes the items whose ITE_VEN_FK equals VEN_ID, so sale 1 gets the first and
       // third rows. Sale 3 matches none, yet its header and footer are still expected.
       Band sub = band(BandKind::SubDetail, 0, {}, "itens");
       sub.masterField = "VEN_ID";
       sub.detailField = "ITE_VEN_FK";
       sub.bands.push_back(band(BandKind::Header, 14, {label("ITENS", 20, 0, 200, 14)}));
       sub.bands.push_back(band(BandKind::Detail, 14, {field("ITE_NOME", 20, 0, 200, 14)}));
       sub.bands.push_back(band(BandKind::Footer, 14, {label("FIM DOS ITENS", 20, 0, 200, 14)}));
       r.bands.push_back(sub);
     },
     {"Venda 1", "ITENS", "Item 1a", "Item 1b", "FIM DOS ITENS", "Venda 2", "ITENS", "Item 2a", "FIM DOS ITENS",
      "Venda 3", "ITENS", "FIM DOS ITENS"}},
    {"one record per item and per payment under a single record",
     [](Report& r) {
       r.bands.push_back(band(BandKind::Title, 14, {label("CUPOM", 0, 0, 200, 14)}));
       // With no master band and no link fields, the sub-detail runs through its whole data set in
       // row order: 1a, 2a, 1b.
       Band itemsBand = band(BandKind::SubDetail, 0, {}, "itens");
       itemsBand.bands.push_back(band(BandKind::Detail, 14, {field("ITE_NOME", 0, 0, 200, 14)}));
       Band payments = band(BandKind::SubDetail, 0, {}, "vendas");
       payments.bands.push_back(band(BandKind::Header, 14, {label("FORMA DE PAGAMENTO", 0, 0, 200, 14)}));
       payments.bands.push_back(band(BandKind::Detail, 14, {field("VEN_TOTAL", 0, 0, 200, 14, "\"Pago \"#,##0.00")}));
       r.bands.push_back(itemsBand);
       r.bands.push_back(payments);
     },
     {"CUPOM", "Item 1a", "Item 2a", "Item 1b", "FORMA DE PAGAMENTO", "Pago 1.234,50", "Pago 10,00"}},
    {"fields in pt-BR number and date formats",
     [](Report& r) {
       // Dates take their pattern from dateFormat, while numbers take theirs from the last
       // argument of field(). The third record has an empty total, so the expected list goes
       // straight to its date.
       Box date = field("VEN_DATA", 200, 0, 100, 14);
       date.dateFormat = "dd/mm/yyyy";
       r.bands.push_back(
           band(BandKind::Detail, 16, {field("VEN_TOTAL", 0, 0, 150, 14, "R$ #,##0.00"), date}, "vendas"));
     },
     {"R$ 1.234,50", "25/12/2026", "R$ 10,00", "26/12/2026", "27/12/2026"}},
    {"before-print handlers hide records and change texts",
     [](Report& r) {
       Band detail = band(BandKind::Detail, 16, {field("VEN_ID", 0, 0, 200, 14, "\"Venda \"0")}, "vendas");
       detail.boxes.push_back(label("", 220, 0, 200, 14));
       // The handler finds the box by this name, so the two must match.
       detail.boxes.back().name = "nota";
       // Runs before each record's band. e.record counts from zero and includes hidden records:
       // sale 2 is record 1 and is skipped, and sale 3 still reports "registro 2". Clearing
       // e.print drops the whole band, which is why "registro 1" must be absent too.
       detail.beforePrint = [](BandEvent& e) {
         e.print = e.value("VEN_ID").toInt() != 2;
         e.box("nota")->text = "registro " + std::to_string(e.record);
       };
       r.bands.push_back(detail);
     },
     {"Venda 1", "registro 0", "Venda 3", "registro 2"},
     {"Venda 2", "registro 1"}},
    {"memo growing with its lines, page continues under it",
     [](Report& r) {
       // Lines break both at the newlines and at the box width of 200. The expected texts are
       // short fragments because the exact wrap points depend on the font.
       Box memo = label("primeira linha\nsegunda linha de um texto comprido que se quebra na largura da caixa\núltima",
                        0, 0, 200, 12, BoxKind::Memo);
       memo.grow = true;
       // The band is as high as one line, so it has to grow with the memo; otherwise the summary
       // would be placed over the later lines.
       r.bands.push_back(band(BandKind::Title, 12, {memo}));
       r.bands.push_back(band(BandKind::Summary, 12, {label("DEPOIS DO MEMO", 0, 0, 200, 12)}));
     },
     {"primeira linha", "segunda linha", "largura", "última", "DEPOIS DO MEMO"}},
};

TEST(ReportLayouts, EachBandAndBoxKindPrintsItsTextsInOrder) {
  talvora::testing::TempDir dir;
  for (const LayoutCase& c : kLayouts) {
    Report r;
    c.build(r);
    DataSets data{{"vendas", sales()}, {"itens", items()}};
    const auto pdf = dir / "caso.pdf";
    writePdf(pdf, {ReportRun(r, data)});
    const std::string text = pdfText(pdf);
    std::string missing;
    // A failed case is reported with its name and the full text, and the remaining cases still
    // run.
    EXPECT_TRUE(inOrder(text, c.expected, &missing)) << c.name << ": missing or out of order \"" << missing << "\" in\n"
                                                     << text;
    for (const std::string& gone : c.absent) EXPECT_EQ(text.find(gone), std::string::npos) << c.name << ": " << gone;
  }
}

// 25 bands of 100 fill at least three pages, so the "from the second" rule is tested on the second
// page and on a later one, not just at the change from page 1 to 2.
TEST(ReportLayouts, BandsOnFirstPageOnlyOrFromTheSecond) {
  Report r;
  Band first = band(BandKind::PageHeader, 20, {label("SÓ NA PRIMEIRA", 0, 0, 200, 14)});
  first.pages = PageRule::FirstOnly;
  Band later = band(BandKind::PageHeader, 20, {label("DA SEGUNDA EM DIANTE", 0, 0, 200, 14)});
  later.pages = PageRule::FromSecond;
  r.bands = {first, later, band(BandKind::Detail, 100, {field("NOME", 0, 0, 200, 14)}, "dados")};
  DataSets data{{"dados", records(25)}};
  const PreparedJob job = prepareReport(r, data);
  ASSERT_GE(job.pages.size(), 3u);
  for (const PreparedPage& p : job.pages) {
    // Counted rather than flagged, so a header drawn twice on a page fails as well.
    int firstOnly = 0, fromSecond = 0;
    for (const DrawItem& it : p.items) {
      firstOnly += it.text == "SÓ NA PRIMEIRA";
      fromSecond += it.text == "DA SEGUNDA EM DIANTE";
    }
    EXPECT_EQ(firstOnly, p.number == 1 ? 1 : 0) << p.number;
    EXPECT_EQ(fromSecond, p.number == 1 ? 0 : 1) << p.number;
  }
}

// Returns the first text item equal to the whole string, or null; a text that was wrapped into
// several items is not found by its full wording. The pointer refers into job, so job must outlive
// it and stay unchanged.
const DrawItem* findText(const PreparedJob& job, const QString& text) {
  for (const PreparedPage& p : job.pages)
    for (const DrawItem& it : p.items)
      if (it.kind == DrawItem::Kind::Text && it.text == text) return &it;
  return nullptr;
}

TEST(ReportLayouts, BeforePrintSetsHeightAndMovesBoxesForTheRestOfTheRun) {
  Report r;
  Band detail = band(BandKind::Detail, 20, {field("NOME", 0, 0, 200, 14)}, "dados");
  detail.boxes.push_back(label("marca", 0, 0, 50, 14));
  detail.boxes.back().name = "marca";
  // The handler changes the band at the second record and nothing sets it back, so the third
  // record shows whether the change lasts.
  detail.beforePrint = [](BandEvent& e) {
    if (e.record == 1) {
      e.band.height = 50;
      e.box("marca")->left = 300;
    }
  };
  r.bands.push_back(detail);
  DataSets data{{"dados", records(3)}};
  const PreparedJob job = prepareReport(r, data);
  const DrawItem* a = findText(job, "Registro 0001");
  const DrawItem* b = findText(job, "Registro 0002");
  const DrawItem* c = findText(job, "Registro 0003");
  ASSERT_TRUE(a && b && c);
  // The distance between two records is the height of the upper one. The first band still measures
  // 20, and the second is already 50 high, so the new height applies to the very record whose
  // handler set it.
  EXPECT_NEAR(b->pivot.y() - a->pivot.y(), 20, 0.01);
  EXPECT_NEAR(c->pivot.y() - b->pivot.y(), 50, 0.01);
  // Measured from the first name, which also starts at left 0, so the page margin cancels out. The
  // expected 0, 300, 300 means the box moves at the second record and stays there for the third.
  std::vector<double> marks;
  for (const DrawItem& it : job.pages[0].items)
    if (it.text == "marca") marks.push_back(it.pivot.x() - a->pivot.x());
  EXPECT_EQ(marks, (std::vector<double>{0, 300, 300}));
}

// The same address goes into ever narrower boxes. Width is in layout units and floor in points;
// cut tells whether the text must still be clipped once shrinking has ended.
TEST(ReportLayouts, TextShrinksAPointAtATimeToItsFloorThenIsCutAtTheEdge) {
  const std::string address = "https://www.sefaz.exemplo.gov.br/nfce/consulta";
  struct Case {
    const char* name;
    double width, floor;
    bool cut;
  };
  const Case cases[] = {{"fits at full size", 2000, 5, false},
                        {"shrinks until it fits", 200, 3, false},
                        {"stops at the floor and is cut", 60, 5, true}};
  for (const Case& c : cases) {
    Report r;
    Box b = label(address, 0, 0, c.width, 20);
    // 13 pixels are 9.75 points at 96 dpi, so shrinking starts from about 10 points, above both
    // floors.
    b.font.height = 13;
    b.fitFloor = c.floor;
    r.bands.push_back(band(BandKind::Title, 20, {b}));
    DataSets none;
    const PreparedJob job = prepareReport(r, none);
    const DrawItem* it = findText(job, QString::fromStdString(address));
    ASSERT_TRUE(it) << c.name;
    const double px = job.fonts[static_cast<size_t>(it->font)].px;
    // A pixel at 96 dpi is 0.75 point. Rounding makes the size comparable with the floor, which is
    // in whole points.
    const double points = std::round(px * 0.75);
    EXPECT_GE(points, c.floor) << c.name;
    if (c.width == 2000) {
      EXPECT_NEAR(px, 13, 0.5) << c.name;
    }
    // A clipped text must have used up its shrinking first: clipping at, say, 7 points would be
    // wrong with a floor of 5.
    if (c.cut) {
      EXPECT_NEAR(points, c.floor, 0.01) << c.name;
    }
    // A null clip means the text was not cut, so this also proves that the middle case fits by
    // shrinking alone.
    EXPECT_EQ(!it->clip.isNull(), c.cut) << c.name;
  }
}

// The first line of the memo is the one measured, since the last line of a justified paragraph is
// normally left unstretched. The rotated label shares the band and is kept out of the measurement
// by its rotation.
TEST(ReportLayouts, JustifiedLinesReachBothEdgesAndRotatedLabelsTurn) {
  Report r;
  Box memo = label("palavra outra mais uma palavra longa e assim por diante até quebrar", 0, 0, 150, 14, BoxKind::Memo);
  memo.align = Align::Justify;
  memo.grow = true;
  Box rotated = label("DESTINATÁRIO", 200, 0, 14, 120);
  rotated.rotation = 90;
  r.bands.push_back(band(BandKind::Title, 14, {memo, rotated}));
  DataSets none;
  const PreparedJob job = prepareReport(r, none);
  // 3780 dots per metre is 96 dpi. Measuring against this image puts text widths in the same units
  // as the box, whatever the resolution of the platform's screen.
  QImage screen(1, 1, QImage::Format_RGB32);
  screen.setDotsPerMeterX(3780);
  screen.setDotsPerMeterY(3780);
  double firstLineRight = 0, firstLineTop = 1e9;
  for (const DrawItem& it : job.pages[0].items)
    if (it.kind == DrawItem::Kind::Text && it.rotation == 0) firstLineTop = std::min(firstLineTop, it.origin.y());
  // A justified line may be drawn as several items, so the right edge is the furthest end among
  // the items on the top line. Exact comparison works here because firstLineTop was taken from
  // these same values.
  for (const DrawItem& it : job.pages[0].items)
    if (it.kind == DrawItem::Kind::Text && it.rotation == 0 && it.origin.y() == firstLineTop)
      firstLineRight =
          std::max(firstLineRight,
                   it.origin.x() + QFontMetricsF(job.fonts[size_t(it.font)].font, &screen).horizontalAdvance(it.text));
  EXPECT_NEAR(firstLineRight, 150, 0.5);
  const DrawItem* turned = findText(job, "DESTINATÁRIO");
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->rotation, 90);
}

// Takes layout coordinates as they are: the page is rendered at 96 dpi, where one unit is one
// pixel. Fractions are cut off.
QColor pixelAt(const QImage& img, double x, double y) { return img.pixelColor(int(x), int(y)); }

TEST(ReportLayouts, PicturesFramesStripsPanelsAndWatermarkAreDrawn) {
  talvora::testing::TempDir dir;
  // Twice as wide as high, to go into a square box. Kept in proportion it becomes 100 by 50,
  // centred between y 25 and 75, so y 50 is red and y 20 stays white.
  QImage red(40, 20, QImage::Format_RGB32);
  red.fill(Qt::red);
  const auto png = dir / "logo.png";
  ASSERT_TRUE(red.save(QString::fromStdString(png.string())));
  QImage blue(20, 20, QImage::Format_RGB32);
  blue.fill(Qt::blue);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(blue.save(&buffer, "JPG"));

  Report r;
  r.page = PageSetup::custom(100, 100);
  // Without margins, a band box lands at its own coordinates plus the 20 units of the side panel.
  r.page.marginLeft = r.page.marginTop = r.page.marginRight = r.page.marginBottom = 0;
  Box fromFile = label("", 0, 0, 100, 100, BoxKind::Image);
  fromFile.imageFile = png.string();
  Box fromBytes = label("", 120, 0, 60, 60, BoxKind::Image);
  fromBytes.imageBytes = jpeg.toStdString();
  Box frame = label("", 200, 0, 60, 60, BoxKind::Frame);
  frame.pen = 2;
  Box strip = label("", 280, 0, 60, 20, BoxKind::Strip);
  // Colours are written as 0xRRGGBB, as the yellow watermark and the dark blue side panel confirm
  // below.
  strip.color = 0xDDDDDD;
  Box panel = label("", 0, 120, 100, 40, BoxKind::Panel);
  // Both children have top 0, and stacking places them one under the other. The hidden one must be
  // passed over, so green covers y 120 to 140 and is sampled at 125; if the hidden box took its 20
  // units, that point would be white.
  panel.stack = true;
  panel.grow = true;
  Box hidden = label("", 0, 0, 100, 20, BoxKind::Strip);
  hidden.visible = false;
  Box green = label("", 0, 0, 100, 20, BoxKind::Strip);
  green.color = 0x00AA00;
  panel.children = {hidden, green};
  r.bands.push_back(band(BandKind::Title, 200, {fromFile, fromBytes, frame, strip, panel}));
  // Sampled at its middle, x 220 and y 120, again 20 further right: the watermark shifts with the
  // bands.
  Box mark = label("", 200, 100, 40, 40, BoxKind::Strip);
  mark.color = 0xFFFF00;
  r.watermark = mark;
  Box side = label("", 0, 0, 20, 300, BoxKind::Strip);
  side.color = 0x000088;
  r.sidePanels.push_back(side);
  DataSets none;
  const PreparedJob job = prepareReport(r, none);
  const QImage img = renderPage(job, 0, 96);
  EXPECT_EQ(pixelAt(img, 10, 150), QColor(0, 0, 0x88)) << "side panel";
  // Bands start right of the side panel.
  EXPECT_EQ(pixelAt(img, 20 + 50, 50), QColor(Qt::red)) << "picture from a file, centred, proportions kept";
  EXPECT_EQ(pixelAt(img, 20 + 50, 20), QColor(Qt::white)) << "no stretching above the picture";
  // JPEG is lossy, so the colour is checked within limits instead of exactly.
  const QColor jpegCentre = pixelAt(img, 20 + 150, 30);
  EXPECT_LT(jpegCentre.red(), 40);
  EXPECT_GT(jpegCentre.blue(), 200) << "picture from JPEG bytes";
  EXPECT_EQ(pixelAt(img, 20 + 200, 30), QColor(Qt::black)) << "frame side";
  EXPECT_EQ(pixelAt(img, 20 + 230, 30), QColor(Qt::white)) << "frame inside";
  EXPECT_EQ(pixelAt(img, 20 + 300, 10), QColor(0xDD, 0xDD, 0xDD)) << "grey strip";
  EXPECT_EQ(pixelAt(img, 20 + 50, 125), QColor(0, 0xAA, 0)) << "stacked panel: the hidden box takes no room";
  EXPECT_EQ(pixelAt(img, 20 + 220, 120), QColor(0xFF, 0xFF, 0)) << "watermark";
}

}  // namespace
}  // namespace talvora::report
