// The XML signer over libxml2: enveloped XML-DSig signatures (Canonical XML 1.0,
// RSA-SHA1 by default), XML-Schema validation and signature checks. The crypto
// work goes through the facade's crypto adapter.
#pragma once

#include "fiscal/services/dfe_ssl.h"

namespace talvora::fiscal {

class TDFeSSLXmlSignLibXml2 : public TDFeSSLXmlSignClass {
 public:
  using TDFeSSLXmlSignClass::TDFeSSLXmlSignClass;

  std::string ClassName() const override { return "TDFeSSLXmlSignLibXml2"; }
  std::string Assinar(const std::string& conteudoXML, const std::string& docElement, const std::string& infElement,
                      const std::string& signatureNode, const std::string& selectionNamespaces,
                      const std::string& idSignature, const std::string& idAttr) override;
  bool Validar(const std::string& conteudoXML, const std::string& arqSchema, std::string& msgErro) override;
  bool VerificarAssinatura(const std::string& conteudoXML, std::string& msgErro, const std::string& infElement,
                           const std::string& signatureNode, const std::string& selectionNamespaces,
                           const std::string& idSignature, const std::string& idAttr) override;
  // The signature sought is always the XML-DSig "Signature" element.
  virtual void AjustarNomeNoSignature(std::string& signatureNode, std::string& selectionNamespaces);
};

// The canonical form (Canonical XML 1.0, without comments) of every element named
// `elemento` of an XML text, with everything inside it: the bytes the signer digests.
std::string CanonizarXml(const std::string& conteudoXML, const std::string& elemento);

// An XML text parsed and written again as the signer writes the documents it
// signs: one line as it stands, without declaration, empty elements as a start and
// an end tag.
std::string SerializarXml(const std::string& conteudoXML);

}  // namespace talvora::fiscal
