/*
 * Parses XML with libxml2 to sign it, verify its signature, validate it against a schema,
 * canonicalise or serialise it, and inspect SOAP envelopes. Each public function that parses first
 * installs the process-wide entity loader, mutes libxml2's error output for the call and owns its
 * tree until it returns. Signing and verifying share their steps: find the Signature, canonicalise
 * and hash the chosen element, then do the same with SignedInfo through FpDFeSSL. Canonical and
 * plain output try the program's own writer first and fall back on libxml2. Compiled schemas stay
 * cached between calls.
 */
#include "fiscal/services/ssl_xmlsign_libxml2.h"

#include <libxml/c14n.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxml/xmlschemas.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/services/canonical_xml.h"
#include "fiscal/services/signature_template.h"
#include "platform/base64.h"
#include "platform/text.h"
#include "platform/xml_declaracao.h"

namespace talvora::fiscal {

namespace {

// F is a template argument, so the deleter holds no state, and unique_ptr calls it only for a
// non-null pointer.
template <typename T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
using DocPtr = std::unique_ptr<xmlDoc, Deleter<xmlDoc, xmlFreeDoc>>;
using BufferPtr = std::unique_ptr<xmlBuffer, Deleter<xmlBuffer, xmlBufferFree>>;
using SchemaParserPtr = std::unique_ptr<xmlSchemaParserCtxt, Deleter<xmlSchemaParserCtxt, xmlSchemaFreeParserCtxt>>;
using SchemaPtr = std::unique_ptr<xmlSchema, Deleter<xmlSchema, xmlSchemaFree>>;
using SchemaValidPtr = std::unique_ptr<xmlSchemaValidCtxt, Deleter<xmlSchemaValidCtxt, xmlSchemaFreeValidCtxt>>;

const char* const kErroParse = "Erro: Falha ao interpretar o XML \"xmlParseDoc\"";
const char* const kErroRaiz = "Erro: Falha ao localizar o nó Raiz";
const char* const kErroNoAssinatura = "Erro: Falha ao localizar o nó de Assinatura";

// Written once by InicializarLibXml2 and only read afterwards, by carregadorSemRede.
xmlExternalEntityLoader carregadorPadrao = nullptr;

// Schemas may include their neighbour files; nothing is ever fetched from the
// network, whatever a document or schema asks for.
xmlParserInputPtr carregadorSemRede(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
  if (url && (std::strstr(url, "://") != nullptr && std::strncmp(url, "file://", 7) != 0)) return nullptr;
  return carregadorPadrao ? carregadorPadrao(url, id, ctxt) : nullptr;
}

// The entity loader belongs to the whole process, so the swap is made once, however many threads
// arrive first together. Each public function that parses must call this before it does so.
void InicializarLibXml2() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    // The default loader must be read before ours is installed; read afterwards it would be
    // carregadorSemRede itself, which would then call itself without end.
    carregadorPadrao = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(carregadorSemRede);
  });
}

// Takes each report and drops it; callers learn of a failure from return values or from the
// context's last error.
void ignorarErro(void*, xmlErrorPtr) {}

// libxml2 reports problems to stderr by default; ours are read back as results.
class ErrosSilenciados {
 public:
  // The handler in force is kept so that the destructor can put it back, which leaves other users
  // of libxml2 with their own reporting. Clearing the last error keeps an earlier failure from
  // being taken for one of this call.
  ErrosSilenciados() : handler_(xmlStructuredError), context_(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(nullptr, ignorarErro);
    xmlResetLastError();
  }
  ~ErrosSilenciados() { xmlSetStructuredErrorFunc(context_, handler_); }

 private:
  xmlStructuredErrorFunc handler_;
  void* context_;
};

// No external entity or DTD is loaded and nothing is fetched from the network.
DocPtr parse(const std::string& text) {
  // Recovery is not asked for, so a malformed text gives a null pointer, which each caller must
  // test. Blank text between elements is kept in the tree; signing strips its line breaks later.
  return DocPtr(
      xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_COMPACT));
}

// libxml2 keeps the prefix apart from node->name, so a name such as "ds:Signature" has to be cut
// to "Signature" before it is compared.
std::string semPrefixo(const std::string& name) {
  size_t p = name.find(':');
  return p == std::string::npos ? name : name.substr(p + 1);
}

bool nomeIgual(const xmlNode* n, const std::string& name) {
  return n && n->name && name == reinterpret_cast<const char*>(n->name);
}

