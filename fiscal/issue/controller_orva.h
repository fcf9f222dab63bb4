// The program's fiscal integration: every NFC-e and NF-e operation takes a
// freshly configured fiscal component from getOrva, with the company's and the
// NF-e settings' rows read again. The NFC-e of a sale is built, sent, issued
// offline, queried and cancelled here; the sale reaches it through the
// interface it declares, and the program installs this class behind it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fiscal/services/orva_nfe.h"
#include "sales/integracao_fiscal.h"
#include "sales/model_venda.h"

namespace talvora::app {
class TModelEmpresa;
}

namespace talvora::fiscal {

class TWebServices;

class TModelNotaFiscalEletonica;

enum class TModeloNF { NFE, NFCE };

// Shows the fiscal component's progress to the user while a web-service call
// holds the main thread. The program installs its status window; without one
// nothing is shown.
class IStatusNF {
 public:
  virtual ~IStatusNF() = default;
  virtual void esconder() = 0;
  // Shows the window with the text in its status label, in front of the others.
  virtual void mostrar(const std::string& texto) = 0;
  // Lets the screen paint while the caller blocks.
  virtual void processarEventos() = 0;
};
// Installs the status display; returns the one before.
IStatusNF* SetStatusNF(IStatusNF* AStatus);

// The receipt printers the component links. The program installs the
// factories of its layouts (the NF-e DANFE and the NFC-e DANFCE); without
// one, no printer of that kind is linked. Tests install recording printers.
struct TFabricasDANFE {
  std::function<std::unique_ptr<TOrvaNFeDANFEClass>()> danfe;   // NF-e, model 55
  std::function<std::unique_ptr<TOrvaNFeDANFEClass>()> danfce;  // NFC-e, model 65
};
// Installs the factories; returns the ones before.
TFabricasDANFE SetFabricasDANFE(TFabricasDANFE AFabricas);

// Called on every component getOrva configures, after the settings: the place
// where a test points the services at its own server.
using TAjusteOrva = std::function<void(TOrvaNFe&)>;
TAjusteOrva SetAjusteOrva(TAjusteOrva AAjuste);

// The status window's text for each component status; empty: hide; nullptr:
// leave the window as it is.
const char* textoStatusNF(TStatusOrvaNFe AStatus);

class TControllerOrva : public sales::TControllerOrva {
 public:
  using TComponent = sales::TComponent;

  TControllerOrva();
  ~TControllerOrva() override;

  // A new component for the model, configured from EMPRESA and CONFIGNFE (ID 1)
  // and linked to a new NF-e printer. The controller keeps each printer it
  // creates while the printer's component links it; the caller keeps the component.
  std::unique_ptr<TOrvaNFe> getOrva(TComponent* AOwner, TModeloNF AModelo);
  // Shows OrvaNFe1's status in the status window.
  void MenuClick(TOrvaDFe& Sender);
  // The serial number of the certificate the user picks among the certificate
  // folder's and those of the tokens seen through the PKCS#11 module given.
  std::string getSelecionarCertificado(TComponent* AOwner, const std::string& AModuloPKCS11);
  // Validates the first document of OrvaNFe1 against the schemas.
  void validaSchemas();

