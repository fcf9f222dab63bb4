// The NF-e and NFC-e web services: the NF-e form of the call base (endpoint,
// namespace and action from the services table by layout, no SOAP header for
// layout 4.00, status reported while a call runs), the batch authorisation and
// the polling of its receipt.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fiscal/document/conversao_nfe.h"
#include "fiscal/document/evento_nfe.h"
#include "fiscal/document/inut_nfe.h"
#include "fiscal/document/ret_cons_cad.h"
#include "fiscal/document/ret_cons_reci_nfe.h"
#include "fiscal/document/ret_cons_sit_nfe.h"
#include "fiscal/document/ret_env_evento.h"
#include "fiscal/document/ret_env_nfe.h"
#include "fiscal/services/copias_de_envio.h"
#include "fiscal/services/dfe_web_service.h"
#include "fiscal/services/ssl_types.h"

namespace talvora::fiscal {

// The protocol status of a key that the authority has authorised already: the
// copy sent may not be the one it holds, so the key is asked about.
inline constexpr int kCStatDuplicidade = 204;
// An event the authority already registered for the key, type and sequence.
inline constexpr int kCStatDuplicidadeEvento = 573;

class TOrvaNFe;
class TNotasFiscais;
class TConfiguracoesNFe;
class NotaFiscal;

class TNFeWebService : public TDFeWebService {
 public:
  explicit TNFeWebService(TOrvaNFe& AOwner);
  std::string ClassName() const override { return "TNFeWebService"; }

  TStatusOrvaNFe Status() const { return FPStatus; }
  TLayOut Layout() const { return FPLayout; }
  void Clear() override;

  // Public so the container can raise a service's reason as the component's error.
  using TDFeWebService::LevantarExcecao;

  // The signed documents sent for authorisation whose outcome is still unknown.
  TCopiasDeEnvio CopiasDeEnvio() const;

 protected:
  void PrepararServico() override;
  void DefinirURL() override;
  void EncerrarServico() override;
  std::string GerarVersaoDadosSoap() override;

  // The answer document as the readers take it: an answer written as escaped
  // text inside its result element is unescaped; a real element is left alone,
  // since unescaping it would break the entities of its own texts.
  std::string RetornoDecodificado() const;
  // Refuses as no answer (RecusarResposta) an answer document whose root is
  // not `raiz` or that the program's schema of `raiz`, in the version of the
  // request (`versao`, else the service's), does not take: another
  // namespace or none, a field twice, a text over its length. Nothing is
  // read from an answer before this.
  void ConferirSchemaDaResposta(const std::string& documento, const std::string& raiz,
                                const std::string& versao = "");
  // Refuses as no answer (RecusarResposta) an answer, or a result in it
  // (`oQue`), of the environment the request was not sent to
  // (FPAmbienteDoPedido): a production document is never bound to a
  // homologation protocol, nor the other way round.
  void ConferirAmbiente(TfscTipoAmbiente recebido, const std::string& oQue);
  // Whether a protocol's digest (`digVal`) is that of `nota` as it was signed:
  // always when the settings do not check digests (ValidarDigest) or the
  // protocol carries none. Byte for byte: Base64 tells its letters' case
  // apart. The one place a protocol is matched to the copy it authorised.
  bool DigestConfere(const NotaFiscal& nota, const std::string& digVal) const;
  // The model prefix and state key of the services table for a state code.
  std::string ChaveUF(int cUF) const;
  // Attaches a protocol to a document: rebuilds it as nfeProc and saves it.
  void AnexarProtocolo(NotaFiscal& nota, const std::string& XMLprotNFe);
  void SalvarNota(NotaFiscal& nota);
  // A file prefix taken from the server's text is used only when it is exactly
  // `digitos` digits; otherwise the log says why no file is written.
  bool PrefixoSeguro(const std::string& valor, size_t digitos, const std::string& oQue);
  // The same for a text of one of several lengths (a CNPJ or a CPF).
  bool NomeSeguro(const std::string& valor, std::initializer_list<size_t> tamanhos, const std::string& oQue);
  // The national environment's address of a service ("AN" in the services table).
  void DefinirURLNacional(TLayOut layout);
  // Sending a batch and reading its receipt: the documents' version, not the
  // configured one, decides the SOAP header.
  void AjustarCabecalhoDoLote(TfscVersaoDF versao);
  // The same two services: model, state and environment of the batch's first
  // document decide the address; `autorizacao` or `recepcao` is the layout, as
  // the state authorises documents one by one or by batch.
  void DefinirURLDoLote(TNotasFiscais& notas, TfscVersaoDF versao, TLayOut autorizacao, TLayOut recepcao,
                        TfscTipoAmbiente& tpAmb);
  // The namespace and action of a receipt query, by layout and batch version.
  void DefinirServicoEActionDoRecibo(TfscVersaoDF versao);

