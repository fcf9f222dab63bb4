// SOAP posts through the security facade to a real HTTPS server on loopback, with
// both HTTP adapters: what the server sees, what comes back, how each failure is
// worded, the server's certificate checks, TLS versions, proxies and aborts.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/services/dfe_ssl.h"
#include "fiscal/services/openssl_crypto.h"
#include "fiscal/services/ssl_http_winhttp.h"
#include "platform/text.h"
#include "tests/fiscal/services/mensagem_de.h"
#include "tests/fiscal/services/sem_conexao.h"
#include "tests/fiscal/services/servidor_https_teste.h"
#include "tests/fiscal/services/test_certificates.h"
#include "tests/support/limites.h"
#include "tests/support/temp_dir.h"

namespace talvora::fiscal {
namespace {

using talvora::testing::certificadosDeTeste;
using talvora::testing::CertificadoServidor;
using talvora::testing::falhaDe;
using talvora::testing::kEsperaPenduradaMs;
using talvora::testing::kFolgaMs;
using talvora::testing::kSenhaPFX;
using talvora::testing::linhaDoLog;
using talvora::testing::mensagemDe;
using talvora::testing::OpcoesServidor;
using talvora::testing::portaFechada;
using talvora::testing::RequisicaoRecebida;
using talvora::testing::RespostaTeste;
using talvora::testing::ScopedEnv;
using talvora::testing::servidorHttps;
using talvora::testing::ServidorHttpsTeste;
using talvora::testing::TempDir;

const std::string kCaminho = "/ws/NFeAutorizacao4.asmx?wsdl=1";
const std::string kEnvelope = "<soap12:Envelope><x>Ação ç</x></soap12:Envelope>";

std::unique_ptr<TDFeSSL> novaFachada(TSSLHttpLib http) {
  auto ssl = std::make_unique<TDFeSSL>();
  ssl->setSSLCryptLib(http == httpOpenSSL ? cryOpenSSL : cryWinCrypt);
  ssl->setSSLHttpLib(http);
  ssl->setArquivoPFX((certificadosDeTeste() / "empresa.pfx").string());
  ssl->setSenha(kSenhaPFX);
  ssl->ArquivoCertificadosCA = testing::arquivoCAServidor().string();
  ssl->TimeOut = kFolgaMs;
  return ssl;
}

ServidorHttpsTeste& servidorLimpo(OpcoesServidor opcoes = {}) {
  ServidorHttpsTeste& s = servidorHttps(opcoes);
  s.limpar();
  return s;
}

struct AdaptadorHttp {
  const char* nome;
  TSSLHttpLib lib;
  bool porThread;
  const char* agente;
  bool hostComPorta;
  const char* contentType;
};

// Every adapter names the program and the version of its build, whichever
// platform's library it stands in for.
constexpr const char* kAgente = "Talvora/" TALVORA_PROJECT_VERSION;

const AdaptadorHttp kAdaptadoresHttp[] = {
    {"WinHttp", httpWinHttp, false, kAgente, true, "application/soap+xml; charset=utf-8; charset=utf-8"},
    {"WinHttpPorThread", httpWinHttp, true, kAgente, true, "application/soap+xml; charset=utf-8; charset=utf-8"},
    {"WinINet", httpWinINet, false, kAgente, true, "application/soap+xml; charset=utf-8; charset=utf-8"},
    {"OpenSSL", httpOpenSSL, false, kAgente, false, "application/soap+xml; charset=utf-8"},
};

class EnvioPeloAdaptador : public ::testing::TestWithParam<AdaptadorHttp> {};

TEST_P(EnvioPeloAdaptador, ServidorVeORequestECorpoVoltaComoEnviado) {
  const AdaptadorHttp& a = GetParam();
  ServidorHttpsTeste& s = servidorLimpo();
  // Bytes that are no valid UTF-8 must come back untouched too.
  const std::string resposta = std::string("<ret>ção\x01\xff</ret>", 13);
  s.responder({.corpo = resposta});
  auto ssl = novaFachada(a.lib);
  ssl->TimeOutPorThread = a.porThread;

  EXPECT_EQ(ssl->Enviar(kEnvelope, s.url(kCaminho), "http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4"),
            resposta);
  if (!a.porThread) {
    EXPECT_EQ(ssl->HTTPResultCode(), 200);
  }
  EXPECT_EQ(ssl->Enviar(kEnvelope, s.url(kCaminho), ""), resposta);

  const auto r = s.requisicoes();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].metodo, "POST");
  EXPECT_EQ(r[0].alvo, kCaminho);
  EXPECT_EQ(r[0].versaoHttp, "HTTP/1.1");
  EXPECT_EQ(r[0].corpo, kEnvelope);  // "ç" once in UTF-8: c3 a7
  EXPECT_NE(r[0].corpo.find("\xc3\xa7"), std::string::npos);
  EXPECT_EQ(r[0].cabecalho("Content-Type"), a.contentType);
  EXPECT_EQ(r[0].cabecalho("SOAPAction"), "\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4\"");
  EXPECT_FALSE(r[1].temCabecalho("SOAPAction"));
  EXPECT_EQ(r[0].cabecalho("User-Agent"), a.agente);
  EXPECT_EQ(r[0].cabecalho("Host"), a.hostComPorta ? "127.0.0.1:" + std::to_string(s.porta()) : "127.0.0.1");
  EXPECT_FALSE(r[0].temCabecalho("Expect"));
  EXPECT_FALSE(r[0].temCabecalho("Accept"));
  EXPECT_NE(r[0].certificadoCliente.find("EMPRESA TESTE LTDA"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Adaptadores, EnvioPeloAdaptador, ::testing::ValuesIn(kAdaptadoresHttp),
                         [](const auto& info) { return std::string(info.param.nome); });

// ------------------------------------------------------------------ failures

// A failure is told in the shop's words, by its class: a request that may
// have left (SemResposta) or that never did (NaoEnviado); the transport's own
// text, codes and address go to the log only. A status line of 200 before a
// cut or oversized body is no answer either, and never reads as one.
struct CasoFalha {
  const char* nome;
  RespostaTeste resposta;
  int timeOut;
  int erroInterno;
  int erroHttp;
  const char* causa;  // the text after the "Erro Interno" head, in the log
  const char* classe;
  const char* texto;  // what the shop reads
};

std::string cabecaErroInterno(int interno, int http, const std::string& url) {
  return "Erro Interno: " + std::to_string(interno) + "\r\nErro HTTP: " + std::to_string(http) + "\r\nURL: " + url +
         "\r\n";
}

const char* const kCaiu = "A SEFAZ não respondeu: a conexão caiu antes da resposta.";
const char* const kErroNoLugar = "A SEFAZ não respondeu: o servidor devolveu um erro no lugar da resposta.";
const char* const kGrandeDemais =
    "A SEFAZ não respondeu: o servidor mandou uma resposta grande demais, que não foi lida.";

const CasoFalha kFalhas[] = {
    {"Pendurado", {.modo = RespostaTeste::Pendurar}, kEsperaPenduradaMs, 12002, 0,
     "Falha Recebendo Dados. Erro:Erro: 12002 - TimeOut de Requisição", "SemResposta",
     "A SEFAZ não respondeu a tempo."},
    {"Derrubado", {.modo = RespostaTeste::Derrubar}, kFolgaMs, 12030, 0,
     "Falha Recebendo Dados. Erro:Erro: 12030 - A conexão com o servidor foi redefinida ou encerrada, ou um "
     "protocolo SSL incompatível foi encontrado",
     "SemResposta", kCaiu},
    {"DerrubadoNoCorpo", {.modo = RespostaTeste::DerrubarNoCorpo, .corpo = std::string(4000, 'a')}, kFolgaMs, 12030, 200,
     "Falha Lendo dados. Erro:Erro: 12030 - A conexão com o servidor foi redefinida ou encerrada, ou um protocolo "
     "SSL incompatível foi encontrado",
     "SemResposta", kCaiu},
    {"Status503", {.status = 503, .corpo = "<erro>indisponível</erro>"}, kFolgaMs, 0, 503, "", "SemResposta",
     kErroNoLugar},
    {"Status204", {.status = 204}, kFolgaMs, 0, 204, "", "SemResposta", kErroNoLugar},
    {"TamanhoDeclaradoAcimaDoLimite", {.cabecalhos = {"Content-Length: 67108865"}}, kFolgaMs, 12184, 200,
     "Falha Lendo dados. Erro:Erro: 12184 - A resposta do servidor excede o limite de 64 MB", "SemResposta",
     kGrandeDemais},
};

class FalhaDoEnvio : public ::testing::TestWithParam<CasoFalha> {};

TEST_P(FalhaDoEnvio, TextoECodigosDoWinHttp) {
  const CasoFalha& c = GetParam();
  ServidorHttpsTeste& s = servidorLimpo();
  s.responder(c.resposta);
  auto ssl = novaFachada(httpWinHttp);
  ssl->TimeOut = c.timeOut;
  const std::string url = s.url(kCaminho);
  const auto f = falhaDe([&] { ssl->Enviar(kEnvelope, url, "acao"); });
  EXPECT_EQ(f.classe, c.classe);
  EXPECT_EQ(f.texto, c.texto);
  EXPECT_NE(f.log.find(linhaDoLog(cabecaErroInterno(c.erroInterno, c.erroHttp, url) + c.causa)), std::string::npos)
      << f.log;
  EXPECT_EQ(ssl->InternalErrorCode(), c.erroInterno);
  EXPECT_EQ(ssl->HTTPResultCode(), c.erroHttp);
}

INSTANTIATE_TEST_SUITE_P(Casos, FalhaDoEnvio, ::testing::ValuesIn(kFalhas),
                         [](const auto& info) { return std::string(info.param.nome); });

// Every end of an exchange the transport reports, as the cashier reads it:
// by the class, whether the request may have left, never left, or a setting
// of the shop stopped it; the transport's own text goes to the log only.
TEST(LevantarFalhaDeEnvio, CadaFimDaTrocaNasPalavrasDaLoja) {
  using http::Falha;
  using http::Fase;
  const std::string url = "https://nfce.sefaz.example/ws";
  struct Caso {
    const char* nome;
    http::ResultadoPost r;
    std::string url;
    const char* classe;
    const char* texto;
  };
  const Caso casos[] = {
      {"refused",
       {.falha = Falha::Conexao},
       url,
       "NaoEnviado",
       "O servidor da SEFAZ nfce.sefaz.example não atendeu: nada foi enviado."},
      {"name not found",
       {.falha = Falha::Resolucao},
       url,
       "NaoEnviado",
       "O servidor da SEFAZ nfce.sefaz.example não foi encontrado (confira a internet deste computador): nada foi "
       "enviado."},
      {"time-out connecting",
       {.falha = Falha::TempoEsgotado},
       url,
       "NaoEnviado",
       "O servidor da SEFAZ nfce.sefaz.example não atendeu a tempo: nada foi enviado."},
      {"time-out waiting",
       {.falha = Falha::TempoEsgotado, .fase = Fase::Recebimento},
       url,
       "SemResposta",
       "A SEFAZ não respondeu a tempo."},
      {"dropped before the request",
       {.falha = Falha::Queda},
       url,
       "NaoEnviado",
       "O servidor da SEFAZ nfce.sefaz.example encerrou a conexão antes do pedido: nada foi enviado."},
      {"dropped after it", {.falha = Falha::Queda, .fase = Fase::Recebimento}, url, "SemResposta", kCaiu},
      {"server certificate",
       {.falha = Falha::CertificadoServidor},
       url,
       "NaoEnviado",
       "O servidor da SEFAZ nfce.sefaz.example apresentou um certificado que não vale para ele (vencido ou de outro "
       "endereço): este computador não confia nele, e nada foi enviado."},
      {"old TLS",
       {.falha = Falha::Tls},
       url,
       "NaoEnviado",
       "O servidor da SEFAZ nfce.sefaz.example não aceitou uma conexão segura atual (TLS 1.2 ou mais nova): este "
       "computador não confia nele, e nada foi enviado."},
      {"authority not in the chain",
       {.falha = Falha::AutoridadeNaoConfiavel},
       url,
       "Configuracao",
       "O servidor da SEFAZ nfce.sefaz.example apresentou um certificado de uma autoridade que este computador não "
       "reconhece: nada foi enviado.\nInforme a cadeia de certificados da SEFAZ (ICP-Brasil) em \"Cadeia de "
       "certificados da SEFAZ (CA)\" (Configurações > Config NFe/NFCe > Pastas)."},
      {"client certificate refused",
       {.falha = Falha::CertificadoRecusado, .fase = Fase::Recebimento, .certificadoRecusado = "certificado revogado"},
       url,
       "Configuracao",
       "O servidor da SEFAZ nfce.sefaz.example recusou o certificado digital da empresa (certificado revogado): nada "
       "foi enviado.\nConfira o certificado digital em Configurações > Config NFe/NFCe: ele precisa estar válido "
       "(nem vencido nem revogado) e ser o da empresa."},
      {"not https",
       {.falha = Falha::Outra},
       "http://nfce.sefaz.example/ws",
       "Configuracao",
       "O endereço do serviço da SEFAZ (http://nfce.sefaz.example/ws) não é seguro (https): nada foi enviado."},
      {"card",
       {.falha = Falha::Tls, .cartao = "O cartão do certificado está bloqueado"},
       url,
       "NaoEnviado",
       "O cartão do certificado está bloqueado. Nada foi enviado."},
      {"redirected",
       {.fase = Fase::Leitura, .status = 301},
       url,
       "SemResposta",
       "A SEFAZ não respondeu: o servidor mandou o pedido para outro endereço, que não foi seguido."},
      {"an error page", {.fase = Fase::Leitura, .status = 404}, url, "SemResposta", kErroNoLugar},
      {"too large", {.falha = Falha::RespostaGrande, .fase = Fase::Leitura}, url, "SemResposta", kGrandeDemais},
      {"aborted",
       {.falha = Falha::Abortada, .fase = Fase::Envio},
       url,
       "SemResposta",
       "A SEFAZ não respondeu: o envio foi interrompido antes da resposta."},
      {"other, before the request",
       {.falha = Falha::Outra},
       url,
       "NaoEnviado",
       "Não foi possível conectar ao servidor da SEFAZ: nada foi enviado."},
      {"other, after it",
       {.falha = Falha::Outra, .fase = Fase::Envio},
       url,
       "SemResposta",
       "A SEFAZ não respondeu: a comunicação falhou antes da resposta."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto f = falhaDe([&] { LevantarFalhaDeEnvio(c.r, c.url, "Erro Interno: 1\r\nErro HTTP: 2\r\ncausa"); });
    EXPECT_EQ(f.classe, c.classe);
    EXPECT_EQ(f.texto, c.texto);
    EXPECT_NE(f.log.find("Erro Interno: 1 | Erro HTTP: 2 | causa"), std::string::npos) << f.log;
    EXPECT_EQ(f.texto.find("Erro"), std::string::npos) << f.texto;
  }
}

TEST(FalhaDeConexao, PortaRecusada) {
  auto ssl = novaFachada(httpWinHttp);
  const std::string recusada = "https://127.0.0.1:" + std::to_string(portaFechada()) + "/ws";
  const auto f = falhaDe([&] { ssl->Enviar(kEnvelope, recusada, "acao"); });
  EXPECT_EQ(f.classe, "NaoEnviado");
  EXPECT_EQ(f.texto, "O servidor da SEFAZ 127.0.0.1 não atendeu: nada foi enviado.");
  EXPECT_NE(f.log.find(linhaDoLog(cabecaErroInterno(12029, 0, recusada) +
                                  "Falha ao conectar no Host. Erro:Erro: 12029 - Conexão com o Servidor falhou")),
            std::string::npos)
      << f.log;
}

// The cap holds for an answer that never says how long it is; a small cap here
// spares the test from streaming 64 MB.
TEST(FalhaDoEnvioSemTamanho, RespostaSemFimParaNoLimite) {
  ServidorHttpsTeste& s = servidorLimpo();
  s.responder({.modo = RespostaTeste::Infinita});
  auto ssl = novaFachada(httpWinHttp);
  dynamic_cast<TDFeHttpWinHttp&>(ssl->SSLHttpClass()).WinHTTPReqResp().TamanhoMaximoResposta = 3u << 20;
  const auto f = falhaDe([&] { ssl->Enviar(kEnvelope, s.url(), "acao"); });
  EXPECT_EQ(f.classe, "SemResposta");
  EXPECT_EQ(f.texto, kGrandeDemais);
  EXPECT_NE(f.log.find(linhaDoLog(cabecaErroInterno(12184, 200, s.url()) +
                                  "Falha Lendo dados. Erro:Erro: 12184 - A resposta do servidor excede o limite de 64 MB")),
            std::string::npos)
      << f.log;
}

// The time-out counts silence, not the whole exchange: ten pauses, each an
// eighth of the time-out, take longer than the time-out together.
TEST(TempoDeEspera, GotejamentoComPausasMenoresQueOTimeOutChegaInteiro) {
  ServidorHttpsTeste& s = servidorLimpo();
  const std::string corpo = "<ret>" + std::string(89, 'g') + "</ret>";
  s.responder({.modo = RespostaTeste::Gotejar, .corpo = corpo, .tamanhoPedaco = 10,
               .pausa = std::chrono::milliseconds(250)});
  auto ssl = novaFachada(httpWinHttp);
  ssl->TimeOut = 2000;
  const auto inicio = std::chrono::steady_clock::now();
  EXPECT_EQ(ssl->Enviar(kEnvelope, s.url(), "acao"), corpo);
  EXPECT_GT(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(ssl->TimeOut));
}

// But the whole call has its limit too: a server that keeps a trickle going
// (a byte every few moments, never silent long enough) is cut when the call
// has lasted its limit, through either adapter, as a time-out.
TEST(TempoDeEspera, GotejamentoSemFimParaNoTempoTotalDaChamada) {
  EXPECT_LE(kTempoTotalDaChamadaMs * 3, 120000) << "three calls fit in an order's hold";
  for (TSSLHttpLib lib : {httpWinHttp, httpOpenSSL}) {
    SCOPED_TRACE(lib);
    ServidorHttpsTeste& s = servidorLimpo();
    s.responder({.modo = RespostaTeste::Gotejar, .corpo = std::string(400, 'x'), .tamanhoPedaco = 1,
                 .pausa = std::chrono::milliseconds(200)});
    auto ssl = novaFachada(lib);
    ssl->TimeOut = kFolgaMs;
    ssl->TempoTotal = 1500;
    const auto inicio = std::chrono::steady_clock::now();
    const auto f = falhaDe([&] { ssl->Enviar(kEnvelope, s.url(), "acao"); });
    const auto duracao = std::chrono::steady_clock::now() - inicio;
    EXPECT_GE(duracao, std::chrono::milliseconds(1500));
    EXPECT_LT(duracao, std::chrono::milliseconds(1500 + kFolgaMs));
    // The status line (200) came before the trickle: it never reads as an answer.
    EXPECT_EQ(f.classe, "SemResposta");
    EXPECT_EQ(f.texto, "A SEFAZ não respondeu a tempo.");
    EXPECT_NE(f.log.find(lib == httpWinHttp ? "Erro Interno: 12002" : "chamada inteira passou de 1500 ms"),
              std::string::npos)
        << f.log;
    s.limpar();
  }
}

// A test's server is shared by the tests after it: clearing it ends what the
// test left in flight, an answer still being made and a hang the client still
// waits on, so nothing the test owned is used once its fixture is gone.
TEST(ServidorDeTeste, LimparTerminaAsConexoesEmCurso) {
  ServidorHttpsTeste& s = servidorLimpo();
  std::atomic<bool> respostaPronta{false};
  s.responderCom([&](const RequisicaoRecebida&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // an answer that takes a while to make
    respostaPronta = true;
    return RespostaTeste{.modo = RespostaTeste::Pendurar};
  });
  auto ssl = novaFachada(httpWinHttp);
  std::string classe;
  std::thread cliente([&] {
    try {
      ssl->Enviar(kEnvelope, s.url(), "acao");
    } catch (const EOrvaDFeSemResposta&) {
      classe = "SemResposta";
    } catch (const std::exception& e) {
      classe = e.what();
    }
  });
  ASSERT_TRUE(s.aguardarRequisicoes(1, std::chrono::milliseconds(kFolgaMs)));
  const auto inicio = std::chrono::steady_clock::now();
  s.limpar();
  EXPECT_TRUE(respostaPronta) << "an answer outlived limpar()";
  cliente.join();
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(kFolgaMs / 2))
      << "the client waited for its own time-out";
  EXPECT_EQ(classe, "SemResposta");
}

TEST(Abortar, DeOutraThreadEncerraOEnvioNaHora) {
  for (TSSLHttpLib lib : {httpWinHttp, httpOpenSSL}) {
    SCOPED_TRACE(lib);
    ServidorHttpsTeste& s = servidorLimpo();
    // Left alone this answer would take 40 s; an abort that waited for it
    // would take all of that.
    s.responder({.modo = RespostaTeste::Gotejar, .corpo = std::string(400, 'x'), .tamanhoPedaco = 10,
                 .pausa = std::chrono::milliseconds(1000)});
    auto ssl = novaFachada(lib);
    std::thread abortador([&] {
      s.aguardarRequisicoes(1, std::chrono::milliseconds(kFolgaMs));
      ssl->SSLHttpClass().Abortar();
    });
    const auto inicio = std::chrono::steady_clock::now();
    const auto f = falhaDe([&] { ssl->Enviar(kEnvelope, s.url(), "acao"); });
    abortador.join();
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(30));
    EXPECT_EQ(f.classe, "SemResposta");
    EXPECT_EQ(f.texto, "A SEFAZ não respondeu: o envio foi interrompido antes da resposta.");
    if (lib == httpWinHttp) {
      EXPECT_NE(f.log.find(" | Conexão foi abortada"), std::string::npos) << f.log;
    }
  }
}

// ------------------------------------------------------- server certificates

struct CasoCertificado {
  const char* nome;
  CertificadoServidor certificado;
  bool comArquivoCA;
  int erroInterno;
  const char* motivo;
};

const CasoCertificado kCertificados[] = {
    {"AutoridadeDesconhecida", CertificadoServidor::AutoridadeDesconhecida, true, 12045,
     "SSL certificate problem: unable to get local issuer certificate"},
    {"SoORaizDoSistema", CertificadoServidor::Valido, false, 12045,
     "SSL certificate problem: self-signed certificate in certificate chain"},
    {"Vencido", CertificadoServidor::Vencido, true, 12175, "SSL certificate problem: certificate has expired"},
    {"OutroHost", CertificadoServidor::OutroHost, true, 12175,
     "SSL: no alternative certificate subject name matches target host name '127.0.0.1'"},
};

class CertificadoDoServidor : public ::testing::TestWithParam<CasoCertificado> {};

TEST_P(CertificadoDoServidor, RecusadoNomeandoHostEMotivoAceitoComOAjusteDeIgnorar) {
  const CasoCertificado& c = GetParam();
  ServidorHttpsTeste& s = servidorLimpo({.certificado = c.certificado});
  s.responder({.corpo = "<ok/>"});
  for (TSSLHttpLib lib : {httpWinHttp, httpOpenSSL}) {
    SCOPED_TRACE(lib);
    auto ssl = novaFachada(lib);
    if (!c.comArquivoCA) ssl->ArquivoCertificadosCA.clear();
    const size_t antes = s.quantidade();
    const auto f = falhaDe([&] { ssl->Enviar(kEnvelope, s.url(), "acao"); });
    // An authority the settings' chain lacks is the shop's to correct.
    EXPECT_EQ(f.classe, c.erroInterno == 12045 ? "Configuracao" : "NaoEnviado");
    EXPECT_EQ(f.texto.rfind("O servidor da SEFAZ 127.0.0.1 apresentou um certificado", 0), 0u) << f.texto;
    EXPECT_NE(f.texto.find(c.erroInterno == 12045 ? "Cadeia de certificados da SEFAZ (CA)" : "vencido ou de outro"),
              std::string::npos)
        << f.texto;
    EXPECT_NE(f.log.find(std::string("Certificado do servidor 127.0.0.1 recusado: ") + c.motivo), std::string::npos)
        << f.log;
    if (lib == httpWinHttp) {
      EXPECT_NE(f.log.find("Falha no Envio da Requisição. | Erro: " + std::to_string(c.erroInterno)),
                std::string::npos)
          << f.log;
    }
    EXPECT_EQ(s.quantidade(), antes);

    ssl->IgnorarCertificadoServidor = true;
    EXPECT_EQ(ssl->Enviar(kEnvelope, s.url(), "acao"), "<ok/>");
  }
}

INSTANTIATE_TEST_SUITE_P(Casos, CertificadoDoServidor, ::testing::ValuesIn(kCertificados),
                         [](const auto& info) { return std::string(info.param.nome); });

// An authority that refuses the shop's certificate says so by a TLS alert:
// within the handshake (TLS 1.2) or after it, once the request seemed to go
// (TLS 1.3). Either way it read nothing, and the shop reads that its
// certificate was refused and where to correct it, never a connection that
// dropped.
TEST(CertificadoDoCliente, RecusadoPelaAutoridadeEDitoPeloAlerta) {
  for (const bool tls12 : {false, true}) {
    ServidorHttpsTeste& s = servidorLimpo({.somenteTls12 = tls12, .recusarCertificadoCliente = true});
    s.responder({.corpo = "<ok/>"});
    for (TSSLHttpLib lib : {httpWinHttp, httpOpenSSL}) {
      SCOPED_TRACE(std::to_string(lib) + (tls12 ? " TLS 1.2" : " TLS 1.3"));
      auto ssl = novaFachada(lib);
      const auto f = falhaDe([&] { ssl->Enviar(kEnvelope, s.url(), "acao"); });
      EXPECT_EQ(f.classe, "Configuracao");
      EXPECT_EQ(f.texto,
                "O servidor da SEFAZ 127.0.0.1 recusou o certificado digital da empresa (certificado de uma "
                "autoridade que ela não reconhece): nada foi enviado.\nConfira o certificado digital em "
                "Configurações > Config NFe/NFCe: ele precisa estar válido (nem vencido nem revogado) e ser o da "
                "empresa.");
      EXPECT_NE(f.log.find("certificado do cliente recusado pelo servidor"), std::string::npos) << f.log;
      EXPECT_EQ(s.quantidade(), 0u);
    }
  }
}

// The authority's chain as a shop gets it: a folder of certificates, PEM or
// DER, whatever their names, beside files of other kinds; a file or folder
// that holds none is refused by name before anything is sent.
TEST(CadeiaDaAutoridade, PastaDeCertificadosPEMOuDERValeComoOArquivo) {
  ServidorHttpsTeste& s = servidorLimpo();
  TempDir pem, der, semCertificados;
  std::filesystem::copy_file(testing::arquivoCAServidor(), pem / "raiz.crt");
  pem.write("LEIA-ME.txt", "Cadeia da autoridade");
  ASSERT_EQ(testing::executar("openssl x509 -in '" + testing::arquivoCAServidor().string() +
                              "' -outform der -out '" + (der / "raiz.cer").string() + "'"),
            0);
  semCertificados.write("LEIA-ME.txt", "Cadeia da autoridade");
  const std::string texto = (semCertificados / "LEIA-ME.txt").string();
  struct Caso {
    std::string ca;
    std::string recusa;  // empty: accepted
  };
  const Caso casos[] = {
      {pem.path().string(), ""},
      {der.path().string(), ""},
      {semCertificados.path().string(),
       "pasta de autoridades \"" + semCertificados.path().string() + "\" sem certificados legíveis"},
      {texto, "arquivo de autoridades \"" + texto + "\" ilegível: nenhum certificado PEM ou DER"},
      {"/nao/existe.pem", "arquivo de autoridades \"/nao/existe.pem\" não encontrado"},
  };
  for (TSSLHttpLib lib : {httpWinHttp, httpOpenSSL}) {
    for (const Caso& c : casos) {
      SCOPED_TRACE(c.ca);
      auto ssl = novaFachada(lib);
      ssl->ArquivoCertificadosCA = c.ca;
      const size_t antes = s.quantidade();
      if (c.recusa.empty()) {
        s.responder({.corpo = "<ok/>"});
        EXPECT_EQ(ssl->Enviar(kEnvelope, s.url(), "acao"), "<ok/>");
      } else {
        const auto f = falhaDe([&] { ssl->Enviar(kEnvelope, s.url(), "acao"); });
        EXPECT_EQ(f.classe, "NaoEnviado");
        EXPECT_NE(f.log.find(c.recusa), std::string::npos) << f.log;
        EXPECT_EQ(s.quantidade(), antes);
      }
    }
  }
}

TEST(CertificadoDoCliente, SemUseCertificateHTTPOServidorRecusaENenhumaChaveVaiAoDisco) {
  TempDir tmp;
  ScopedEnv tmpdir("TMPDIR", tmp.path().string());
  ServidorHttpsTeste& s = servidorLimpo();
  for (TSSLHttpLib lib : {httpWinHttp, httpOpenSSL}) {
    SCOPED_TRACE(lib);
    auto ssl = novaFachada(lib);
    EXPECT_NO_THROW(ssl->Enviar(kEnvelope, s.url(), "acao"));
    ssl->UseCertificateHTTP = false;
    // Under TLS 1.3 the server refuses the missing client certificate only
    // after the client has sent the request, by an alert that says so: the
    // server read none of it.
    const auto f = falhaDe([&] { ssl->Enviar(kEnvelope, s.url(), "acao"); });
    EXPECT_EQ(f.classe, "Configuracao");
    EXPECT_NE(f.texto.find("(nenhum certificado apresentado): nada foi enviado."), std::string::npos) << f.texto;
  }
  EXPECT_EQ(s.quantidade(), 2u);
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

// ------------------------------------------------------------- TLS versions

TEST(VersaoTls, LTAllNegociaAMelhorEAsVersoesUnicasFicam) {
  ServidorHttpsTeste& tls12 = servidorLimpo({.somenteTls12 = true});
  ServidorHttpsTeste& atual = servidorLimpo();
  for (TSSLHttpLib lib : {httpWinHttp, httpOpenSSL}) {
    SCOPED_TRACE(lib);
    auto ssl = novaFachada(lib);
    ssl->SSLType = LT_all;
    EXPECT_NO_THROW(ssl->Enviar(kEnvelope, tls12.url(), "acao"));
    EXPECT_NO_THROW(ssl->Enviar(kEnvelope, atual.url(), "acao"));
    ssl->SSLType = LT_TLSv1_2;
    EXPECT_NO_THROW(ssl->Enviar(kEnvelope, atual.url(), "acao"));
    ssl->SSLType = LT_TLSv1_1;
    EXPECT_EQ(falhaDe([&] { ssl->Enviar(kEnvelope, tls12.url(), "acao"); }).classe, "NaoEnviado");
  }
  ASSERT_EQ(tls12.quantidade(), 2u);
  EXPECT_EQ(tls12.requisicoes()[0].versaoTls, "TLSv1.2");
  const auto r = atual.requisicoes();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].versaoTls, "TLSv1.3");
  EXPECT_EQ(r[1].versaoTls, "TLSv1.2");
}

