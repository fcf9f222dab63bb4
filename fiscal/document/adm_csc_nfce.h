// Administration of the NFC-e security code (CSC): the admCscNFCe request
// (consult, new, revoke) and its answer retAdmCscNFCe.
#pragma once

#include <string>

#include "fiscal/document/conversao.h"
#include "fiscal/document/gerador.h"
#include "fiscal/document/leitor.h"
#include "platform/collection.h"

namespace talvora::fiscal {

class TAdmCSCNFCe {
 public:
  TGerador Gerador;
  TfscTipoAmbiente tpAmb = taProducao;
  TfscIndOperacao indOP = ioConsultaCSC;
  // The first 8 digits of the company's CNPJ.
  std::string raizCNPJ;
  // The CSC to revoke.
  int idCsc = 0;
  std::string codigoCsc;
  std::string Versao;

  bool GerarXML();
  std::string ObterNomeArquivo() const;
};

struct TRetdadosCscCollectionItem {
  int idCsc = 0;
  std::string codigoCsc;
};
using TRetdadosCscCollection = TOwnedCollection<TRetdadosCscCollectionItem>;

class TRetAdmCSCNFCe {
 public:
  // The caller puts the answer text into Leitor.Arquivo before LerXml.
  TLeitor Leitor;
  std::string versao;
  TfscTipoAmbiente tpAmb = taProducao;
  TfscIndOperacao indOP = ioConsultaCSC;
  int cStat = 0;
  std::string xMotivo;
  TRetdadosCscCollection dadosCsc;

  // Appends one item per dadosCsc (one with idCsc 0 when there is none). False
  // when there is no retAdmCscNFCe or the content is malformed.
  bool LerXml();
};

}  // namespace talvora::fiscal
