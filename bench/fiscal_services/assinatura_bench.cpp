// What the whole enveloped signature of a 50-item NFC-e costs (parsing, canonical
// forms, digests, RSA, serialisation) and what checking it costs, beside the bare
// OpenSSL RSA signature of the same SignedInfo bytes. The signature should cost at
// most three bare RSA operations.
//
//   fiscal_services_bench [repetitions]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "fiscal/services/dfe_ssl.h"
#include "fiscal/services/openssl_crypto.h"
#include "platform/base64.h"
#include "platform/text.h"

namespace fs = std::filesystem;
using namespace talvora;
using namespace talvora::fiscal;

namespace {

std::string lerArquivo(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The test NFC-e with its one item repeated up to `itens`.
std::string nfceComItens(int itens) {
  std::string xml = lerArquivo(TALVORA_NFCE_FIXTURE);
  const size_t inicio = xml.find("<det nItem=\"1\">");
  const size_t fim = xml.find("</det>", inicio) + 6;
  const std::string det = xml.substr(inicio, fim - inicio);
  std::string dets;
  for (int i = 1; i <= itens; ++i)
    dets += replaceAll(det, "<det nItem=\"1\">", "<det nItem=\"" + std::to_string(i) + "\">");
  return xml.substr(0, inicio) + dets + xml.substr(fim);
}

std::string entre(const std::string& s, const std::string& abre, const std::string& fecha) {
  const size_t p = s.find(abre);
  if (p == std::string::npos) return "";
  const size_t e = s.find(fecha, p);
  return s.substr(p, e == std::string::npos ? std::string::npos : e + fecha.size() - p);
}

// Microseconds per run of f: the best of five rounds of n/5 runs, so that other
// work on the machine disturbs the figures less.
double medir(int n, const std::function<void()>& f) {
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
  const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const fs::path certs = fs::temp_directory_path() / ("talvora-bench-certs-" + std::to_string(getpid()));
  const std::string cmd = std::string("bash '") + TALVORA_CERT_SCRIPT + "' '" + certs.string() + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "could not make the certificates\n");
    return 1;
  }
  const std::string pfx = lerArquivo(certs / "empresa.pfx");
  fs::remove_all(certs);

  TDFeSSL ssl;
  ssl.setSSLCryptLib(cryOpenSSL);
  ssl.setSSLXmlSignLib(xsLibXml2);
  ssl.setDadosPFX(pfx);
  ssl.setSenha("1234");

  const std::string nfce = nfceComItens(50);
  std::string assinado = ssl.Assinar(nfce, "NFe", "infNFe");

  // SignedInfo in canonical form, as it was signed: it inherits the signature's
  // namespace, and the signer writes no empty-element tags.
  std::string signedInfo = entre(assinado, "<SignedInfo>", "</SignedInfo>");
  signedInfo = replaceAll(signedInfo, "<SignedInfo>", "<SignedInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\">");
  ossl::Pkcs12Contents chave;
  if (ossl::lerPkcs12(pfx, "1234", chave) != ossl::Pkcs12Status::Ok) return 1;
  auto rsa = [&] {
    ossl::Digest sha1("sha1");
    sha1.update(signedInfo.data(), signedInfo.size());
    return ossl::assinarDigest(chave.key, "sha1", sha1.final());
  };
  // PKCS#1 v1.5 is deterministic: the same bytes give the document's signature.
  const std::string valor = entre(assinado, "<SignatureValue>", "</SignatureValue>");
  if (valor != "<SignatureValue>" + BytesParaBase64(rsa()) + "</SignatureValue>") {
    std::fprintf(stderr, "the SignedInfo bytes differ from the signed ones\n");
    return 1;
  }

  const double usRsa = medir(n, [&] { rsa(); });
  const double usAssinar = medir(n, [&] { assinado = ssl.Assinar(nfce, "NFe", "infNFe"); });
  std::string msg;
  bool ok = true;
  const double usVerificar = medir(n, [&] { ok = ssl.VerificarAssinatura(assinado, msg, "infNFe") && ok; });
  // Checking leaves no certificate loaded, so a document signed and then checked
  // also pays for loading the PKCS#12 again.
  const double usAmbos = medir(n, [&] {
    assinado = ssl.Assinar(nfce, "NFe", "infNFe");
    ok = ssl.VerificarAssinatura(assinado, msg, "infNFe") && ok;
  });
  if (!ok) {
    std::fprintf(stderr, "a signature did not verify: %s\n", msg.c_str());
    return 1;
  }

  const double razao = usAssinar / usRsa;
  std::printf("NFC-e with 50 items: %zu bytes signed, %d repetitions\n", assinado.size(), n);
  std::printf("bare RSA-SHA1 of SignedInfo     %10.1f us\n", usRsa);
  std::printf("Assinar (whole signature)       %10.1f us   ratio %.2f\n", usAssinar, razao);
  std::printf("VerificarAssinatura             %10.1f us   ratio %.2f\n", usVerificar, usVerificar / usRsa);
  std::printf("Assinar + VerificarAssinatura   %10.1f us   ratio %.2f (includes reloading the PKCS#12)\n", usAmbos,
              usAmbos / usRsa);
  std::printf("target: signature at most 3x bare RSA: %s\n", razao <= 3 ? "met" : "NOT met");
  return 0;
}
