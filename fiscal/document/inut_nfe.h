// Number-range voiding: the inutNFe request (a range of numbers of one model
// and series that will never be used), loading a stored one, and the
// authority's answer retInutNFe.
#pragma once

#include <string>

#include "fiscal/document/conversao.h"
#include "fiscal/document/gerador.h"
#include "fiscal/document/leitor.h"
#include "fiscal/document/signature.h"
#include "platform/datetime.h"

namespace talvora::fiscal {

class TRetInutNFe {
 public:
  std::string versao;
  std::string Id;
  TfscTipoAmbiente tpAmb = taProducao;
  std::string verAplic;
  // The caller puts the answer text into Leitor.Arquivo before LerXml.
  TLeitor Leitor;
  int cStat = 0;
  std::string xMotivo;
  std::string xJust;
  int cUF = 0;
  int ano = 0;
  std::string CNPJ;
  int Modelo = 0;
  int Serie = 0;
  int nNFIni = 0;
  int nNFFin = 0;
  TDateTime dhRecbto = 0;
  std::string nProt;

  // Reads a bare answer or a processed voiding (request and answer in one
  // text); false when neither retInutNFe nor infInut is there, or on malformed
  // content.
  bool LerXml();
};

class TinutNFe {
 public:
  TGerador Gerador;
  TLeitor Leitor;
  TfscTipoAmbiente tpAmb = taProducao;
  int cUF = 0;
  // Four or two digits; writing reduces a four-digit year to two and keeps it so.
  int ano = 0;
  std::string CNPJ;
  int modelo = 0;
  int serie = 0;
  int nNFIni = 0;
  int nNFFin = 0;
  std::string xJust;
  // The infInut Id: built by GerarXML (43 characters with a 14-digit CNPJ) or read.
  std::string ID;
  std::string Versao;
  TRetInutNFe RetInutNFe;
  TSignature signature;

  // Writes inutNFe into Gerador.ArquivoFormatoXML and sets ID; true when no
  // alert was raised (the XML is written in full either way).
  bool GerarXML();
  // A file that cannot be read raises; otherwise as LerXMLFromString.
  bool LerXML(const std::string& CaminhoArquivo);
  // Fills the request (and RetInutNFe) from a stored request or processed
  // voiding; the answer reader's result.
  bool LerXMLFromString(const std::string& AXML);
  std::string ObterNomeArquivo() const;
};

}  // namespace talvora::fiscal
