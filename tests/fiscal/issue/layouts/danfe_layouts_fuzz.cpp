// Fuzz target: any text read as an NF-e and, when it reads, laid out in turn as
// the landscape DANFE, the simplified DANFE and the print of an event on its
// key (the event type taken from the input's length). The reader's refusals
// and a print's own (a contingency key the address cannot form) are answers;
// a crash, a hang or any other exception is not.
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/document/evento_nfe.h"
#include "fiscal/document/nfe.h"
#include "fiscal/issue/layouts/frl_danfe_evento_rl_retrato.h"
#include "fiscal/issue/layouts/frl_danfe_rl_paisagem.h"
#include "fiscal/issue/layouts/frl_danfe_rl_simplificado.h"
#include "platform/errors.h"
#include "platform/report/report_engine.h"

using namespace talvora;
using namespace talvora::fiscal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QGuiApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "danfe_layouts_fuzz";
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
  // Laying pages out is the engine's own and slower than the layouts: every
  // document is built, one in four laid out, so the short run stays short.
  static unsigned vez = 0;
  const bool paginar = vez % 4 == 0;
  auto paginas = [&](const report::Report& r, const report::DataSets& d) {
    if (paginar) (void)report::prepareReport(r, d);
  };
  try {
    switch (vez++ % 3) {
      case 0: {
        TfrlDANFeRLPaisagem form;
        form.Preparar(nullptr, nfe, TDANFeRLParametros(), true);
        paginas(form.Relatorio(), form.Dados());
        break;
      }
      case 1: {
        TfrlDANFeRLSimplificado form;
        form.Preparar(nullptr, nfe, TDANFeRLParametros(), true);
        paginas(form.Relatorio(), form.Dados());
        break;
      }
      default: {
        TInfEventoCollectionItem evento;
        evento.InfEvento.chNFe = nfe.infNFe.ID.size() > 3 ? nfe.infNFe.ID.substr(3) : nfe.infNFe.ID;
        evento.InfEvento.tpEvento = static_cast<TfscTpEvento>(size % 15);
        evento.InfEvento.detEvento.xJust = nfe.InfAdic.infCpl;
        evento.InfEvento.detEvento.SetxCondUso(nfe.InfAdic.infCpl);
        evento.InfEvento.detEvento.xCorrecao = nfe.InfAdic.infAdFisco;
        TOrvaNFeDANFeRL impressora;
        paginas(TfrlDANFeEventoRLRetrato::RLEvento(impressora, evento, &nfe), {});
        break;
      }
    }
  } catch (const EOrvaNFeException&) {
    // The print stops with its reason.
  }
  return 0;
}
