// The distribution of the documents and events that concern the company: the
// distDFeInt request (by last sequence number, one sequence number or one
// access key) and its answer retDistDFeInt, whose documents arrive compressed
// and Base64-encoded in docZip elements.
#pragma once

#include <cstdint>
#include <string>

#include "fiscal/document/conversao.h"
#include "fiscal/document/conversao_nfe.h"
#include "fiscal/document/evento_nfe.h"
#include "fiscal/document/gerador.h"
#include "fiscal/document/leitor.h"
#include "platform/collection.h"
#include "platform/currency.h"
#include "platform/datetime.h"

namespace talvora::fiscal {

class TDistDFeInt {
 public:
  TGerador Gerador;
  std::string Versao;
  TfscTipoAmbiente tpAmb = taProducao;
  int cUFAutor = 0;
  std::string CNPJCPF;
  // Batch request: the last sequence number received.
  std::string ultNSU;
  // One sequence number; asked for before a key.
  std::string NSU;
  // One access key.
  std::string chNFe;

  // Writes distDFeInt inside nfeDadosMsg; true when no alert was raised.
  bool GerarXML();
  std::string ObterNomeArquivo() const;
};

namespace fscRetDistDFeInt {

// A document summary, or what a full processed document says of itself.
struct TresNFe {
  std::string chNFe;
  std::string CNPJCPF;
  std::string xNome;
  std::string IE;
  TDateTime dhEmi = 0;
  TfscTipoNFe tpNF = tnEntrada;
  Currency vNF;
  std::string digVal;
  TDateTime dhRecbto = 0;
  std::string nProt;
  TSituacaoDFe cSitNFe = snAutorizado;
};

}  // namespace fscRetDistDFeInt

struct TresEvento {
  int cOrgao = 0;
  std::string CNPJCPF;
  std::string chNFe;
  TDateTime dhEvento = 0;
  TfscTpEvento tpEvento = teNaoMapeado;
  int8_t nSeqEvento = 0;
  std::string xEvento;
  TDateTime dhRecbto = 0;
  std::string nProt;
};

struct TDetEventoCTe {
  std::string chCTe;
  TfscteModal modal = mdRodoviario;
  TDateTime dhEmi = 0;
  std::string nProt;
  TDateTime dhRecbto = 0;
};

struct TDetEventoEmit {
  std::string CNPJ;
  std::string IE;
  std::string xNome;
};

struct TprocEvento_DetEvento {
  std::string versao;
  std::string descEvento;
  std::string nProt;
  std::string xJust;
  std::string xCorrecao;
  TDetEventoCTe CTe;
  TDetEventoEmit emit;
};

// The reader leaves emailDest and cOrgaoAutor as they were.
struct TprocEvento_RetInfEvento : TResultadoEvento {};

struct TprocEvento {
  std::string Id;
  int cOrgao = 0;
  TfscTipoAmbiente tpAmb = taProducao;
  std::string CNPJ;
  std::string chNFe;
  TDateTime dhEvento = 0;
  TfscTpEvento tpEvento = teNaoMapeado;
  int nSeqEvento = 0;
  std::string verEvento;
  TprocEvento_DetEvento detEvento;
  TprocEvento_RetInfEvento RetinfEvento;
};

struct TdocZipCollectionItem {
  std::string NSU;
  TSchemaNFe schema = schErro;
  // The decompressed document, its UTF-8 bytes as they came.
  std::string InfZip;
  fscRetDistDFeInt::TresNFe resNFe;
  TresEvento resEvento;
  TprocEvento procEvento;
  // The document's main element with an XML declaration in front.
  std::string XML;
};
using TdocZipCollection = TOwnedCollection<TdocZipCollectionItem>;

class TRetDistDFeInt {
 public:
  // The caller puts the answer text into Leitor.Arquivo before LerXml.
  TLeitor Leitor;
  std::string versao;
  TfscTipoAmbiente tpAmb = taProducao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  TDateTime dhResp = 0;
  std::string ultNSU;
  std::string maxNSU;
  TdocZipCollection docZip;
  std::string XML;

  // Appends one item per docZip. False when there is no retDistDFeInt. Any
  // other problem (a bad date, broken Base64 or compressed content, documents
  // that together decompress past the platform's size limit) raises
  // EOrvaDFeException with its message; the items appended before it stay.
  bool LerXml();
  // A file that cannot be read raises; otherwise as LerXml.
  bool LerXMLFromFile(const std::string& NomeArquivo);

 private:
  void lerDocumento(TLeitor& l, const std::string& grupo, TdocZipCollectionItem& item, size_t& restante);
};

}  // namespace talvora::fiscal