// An empty ns accepts the element in whatever namespace it is, or in none.
bool NoCorresponde(const xmlNode* node, const std::string& name, const std::string& ns) {
  if (!node || !nomeIgual(node, name)) return false;
  if (ns.empty()) return true;
  return node->ns && node->ns->href && ns == reinterpret_cast<const char*>(node->ns->href);
}

// Depth-first search in document order, start included. A blank name returns start itself, which
// is why callers compare the name of the result again; no match gives null.
xmlNode* LocalizarNo(xmlNode* start, const std::string& name, const std::string& ns) {
  if (trim(name).empty() || NoCorresponde(start, name, ns)) return start;
  if (!start) return nullptr;
  for (xmlNode* child = start->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (NoCorresponde(child, name, ns)) return child;
    // The child was tested just above, so a result here lies deeper.
    if (xmlNode* found = LocalizarNo(child, name, ns); found && found != child) return found;
  }
  return nullptr;
}

// Gives null for a null parent and for one without element children; removerQuebrasEntreElementos
// relies on that to tell a container from a text field.
xmlNode* ultimoElemento(xmlNode* parent) {
  xmlNode* last = nullptr;
  for (xmlNode* c = parent ? parent->children : nullptr; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) last = c;
  return last;
}

// Looks around the element that is signed first and around the root second. With NFe holding
// infNFe and then Signature, infNFe is found, its parent NFe becomes the container, and Signature
// is NFe's last element. Throws when the document has no root, when infElement is absent or when
// no signature is found in either place.
xmlNode* LocalizarNoAssinatura(xmlDoc* doc, std::string infElement) {
  xmlNode* root = xmlDocGetRootElement(doc);
  if (!root) throw EOrvaDFeException(kErroRaiz);
  const std::string nome = "Signature";
  const std::string ns = kXmlDSigNamespace;
  infElement = semPrefixo(infElement);
  xmlNode* container = root;
  if (!infElement.empty()) {
    xmlNode* inf = LocalizarNo(root, infElement, "");
    if (!inf) throw EOrvaDFeException(kErroRaiz);
    container = inf;
    // The signature is a sibling of the signed element, so the search starts from the parent. When
    // the signed element is the root there is no parent element and the root stays the container.
    if (nomeIgual(inf, infElement) && inf->parent && inf->parent->type == XML_ELEMENT_NODE) container = inf->parent;
  }
  // Blank text between elements is no candidate: an indented document keeps its
  // signature findable.
  auto procurar = [&](xmlNode* base) -> xmlNode* {
    // Within the base only its last element child counts as a candidate; failing that, the
    // elements that follow the base are tried.
    if (xmlNode* last = ultimoElemento(base); NoCorresponde(last, nome, ns)) return last;
    for (xmlNode* s = base->next; s; s = s->next)
      if (s->type == XML_ELEMENT_NODE && NoCorresponde(s, nome, ns)) return s;
    return nullptr;
  };
  if (xmlNode* found = procurar(container)) return found;
  if (xmlNode* found = procurar(root)) return found;
  throw EOrvaDFeException(kErroNoAssinatura);
}

// Line breaks between elements (indentation of a pretty-printed file) are not
// content: they go before anything is digested, so the signature covers exactly
// the text that is returned. Line breaks inside text fields stay.
void removerQuebrasEntreElementos(xmlNode* node) {
  for (xmlNode* c = node->children; c;) {
    // The successor is taken now because the node may be freed below.
    xmlNode* next = c->next;
    if (c->type == XML_ELEMENT_NODE) {
      removerQuebrasEntreElementos(c);
    } else if (c->type == XML_TEXT_NODE && xmlIsBlankNode(c) && ultimoElemento(node)) {
      // Reached only for blank text whose parent also has element children, so a field holding
      // nothing but a line break keeps it. Only CR and LF go: "\n  " becomes two spaces, and "\n"
      // leaves nothing, so its node is removed.
      std::string text = reinterpret_cast<const char*>(c->content ? c->content : BAD_CAST "");
      if (text.find_first_of("\r\n") != std::string::npos) {
        std::erase_if(text, [](char ch) { return ch == '\r' || ch == '\n'; });
        if (text.empty()) {
          xmlUnlinkNode(c);
          xmlFreeNode(c);
        } else {
          xmlNodeSetContent(c, BAD_CAST text.c_str());
        }
      }
    }
    c = next;
  }
}

