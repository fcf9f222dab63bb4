// The authority's answer to an event batch (retEnvEvento, one result per
// event), which also reads a stored event or a processed event file.
#pragma once

#include <string>

#include "fiscal/document/evento_nfe.h"
#include "fiscal/document/leitor.h"
#include "fiscal/document/signature.h"
#include "platform/collection.h"

namespace talvora::fiscal {

// The fields of one result from the current group of `l`. `completo` (the event
// service's own answer) also takes CPFDest in place of a missing CNPJDest, the
// recipient's e-mail and the author's organ code.
void LerResultadoEvento(TLeitor& l, TResultadoEvento& r, bool completo);

struct TRetInfEventoCollectionItem {
  TRetInfEvento RetInfEvento;
};
using TRetInfEventoCollection = TOwnedCollection<TRetInfEventoCollectionItem>;

class TRetEventoNFe {
 public:
  int idLote = 0;
  // The caller puts the answer text into Leitor.Arquivo before LerXml.
  TLeitor Leitor;
  std::string versao;
  TfscTipoAmbiente tpAmb = taProducao;
  std::string verAplic;
  int cOrgao = 0;
  int cStat = 0;
  std::string xMotivo;
  TInfEvento InfEvento;
  TSignature signature;
  TRetInfEventoCollection retEvento;
  std::string XML;

  // True when the text held an evento, or a retEnvEvento/retEvento whose results
  // were all read; false otherwise and on any malformed content (what was read
  // until then stays).
  bool LerXml();

 private:
  void lerEvento();
  void lerResultado(TLeitor& l, const std::string& grupo);
};

}  // namespace talvora::fiscal
