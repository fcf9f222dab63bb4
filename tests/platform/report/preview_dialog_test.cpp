// The preview opens offscreen with the page drawn, pages turn, and printing
// from it goes to the spooler; a printer it does not know leaves a message.
#include "platform/report/preview_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "platform/show_message.h"
#include "tests/platform/report/report_fixtures.h"

namespace talvora::report {
namespace {

using namespace testing;

struct RecordingSpooler : PrintSpooler {
  std::vector<std::pair<std::string, int>> jobs;
  std::vector<std::string> queues() override { return {"CAIXA"}; }
  std::string defaultQueue() override { return "CAIXA"; }
  void submit(const std::string& queue, const PreparedJob&, const JobInfo& info) override {
    jobs.emplace_back(queue, info.copies);
  }
};

TEST(ReportPreview, OpensWithThePageDrawnTurnsPagesAndPrints) {
  Report r;
  r.bands.push_back(band(BandKind::Detail, 500, {field("NOME", 0, 0, 300, 40)}, "dados"));
  r.bands.back().boxes[0].font.height = 30;
  DataSets data{{"dados", records(3)}};
  auto spooler = std::make_shared<RecordingSpooler>();
  PreviewOutput preview("", spooler);
  bool shown = false;
  preview.onShown = [&](PreviewDialog& d) {
    shown = true;
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(d.isModal());
    const QImage page = d.pageView()->pixmap().toImage();
    ASSERT_FALSE(page.isNull());
    int dark = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 400; ++x) dark += qGray(page.pixel(x, y)) < 100;
    EXPECT_GT(dark, 50) << "the first record's text is drawn";
    d.showPage(1);
    EXPECT_EQ(d.pageIndex(), 1);
    d.showPage(10);
    EXPECT_EQ(d.pageIndex(), 1) << "no page past the last";
    d.printButton()->click();
    d.accept();
  };
  runReport({ReportRun(r, data)}, preview, {"Relatório", "", "", 2, false});
  EXPECT_TRUE(shown);
  EXPECT_EQ(spooler->jobs, (std::vector<std::pair<std::string, int>>{{"CAIXA", 2}}));
}

TEST(ReportPreview, PrintingToAnUnknownQueueShowsTheMessage) {
  Report r;
  r.bands.push_back(band(BandKind::Title, 20, {label("x", 0, 0, 10, 10)}));
  DataSets none;
  auto spooler = std::make_shared<RecordingSpooler>();
  PreviewOutput preview("BAR", spooler);
  std::string message;
  const ShowMessageHandler old = SetShowMessageHandler([&](const std::string& m) { message = m; });
  preview.onShown = [&](PreviewDialog& d) {
    d.printButton()->click();
    d.accept();
  };
  runReport({ReportRun(r, none)}, preview, {});
  SetShowMessageHandler(old);
  EXPECT_NE(message.find("\"BAR\""), std::string::npos) << message;
  EXPECT_TRUE(spooler->jobs.empty());
}

}  // namespace
}  // namespace talvora::report
