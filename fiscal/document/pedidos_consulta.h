// The small request documents of the status, protocol-consultation, receipt
// and taxpayer-registry services. Bad values become alerts of the request's
// generator; the XML is written in full either way.
#pragma once

#include <string>

#include "fiscal/document/conversao.h"
#include "fiscal/document/gerador.h"

namespace talvora::fiscal {

// consStatServ: is the authority's service up?
class TConsStatServ {
 public:
  TGerador Gerador;
  TfscTipoAmbiente tpAmb = taProducao;
  int cUF = 0;
  std::string Versao;

  bool GerarXML();
  // The local date and time as fourteen digits + "-ped-sta.xml".
  std::string ObterNomeArquivo() const;
};

// consSitNFe: the state of one document by its access key.
class TConsSitNFe {
 public:
  TGerador Gerador;
  TfscTipoAmbiente tpAmb = taProducao;
  std::string chNFe;
  std::string Versao;

  bool GerarXML();
  std::string ObterNomeArquivo() const;
};

// consReciNFe: the outcome of a batch by its receipt number.
class TConsReciNFe {
 public:
  TGerador Gerador;
  TfscTipoAmbiente tpAmb = taProducao;
  std::string nRec;
  std::string Versao;

  bool GerarXML();
  std::string ObterNomeArquivo() const;
};

// ConsCad: a taxpayer by state registration, CNPJ or CPF (the first one given).
class TConsCad {
 public:
  TGerador Gerador;
  std::string UF;
  std::string IE;
  std::string CNPJ;
  std::string CPF;
  std::string Versao;

  bool GerarXML();
};

}  // namespace talvora::fiscal
