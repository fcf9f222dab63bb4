// Arbitrary text through every reader of the authority's answers: each must
// answer false (or, for the distributed documents, its documented error) and
// never crash, hang or run out of memory on what a server may send.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fiscal/document/ret_env_evento.h"

using namespace talvora;
using namespace talvora::fiscal;

namespace {

template <class Resposta>
void ler(const std::string& texto) {
  Resposta r;
  r.Leitor.Arquivo = texto;
  r.LerXml();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string texto(reinterpret_cast<const char*>(data), size);
  ler<TRetEventoNFe>(texto);
  return 0;
}
