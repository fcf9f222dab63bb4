// The sample listing, written to PDF and rendered by pdftoppm at 96 dpi, must
// match its golden page within a few differing pixels. TALVORA_UPDATE_GOLDEN=1
// rewrites the golden page after an intended change.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>

#include "platform/datetime.h"
#include "platform/report/report_template.h"
#include "tests/platform/report/report_fixtures.h"
#include "tests/support/temp_dir.h"

namespace talvora::report {
namespace {

using namespace testing;

DataSets sampleData() {
  DataSet d;
  d.columns = {"VEN_ID", "VEN_DATA", "NOME", "VEN_TOTAL", "VEN_CAIXA"};
  const char* names[] = {"Pastel de queijo e suco de laranja", "Refeição executiva com sobremesa", "Café expresso",
                         "Porção de mandioca frita com queijo coalho e molho da casa"};
  for (int i = 0; i < 12; ++i)
    d.rows.push_back({1000 + i, EncodeDate(2026, 12, 1 + i), names[i % 4], 12.5 * (i + 1) + 0.05 * i, i < 7 ? 1 : 2});
  return {{"frxDBDataset1", d}};
}

TEST(ReportGolden, SampleListingMatchesItsGoldenPage) {
  talvora::testing::TempDir dir;
  const std::string source = TALVORA_TEST_DIR;
  const Report r = loadTemplate(source + "/amostra.modelo");
  const DataSets data = sampleData();
  writePdf(dir / "amostra.pdf", {ReportRun(r, data)}, {"Relatório de Vendas", "Talvora", "vendas"});
  run("pdftoppm -png -r 96 -singlefile " + quoted(dir / "amostra.pdf") + " " + quoted(dir / "amostra"));
  const QImage page(QString::fromStdString((dir / "amostra.png").string()));
  ASSERT_FALSE(page.isNull());
  const QString golden = QString::fromStdString(source + "/golden/amostra.png");
  if (std::getenv("TALVORA_UPDATE_GOLDEN")) {
    ASSERT_TRUE(page.save(golden));
  }
  const QImage expected(golden);
  ASSERT_FALSE(expected.isNull()) << "no golden page; run with TALVORA_UPDATE_GOLDEN=1";
  ASSERT_EQ(page.size(), expected.size());
  long differing = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      const QColor a = page.pixelColor(x, y), b = expected.pixelColor(x, y);
      if (std::abs(a.red() - b.red()) > 48 || std::abs(a.green() - b.green()) > 48 ||
          std::abs(a.blue() - b.blue()) > 48)
        ++differing;
    }
  // Font rasterising may move an edge pixel here and there; a moved box or text is thousands.
  EXPECT_LT(differing, page.width() * page.height() / 1000) << differing << " pixels differ";
}

}  // namespace
}  // namespace talvora::report
