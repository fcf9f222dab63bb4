// One web-service call from start to end against the HTTPS test server: the
// envelope as sent, request and answer files, the certificate's expiry, the
// empty-answer error, and the owner's transmit hooks.
#include "fiscal/services/dfe_web_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/document/fiscal_util.h"
#include "fiscal/document/gerador.h"
#include "fiscal/services/orva_dfe.h"
#include "fiscal/services/soap_texto.h"
#include "platform/datetime.h"
#include "platform/number_format.h"
#include "platform/text.h"
#include "platform/xml_declaracao.h"
#include "tests/fiscal/services/mensagem_de.h"
#include "tests/fiscal/services/servidor_https_teste.h"
#include "tests/fiscal/services/test_certificates.h"
#include "tests/support/limites.h"
#include "tests/support/temp_dir.h"

namespace talvora::fiscal {
namespace {

// What the user reads of an answer that is no answer of the authority's.
const std::string kForaDoPadrao =
    "A SEFAZ não respondeu a este pedido: o servidor 127.0.0.1 devolveu uma resposta fora do padrão da SEFAZ, e "
    "nada dela foi aceito.";

using talvora::testing::certificadosDeTeste;
using talvora::testing::mensagemDe;
using talvora::testing::readFile;
using talvora::testing::RespostaTeste;
using talvora::testing::ServidorHttpsTeste;
using talvora::testing::TempDir;

const std::string kDeclaracao(kDeclaracaoXmlUtf8);
// Serves both as the namespace of the SOAP body and header and as the stem of the SOAPAction.
const char* const kServico = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4";
// The ç is there on purpose for the exact comparison of envelopes: a changed encoding on the way
// to the server would show.
const char* const kDados = "<consStatServ versao=\"4.00\"><xServ>STATUS ç</xServ></consStatServ>";
// Must stay above kResposta, which is built from it: strings at namespace scope are initialised in
// the order they are written.
const std::string kRetorno = "<retConsStatServ versao=\"4.00\"><cStat>107</cStat></retConsStatServ>";
const std::string kResposta =
    "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
    "<nfeResultMsg xmlns=\"x\">" + kRetorno + "</nfeResultMsg></soap:Body></soap:Envelope>";

// A service of the smallest kind: a fixed request, its answer cut out by name.
class ServicoTeste : public TDFeWebService {
 public:
  using TDFeWebService::TDFeWebService;
  // This name reaches the log, as in "Inicio ServicoTeste".
  std::string ClassName() const override { return "ServicoTeste"; }

  // These three are public so that a test can change them between calls; the Definir steps copy
  // them anew on each Executar.
  std::string url;
  std::string acao = std::string(kServico) + "/nfeStatusServicoNF";
  std::string cabecalho = "nfeCabecMsg";

 protected:
  // The version set here comes back in the SOAP header through GerarVersaoDadosSoap.
  void DefinirURL() override {
    FPURL = url;
    FPVersaoServico = "4.00";
  }
  void DefinirServicoEAction() override {
    FPServico = kServico;
    FPSoapAction = acao;
  }
  // An empty FPHeaderElement leaves the whole soap12:Header out. The two file names follow the
  // time stamp, as in 20260304050607-ped-sta.xml, with "-soap" added for the envelope files.
  void DefinirDadosMsg() override {
    FPHeaderElement = cabecalho;
    FPDadosMsg = kDados;
    FPArqEnv = "ped-sta";
    FPArqResp = "sta";
  }
  std::string GerarVersaoDadosSoap() override { return "<versaoDados>" + FPVersaoServico + "</versaoDados>"; }
  bool TratarResposta() override {
    // The names are tried in order and the first one with content wins; kResposta has only the
    // second. ConferirRetornoVazio takes no argument and judges the fields, so it has to come
    // after this assignment.
    FPRetWS = PrimeiraTagPreenchida({"nfeStatusServicoNF2Result", "nfeResultMsg"}, FPRetornoWS);
    ConferirRetornoVazio();
    return true;
  }
};

class ChamadaWebService : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server outlives the single test, so its count of requests is cleared before and after
    // each one; several tests compare that count exactly.
    servidor.limpar();
    servidor.responder({.corpo = kResposta});
    TConfiguracoes& c = dfe.Configuracoes();
    c.Geral().setSSLCryptLib(cryWinCrypt);
    c.Geral().setSSLHttpLib(httpWinHttp);
    c.Certificados().setArquivoPFX((certificadosDeTeste() / "empresa.pfx").string());
    c.Certificados().setSenha(testing::kSenhaPFX);
    // Lets the call verify the test server's certificate, so that the ordinary tests run with
    // verification on.
    c.WebServices().setArquivoCertificadosCA(testing::arquivoCAServidor().string());
    c.WebServices().setTimeOut(testing::kFolgaMs);
    c.Arquivos().setPathSalvar(pasta.path().string());
    servico.url = servidor.url("/ws/NFeStatusServico4.asmx");
  }
  void TearDown() override { servidor.limpar(); }

