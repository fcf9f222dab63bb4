// Page flow: records spread over pages, each printed once and in order; page
// numbers out of the whole job; bands taller than a page; roll paper that is
// as long as its content; layouts whose arithmetic goes negative.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>

#include "platform/report/report_engine.h"
#include "tests/platform/report/report_fixtures.h"
#include "tests/support/temp_dir.h"

namespace talvora::report {
namespace {

using namespace testing;

// Builds the layout the paging tests share. The band order is part of its contract: tests reach
// the detail as bands[1] and the page footer as bands[2]. The footer box runs from 500 to 718 and
// is right-aligned, which the position check in the first test depends on. A larger recordHeight
// puts fewer records on each page.
Report listing(int recordHeight = 18) {
  Report r;
  r.title = "Listagem";
  r.bands.push_back(band(BandKind::PageHeader, 20, {label("LISTAGEM DE TESTE", 0, 0, 400, 16)}));
  r.bands.push_back(band(BandKind::Detail, recordHeight, {field("NOME", 0, 0, 300, 16)}, "dados"));
  Box pageNo = label("Página {page} de {pages}", 500, 0, 218, 16);
  pageNo.align = Align::Right;
  pageNo.name = "pagina";
  r.bands.push_back(band(BandKind::PageFooter, 18, {pageNo}));
  return r;
}

// Collects each "Registro " together with the four characters after it, in text order. Nothing is
// deduplicated, so a record printed twice appears twice and a lost one leaves a gap. No match
// gives an empty vector.
std::vector<std::string> recordTexts(const std::string& text) {
  std::vector<std::string> out;
  const std::string word = "Registro ";
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    out.push_back(text.substr(at, word.size() + 4));
  return out;
}

TEST(ReportPages, FiveHundredRecordsSpanPagesOnceEachInOrderWithPageOfTotal) {
  talvora::testing::TempDir dir;
  const Report r = listing();
  DataSets data{{"dados", records(500)}};
  const PreparedJob job = prepareReport(r, data);
  const int pages = static_cast<int>(job.pages.size());
  // The 500 records of 18 px need 9000 px, so a result of five pages or fewer means records were
  // dropped or overlaid.
  ASSERT_GT(pages, 5);

  // "Página n de total" is right-aligned: its text ends on the box's right edge.
  QImage screen(1, 1, QImage::Format_RGB32);
  // 3780 dots per metre is 96 dots per inch (3780 × 0.0254 = 96.01), the scale of the layout's
  // pixels. With the default screen resolution the measured text width could differ from the one
  // used by the layout.
  screen.setDotsPerMeterX(3780);
  screen.setDotsPerMeterY(3780);
  for (const PreparedPage& page : job.pages) {
    int found = 0;
    for (const DrawItem& it : page.items)
      if (it.kind == DrawItem::Kind::Text && it.text.startsWith("Página")) {
        ++found;
        EXPECT_EQ(it.text.toStdString(), "Página " + std::to_string(page.number) + " de " + std::to_string(pages));
        // Pivot plus origin is where the text starts. The expected start is the right edge of the
        // box, 218 px from its left, minus the width of the text in the font the job actually
        // used.
        EXPECT_NEAR(
            it.pivot.x() + it.origin.x(),
            it.rect.left() + 218 - QFontMetricsF(job.fonts[size_t(it.font)].font, &screen).horizontalAdvance(it.text),
            0.5);
      }
    // Without this count, a page lacking its footer would pass, because the checks above run only
    // when a footer is found.
    EXPECT_EQ(found, 1) << "page " << page.number;
  }

  writePdf(dir / "lista.pdf", {ReportRun(r, data)});
  // The newline closes the number, so that a count of 1 cannot match the start of 12. The spaces
  // follow the column padding of the pdfinfo output.
  EXPECT_NE(pdfInfo(dir / "lista.pdf").find("Pages:           " + std::to_string(pages) + "\n"), std::string::npos);
  const std::string text = pdfText(dir / "lista.pdf");
  const std::vector<std::string> seen = recordTexts(text);
  // Stops the test here on a wrong count, because the loop below indexes seen up to 499.
  ASSERT_EQ(seen.size(), 500u);
  for (int i = 0; i < 500; ++i) {
    // "Registro " takes 9 characters, the number 4 and the terminator 1, so 14 of the 16 bytes are
    // used.
    char want[16];
    std::snprintf(want, sizeof want, "Registro %04d", i + 1);
    ASSERT_EQ(seen[static_cast<size_t>(i)], want);
  }
  for (int p = 1; p <= pages; ++p)
    EXPECT_NE(text.find("Página " + std::to_string(p) + " de " + std::to_string(pages)), std::string::npos) << p;
}

TEST(ReportPages, RecordTallerThanAPageContinuesOnTheNextWithEveryLineOnce) {
  talvora::testing::TempDir dir;
  Report r = listing();
  // The memo sits to the right of the name, which ends at 300, so both start at the top of the
  // same record and the memo alone makes it taller than a page.
  Box memo = field("TEXTO", 320, 0, 380, 16);
  memo.kind = BoxKind::Memo;
  memo.grow = true;
  r.bands[1].boxes.push_back(memo);
  DataSet d = records(3);
  d.columns.push_back("TEXTO");
  std::string longText;
  // Numbering from 1001 to 1150 keeps each label at four digits. With plain 1 to 150, "Linha 1"
  // would also be found inside "Linha 10" and the count of one below would fail.
  for (int i = 1; i <= 150; ++i) longText += "Linha " + std::to_string(1000 + i) + "\n";
  // Every row gets a value for the added column, even an empty one, to keep rows and columns the
  // same length.
  d.rows[0].push_back("");
  d.rows[1].push_back(longText);
  d.rows[2].push_back("");
  DataSets data{{"dados", d}};
  writePdf(dir / "longo.pdf", {ReportRun(r, data)});
  const std::string text = pdfText(dir / "longo.pdf");
  std::vector<std::string> expected = {"Registro 0001", "Registro 0002"};
  for (int i = 1; i <= 150; ++i) expected.push_back("Linha " + std::to_string(1000 + i));
  expected.push_back("Registro 0003");
  std::string missing;
  EXPECT_TRUE(inOrder(text, expected, &missing)) << missing;
  // The order check alone would still accept a line repeated at a page break, so each line is also
  // counted.
  for (int i = 1; i <= 150; ++i) EXPECT_EQ(countOf(text, "Linha " + std::to_string(1000 + i)), 1u) << i;
  const std::string info = pdfInfo(dir / "longo.pdf");
  EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
}

TEST(ReportPages, RollPaperPageIsAsLongAsItsContent) {
  // Lays out a receipt with count records and returns its page height. It uses EXPECT because the
  // fatal ASSERT macros work only in functions returning void.
  auto heightFor = [](int count) {
    Report r;
    r.page = PageSetup::roll(302);
    r.bands.push_back(band(BandKind::Title, 30, {label("CUPOM", 0, 0, 280, 20)}));
    r.bands.push_back(band(BandKind::Detail, 14, {field("NOME", 0, 0, 280, 14)}, "itens"));
    r.bands.push_back(band(BandKind::Summary, 40, {label("FIM", 0, 0, 280, 20)}));
    DataSets data{{"itens", records(count)}};
    const PreparedJob job = prepareReport(r, data);
    EXPECT_EQ(job.pages.size(), 1u);
    // A roll of 302 px is 302 × 25.4 / 96 = 79.9 mm, and the page is expected to be a whole 80 mm
    // wide.
    EXPECT_DOUBLE_EQ(job.pages[0].widthMm, 80);
    return job.pages[0].heightPx;
  };
  // One record gives 84 px and fifty give 770 px, so only the detail part of the height may change
  // with the record count.
  EXPECT_NEAR(heightFor(1), 30 + 14 + 40, 1.4);
  EXPECT_NEAR(heightFor(50), 30 + 50 * 14 + 40, 1.4);

  talvora::testing::TempDir dir;
  Report r;
  r.page = PageSetup::roll(302);
  r.bands.push_back(band(BandKind::Detail, 14, {field("NOME", 0, 0, 280, 14)}, "itens"));
  DataSets one{{"itens", records(1)}}, fifty{{"itens", records(50)}};
  writePdf(dir / "1.pdf", {ReportRun(r, one)});
  writePdf(dir / "50.pdf", {ReportRun(r, fifty)});
  // With only the detail band, the page length is the records alone: 14 px × 72 / 96 = 10.5
  // points, shown as 11, and 700 px gives 525 points.
  EXPECT_NE(pdfInfo(dir / "1.pdf").find(" x 11 pts"), std::string::npos) << pdfInfo(dir / "1.pdf");
  EXPECT_NE(pdfInfo(dir / "50.pdf").find(" x 525 pts"), std::string::npos) << pdfInfo(dir / "50.pdf");
}

TEST(ReportPages, ChainedReportsAreNumberedEachFromOne) {
  talvora::testing::TempDir dir;
  const Report a = listing(), b = listing(200);
  DataSets dataA{{"dados", records(60, "Primeiro ")}}, dataB{{"dados", records(12, "Segundo ")}};
  // The two reports use different record heights so that their page counts differ: 60 rows of 18
  // px take two pages, 12 rows of 200 px take three. A total or number carried over from the first
  // report would then show.
  const PreparedJob job = prepareJob({ReportRun(a, dataA), ReportRun(b, dataB)});
  std::vector<std::pair<int, int>> numbers;
  for (const PreparedPage& p : job.pages) numbers.emplace_back(p.report, p.number);
  // The first number of each pair is the report's position in the chain, from 0; the second is the
  // page within that report, starting again at 1.
  ASSERT_EQ(numbers, (std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 1}, {1, 2}, {1, 3}}));
  writePdf(dir / "cadeia.pdf", {ReportRun(a, dataA), ReportRun(b, dataB)});
  EXPECT_TRUE(inOrder(pdfText(dir / "cadeia.pdf"),
                      {"Primeiro 0060", "Página 2 de 2", "Segundo 0001", "Página 1 de 3", "Página 3 de 3"}));
}

