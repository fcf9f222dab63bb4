// Fuzz target: any text read as an NF-e into the document tree and, when it
// reads, laid out as the portrait DANFE and painted to a PDF in memory. The
// reader's refusals are answers; a crash, a hang or any other exception is not.
#include <QBuffer>
#include <QGuiApplication>
#include <QPdfWriter>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/document/nfe.h"
#include "fiscal/issue/layouts/frl_danfe_rl_retrato.h"
#include "platform/errors.h"
#include "platform/report/report_engine.h"

using namespace talvora;
using namespace talvora::fiscal;

namespace {

// Lays out the DANFE the way a PDF run does and paints it into memory.
class FormularioDeTeste : public TfrlDANFeRLRetrato {
 public:
  void pintar(const TNFe& nfe, bool emPDF) {
    Preparar(nullptr, nfe, TDANFeRLParametros(), true);
    const report::PreparedJob job = report::prepareReport(Relatorio(), Dados());
    if (!emPDF) return;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buffer);
    report::paintJob(pdf, job);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QGuiApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "danfe_retrato_fuzz";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
  TNFe nfe;
  try {
    nfe.SetXMLString(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const EConvertError&) {
    return 0;
  } catch (const EOrvaDFeException&) {
    return 0;
  }
  // Painting is the engine's own and slower than the layout: every document is
  // laid out, one in eight painted, so the short run stays short.
  static unsigned vez = 0;
  FormularioDeTeste form;
  try {
    form.pintar(nfe, vez++ % 8 == 0);
  } catch (const EOrvaNFeException&) {
    // The print stops with its reason (a contingency key the address cannot form).
  }
  return 0;
}
