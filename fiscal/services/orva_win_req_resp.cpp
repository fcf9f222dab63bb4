/*
 * Sends one HTTP POST per Execute call and turns its outcome into numeric codes and Portuguese
 * messages. Execute(DataMsg, Resp) stores the body in Data and dispatches to the virtual
 * Execute(Resp), which in TOrvaWinHTTPReqResp builds a request from the public settings and runs
 * it through fPost. A good exchange moves the answer into Resp; a bad one goes to Falhar, which
 * throws. Error codes travel through FUltimoErro: it is set first, AtualizarCodigosDeErro then
 * copies it to FInternalErrorCode, and the message is built from that copy.
 */
#include "fiscal/services/orva_win_req_resp.h"

#include <map>

#include "fiscal/services/certificate_store.h"
#include "fiscal/services/soap_texto.h"
#include "platform/codepage.h"
#include "platform/text.h"
#include "platform/unicode.h"
#include "platform/xml_declaracao.h"

namespace talvora::fiscal {

namespace {

// The platform's codes for what went wrong.
constexpr int kParametroIncorreto = 87;
constexpr int kTempoEsgotado = kErroTempoEsgotado;
// This code and kCancelada have no entry in the table below, so MensagemDeErro gives the bare
// number for them.
constexpr int kErroInterno = 12004;
constexpr int kNomeNaoResolvido = kErroNomeNaoResolvido;
constexpr int kCancelada = 12017;
constexpr int kConexaoFalhou = kErroConexaoFalhou;
constexpr int kConexaoEncerrada = 12030;
constexpr int kAutoridadeNaoConfiavel = kErroAutoridadeNaoConfiavel;
constexpr int kCanalSeguro = kErroCanalSeguro;
constexpr int kCertificadoComErros = kErroCertificadoDoServidor;
constexpr int kRespostaGrande = 12184;

const std::map<int, std::string>& textosDeErro() {
  // Built on the first call and kept for the life of the process, so the returned reference stays
  // valid.
  static const std::map<int, std::string> textos = {
      {kParametroIncorreto, "O parâmetro está incorreto"},
      {kTempoEsgotado, "TimeOut de Requisição"},
      {kNomeNaoResolvido, "O nome do servidor não pode ser resolvido"},
      {kConexaoFalhou, "Conexão com o Servidor falhou"},
      {kConexaoEncerrada,
       "A conexão com o servidor foi redefinida ou encerrada, ou um protocolo SSL incompatível foi encontrado"},
      {12031, "A conexão com o servidor foi redefinida"},
      {kAutoridadeNaoConfiavel, "Certificado raiz não é confiável pelo provedor de confiança"},
      {12057, "Revogação do Certificado não pode ser verificada porque o servidor de revogação está offline"},
      {kCanalSeguro, "Erro relacionado ao Canal Seguro"},
      {kCertificadoComErros,
       "Um ou mais erros foram encontrados no certificado Secure Sockets Layer (SSL) enviado pelo servidor"},
      {kRespostaGrande, "A resposta do servidor excede o limite de 64 MB"},
      {12185,
       "O contexto para o certificado de cliente SSL não tem uma chave privada associada a ele. O certificado de "
       "cliente pode ter sido importado para o computador sem a chave privada"},
      {12186, "Falha ao obter a Chave Privada do Certificado para comunicação segura"},
  };
  return textos;
}

const char* const kFalhaConectar = "Falha ao conectar no Host. Erro:";
// Ends in a line break where the other prefixes end in "Erro:", so the code's text starts on a
// line of its own.
const char* const kFalhaEnvioRequisicao = "Falha no Envio da Requisição.\r\n";
const char* const kFalhaEnviando = "Falha Enviando Dados. Erro:";
const char* const kFalhaRecebendo = "Falha Recebendo Dados. Erro:";
const char* const kFalhaLendo = "Falha Lendo dados. Erro:";

// The message a lost connection or a silence gets depends on the step it cut.
const char* textoDaFase(http::Fase fase) {
  switch (fase) {
    case http::Fase::Conexao: return kFalhaConectar;
    case http::Fase::Envio: return kFalhaEnviando;
    case http::Fase::Recebimento: return kFalhaRecebendo;
    case http::Fase::Leitura: return kFalhaLendo;
  }
  return kFalhaEnvioRequisicao;
}

// Out here CertContext names the struct; inside the classes the same name is the pointer member.
http::CertificadoCliente certificadoDe(const CertContext& c) { return {c.cert, c.key, c.chain}; }

}  // namespace

// For example, 12002 gives "Erro: 12002 - TimeOut de Requisição", and 12017 gives "Erro: 12017".
std::string TOrvaWinReqResp::MensagemDeErro(int code) const {
  std::string texto = "Erro: " + std::to_string(code);
  auto it = textosDeErro().find(code);
  if (it != textosDeErro().end()) texto += " - " + it->second;
  return texto;
}

// The flag is ignored and FHTTPResultCode left alone, as this class makes no HTTP request.
void TOrvaWinReqResp::AtualizarCodigosDeErro(bool) { FInternalErrorCode = FUltimoErro; }

void TOrvaWinReqResp::Execute(std::string&) {
  // Replaced before the throw, so UltimoResultado shows a failure and not the outcome of an
  // earlier exchange.
  FResultado = {};
  FResultado.falha = http::Falha::Outra;
  throw EOrvaWinReqResp("Metodo \"Execute\" não implementado em " + ClassName());
}

void TOrvaWinReqResp::Execute(const std::string& DataMsg, std::string& Resp) {
  // Our texts are UTF-8 already: the bytes to send are the text itself.
  Data = DataMsg;
  Execute(Resp);
}

// Virtual calls stop at this class during destruction, which the qualified name makes plain; fPost
// is still alive here.
TOrvaWinHTTPReqResp::~TOrvaWinHTTPReqResp() { TOrvaWinHTTPReqResp::Abort(); }

void TOrvaWinHTTPReqResp::AtualizarCodigosDeErro(bool comRequisicao) {
  FInternalErrorCode = FUltimoErro;
  // Without a request the status becomes 0, so one from an earlier call does not linger.
  FHTTPResultCode = comRequisicao ? static_cast<int>(fStatus) : 0;
}

void TOrvaWinHTTPReqResp::Abort() { fPost.Abortar(); }

void TOrvaWinHTTPReqResp::Execute(std::string& Resp) {
  // Resp is emptied before the settings are read, so it must not refer to Data or another member
  // of this object. On failure it stays empty.
  Resp.clear();
  FUltimoErro = 0;
  fStatus = 0;
  FResultado = {};
  const TEnderecoUrl url = DecomporEnderecoUrl(Url);
  const bool seguro = asciiUpper(url.Protocolo) == "HTTPS";

  http::PedidoPost pedido;
  pedido.url = asciiLower(url.Protocolo) + "://" + url.Host + ":" + url.Porta + url.Caminho;
  if (TimeOut > 0) {
    pedido.tempoConexaoMs = TimeOut;
    pedido.tempoInatividadeMs = TimeOut;
  }
  if (TempoTotal > 0) pedido.tempoTotalMs = TempoTotal;
  if (seguro) {
    // The old protocol sets are gone from current TLS libraries; asking for all
    // of them means the best version both ends offer.
    if (SSLType == LT_SSLv2 || SSLType == LT_SSLv3) {
      // Refused before anything is sent. The codes must be updated before the message, which reads
      // FInternalErrorCode; it ends in "Erro:Erro: 87 - O parâmetro está incorreto".
      FUltimoErro = kParametroIncorreto;
      FResultado.falha = http::Falha::VersaoTls;
      AtualizarCodigosDeErro(false);
      throw EOrvaWinReqResp("Falha ajustando WINHTTP_OPTION_SECURE_PROTOCOLS. Erro:" +
                            MensagemDeErro(FInternalErrorCode));
    }
    pedido.versaoTls = SSLType == LT_SSHv2 ? LT_all : SSLType;
  }
  // No proxy of our own leaves the one of the environment (the user's settings).
  if (!ProxyHost.empty()) {
    pedido.proxy = ProxyHost;
    if (!ProxyPort.empty() && ProxyPort != "0") pedido.proxy += ":" + ProxyPort;
    pedido.proxyUsuario = ProxyUser;
    pedido.proxySenha = ProxyPass;
  }
  // The request keeps a pointer to this local, so it is declared outside the if to outlive the
  // Executar call.
  http::CertificadoCliente certificado;
  if (seguro && CertContext) {
    certificado = certificadoDe(*CertContext);
    pedido.certificado = &certificado;
  }
  pedido.verificarServidor = !IgnorarCertificadoServidor;
  pedido.tamanhoMaximo = TamanhoMaximoResposta;
  pedido.arquivoCA = ArquivoCertificadosCA;

  // Only text that neither declares UTF-8 nor is valid UTF-8 is converted: a lone Cp1252 "é" (E9)
  // becomes C3 A9, while plain ASCII stays as it is. The result goes back into Data, so running
  // Execute again does not convert it twice.
  if (EncodeDataToUTF8 && !XmlDeclaraUtf8(Data) && !isValidUtf8(Data)) Data = codePageToUtf8(Data, CodePage::Cp1252);

  std::string host = url.Host;
  // The port is named only when it is not the scheme's default: https on 443 sends "host", on 8443
  // "host:8443".
  if (url.Porta != (seguro ? "443" : "80")) host += ":" + url.Porta;
  pedido.cabecalhos = {"Host: " + host, "Content-Type: " + MimeType + "; charset=" + Charsets,
                       "Accept-Charset: " + Charsets};
  if (!SOAPAction.empty()) pedido.cabecalhos.push_back("SOAPAction: \"" + SOAPAction + "\"");
  pedido.corpo = Data;

  http::ResultadoPost r = fPost.Executar(pedido);
  fStatus = r.status;
  // Stored before Falhar throws, so whoever catches the exception can read UltimoResultado. Fields
  // are copied by name: one added to ResultadoPost must be added here too, or it keeps its
  // default.
  FResultado = {.falha = r.falha,
                .fase = r.fase,
                .status = r.status,
                .corpo = {},
                .erroSistema = r.erroSistema,
                .detalhe = r.detalhe,
                .cartao = r.cartao,
                .certificadoRecusado = r.certificadoRecusado};
  // Falhar does not return, so the lines below run only on success.
  if (!r.ok()) Falhar(r);
  Resp = std::move(r.corpo);
  AtualizarCodigosDeErro(true);
}

void TOrvaWinHTTPReqResp::Falhar(const http::ResultadoPost& r) {
  using http::Falha;
  std::string prefixo = textoDaFase(r.fase);
  // Decides whether HTTPResultCode takes fStatus or 0; some cases below override what the phase
  // suggests.
  bool comRequisicao = r.fase != http::Fase::Conexao;
  bool comDetalhe = false;
  switch (r.falha) {
    case Falha::Resolucao: FUltimoErro = kNomeNaoResolvido; break;
    case Falha::Conexao: FUltimoErro = kConexaoFalhou; break;
    case Falha::TempoEsgotado: FUltimoErro = kTempoEsgotado; break;
    case Falha::Queda:
      FUltimoErro = kConexaoEncerrada;
      // Worded as a failed send, yet comRequisicao stays false, so HTTPResultCode is 0.
      if (r.fase == http::Fase::Conexao) prefixo = kFalhaEnvioRequisicao;
      break;
    case Falha::Tls:
    case Falha::CertificadoRecusado:
    case Falha::AutoridadeNaoConfiavel:
    case Falha::CertificadoServidor:
      // Tls and CertificadoRecusado share 12157; an untrusted authority gives 12045 and the
      // remaining case 12175.
      FUltimoErro = r.falha == Falha::Tls || r.falha == Falha::CertificadoRecusado ? kCanalSeguro
                    : r.falha == Falha::AutoridadeNaoConfiavel                     ? kAutoridadeNaoConfiavel
                                                                                   : kCertificadoComErros;
      prefixo = kFalhaEnvioRequisicao;
      // Set even when the phase is Conexao, where the default above is false.
      comRequisicao = true;
      comDetalhe = true;
      break;
    case Falha::VersaoTls:
      FUltimoErro = kParametroIncorreto;
      prefixo = "Falha ajustando WINHTTP_OPTION_SECURE_PROTOCOLS. Erro:";
      comDetalhe = true;
      break;
    case Falha::Abortada:
      FUltimoErro = kCancelada;
      // This case throws by itself and skips the common ending, so it has to update the codes
      // here.
      AtualizarCodigosDeErro(comRequisicao);
      throw EOrvaWinReqResp("Conexão foi abortada");
    case Falha::RespostaGrande:
      FUltimoErro = kRespostaGrande;
      prefixo = kFalhaLendo;
      comRequisicao = true;
      break;
    case Falha::Outra:
    // Grouped with Outra so that a result that is not ok() but names no failure still gets a
    // nonzero code.
    case Falha::Nenhuma:
      FUltimoErro = kErroInterno;
      prefixo = kFalhaEnvioRequisicao;
      comDetalhe = true;
      break;
  }
  AtualizarCodigosDeErro(comRequisicao);
  // A timeout while reading, for example, gives "Falha Lendo dados. Erro:Erro: 12002 - TimeOut de
  // Requisição".
  std::string mensagem = prefixo + MensagemDeErro(FInternalErrorCode);
  // What went wrong in the secure channel (a refused server certificate says
  // whose and why) is not in the code's text.
  if (comDetalhe) mensagem += "\r\n" + r.detalhe;
  throw EOrvaWinReqResp(mensagem);
}

}  // namespace talvora::fiscal
