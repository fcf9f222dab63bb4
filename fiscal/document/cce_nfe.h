// The correction-letter event batch (event 110110). It has small event classes
// of its own, named as the general event classes but holding only what a
// correction letter needs; they live in namespace cce to keep both apart.
#pragma once

#include <string>

#include "fiscal/document/conversao.h"
#include "fiscal/document/gerador.h"
#include "platform/collection.h"
#include "platform/datetime.h"

namespace talvora::fiscal {

namespace cce {

class TDetEvento {
 public:
  std::string versao;
  std::string descEvento;
  std::string xCorrecao;

  const std::string& xCondUso() const { return FxCondUso; }
  // An empty text stores the standard conditions of use.
  void SetxCondUso(const std::string& valor);

 private:
  std::string FxCondUso;
};

struct TInfEvento {
  std::string id;
  int cOrgao = 0;
  TfscTipoAmbiente tpAmb = taProducao;
  // The author's CNPJ or CPF.
  std::string CNPJ;
  std::string chNFe;
  TDateTime dhEvento = 0;
  int tpEvento = 0;
  int nSeqEvento = 0;
  std::string versaoEvento;
  TDetEvento detEvento;
};

struct TInfEventoCollectionItem {
  TInfEvento InfEvento;
};
using TInfEventoCollection = TOwnedCollection<TInfEventoCollectionItem>;

}  // namespace cce

class TCCeNFe {
 public:
  TGerador Gerador;
  int idLote = 0;
  cce::TInfEventoCollection Evento;
  // Written as versao of envEvento, of every evento and of every detEvento.
  std::string Versao;

  // Writes envEvento into Gerador.ArquivoFormatoXML and sets every event's id;
  // true when no alert was raised (the XML is written in full either way).
  bool GerarXML();
  std::string ObterNomeArquivo() const { return std::to_string(idLote) + "-cce.xml"; }
};

}  // namespace talvora::fiscal
