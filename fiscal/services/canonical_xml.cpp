/*
 * Turns a libxml2 subtree into text in two independent ways, both by recursion over the tree. The
 * canonical writer sorts namespaces and attributes and tracks which prefixes are already bound,
 * while the plain writer keeps the tree's own order and declarations. Each has its own escaping
 * functions, because the two forms spell the same characters differently. Both entry points build
 * into a local string and append it only on success, so the recursive code may stop halfway and
 * leave partial text behind.
 */
#include "fiscal/services/canonical_xml.h"

#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace talvora::fiscal {

namespace {

// Turns null into "", so names, prefixes and contents can be joined without checks. The result
// points into the tree and is not to be freed.
const char* texto(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

// Works byte by byte, which is enough for UTF-8: the bytes of a multibyte character match no case
// and are copied. Tabs and line feeds stay as they are in text, and a quote needs no escape.
void escaparTexto(const char* s, std::string& out) {
  for (; *s; ++s) {
    switch (*s) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\r': out += "&#xD;"; break;
      default: out += *s;
    }
  }
}

// Tab, line feed and carriage return become references because a parser would otherwise turn them
// into spaces when reading the attribute back. '>' is left alone here, unlike in text.
void escaparAtributo(const char* s, std::string& out) {
  for (; *s; ++s) {
    switch (*s) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#x9;"; break;
      case '\n': out += "&#xA;"; break;
      case '\r': out += "&#xD;"; break;
      default: out += *s;
    }
  }
}

struct Declaracao {
  std::string prefixo;  // "" for the default namespace
  std::string uri;
};

// uri and local are the sorting key, nome is what gets written; the prefix plays no part in the
// order.
struct Atributo {
  std::string uri;
  std::string local;
  std::string nome;  // as written: prefix:local or local
  std::string valor;
};

// One instance serves one apice call, since escopo_ carries the bindings of that walk. After a
// false result the output string holds an unfinished element.
class Escritor {
 public:
  explicit Escritor(std::string& out) : out_(out) {}

  bool apice(xmlDoc* doc, xmlNode* elemento) {
    // Every namespace in scope goes on the first element written; the empty
    // default is no declaration there.
    std::vector<Declaracao> declaracoes;
    // The array ends with a null entry and is null when nothing is in scope. Only the array is
    // freed below; the namespaces in it belong to the tree.
    if (xmlNs** lista = xmlGetNsList(doc, elemento)) {
      for (xmlNs** ns = lista; *ns; ++ns) {
        Declaracao d{texto((*ns)->prefix), texto((*ns)->href)};
        // The xml prefix is bound by definition and is not declared.
        if (d.prefixo == "xml" || (d.prefixo.empty() && d.uri.empty())) continue;
        declaracoes.push_back(std::move(d));
      }
      xmlFree(lista);
    }
    // xml:lang, xml:space and the like of the ancestors left out belong to it too.
    std::vector<Atributo> herdados;
    // The walk goes outwards, so the nearest ancestor is met first and its value wins. With
    // xml:lang "pt" on the grandparent and "en" on the parent, the element receives "en"; its own
    // xml:lang would beat both.
    for (xmlNode* a = elemento->parent; a && a->type == XML_ELEMENT_NODE; a = a->parent) {
      for (xmlAttr* at = a->properties; at; at = at->next) {
        if (!at->ns || !xmlStrEqual(at->ns->href, XML_XML_NAMESPACE)) continue;
        if (xmlHasNsProp(elemento, at->name, XML_XML_NAMESPACE)) continue;
        const std::string local = texto(at->name);
        if (std::any_of(herdados.begin(), herdados.end(), [&](const Atributo& h) { return h.local == local; }))
          continue;
        Atributo h{texto(XML_XML_NAMESPACE), local, "xml:" + local, ""};
        if (!valorDe(at, h.valor)) return false;
        herdados.push_back(std::move(h));
      }
    }
    // The scope starts with what the apex declares, so descendants do not write those bindings
    // again. It is copied before the list is moved away on the next line.
    escopo_ = declaracoes;
    return elementoCanonico(elemento, std::move(declaracoes), std::move(herdados), true);
  }

 private:
  // An attribute's value is a list of child nodes. Anything but text, such as an entity reference,
  // makes the whole writing fail; no children at all is an empty value.
  static bool valorDe(xmlAttr* at, std::string& valor) {
    for (xmlNode* c = at->children; c; c = c->next) {
      if (c->type != XML_TEXT_NODE) return false;
      valor += texto(c->content);
    }
    return true;
  }

  // The binding of a prefix in what has been written so far ("" when none).
  std::string ligado(const std::string& prefixo) const {
    // Searched from the end, because an inner element may bind a prefix again and the latest
    // binding is the one in force.
    for (auto it = escopo_.rbegin(); it != escopo_.rend(); ++it)
      if (it->prefixo == prefixo) return it->uri;
    return "";
  }