// The page handler runs before each page: from page 2 on it hides the footer
// for the rest of the job and moves the watermark, as the DANFE does.
TEST(ReportPages, PageHandlerChangesTheRestOfTheJob) {
  Report r = listing();
  // The handler looks the footer up by this name, so the two strings must stay equal.
  r.bands[2].name = "dados adicionais";
  Box mark;
  mark.kind = BoxKind::Strip;
  mark.width = mark.height = 10;
  mark.top = 500;
  r.watermark = mark;
  std::vector<int> seen;
  // The change is made once, on page 2, and page 3 is left alone, so the later pages show whether
  // it persists. The handler keeps a reference to seen, which must outlive the layout run.
  r.beforePage = [&](PageEvent& e) {
    seen.push_back(e.page);
    if (e.page == 2) {
      e.report.band("dados adicionais")->visible = false;
      e.report.watermark->top = 300;
    }
  };
  DataSets data{{"dados", records(150)}};
  const PreparedJob job = prepareReport(r, data);
  // At least three pages are needed: page 3 proves the change lasts, and page 2 must not be the
  // last one, or it might be only partly filled when its records are counted below.
  ASSERT_GE(job.pages.size(), 3u);
  EXPECT_EQ(seen.size(), job.pages.size());
  for (const PreparedPage& p : job.pages) {
    bool footer = false;
    // Neither expected position is -1, so a page without its watermark fails.
    double markTop = -1;
    for (const DrawItem& it : p.items) {
      footer = footer || it.text.startsWith("Página");
      // The watermark is the layout's only strip, so a rectangle identifies it. Item positions
      // include the 10 mm page margin, 37.8 px, which is subtracted to get back the top set on the
      // box.
      if (it.kind == DrawItem::Kind::Rect) markTop = it.rect.top() - 10 * 96 / 25.4;
    }
    EXPECT_EQ(footer, p.number == 1) << p.number;
    EXPECT_NEAR(markTop, p.number == 1 ? 500 : 300, 0.01) << p.number;
  }
  // More records fit on a page without its footer.
  int onFirst = 0, onSecond = 0;
  for (const DrawItem& it : job.pages[0].items) onFirst += it.text.startsWith("Registro");
  for (const DrawItem& it : job.pages[1].items) onSecond += it.text.startsWith("Registro");
  // The hidden footer frees 18 px, exactly the height of one record.
  EXPECT_EQ(onSecond, onFirst + 1);
}