  // A set makes the comparison independent of directory order. The listing does not descend, so a
  // file saved in a subfolder would appear only as the folder's name.
  std::set<std::string> arquivos() const {
    std::set<std::string> nomes;
    for (const auto& f : std::filesystem::directory_iterator(pasta.path())) nomes.insert(f.path().filename());
    return nomes;
  }

  ServidorHttpsTeste& servidor = testing::servidorHttps();
  TempDir pasta;
  // Fixes the time stamp of saved files: 4 March 2026, 05:06:07 gives the prefix 20260304050607.
  FixedClock relogio{EncodeDateTime(2026, 3, 4, 5, 6, 7)};
  TOrvaDFe dfe;
  // Declared after dfe because it is built on it; members are destroyed in reverse order, so the
  // service goes first.
  ServicoTeste servico{dfe};
};

TEST_F(ChamadaWebService, EnvelopeExatoComESemCabecalhoEAcaoAsterisco) {
  ASSERT_TRUE(servico.Executar());
  // RetWS is the part cut out by TratarResposta, RetornoWS the answer as it was received.
  EXPECT_EQ(servico.RetWS(), kRetorno);
  EXPECT_EQ(servico.RetornoWS(), kResposta);

  // The same object is used again, so the second envelope also proves that no header or action is
  // left over from the first call.
  servico.cabecalho.clear();
  servico.acao = "*";
  ASSERT_TRUE(servico.Executar());

  const std::string inicio =
      "<soap12:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\">";
  const std::string corpo = "<soap12:Body><nfeDadosMsg xmlns=\"" + std::string(kServico) + "\">" + kDados +
                            "</nfeDadosMsg></soap12:Body></soap12:Envelope>";
  const auto r = servidor.requisicoes();
  // An assertion that stops the test, since r[0] and r[1] are read next.
  ASSERT_EQ(r.size(), 2u);
  // The fixture chooses no state, so cUF 35 is what the untouched configuration gives.
  EXPECT_EQ(r[0].corpo, kDeclaracao + inicio + "<soap12:Header><nfeCabecMsg xmlns=\"" + kServico +
                            "\"><cUF>35</cUF><versaoDados>4.00</versaoDados></nfeCabecMsg></soap12:Header>" + corpo);
  // The action travels in double quotes, which are not part of the setting. With "*" the header is
  // left out altogether, as checked for r[1].
  EXPECT_EQ(r[0].cabecalho("SOAPAction"), "\"" + std::string(kServico) + "/nfeStatusServicoNF\"");
  EXPECT_EQ(r[1].corpo, kDeclaracao + inicio + corpo);
  EXPECT_FALSE(r[1].temCabecalho("SOAPAction"));
  EXPECT_EQ(servico.EnvelopeSoap(), r[1].corpo);
}

TEST_F(ChamadaWebService, ArquivosSeguemOsDoisAjustesDeSalvar) {
  struct {
    // geral governs the bare request and result, webServices the complete envelopes with "-soap"
    // in the name; neither setting affects the other.
    bool geral, webServices;
    std::set<std::string> esperados;
  } const casos[] = {
      {true, true,
       {"20260304050607-ped-sta.xml", "20260304050607-ped-sta-soap.xml", "20260304050607-sta.xml",
        "20260304050607-sta-soap.xml"}},
      {false, true, {"20260304050607-ped-sta-soap.xml", "20260304050607-sta-soap.xml"}},
      {true, false, {"20260304050607-ped-sta.xml", "20260304050607-sta.xml"}},
      {false, false, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.geral) + std::to_string(c.webServices));
    // The clock stands still, so each row would write the same names. Without this, the four files
    // of the first row would still be there for the last, which expects none.
    std::filesystem::remove_all(pasta.path());
    // remove_all deletes the folder itself too, and arquivos() would throw on a missing folder in
    // the row that saves nothing.
    std::filesystem::create_directories(pasta.path());
    dfe.Configuracoes().Geral().Salvar = c.geral;
    dfe.Configuracoes().WebServices().Salvar = c.webServices;
    ASSERT_TRUE(servico.Executar());
    EXPECT_EQ(arquivos(), c.esperados);
    if (c.webServices) {
      // The saved file gets the XML declaration in front although the answer came without one.
      EXPECT_EQ(readFile(pasta / "20260304050607-sta-soap.xml"), kDeclaracao + kResposta);
    }
  }
}

