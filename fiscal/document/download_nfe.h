// The full XML of up to ten documents by their access keys: the downloadNFe
// request and its answer retDownloadNFe, whose documents come plain, zipped, or
// zipped apart from their protocol.
#pragma once

#include <cstddef>
#include <string>

#include "fiscal/document/conversao.h"
#include "fiscal/document/gerador.h"
#include "fiscal/document/leitor.h"
#include "platform/collection.h"
#include "platform/datetime.h"

namespace talvora::fiscal {

struct TChavesCollectionItem {
  std::string chNFe;
};
using TChavesCollection = TOwnedCollection<TChavesCollectionItem>;

class TDownloadNFe {
 public:
  TGerador Gerador;
  TfscTipoAmbiente tpAmb = taProducao;
  std::string CNPJ;
  TChavesCollection Chaves;
  std::string Versao;

  // Every key is written; fewer than 1 or more than 10 are alerts.
  bool GerarXML();
  std::string ObterNomeArquivo() const;
};

struct TRetNFeCollectionItem {
  std::string chNFe;
  int cStat = 0;
  std::string xMotivo;
  // The processed document, root nfeProc, without XML declaration.
  std::string procNFe;
  TDateTime dhEmi = 0;
  std::string NFeZip;
  std::string ProtNFeZip;
};
using TRetNFeCollection = TOwnedCollection<TRetNFeCollectionItem>;

class TRetDownloadNFe {
 public:
  // The caller puts the answer text into Leitor.Arquivo before LerXml.
  TLeitor Leitor;
  std::string versao;
  TfscTipoAmbiente tpAmb = taProducao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  TDateTime dhResp = 0;
  TRetNFeCollection retNFe;
  std::string XML;

  // Appends one item per retNFe. False when there is no retDownloadNFe, or on
  // malformed content: a bad date, a document without dhEmi, broken or
  // oversized compressed content (the items read before stay).
  bool LerXml();
  // A file that cannot be read raises; otherwise as LerXml.
  bool LerXMLFromFile(const std::string& NomeArquivo);

 private:
  void lerDocumento(TLeitor& l, const std::string& grupo, TRetNFeCollectionItem& item, size_t& restante);
};

}  // namespace talvora::fiscal
