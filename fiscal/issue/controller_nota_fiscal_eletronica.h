// The controller behind the NF-e list and the NF-e form: it holds the NF-e
// record being worked on with its items, moves it to and from the form through
// two plain carriers, saves it and hands send, cancellation and printing to the
// fiscal integration. The screens reach it through its interface and give it
// the handlers through which it shows the list, the items and the form.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "persistence/result_orm.h"
#include "platform/datetime.h"

namespace talvora::persistence {
class TQuery;
}

namespace talvora::app {
class TModelCliente;
}

namespace talvora::fiscal {

class TControllerOrva;
class TModelNotaFiscalEletonica;

// The header of an NF-e as the form shows it.
class TRecordNFe {
 public:
  int recCodigoCliente = 0;
  std::string recDescricaoCliente;
  std::string recEnderecoCliente;
  std::string recNumeroCliente;
  std::string recBairroCliente;
  std::string recCidadeCliente;
  std::string recUFCliente;
  std::string recCNPJ;
  std::string recCPF;
  int recID = 0;
  int recNumNFE = 0;
  std::string recCFOP;
  std::string recXCFOP;
  int recIndFormaPgto = 0;
  int recConsumidorFinal = 0;
  std::string recCSOSN;
  std::string recObservacao;
  TDateTime recDataEmissao = 0;
  double recTotal = 0;
};

// One item of an NF-e as the form's grid shows it.
class TRecordItemNFe {
 public:
  int recItemPROD_FK = 0;
  std::string recItemCSOSN;
  double recItemQTD = 0;
  double recItemPRECO = 0;
  double recItemTOTAL = 0;
  std::string recItemUND;
  std::string recItemNOME;
  std::string recItemCFOP;
  std::string recItemNCM;
};

class iControllerNotaFiscalEletronica;

// Receives the NF-e list's query (the list screen's grid shows it).
using TAtualizaDataSource = std::function<void(const std::shared_ptr<persistence::TQuery>&)>;
// Receives the items of the record, in list order (the form's grid).
using TAtualizaItemNFe = std::function<void(const std::vector<TRecordItemNFe>&)>;
// Shows the NF-e form for the record just loaded, modal: the form registers its
// item handler, then the controller's items are refreshed and the header
// imported.
using TAbrirFichaNFe = std::function<void(iControllerNotaFiscalEletronica&, const TRecordNFe&)>;

class iControllerNotaFiscalEletronica {
 public:
  virtual ~iControllerNotaFiscalEletronica() = default;

  virtual void NovaNFe() = 0;
  virtual TRecordNFe AbrirNFe(int AID) = 0;
  virtual void addItem(const TRecordItemNFe& AItem) = 0;
  // Removes the item shown on row `ALinha` of the form's grid (0 is the first
  // item); a stored item is deleted from ITEM_NOTA when the record is saved.
  virtual void delItem(int ALinha) = 0;
  virtual void getEventNFe(TAtualizaDataSource AEvento) = 0;
  virtual void salvarNFe(const TRecordNFe& ARecord) = 0;
  virtual void getAssignedNFe() = 0;
  virtual persistence::TResultORM getDataSetNotasFiscais() = 0;