  TOrvaNFe& FPOrvaNFe;
  TConfiguracoesNFe& FPConfiguracoesNFe;
  TSSLType FOldSSLType = LT_all;
  std::string FOldHeaderElement;
  TStatusOrvaNFe FPStatus = stIdle;
  TLayOut FPLayout = LayNfeStatusServico;
  // The environment this call's request was sent to, set with its data.
  TfscTipoAmbiente FPAmbienteDoPedido = taHomologacao;
};

// One batch of signed documents for authorisation.
class TNFeRecepcao : public TNFeWebService {
 public:
  TNFeRecepcao(TOrvaNFe& AOwner, TNotasFiscais& ANotasFiscais);
  std::string ClassName() const override { return "TNFeRecepcao"; }
  void Clear() override;

  std::string Recibo() const;
  const std::string& versao() const { return Fversao; }
  TfscTipoAmbiente TpAmb() const { return FTpAmb; }
  const std::string& verAplic() const { return FverAplic; }
  int cStat() const { return FcStat; }
  int cUF() const { return FcUF; }
  const std::string& xMotivo() const { return FxMotivo; }
  TDateTime dhRecbto() const { return FdhRecbto; }
  int TMed() const { return FTMed; }
  std::string Lote() const;
  void SetLote(const std::string& AValue) { FLote = AValue; }
  bool Sincrono = false;
  bool Zipado = false;
  // Keys of listed documents that stay out of the batch: the authority has
  // settled them already. Cleared by Clear.
  std::set<std::string> ChavesForaDoLote;
  // The synchronous answer as read: its protocol tells which key was refused.
  const TRetConsSitNFe& NFeRetornoSincrono() const { return *FNFeRetornoSincrono; }
  // The authority refused the batch as a whole (452 and the like): no document
  // was processed, none was authorised or refused.
  bool LoteRecusado() const { return FLoteRecusado; }

 protected:
  void PrepararServico() override;
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  // Each document of the batch is kept as it goes out, until an answer settles it.
  void TransmitirEnvelope() override;
  bool TratarResposta() override;
  void GravarArquivosResposta() override;
  std::string MontarMsgLog() override;
  std::string MontarPrefixoArquivo() override;
  std::string MontarMarcaDoEnvio() override;

 private:
  bool lerSincrono(const std::string& texto);
  // A batch the authority refused as a whole authorised none of its documents.
  void descartarCopiasDoLote();

  std::vector<std::string> FChavesDoLote;
  bool FLoteRecusado = false;

  std::string FLote, FRecibo;
  TNotasFiscais& FNotasFiscais;
  std::string Fversao;
  TfscTipoAmbiente FTpAmb = taProducao;
  std::string FverAplic;
  int FcStat = 0, FcUF = 0;
  std::string FxMotivo;
  TDateTime FdhRecbto = 0;
  int FTMed = 0;
  TfscVersaoDF FVersaoDF = ve400;
  std::unique_ptr<TRetConsSitNFe> FNFeRetornoSincrono;
  std::unique_ptr<TretEnvNFe> FNFeRetorno;
};

// What the receipt polling and the single receipt query share: the consReciNFe
// request for a receipt, its address by the batch's layout version, and the
// answer read into the fields below.
class TNFeConsultaDeRecibo : public TNFeWebService {
 public:
  TNFeConsultaDeRecibo(TOrvaNFe& AOwner, TNotasFiscais& ANotasFiscais);