TEST_F(ChamadaWebService, CertificadoVencidoParaAntesDeEnviar) {
  dfe.Configuracoes().Certificados().setArquivoPFX((certificadosDeTeste() / "vencido.pfx").string());
  EXPECT_EQ(mensagemDe([&] { servico.Executar(); }), "Data de Validade do Certificado já expirou: 10/01/2025");
  // The type tells the caller that nothing was sent, and the count of 0 below confirms it for both
  // calls.
  EXPECT_THROW(servico.Executar(), EOrvaDFeNaoEnviado);
  EXPECT_EQ(servidor.quantidade(), 0u);
  dfe.Configuracoes().Certificados().VerificarValidade = false;
  // Only the absence of the expiry message is asked for; whether the call then succeeds or fails
  // in another way is left open.
  EXPECT_EQ(mensagemDe([&] { servico.Executar(); }).find("Data de Validade"), std::string::npos);
}

TEST_F(ChamadaWebService, ElementoDeResultadoVazioDaARespostaCrua) {
  // The result element is present but holds a single blank, which has to count as empty.
  const std::string semResultado = "<soap:Envelope><soap:Body><nfeResultMsg> </nfeResultMsg></soap:Body></soap:Envelope>";
  servidor.responder({.corpo = semResultado});
  std::vector<std::string> log;
  dfe.OnGerarLog = [&](const std::string& texto, bool&) { log.push_back(texto); };
  EXPECT_EQ(mensagemDe([&] { servico.Executar(); }), kForaDoPadrao);
  ASSERT_FALSE(log.empty());
  // The user gets the general sentence only; the reason and the raw answer go to the log.
  EXPECT_NE(log.back().find("sem o elemento de resultado do serviço\r\nResposta: " + semResultado), std::string::npos)
      << log.back();
  servidor.responder({});
  EXPECT_EQ(mensagemDe([&] { servico.Executar(); }), kForaDoPadrao);
  EXPECT_NE(log.back().find("Resposta recusada de " + servico.url), std::string::npos) << log.back();
}

// An authority's maintenance page of 300 kB instead of SOAP: the user reads
// that the authority did not answer; the log quotes its beginning and names
// its size, so no log line holds the page.
TEST_F(ChamadaWebService, RespostaQueNaoESoapECitadaPeloInicioComOTamanho) {
  // size() counts bytes, so accented letters count twice. The loop adds 62 bytes at a time to the
  // opening 68 and stops at 300024; with the closing tags the page has 300038.
  std::string pagina = "<!DOCTYPE html>\n<html><head><title>Manutenção</title></head><body>";
  while (pagina.size() < 300000) pagina += "<p>Serviço em manutenção programada. Tente mais tarde.</p>\n";
  pagina += "</body></html>";
  servidor.responder({.corpo = pagina});
  std::vector<std::string> log;
  dfe.OnGerarLog = [&](const std::string& texto, bool&) { log.push_back(texto); };
  EXPECT_EQ(mensagemDe([&] { servico.Executar(); }), kForaDoPadrao);
  ASSERT_FALSE(log.empty());
  // Checks every log line, not just the last, so the page cannot slip in whole through another
  // message.
  for (const std::string& linha : log) EXPECT_LT(linha.size(), 1000u) << linha.substr(0, 200);
  // The first 100 bytes end inside the word "programada", so this cut does not split an accented
  // letter.
  EXPECT_NE(log.back().find("Resposta: " + pagina.substr(0, 100)), std::string::npos) << log.back();
  EXPECT_NE(log.back().find("(resposta de " + FormatFloat("#,##0", static_cast<double>(pagina.size())) + " bytes"),
            std::string::npos)
      << log.back();

  // A short answer that is no SOAP either goes to the log whole.
  servidor.responder({.corpo = "Service Unavailable"});
  EXPECT_EQ(mensagemDe([&] { servico.Executar(); }), kForaDoPadrao);
  // Nothing may follow the quoted text, so a short answer gets no note about its size.
  EXPECT_TRUE(log.back().ends_with("Resposta: Service Unavailable")) << log.back();
}