  // A sale whose NFC-e is authorised (status 100 or 150, or an authorisation
  // protocol stored) gets no document: false, with the reason; the sends
  // then hand back the sale's own answer, and nothing goes out.
  // With CONTINGENCIA, a sale whose NFC-e was issued offline is loaded from
  // its archive file as signed (signature and schema checked), never built anew.
  // Starts with pendenciasNFCe: a sale the set-up cannot serve gives false
  // with the things missing as the reason.
  bool createNFCe(TComponent* AOwner, sales::TModelVenda& venda, sales::TFormaEnvio AFormaEnvio) override;
  // The company's CNPJ, IE, state and municipality, the CSC and its id; the
  // station and its series; the environment; the certificate (given, opening
  // with its password, not expired); the schema folder the component resolves
  // (an empty setting: "Schemas" beside the program) holding nfe_v4.00.xsd.
  std::vector<std::string> pendenciasNFCe(sales::TModelVenda& venda) override;
  sales::TRetornoSEFAZ& enviarNFCe(sales::TModelVenda& mVenda, sales::TFormaEnvio AFormaEnvio,
                                   sales::TRetornoSEFAZ& retorno) override;
  sales::TRetornoSEFAZ& enviarNFCeOFFline(sales::TModelVenda& mVenda, sales::TRetornoSEFAZ& retorno) override;
  std::string chaveNFCe() const override;
  void imprimirNFCe(TComponent* AOwner, sales::TModelVenda& venda) override;
  std::vector<sales::TNFCeGuardada> nfceGuardadas() override;
  sales::TDocumentoNFCeGuardado documentoDaNFCeGuardada(const std::string& chave) override;
  // The consultation and the cancellation of a sale's NFC-e go in the
  // document's own environment (its key's series: 0 homologation, else
  // production), whatever the NF-e settings say now. A refused cancellation
  // keeps the sale's status (an authorised NFC-e stays authorised) and
  // stores the refusal's status and reason as its message. A consultation
  // of a key whose cancellation went out without an answer stores the
  // event's procEventoNFe when the authority shows it registered.
  bool consultarNFCe(TComponent* AOwner, sales::TModelVenda& notaFiscal) override;
  bool cancelamentoNFCe(TComponent* AOwner, sales::TModelVenda& nf) override;
  // The number voided is the one in the sale's key (its series and year too),
  // else VEN_NFCE_NSU on the station's series in the sale's year; the request
  // goes to the environment of the key.
  void inutilizarNFCe(TComponent* AOwner, sales::TModelVenda& venda) override;

  // The archive file of an NFC-e issued offline: "NFe" + key in PathNFe.
  std::string arquivoContingencia(const std::string& AChave) const;
  // Removes the archive of the offline NFC-e `chave` once the sale stored
  // the adopted online copy in its place; a file that cannot go is logged.
  void descartarContingencia(const std::string& chave) override;

  std::unique_ptr<TOrvaNFe> OrvaNFe1;

  // ---- NF-e (model 55) of the records entered on the NF-e screens ----
  // One document in OrvaNFe1 built from the record, its customer and the
  // company, XML generated; raises on failure.
  void createNFe(TComponent* AOwner, TModelNotaFiscalEletonica& ANota);
  // Sends what createNFe built and stores the answer in the record, also when
  // the send raised (the exception then passes on). A record whose state
  // forbids a send (authorised, cancelled, voided, denied) is refused with a
  // message, false, and nothing goes out. Before the document leaves, signed
  // and valid, the record stores its key and kNFeAguardandoResposta,
  // committed; when that write fails nothing goes out, and a send that left
  // nothing (a batch refused whole, a failure before the transmission) puts
  // back what the record held. Only the document's own protocol, once and in
  // the document's environment, settles the record (authorised, refused,
  // denied); any other end after the request may have left (another
  // environment's protocol, a SOAP Fault, a receipt naming the key twice, a
  // batch without its protocol, still in processing, an answer lost) keeps
  // it awaiting with the copy sent, and raises saying so. A record
  // whose key went out before is consulted first and sent only when the
  // authority does not know it; authorised, the record becomes the document
  // that went (items, totals, nature of operation, date, observations). A
  // duplicate (204) ends with the consultation's answer.
  bool enviarNFe(TModelNotaFiscalEletonica& ANota);
  // The cancellation event, from the stored record alone (its key, its
  // protocol, its document's environment: ambienteDoCancelamento), never from
  // today's registries; the event's own answer decides: 135, 136 and 155 are
  // stored, a refusal leaves the record as it was and is shown; an answer in
  // a SOAP Fault or of the other environment is no answer (the record stays
  // authorised, the event's copy is kept and the next try asks). True when
  // cancelled. Only an authorised record is cancelled: any other is refused
  // with a message naming its state, and nothing goes out. An event that got
  // no answer is settled at once by a consultation of the key
  // (acertarCancelamentoSemResposta).
  bool cancelamentoNFe(TComponent* AOwner, TModelNotaFiscalEletonica& ANota);
  // Prints the stored document of the key and writes its PDF; false when no
  // stored XML exists, after telling the user which file is missing (or that
  // the key is no access key). A stored file that holds no whole NF-e (cut short, not
  // well-formed) raises naming the file, and nothing is printed.
  bool imprimirNFe(TComponent* AOwner, const std::string& AChave);
  void consultarNFe(TComponent* AOwner, TModelNotaFiscalEletonica& ANota);
  // Voids the record's number for the current year; a record whose state
  // forbids it (authorised, cancelled, voided, denied) is refused with a
  // message and nothing is asked of the authority. A record whose last send
  // went unanswered is consulted first: an authorisation (or cancellation,
  // or denial) found is stored, with the copy sent, and the voiding refused
  // with a message; anything but "not received" (217) stops it too. The key
  // is cleared only once the authority homologates the voiding.
  void inutilizacaoNFe(TComponent* AOwner, TModelNotaFiscalEletonica& ANota);
  // Mails the stored XML of the key with its DANFE through the shop's account:
  // "email.ini" in the Talvora folder, section [SMTP] with Servidor, Porta
  // (587 when absent), Email, Senha and, for a private authority, ArquivoCA;
  // TLS is negotiated after connecting and required. False, and nothing sent,
  // without the XML or the account, each named to the user; a stored file that holds no whole NF-e
  // raises naming the file, and nothing is sent.
  bool enviarEmail(TComponent* AOwner, const std::string& AChave, const std::string& ADestino);
  // Where the component stores an authorised NF-e of the key:
  // PATHARQNFE/NFe/20yymm/<key>-nfe.xml, yymm taken from the key.
  std::string arquivoNFe(const std::string& AChave) const;
  // The mail sender of the last enviarEmail; the component links it as MAIL.
  std::unique_ptr<TOrvaMail> OrvaMail1;