  void SetRecibo(const std::string& AValue) { FRecibo = AValue; }
  const std::string& versao() const { return Fversao; }
  TfscTipoAmbiente TpAmb() const { return FTpAmb; }
  const std::string& verAplic() const { return FverAplic; }
  int cStat() const { return FcStat; }
  int cUF() const { return FcUF; }
  const std::string& xMotivo() const { return FxMotivo; }
  int cMsg() const { return FcMsg; }
  const std::string& xMsg() const { return FxMsg; }
  const TRetConsReciNFe& NFeRetorno() const { return *FNFeRetorno; }

 protected:
  // Empties the answer's fields; the status and file names are the caller's.
  void LimparRetorno();
  void PrepararServico() override;
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  // Reads the answer into the fields.
  void LerRetorno();

  std::string FRecibo;
  TNotasFiscais& FNotasFiscais;
  std::string Fversao;
  TfscTipoAmbiente FTpAmb = taProducao;
  std::string FverAplic;
  int FcStat = 0, FcUF = 0;
  std::string FxMotivo;
  int FcMsg = 0;
  std::string FxMsg;
  TfscVersaoDF FVersaoDF = ve400;
  std::unique_ptr<TRetConsReciNFe> FNFeRetorno;
};

// The polling of a batch receipt until the authority has processed the batch.
class TNFeRetRecepcao : public TNFeConsultaDeRecibo {
 public:
  TNFeRetRecepcao(TOrvaNFe& AOwner, TNotasFiscais& ANotasFiscais);
  std::string ClassName() const override { return "TNFeRetRecepcao"; }
  void Clear() override;
  // Waits, polls while the batch is in processing, attaches the protocols.
  bool Executar() override;

  std::string Recibo() const;
  std::string Protocolo, ChaveNFe;
  // A key settled by a consultation instead of a poll reads as if polled.
  void AssumirSituacao(const std::string& AChave, const std::string& AProtocolo, int AcStat,
                       const std::string& AxMotivo);

  // The pause between polls, in milliseconds; tests put a recorder here.
  std::function<void(unsigned)> Dormir;

 protected:
  bool TratarResposta() override;
  void EncerrarServico() override;
  void GravarArquivosEnvio() override;
  void GravarArquivosResposta() override;
  std::string MontarMsgLog() override;
  std::string MontarPrefixoArquivo() override;

 private:
  bool AnexarProtocolos();
};

// One query of a batch receipt: no wait, no polling, nothing attached.
class TNFeRecibo : public TNFeConsultaDeRecibo {
 public:
  TNFeRecibo(TOrvaNFe& AOwner, TNotasFiscais& ANotasFiscais);
  std::string ClassName() const override { return "TNFeRecibo"; }
  void Clear() override;

  const std::string& Recibo() const { return FRecibo; }

 protected:
  bool TratarResposta() override;
  std::string MontarMsgLog() override;
};

// The situation of one document by its access key; a loaded document with that
// key is brought up to date (protocol attached, cancellation when so set) and saved.
class TNFeConsulta : public TNFeWebService {
 public:
  TNFeConsulta(TOrvaNFe& AOwner, TNotasFiscais& ANotasFiscais);
  std::string ClassName() const override { return "TNFeConsulta"; }
  void Clear() override;

  const std::string& NFeChave() const { return FNFeChave; }
  // The digits of the value must form a valid access key.
  void SetNFeChave(const std::string& AValue);
  const std::string& Protocolo() const { return FProtocolo; }
  TDateTime DhRecbto() const { return FDhRecbto; }
  const std::string& XMotivo() const { return FXMotivo; }
  const std::string& versao() const { return Fversao; }
  TfscTipoAmbiente TpAmb() const { return FTpAmb; }
  const std::string& verAplic() const { return FverAplic; }
  int cStat() const { return FcStat; }
  int cUF() const { return FcUF; }
  const std::string& RetNFeDFe() const { return FRetNFeDFe; }
  // The answer as read: its protocol, old-style cancellation and events.
  const TRetConsSitNFe& RetConsSitNFe() const { return *FRetorno; }
  const TProcNFe& protNFe() const { return FRetorno->protNFe; }
  const TRetCancNFe& retCancNFe() const { return FRetorno->retCancNFe; }
  const TRetEventoNFeCollection& procEventoNFe() const { return FRetorno->procEventoNFe; }
  // The infEvento of the authority's answer to the event of this key, type and
  // sequence, when the last consultation showed it registered (135, 136 or
  // 155); "" when it showed none. `evento` receives the signed evento the
  // consultation carried with it ("" when none).
  std::string RegistroDeEvento(const std::string& chave, TfscTpEvento tipo, int nSeqEvento,
                               std::string& evento) const;

 protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  std::string MontarCUFSoap() override;
  bool TratarResposta() override;
  std::string MontarMsgLog() override;
  std::string MontarPrefixoArquivo() override;

 private:
  void atualizarNota(NotaFiscal& nota, bool resultado);

  std::string FNFeChave;
  TNotasFiscais& FNotasFiscais;
  std::string FProtocolo;
  TDateTime FDhRecbto = 0;
  std::string FXMotivo, Fversao;
  TfscTipoAmbiente FTpAmb = taProducao;
  std::string FverAplic;
  int FcStat = 0, FcUF = 0;
  std::string FRetNFeDFe;
  std::unique_ptr<TRetConsSitNFe> FRetorno;
};

// A batch of events (cancellation, correction letter, ...) about authorised
// documents: each event signed apart, each registration attached to its own
// event and saved as procEventoNFe.
class TNFeEnvEvento : public TNFeWebService {
 public:
  TNFeEnvEvento(TOrvaNFe& AOwner, TEventoNFe& AEvento);
  std::string ClassName() const override { return "TNFeEnvEvento"; }
  void Clear() override;

  int idLote = 0;
  int cStat() const { return FcStat; }
  const std::string& xMotivo() const { return FxMotivo; }
  TfscTipoAmbiente TpAmb() const { return FTpAmb; }
  const TRetEventoNFe& EventoRetorno() const { return *FEventoRetorno; }

  // The signed event of a key, kept from just before it goes out until an
  // answer settles it: an event whose answer was lost may have been
  // registered all the same. PathSalvar/EventoPendente/<key>-<type>-<sequence>-eve.xml.
  TCopiasDeEnvio CopiasDeEvento(const TInfEvento& AEvento) const;
  // Settles the events of the list from registrations the authority showed
  // elsewhere (a consultation of the key), as if its answer had said so: for
  // event i, `registros[i]` is the infEvento of the authority's retEvento (""
  // keeps the answer that came for it) and `eventos[i]` the signed evento
  // registered ("" for the one just sent). Status, protocol and the
  // procEventoNFe file follow as from an answer.
  void AssumirRegistros(const std::vector<std::string>& eventos, const std::vector<std::string>& registros);

 protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  void TransmitirEnvelope() override;
  void GravarArquivosEnvio() override;
  void GravarArquivosResposta() override;
  bool TratarResposta() override;
  std::string MontarMsgLog() override;
  std::string MontarPrefixoArquivo() override;
  std::string MontarMarcaDoEnvio() override;

 private:
  void gravarNaPastaDeEventos(const std::string& stem, const std::string& documento, const std::string& envelope);
  // The position in the answer of the result of the event, -1 when it has none.
  int resultadoDoEvento(const TInfEvento& ev) const;

  TEventoNFe& FEvento;
  // AssumirRegistros is reading the answer it built, not the authority's.
  bool FAssumindoRegistros = false;
  int FcStat = 0;
  std::string FxMotivo;
  TfscTipoAmbiente FTpAmb = taProducao;
  std::string FCNPJ;
  std::unique_ptr<TRetEventoNFe> FEventoRetorno;
};

// The voiding of a range of numbers never issued; the signed request and the
// answer become the ProcInutNFe document.
class TNFeInutilizacao : public TNFeWebService {
 public:
  explicit TNFeInutilizacao(TOrvaNFe& AOwner);
  std::string ClassName() const override { return "TNFeInutilizacao"; }
  void Clear() override;