TEST_F(ChamadaWebService, OnTransmitErrorRetentaOuSoTrata) {
  // The request being answered is already counted, so the first one sees 1 and gets the 503, and
  // the retry sees 2 and gets the real answer.
  servidor.responderCom([this](const testing::RequisicaoRecebida&) {
    return servidor.quantidade() == 1 ? RespostaTeste{.status = 503} : RespostaTeste{.corpo = kResposta};
  });
  std::vector<std::pair<int, int>> codigos;
  bool retentar = true;
  dfe.OnTransmitError = [&](int http, int interno, const std::string& url, const std::string& dados,
                            const std::string& acao, bool& Retentar, bool& Tratado) {
    codigos.emplace_back(http, interno);
    EXPECT_EQ(url, servico.url);
    EXPECT_TRUE(startsWith(dados, kDeclaracao));
    EXPECT_EQ(acao, servico.acao);
    // The two flags are always opposite here: first retry without handling, then handle without
    // retry.
    Retentar = retentar;
    Tratado = !retentar;
  };
  ASSERT_TRUE(servico.Executar());
  EXPECT_EQ(servidor.quantidade(), 2u);
  EXPECT_EQ(servico.RetWS(), kRetorno);
  // One entry for two requests: the hook ran for the 503, with internal code 0, and not for the
  // retry that succeeded.
  EXPECT_EQ(codigos, (std::vector<std::pair<int, int>>{{503, 0}}));

  servidor.limpar();
  servidor.responder({.status = 503});
  retentar = false;
  // Marking the error as handled does not make the call succeed: the 503 brought no usable answer,
  // and that is still refused.
  EXPECT_EQ(mensagemDe([&] { servico.Executar(); }), kForaDoPadrao);
  EXPECT_EQ(servidor.quantidade(), 1u);
}

TEST_F(ChamadaWebService, OnTransmitSubstituiOTransporte) {
  // The starting value "(nada)" differs from the empty text expected later, so that check proves
  // the hook really received an empty MIME type.
  std::string dadosVistos, mimeVisto = "(nada)";
  int interno = 0;
  dfe.OnTransmit = [&](const std::string& dados, const std::string&, const std::string&, const std::string& mime,
                       std::string& resposta, int& http, int& codigoInterno) {
    dadosVistos = dados;
    mimeVisto = mime;
    resposta = kResposta;
    http = 200;
    // Captured by reference, so raising interno further down changes what the same hook reports on
    // the next call.
    codigoInterno = interno;
  };
  ASSERT_TRUE(servico.Executar());
  EXPECT_EQ(servico.RetWS(), kRetorno);
  EXPECT_EQ(dadosVistos, servico.EnvelopeSoap());
  EXPECT_EQ(mimeVisto, "");
  // A nonzero internal code alone makes the call fail, even though the hook still reports HTTP 200
  // and hands over a valid answer.
  interno = 12029;
  const auto f = talvora::testing::falhaDe([&] { servico.Executar(); });
  EXPECT_EQ(f.classe, "SemResposta");
  EXPECT_EQ(f.texto, "A SEFAZ não respondeu: a comunicação falhou antes da resposta.");
  EXPECT_NE(f.log.find("Erro ao Transmitir (código 12029"), std::string::npos) << f.log;
  // Covers both calls: with OnTransmit set, nothing reached the server.
  EXPECT_EQ(servidor.quantidade(), 0u);
}

TEST_F(ChamadaWebService, SemVerificarOServidorCadaChamadaRegistraNoLog) {
  std::vector<std::string> log;
  dfe.OnGerarLog = [&](const std::string& linha, bool&) { log.push_back(linha); };
  dfe.Configuracoes().WebServices().setIgnorarCertificadoServidor(true);
  ASSERT_TRUE(servico.Executar());
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "Inicio ServicoTeste");
  // The warning names the address and follows the start line; the call itself still succeeds.
  EXPECT_EQ(log[1], "ATENÇÃO: certificado do servidor não verificado (IgnorarCertificadoServidor): " + servico.url);
}

TEST(WebServiceBase, PassosNaoImplementadosEConfiguracaoDoGerador) {
  TOrvaDFe dfe;
  TDFeWebService base(dfe);
  // No certificate or server is set up here. The error names DefinirURL, so that step is reached
  // before anything that would need them.
  EXPECT_EQ(mensagemDe([&] { base.Executar(); }), "DefinirURL não implementado para: TDFeWebService");

  dfe.Configuracoes().Geral().RetirarAcentos = false;
  dfe.Configuracoes().Geral().IdentarXML = true;
  dfe.Configuracoes().WebServices().QuebradeLinha = ";";
  dfe.Configuracoes().WebServices().TimeZoneConf.setModoDeteccao(TTimeZoneModoDeteccao::tzManual);
  dfe.Configuracoes().WebServices().TimeZoneConf.setTimeZoneStr("-04:00");
  TGeradorOpcoes opcoes;
  // Copies the three text settings into opcoes, but the time zone goes into the process-wide
  // TimeZoneConf().
  base.ConfigurarGerador(opcoes);
  EXPECT_FALSE(opcoes.RetirarAcentos);
  EXPECT_TRUE(opcoes.IdentarXML);
  EXPECT_EQ(opcoes.QuebraLinha, ";");
  EXPECT_EQ(TimeZoneConf().TimeZoneStr(), "-04:00");
  // Puts the shared time zone back to its default; otherwise later tests in the same process would
  // run with -04:00.
  TimeZoneConf().Assign(TTimeZoneConf{});
}

}  // namespace
}  // namespace talvora::fiscal