// The floor is the program's own, not the machine's OpenSSL policy: a context
// that would allow TLS 1.0 asks for TLS 1.2 once prepared for an authority.
TEST(VersaoTls, ContextoDaAutoridadePedeTls12NoMinimo) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  ASSERT_NE(ctx, nullptr);
  SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
  EXPECT_EQ(ossl::prepararContextoTls(ctx, nullptr, nullptr, {}, true, ""), "");
  EXPECT_EQ(SSL_CTX_get_min_proto_version(ctx), TLS1_2_VERSION);
  SSL_CTX_free(ctx);
}

TEST(VersaoTls, ProtocolosQueOTlsNaoOfereceMaisSaoRecusadosAntesDeEnviar) {
  ServidorHttpsTeste& s = servidorLimpo();
  auto openssl = novaFachada(httpOpenSSL);
  for (auto [tipo, nome] : {std::pair{LT_SSHv2, "LT_SSHv2"}, {LT_SSLv3, "LT_SSLv3"}, {LT_SSLv2, "LT_SSLv2"}}) {
    openssl->SSLType = tipo;
    EXPECT_EQ(mensagemDe([&] { openssl->Enviar(kEnvelope, s.url(), "acao"); }),
              ossl::versaoTexto() + ", não suporta " + nome);
  }
  auto winhttp = novaFachada(httpWinHttp);
  winhttp->SSLType = LT_SSLv3;
  const auto f = falhaDe([&] { winhttp->Enviar(kEnvelope, s.url(), "acao"); });
  EXPECT_EQ(f.classe, "NaoEnviado");
  EXPECT_NE(f.log.find(linhaDoLog(cabecaErroInterno(87, 0, s.url()) +
                                  "Falha ajustando WINHTTP_OPTION_SECURE_PROTOCOLS. Erro:Erro: 87 - O parâmetro está "
                                  "incorreto")),
            std::string::npos)
      << f.log;
  // The platform took this choice for "all protocols".
  winhttp->SSLType = LT_SSHv2;
  EXPECT_NO_THROW(winhttp->Enviar(kEnvelope, s.url(), "acao"));
  EXPECT_EQ(s.quantidade(), 1u);
}

