// Arbitrary text through every reader of the authority's answers: each must
// answer false (or, for the distributed documents, its documented error) and
// never crash, hang or run out of memory on what a server may send.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/document/adm_csc_nfce.h"
#include "fiscal/document/cons_nfe_dest.h"
#include "fiscal/document/dist_dfe.h"
#include "fiscal/document/download_nfe.h"
#include "fiscal/document/inut_nfe.h"
#include "fiscal/document/ret_canc_nfe.h"
#include "fiscal/document/ret_cons_cad.h"
#include "fiscal/document/ret_cons_reci_nfe.h"
#include "fiscal/document/ret_cons_sit_nfe.h"
#include "fiscal/document/ret_cons_stat_serv.h"
#include "fiscal/document/ret_env_evento.h"
#include "fiscal/document/ret_env_nfe.h"

using namespace talvora;
using namespace talvora::fiscal;

namespace {

template <class Resposta>
void ler(const std::string& texto) {
  Resposta r;
  r.Leitor.Arquivo = texto;
  if constexpr (requires { r.LerXml(); })
    r.LerXml();
  else
    r.LerXML();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string texto(reinterpret_cast<const char*>(data), size);
  ler<TRetEventoNFe>(texto);
  ler<TRetConsStatServ>(texto);
  ler<TRetInutNFe>(texto);
  ler<TRetConsReciNFe>(texto);
  ler<TRetConsCad>(texto);
  ler<TRetCancNFe>(texto);
  ler<TRetConsSitNFe>(texto);
  ler<TretEnvNFe>(texto);
  ler<TRetConsNFeDest>(texto);
  ler<TRetDownloadNFe>(texto);
  ler<TRetAdmCSCNFCe>(texto);
  TinutNFe pedido;
  pedido.LerXMLFromString(texto);
  // The distributed documents' reader reports malformed content by raising.
  try {
    ler<TRetDistDFeInt>(texto);
  } catch (const EOrvaDFeException&) {
  }
  return 0;
}