TEST(ReportPages, ColumnsOfAMonospacedFontAreTheSameCountEverywhere) {
  Font courier{"Courier New", 9, true};
  const double one = textWidth(courier, "*");
  ASSERT_GT(one, 0);
  // Forty characters must measure forty times one, with no rounding per character that would add
  // up along a line.
  EXPECT_NEAR(textWidth(courier, std::string(40, '*')), 40 * one, 0.01);
  // A missing family must raise an error, since a substitute font would silently change the widths
  // that layouts are computed from.
  EXPECT_THROW(textWidth(Font{"Fonte Que Não Existe", 9}, "x"), EReport);
}

// A memo of n lines is n line heights tall, so a layout that sizes a box with
// lineHeight gets exactly the lines it counted.
TEST(ReportPages, LineHeightIsTheStepOfAGrowingMemo) {
  Font courier{"Courier New", 9};
  const double h = lineHeight(courier);
  ASSERT_GT(h, 9);
  Report r;
  Band b;
  b.kind = BandKind::Title;
  Box memo;
  memo.kind = BoxKind::Memo;
  memo.font = courier;
  memo.width = 300;
  memo.grow = true;
  memo.text = "um\ndois\ntres\nquatro";
  b.boxes.push_back(memo);
  double medida = 0;
  // The height is measured inside the handler, where the band's own box is at hand. If the handler
  // were never called, medida would stay 0 and the comparison with 4 × h would fail.
  b.beforePrint = [&](BandEvent& ev) { medida = ev.measuredHeight(ev.band.boxes[0]); };
  r.bands.push_back(b);
  // A title band needs no records, so an empty set of data is enough to have it laid out.
  prepareReport(r, {});
  EXPECT_NEAR(medida, 4 * h, 0.01);
  EXPECT_THROW(lineHeight(Font{"Fonte Que Não Existe", 9}), EReport);
}

