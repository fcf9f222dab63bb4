/*
 * Decodes compressed Base64 content and cuts text between two marks by plain search, without
 * parsing XML.
 */
#include "fiscal/document/conteudo_zip.h"

#include "platform/base64.h"

namespace talvora::fiscal {

std::string DescompactarBase64(std::string_view base64, size_t limite) {
  return DescompactarConteudo(Base64ParaBytes(base64), limite);
}

std::string TextoEntre(const std::string& texto, const std::string& abre, const std::string& fecha) {
  const size_t p = texto.find(abre);
  if (p == std::string::npos) return "";
  const size_t de = p + abre.size();
  // The search starts after `abre`, so a `fecha` standing before it does not count.
  const size_t ate = texto.find(fecha, de);
  return ate == std::string::npos ? "" : texto.substr(de, ate - de);
}

}  // namespace talvora::fiscal
