// Fuzz target: any text as a report template. Reading either fails with
// EReport or gives a report that lays out (or fails with EReport) over a few
// records, never crashing, hanging or reading past its input.
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/report/report_engine.h"
#include "platform/report/report_template.h"

namespace {

void dropFiles(std::vector<talvora::report::Box>& boxes) {
  for (auto& b : boxes) {
    b.imageFile.clear();  // a fuzzed path could name a device that never ends
    dropFiles(b.children);
  }
}

void dropFiles(std::vector<talvora::report::Band>& bands) {
  for (auto& b : bands) {
    dropFiles(b.boxes);
    dropFiles(b.bands);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QGuiApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "template_fuzz";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
  using namespace talvora::report;
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    Report r = parseTemplate(text, "fuzz");
    dropFiles(r.bands);
    dropFiles(r.sidePanels);
    r.watermark.reset();
    DataSet d;
    d.columns = {"VEN_ID", "VEN_TOTAL", "NOME"};
    d.rows = {{1, 10.5, "a"}, {2, -3.25, "b b b"}, {3, talvora::Variant(), ""}};
    DataSets sets{{"frxDBDataset1", d}, {"frxDBDataset2", d}};
    (void)prepareReport(r, sets);
  } catch (const EReport&) {
  }
  return 0;
}
