// What signing a 50-item NFC-e through the document list costs (writing it, the
// CNPJ check, the signature, reading the values back, the QR code and writing
// what follows infNFe again) beside the bare signature of the same XML by the
// security facade, and beside a bare RSA signature (OpenSSL alone) of the same
// SignedInfo bytes.
// The targets: the list's signing costs at most 1.5 times the facade's, and so
// at most 4.5 times the bare RSA signature (the facade's own is 3 times).
//
//   nota_fiscal_assinar_bench [repetitions]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "fiscal/services/openssl_crypto.h"
#include "fiscal/services/orva_nfe.h"
#include "platform/base64.h"
#include "platform/text.h"
#include "tests/fiscal/document/nfe_teste.h"

namespace {

namespace fs = std::filesystem;
namespace fiscal = talvora::fiscal;

void preencherNFCe(fiscal::TNFe& nfe, int itens) {
  fiscal::teste::preencherNFCeMinima(nfe);
  nfe.Ide.tpAmb = fiscal::taHomologacao;
  talvora::Currency total;
  for (int i = 1; i <= itens; ++i) {
    const double unitario = 4.5 + i * 0.25;
    fiscal::TDetCollectionItem& det = fiscal::teste::adicionarItem(nfe, i, "PROD-" + std::to_string(i), "SEM GTIN",
                                                                   "PRODUTO DE BALCAO NUMERO " + std::to_string(i),
                                                                   "21069090", "5102", "UN", 1, unitario, unitario);
    det.Imposto.ICMS.CSOSN = fiscal::csosn102;
    det.Imposto.PIS.CST = fiscal::pis49;
    det.Imposto.COFINS.CST = fiscal::cof49;
    total += unitario;
  }
  nfe.Total.ICMSTot.vProd = total;
  nfe.Total.ICMSTot.vNF = total;
  nfe.Transp.modFrete = fiscal::mfSemFrete;
  fiscal::TpagCollectionItem& dinheiro = nfe.pag.Add();
  dinheiro.tPag = fiscal::fpDinheiro;
  dinheiro.vPag = total;
}

std::string entre(const std::string& s, const std::string& abre, const std::string& fecha) {
  const size_t p = s.find(abre);
  if (p == std::string::npos) return "";
  const size_t e = s.find(fecha, p);
  return s.substr(p, e == std::string::npos ? std::string::npos : e + fecha.size() - p);
}

// Each empty-element tag <a .../> written as <a ...></a>, as the canonical form has it.
std::string semTagsVazias(const std::string& xml) {
  std::string r;
  size_t de = 0;
  for (size_t fim = xml.find("/>"); fim != std::string::npos; fim = xml.find("/>", de)) {
    const size_t abre = xml.rfind('<', fim);
    const size_t nome = xml.find_first_of(" >/", abre);
    r.append(xml, de, fim - de).append("></").append(xml, abre + 1, nome - abre - 1).append(">");
    de = fim + 2;
  }
  return r.append(xml, de);
}

// Microseconds per run of f: the best of five rounds of n/5 runs.
double microssegundosPorVez(int n, const std::function<void()>& f) {
  const int porRodada = std::max(1, n / 5);
  double melhor = 0;
  for (int rodada = 0; rodada < 5; ++rodada) {
    const auto inicio = std::chrono::steady_clock::now();
    for (int i = 0; i < porRodada; ++i) f();
    const std::chrono::duration<double, std::micro> total = std::chrono::steady_clock::now() - inicio;
    const double us = total.count() / porRodada;
    if (rodada == 0 || us < melhor) melhor = us;
  }
  return melhor;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
  const fs::path certs = fs::temp_directory_path() / ("talvora-bench-nfe-" + std::to_string(getpid()));
  const std::string cmd = std::string("bash '") + TALVORA_CERT_SCRIPT + "' '" + certs.string() + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "could not make the certificates\n");
    return 1;
  }

  fiscal::teste::FusoDeBrasilia fuso;
  fiscal::TOrvaNFe orva;
  fiscal::TConfiguracoesNFe& c = orva.Configuracoes();
  c.Geral().setSSLCryptLib(fiscal::cryOpenSSL);
  c.Geral().setSSLXmlSignLib(fiscal::xsLibXml2);
  c.Geral().setModeloDF(fiscal::moNFCe);
  c.Geral().VersaoDF = fiscal::ve400;
  c.Geral().VersaoQRCode = fiscal::veqr200;
  c.Geral().setIdCSC("000001");
  c.Geral().setCSC("0123456789ABCDEF0123456789ABCDEF0123");
  c.WebServices().setUF("SP");
  c.WebServices().setAmbiente(fiscal::taHomologacao);
  c.WebServices().TimeZoneConf.setModoDeteccao(fiscal::TTimeZoneModoDeteccao::tzManual);
  c.WebServices().TimeZoneConf.setTimeZoneStr("-03:00");
  c.Certificados().setArquivoPFX((certs / "empresa.pfx").string());
  c.Certificados().setSenha("1234");
  c.Arquivos().Salvar = false;

  fiscal::NotaFiscal& nota = orva.NotasFiscais().Add();
  preencherNFCe(nota.NFe(), 50);
  const std::string xml = nota.GerarXML();
  fiscal::TDFeSSL& ssl = *orva.SSL();
  std::string assinado = ssl.Assinar(xml, "NFe", "infNFe");
  nota.Assinar();

  // The bare RSA signature of the SignedInfo as signed (in canonical form: it
  // inherits the signature's namespace and has no empty-element tags, which
  // the document's writer uses); PKCS#1 v1.5 is deterministic, so the
  // same bytes give the document's own SignatureValue.
  std::string pfx;
  {
    std::ifstream f(certs / "empresa.pfx", std::ios::binary);
    pfx.assign(std::istreambuf_iterator<char>(f), {});
  }
  fs::remove_all(certs);
  talvora::fiscal::ossl::Pkcs12Contents chave;
  if (talvora::fiscal::ossl::lerPkcs12(pfx, "1234", chave) != talvora::fiscal::ossl::Pkcs12Status::Ok) {
    std::fprintf(stderr, "could not read the certificate\n");
    return 1;
  }
  const std::string signedInfo =
      semTagsVazias(talvora::replaceAll(entre(nota.XMLAssinado(), "<SignedInfo>", "</SignedInfo>"), "<SignedInfo>",
                                        "<SignedInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"));
  auto rsa = [&] {
    talvora::fiscal::ossl::Digest sha1("sha1");
    sha1.update(signedInfo.data(), signedInfo.size());
    return talvora::fiscal::ossl::assinarDigest(chave.key, "sha1", sha1.final());
  };
  if (entre(nota.XMLAssinado(), "<SignatureValue>", "</SignatureValue>") !=
      "<SignatureValue>" + talvora::BytesParaBase64(rsa()) + "</SignatureValue>") {
    std::fprintf(stderr, "the SignedInfo bytes differ from the signed ones\n");
    return 1;
  }

  const double usRsa = microssegundosPorVez(n, [&] { rsa(); });
  const double usFachada = microssegundosPorVez(n, [&] { assinado = ssl.Assinar(xml, "NFe", "infNFe"); });
  const double usNota = microssegundosPorVez(n, [&] { nota.Assinar(); });
  // Signing writes the document once whole and then what follows infNFe; what
  // one whole writing costs shows how much of the ratio is the writer's.
  const double usGerar = microssegundosPorVez(n, [&] { nota.GerarXML(); });
  nota.Assinar();
  std::string msg;
  if (!nota.VerificarAssinatura() || !ssl.VerificarAssinatura(assinado, msg, "infNFe")) {
    std::fprintf(stderr, "a signature did not verify: %s %s\n", nota.ErroValidacao().c_str(), msg.c_str());
    return 1;
  }

  const double razao = usNota / usFachada;
  std::printf("NFC-e with 50 items: %zu bytes signed, %d repetitions\n", nota.XMLAssinado().size(), n);
  std::printf("bare RSA-SHA1 of SignedInfo     %10.1f us\n", usRsa);
  std::printf("TDFeSSL.Assinar                 %10.1f us   ratio %.2f to bare RSA\n", usFachada, usFachada / usRsa);
  std::printf("NotaFiscal.Assinar              %10.1f us   ratio %.2f to the facade, %.2f to bare RSA\n", usNota,
              razao, usNota / usRsa);
  std::printf("  of which one NotaFiscal.GerarXML %7.1f us (run once whole)\n", usGerar);
  std::printf("target: at most 1.5x the facade's signature: %s; at most 4.5x bare RSA: %s\n",
              razao <= 1.5 ? "met" : "NOT met", usNota / usRsa <= 4.5 ? "met" : "NOT met");
  return 0;
}
