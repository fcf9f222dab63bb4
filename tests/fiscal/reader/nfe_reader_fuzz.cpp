// Arbitrary text through the document reader, bare and through the tree's own
// loading. A document refused for its attributes, a malformed date or a
// malformed item number are the reader's answers to bad input; anything else
// (a crash, an overflow, another exception) is not.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/document/nfe.h"
#include "fiscal/document/nfe_reader.h"
#include "platform/errors.h"

using namespace talvora;
using namespace talvora::fiscal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string texto(reinterpret_cast<const char*>(data), size);
  TNFe nfe;
  try {
    TNFeR leitor(nfe);
    leitor.Leitor.Arquivo = texto;
    leitor.LerXml();
  } catch (const EConvertError&) {
  } catch (const EOrvaDFeException&) {
  }
  try {
    TNFe outra;
    outra.SetXMLString(texto);
  } catch (const EConvertError&) {
  } catch (const EOrvaDFeException&) {
  }
  return 0;
}