  // The apex comes with its declarations; below it, a declaration is written only
  // where it changes what the element inherits from the one written around it.
  bool elementoCanonico(xmlNode* e, std::vector<Declaracao> declaracoes, std::vector<Atributo> atributos, bool apice) {
    // Remembers the depth of the scope, so that this element's bindings can be dropped at its end.
    const size_t escopoAntes = escopo_.size();
    // The apex skips its own nsDef: those declarations already came in through the list of
    // everything in scope.
    for (xmlNs* ns = apice ? nullptr : e->nsDef; ns; ns = ns->next) {
      Declaracao d{texto(ns->prefix), texto(ns->href)};
      // Inside xmlns="A", a child repeating xmlns="A" writes nothing, while xmlns="" is written
      // because it undoes A. With no default in force, xmlns="" equals the "" that ligado returns
      // and is dropped.
      if (d.prefixo == "xml" || ligado(d.prefixo) == d.uri) continue;
      escopo_.push_back(d);
      declaracoes.push_back(std::move(d));
    }
    // The default namespace has an empty prefix and so comes first.
    std::sort(declaracoes.begin(), declaracoes.end(),
              [](const Declaracao& a, const Declaracao& b) { return a.prefixo < b.prefixo; });

    for (xmlAttr* at = e->properties; at; at = at->next) {
      Atributo a;
      a.uri = at->ns ? texto(at->ns->href) : "";
      a.local = texto(at->name);
      a.nome = at->ns && at->ns->prefix ? std::string(texto(at->ns->prefix)) + ":" + a.local : a.local;
      if (!valorDe(at, a.valor)) return false;
      atributos.push_back(std::move(a));
    }
    // Inherited xml: attributes are already in the list and are sorted along with the element's
    // own. Attributes without a namespace have an empty uri and come first: Id goes before
    // xsi:type, whatever their order in the source.
    std::sort(atributos.begin(), atributos.end(),
              [](const Atributo& a, const Atributo& b) { return a.uri != b.uri ? a.uri < b.uri : a.local < b.local; });

    std::string nome =
        e->ns && e->ns->prefix ? std::string(texto(e->ns->prefix)) + ":" + texto(e->name) : std::string(texto(e->name));
    out_ += '<';
    out_ += nome;
    for (const auto& d : declaracoes) {
      out_ += d.prefixo.empty() ? " xmlns=\"" : " xmlns:" + d.prefixo + "=\"";
      escaparAtributo(d.uri.c_str(), out_);
      out_ += '"';
    }
    for (const auto& a : atributos) {
      out_ += ' ';
      out_ += a.nome;
      out_ += "=\"";
      escaparAtributo(a.valor.c_str(), out_);
      out_ += '"';
    }
    // An element without children still gets a start and an end tag; the canonical form has no
    // short form.
    out_ += '>';
    for (xmlNode* c = e->children; c; c = c->next) {
      switch (c->type) {
        case XML_ELEMENT_NODE:
          if (!elementoCanonico(c, {}, {}, false)) return false;
          break;
        case XML_TEXT_NODE:
        // A CDATA section loses its markers and is escaped like ordinary text, so a section
        // holding a<b comes out as a&lt;b.
        case XML_CDATA_SECTION_NODE: escaparTexto(texto(c->content), out_); break;
        case XML_COMMENT_NODE: break;
        case XML_PI_NODE:
          out_ += "<?";
          out_ += texto(c->name);
          if (c->content && *c->content) {
            out_ += ' ';
            out_ += texto(c->content);
          }
          out_ += "?>";
          break;
        default: return false;
      }
    }
    out_ += "</";
    out_ += nome;
    out_ += '>';
    // Without this, a sibling would take this element's bindings as its own and omit declarations
    // it needs.
    escopo_.resize(escopoAntes);
    return true;
  }

  std::string& out_;
  // A stack of the bindings written by the open elements, innermost last; a prefix may appear more
  // than once.
  std::vector<Declaracao> escopo_;
};

// --------------------------------------------------------------- plain dump

void escaparTextoDump(const char* s, std::string& out) {
  // Carriage return is &#13; here and &#xD; in the canonical form. They mean the same character
  // but differ in bytes, so the two sets of functions cannot be merged.
  for (; *s; ++s) {
    switch (*s) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\r': out += "&#13;"; break;
      default: out += *s;
    }
  }
}

// Unlike the canonical attribute writer, this one also escapes '>' and uses decimal references.
void escaparAtributoDump(const char* s, std::string& out) {
  for (; *s; ++s) {
    switch (*s) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out += *s;
    }
  }
}

