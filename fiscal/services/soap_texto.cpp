/*
 * Splits service addresses and cuts element contents out of SOAP text by scanning characters. Both
 * tag lookups go through conteudoDoElemento, which takes the text to search apart from the text to
 * cut; that is how one lookup ignores letter case and the other does not.
 */
#include "fiscal/services/soap_texto.h"

#include "platform/text.h"

namespace talvora::fiscal {

namespace {

// Without this test a search for "<ret" would also stop at "<retorno".
bool fimDoNome(char c) { return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The end of a start tag that begins at `inicio`: the position of its '>', with
// quoted attribute values skipped; npos when it never ends.
size_t fimDaTagDeAbertura(std::string_view xml, size_t inicio) {
  char aspas = 0;
  for (size_t i = inicio; i < xml.size(); ++i) {
    const char c = xml[i];
    if (aspas) {
      if (c == aspas) aspas = 0;
    } else if (c == '"' || c == '\'') {
      aspas = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

// `busca` is `xml` itself or its ASCII lower-case copy (then `nome` is lower-case
// too): positions are the same in both, the content is cut from `xml`.
bool conteudoDoElemento(std::string_view xml, std::string_view busca, std::string_view nome, std::string& conteudo) {
  const std::string abre = "<" + std::string(nome);
  for (size_t p = busca.find(abre); p != std::string_view::npos; p = busca.find(abre, p + 1)) {
    const size_t aposNome = p + abre.size();
    if (aposNome >= busca.size() || !fimDoNome(busca[aposNome])) continue;
    const size_t fimAbertura = fimDaTagDeAbertura(busca, aposNome);
    if (fimAbertura == std::string_view::npos) return false;
    // An empty-element tag counts as found, with empty content, so no end tag is looked for.
    if (busca[fimAbertura - 1] == '/') {
      conteudo.clear();
      return true;
    }
    const std::string fecha = "</" + std::string(nome);
    for (size_t f = busca.find(fecha, fimAbertura + 1); f != std::string_view::npos;
         f = busca.find(fecha, f + 1)) {
      // White space may stand before the '>' of an end tag, and "</retorno>" does not close "ret".
      size_t q = f + fecha.size();
      while (q < busca.size() && (busca[q] == ' ' || busca[q] == '\t' || busca[q] == '\r' || busca[q] == '\n')) ++q;
      if (q < busca.size() && busca[q] == '>') {
        // In "<a>5</a>" the start tag ends at 2 and the end tag begins at 4, so one character is
        // cut from position 3.
        conteudo.assign(xml.substr(fimAbertura + 1, f - fimAbertura - 1));
        return true;
      }
    }
    // A first element that never closes ends the search; later ones of the same name are not
    // tried.
    return false;
  }
  return false;
}

}  // namespace

TEnderecoUrl DecomporEnderecoUrl(std::string_view url) {
  TEnderecoUrl r;
  std::string_view resto = url;
  if (size_t p = resto.find("://"); p != std::string_view::npos) {
    r.Protocolo = std::string(resto.substr(0, p));
    resto.remove_prefix(p + 3);
  } else {
    r.Protocolo = "http";
  }
  if (size_t p = resto.find('#'); p != std::string_view::npos) resto = resto.substr(0, p);
  const size_t fimAutoridade = resto.find_first_of("/?");
  std::string_view autoridade = resto.substr(0, fimAutoridade);
  if (fimAutoridade == std::string_view::npos)
    r.Caminho = "/";
  else
    r.Caminho = (resto[fimAutoridade] == '?' ? "/" : "") + std::string(resto.substr(fimAutoridade));
  if (size_t p = autoridade.rfind('@'); p != std::string_view::npos) autoridade.remove_prefix(p + 1);
  size_t doisPontos = std::string_view::npos;
  // The colons inside a bracketed IPv6 address are no port separator: only one right after ']'
  // counts, as in "[::1]:8080".
  if (!autoridade.empty() && autoridade.front() == '[') {
    const size_t fecha = autoridade.find(']');
    if (fecha != std::string_view::npos && fecha + 1 < autoridade.size() && autoridade[fecha + 1] == ':')
      doisPontos = fecha + 1;
  } else {
    doisPontos = autoridade.rfind(':');
  }
  r.Host = std::string(autoridade.substr(0, doisPontos));
  if (doisPontos != std::string_view::npos) r.Porta = std::string(autoridade.substr(doisPontos + 1));
  // This also covers an address that ends in a bare colon, such as "srv:".
  if (r.Porta.empty()) r.Porta = equalsIgnoreCase(r.Protocolo, "https") ? "443" : "80";
  return r;
}

std::string PrimeiraTagPreenchida(const std::vector<std::string>& tags, std::string_view xml) {
  const std::string minusculo = asciiLower(xml);
  for (const auto& tag : tags) {
    for (const std::string& nome : {asciiLower(tag), asciiLower("NS2:" + tag)}) {
      std::string conteudo;
      // A name that is absent or blank passes the turn to its NS2 form, then to the next name.
      if (!conteudoDoElemento(xml, minusculo, nome, conteudo)) continue;
      conteudo = trim(conteudo);
      if (!conteudo.empty()) return conteudo;
    }
  }
  return {};
}

std::string ConteudoDaTagSoap(std::string_view xml, std::string_view tag) {
  std::string conteudo;
  // Passing the text itself as the search copy makes the comparison exact in letter case.
  if (tag.empty() || !conteudoDoElemento(xml, xml, tag, conteudo)) return {};
  return conteudo;
}

}  // namespace talvora::fiscal