  std::string ID, Protocolo, CNPJ, NomeArquivo;
  int Modelo = 0, Serie = 0, Ano = 0, NumeroInicial = 0, NumeroFinal = 0;
  const std::string& Justificativa() const { return FJustificativa; }
  // Trimmed; refused when empty or shorter than 15 characters.
  void SetJustificativa(const std::string& AValue);
  const std::string& versao() const { return Fversao; }
  TfscTipoAmbiente TpAmb() const { return FTpAmb; }
  const std::string& verAplic() const { return FverAplic; }
  int cStat() const { return FcStat; }
  const std::string& xMotivo() const { return FxMotivo; }
  int cUF() const { return FcUF; }
  TDateTime dhRecbto() const { return FdhRecbto; }
  const std::string& XML_ProcInutNFe() const { return FXML_ProcInutNFe; }

 protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  void GravarArquivosEnvio() override;
  void GravarArquivosResposta() override;
  bool TratarResposta() override;
  std::string MontarMsgLog() override;
  std::string MontarPrefixoArquivo() override;

 private:
  std::string pastaInutilizacao();

  std::string FJustificativa, Fversao;
  TfscTipoAmbiente FTpAmb = taProducao;
  std::string FverAplic;
  int FcStat = 0;
  std::string FxMotivo;
  int FcUF = 0;
  TDateTime FdhRecbto = 0;
  std::string FXML_ProcInutNFe;
};

// Whether the authority's services are working; its average time can become
// the first wait of the receipt polling.
class TNFeStatusServico : public TNFeWebService {
 public:
  explicit TNFeStatusServico(TOrvaNFe& AOwner);
  std::string ClassName() const override { return "TNFeStatusServico"; }
  void Clear() override;

  const std::string& versao() const { return Fversao; }
  TfscTipoAmbiente tpAmb() const { return FtpAmb; }
  const std::string& verAplic() const { return FverAplic; }
  int cStat() const { return FcStat; }
  const std::string& xMotivo() const { return FxMotivo; }
  int cUF() const { return FcUF; }
  TDateTime dhRecbto() const { return FdhRecbto; }
  int TMed() const { return FTMed; }
  TDateTime dhRetorno() const { return FdhRetorno; }
  const std::string& xObs() const { return FxObs; }

 protected:
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  std::string MontarMsgLog() override;
  std::string MontarMsgErro(const std::exception&) override;

 private:
  std::string Fversao;
  TfscTipoAmbiente FtpAmb = taProducao;
  std::string FverAplic;
  int FcStat = 0;
  std::string FxMotivo;
  int FcUF = 0;
  TDateTime FdhRecbto = 0;
  int FTMed = 0;
  TDateTime FdhRetorno = 0;
  std::string FxObs;
};

// The taxpayer registry of a state, by CNPJ, CPF or state registration.
class TNFeConsultaCadastro : public TNFeWebService {
 public:
  explicit TNFeConsultaCadastro(TOrvaNFe& AOwner);
  std::string ClassName() const override { return "TNFeConsultaCadastro"; }
  void Clear() override;

  const std::string& versao() const { return Fversao; }
  const std::string& verAplic() const { return FverAplic; }
  int cStat() const { return FcStat; }
  const std::string& xMotivo() const { return FxMotivo; }
  TDateTime DhCons() const { return FdhCons; }
  int cUF() const { return FcUF; }
  const TRetConsCad& RetConsCad() const { return *FRetConsCad; }
  std::string UF;
  const std::string& IE() const { return FIE; }
  const std::string& CNPJ() const { return FCNPJ; }
  const std::string& CPF() const { return FCPF; }
  // A value given clears the other two: the registry is asked by one of them.
  void SetIE(const std::string& AValue);
  void SetCNPJ(const std::string& AValue);
  void SetCPF(const std::string& AValue);

 protected:
  void PrepararServico() override;
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  std::string MontarCUFSoap() override;
  bool TratarResposta() override;
  void EncerrarServico() override;
  std::string MontarMsgLog() override;

 private:
  std::string FOldBodyElement, Fversao, FverAplic;
  int FcStat = 0;
  std::string FxMotivo, FIE, FCNPJ, FCPF;
  int FcUF = 0;
  TDateTime FdhCons = 0;
  std::unique_ptr<TRetConsCad> FRetConsCad;
};

}  // namespace talvora::fiscal
