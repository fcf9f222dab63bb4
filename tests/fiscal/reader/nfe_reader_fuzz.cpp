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
#include "platform/codepage.h"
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
  // The tree's own loading reads the text where it stands, or brought to
  // Windows-1252 a stretch at a time: the same tree as the reader given the
  // whole text converted at once, or the same refusal.
  TNFe outra, convertida;
  int falhas = 0;
  try {
    outra.SetXMLString(texto);
  } catch (const EConvertError&) {
    falhas += 1;
  } catch (const EOrvaDFeException&) {
    falhas += 1;
  }
  try {
    TNFeR leitor(convertida);
    leitor.Leitor.Arquivo = keepWindows1252(texto);
    leitor.LerXml();
  } catch (const EConvertError&) {
    falhas += 2;
  } catch (const EOrvaDFeException&) {
    falhas += 2;
  }
  if (falhas == 1 || falhas == 2 || (falhas == 0 && !(outra == convertida))) __builtin_trap();
  return 0;
}
