// The preview opens offscreen with the page drawn, pages turn, and printing
// from it goes to the spooler; a printer it does not know leaves a message. It
// fits the screen and scrolls, and a shop without a printer saves the job as PDF.
#include "platform/report/preview_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include "platform/show_message.h"
#include "tests/platform/report/report_fixtures.h"
#include "tests/support/temp_dir.h"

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

// A landscape report as wide as the stock listing, many rows long.
Report paisagemLarga() {
  Report r;
  r.page = PageSetup::a4(true);
  r.bands.push_back(band(BandKind::Detail, 18, {field("NOME", 0, 0, 300, 16), field("NUM", 980, 0, 80, 16)}, "dados"));
  return r;
}

TEST(ReportPreview, FitsTheScreenAndScrollsToThePagesRightColumns) {
  const Report r = paisagemLarga();
  DataSets data{{"dados", records(40)}};
  PreviewOutput preview("", std::make_shared<RecordingSpooler>());
  bool shown = false;
  preview.onShown = [&](PreviewDialog& d) {
    shown = true;
    QApplication::processEvents();  // the scroll area lays its bars out
    const QRect free = d.screen()->availableGeometry();
    EXPECT_TRUE(free.contains(d.frameGeometry())) << "the preview is larger than the screen";
    // The page is larger than the view: both scroll bars reach its far edges, inside the window.
    QScrollArea* area = d.pageArea();
    EXPECT_GT(area->horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(area->horizontalScrollBar()->isVisibleTo(&d));
    const QRect bar(area->horizontalScrollBar()->mapTo(&d, QPoint(0, 0)), area->horizontalScrollBar()->size());
    EXPECT_TRUE(d.rect().contains(bar));
    d.accept();
  };
  runReport({ReportRun(r, data)}, preview, {"Estoque", "", "", 1, false});
  EXPECT_TRUE(shown);
}

struct NoPrinterSpooler : PrintSpooler {
  std::vector<std::string> queues() override { return {}; }
  std::string defaultQueue() override { return ""; }
  void submit(const std::string&, const PreparedJob&, const JobInfo&) override { ADD_FAILURE() << "no printer"; }
};

// Without a default printer "Imprimir" says what is missing, where it is set
// and what else serves; "Salvar PDF" writes the job where the user chose.
TEST(ReportPreview, WithoutAPrinterSaysWhatIsMissingAndSavesThePdf) {
  const Report r = paisagemLarga();
  DataSets data{{"dados", records(3)}};
  talvora::testing::TempDir dir;
  const std::filesystem::path pdf = dir / "estoque.pdf";
  PreviewOutput preview("", std::make_shared<NoPrinterSpooler>());
  std::vector<std::string> messages;
  const ShowMessageHandler old = SetShowMessageHandler([&](const std::string& m) { messages.push_back(m); });
  std::string asked;
  preview.choosePdfFile = [&](QWidget* parent, const std::string& title) {
    EXPECT_NE(parent, nullptr);
    asked = title;
    return pdf;
  };
  preview.onShown = [&](PreviewDialog& d) {
    d.printButton()->click();
    EXPECT_EQ(d.pdfButton()->text(), "Salvar PDF");
    d.pdfButton()->click();
    EXPECT_TRUE(d.isVisible()) << "the preview stays open";
    d.accept();
  };
  runReport({ReportRun(r, data)}, preview, {"Estoque", "TalvoraPDV", "", 1, false});
  SetShowMessageHandler(old);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0],
            "Nenhuma impressora padrão definida.\nInstale a impressora e defina-a como padrão nas impressoras do "
            "sistema (CUPS: http://localhost:631), ou guarde o relatório com \"Salvar PDF\".");
  EXPECT_EQ(messages[1], "Relatório salvo em " + pdf.string());
  EXPECT_EQ(asked, "Estoque");
  EXPECT_EQ(talvora::testing::readFile(pdf).substr(0, 5), "%PDF-");
  EXPECT_NE(pdfText(pdf).find("Registro 0003"), std::string::npos);
}

// The print service stopped: every question to it fails (the default queue's
// too), or a job it takes fails with an error of another kind. "Imprimir"
// says why; nothing leaves the button's slot, and the preview stays open for
// another try or "Salvar PDF".
struct FailingSpooler : PrintSpooler {
  bool stopped = true;
  std::vector<std::string> queues() override {
    if (stopped) throw EReport(kStopped);
    return {"CAIXA"};
  }
  std::string defaultQueue() override {
    if (stopped) throw EReport(kStopped);
    return "CAIXA";
  }
  void submit(const std::string&, const PreparedJob&, const JobInfo&) override {
    throw std::runtime_error("falha no envio do trabalho");
  }
  static constexpr const char* kStopped = "O serviço de impressão (CUPS) não está em execução";
};

TEST(ReportPreview, APrintFailureIsSaidAndThePreviewStaysOpenForThePdf) {
  const Report r = paisagemLarga();
  DataSets data{{"dados", records(3)}};
  for (const bool stopped : {true, false}) {
    SCOPED_TRACE(stopped ? "service stopped" : "job refused");
    talvora::testing::TempDir dir;
    auto spooler = std::make_shared<FailingSpooler>();
    spooler->stopped = stopped;
    PreviewOutput preview("", spooler);
    std::vector<std::string> messages;
    const ShowMessageHandler old = SetShowMessageHandler([&](const std::string& m) { messages.push_back(m); });
    preview.choosePdfFile = [&](QWidget*, const std::string&) { return dir / "danfce.pdf"; };
    preview.onShown = [&](PreviewDialog& d) {
      d.printButton()->click();
      EXPECT_TRUE(d.isVisible()) << "the preview stays open";
      d.printButton()->click();
      d.pdfButton()->click();
      EXPECT_TRUE(d.isVisible());
      d.accept();
    };
    runReport({ReportRun(r, data)}, preview, {"DANFCE", "TalvoraPDV", "", 1, false});
    SetShowMessageHandler(old);
    ASSERT_EQ(messages.size(), 3u);
    const std::string cause = stopped ? FailingSpooler::kStopped : "falha no envio do trabalho";
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(messages[i].rfind(cause, 0), 0u) << messages[i];
      EXPECT_NE(messages[i].find("\"Salvar PDF\""), std::string::npos) << messages[i];
    }
    EXPECT_EQ(messages[2], "Relatório salvo em " + (dir / "danfce.pdf").string());
  }
}

}  // namespace
}  // namespace talvora::report
