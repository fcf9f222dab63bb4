/*
 * Posts a SOAP request over HTTP and returns the answer's body or raises. Enviar has
 * ConfigurarHTTP build a fresh request from the facade's settings, adds the address, Host header
 * and body, and runs it through FHTTP. The outcome stays in FResultado, from which both result
 * codes are read until the next request is configured.
 */
#include "fiscal/services/ssl_http_openssl.h"

#include <cerrno>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/services/soap_texto.h"
#include "fiscal/services/ssl_http_winhttp.h"

namespace talvora::fiscal {

namespace {

const char* nomeDoTipo(TSSLType tipo) {
  switch (tipo) {
    case LT_all: return "LT_all";
    case LT_SSLv2: return "LT_SSLv2";
    case LT_SSLv3: return "LT_SSLv3";
    case LT_TLSv1: return "LT_TLSv1";
    case LT_TLSv1_1: return "LT_TLSv1_1";
    case LT_TLSv1_2: return "LT_TLSv1_2";
    case LT_SSHv2: return "LT_SSHv2";
  }
  return "?";
}

}  // namespace

TDFeHttpOpenSSL::TDFeHttpOpenSSL(TDFeSSL& ssl) : TDFeSSLHttpClass(ssl) {}

// Ends an exchange that may still be running before the members it uses are destroyed.
TDFeHttpOpenSSL::~TDFeHttpOpenSSL() { FHTTP.Abortar(); }

std::unique_ptr<TDFeSSLHttpClass> TDFeHttpOpenSSL::Create(TDFeSSL& ssl) const {
  return std::make_unique<TDFeHttpOpenSSL>(ssl);
}

int TDFeHttpOpenSSL::GetInternalErrorCode() {
  using http::Falha;
  // The system's own error number wins when there is one; otherwise the kind of failure is
  // translated to the nearest errno value, so a timeout without a number becomes ETIMEDOUT.
  if (FResultado.erroSistema != 0) return FResultado.erroSistema;
  switch (FResultado.falha) {
    case Falha::Nenhuma: return 0;
    case Falha::Resolucao: return EHOSTUNREACH;
    case Falha::Conexao: return ECONNREFUSED;
    case Falha::TempoEsgotado: return ETIMEDOUT;
    case Falha::Queda: return ECONNRESET;
    case Falha::Abortada: return ECONNABORTED;
    case Falha::RespostaGrande: return EFBIG;
    default: return EPROTO;
  }
}

void TDFeHttpOpenSSL::ConfigurarHTTP(const std::string&, const std::string& soapAction,
                                     const std::string& mimeType) {
  // All three start empty, so no header, certificate or result of an earlier request carries over.
  FPedido = {};
  FCertificado = {};
  FResultado = {};
  if (FpDFeSSL.UseCertificateHTTP) {
    ossl::Pkcs12Contents p12;
    if (ossl::lerPkcs12(FpDFeSSL.SSLCryptClass().GetCertPFXData(), FpDFeSSL.Senha(), p12) !=
            ossl::Pkcs12Status::Ok ||
        !p12.cert)
      throw EOrvaDFeNaoEnviado("Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada");
    FCertificado = {p12.cert, p12.key, p12.chain};
    // The request holds only a pointer to this member, which must therefore stay unchanged until
    // the exchange ends.
    FPedido.certificado = &FCertificado;
  }
  // OpenSSL 3 offers neither SSL version, and no TLS library speaks SSH.
  const TSSLType tipo = FpDFeSSL.SSLType;
  // Raised while still configuring, before anything is sent, hence the exception for a request not
  // sent.
  if (tipo == LT_SSLv2 || tipo == LT_SSLv3 || tipo == LT_SSHv2)
    throw EOrvaDFeNaoEnviado(ossl::versaoTexto() + ", não suporta " + nomeDoTipo(tipo));
  FPedido.versaoTls = tipo;
  // One setting limits both the connecting and the idle time; zero or less keeps the request's own
  // defaults.
  if (FpDFeSSL.TimeOut > 0) {
    FPedido.tempoConexaoMs = FpDFeSSL.TimeOut;
    FPedido.tempoInatividadeMs = FpDFeSSL.TimeOut;
  }
  if (FpDFeSSL.TempoTotal > 0) FPedido.tempoTotalMs = FpDFeSSL.TempoTotal;
  if (!FpDFeSSL.ProxyHost.empty()) {
    FPedido.proxy = FpDFeSSL.ProxyHost;
    // Host "proxy" and port "3128" give "proxy:3128".
    if (!FpDFeSSL.ProxyPort.empty()) FPedido.proxy += ":" + FpDFeSSL.ProxyPort;
    FPedido.proxyUsuario = FpDFeSSL.ProxyUser;
    FPedido.proxySenha = FpDFeSSL.ProxyPass;
  }
  FPedido.verificarServidor = !FpDFeSSL.IgnorarCertificadoServidor;
  FPedido.arquivoCA = FpDFeSSL.ArquivoCertificadosCA;
  FPedido.cabecalhos.push_back("Content-Type: " + mimeType);
  if (!soapAction.empty()) FPedido.cabecalhos.push_back("SOAPAction: \"" + soapAction + "\"");
}

std::string TDFeHttpOpenSSL::Enviar(const std::string& conteudoXML, const std::string& url,
                                    const std::string& soapAction, const std::string& mimeType) {
  // Must come first, because it empties the request that the next lines fill.
  ConfigurarHTTP(url, soapAction, mimeType);
  FPedido.url = url;
  // This client names the host alone, whatever port the address gives.
  FPedido.cabecalhos.insert(FPedido.cabecalhos.begin(), "Host: " + DecomporEnderecoUrl(url).Host);
  FPedido.corpo = conteudoXML;
  FResultado = FHTTP.Executar(FPedido);
  const int status = GetHTTPResultCode();
  // Only 200, 201 and 202 count as success; a completed exchange with status 500 goes on to the
  // failure below.
  if (FResultado.ok() && status >= 200 && status <= 202) return FResultado.corpo;
  // The transport's detail is passed on only when the exchange itself failed; for a refused status
  // it is left empty.
  LevantarFalhaDeEnvio(FResultado, url,
                       TextoErroInterno(GetInternalErrorCode(), status, url, FResultado.ok() ? "" : FResultado.detalhe));
}

}  // namespace talvora::fiscal