// The node set "(//.|//@*|//namespace::*)[ancestor-or-self::*[local-name()='X']]"
// is every node that lies in an element named X. The canonicaliser asks about each
// node (and each namespace once per element below it), so the answer must not
// walk up the ancestors every time: each element of the set carries a mark in its
// application field while the canonical form is made, and loses it afterwards.
class ConjuntoDoElemento {
 public:
  // Every element named localName, with everything inside it.
  ConjuntoDoElemento(xmlNode* root, const std::string& localName) { marcar(root, &localName, false); }
  // One element with everything inside it.
  explicit ConjuntoDoElemento(xmlNode* elemento) {
    // The element is marked by hand and only its children go to marcar, because marcar also walks
    // the siblings of the node it is given and would take in what follows the element. The null
    // name is never read, since dentro is true. apices_ stays empty in this form.
    elemento->_private = this;
    marcados_.push_back(elemento);
    marcar(elemento->children, nullptr, true);
  }
  // The marked elements must still exist at this point, so the tree may not lose any of them, nor
  // be freed, while the set lives.
  ~ConjuntoDoElemento() {
    for (xmlNode* n : marcados_) n->_private = nullptr;
  }
  // The mark is the address of this object: a copy would not recognise it, and the copy's
  // destructor would wipe the marks while the first set still needs them.
  ConjuntoDoElemento(const ConjuntoDoElemento&) = delete;
  ConjuntoDoElemento& operator=(const ConjuntoDoElemento&) = delete;

  bool vazio() const { return marcados_.empty(); }
  const std::vector<xmlNode*>& apices() const { return apices_; }

  // Answers libxml2's question whether a node belongs to the output. Namespace nodes and
  // attributes are judged by the parent passed in, text and the like by their own parent, and
  // elements by themselves. A namespace node is really an xmlNs, so its parent must not be read
  // through node.
  static int visivel(void* conjunto, xmlNodePtr node, xmlNodePtr parent) {
    const xmlNode* elemento = node;
    if (!node || node->type == XML_NAMESPACE_DECL || node->type == XML_ATTRIBUTE_NODE)
      elemento = parent;
    else if (node->type != XML_ELEMENT_NODE)
      elemento = node->parent;
    // Nodes directly under the document, such as a top-level comment, have a parent that is no
    // element and are left out.
    return elemento && elemento->type == XML_ELEMENT_NODE && elemento->_private == conjunto;
  }

 private:
  // Visits the node, its following siblings and everything below them in document order. An X
  // inside another X is marked too but is no apex, so its content is not written twice: the pair
  // gives two marks and one apex.
  void marcar(xmlNode* node, const std::string* localName, bool dentro) {
    for (; node; node = node->next) {
      if (node->type != XML_ELEMENT_NODE) continue;
      const bool incluido = dentro || nomeIgual(node, *localName);
      if (incluido) {
        node->_private = this;
        marcados_.push_back(node);
        if (!dentro) apices_.push_back(node);
      }
      marcar(node->children, localName, incluido);
    }
  }

  std::vector<xmlNode*> marcados_;
  std::vector<xmlNode*> apices_;
};

// Inclusive C14N 1.0 without comments, limited to the nodes of the set. An empty result is treated
// as a failure, so that no digest is made over nothing.
std::string executarC14N(xmlDoc* doc, ConjuntoDoElemento& conjunto) {
  BufferPtr buffer(xmlBufferCreate());
  xmlOutputBuffer* out = xmlOutputBufferCreateBuffer(buffer.get(), nullptr);
  int status = xmlC14NExecute(doc, ConjuntoDoElemento::visivel, &conjunto, XML_C14N_1_0, nullptr, 0, out);
  // Closing flushes what is pending into the buffer and frees out, so it must come before the
  // buffer is read, and it must happen even when the canonicalisation failed.
  int closed = xmlOutputBufferClose(out);
  if (status < 0 || closed < 0 || xmlBufferLength(buffer.get()) == 0)
    throw EOrvaDFeException("Erro ao aplicar transformação C14N");
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                     static_cast<size_t>(xmlBufferLength(buffer.get())));
}

// Canonicalises the elements by local name, so a prefix in elementName is ignored. For "x",
// "<r><x>1</x><x>2</x></r>" gives "<x>1</x><x>2</x>".
std::string CanonizarElemento(xmlDoc* doc, const std::string& elementName) {
  const std::string localName = semPrefixo(elementName);
  xmlNode* root = xmlDocGetRootElement(doc);
  if (!root) throw EOrvaDFeException("Erro ao selecionar os elementos do XML.");
  ConjuntoDoElemento conjunto(root, localName);
  if (localName.empty() || conjunto.vazio()) throw EOrvaDFeException("Nenhum elemento encontrado");
  // The set is each outermost element of that name with its content, in
  // document order; libxml2 writes what our writer does not handle.
  std::string out;
  // When the own writer declines one element, what out has gathered is dropped and libxml2 writes
  // the whole set again, so the result never mixes the two writers.
  for (xmlNode* apice : conjunto.apices())
    if (!EscreverCanonico(doc, apice, out)) return executarC14N(doc, conjunto);
  return out;
}

