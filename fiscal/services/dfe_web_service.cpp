#include "fiscal/services/dfe_web_service.h"

#include <atomic>
#include <cstdio>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/document/fiscal_util.h"
#include "fiscal/document/gerador.h"
#include "fiscal/services/dfe_ssl.h"
#include "fiscal/services/orva_dfe.h"
#include "fiscal/services/soap_texto.h"
#include "fiscal/services/ssl_xmlsign_libxml2.h"
#include "platform/datetime.h"
#include "platform/number_format.h"
#include "platform/show_message.h"
#include "platform/text.h"
#include "platform/unicode.h"
#include "platform/xml_declaracao.h"

namespace talvora::fiscal {

namespace {

bool contemAssinatura(const std::string& xml) { return asciiLower(xml).find("<signature") != std::string::npos; }

// How much of an answer that is no SOAP an error quotes.
constexpr size_t kInicioCitado = 400;

// Whether the answer's first element is a SOAP envelope (any prefix), past the
// XML declaration, comments and blanks.
bool respostaSoap(std::string_view r) {
  size_t i = 0;
  while ((i = r.find('<', i)) != std::string_view::npos && i + 1 < r.size() && (r[i + 1] == '?' || r[i + 1] == '!'))
    i = r.find('>', i);
  if (i == std::string_view::npos) return false;
  std::string_view nome = r.substr(i + 1, r.find_first_of(" \t\r\n/>", i + 1) - (i + 1));
  if (const size_t doisPontos = nome.find(':'); doisPontos != std::string_view::npos)
    nome.remove_prefix(doisPontos + 1);
  return nome == "Envelope";
}

// The answer as an error quotes it: a SOAP answer whole (its fault says what
// went wrong); anything else, such as a proxy's or a maintenance page of
// hundreds of kilobytes, by its beginning and its size, so that neither the
// message nor the log carries the whole page.
std::string citarResposta(const std::string& r) {
  if (respostaSoap(r) || utf8Length(r) <= kInicioCitado) return r;
  return utf8Left(r, kInicioCitado) + "\r\n[…] (resposta de " + FormatFloat("#,##0", static_cast<double>(r.size())) +
         " bytes, não SOAP: mostrado só o início)";
}

}  // namespace

TDFeWebService::TDFeWebService(TOrvaDFe& AOwner)
    : FPDFeOwner(AOwner),
      FPConfiguracoes(AOwner.Configuracoes()),
      FPSoapVersion("soap12"),
      FPSoapEnvelopeAtributtes(
          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
          "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\""),
      FPHeaderElement("nfeCabecMsg"),
      FPBodyElement("nfeDadosMsg") {
  TDFeWebService::Clear();
}

void TDFeWebService::Clear() {
  FPDadosMsg.clear();
  FPRetornoWS.clear();
  FPRetWS.clear();
  FPMsg.clear();
}

bool TDFeWebService::Executar() {
  bool resultado = false;
  if (FPDFeOwner.AntesDeCadaChamada) FPDFeOwner.AntesDeCadaChamada();
  RegistrarLog("Inicio " + ClassName(), false);
  PrepararServico();
  try {
    DefinirDadosMsg();
    FPMarcaDoEnvio = MontarMarcaDoEnvio();
    MontarEnvelopeSoap();
    GravarArquivosEnvio();
    try {
      TransmitirEnvelope();
      resultado = TratarResposta();
      RegistrarLog(MontarMsgLog(), true);
      GravarArquivosResposta();
    } catch (const EOrvaDFeChamadaSemResposta& e) {
      // As raised: the caller tells a request that may have left from one
      // that never did, and the shop reads the transport's end in its words.
      // An answer refused has its own line in the log already.
      if (!dynamic_cast<const EOrvaDFeRespostaRecusada*>(&e))
        RegistrarLog("ERRO: " + MontarMsgErro(e) + "\r\n" + e.what(), false);
      throw;
    } catch (const std::exception& e) {
      resultado = false;
      LevantarExcecao(MontarMsgErro(e), &e);
    }
  } catch (...) {
    EncerrarServico();
    throw;
  }
  EncerrarServico();
  return resultado;
}

void TDFeWebService::RegistrarLog(const std::string& Msg, bool Exibir) {
  if (Msg.empty()) return;
  bool tratado = false;
  FPDFeOwner.FazerLog(Msg, tratado);
  if (!tratado && Exibir && FPConfiguracoes.WebServices().Visualizar) ShowMessage(Msg);
}

void TDFeWebService::LevantarExcecao(const std::string& Msg, const std::exception* E) {
  FPDFeOwner.GerarException(Msg, E);
}

void TDFeWebService::PrepararServico() {
  Clear();
  DefinirURL();
  if (FPURL.empty()) LevantarExcecao("URL não definida para: " + ClassName());
  DefinirServicoEAction();
  if (FPServico.empty()) LevantarExcecao("Servico não definido para: " + ClassName());
  if (FPSoapAction.empty()) LevantarExcecao("SoapAction não definido para: " + ClassName());
  // The services table writes "*" for services that take no action.
  if (FPSoapAction == "*") FPSoapAction.clear();
}

void TDFeWebService::DefinirServicoEAction() {
  FPServico.clear();
  FPSoapAction.clear();
  LevantarExcecao("DefinirServicoEAction não implementado para: " + ClassName());
}

void TDFeWebService::DefinirURL() { LevantarExcecao("DefinirURL não implementado para: " + ClassName()); }

void TDFeWebService::DefinirDadosMsg() {
  FPDadosMsg.clear();
  LevantarExcecao("DefinirDadosMsg não implementado para: " + ClassName());
}

void TDFeWebService::MontarEnvelopeSoap() {
  const std::string& p = FPSoapVersion;
  auto abre = [this](const std::string& elemento) { return "<" + elemento + " xmlns=\"" + FPServico + "\">"; };
  std::string e = "<" + p + ":Envelope " + FPSoapEnvelopeAtributtes + ">";
  if (!FPHeaderElement.empty())
    e += "<" + p + ":Header>" + abre(FPHeaderElement) + MontarCabecalhoSoap() + "</" + FPHeaderElement + "></" + p +
         ":Header>";
  e += "<" + p + ":Body>" + abre(FPBodyElement) + FPDadosMsg + "</" + FPBodyElement + "></" + p + ":Body>";
  e += "</" + p + ":Envelope>";
  FPEnvelopeSoap = std::move(e);
}

void TDFeWebService::GravarPar(const std::string& Stem, const std::string& Documento, const std::string& Envelope,
                               bool RespostaUtf8) {
  if (Stem.empty()) return;
  const std::string prefixo = MontarPrefixoArquivo() + FPMarcaDoEnvio + "-" + Stem;
  if (FPConfiguracoes.Geral().Salvar)
    FPDFeOwner.Gravar(prefixo + ".xml", Documento, "", RespostaUtf8 || contemAssinatura(Documento));
  if (FPConfiguracoes.WebServices().Salvar)
    FPDFeOwner.Gravar(prefixo + "-soap.xml", Envelope, "", RespostaUtf8 || contemAssinatura(Envelope));
}

void TDFeWebService::GravarArquivosEnvio() { GravarPar(FPArqEnv, FPDadosMsg, FPEnvelopeSoap, false); }

void TDFeWebService::GravarArquivosResposta() { GravarPar(FPArqResp, FPRetWS, FPRetornoWS, true); }

void TDFeWebService::TransmitirEnvelope() {
  FPRetWS.clear();
  FPRetornoWS.clear();

  // Outside the retry loop: an expired certificate does not get better by retrying.
  const TCertificadosConf& cert = FPConfiguracoes.Certificados();
  TDFeSSL& ssl = *FPDFeOwner.SSL();
  if ((!cert.NumeroSerie().empty() || !cert.DadosPFX().empty() || !cert.ArquivoPFX().empty()) &&
      cert.VerificarValidade) {
    const TDateTime vencimento = ssl.CertDataVenc();
    if (Now() > vencimento)
      throw EOrvaDFeNaoEnviado("Data de Validade do Certificado já expirou: " +
                               FormatDateTime("dd/mm/yyyy", vencimento));
  }

  // A signed envelope is the signer's UTF-8 already and must stay byte for byte.
  if ((FPMimeType.empty() || asciiLower(FPMimeType).find("xml") != std::string::npos) &&
      !contemAssinatura(FPEnvelopeSoap))
    FPEnvelopeSoap = XmlParaUtf8ComDeclaracao(FPEnvelopeSoap);

  if (!FPDFeOwner.OnTransmit && ssl.IgnorarCertificadoServidor)
    RegistrarLog("ATENÇÃO: certificado do servidor não verificado (IgnorarCertificadoServidor): " + FPURL, false);

  bool retentar = true;
  while (retentar) {
    retentar = false;
    bool tratado = false;
    FPRetWS.clear();
    FPRetornoWS.clear();
    int codigoHttp = 0;
    int codigoInterno = 0;
    try {
      if (FPDFeOwner.OnTransmit) {
        FPDFeOwner.OnTransmit(FPEnvelopeSoap, FPURL, FPSoapAction, FPMimeType, FPRetornoWS, codigoHttp, codigoInterno);
        // The owner's transport failed after taking the request: it may have left.
        if (codigoInterno != 0) {
          std::fprintf(stderr, "Falha na comunicação com a SEFAZ: Erro ao Transmitir (código %d, HTTP %d) para %s\n",
                       codigoInterno, codigoHttp, FPURL.c_str());
          throw EOrvaDFeSemResposta("A SEFAZ não respondeu: a comunicação falhou antes da resposta.");
        }
      } else {
        try {
          FPRetornoWS = ssl.Enviar(FPEnvelopeSoap, FPURL, FPSoapAction, FPMimeType);
        } catch (...) {
          codigoHttp = ssl.HTTPResultCode();
          codigoInterno = ssl.InternalErrorCode();
          throw;
        }
        codigoHttp = ssl.HTTPResultCode();
        codigoInterno = ssl.InternalErrorCode();
      }
    } catch (const std::exception&) {
      if (FPDFeOwner.OnTransmitError)
        FPDFeOwner.OnTransmitError(codigoHttp, codigoInterno, FPURL, FPEnvelopeSoap, FPSoapAction, retentar, tratado);
      if (!retentar && !tratado) throw;
    }
  }
  ConferirRespostaXml();
}

void TDFeWebService::ConferirRespostaXml() {
  // Nothing is read from an answer before a real parser has taken it whole:
  // one that is not well-formed XML, or that declares a document type (which
  // SOAP forbids, and through which entities would come), is no answer. It is
  // neither read nor stored, and what the authority holds of the document is
  // asked for as if no answer had come.
  const std::string motivo = MotivoXmlMalformado(FPRetornoWS);
  if (!motivo.empty())
    RecusarResposta(motivo.starts_with("DOCTYPE")
                        ? "declaração de tipo de documento (DOCTYPE) ou de entidade (ENTITY): " + motivo
                        : "XML malformado: " + motivo,
                    kRespostaForaDoPadrao);
  // A SOAP Fault is the call failing, whatever it carries in its detail: the
  // request may have reached the authority, and nothing of it is read.
  const TCorpoSoap corpo = LerCorpoSoap(FPRetornoWS);
  if (corpo.falha) {
    const std::string texto = "Falha SOAP de " + FPURL + " (" + ClassName() + "): " + citarResposta(FPRetornoWS);
    std::fprintf(stderr, "%s\n", texto.c_str());
    RegistrarLog(texto, false);
    throw EOrvaDFeSemResposta("A SEFAZ não respondeu: o servidor devolveu uma falha no lugar da resposta.");
  }
  // One request, one answer: a body of two results answers with neither.
  if (corpo.resultados > 1)
    RecusarResposta(std::to_string(corpo.resultados) + " resultados no corpo SOAP", kRespostaDuplicada);
}

void TDFeWebService::RecusarResposta(const std::string& AMotivo, const std::string& AOQue) {
  const std::string registro = "Resposta recusada de " + FPURL + " (" + ClassName() + "): " + AMotivo;
  std::fprintf(stderr, "%s\n", registro.c_str());
  RegistrarLog(registro + "\r\nResposta: " + citarResposta(FPRetornoWS), false);
  const std::string servidor = DecomporEnderecoUrl(FPURL).Host;
  throw EOrvaDFeRespostaRecusada("A SEFAZ não respondeu a este pedido: o servidor " +
                                 (servidor.empty() ? FPURL : servidor) + " devolveu " + AOQue +
                                 ", e nada dela foi aceito.");
}

bool TDFeWebService::TratarResposta() {
  LevantarExcecao("TratarResposta não implementado para: " + ClassName());
  return false;
}

void TDFeWebService::ConferirRetornoVazio() {
  if (!FPRetWS.empty()) return;
  RecusarResposta(FPRetornoWS.empty() ? "resposta vazia" : "sem o elemento de resultado do serviço",
                  kRespostaForaDoPadrao);
}

std::string TDFeWebService::MontarPrefixoWsdl() { return FPDFeOwner.GetNameSpaceURI() + "/wsdl/"; }

void TDFeWebService::AssinarDadosMsg(const std::string& ConteudoXML, const std::string& docElement,
                                     const std::string& infElement, const std::string& MsgErro,
                                     const std::string& SignatureNode, const std::string& SelectionNamespaces,
                                     const std::string& IdSignature) {
  try {
    FPDadosMsg = FPDFeOwner.SSL()->Assinar(ConteudoXML, docElement, infElement, SignatureNode, SelectionNamespaces,
                                           IdSignature, "");
  } catch (const std::exception& e) {
    std::string texto = MsgErro;
    if (!texto.empty()) texto += "\r\n";
    LevantarExcecao(texto + e.what());
  }
}

std::string TDFeWebService::MontarCabecalhoSoap() { return MontarCUFSoap() + GerarVersaoDadosSoap(); }

std::string TDFeWebService::GerarVersaoDadosSoap() {
  LevantarExcecao("GerarVersaoDadosSoap não implementado para: " + ClassName());
  return {};
}

std::string TDFeWebService::MontarCUFSoap() {
  return "<cUF>" + std::to_string(FPConfiguracoes.WebServices().UFCodigo()) + "</cUF>";
}

std::string TDFeWebService::MontarPrefixoArquivo() { return FormatDateTime("yyyymmddhhnnss", Now()); }

std::string TDFeWebService::MarcaUnica(const std::string& quem) {
  static std::atomic<unsigned> envios{0};
  return (quem.empty() ? std::string() : "-" + quem) + "-" + FormatDateTime("yyyymmddhhnnss", Now()) + "-" +
         std::to_string(++envios);
}

void TDFeWebService::ConfigurarGerador(TGeradorOpcoes& opcoes) const {
  const TGeralConf& geral = FPConfiguracoes.Geral();
  opcoes.FormatoAlerta = geral.FormatoAlerta();
  opcoes.RetirarAcentos = geral.RetirarAcentos;
  opcoes.RetirarEspacos = geral.RetirarEspacos;
  opcoes.IdentarXML = geral.IdentarXML;
  opcoes.QuebraLinha = FPConfiguracoes.WebServices().QuebradeLinha;
  TimeZoneConf().Assign(FPConfiguracoes.WebServices().TimeZoneConf);
}

}  // namespace talvora::fiscal
