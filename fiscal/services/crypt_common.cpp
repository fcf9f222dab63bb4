/*
 * Shared helpers over the ossl wrappers: digest names, block hashing and the reading of a
 * certificate. LerDadosCertificadoX509 clears the record first, then fills it, so nothing of an
 * earlier certificate remains but Tipo.
 */
#include "fiscal/services/crypt_common.h"

#include <vector>

#include "platform/base64.h"
#include "platform/datetime.h"
#include "platform/text.h"
#include "platform/unicode.h"

namespace talvora::fiscal {

std::string NomeDigestOpenSSL(TSSLDgst d) {
  static const char* const names[] = {"md2", "md4", "md5", "rmd160", "sha", "sha1", "sha256", "sha512"};
  // The enum value is the index, so the names must keep the order of TSSLDgst.
  return names[d];
}

void LerStreamNoDigest(std::istream& stream, ossl::Digest& digest) {
  // A stream already read to its end would refuse the seek until its flags are cleared.
  stream.clear();
  stream.seekg(0, std::ios::beg);
  std::vector<char> buffer(32768);
  while (stream) {
    stream.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    std::streamsize n = stream.gcount();
    // The last, short block still counts: 40000 bytes arrive as 32768 and then 7232.
    if (n <= 0) break;
    digest.update(buffer.data(), static_cast<size_t>(n));
  }
  stream.clear();
}

bool HashContemDigest(const std::string& hash, const std::string& digest) {
  // find() would report an empty digest in any hash.
  return !digest.empty() && hash.find(digest) != std::string::npos;
}

void LerDadosCertificadoX509(TDadosCertificado& dados, const ossl::X509Ptr& cert) {
  TSSLTipoCertificado tipo = dados.Tipo;
  dados.Clear();
  dados.Tipo = tipo;
  if (!cert) return;
  ossl::DadosX509 x = ossl::lerDadosX509(cert);
  std::string der = ossl::certificadoDER(cert);
  dados.NumeroSerie = BytesParaHexMaiusculo(x.serial);
  ossl::Digest sha1("sha1");
  sha1.update(der.data(), der.size());
  dados.ThumbPrint = BytesParaHexMaiusculo(sha1.final());
  dados.setSubjectName(x.subject);
  if (dados.CNPJ.empty()) {
    dados.CNPJ = utf8Left(trim(x.outroNomeCNPJ), 14);
    if (dados.CNPJ.empty()) {
      std::string pf = trim(x.outroNomePF);
      // The CPF is the 11 characters after the first 8.
      if (pf.size() > 8) dados.CNPJ = pf.substr(8, 11);
    }
  }
  // Local time, as every expiry check of the program compares with local time.
  dados.DataVenc = x.notAfterValid ? UnixToLocalDateTime(x.notAfterUnix) : 0;
  dados.setIssuerName(x.issuer);
  dados.DERBase64 = BytesParaBase64(der);
}

}  // namespace talvora::fiscal