// The canonical form of one element of the document (SignedInfo: the one of the
// signature just made or found, never another SignedInfo elsewhere).
std::string CanonizarSubarvore(xmlDoc* doc, xmlNode* elemento) {
  std::string out;
  if (EscreverCanonico(doc, elemento, out)) return out;
  ConjuntoDoElemento conjunto(elemento);
  return executarC14N(doc, conjunto);
}

// The signature itself is the start of the search, so the SignedInfo returned lies within it.
xmlNode* signedInfoDe(xmlNode* assinatura) {
  xmlNode* signedInfo = LocalizarNo(assinatura, "SignedInfo", "");
  if (!signedInfo || !nomeIgual(signedInfo, "SignedInfo")) throw EOrvaDFeException("Nenhum elemento encontrado");
  return signedInfo;
}

// Parses the signature text and appends it at the end of the root. The wrapping element lets the
// parser accept the text as a document and is discarded afterwards. Returns the last node
// appended, or null for an empty text.
xmlNode* AnexarModeloAssinatura(xmlDoc* doc, const std::string& modelo) {
  xmlNode* root = xmlDocGetRootElement(doc);
  DocPtr wrapper = parse("<a>" + modelo + "</a>");
  xmlNode* wrapperRoot = wrapper ? xmlDocGetRootElement(wrapper.get()) : nullptr;
  if (!wrapperRoot || !root) throw EOrvaDFeException(kErroParse);
  // The nodes are copied into doc because the wrapper document is freed on return and takes its
  // own nodes with it.
  xmlNode* copia = xmlDocCopyNode(wrapperRoot, doc, 1);
  xmlNode* anexado = nullptr;
  // Unlinking moves the head of the child list forward, so the loop ends when the copy is empty
  // and the order of the nodes is kept.
  while (xmlNode* child = copia->children) {
    xmlUnlinkNode(child);
    anexado = xmlAddChild(root, child);
  }
  xmlFreeNode(copia);
  return anexado;
}

// Replaces the content of the first element of that name under the signature; mensagem is the
// error when there is none.
void definirConteudo(xmlNode* signature, const std::string& name, const std::string& value,
                     const std::string& mensagem) {
  xmlNode* node = LocalizarNo(signature, name, "");
  if (!node || !nomeIgual(node, name)) throw EOrvaDFeException(mensagem);
  // The old content is cleared first because the next call appends. That call takes the value
  // literally, whereas xmlNodeSetContent would read an "&" as the start of an entity reference.
  xmlNodeSetContent(node, nullptr);
  xmlNodeAddContentLen(node, BAD_CAST value.data(), static_cast<int>(value.size()));
}

// The document's text as libxml2's node dump writes it: UTF-8 bytes as they are,
// no declaration, no indentation, empty elements as a start and an end tag.
// Elements go through our one-pass writer; anything it does not handle through
// libxml2, whose empty-tag switch is its own, per thread, and is put back.
std::string serializar(xmlDoc* doc, xmlNode* only) {
  std::string out;
  BufferPtr buffer(xmlBufferCreate());
  const int semTagsVazias = xmlSaveNoEmptyTags;
  xmlSaveNoEmptyTags = 1;
  bool ok = true;
  auto escrever = [&](xmlNode* n) {
    // When the own writer declines, the dump is appended to out as it stands, so EscreverElemento
    // must leave out unchanged whenever it returns false.
    if (n->type == XML_ELEMENT_NODE && EscreverElemento(doc, n, out)) return;
    // xmlNodeDump appends, so the previous node's text must go first.
    xmlBufferEmpty(buffer.get());
    ok = xmlNodeDump(buffer.get(), doc, n, 0, 0) >= 0;
    out.append(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
               static_cast<size_t>(xmlBufferLength(buffer.get())));
  };
  if (only) {
    escrever(only);
  } else {
    // Each top-level node on its own, so no line break is put between them.
    for (xmlNode* n = doc->children; n && ok; n = n->next) escrever(n);
  }
  // Put back before the error is raised, so a failed dump does not leave the switch changed for
  // the thread.
  xmlSaveNoEmptyTags = semTagsVazias;
  if (!ok) throw EOrvaDFeException("Erro ao serializar o XML");
  return out;
}

