/*
 * Sends a request through a request object kept for the adapter's life and turns any outcome other
 * than HTTP 200 to 202 into an exception. Enviar copies the settings with ConfigurarHTTP, runs the
 * exchange and, on failure, hands the request object's last result to LevantarFalhaDeEnvio. That
 * function logs the technical text and picks the exception by what failed and, for a time-out or a
 * drop, by whether the connection already stood. The result and both codes are read back after
 * Execute, so no other exchange may run on the object in between.
 */
#include "fiscal/services/ssl_http_winhttp.h"

#include <cstdio>
#include <stdexcept>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/services/configuracoes.h"
#include "fiscal/services/soap_texto.h"
#include "platform/text.h"

namespace talvora::fiscal {

std::string TextoErroInterno(int internalErrorCode, int httpResultCode, const std::string& url,
                             const std::string& causa) {
  return "Erro Interno: " + std::to_string(internalErrorCode) + "\r\nErro HTTP: " + std::to_string(httpResultCode) +
         "\r\nURL: " + url + "\r\n" + causa;
}

// The order of the tests decides the message: the address first, then the card's own text, then
// the failure code.
void LevantarFalhaDeEnvio(const http::ResultadoPost& r, const std::string& url, const std::string& textoInterno) {
  using http::Falha;
  // CRLF is replaced before a lone LF; the other order would leave a CR in front of each
  // separator. "a\r\nb" is logged as "a | b", so one failure stays on one log line.
  std::fprintf(stderr, "Falha na comunicação com a SEFAZ: %s\n",
               replaceAll(replaceAll(trim(textoInterno), "\r\n", " | "), "\n", " | ").c_str());
  const std::string host = DecomporEnderecoUrl(url).Host;
  const std::string servidor = "O servidor da SEFAZ" + (host.empty() ? std::string() : " " + host);
  const std::string nada = ": nada foi enviado.";
  if (!asciiLower(url).starts_with("https:"))
    throw EOrvaDFeConfiguracao("O endereço do serviço da SEFAZ (" + url + ") não é seguro (https)" + nada);
  // Before the connection stood (the secure channel included) not a byte of
  // the request could leave.
  const bool antesDoEnvio = r.fase == http::Fase::Conexao;
  // A card that could not sign the handshake says why in its own words.
  if (!r.cartao.empty()) throw EOrvaDFeSemConexao(r.cartao + ". Nada foi enviado.");
  // Outra is the one case that breaks; it ends at the two throws below the switch, which again
  // split on the phase.
  switch (r.falha) {
    // The transport succeeded here and Enviar refused the status: 302 takes the first message, 404
    // or 500 the second.
    case Falha::Nenhuma:
      if (r.status >= 300 && r.status < 400)
        throw EOrvaDFeSemResposta("A SEFAZ não respondeu: o servidor mandou o pedido para outro endereço, que não "
                                  "foi seguido.");
      throw EOrvaDFeSemResposta("A SEFAZ não respondeu: o servidor devolveu um erro no lugar da resposta.");
    case Falha::Resolucao:
      throw EOrvaDFeSemConexao(servidor + " não foi encontrado (confira a internet deste computador)" + nada);
    case Falha::Conexao: throw EOrvaDFeSemConexao(servidor + " não atendeu" + nada);
    case Falha::AutoridadeNaoConfiavel:
      throw EOrvaDFeConfiguracao(servidor +
                                 " apresentou um certificado de uma autoridade que este computador não reconhece" +
                                 nada + "\nInforme a cadeia de certificados da SEFAZ (ICP-Brasil) em \"" +
                                 kCampoCadeiaCA + "\" (Configurações > Config NFe/NFCe > Pastas).");
    case Falha::CertificadoRecusado:
      throw EOrvaDFeConfiguracao(servidor + " recusou o certificado digital da empresa (" + r.certificadoRecusado +
                                 ")" + nada +
                                 "\nConfira o certificado digital em Configurações > Config NFe/NFCe: ele precisa "
                                 "estar válido (nem vencido nem revogado) e ser o da empresa.");
    case Falha::CertificadoServidor:
      throw EOrvaDFeSemConexao(servidor +
                               " apresentou um certificado que não vale para ele (vencido ou de outro endereço): "
                               "este computador não confia nele, e nada foi enviado.");
    case Falha::Tls:
    case Falha::VersaoTls:
      throw EOrvaDFeSemConexao(servidor +
                               " não aceitou uma conexão segura atual (TLS 1.2 ou mais nova): este computador não "
                               "confia nele, e nada foi enviado.");
    // Time-outs and drops split on the phase: while connecting nothing has left, but later the
    // request may have arrived, so the exception must not claim that it was not sent.
    case Falha::TempoEsgotado:
      if (antesDoEnvio) throw EOrvaDFeSemConexao(servidor + " não atendeu a tempo" + nada);
      throw EOrvaDFeSemResposta("A SEFAZ não respondeu a tempo.");
    case Falha::Queda:
      if (antesDoEnvio) throw EOrvaDFeSemConexao(servidor + " encerrou a conexão antes do pedido" + nada);
      throw EOrvaDFeSemResposta("A SEFAZ não respondeu: a conexão caiu antes da resposta.");
    case Falha::RespostaGrande:
      throw EOrvaDFeSemResposta("A SEFAZ não respondeu: o servidor mandou uma resposta grande demais, que não foi "
                                "lida.");
    case Falha::Abortada:
      throw EOrvaDFeSemResposta("A SEFAZ não respondeu: o envio foi interrompido antes da resposta.");
    case Falha::Outra: break;
  }
  if (antesDoEnvio) throw EOrvaDFeSemConexao("Não foi possível conectar ao servidor da SEFAZ" + nada);
  throw EOrvaDFeSemResposta("A SEFAZ não respondeu: a comunicação falhou antes da resposta.");
}

TDFeHttpWinHttp::TDFeHttpWinHttp(TDFeSSL& ssl)
    : TDFeSSLHttpClass(ssl), FWinHTTPReqResp(std::make_unique<TOrvaWinHTTPReqResp>()) {}

TDFeHttpWinHttp::~TDFeHttpWinHttp() = default;

// The new adapter is bound to the ssl given and gets its own request object; nothing of this one
// is carried over.
std::unique_ptr<TDFeSSLHttpClass> TDFeHttpWinHttp::Create(TDFeSSL& ssl) const {
  return std::make_unique<TDFeHttpWinHttp>(ssl);
}

// Everything is copied anew before each send, because the request object outlives the send and
// would otherwise keep the previous values.
void TDFeHttpWinHttp::ConfigurarHTTP(const std::string& url, const std::string& soapAction,
                                     const std::string& mimeType) {
  TOrvaWinReqResp& r = *FWinHTTPReqResp;
  // With UseCertificateHTTP off the context is null and CertContextWinApi is not called at all.
  r.CertContext = FpDFeSSL.UseCertificateHTTP ? FpDFeSSL.CertContextWinApi() : nullptr;
  r.SSLType = FpDFeSSL.SSLType;
  r.ProxyHost = FpDFeSSL.ProxyHost;
  r.ProxyPort = FpDFeSSL.ProxyPort;
  r.ProxyUser = FpDFeSSL.ProxyUser;
  r.ProxyPass = FpDFeSSL.ProxyPass;
  r.TimeOut = FpDFeSSL.TimeOut;
  r.TempoTotal = FpDFeSSL.TempoTotal;
  r.IgnorarCertificadoServidor = FpDFeSSL.IgnorarCertificadoServidor;
  r.ArquivoCertificadosCA = FpDFeSSL.ArquivoCertificadosCA;
  r.Url = url;
  r.SOAPAction = soapAction;
  r.MimeType = mimeType;
}

std::string TDFeHttpWinHttp::Enviar(const std::string& conteudoXML, const std::string& url,
                                    const std::string& soapAction, const std::string& mimeType) {
  ConfigurarHTTP(url, soapAction, mimeType);
  std::string resposta;
  try {
    FWinHTTPReqResp->Execute(conteudoXML, resposta);
    // 204 is refused as well as 404. The throw lands in the catch below, so a refused status and a
    // failed transport leave by the same route; its empty text leaves the cause blank.
    const int status = FWinHTTPReqResp->HTTPResultCode();
    // The body of a refused request is not an answer: nothing is delivered.
    if (status < 200 || status > 202) throw std::runtime_error("");
  } catch (const std::exception& e) {
    // This call does not return, so the return below is reached only with an accepted status.
    LevantarFalhaDeEnvio(
        FWinHTTPReqResp->UltimoResultado(), url,
        TextoErroInterno(FWinHTTPReqResp->InternalErrorCode(), FWinHTTPReqResp->HTTPResultCode(), url, e.what()));
  }
  return resposta;
}

}  // namespace talvora::fiscal