std::string nomeQualificado(const xmlNode* n) {
  if (n->ns && n->ns->prefix) return std::string(texto(n->ns->prefix)) + ":" + texto(n->name);
  return texto(n->name);
}

// A namespace URI in quotes, as libxml2 quotes it.
void escreverUri(const char* uri, std::string& out) {
  // Double quotes are preferred, single quotes serve a URI that contains a double one, and only a
  // URI with both kinds has its double quotes escaped.
  if (!std::strchr(uri, '"')) {
    out += '"';
    out += uri;
    out += '"';
  } else if (!std::strchr(uri, '\'')) {
    out += '\'';
    out += uri;
    out += '\'';
  } else {
    out += '"';
    for (const char* c = uri; *c; ++c) {
      if (*c == '"')
        out += "&quot;";
      else
        out += *c;
    }
    out += '"';
  }
}

// Declarations and attributes go out in tree order, without sorting or dropping repeated bindings.
bool escreverDump(xmlNode* e, std::string& out) {
  const std::string nome = nomeQualificado(e);
  out += '<';
  out += nome;
  for (xmlNs* ns = e->nsDef; ns; ns = ns->next) {
    // A declaration without an href is skipped, but one with an empty href is kept and written as
    // xmlns="".
    if (!ns->href || xmlStrEqual(ns->prefix, BAD_CAST "xml")) continue;
    out += ns->prefix ? " xmlns:" + std::string(texto(ns->prefix)) + "=" : std::string(" xmlns=");
    escreverUri(texto(ns->href), out);
  }
  for (xmlAttr* at = e->properties; at; at = at->next) {
    out += ' ';
    if (at->ns && at->ns->prefix) {
      out += texto(at->ns->prefix);
      out += ':';
    }
    out += texto(at->name);
    out += "=\"";
    for (xmlNode* c = at->children; c; c = c->next) {
      if (c->type == XML_TEXT_NODE)
        escaparAtributoDump(texto(c->content), out);
      else
        return false;
    }
    out += '"';
  }
  out += '>';
  for (xmlNode* c = e->children; c; c = c->next) {
    switch (c->type) {
      case XML_ELEMENT_NODE:
        if (!escreverDump(c, out)) return false;
        break;
      case XML_TEXT_NODE:
        // Text marked to go out unescaped is libxml2's business.
        if (c->name == xmlStringTextNoenc) return false;
        escaparTextoDump(texto(c->content), out);
        break;
      case XML_CDATA_SECTION_NODE: {
        // "]]>" cannot stand inside a section: it is split across two.
        const char* inicio = texto(c->content);
        const char* fim = inicio;
        // The loop and the remainder below write nothing for empty content, so an empty section is
        // written here.
        if (!*inicio) out += "<![CDATA[]]>";
        // The cut falls after the two brackets. For a]]>b the first section holds a]] and the
        // second starts at '>', giving <![CDATA[a]]]]><![CDATA[>b]]>.
        for (; *fim; ++fim) {
          if (fim[0] == ']' && fim[1] == ']' && fim[2] == '>') {
            fim += 2;
            out += "<![CDATA[";
            out.append(inicio, static_cast<size_t>(fim - inicio));
            out += "]]>";
            inicio = fim;
          }
        }
        if (inicio != fim) {
          out += "<![CDATA[";
          out.append(inicio, static_cast<size_t>(fim - inicio));
          out += "]]>";
        }
        break;
      }
      case XML_COMMENT_NODE:
        out += "<!--";
        out += texto(c->content);
        out += "-->";
        break;
      case XML_PI_NODE:
        out += "<?";
        out += texto(c->name);
        // The space depends on content being present, not on its being non-empty as in the
        // canonical writer.
        if (c->content) {
          out += ' ';
          out += texto(c->content);
        }
        out += "?>";
        break;
      // A reference is written back by name, whereas the canonical writer gives up on it.
      case XML_ENTITY_REF_NODE:
        out += '&';
        out += texto(c->name);
        out += ';';
        break;
      default: return false;
    }
  }
  out += "</";
  out += nome;
  out += '>';
  return true;
}

}  // namespace

bool EscreverElemento(xmlDoc* doc, xmlNode* elemento, std::string& out) {
  // Without a declared encoding libxml2 writes non-ASCII characters as references.
  if (!doc || !doc->encoding) return false;
  std::string texto;
  if (!escreverDump(elemento, texto)) return false;
  out += texto;
  return true;
}

bool EscreverCanonico(xmlDoc* doc, xmlNode* elemento, std::string& out) {
  std::string canonico;
  Escritor escritor(canonico);
  if (!escritor.apice(doc, elemento)) return false;
  out += canonico;
  return true;
}

}  // namespace talvora::fiscal