// Finds the first such tag whatever its case, written without attributes. In
// "<DigestValue>abc</DigestValue>" the content starts at 13 and ends at 16, giving "abc". Offsets
// found in the lowered copy are used on s, so lowering must keep the length. No opening tag gives
// an empty text; no closing tag gives the rest.
std::string conteudoDaTag(const std::string& s, const std::string& tag) {
  std::string lower = asciiLower(s);
  std::string abre = "<" + asciiLower(tag) + ">", fecha = "</" + asciiLower(tag) + ">";
  size_t p = lower.find(abre);
  if (p == std::string::npos) return "";
  p += abre.size();
  size_t e = lower.find(fecha, p);
  return s.substr(p, e == std::string::npos ? std::string::npos : e - p);
}

// The text without a leading XML declaration.
std::string semDeclaracao(const std::string& xml) {
  // Blanks in front of a declaration go with it; without a declaration, or with one that does not
  // end, the text comes back unchanged.
  size_t start = xml.find_first_not_of(" \t\r\n");
  if (start == std::string::npos || xml.compare(start, 5, "<?xml") != 0) return xml;
  size_t end = xml.find("?>", start);
  return end == std::string::npos ? xml : xml.substr(end + 2);
}

}  // namespace

std::string CanonizarXml(const std::string& conteudoXML, const std::string& elemento) {
  InicializarLibXml2();
  ErrosSilenciados silencio;
  DocPtr doc = parse(conteudoXML);
  if (!doc || !xmlDocGetRootElement(doc.get())) throw EOrvaDFeException(kErroParse);
  return CanonizarElemento(doc.get(), elemento);
}

namespace {

// Set by the parser when the text declares a document type.
thread_local bool tipoDeDocumentoDeclarado = false;

// Stands in for libxml2's own internalSubset handler, which the parser calls on meeting a DOCTYPE.
// Stopping there means the declarations inside it are not processed. The parser hands over its own
// context as the argument, hence the cast.
void pararNoTipoDeDocumento(void* contexto, const xmlChar*, const xmlChar*, const xmlChar*) {
  tipoDeDocumentoDeclarado = true;
  xmlStopParser(static_cast<xmlParserCtxtPtr>(contexto));
}

}  // namespace

// An empty result means that the text is well formed, has a root and declares no document type;
// otherwise the result is the reason.
std::string MotivoXmlMalformado(const std::string& conteudoXML) {
  InicializarLibXml2();
  ErrosSilenciados silencio;
  std::unique_ptr<xmlParserCtxt, Deleter<xmlParserCtxt, xmlFreeParserCtxt>> contexto(xmlNewParserCtxt());
  if (!contexto || !contexto->sax) return "libxml2: sem memória para o analisador";
  contexto->sax->internalSubset = pararNoTipoDeDocumento;
  // The flag lasts as long as the thread, so a finding from an earlier text must be cleared before
  // parsing.
  tipoDeDocumentoDeclarado = false;
  const DocPtr doc(xmlCtxtReadMemory(contexto.get(), conteudoXML.data(), static_cast<int>(conteudoXML.size()), nullptr,
                                     nullptr, XML_PARSE_NONET | XML_PARSE_COMPACT));
  // Tested before the document and the error, because the stopped parse would otherwise be
  // reported as a malformed text.
  if (tipoDeDocumentoDeclarado) return "DOCTYPE: a document type declaration";
  if (doc && xmlDocGetRootElement(doc.get())) return {};
  const xmlError* erro = xmlCtxtGetLastError(contexto.get());
  if (!erro || !erro->message) return "not a well-formed XML document";
  return "line " + std::to_string(erro->line) + ": " + trim(erro->message);
}

namespace {

// The namespaces of SOAP 1.2 and SOAP 1.1, in that order.
bool noEnvelopeSoap(const xmlNode* n) {
  if (!n || !n->ns || !n->ns->href) return false;
  const std::string ns = reinterpret_cast<const char*>(n->ns->href);
  return ns == "http://www.w3.org/2003/05/soap-envelope" || ns == "http://schemas.xmlsoap.org/soap/envelope/";
}

// Looks at the node, its following siblings and all they contain. A Fault in a namespace other
// than SOAP's does not count, though its content is still searched.
bool temFalhaSoap(const xmlNode* n) {
  for (; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    if (nomeIgual(n, "Fault") && noEnvelopeSoap(n)) return true;
    if (temFalhaSoap(n->children)) return true;
  }
  return false;
}

}  // namespace

