// Documents reach the list from files and answers that outside parties wrote: any
// text must load into whole documents or fail with the list's own error, never
// leave a half-read document behind, and keep every loaded text as UTF-8 that
// ends with the closing tag of its document.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/services/orva_nfe.h"
#include "platform/text.h"
#include "platform/unicode.h"
#include "platform/xml_declaracao.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static talvora::fiscal::TOrvaNFe orva;
  talvora::fiscal::TNotasFiscais& lista = orva.NotasFiscais();
  lista.Clear();
  const std::string texto(reinterpret_cast<const char*>(data), size);

  bool carregou = false;
  bool falhou = false;
  try {
    carregou = lista.LoadFromString(texto, size % 2 == 1);
  } catch (const talvora::fiscal::EOrvaNFeException& e) {
    falhou = true;
    if (!talvora::startsWith(e.what(), "Documento ")) std::abort();
  }
  if (!falhou && carregou != (lista.Count() > 0)) std::abort();
  for (int i = 0; i < lista.Count(); ++i) {
    const std::string& xml = lista.Items(i).XMLOriginal();
    if (!talvora::isValidUtf8(xml) || !talvora::XmlDeclaraUtf8(xml)) std::abort();
    if (!talvora::endsWith(xml, "</NFe>") && !talvora::endsWith(xml, "</nfeProc>") &&
        !talvora::endsWith(xml, "</procNFe>"))
      std::abort();
    // A loaded document always has the key the reader insists on.
    if (lista.Items(i).NFe().infNFe.ID.empty()) std::abort();
  }
  return 0;
}