 private:
  // getOrva with the company row the caller has just read.
  std::unique_ptr<TOrvaNFe> getOrva(TModeloNF AModelo, const app::TModelEmpresa& empresa);
  // pendenciasNFCe on the company row the caller has read, handing over the
  // component it configured (certificate loaded) for the document to use.
  std::vector<std::string> pendenciasNFCe(sales::TModelVenda& venda, const app::TModelEmpresa& empresa,
                                          std::unique_ptr<TOrvaNFe>& componente);
  // Keeps a printer just linked to a component, and frees those no component links.
  void guardarImpressora(std::unique_ptr<TOrvaNFeDANFEClass> AImpressora);
  // Attaches MenuClick to the component's status changes.
  void ligarStatus(TOrvaNFe& AOrva);
  // The real web services of a component.
  static TWebServices& servicos(TOrvaNFe& AOrva);
  // The issuer and its address from the company row, as both documents write
  // them; `pais` is the country name each document gives. A CEP that is not
  // a number raises.
  static void preencherEmitente(TEmit& emit, const app::TModelEmpresa& empresa, const std::string& pais);
  // Sends the cancellation event of a key on a new component of the model and
  // answers the event's own status and reason (0 when the answer holds none
  // for the key); a batch the authority did not process raises. An event whose
  // earlier send went unanswered, or that the authority calls a duplicate
  // (573), is settled by the services from a consultation of the key: when
  // the cancellation stands there, its answer is 135 with the procEventoNFe
  // stored, as if the lost answer had come.
  struct TRespostaEvento {
    int cStat = 0;
    std::string xMotivo;
    std::string nProt;  // the event's protocol, when the authority registered it
  };
  // The environment the stored XML of an NF-e's key was issued in, so that
  // requests about it go where it went whatever the settings say now;
  // `padrao` when no stored XML of the key can be read. Leaves the
  // component's list empty.
  TfscTipoAmbiente ambienteDaNFe(const std::string& AChave, TfscTipoAmbiente padrao);
  // The environment an NF-e record's cancellation goes in: its stored XML's;
  // without one, the environment where a consultation of the key shows it
  // authorised under the record's protocol. Nothing, after telling the user
  // why, when neither says.
  std::optional<TfscTipoAmbiente> ambienteDoCancelamento(TComponent* AOwner, const TModelNotaFiscalEletonica& ANota);
  // Sends the cancellation event of the key, in `AAmbiente` (an NFC-e's,
  // ambienteDaNFCe) or, without one, the NF-e's (ambienteDaNFe).
  TRespostaEvento enviarCancelamento(TComponent* AOwner, TModeloNF AModelo, const std::string& AChave,
                                     const std::string& AProtocolo, const std::string& AJustificativa,
                                     std::optional<TfscTipoAmbiente> AAmbiente = std::nullopt);
  // The answer OrvaNFe1's last event batch holds for the key; a batch the
  // authority did not process (not 128) raises.
  TRespostaEvento respostaDoEvento(const std::string& AChave);
  // After a cancellation of the record that got no answer: the key is
  // consulted at once. Registered there, the event's answer (as if it had
  // come); cancelled there without it, the consultation's; otherwise nothing,
  // after telling the user the NF-e is still authorised, or that the
  // cancellation may have been registered and a new "Cancelar(NFe)" asks
  // first.
  std::optional<TRespostaEvento> acertarCancelamentoSemResposta(const TModelNotaFiscalEletonica& ANota,
                                                                const std::string& AErro);
  // The consultation of an NFC-e whose cancellation went out without an
  // answer (its event kept, TCopiasDeEnvio::DosEventos), on OrvaNFe1 with the
  // key set in its consultation service: the key is consulted once, and when
  // the authority shows the event registered its procEventoNFe is stored as
  // the event's answer would have stored it, then the copy dropped. Whether
  // it was registered; nothing (and nothing asked) when no copy is kept.
  std::optional<bool> consultarCancelamentoGuardado(const std::string& AChave);
  // Fills the record from the receipt-polling answer the component holds.
  void preencherRetorno(sales::TRetornoSEFAZ& retorno);
  // The status and reason of the protocol the authority gave for the
  // document just sent (its key's, never another's); 0 when none came.
  struct TProtocoloDoDocumento {
    int cStat = 0;
    std::string xMotivo;
  };
  TProtocoloDoDocumento protocoloDoDocumento();
  // How a send that raised `AErro` ended, decided once: only the document's
  // own protocol, or a batch refused whole, refuses it; a failure before the
  // first call left nothing; any other failure after it is no answer (the
  // authority may hold the document).
  sales::TDesfechoEnvio desfechoDaFalha(const std::exception& AErro);
  // Whether the document just sent left: its copy sent is kept (unsettled),
  // or the authority answered its batch or gave its protocol.
  bool documentoSaiu();
  // The cashier's words for a document the schema check refused before it
  // left (which item and field to correct, and where); "" when the last send
  // failed otherwise. The validator's text goes to the log.
  std::string recusaDaConferencia();
  // Prints the authorised document; a failure is shown, never raised.
  void imprimirSemFalhar();
  // The cashier's text of a DANFCE that did not print: which sale's, on which
  // printer, why, and `ASituacao` (the NFC-e's) with where to print it again.
  std::string textoDANFCeNaoImpresso(const std::string& AMotivo, const std::string& ASituacao) const;
  // Links a new DANFCE printer (the station's printer, or a preview) to
  // OrvaNFe1; its job is named after the sale.
  void ligarDANFCe(const sales::TModelVenda& venda);
  // The document just sent is still kept as sent: no answer settled its key.
  bool envioNaoRespondido();
  // Loads on a new OrvaNFe1 the document this station kept of the key: the
  // authorised file, else the copy that went out; false when it kept none.
  bool carregarNFCeGuardada(const std::string& chave);
  // Puts the online copy of an offline NFC-e in its place when the authority
  // authorised it (see the definition).
  void adotarCopiaOnline(const std::string& AChaveOffline);

