// INI texts come from integrations that other people wrote: any text must load
// into one whole document or fail with a conversion error, or the document's
// own refusal (a numeric code no key can carry), that leaves none behind, and
// a document that loads must write an INI text that loads again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/services/orva_nfe.h"
#include "platform/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static talvora::fiscal::TOrvaNFe orva;
  talvora::fiscal::TNotasFiscais& lista = orva.NotasFiscais();
  lista.Clear();
  // A leading line break keeps the input a text: a single line would be taken
  // as the name of a file to read.
  const std::string texto = "\n" + std::string(reinterpret_cast<const char*>(data), size);

  try {
    if (!lista.LoadFromIni(texto)) std::abort();
  } catch (const talvora::EConvertError&) {
    if (lista.Count() != 0) std::abort();
    return 0;
  } catch (const talvora::fiscal::EOrvaDFeException&) {
    if (lista.Count() != 0) std::abort();
    return 0;
  }
  if (lista.Count() != 1 || lista.Items(0).XMLOriginal().empty()) std::abort();
  std::string ini;
  try {
    ini = lista.GerarIni();
  } catch (const talvora::fiscal::EOrvaNFeException&) {
    return 0;  // a key that the fields read do not make valid
  }
  if (ini.find("\r\n\r\n") != std::string::npos) std::abort();
  if (!lista.LoadFromIni(ini) || lista.Count() != 2) std::abort();
  return 0;
}
