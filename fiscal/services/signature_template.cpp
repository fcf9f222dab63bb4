/*
 * Builds the Signature element as text and finds ids and signatures in XML by plain string search,
 * without a parser. The functions share no state; the uri given to the template is a bare id, the
 * form in which ValorDoAtributoId returns it.
 */
#include "fiscal/services/signature_template.h"

#include "fiscal/common/dfe_exception.h"
#include "platform/text.h"

namespace talvora::fiscal {

namespace {
const char* const kC14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
const char* const kEnveloped = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";
}  // namespace

std::string MontarModeloAssinatura(const std::string& uri, bool addX509Data, const std::string& idSignature,
                                   TSSLDgst digest) {
  std::string metodoAssinatura, metodoDigest;
  switch (digest) {
    case dgstSHA256:
      metodoAssinatura = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
      metodoDigest = "http://www.w3.org/2001/04/xmlenc#sha256";
      break;
    case dgstSHA512:
      metodoAssinatura = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512";
      metodoDigest = "http://www.w3.org/2001/04/xmlenc#sha512";
      break;
    // Any digest other than SHA-256 and SHA-512 falls back to SHA-1, for signature and digest
    // method alike.
    default:
      metodoAssinatura = "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
      metodoDigest = "http://www.w3.org/2000/09/xmldsig#sha1";
  }
  std::string s;
  s += std::string("<Signature xmlns=\"") + kXmlDSigNamespace + "\"" + idSignature + ">";
  s += "<SignedInfo>";
  s += std::string("<CanonicalizationMethod Algorithm=\"") + kC14N + "\" />";
  s += "<SignatureMethod Algorithm=\"" + metodoAssinatura + "\" />";
  // An id such as NFe12 becomes "#NFe12"; an empty one gives an empty URI, which in XML signatures
  // means the whole document.
  s += "<Reference URI=\"" + (uri.empty() ? std::string() : "#" + uri) + "\">";
  s += "<Transforms>";
  // The order matters: the signature is first taken out of the content, then the rest is
  // canonicalized to the bytes that are digested.
  s += std::string("<Transform Algorithm=\"") + kEnveloped + "\" />";
  s += std::string("<Transform Algorithm=\"") + kC14N + "\" />";
  s += "</Transforms>";
  s += "<DigestMethod Algorithm=\"" + metodoDigest + "\" />";
  s += "<DigestValue></DigestValue></Reference></SignedInfo><SignatureValue></SignatureValue>";
  s += "<KeyInfo>";
  if (addX509Data) s += "<X509Data><X509Certificate></X509Certificate></X509Data>";
  s += "</KeyInfo></Signature>";
  return s;
}

std::string ValorDoAtributoId(const std::string& conteudoXML, const std::string& idAttr) {
  std::string atributo = (idAttr.empty() ? std::string("Id") : idAttr) + "=";
  size_t p = conteudoXML.find(atributo);
  if (p == std::string::npos) return "";
  // For Id="A1" at position 0 the search starts at the equals sign, inicio is 3 and fim is 6, so
  // two characters are cut: A1. A missing attribute gave "" above, while one without its double
  // quotes raises.
  size_t inicio = conteudoXML.find('"', p + 2);
  if (inicio == std::string::npos) throw EOrvaDFeException("Não encontrei inicio do URI: aspas inicial");
  size_t fim = conteudoXML.find('"', inicio + 1);
  if (fim == std::string::npos) throw EOrvaDFeException("Não encontrei inicio do URI: aspas final");
  return conteudoXML.substr(inicio + 1, fim - inicio - 1);
}

bool ContemAssinaturaXml(const std::string& conteudoXML) {
  return asciiLower(conteudoXML).find("<signature") != std::string::npos;
}

}  // namespace talvora::fiscal
