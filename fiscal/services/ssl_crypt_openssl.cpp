/*
 * Hashes, signs and verifies streams through OpenSSL with a certificate read from PKCS#12 data on
 * first need. Loading clears the old state, brings a file's bytes into the facade and lets LerPFX
 * open them into FPrivKey and FCert. Key, certificate and the derived context are dropped
 * together, so they never mix two certificates.
 */
#include "fiscal/services/ssl_crypt_openssl.h"

#include <filesystem>
#include <fstream>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/services/certificate_store.h"
#include "fiscal/services/crypt_common.h"
#include "platform/base64.h"

namespace talvora::fiscal {

TDFeOpenSSL::TDFeOpenSSL(TDFeSSL& ssl) : TDFeSSLCryptClass(ssl) { ossl::inicializar(); }

TDFeOpenSSL::~TDFeOpenSSL() { TDFeOpenSSL::DescarregarCertificado(); }

const CertContext* TDFeOpenSSL::GetCertContextWinApi() {
  if (!FpCertificadoLido) CarregarCertificado();
  // The context is made on first request from the facade's bytes and password, and kept until the
  // certificate is unloaded.
  if (!FCertContextWinApi) FCertContextWinApi = PFXParaContextoWinApi(FpDFeSSL.DadosPFX(), FpDFeSSL.Senha());
  return FCertContextWinApi.get();
}

void TDFeOpenSSL::CarregarCertificado() {
  DescarregarCertificado();
  const std::string arquivo = FpDFeSSL.ArquivoPFX();
  if (arquivo.empty() && FpDFeSSL.DadosPFX().empty()) {
    if (FpDFeSSL.NumeroSerie().empty())
      throw EOrvaDFeException("Certificado não informado.\r\nUtilize \"ArquivoPFX\" ou \"DadosPFX\"");
    throw EOrvaDFeException(
        "TDFeOpenSSL não suporta carga de Certificado pelo número de série.\r\nUtilize \"ArquivoPFX\" ou \"DadosPFX\"");
  }
  std::error_code ec;
  // An existing file takes precedence and its content replaces DadosPFX; when it is missing, bytes
  // already in the facade still serve. The error_code form makes an unreadable path count as
  // missing instead of throwing.
  bool existe = !arquivo.empty() && std::filesystem::is_regular_file(arquivo, ec);
  if (!existe && FpDFeSSL.DadosPFX().empty())
    throw EOrvaDFeException("Arquivo: " + arquivo + " não encontrado, e DadosPFX não informado");
  if (existe) {
    std::ifstream f(arquivo, std::ios::binary);
    FpDFeSSL.setDadosPFX(std::string(std::istreambuf_iterator<char>(f), {}));
  }
  if (FpDFeSSL.DadosPFX().empty()) throw EOrvaDFeException("Erro ao Carregar Certificado");
  if (!LerPFX())
    throw EOrvaDFeException("Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada");
  FpCertificadoLido = true;
}

bool TDFeOpenSSL::LerPFX() {
  // Both are emptied first, so a failed read leaves no earlier key behind. Success demands a
  // certificate but not a key.
  FPrivKey.reset();
  FCert.reset();
  ossl::Pkcs12Contents p12;
  if (ossl::lerPkcs12(FpDFeSSL.DadosPFX(), FpDFeSSL.Senha(), p12) != ossl::Pkcs12Status::Ok || !p12.cert) return false;
  FPrivKey = p12.key;
  FCert = p12.cert;
  LerDadosCertificadoX509(FpDadosCertificado, FCert);
  return true;
}

void TDFeOpenSSL::DescarregarCertificado() {
  FPrivKey.reset();
  FCert.reset();
  FCertContextWinApi.reset();
  TDFeSSLCryptClass::DescarregarCertificado();
}

bool TDFeOpenSSL::CarregarCertificadoPublico(const std::string& dadosX509Base64) {
  DescarregarCertificado();
  // Only the certificate is set: FPrivKey stays empty, so a later signing call loads the
  // configured certificate in place of this one.
  FCert = ossl::certificadoDeDER(Base64ParaBytes(dadosX509Base64));
  if (!FCert) return false;
  LerDadosCertificadoX509(FpDadosCertificado, FCert);
  return true;
}

std::string TDFeOpenSSL::CalcHash(std::istream& stream, TSSLDgst digest, bool assina) {
  if (assina && !FPrivKey) CarregarCertificado();
  ossl::Digest md(NomeDigestOpenSSL(digest));
  LerStreamNoDigest(stream, md);
  std::string raw = md.final();
  if (!assina) return raw;
  // The signature is made over the finished digest, so the algorithm name has to go along with it.
  return ossl::assinarDigest(FPrivKey, md.name(), raw);
}

bool TDFeOpenSSL::ValidarHash(std::istream& stream, TSSLDgst digest, const std::string& hash, bool assinado) {
  if (assinado && !FCert) CarregarCertificado();
  ossl::Digest md(NomeDigestOpenSSL(digest));
  LerStreamNoDigest(stream, md);
  std::string raw = md.final();
  // Checking a signature needs FCert alone, which is why a certificate from
  // CarregarCertificadoPublico is used as it is.
  if (assinado) return ossl::verificarDigest(FCert, md.name(), raw, hash);
  return HashContemDigest(hash, raw);
}

}  // namespace talvora::fiscal
