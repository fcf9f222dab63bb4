// The authorisation protocol of a document and the processed document built
// from it: the signed NFe followed by its protNFe inside nfeProc. The protocol
// comes from a ready-made text, from a stored answer file, or from the fields.
#pragma once

#include <string>

#include "fiscal/document/conversao.h"
#include "fiscal/document/gerador.h"
#include "platform/datetime.h"

namespace talvora::fiscal {

// The offset a date-time of the XML was read with ("-03:00"; empty when the
// text had none or the time was set here). It tells how a time was written,
// not what the document holds: documents with the same times compare equal
// whatever offsets they were read with, as they did before it was kept.
struct TFusoLido {
  std::string valor;
  bool operator==(const TFusoLido&) const { return true; }
};

// The content of an authorisation protocol (infProt), as the processed document
// and each protocol of a batch-receipt answer hold it.
struct TProtocoloNFe {
  TfscTipoAmbiente tpAmb = taProducao;
  std::string verAplic;
  std::string chNFe;
  TDateTime dhRecbto = 0;
  // The offset the authority wrote with dhRecbto.
  TFusoLido fusoRecbto;
  std::string nProt;
  std::string digVal;
  int cStat = 0;
  std::string xMotivo;
};

class TProcNFe : public TProtocoloNFe {
 public:
  // Receives the nfeProc text and the alerts.
  TGerador Gerador;
  std::string PathNFe;
  std::string PathRetConsReciNFe;
  std::string PathRetConsSitNFe;
  std::string Versao;
  std::string XML_NFe;
  std::string XML_prot;

  // Every value but the generator.
  void Assign(const TProcNFe& Source);
  // Builds nfeProc into Gerador.ArquivoFormatoXML; true when no alert was raised.
  // On false the output is left empty.
  bool GerarXML();

 private:
  void montarDeArquivos();
  std::string protocoloDoRecibo();
  std::string protocoloDaSituacao();
  std::string protocoloDosCampos() const;
};

}  // namespace talvora::fiscal