// Narrow rolls and long fixed fields make widths and heights negative; they
// are taken as 0 and the run ends.
TEST(ReportPages, NegativeSizesAreClampedAndTheRunEnds) {
  struct Case {
    const char* name;
    PageSetup page;
    double bandHeight;
    Box box;
  };
  // Side margins of 30 + 30 on a roll of 10 make the usable width negative. The other page has 20
  // of height and 15 + 15 of margins, which leaves -10.
  PageSetup narrow = PageSetup::roll(10);
  narrow.marginLeft = narrow.marginRight = 30;
  PageSetup tiny = PageSetup::custom(20, 20);
  tiny.marginTop = tiny.marginBottom = 15;
  // Position and size are all negative while the box may still grow, so the text has to be broken
  // into lines with no width to fit it in.
  Box memo = label("texto que não cabe em lugar nenhum", -5, -5, -40, -10, BoxKind::Memo);
  memo.grow = true;
  const Case cases[] = {
      {"label of negative size", PageSetup::a4(), 20, label("x", -10, -10, -100, -5)},
      {"negative band height", PageSetup::a4(), -50, label("x", 0, 0, 50, 10)},
      {"growing memo on a roll narrower than its margins", narrow, 10, memo},
      {"page whose margins leave no room", tiny, 30, label("x", 0, 0, 50, 10)},
      {"QR code of negative size", PageSetup::a4(), 10,
       [] {
         Box q = label("abc", 0, 0, -30, -30, BoxKind::QrCode);
         return q;
       }()},
  };
  for (const Case& c : cases) {
    Report r;
    r.page = c.page;
    r.bands.push_back(band(BandKind::PageHeader, 12, {label("cabeçalho", 0, 0, 40, 12)}));
    r.bands.push_back(band(BandKind::Detail, c.bandHeight, {c.box}, "dados"));
    r.bands.push_back(band(BandKind::PageFooter, 12, {label("rodapé", 0, 0, 40, 12)}));
    DataSets data{{"dados", records(20)}};
    // Declared outside the macro because ASSERT_NO_THROW puts its statement in a block of its own,
    // and the job is read afterwards.
    PreparedJob job;
    ASSERT_NO_THROW(job = prepareReport(r, data)) << c.name;
    EXPECT_GE(job.pages.size(), 1u) << c.name;
    // Even one record per page would make about 20 pages, so 100 is a generous limit that still
    // catches a layout adding pages without using up records.
    EXPECT_LT(job.pages.size(), 100u) << c.name;
    for (const PreparedPage& p : job.pages) EXPECT_GE(p.heightPx, 0) << c.name;
  }
}

}  // namespace
}  // namespace talvora::report
