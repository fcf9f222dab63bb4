#include "fiscal/services/ssl_types.h"

#include "fiscal/document/validador.h"
#include "platform/text.h"

namespace talvora::fiscal {

std::string SSLDgstToStr(TSSLDgst d) {
  static const char* const names[] = {"dgstMD2", "dgstMD4",  "dgstMD5",    "dgstRMD160",
                                      "dgstSHA", "dgstSHA1", "dgstSHA256", "dgstSHA512"};
  return names[d];
}

std::string ApenasDigitos(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

void TDadosCertificado::Clear() {
  NumeroSerie.clear();
  subjectName_.clear();
  issuerName_.clear();
  Certificadora.clear();
  DataVenc = 0;
  RazaoSocial.clear();
  CNPJ.clear();
  Tipo = tpcDesconhecido;
  DERBase64.clear();
  ThumbPrint.clear();
}

void TDadosCertificado::setSubjectName(const std::string& value) {
  if (value == subjectName_) return;
  subjectName_ = value;
  RazaoSocial.clear();
  CNPJ.clear();
  size_t cn = value.find("CN=");
  if (cn == std::string::npos) return;
  std::string rest = value.substr(cn + 3);
  // Only a colon inside the common name separates the holder's number; one in a
  // later attribute would cut the name in the middle of the next attribute.
  size_t colon = rest.find(':');
  if (colon != std::string::npos && colon < rest.find(',')) {
    RazaoSocial = rest.substr(0, colon);
    // ICP-Brasil subjects carry the holder as "NAME:CNPJ" (or CPF) in the common name.
    std::string number = ApenasDigitos(rest.substr(colon + 1, 14));
    if (ValidarCNPJ(number).empty() || ValidarCPF(number).empty()) CNPJ = number;
  } else {
    RazaoSocial = rest.substr(0, rest.find(','));
  }
}

void TDadosCertificado::setIssuerName(const std::string& value) {
  if (value == issuerName_) return;
  issuerName_ = value;
  Certificadora.clear();
  size_t cn = value.find("CN=");
  if (cn == std::string::npos) return;
  std::string rest = value.substr(cn + 3);
  size_t end = rest.find("RFB");
  if (end == std::string::npos) end = rest.find(',');
  Certificadora = trim(rest.substr(0, end));
}

TDadosCertificado& TListaCertificados::New() {
  items_.push_back(std::make_unique<TDadosCertificado>());
  return *items_.back();
}

int TListaCertificados::Add(std::unique_ptr<TDadosCertificado> item) {
  items_.push_back(std::move(item));
  return Count() - 1;
}

}  // namespace talvora::fiscal
