// The base of every call to a tax authority's web service: one run of Executar
// prepares the address and action, builds the request document, wraps it in a
// SOAP 1.2 envelope, saves the request files, checks the certificate's expiry,
// transmits (through the security facade or the owner's OnTransmit, with the
// owner's OnTransmitError deciding on retries), cuts the answer out, logs, saves
// the answer files and restores state. Each service overrides the steps it needs.
#pragma once

#include <exception>
#include <string>

namespace talvora::fiscal {

class TOrvaDFe;
class TConfiguracoes;
class TGeradorOpcoes;

// What an answer refused as no answer was, in the shop's words.
inline constexpr const char* kRespostaForaDoPadrao = "uma resposta fora do padrão da SEFAZ";
inline constexpr const char* kRespostaDeOutroDocumento = "a resposta de outro documento";
inline constexpr const char* kRespostaDeOutroEvento = "a resposta de outro evento";
inline constexpr const char* kRespostaDeOutraFaixa = "a resposta de outra faixa de números";
inline constexpr const char* kRespostaDeOutroAmbiente = "a resposta do outro ambiente (produção ou homologação)";
inline constexpr const char* kRespostaDuplicada = "mais de uma resposta para o mesmo pedido";

class TDFeWebService {
 public:
  explicit TDFeWebService(TOrvaDFe& AOwner);
  virtual ~TDFeWebService() = default;
  TDFeWebService(const TDFeWebService&) = delete;
  TDFeWebService& operator=(const TDFeWebService&) = delete;

  virtual std::string ClassName() const { return "TDFeWebService"; }

  const std::string& SoapVersion() const { return FPSoapVersion; }
  const std::string& SoapEnvelopeAtributtes() const { return FPSoapEnvelopeAtributtes; }
  const std::string& HeaderElement() const { return FPHeaderElement; }
  const std::string& BodyElement() const { return FPBodyElement; }
  const std::string& Servico() const { return FPServico; }
  const std::string& SoapAction() const { return FPSoapAction; }
  const std::string& MimeType() const { return FPMimeType; }
  const std::string& URL() const { return FPURL; }
  const std::string& VersaoServico() const { return FPVersaoServico; }
  const std::string& CabMsg() const { return FPCabMsg; }
  const std::string& DadosMsg() const { return FPDadosMsg; }
  const std::string& EnvelopeSoap() const { return FPEnvelopeSoap; }
  const std::string& RetornoWS() const { return FPRetornoWS; }
  const std::string& RetWS() const { return FPRetWS; }
  const std::string& Msg() const { return FPMsg; }
  const std::string& ArqEnv() const { return FPArqEnv; }
  const std::string& ArqResp() const { return FPArqResp; }

  // Resets what one call leaves behind.
  virtual void Clear();
  // One call; what TratarResposta returned, or false after a failure that the
  // owner's log hook took instead of raising.
  virtual bool Executar();

  // The owner's settings into the options of a document writer; the shared
  // time-zone setting becomes the web services' one.
  void ConfigurarGerador(TGeradorOpcoes& opcoes) const;

 protected:
  virtual void RegistrarLog(const std::string& Msg, bool Exibir = false);
  // Raises the owner's exception with the message (and the cause's after CR LF),
  // unless the owner's log hook takes it.
  virtual void LevantarExcecao(const std::string& Msg, const std::exception* E = nullptr);
  virtual void PrepararServico();
  virtual void DefinirServicoEAction();
  virtual void DefinirURL();
  virtual void DefinirDadosMsg();
  // The integrator's parameters; no integrator is ever linked here, so nothing.
  virtual void DefinirParametrosIntegrador() {}
  virtual void MontarEnvelopeSoap();
  virtual void GravarArquivosEnvio();
  virtual void TransmitirEnvelope();
  // Refuses an answer that is not one well-formed XML document without a DTD.
  void ConferirRespostaXml();
  // Refuses the answer of this call as no answer (EOrvaDFeRespostaRecusada):
  // `AMotivo`, with the answer's beginning, goes to the log; the shop reads
  // that the authority's server sent `AOQue` (kRespostaForaDoPadrao and the
  // like) and that nothing of it was taken.
  [[noreturn]] void RecusarResposta(const std::string& AMotivo, const std::string& AOQue);
  virtual bool TratarResposta();
  virtual void GravarArquivosResposta();
  virtual void EncerrarServico() {}
  virtual void ConferirRetornoVazio();
  virtual std::string MontarPrefixoWsdl();
  virtual void AssinarDadosMsg(const std::string& ConteudoXML, const std::string& docElement,
                               const std::string& infElement, const std::string& MsgErro,
                               const std::string& SignatureNode = "", const std::string& SelectionNamespaces = "",
                               const std::string& IdSignature = "");
  virtual std::string MontarMsgLog() { return {}; }
  virtual std::string MontarMsgErro(const std::exception&) { return {}; }
  virtual std::string MontarCabecalhoSoap();
  virtual std::string GerarVersaoDadosSoap();
  virtual std::string MontarCUFSoap();
  virtual std::string MontarPrefixoArquivo();
  // What sets one call's request and answer files apart from those of every
  // other call with the same prefix, put between the prefix and the file's
  // own name; "" when the prefix alone names the call. Asked once per call,
  // once the request is built.
  virtual std::string MontarMarcaDoEnvio() { return {}; }
  // "-" + `quem` + "-" + the date and time as yyyymmddhhnnss + "-" + a number
  // this program never gave before: the marks of a batch or an event, which
  // go out under the same prefix for every sale.
  static std::string MarcaUnica(const std::string& quem);

  TOrvaDFe& FPDFeOwner;
  TConfiguracoes& FPConfiguracoes;

  std::string FPSoapVersion;
  std::string FPSoapEnvelopeAtributtes;
  std::string FPHeaderElement;
  std::string FPBodyElement;
  std::string FPCabMsg;
  std::string FPDadosMsg;
  std::string FPEnvelopeSoap;
  std::string FPRetornoWS;
  std::string FPRetWS;
  std::string FPMsg;
  std::string FPURL;
  std::string FPVersaoServico;
  std::string FPArqEnv;
  std::string FPArqResp;
  std::string FPServico;
  std::string FPSoapAction;
  std::string FPMimeType;
  // The mark of the call under way (see MontarMarcaDoEnvio).
  std::string FPMarcaDoEnvio;

 private:
  void GravarPar(const std::string& Stem, const std::string& Documento, const std::string& Envelope,
                 bool RespostaUtf8);
};

}  // namespace talvora::fiscal
