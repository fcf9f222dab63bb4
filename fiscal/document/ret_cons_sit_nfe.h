// The answer of the protocol consultation (retConsSitNFe): the state of one
// document, its authorisation protocol, an old-style cancellation and the
// events registered for it. The synchronous answer to a batch arrives here too,
// its root renamed by the service that sends it.
#pragma once

#include <string>

#include "fiscal/document/conversao.h"
#include "fiscal/document/leitor.h"
#include "fiscal/document/proc_nfe.h"
#include "fiscal/document/ret_canc_nfe.h"
#include "fiscal/document/ret_env_evento.h"
#include "platform/collection.h"
#include "platform/datetime.h"

namespace talvora::fiscal {

struct TRetEventoNFeCollectionItem {
  TRetEventoNFe RetEventoNFe;
};
using TRetEventoNFeCollection = TOwnedCollection<TRetEventoNFeCollectionItem>;

class TRetConsSitNFe {
 public:
  // The caller puts the answer text into Leitor.Arquivo before LerXml.
  TLeitor Leitor;
  std::string versao;
  TfscTipoAmbiente tpAmb = taProducao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  int cUF = 0;
  TDateTime dhRecbto = 0;
  std::string chNfe;
  TProcNFe protNFe;
  TRetCancNFe retCancNFe;
  TRetEventoNFeCollection procEventoNFe;
  std::string nRec;
  std::string XMLprotNFe;

  // False, leaving the object as it was, when there is no retConsSitNFe; false
  // too on malformed content, keeping what was read before it. The event list
  // is rebuilt on every read.
  bool LerXml();
};

}  // namespace talvora::fiscal
