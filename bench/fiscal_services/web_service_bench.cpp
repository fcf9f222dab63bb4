// What one web-service call costs through the whole framework (envelope, POST
// over HTTPS with the client certificate, answer cut out), beside a bare libcurl
// POST of the same bytes to the same loopback server in the same run; and the
// same for the synchronous authorisation of one signed NFC-e through the NF-e
// services container (batch written, the sent copy kept and dropped, protocol
// read and attached). Both sides open a new connection and present the
// certificate every time, as the calls do; both decode the client certificate
// and key once and hand them to each new TLS context already decoded, as the
// framework does. Each should cost at most 1.5 times its bare POST.
//
//   fiscal_services_web_service_bench [requests]
#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "fiscal/services/dfe_web_service.h"
#include "fiscal/services/orva_dfe.h"
#include "fiscal/services/orva_nfe.h"
#include "fiscal/services/soap_texto.h"
#include "fiscal/services/web_services.h"
#include "tests/fiscal/document/nfe_teste.h"
#include "tests/fiscal/services/servidor_https_teste.h"
#include "tests/fiscal/services/test_certificates.h"

namespace {

namespace fiscal = talvora::fiscal;
namespace teste = talvora::testing;

// Used three times: as FPServico, as the base of the SOAP action and as the namespace around the
// canned answer, so the request and the answer agree.
const char* const kServico = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4";
// The payload the service must cut out of the answer; main compares RetWS with it byte for byte.
// kResposta embeds this same string, so an edit here reaches both sides of that comparison.
const std::string kRetorno =
    "<retConsStatServ versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb>"
    "<verAplic>SP_NFE_PL009_V4</verAplic><cStat>107</cStat><xMotivo>Serviço em Operação</xMotivo><cUF>35</cUF>"
    "<dhRecbto>2026-03-04T05:06:07-03:00</dhRecbto><tMed>1</tMed></retConsStatServ>";
// Built from kRetorno when the program starts. Globals of one source file are initialised in the
// order they are defined, so this has to stay below kRetorno.
const std::string kResposta =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\">"
    "<soap:Body><nfeResultMsg xmlns=\"" +
    std::string(kServico) + "\">" + kRetorno + "</nfeResultMsg></soap:Body></soap:Envelope>";

// The smallest concrete service: the overrides fill the protected FP fields of the base class, and
// main runs it through Executar. The URL is passed in because the loopback server's address is
// known only at run time.
class StatusServico : public fiscal::TDFeWebService {
 public:
  StatusServico(fiscal::TOrvaDFe& dono, std::string url) : TDFeWebService(dono), url_(std::move(url)) {}
  std::string ClassName() const override { return "StatusServico"; }

 protected:
  void DefinirURL() override {
    FPURL = url_;
    FPVersaoServico = "4.00";
  }
  void DefinirServicoEAction() override {
    FPServico = kServico;
    FPSoapAction = std::string(kServico) + "/nfeStatusServicoNF";
  }
  void DefinirDadosMsg() override {
    FPDadosMsg =
        "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
        "<cUF>35</cUF><xServ>STATUS</xServ></consStatServ>";
  }
  // Depends on DefinirURL having run first, since FPVersaoServico is set there; the element then
  // carries 4.00.
  std::string GerarVersaoDadosSoap() override { return "<versaoDados>" + FPVersaoServico + "</versaoDados>"; }
  // Looks for the two tag names in turn; kResposta has only nfeResultMsg, so its content, without
  // the tag, becomes FPRetWS. The field is filled before ConferirRetornoVazio is called.
  bool TratarResposta() override {
    FPRetWS = fiscal::PrimeiraTagPreenchida({"nfeStatusServicoNF2Result", "nfeResultMsg"}, FPRetornoWS);
    ConferirRetornoVazio();
    return true;
  }