// Text that does not parse, a root that is no SOAP Envelope and an envelope without a Body all
// return the untouched default result.
TCorpoSoap LerCorpoSoap(const std::string& conteudoXML) {
  InicializarLibXml2();
  ErrosSilenciados silencio;
  TCorpoSoap r;
  const DocPtr doc = parse(conteudoXML);
  const xmlNode* raiz = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  if (!raiz || !nomeIgual(raiz, "Envelope") || !noEnvelopeSoap(raiz)) return r;
  const xmlNode* corpo = nullptr;
  for (const xmlNode* n = raiz->children; n && !corpo; n = n->next)
    if (n->type == XML_ELEMENT_NODE && nomeIgual(n, "Body") && noEnvelopeSoap(n)) corpo = n;
  if (!corpo) return r;
  r.envelope = true;
  // The search covers the whole envelope, while resultados counts only the element children of the
  // first Body. A Fault placed directly in the Body therefore sets falha and is counted too.
  r.falha = temFalhaSoap(raiz->children);
  for (const xmlNode* n = corpo->children; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE) ++r.resultados;
  return r;
}

// The declaration is not a node of the tree, so it is absent from the result; line breaks between
// elements inside the root are kept.
std::string SerializarXml(const std::string& conteudoXML) {
  InicializarLibXml2();
  ErrosSilenciados silencio;
  DocPtr doc = parse(conteudoXML);
  if (!doc || !xmlDocGetRootElement(doc.get())) throw EOrvaDFeException(kErroParse);
  return serializar(doc.get(), nullptr);
}

// Both arguments are overwritten whatever they held, so signing and verification work with the
// same fixed name.
void TDFeSSLXmlSignLibXml2::AjustarNomeNoSignature(std::string& signatureNode, std::string& selectionNamespaces) {
  signatureNode = "Signature";
  selectionNamespaces = kXmlDSigNamespace;
}

// Signs by removing an earlier signature, digesting the element, attaching the template, and then
// filling in the digest, the signature and the certificate. Each step works on the result of the
// one before, so the order is fixed.
std::string TDFeSSLXmlSignLibXml2::Assinar(const std::string& conteudoXML, const std::string& docElement,
                                           const std::string& infElement, const std::string& signatureNode,
                                           const std::string& selectionNamespaces, const std::string& idSignature,
                                           const std::string& idAttr) {
  InicializarLibXml2();
  ErrosSilenciados silencio;
  // Text without a UTF-8 declaration gets one for parsing, in place of any other it had, so its
  // bytes are read as UTF-8. The flag also decides whether the result starts with the declaration.
  const bool utf8 = XmlDeclaraUtf8(conteudoXML);
  const std::string texto = utf8 ? conteudoXML : std::string(kDeclaracaoXmlUtf8) + semDeclaracao(conteudoXML);
  DocPtr doc = parse(texto);
  if (!doc || !xmlDocGetRootElement(doc.get())) throw EOrvaDFeException(kErroParse);

  std::string sigNode = signatureNode, sigNs = selectionNamespaces;
  AjustarNomeNoSignature(sigNode, sigNs);
  xmlNode* antiga = nullptr;
  try {
    // A document not signed yet ends in the catch, which is the normal case. A missing infElement
    // is swallowed here too and comes up again in CanonizarElemento when that element is to be
    // digested.
    antiga = LocalizarNoAssinatura(doc.get(), infElement);
  } catch (const EOrvaDFeException&) {
    antiga = nullptr;
  }
  const std::string uri = ValorDoAtributoId(texto, idAttr);
  // Signing again replaces the old signature. It has to go before the digest, because with an
  // empty uri the digest covers docElement, which may contain it.
  if (antiga && nomeIgual(antiga, sigNode)) {
    xmlUnlinkNode(antiga);
    xmlFreeNode(antiga);
  }
  removerQuebrasEntreElementos(xmlDocGetRootElement(doc.get()));

  // With an id the digest covers infElement, without one docElement. It is taken before the
  // template is attached, so the new signature is not part of what it covers.
  std::string canonico = CanonizarElemento(doc.get(), uri.empty() ? docElement : infElement);
  std::string digestValue = FpDFeSSL.CalcHash(canonico, FpDFeSSL.SSLDgst, outBase64, false);

  xmlNode* assinatura =
      AnexarModeloAssinatura(doc.get(), MontarModeloAssinatura(uri, true, idSignature, FpDFeSSL.SSLDgst));
  // DigestValue lies inside SignedInfo, so it must be filled before SignedInfo is canonicalised; a
  // later change would invalidate the signature.
  definirConteudo(assinatura, "DigestValue", digestValue, "Node DigestValue não encontrado");
  // Canonicalised in its place in the document, because inclusive C14N also writes the namespaces
  // inherited from the ancestors.
  std::string signedInfo = CanonizarSubarvore(doc.get(), signedInfoDe(assinatura));
  std::string signatureValue = FpDFeSSL.CalcHash(signedInfo, FpDFeSSL.SSLDgst, outBase64, true);
  definirConteudo(assinatura, "SignatureValue", signatureValue, "Node SignatureValue não encontrado");
  // The certificate lies outside SignedInfo, so adding it now does not alter what was signed.
  definirConteudo(assinatura, "X509Certificate", FpDFeSSL.DadosCertificado().DERBase64,
                  "X509Certificate não encontrado");

  std::string saida = serializar(doc.get(), nullptr);
  return utf8 ? std::string(kDeclaracaoXmlUtf8) + saida : saida;
}

