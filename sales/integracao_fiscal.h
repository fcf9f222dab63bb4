// The fiscal integration as the sale sees it: building, issuing, querying and
// cancelling the NFC-e of a sale, and the answer of an issue. The fiscal
// subsystem implements it; the program installs a factory of its objects, and
// the sale takes a fresh object from it for every operation.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/datetime.h"
#include "sales/desfecho_envio.h"
#include "sales/model_venda.h"

namespace talvora::sales {

struct TRetornoSEFAZ {
  int ambiente = 0;
  std::string chave;
  std::string protocolo;
  std::string recibo;
  int status = 0;
  std::string msg;
  TDateTime dtSaida = 0;
  // How the send ended, decided where the answer was read: the document's
  // own protocol (authorised or refused), a batch refused whole, no answer
  // (the authority may hold the document), or nothing sent and why.
  TDesfechoEnvio desfecho{};
};

// The authority refused to void a number because it was used (241, "Um
// número da faixa já foi utilizado"): it holds a document under it. The text
// is the authority's code and reason.
class ENumeroJaUtilizado : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A cancellation event that never left (the certificate not loaded, say):
// nothing reached the authority. The text says why.
class ECancelamentoNaoEnviado : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The authority answered a cancellation event's batch without processing it
// (225, say): nothing was registered. The text is its code and reason.
class ECancelamentoRecusado : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An NFC-e document this station keeps of a send: its key, which names its
// series and number.
struct TNFCeGuardada {
  std::string chave;
};

// An item of a kept NFC-e document, as a retail sale's line.
struct TItemNFCeGuardada {
  int produto = 0;
  std::string nome;
  double qtd = 0;
  double preco = 0;
};

// A payment of a kept NFC-e document: its kind (PGTO_ESPECIE_NFCE) and the
// amount handed over.
struct TPagamentoNFCeGuardada {
  int especie = 0;
  double valor = 0;
};

// What a kept NFC-e document declares of its sale; `encontrado` false when
// the station kept no copy of the key.
struct TDocumentoNFCeGuardado {
  bool encontrado = false;
  std::vector<TItemNFCeGuardada> itens;
  double total = 0;  // vNF
  std::vector<TPagamentoNFCeGuardada> pagamentos;
};

class TControllerOrva {
 public:
  virtual ~TControllerOrva() = default;

  // Called before each call to the authority that an operation of this
  // object makes (a send, the consultations around it, each poll of its
  // receipt, a cancellation, a voiding), before that call's request leaves:
  // the sale renews there the hold of the order it finishes, so no call
  // begins past it. What it raises ends the operation there, as a failure
  // before that call was sent.
  std::function<void()> antesDeCadaChamada;

  // Configures the fiscal component for model 65 and fills one NFC-e from the
  // sale; gives the sale its VEN_NFCE_NSU (in memory) when it has none. Any
  // failure gives false; nothing is raised.
  virtual bool createNFCe(TComponent* AOwner, TModelVenda& venda, TFormaEnvio AFormaEnvio) = 0;
  // What the shop's set-up still lacks for the NFC-e of the sale, each thing
  // named for the user with where to fill it; empty when nothing is missing.
  virtual std::vector<std::string> pendenciasNFCe(TModelVenda& venda) {
    (void)venda;
    return {};
  }
  // The access key of the document the last createNFCe built; "" when none.
  virtual std::string chaveNFCe() const { return {}; }
  // Sends the document built just before on this object and fills `retorno`
  // from the answer, also when the send fails; the send's exception then
  // passes on after the record is filled. Returns `retorno`. Nothing is
  // printed: the sale prints its receipt (imprimirNFCe) once the answer is stored.
  virtual TRetornoSEFAZ& enviarNFCe(TModelVenda& mVenda, TFormaEnvio AFormaEnvio, TRetornoSEFAZ& retorno) = 0;
  // Issues offline the document built with CONTINGENCIA just before: status
  // 711 on success; on failure status 0, the error shown to the user, nothing
  // raised. Returns `retorno`.
  virtual TRetornoSEFAZ& enviarNFCeOFFline(TModelVenda& mVenda, TRetornoSEFAZ& retorno) = 0;
  // Query and cancellation store their answer through the sale's
  // _atualizaRetornaSefaz; their exceptions reach the caller. A cancellation
  // event that did not leave raises ECancelamentoNaoEnviado, one whose batch
  // the authority refused ECancelamentoRecusado; any other exception is an
  // event that left without an answer.
  virtual bool consultarNFCe(TComponent* AOwner, TModelVenda& notaFiscal) = 0;
  virtual bool cancelamentoNFCe(TComponent* AOwner, TModelVenda& nf) = 0;
  // Voids at the authority the number of the sale's NFC-e, which the
  // authority refused and never authorised: on the authority's 102 (or 563,
  // voided before) stores it through _atualizaRetornaSefaz and gives the
  // voiding's protocol in FProtocoloCancelamento. A number the authority
  // says was used raises ENumeroJaUtilizado; any other answer raises with
  // its code and reason. The copies kept of sends under the voided number
  // are dropped: no document carries it.
  virtual void inutilizarNFCe(TComponent* AOwner, TModelVenda& venda) {
    (void)AOwner;
    (void)venda;
    throw std::runtime_error("Integração fiscal não instalada.");
  }
  // The sale stored, in place of its NFC-e issued offline under `chave`, the
  // online copy of the same number the authority authorised: the offline
  // document is never sent, and its archive goes.
  virtual void descartarContingencia(const std::string& chave) { (void)chave; }
  // The NFC-e this station keeps of what it sent: the copies of sends no
  // answer settled, and the authorised files of the last two days.
  virtual std::vector<TNFCeGuardada> nfceGuardadas() { return {}; }
  // The document this station kept of the key (the authorised file, or the
  // copy that went out): its items, total and payments.
  virtual TDocumentoNFCeGuardado documentoDaNFCeGuardada(const std::string& chave) {
    (void)chave;
    return {};
  }
  // Prints the DANFCE of the sale's authorised NFC-e, stored by the sale: the
  // document this object just sent, or else the one the station kept of the
  // sale's key (the authorised file, or the copy that went out with the
  // stored protocol). A failure is shown, never raised.
  virtual void imprimirNFCe(TComponent* AOwner, TModelVenda& venda) {
    (void)AOwner;
    (void)venda;
  }
};

using TFabricaControllerOrva = std::function<std::unique_ptr<TControllerOrva>()>;

// Replaces the factory; returns the previous one. Without one, every fiscal
// operation of a sale fails with "Integração fiscal não instalada.".
TFabricaControllerOrva SetFabricaControllerOrva(TFabricaControllerOrva fabrica);
// A new object from the installed factory.
std::unique_ptr<TControllerOrva> novoControllerOrva();

// The user's text for what pendenciasNFCe found: a head line, then each thing.
std::string textoPendenciasNFCe(const std::vector<std::string>& pendencias);

}  // namespace talvora::sales
