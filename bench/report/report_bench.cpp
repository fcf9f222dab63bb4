// Renders a 50-line roll-paper receipt and a 10-page A4 listing to PDF through
// the report engine and, in the same run, plain QPainter code that draws the
// same texts and lines on a QPdfWriter; prints both times and their ratio.
// The target is a ratio of at most 2 for both.
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/number_format.h"
#include "platform/report/report_output.h"

namespace talvora::report {
namespace {

// Draws the same two documents twice, once as Report bands filled from the rows() data and once by
// direct QPainter calls at positions worked out by hand, and times each through secondsPer. main
// runs the receipt pair, then the listing pair, and both sides of a pair read the same DataSet.
// Coordinates on both sides are in units of 1/96 inch, and this factor turns millimetres into
// them, 10 mm giving 37.8. A change to a band's height or a box's position has to be repeated in
// the matching plain function, or the ratio compares different work.
constexpr double kPxPerMm = 96.0 / 25.4;

Box text(std::string s, double x, double y, double w, double h, Align a = Align::Left) {
  Box b;
  b.text = std::move(s);
  b.left = x;
  b.top = y;
  b.width = w;
  b.height = h;
  b.align = a;
  return b;
}

// Starts from an empty text box at the top of the band and turns it into a field. The name in c
// has to be one of the columns set in rows().
Box column(std::string c, double x, double w, std::string format = "", Align a = Align::Left) {
  Box b = text("", x, 0, w, 14, a);
  b.kind = BoxKind::Field;
  b.column = std::move(c);
  b.format = std::move(format);
  return b;
}

Box hline(double y, double w) {
  Box b = text("", 0, y, w, 0);
  b.kind = BoxKind::Line;
  return b;
}

// data stays empty for bands drawn without rows; a Detail band passes the key under which main
// stores its rows, "itens".
Band band(BandKind k, double h, std::vector<Box> boxes, std::string data = "") {
  Band b;
  b.kind = k;
  b.height = h;
  b.boxes = std::move(boxes);
  b.dataSet = std::move(data);
  return b;
}

// Row 7, for example, holds 7, "PRODUTO DE TESTE NUMERO 7", 3 and 24.5. The bands name their
// columns but the plain functions read them by index, so the order here must not change.
DataSet rows(int n) {
  DataSet d;
  d.columns = {"N", "NOME", "QTD", "VALOR"};
  for (int i = 1; i <= n; ++i)
    d.rows.push_back({i, "PRODUTO DE TESTE NUMERO " + std::to_string(i), 1 + i % 5, 3.5 * i});
  return d;
}

// ---- the receipt ----
Report receipt() {
  Report r;
  r.page = PageSetup::roll(302);
  // Two margins of 1 mm take about 7.6 of the 302 units and leave 294.4, hence the boxes 294 wide.
  r.page.marginLeft = r.page.marginRight = 1;
  r.bands.push_back(band(BandKind::Title, 44,
                         {text("RESTAURANTE EXEMPLO LTDA", 0, 0, 294, 14, Align::Center),
                          text("CNPJ: 12.345.678/0001-99", 0, 14, 294, 14, Align::Center), hline(40, 294)}));
  r.bands.push_back(
      band(BandKind::Detail, 14,
           {column("N", 0, 24, "000"), column("NOME", 26, 180), column("VALOR", 210, 84, "#,##0.00", Align::Right)},
           "itens"));
  r.bands.push_back(band(BandKind::Summary, 30, {hline(2, 294), text("TOTAL R$", 0, 8, 150, 14)}));
  return r;
}

void plainReceipt(const QString& file, const DataSet& d) {
  const double height = 44 + 14.0 * d.rows.size() + 30;
  QPdfWriter w(file);
  // 50 rows make 774 units or 580.5 points, rounded up to 581 so that the page is not cut shorter
  // than its content. The margins are zero because x0 adds the side margin by hand.
  w.setPageLayout(QPageLayout(QPageSize(QSizeF(80, std::ceil(height * 0.75) / 72 * 25.4), QPageSize::Millimeter),
                              QPageLayout::Portrait, QMarginsF()));
  QPainter p(&w);
  // From here on one painter unit is 1/96 inch; at a writer resolution of 1200 dpi the factor is
  // 12.5.
  p.scale(w.logicalDpiX() / 96.0, w.logicalDpiY() / 96.0);
  QFont f("Liberation Sans");
  // Qt converts points with the device's dpi and the painter's scale then enlarges the result.
  // This asks for 9 device units, 0.54 point at 1200 dpi, which end up as 9 units of 1/96 inch.
  f.setPointSizeF(9 * 72.0 / w.logicalDpiY());
  p.setFont(f);
  const QFontMetricsF fm(f, &w);
  const double x0 = kPxPerMm;
  // drawText takes the baseline and not the top, so y is the box's top plus 11: the tops 0 and 14
  // of receipt() become 11 and 25.
  p.drawText(QPointF(x0 + 60, 11), "RESTAURANTE EXEMPLO LTDA");
  p.drawText(QPointF(x0 + 70, 25), "CNPJ: 12.345.678/0001-99");
  p.drawLine(QPointF(x0, 40), QPointF(x0 + 294, 40));
  double y = 44;
  for (const auto& row : d.rows) {
    p.drawText(QPointF(x0, y + 11), QString::fromStdString(FormatFloat("000", row[0].toDouble())));
    p.drawText(QPointF(x0 + 26, y + 11), QString::fromStdString(row[1].toString()));
    const QString v = QString::fromStdString(FormatFloat("#,##0.00", row[3].toDouble()));
    p.drawText(QPointF(x0 + 294 - fm.horizontalAdvance(v) * 96.0 / w.logicalDpiX(), y + 11), v);
    y += 14;
  }
  p.drawLine(QPointF(x0, y + 2), QPointF(x0 + 294, y + 2));
  p.drawText(QPointF(x0, y + 19), "TOTAL R$");
}

// ---- the listing ----
Report listing() {
  Report r;
  r.bands.push_back(band(BandKind::PageHeader, 30,
                         {text("LISTAGEM DE PRODUTOS", 0, 0, 718, 16, Align::Center),
                          text("Página {page} de {pages}", 518, 16, 200, 12, Align::Right), hline(29, 718)}));
  r.bands.push_back(
      band(BandKind::Detail, 18,
           {column("N", 0, 50, "000000"), column("NOME", 60, 300), column("QTD", 380, 80, "0", Align::Right),
            column("VALOR", 500, 218, "R$ #,##0.00", Align::Right), hline(17, 718)},
           "itens"));
  return r;
}

void plainListing(const QString& file, const DataSet& d, int perPage) {
  QPdfWriter w(file);
  w.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
  QPainter p(&w);
  const double s = w.logicalDpiX() / 96.0;
  QFont f("Liberation Sans");
  f.setPointSizeF(9 * 72.0 / w.logicalDpiY());
  const QFontMetricsF fm(f, &w);
  // Rounds up so that a part-filled last page counts: 560 rows at 56 a page give 10 pages, 561
  // give 11. The total is needed before drawing starts because the heading of page 1 already
  // prints it.
  const int pages = (static_cast<int>(d.rows.size()) + perPage - 1) / perPage;
  auto rightText = [&](const QString& t, double x, double y) {
    p.drawText(QPointF(x - fm.horizontalAdvance(t) / s, y), t);
  };
  const double m = 10 * kPxPerMm;
  for (int page = 0; page < pages; ++page) {
    // The writer already stands on its first page, so a call for page 0 would leave a blank one in
    // front.
    if (page > 0) w.newPage();
    // scale() multiplies into the current transform; without this save and the restore below, the
    // second page would be enlarged twice.
    p.save();
    p.scale(s, s);
    p.setFont(f);
    p.drawText(QPointF(m + 300, m + 12), "LISTAGEM DE PRODUTOS");
    rightText(QString("Página %1 de %2").arg(page + 1).arg(pages), m + 718, m + 26);
    p.drawLine(QPointF(m, m + 29), QPointF(m + 718, m + 29));
    double y = m + 30;
    for (int i = page * perPage; i < std::min<int>((page + 1) * perPage, static_cast<int>(d.rows.size())); ++i) {
      const auto& row = d.rows[static_cast<size_t>(i)];
      p.drawText(QPointF(m, y + 11), QString::fromStdString(FormatFloat("000000", row[0].toDouble())));
      p.drawText(QPointF(m + 60, y + 11), QString::fromStdString(row[1].toString()));
      rightText(QString::fromStdString(FormatFloat("0", row[2].toDouble())), m + 460, y + 11);
      rightText(QString::fromStdString(FormatFloat("R$ #,##0.00", row[3].toDouble())), m + 718, y + 11);
      p.drawLine(QPointF(m, y + 17), QPointF(m + 718, y + 17));
      y += 18;
    }
    p.restore();
  }
}

double secondsPer(int runs, const std::function<void()>& f) {
  f();  // warm-up: fonts, plug-ins
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

}  // namespace
}  // namespace talvora::report

int main(int argc, char** argv) {
  using namespace talvora::report;
  // Has to happen before QGuiApplication is constructed, which is when Qt picks its platform
  // plug-in. A value set by the user is kept; otherwise no display is needed.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  const auto dir = std::filesystem::temp_directory_path();
  const QString plainFile = QString::fromStdString((dir / "talvora-bench-plain.pdf").string());
  const std::filesystem::path engineFile = dir / "talvora-bench-report.pdf";

  const Report r = receipt();
  const DataSets receiptData{{"itens", rows(50)}};
  const double engineReceipt = secondsPer(runs, [&] {
    // The output is created inside the timed call because plainReceipt likewise opens its
    // QPdfWriter on each call.
    PdfOutput out(engineFile);
    runReport({ReportRun(r, receiptData)}, out, {"Cupom", "Talvora", "bench"});
  });
  const double plainReceiptTime = secondsPer(runs, [&] { plainReceipt(plainFile, receiptData.at("itens")); });

  const Report l = listing();
  // Whole rows that fit on an A4 page 1122.5 units high: less two 10 mm margins and the 30-unit
  // heading, 1016.9 remain, and divided by 18 that gives 56. The listing therefore has 560 rows
  // for 10 pages.
  const int perPage = static_cast<int>((1122.5 - 2 * 10 * kPxPerMm - 30) / 18);
  const DataSets listingData{{"itens", rows(perPage * 10)}};
  // Prepared once, outside the timing, for the engine's own page count in the printed line.
  const PreparedJob check = prepareReport(l, listingData);
  const double engineListing = secondsPer(runs, [&] {
    PdfOutput out(engineFile);
    runReport({ReportRun(l, listingData)}, out, {"Listagem", "Talvora", "bench"});
  });
  const double plainListingTime = secondsPer(runs, [&] { plainListing(plainFile, listingData.at("itens"), perPage); });

  std::printf("roll receipt, 50 lines:   engine %.2f ms, plain QPainter %.2f ms, ratio %.2f\n", engineReceipt * 1e3,
              plainReceiptTime * 1e3, engineReceipt / plainReceiptTime);
  std::printf("A4 listing, %zu pages:    engine %.2f ms, plain QPainter %.2f ms, ratio %.2f\n", check.pages.size(),
              engineListing * 1e3, plainListingTime * 1e3, engineListing / plainListingTime);
  // The target is only printed: the exit status is 0 whatever the ratios are.
  std::printf("target: ratio at most 2 for both\n");
  std::filesystem::remove(engineFile);
  std::filesystem::remove(plainFile.toStdString());
  return 0;
}
