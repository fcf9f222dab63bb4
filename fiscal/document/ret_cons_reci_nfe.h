// The answer to the query of a batch receipt (retConsReciNFe): the batch's
// status and, once it is processed, one authorisation protocol per document.
#pragma once

#include <string>

#include "fiscal/document/conversao.h"
#include "fiscal/document/leitor.h"
#include "fiscal/document/proc_nfe.h"
#include "platform/collection.h"
#include "platform/datetime.h"

namespace talvora::fiscal {

struct TProtNFeCollectionItem : TProtocoloNFe {
  // The whole protNFe element as received.
  std::string XMLprotNFe;
};
using TProtNFeCollection = TOwnedCollection<TProtNFeCollectionItem>;

class TRetConsReciNFe {
 public:
  // The caller puts the answer text into Leitor.Arquivo before LerXML.
  TLeitor Leitor;
  std::string versao;
  TfscTipoAmbiente tpAmb = taProducao;
  std::string verAplic;
  std::string nRec;
  int cStat = 0;
  std::string xMotivo;
  int cUF = 0;
  int cMsg = 0;
  std::string xMsg;
  TProtNFeCollection ProtNFe;

  // The protocols are read only for a processed batch (104) and appended to
  // those already held. False when there is no retConsReciNFe or the content is
  // malformed; what was read before stays.
  bool LerXML();
};

}  // namespace talvora::fiscal