  std::vector<std::unique_ptr<TOrvaNFeDANFEClass>> FImpressoras;
  // The last createNFCe put the authorised online copy in the offline one's place.
  bool FCopiaAdotada = false;
  // The last send's document gets its receipt once the sale stores its answer.
  bool FImprimir = false;
  // Why the last createNFCe gave false, for the send that follows it.
  std::string FErroCriacao;
  // Why the last createNFCe gave false: the program's own check refused the
  // document (Conferencia), or anything else before a call left.
  sales::TCausaNaoEnvio FCausaCriacao = sales::TCausaNaoEnvio::Nenhuma;
  // Why the hook before each call stopped one since the last send started
  // ("" when none did), with its cause: the order's hold or the database.
  std::string FChamadaImpedida;
  sales::TCausaNaoEnvio FCausaImpedimento = sales::TCausaNaoEnvio::Nenhuma;
};

// Whether the authority said it is unavailable: the batch's or document's
// status 108, 109 (service stopped) or 999 (error not catalogued). Any other
// status refused the document or its batch, and an offline copy would carry
// the same fault.
bool autoridadeIndisponivel(int ACStatLote, int ACStatDocumento);

// Why a call that raised `AErro` before anything left left nothing: the
// authority's server not reached (Conexao), a setting the shop must correct
// (Configuracao), or the call not prepared (Preparo).
sales::TCausaNaoEnvio causaDoNaoEnvio(const std::exception& AErro);

// Installs TControllerOrva behind the sale's fiscal integration.
void instalarControllerOrva();

}  // namespace talvora::fiscal
