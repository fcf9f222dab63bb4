/*
 * Walks the text from one end tag of the name to the next, cutting each group from the start tag
 * found since the previous cut through its end tag.
 */
#include "fiscal/document/grupos_repetidos.h"

#include <algorithm>

#include "platform/text.h"

namespace talvora::fiscal {

std::vector<std::string> GruposRepetidos(const std::string& texto, const std::string& tag) {
  std::vector<std::string> grupos;
  const std::string nome = trim(tag);
  if (nome.empty()) return grupos;
  const std::string aberturas[] = {"<" + nome + ">", "<" + nome + " ", "<" + nome + ":"};
  size_t pos = 0;
  while (pos < texto.size()) {
    std::string fecha = "</" + nome + ">";
    size_t pFim = texto.find(fecha, pos);
    if (pFim == std::string::npos) {
      fecha = "</" + nome + ":";
      pFim = texto.find(fecha, pos);
    }
    if (pFim == std::string::npos) break;
    // Bounds the start-tag search, so a later element's start is never paired with this end tag.
    const size_t limite = std::min(texto.size(), pFim + fecha.size() + 1);
    const std::string_view trecho = std::string_view(texto).substr(pos, limite - pos);
    size_t pInicio = std::string::npos;
    for (const std::string& abre : aberturas) {
      const size_t p = trecho.find(abre);
      if (p != std::string::npos) {
        pInicio = pos + p;
        break;
      }
    }
    if (pInicio == std::string::npos || pInicio > pFim) break;
    grupos.push_back(trimRight(std::string_view(texto).substr(pInicio, pFim + fecha.size() - pInicio)));
    // With same-name nesting the cut ends at the inner end tag; the outer one then finds no start
    // and ends the list.
    pos = pFim + fecha.size();
  }
  return grupos;
}

}  // namespace talvora::fiscal