TEST(OpenSSL, StatusForaDa200A202NaoEResposta) {
  ServidorHttpsTeste& s = servidorLimpo();
  s.responder({.status = 500, .corpo = "<soap:Fault/>"});
  auto ssl = novaFachada(httpOpenSSL);
  const auto f = falhaDe([&] { ssl->Enviar(kEnvelope, s.url(), "acao"); });
  EXPECT_EQ(f.classe, "SemResposta");
  EXPECT_EQ(f.texto, kErroNoLugar);
  EXPECT_NE(f.log.find(linhaDoLog(cabecaErroInterno(0, 500, s.url()))), std::string::npos) << f.log;
}

// ------------------------------------------------------------------- proxies

// The authority is reached through the proxy by a tunnel (CONNECT), so the
// proxy never sees the sale. The proxy here answers the CONNECT but tunnels
// nothing, so each send fails after the proxy saw it.
TEST(Proxy, DaFachadaComCredenciaisOuDoAmbiente) {
  ServidorHttpsTeste& proxy = servidorLimpo({.tls = false});
  const std::string porta = std::to_string(proxy.porta());
  const std::string destino = "https://sefaz.exemplo.invalid:8080/ws";
  for (TSSLHttpLib lib : {httpWinHttp, httpOpenSSL}) {
    SCOPED_TRACE(lib);
    auto ssl = novaFachada(lib);
    ssl->ProxyHost = "127.0.0.1";
    ssl->ProxyPort = porta;
    ssl->ProxyUser = "usuario";
    ssl->ProxyPass = "segredo";
    EXPECT_THROW(ssl->Enviar(kEnvelope, destino, "acao"), EOrvaDFeException);
    ssl->ProxyHost.clear();
    ScopedEnv ambiente("https_proxy", "http://127.0.0.1:" + porta);
    EXPECT_THROW(ssl->Enviar(kEnvelope, destino, "acao"), EOrvaDFeException);
  }
  std::vector<RequisicaoRecebida> r;
  for (const auto& req : proxy.requisicoes())
    if (req.metodo == "CONNECT") r.push_back(req);
  ASSERT_EQ(r.size(), 4u);
  for (const auto& req : r) EXPECT_EQ(req.alvo, "sefaz.exemplo.invalid:8080");
  EXPECT_EQ(r[0].cabecalho("Proxy-Authorization"), "Basic dXN1YXJpbzpzZWdyZWRv");
  EXPECT_FALSE(r[1].temCabecalho("Proxy-Authorization"));
  for (const auto& req : proxy.requisicoes()) EXPECT_EQ(req.corpo.find("Ação"), std::string::npos);
}

// A send to an address that is not https fails before a byte leaves, whatever
// gave the address: the sale would go in clear and the answer unauthenticated.
TEST(Transporte, EnderecoQueNaoEHttpsNaoRecebeNada) {
  ServidorHttpsTeste& claro = servidorLimpo({.tls = false});
  for (TSSLHttpLib lib : {httpWinHttp, httpOpenSSL}) {
    SCOPED_TRACE(lib);
    auto ssl = novaFachada(lib);
    EXPECT_THROW(ssl->Enviar(kEnvelope, claro.url(), "acao"), EOrvaDFeException);
  }
  EXPECT_EQ(claro.quantidade(), 0u);
}

}  // namespace
}  // namespace talvora::fiscal
