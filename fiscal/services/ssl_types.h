// The choices and options of the security facade (crypto, HTTP and XML-signing
// libraries, TLS, digests, hash output, certificate kind and store location) and
// the data of one certificate.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/datetime.h"

namespace talvora::fiscal {

// The longest one call to a web service may last, connecting included:
// well inside the hold a station keeps on an order while it sends its
// document (sales/posse_do_pedido.h), renewed before each call.
inline constexpr long kTempoTotalDaChamadaMs = 30000;

enum TSSLCryptLib { cryNone, cryOpenSSL, cryCapicom, cryWinCrypt };
enum TSSLHttpLib { httpNone, httpWinINet, httpWinHttp, httpOpenSSL, httpIndy };
enum TSSLXmlSignLib { xsNone, xsXmlSec, xsMsXml, xsMsXmlCapicom, xsLibXml2 };
enum TSSLType { LT_all, LT_SSLv2, LT_SSLv3, LT_TLSv1, LT_TLSv1_1, LT_TLSv1_2, LT_SSHv2 };
enum TSSLDgst { dgstMD2, dgstMD4, dgstMD5, dgstRMD160, dgstSHA, dgstSHA1, dgstSHA256, dgstSHA512 };
enum TSSLHashOutput { outHexa, outBase64, outBinary };
enum TSSLTipoCertificado { tpcDesconhecido, tpcA1, tpcA3 };
enum TSSLStoreLocation { slMemory, slLocalMachine, slCurrentUser, slActiveDirectory, slSmartCard };

// The enumeration's own name ("dgstSHA256"), as messages show it.
std::string SSLDgstToStr(TSSLDgst d);

// What the program knows of one certificate. Writing the subject derives the
// holder's name and CNPJ (or CPF); writing the issuer derives the authority.
class TDadosCertificado {
 public:
  TDadosCertificado() { Clear(); }
  void Clear();

  const std::string& SubjectName() const { return subjectName_; }
  void setSubjectName(const std::string& value);
  const std::string& IssuerName() const { return issuerName_; }
  void setIssuerName(const std::string& value);

  std::string NumeroSerie;
  std::string Certificadora;
  TDateTime DataVenc = 0;
  std::string RazaoSocial;
  std::string CNPJ;
  TSSLTipoCertificado Tipo = tpcDesconhecido;
  std::string DERBase64;
  std::string ThumbPrint;

 private:
  std::string subjectName_;
  std::string issuerName_;
};

// An owning list of certificate data.
class TListaCertificados {
 public:
  TDadosCertificado& New();
  int Add(std::unique_ptr<TDadosCertificado> item);
  TDadosCertificado& GetObject(int index) const { return *items_.at(static_cast<size_t>(index)); }
  void SetObject(int index, std::unique_ptr<TDadosCertificado> item) {
    items_.at(static_cast<size_t>(index)) = std::move(item);
  }
  int Count() const { return static_cast<int>(items_.size()); }
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TDadosCertificado>> items_;
};

// Only the decimal digits of a text.
std::string ApenasDigitos(const std::string& text);

}  // namespace talvora::fiscal