 private:
  std::string url_;
};

// libcurl's write callback. It may be called several times for one answer, so it appends. The
// second argument is always 1, which makes n the byte count, and returning any other number would
// make libcurl abort the transfer.
size_t guardar(char* dados, size_t, size_t n, void* destino) {
  static_cast<std::string*>(destino)->append(dados, n);
  return n;
}

// The client certificate and key decoded from PEM once.
class CertificadoDecodificado {
 public:
  CertificadoDecodificado(const std::string& certificado, const std::string& chave) {
    // The BIO reads the string's own memory without copying it, so the string must outlive the
    // BIO; each BIO is freed as soon as its object is decoded. No passphrase is supplied, so the
    // key is expected as unencrypted PEM.
    BIO* b = BIO_new_mem_buf(certificado.data(), static_cast<int>(certificado.size()));
    cert_ = PEM_read_bio_X509(b, nullptr, nullptr, nullptr);
    BIO_free(b);
    b = BIO_new_mem_buf(chave.data(), static_cast<int>(chave.size()));
    key_ = PEM_read_bio_PrivateKey(b, nullptr, nullptr, nullptr);
    BIO_free(b);
    if (!cert_ || !key_) throw std::runtime_error("could not decode the client certificate");
  }
  ~CertificadoDecodificado() {
    X509_free(cert_);
    EVP_PKEY_free(key_);
  }
  // Both pointers are owned here, so a copy would free them a second time.
  CertificadoDecodificado(const CertificadoDecodificado&) = delete;
  CertificadoDecodificado& operator=(const CertificadoDecodificado&) = delete;

  // libcurl's hook for each new TLS context: the decoded pair goes in.
  static CURLcode noContexto(CURL*, void* contexto, void* p) {
    // p is the pointer given as CURLOPT_SSL_CTX_DATA in postSimples, so the object must live until
    // the transfer ends.
    auto* self = static_cast<CertificadoDecodificado*>(p);
    auto* ctx = static_cast<SSL_CTX*>(contexto);
    // Each call returns 1 on success and adds its own reference, which lets one decoded pair serve
    // many contexts. The certificate goes first so that OpenSSL can check the key against it. An
    // error code returned here makes curl_easy_perform fail, and postSimples throws.
    return SSL_CTX_use_certificate(ctx, self->cert_) == 1 && SSL_CTX_use_PrivateKey(ctx, self->key_) == 1
               ? CURLE_OK
               : CURLE_SSL_CERTPROBLEM;
  }

 private:
  X509* cert_ = nullptr;
  EVP_PKEY* key_ = nullptr;
};

// The same POST with libcurl alone: the certificate and key decoded once, the
// test authority trusted, a fresh handle (and so a fresh connection) each time.
std::string postSimples(const std::string& url, const std::string& corpo, const std::string& acao,
                        CertificadoDecodificado& certificado, const std::string& ca) {
  CURL* c = curl_easy_init();
  std::string resposta;
  curl_slist* h = curl_slist_append(nullptr, "Content-Type: application/soap+xml; charset=utf-8");
  h = curl_slist_append(h, ("SOAPAction: \"" + acao + "\"").c_str());
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
  // libcurl keeps only this pointer and does not copy the body, so corpo must stay unchanged until
  // the transfer is over. Setting it also turns the request into a POST.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, corpo.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpo.size()));
  curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, &CertificadoDecodificado::noContexto);
  curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &certificado);
  curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, guardar);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &resposta);
  // The result is kept until the header list and the handle are released, so a failed transfer
  // leaks neither before the throw below. An HTTP error status still gives CURLE_OK; the callers'
  // comparison of the body before timing would show it.
  const CURLcode rc = curl_easy_perform(c);
  curl_slist_free_all(h);
  curl_easy_cleanup(c);
  if (rc != CURLE_OK) throw std::runtime_error(curl_easy_strerror(rc));
  return resposta;
}

// Microseconds per run of a and of b: batches of the two alternate for ten rounds
// and the best batch of each counts, so a busy moment of the machine hits both
// alike and disturbs the figures less.
std::pair<double, double> medirLadoALado(int n, const std::function<void()>& a, const std::function<void()>& b) {
  // 200 requests give 20 calls a batch and 200 calls a side; 25 give 2 and 20. Below 10 the
  // division yields 0 and is raised to 1, so each side still runs ten times.
  const int porRodada = std::max(1, n / 10);
  auto lote = [porRodada](const std::function<void()>& f) {
    const auto inicio = std::chrono::steady_clock::now();
    for (int i = 0; i < porRodada; ++i) f();
    const std::chrono::duration<double, std::micro> total = std::chrono::steady_clock::now() - inicio;
    return total.count() / porRodada;
  };
  // These two batches are the first round, which is why the loop starts at 1 and adds nine.
  double melhorA = lote(a), melhorB = lote(b);
  for (int rodada = 1; rodada < 10; ++rodada) {
    melhorA = std::min(melhorA, lote(a));
    melhorB = std::min(melhorB, lote(b));
  }
  return {melhorA, melhorB};
}

