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

// What a schema validation's message adds, followed by the item's nItem, when
// the error lies inside an item (det) of the document.
inline constexpr const char* kItemDoErroDeSchema = "Item da nota: ";

// The canonical form (Canonical XML 1.0, without comments) of every element named
// `elemento` of an XML text, with everything inside it: the bytes the signer digests.
std::string CanonizarXml(const std::string& conteudoXML, const std::string& elemento);

// An XML text parsed and written again as the signer writes the documents it
// signs: one line as it stands, without declaration, empty elements as a start and
// an end tag.
std::string SerializarXml(const std::string& conteudoXML);

// Why a text that came from outside is not one well-formed XML document, "" when
// it is: parsed whole by libxml2 before anything is read from it, with no
// document type declaration (the parse stops at one, so no entity is ever
// declared or expanded), no entity but the five predefined ones and character
// references, and nothing fetched. The reason is the parser's own text, with its
// line, for the log.
std::string MotivoXmlMalformado(const std::string& conteudoXML);

// What the SOAP envelope of an answer holds, read by libxml2 (the text must
// have passed MotivoXmlMalformado): `envelope` false when the document is no
// SOAP envelope with a body (nothing else is then read); `falha` when a Fault
// of either SOAP version stands anywhere in it; `resultados`, the elements
// the body holds (the authority's answer is one).
struct TCorpoSoap {
  bool envelope = false;
  bool falha = false;
  int resultados = 0;
};
TCorpoSoap LerCorpoSoap(const std::string& conteudoXML);

}  // namespace talvora::fiscal