namespace {

// Compiling the NF-e schema set costs far more than validating a document
// with it, and every sale validates one: each schema file is compiled once
// per process and again only when the file changes. A compiled schema is only
// read by the validation contexts made from it.
xmlSchemaPtr schemaCompilado(const std::string& arquivo, std::string& erro) {
  // Returns a pointer that the cache owns and the caller must not free; null comes with the reason
  // in erro. Failures are not cached, so the next call tries again.
  struct Compilado {
    std::filesystem::file_time_type alterado;
    SchemaPtr schema;
  };
  static std::mutex m;
  static std::map<std::string, Compilado> cache;
  std::error_code ec;
  // For a file that cannot be read this gives the minimum time instead of throwing. That differs
  // from the time stored for a real file, so the compilation is attempted and its failure
  // reported.
  const auto alterado = std::filesystem::last_write_time(arquivo, ec);
  // Held through the compilation, so two threads asking for the same schema compile it once and
  // the second finds it in the cache.
  std::lock_guard<std::mutex> trava(m);
  auto it = cache.find(arquivo);
  if (it != cache.end() && it->second.alterado == alterado) return it->second.schema.get();
  SchemaParserPtr parser(xmlSchemaNewParserCtxt(arquivo.c_str()));
  if (!parser) {
    erro = "Error: não foi possivel criar um contexto de validação para o Schema";
    return nullptr;
  }
  xmlSchemaSetParserStructuredErrors(parser.get(), ignorarErro, nullptr);
  SchemaPtr schema(xmlSchemaParse(parser.get()));
  if (!schema) {
    // The file is named: a damaged or unreadable schema is the installation's
    // fault, not the document's.
    erro = "Erro: Schema inválido (" + arquivo + ")";
    return nullptr;
  }
  // Taken before the move below, which leaves schema null.
  xmlSchemaPtr r = schema.get();
  cache[arquivo] = {alterado, std::move(schema)};
  return r;
}

}  // namespace

// True only when libxml2 reports zero; a validation error and an internal failure both give false
// with msgErro filled.
bool TDFeSSLXmlSignLibXml2::Validar(const std::string& conteudoXML, const std::string& arqSchema,
                                    std::string& msgErro) {
  InicializarLibXml2();
  ErrosSilenciados silencio;
  msgErro.clear();
  DocPtr doc = parse(conteudoXML);
  if (!doc || !xmlDocGetRootElement(doc.get())) {
    msgErro = kErroParse;
    return false;
  }
  std::string erroSchema;
  const xmlSchemaPtr schema = schemaCompilado(arqSchema, erroSchema);
  if (!schema) {
    msgErro = erroSchema;
    return false;
  }
  SchemaValidPtr valid(xmlSchemaNewValidCtxt(schema));
  if (!valid) {
    msgErro = "Erro: Não foi possivel criar um contexto para o Schema";
    return false;
  }
  // Each report overwrites the one before, so msgErro shows the last error of the validation, not
  // the first.
  struct UltimoErro {
    bool houve = false;
    int code = 0;
    std::string message;
    std::string item;  // the nItem of the document's item the error lies in
  } ultimo;
  xmlSchemaSetValidStructuredErrors(
      valid.get(),
      [](void* ctx, xmlErrorPtr e) {
        auto* u = static_cast<UltimoErro*>(ctx);
        u->houve = true;
        u->code = e->code;
        u->message = e->message ? e->message : "";
        // Cleared for each report, so an error outside the items does not inherit the number of an
        // earlier one.
        u->item.clear();
        // Climbs from the faulty node to the nearest det. An error below det with nItem="2" gives
        // item "2"; a report without a node skips the loop.
        for (auto* n = static_cast<xmlNode*>(e->node); n; n = n->parent) {
          if (n->type != XML_ELEMENT_NODE || !nomeIgual(n, "det")) continue;
          // xmlGetProp returns a copy that belongs to the caller, hence the xmlFree.
          if (xmlChar* nItem = xmlGetProp(n, BAD_CAST "nItem")) {
            u->item = reinterpret_cast<const char*>(nItem);
            xmlFree(nItem);
          }
          break;
        }
      },
      &ultimo);
  if (xmlSchemaValidateDoc(valid.get(), doc.get()) == 0) return true;
  if (ultimo.houve)
    msgErro = std::to_string(ultimo.code) + " - " + ultimo.message +
              (ultimo.item.empty() ? "" : kItemDoErroDeSchema + ultimo.item);
  else
    msgErro = "Erro indefinido, ao validar o Documento com o Schema";
  return false;
}