// One unit at 25.5 makes the product total, the note total and the payment all 25.5. They are set
// by hand, so a new price has to be changed in the item and in these three fields together.
void preencherNFCe(fiscal::TNFe& nfe) {
  fiscal::teste::preencherNFCeMinima(nfe);
  nfe.Ide.tpAmb = fiscal::taHomologacao;
  fiscal::TDetCollectionItem& det = fiscal::teste::adicionarItem(nfe, 1, "101", "SEM GTIN", "FILE A PARMEGIANA",
                                                                 "21069090", "5102", "UN", 1, 25.5, 25.5);
  det.Imposto.ICMS.CSOSN = fiscal::csosn102;
  det.Imposto.PIS.CST = fiscal::pis49;
  det.Imposto.COFINS.CST = fiscal::cof49;
  nfe.Total.ICMSTot.vProd = 25.5;
  nfe.Total.ICMSTot.vNF = 25.5;
  nfe.Transp.modFrete = fiscal::mfSemFrete;
  fiscal::TpagCollectionItem& dinheiro = nfe.pag.Add();
  dinheiro.tPag = fiscal::fpDinheiro;
  dinheiro.vPag = 25.5;
}

// TWebServices.Envia of one signed NFC-e, synchronous, answered 104/100 each
// time, beside the bare POST of the envelope it sends.
void medirEnvia(int n, teste::ServidorHttpsTeste& servidor, CertificadoDecodificado& certificado,
                const std::string& ca) {
  const std::filesystem::path pasta =
      std::filesystem::temp_directory_path() / ("talvora-bench-envia-" + std::to_string(::getpid()));
  fiscal::teste::FusoDeBrasilia fuso;
  fiscal::TOrvaNFe orva;
  fiscal::TConfiguracoesNFe& c = orva.Configuracoes();
  c.Geral().setSSLCryptLib(fiscal::cryOpenSSL);
  c.Geral().setSSLXmlSignLib(fiscal::xsLibXml2);
  c.Geral().setSSLHttpLib(fiscal::httpWinHttp);
  c.Geral().setModeloDF(fiscal::moNFCe);
  c.Geral().VersaoDF = fiscal::ve400;
  c.Geral().VersaoQRCode = fiscal::veqr200;
  c.Geral().setIdCSC("000001");
  c.Geral().setCSC("0123456789ABCDEF0123456789ABCDEF0123");
  c.Geral().Salvar = false;
  c.WebServices().Salvar = false;
  c.Arquivos().Salvar = false;
  c.Arquivos().setPathSalvar(pasta.string());
  c.Arquivos().setPathSchemas(TALVORA_SCHEMA_DIR);
  c.WebServices().setUF("SP");
  c.WebServices().setAmbiente(fiscal::taHomologacao);
  c.WebServices().TimeZoneConf.setModoDeteccao(fiscal::TTimeZoneModoDeteccao::tzManual);
  c.WebServices().TimeZoneConf.setTimeZoneStr("-03:00");
  c.WebServices().setArquivoCertificadosCA(ca);
  // Sends the authorisation to the loopback server. The section name and the key's suffix go with
  // the model, state, environment and version set above (moNFCe, SP, taHomologacao, ve400), so
  // these change together.
  c.WebServices().setParams("[NFCe_SP_H]\nNfeAutorizacao_4.00=" + servidor.url("/ws/NFeAutorizacao4.asmx") +
                            "\nURL-QRCode=https://nfce.sp.example/qrcode"
                            "\nURL-ConsultaNFCe=https://nfce.sp.example/consulta\n");
  c.Certificados().setArquivoPFX((teste::certificadosDeTeste() / "empresa.pfx").string());
  c.Certificados().setSenha(teste::kSenhaPFX);
  auto proprios = std::make_unique<fiscal::TWebServices>(orva);
  // The reference is taken before ownership passes to orva. Moving the unique_ptr does not move
  // the object, so servicos stays usable as long as orva keeps it.
  fiscal::TWebServices& servicos = *proprios;
  orva.SetWebServices(std::move(proprios));

  fiscal::NotaFiscal& nota = orva.NotasFiscais().Add();
  preencherNFCe(nota.NFe());
  // Signing comes before the answer is built, because the answer quotes the note's key and the
  // signature's digest.
  nota.Assinar();
  const std::string ns = "http://www.portalfiscal.inf.br/nfe";
  const std::string resposta =
      "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><nfeResultMsg xmlns=\"" + ns +
      "/wsdl/NFeAutorizacao4\"><retEnviNFe xmlns=\"" + ns +
      "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP_NFCE"
      "</verAplic><cStat>104</cStat><xMotivo>Lote processado</xMotivo><cUF>35</cUF><dhRecbto>2026-03-04T05:06:07-03:00"
      "</dhRecbto><protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP_NFCE</verAplic><chNFe>" +
      nota.NumID() + "</chNFe><dhRecbto>2026-03-04T05:06:07-03:00</dhRecbto><nProt>135260000000001</nProt><digVal>" +
      nota.NFe().signature.DigestValue +
      "</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo>"
      "</infProt></protNFe></retEnviNFe></nfeResultMsg></soap:Body></soap:Envelope>";
  // Replaces the status answer set in main, so the status service must be measured before this
  // function runs.
  servidor.responder({.corpo = resposta});

  // An untimed first send. The answer holds two codes, 104 for the batch and 100 for the note
  // inside it, and the latter must reach nota. The envelope, URL and action read next are those of
  // this send.
  if (!servicos.Envia("1", true, false) || nota.cStat() != 100) throw std::runtime_error("NFC-e not authorised");
  const std::string envelope = servicos.Enviar().EnvelopeSoap();
  const std::string url = servicos.Enviar().URL();
  const std::string acao = servicos.Enviar().SoapAction();
  if (postSimples(url, envelope, acao, certificado, ca) != resposta)
    throw std::runtime_error("unexpected bare answer");

  const auto [envia, simples] = medirLadoALado(
      n, [&] { servicos.Envia("1", true, false); }, [&] { postSimples(url, envelope, acao, certificado, ca); });
  std::filesystem::remove_all(pasta);
  std::printf("TWebServices.Envia (NFC-e, %zu bytes): %10.1f us/request\n", envelope.size(), envia);
  std::printf("bare libcurl POST of its envelope: %10.1f us/request\n", simples);
  std::printf("ratio:                             %10.2f (target <= 1.5)\n", envia / simples);
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::max(5, std::atoi(argv[1])) : 200;
  try {
    teste::ServidorHttpsTeste servidor;
    servidor.responder({.corpo = kResposta});
    const std::string url = servidor.url("/ws/NFeStatusServico4.asmx");
    const auto certs = teste::certificadosDeTeste();

    fiscal::TOrvaDFe dfe;
    fiscal::TConfiguracoes& conf = dfe.Configuracoes();
    conf.Geral().setSSLCryptLib(fiscal::cryWinCrypt);
    conf.Geral().setSSLHttpLib(fiscal::httpWinHttp);
    conf.Geral().Salvar = false;
    conf.WebServices().Salvar = false;
    conf.Certificados().setArquivoPFX((certs / "empresa.pfx").string());
    conf.Certificados().setSenha(teste::kSenhaPFX);
    conf.WebServices().setArquivoCertificadosCA(teste::arquivoCAServidor().string());
    StatusServico servico(dfe, url);

    // An untimed call proves that the payload is cut out correctly; the envelope and the action
    // are read only after it, so the bare POST repeats what was really sent.
    if (!servico.Executar() || servico.RetWS() != kRetorno) throw std::runtime_error("unexpected answer");
    const std::string envelope = servico.EnvelopeSoap();
    const std::string acao = servico.SoapAction();
    // Decoded once here and passed by reference to both measurements, so no PEM work falls inside
    // the timed bare POSTs.
    CertificadoDecodificado certificado(teste::lerCertificado("empresa.pem"), teste::lerCertificado("empresa.key"));
    const std::string ca = teste::arquivoCAServidor().string();
    if (postSimples(url, envelope, acao, certificado, ca) != kResposta)
      throw std::runtime_error("unexpected bare answer");

    const auto [framework, simples] = medirLadoALado(
        n, [&] { servico.Executar(); }, [&] { postSimples(url, envelope, acao, certificado, ca); });
    std::printf("TDFeWebService.Executar: %10.1f us/request\n", framework);
    std::printf("bare libcurl POST:       %10.1f us/request\n", simples);
    std::printf("ratio:                   %10.2f (target <= 1.5)\n", framework / simples);

    medirEnvia(n, servidor, certificado, ca);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
