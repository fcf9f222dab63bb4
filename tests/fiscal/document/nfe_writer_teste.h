// What the writer tests share: the written document read back and queried with
// XPath, the alert helpers, and a fixture that fills a minimal counter NFC-e and
// fixes the time zone while it lives.
#pragma once

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <memory>
#include <string>

#include "fiscal/document/nfe_writer.h"
#include "tests/fiscal/document/nfe_teste.h"

namespace talvora::fiscal::teste {

// The written document read back, queried with XPath; the prefix n stands for the
// NF-e namespace.
class XmlLido {
 public:
  explicit XmlLido(const std::string& xml)
      : doc_(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8", XML_PARSE_NONET), xmlFreeDoc) {}

  bool valido() const { return doc_ != nullptr; }

  std::string texto(const std::string& caminho) const {
    std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> r = avaliar("string(" + caminho + ")");
    return r && r->stringval ? reinterpret_cast<const char*>(r->stringval) : "";
  }
  // The names of the child elements of the first node found, joined by commas.
  std::string filhos(const std::string& caminho) const {
    std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> r = avaliar(caminho);
    if (!r || !r->nodesetval || r->nodesetval->nodeNr == 0) return "(nada)";
    std::string nomes;
    for (xmlNodePtr n = r->nodesetval->nodeTab[0]->children; n; n = n->next) {
      if (n->type != XML_ELEMENT_NODE) continue;
      if (!nomes.empty()) nomes += ",";
      nomes += reinterpret_cast<const char*>(n->name);
    }
    return nomes;
  }
  int contar(const std::string& caminho) const {
    std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> r = avaliar("count(" + caminho + ")");
    return r ? static_cast<int>(r->floatval) : -1;
  }

 private:
  std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> avaliar(const std::string& expressao) const {
    std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> nada(nullptr, xmlXPathFreeObject);
    if (!doc_) return nada;
    std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContextPtr)> ctx(xmlXPathNewContext(doc_.get()),
                                                                       xmlXPathFreeContext);
    xmlXPathRegisterNs(ctx.get(), BAD_CAST "n", BAD_CAST "http://www.portalfiscal.inf.br/nfe");
    xmlXPathRegisterNs(ctx.get(), BAD_CAST "ds", BAD_CAST "http://www.w3.org/2000/09/xmldsig#");
    return {xmlXPathEvalExpression(BAD_CAST expressao.c_str(), ctx.get()), xmlXPathFreeObject};
  }

  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc_;
};

const char* const kIde = "/n:NFe/n:infNFe/n:ide/";
const char* const kEmit = "/n:NFe/n:infNFe/n:emit/";
const char* const kDest = "/n:NFe/n:infNFe/n:dest/";

inline std::string alertas(const TGerador& gerador) {
  std::string r;
  for (const std::string& a : gerador.ListaDeAlertas) r += a + "\n";
  return r;
}

inline bool temAlerta(const TGerador& gerador, const std::string& trecho1, const std::string& trecho2) {
  for (const std::string& a : gerador.ListaDeAlertas)
    if (a.find(trecho1) != std::string::npos && a.find(trecho2) != std::string::npos) return true;
  return false;
}

class NFeWriterTeste : public ::testing::Test {
 protected:
  void SetUp() override { preencherNFCeMinima(nfe); }

  XmlLido gerar() {
    TNFeW writer(nfe);
    ok = writer.GerarXml();
    xml = writer.Gerador.ArquivoFormatoXML;
    gerador = writer.Gerador;
    return XmlLido(xml);
  }

  FusoDeBrasilia fuso_;
  TNFe nfe;
  bool ok = false;
  std::string xml;
  TGerador gerador;
};

}  // namespace talvora::fiscal::teste