bool TDFeSSLXmlSignLibXml2::VerificarAssinatura(const std::string& conteudoXML, std::string& msgErro,
                                                const std::string& infElement, const std::string& signatureNode,
                                                const std::string& selectionNamespaces,
                                                const std::string& /*idSignature*/, const std::string& /*idAttr*/) {
  InicializarLibXml2();
  ErrosSilenciados silencio;
  msgErro.clear();
  DocPtr doc = parse(conteudoXML);
  if (!doc) {
    msgErro = kErroParse;
    return false;
  }
  if (!xmlDocGetRootElement(doc.get())) {
    msgErro = kErroRaiz;
    return false;
  }
  // The certificate of the document replaces the configured one for the check;
  // the next signing must load the configured one again.
  struct Descarregar {
    TDFeSSL& ssl;
    // As a destructor this runs on every way out, the early returns and exceptions included.
    ~Descarregar() { ssl.DescarregarCertificado(); }
  } descarregar{FpDFeSSL};

  std::string sigNode = signatureNode, sigNs = selectionNamespaces;
  AjustarNomeNoSignature(sigNode, sigNs);
  xmlNode* assinatura = LocalizarNoAssinatura(doc.get(), infElement);
  if (!nomeIgual(assinatura, sigNode)) {
    msgErro = kErroNoAssinatura;
    return false;
  }
  // Taken while the node still exists: the fields are read from this text, and in the empty-URI
  // case the signature is rebuilt from it after being freed.
  const std::string s = serializar(doc.get(), assinatura);

  std::string uri;
  const std::string marca = "<Reference URI=\"";
  // '<Reference URI="#NFe1">' gives "#NFe1". The value serves only to choose between the two forms
  // of canonicalisation below.
  if (size_t p = s.find(marca); p != std::string::npos) {
    p += marca.size();
    size_t e = s.find("\">", p);
    uri = s.substr(p, e == std::string::npos ? std::string::npos : e - p);
  }
  std::string digestEsperado = Base64ParaBytes(conteudoDaTag(s, "DigestValue"));
  // The algorithm comes from the signature, not from the configured SSLDgst, so documents signed
  // under another setting can still be checked.
  TSSLDgst algoritmo = DigestDoMetodoDeAssinatura(s);

  std::string canonico;
  if (!uri.empty()) {
    canonico = CanonizarElemento(doc.get(), infElement);
  } else {
    xmlNode* root = xmlDocGetRootElement(doc.get());
    // With an empty URI the digest was made without the signature, so it is removed before the
    // root is canonicalised.
    xmlUnlinkNode(assinatura);
    xmlFreeNode(assinatura);
    canonico = CanonizarElemento(doc.get(), reinterpret_cast<const char*>(root->name));
    // SignedInfo is needed in the tree again for its canonical form, and the old pointer was
    // freed, so the signature is attached anew from its text.
    assinatura = AnexarModeloAssinatura(doc.get(), s);
  }
  // Compares the content with its digest first, which needs no certificate; the signature over
  // SignedInfo is checked only after this holds.
  if (!FpDFeSSL.ValidarHash(canonico, algoritmo, digestEsperado, false)) {
    msgErro = "DigestValue não confere. Conteúdo de \"" + infElement + "\" foi alterado";
    return false;
  }
  if (!FpDFeSSL.CarregarCertificadoPublico(conteudoDaTag(s, "X509Certificate"))) {
    // Without it the check would fall back to the configured certificate.
    msgErro = "Certificado da assinatura inválido";
    return false;
  }
  // SignedInfo comes from the tree, not from s, so that its inherited namespaces are written as
  // they were at signing.
  std::string signedInfo = CanonizarSubarvore(doc.get(), signedInfoDe(assinatura));
  std::string valor = Base64ParaBytes(conteudoDaTag(s, "SignatureValue"));
  return FpDFeSSL.ValidarHash(signedInfo, algoritmo, valor, true);
}

}  // namespace talvora::fiscal
