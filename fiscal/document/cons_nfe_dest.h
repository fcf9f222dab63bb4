// The documents issued by others to the company's CNPJ: the consNFeDest
// request (page by page from a sequence number) and its answer retConsNFeDest
// with summaries of documents, cancellations and correction letters.
#pragma once

#include <string>

#include "fiscal/document/conversao.h"
#include "fiscal/document/conversao_nfe.h"
#include "fiscal/document/gerador.h"
#include "fiscal/document/leitor.h"
#include "platform/collection.h"
#include "platform/datetime.h"

namespace talvora::fiscal {

class TConsNFeDest {
 public:
  TGerador Gerador;
  TfscTipoAmbiente tpAmb = taProducao;
  // Separators allowed.
  std::string CNPJ;
  TfscIndicadorNFe indNFe = inTodas;
  TfscIndicadorEmissor indEmi = ieTodos;
  std::string ultNSU;
  std::string Versao;

  bool GerarXML();
  std::string ObterNomeArquivo() const;
};

namespace fscRetConsNFeDest {

// A summary of a document or of its cancellation.
struct TresNFe {
  std::string NSU;
  std::string chNFe;
  std::string CNPJCPF;
  std::string xNome;
  std::string IE;
  TDateTime dEmi = 0;
  TfscTipoNFe tpNF = tnEntrada;
  double vNF = 0;
  std::string digVal;
  TDateTime dhRecbto = 0;
  TSituacaoDFe cSitNFe = snAutorizado;
  TfscSituacaoManifDest cSitConf = smdSemManifestacao;
};

}  // namespace fscRetConsNFeDest

using TresCanc = fscRetConsNFeDest::TresNFe;

struct TresCCe {
  std::string NSU;
  std::string chNFe;
  TDateTime dhEvento = 0;
  TfscTpEvento tpEvento = teNaoMapeado;
  signed char nSeqEvento = 0;
  std::string descEvento;
  std::string xCorrecao;
  TfscTipoNFe tpNF = tnEntrada;
  TDateTime dhRecbto = 0;
};

struct TRetCollectionItem {
  fscRetConsNFeDest::TresNFe resNFe;
  TresCanc resCanc;
  TresCCe resCCe;
};
using TRetCollection = TOwnedCollection<TRetCollectionItem>;

class TRetConsNFeDest {
 public:
  // The caller puts the answer text into Leitor.Arquivo before LerXml.
  TLeitor Leitor;
  std::string versao;
  TfscTipoAmbiente tpAmb = taProducao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  TDateTime dhResp = 0;
  TfscIndicadorContinuacao indCont = icNaoPossuiMaisDocumentos;
  std::string ultNSU;
  TRetCollection ret;
  std::string XML;

  // Appends one item per ret (one empty item when there is none). False when
  // there is no retConsNFeDest or the content is malformed.
  bool LerXml();
};

}  // namespace talvora::fiscal
