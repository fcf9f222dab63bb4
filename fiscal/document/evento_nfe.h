// Events about documents that already exist (cancellation, correction letter,
// recipient manifestations, EPEC, deadline-extension requests): the event data,
// the result the authority gives for each, and the envEvento batch request.
// Each evento element carries its own xmlns so that it can be cut out, signed
// alone and still verify inside the batch.
#pragma once

#include <stdexcept>
#include <string>

#include "fiscal/document/conversao.h"
#include "fiscal/document/conversao_nfe.h"
#include "fiscal/document/gerador.h"
#include "fiscal/document/signature.h"
#include "platform/collection.h"
#include "platform/currency.h"
#include "platform/datetime.h"

namespace talvora::fiscal {

class EventoException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What an empty xCondUso of a correction letter stands for.
extern const char* const kCondicaoUsoCCe;

struct TDestinatario {
  std::string UF;
  std::string CNPJCPF;
  std::string idEstrangeiro;
  std::string IE;
};

struct TitemPedidoCollectionItem {
  int numItem = 0;
  Currency qtdeItem;
};
using TitemPedidoCollection = TOwnedCollection<TitemPedidoCollectionItem>;

class TDetEvento {
 public:
  std::string versao;
  std::string descEvento;
  std::string xCorrecao;
  std::string nProt;
  std::string xJust;
  int cOrgaoAutor = 0;
  TfscTipoAutor tpAutor = taEmpresaEmitente;
  std::string verAplic;
  TDateTime dhEmi = 0;
  TfscTipoNFe tpNF = tnEntrada;
  std::string IE;
  TDestinatario dest;
  Currency vNF;
  Currency vICMS;
  Currency vST;
  TitemPedidoCollection itemPedido;
  std::string idPedidoCancelado;

  const std::string& xCondUso() const { return FxCondUso; }
  // An empty text stores the standard conditions of use.
  void SetxCondUso(const std::string& valor);

 private:
  std::string FxCondUso;
};

class TInfEvento {
 public:
  std::string id;
  TfscTipoAmbiente tpAmb = taProducao;
  std::string CNPJ;
  std::string chNFe;
  TDateTime dhEvento = 0;
  TfscTpEvento tpEvento = teNaoMapeado;
  int nSeqEvento = 0;
  std::string versaoEvento;
  TDetEvento detEvento;

  // The stored code, or while it is 0 the first two characters of the key.
  int cOrgao() const;
  void SetcOrgao(int valor) { FcOrgao = valor; }
  // Written in descEvento; empty for a type without one.
  std::string DescEvento() const;
  // The six-digit code of tpEvento.
  std::string TipoEvento() const;
  std::string DescricaoTipoEvento(TfscTpEvento tipo) const;

 private:
  int FcOrgao = 0;
};

struct TRetchNFePendCollectionItem {
  std::string ChavePend;
};
using TRetchNFePendCollection = TOwnedCollection<TRetchNFePendCollectionItem>;

// The authority's result for one event, as the answer to an event batch and a
// distributed processed event both carry it.
struct TResultadoEvento {
  std::string Id;
  TfscTipoAmbiente tpAmb = taProducao;
  std::string verAplic;
  int cOrgao = 0;
  int cStat = 0;
  std::string xMotivo;
  std::string chNFe;
  TfscTpEvento tpEvento = teNaoMapeado;
  std::string xEvento;
  int nSeqEvento = 0;
  std::string CNPJDest;
  std::string emailDest;
  int cOrgaoAutor = 0;
  TDateTime dhRegEvento = 0;
  std::string nProt;
};

struct TRetInfEvento : TResultadoEvento {
  TRetchNFePendCollection chNFePend;
  // The result's infEvento as read; the event service replaces it with the
  // processed event document.
  std::string XML;
  std::string NomeArquivo;
};

struct TInfEventoCollectionItem {
  TInfEvento InfEvento;
  TSignature signature;
  TRetInfEvento RetInfEvento;
};
using TInfEventoCollection = TOwnedCollection<TInfEventoCollectionItem>;

// The envEvento request.
class TEventoNFe {
 public:
  TGerador Gerador;
  int idLote = 0;
  TInfEventoCollection Evento;
  std::string Versao;

  // Writes the batch into Gerador.ArquivoFormatoXML and sets every event's id;
  // true when no alert was raised (the XML is written in full either way).
  bool GerarXML();
  // Raises EventoException for a type without a file name.
  std::string ObterNomeArquivo(TfscTpEvento tipo) const;

  // A stored event or processed event file appended as one event (with its
  // signature and, when the text holds results, the first result); the
  // answer reader's result. A file that cannot be read raises.
  bool LerXML(const std::string& CaminhoArquivo);
  bool LerXMLFromString(const std::string& AXML);
  // Replaces the events with those of an INI text: sections EVENTO001,
  // EVENTO002, ... up to the first without chNFe; `CCe` makes every one a
  // correction letter.
  bool LerFromIni(const std::string& AIniString, bool CCe = false);

 private:
  void gerarEvento(TInfEventoCollectionItem& item);
  void gerarDetalhe(const TInfEvento& evento);
  void gerarDestinatarioEPEC(const TInfEvento& evento);
};

}  // namespace talvora::fiscal