  virtual void readNFe() = 0;
  virtual void editarNFe(int AID) = 0;
  virtual void create_updateNFe(const TRecordNFe& ARecord) = 0;
  virtual void enviarNFe(void* AOwner, int AID) = 0;
  virtual void cancelarNFe(void* AOwner, int AID) = 0;
  virtual void imprimirNFe(const std::string& AChave) = 0;
  virtual void setEventoItemNFe(TAtualizaItemNFe AEvento) = 0;
  virtual void deleteNFe() = 0;
  virtual void fecharNFe() = 0;
  // Hands the record's items to the item handler.
  virtual void atualizarItens() = 0;
  virtual std::shared_ptr<persistence::TQuery> DataSource() const = 0;
};

// An NF-e counts as authorised with 100 and as authorised out of time with 150.
bool notaAutorizada(int AStatus);
// Use denied (110, 205, 301, 302, 303): the authority keeps the document,
// and its number, for good.
bool notaDenegada(int AStatus);
// 101, 135, 136 and 155 are the answers of a cancellation.
bool notaCancelada(int AStatus);
// The status a record stores, committed with its number and key, just before
// its document leaves for the authority; no authority answers with it.
inline constexpr int kNFeAguardandoResposta = 1;
// The document left and no answer about it is stored: awaiting (1), or the
// batch's own answer, received or in processing (103, 105).
bool notaAguardandoResposta(int AStatus);

// What is done to an NF-e record: at the authority, or a change saved.
enum class TOperacaoNFe { Transmitir, Cancelar, Inutilizar, Alterar };
// Why the record's state forbids the operation, naming the state and what it
// forbids; empty when the operation may go. An authorised, cancelled, voided or
// denied record is never sent again nor changed (the authority keeps it as it
// went); only an authorised one is cancelled; a number is voided only while no
// document of it was authorised. A record awaiting its answer is neither
// changed nor cancelled: sent again, its key is consulted first.
std::string recusaPeloEstado(int ANumero, int AStatus, TOperacaoNFe AOperacao);

// What the authorities' rules refuse in the record's NF-e for the document
// alone, before it leaves: the note's CFOP against the customer's state
// (773, 772), each item's CFOP against the note's (733, 732), and a customer
// who is no ICMS taxpayer (or has a CPF) without "Consumidor FINAL" (696).
// Each line names the field to correct and the rule; empty when none.
std::vector<std::string> recusasDaNFe(const TModelNotaFiscalEletonica& ANota, const app::TModelCliente& ACliente,
                                      const std::string& AUFEmitente);
// The text of the authority's refusal of NF-e `ANumero` with status `AStatus`
// (its reason `AMotivo`): the code, the reason and what to correct before it
// is transmitted again. Empty for a status that is no refusal of the document
// (an authorisation, a denial, the authority unavailable, no status).
std::string textoNFeRecusada(int ANumero, int AStatus, const std::string& AMotivo);

class TControllerNotaFiscalEletronica : public iControllerNotaFiscalEletronica {
 public:
  // `AFicha` shows the NF-e form; the list screen gives it.
  TControllerNotaFiscalEletronica(TAtualizaDataSource AEvento, TAbrirFichaNFe AFicha);
  ~TControllerNotaFiscalEletronica() override;

  static std::shared_ptr<iControllerNotaFiscalEletronica> New(TAtualizaDataSource AEvento, TAbrirFichaNFe AFicha);

  void NovaNFe() override;
  TRecordNFe AbrirNFe(int AID) override;
  void addItem(const TRecordItemNFe& AItem) override;
  void delItem(int ALinha) override;
  void getEventNFe(TAtualizaDataSource AEvento) override { FEvento = std::move(AEvento); }
  // The header alone; a record that has a number keeps it. Refused as
  // create_updateNFe refuses.
  void salvarNFe(const TRecordNFe& ARecord) override;
  void getAssignedNFe() override {}
  persistence::TResultORM getDataSetNotasFiscais() override;

  void readNFe() override;
  // Opens the form on the record; one awaiting its answer or authorised is
  // not opened, and the user is told why.
  void editarNFe(int AID) override;
  // Saves the record and its items in one transaction. A new record takes the
  // next number; when a record of model 55 and series 1 already holds that
  // number (the counter was set back), nothing is saved and the user is told
  // which number it is. A stored record whose state forbids a change, or a
  // text longer than its column, is not saved either, and the user is told why.
  void create_updateNFe(const TRecordNFe& ARecord) override;
  void enviarNFe(void* AOwner, int AID) override;
  void cancelarNFe(void* AOwner, int AID) override;
  void imprimirNFe(const std::string& AChave) override;
  void setEventoItemNFe(TAtualizaItemNFe AEvento) override { FEventoItens = std::move(AEvento); }
  void deleteNFe() override {}
  void fecharNFe() override {}
  void atualizarItens() override;
  std::shared_ptr<persistence::TQuery> DataSource() const override { return FDataSource; }

  TModelNotaFiscalEletonica& modelo() { return *FModelNFE; }

 private:
  void carregar(int AID);
  // Tells the user and ends the save when record `AID`, as stored now, may not
  // be changed, or when the record in hand does not fit its columns.
  void conferirAntesDeGravar(int AID) const;
  void atualizarLista();

  std::unique_ptr<TModelNotaFiscalEletonica> FModelNFE;
  TAtualizaDataSource FEvento;
  TAtualizaItemNFe FEventoItens;
  TAbrirFichaNFe FAbrirFicha;
  std::shared_ptr<persistence::TQuery> FDataSource;
  std::unique_ptr<TControllerOrva> Orva;
  // Stored items removed from the form, deleted when the record is saved.
  std::vector<int> FItensRemovidos;
};

}  // namespace talvora::fiscal
