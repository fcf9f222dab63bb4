// Field texts come from documents and answers of outside parties: the XML text
// treatment and decoding must take anything and never let a control character
// into a field that is written back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fiscal/document/fiscal_util.h"
#include "platform/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned flags = data[0];
  const std::string texto(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::string tratado =
      talvora::fiscal::TratarTextoXML(flags & 1, texto, flags & 2, flags & 4, (flags & 8) ? ";" : " - ");
  for (char32_t c : talvora::utf8Decode(tratado)) {
    const bool controle = (c < 0x20 && c != U'\t' && c != U'\n' && c != U'\r') || (c >= 0x7F && c <= 0x9F);
    if (controle) std::abort();
  }
  if (!talvora::isValidUtf8(tratado) && talvora::isValidUtf8(texto)) std::abort();

  talvora::fiscal::DecodificarTextoXML(texto);
  talvora::fiscal::DecodificarTextoXML(tratado);
  talvora::fiscal::ChaveAcessoValida(texto);
  talvora::fiscal::TagNaLista(texto, "|det|prod|");
  talvora::fiscal::PosicaoAPartirDe("ab", texto, static_cast<int>(flags) - 4);
  return 0;
}
