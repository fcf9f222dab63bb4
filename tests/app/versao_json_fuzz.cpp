// Fuzz target: any text as a published or local version file, then the
// comparison of what was read with a fixed version, both ways round.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/controller_versao_json.h"
#include "app/verificacao_versao.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view texto(reinterpret_cast<const char*>(data), size);
  if (const auto entradas = talvora::app::lerEntradasVersao(texto)) {
    for (const auto& e : *entradas) {
      talvora::app::existeAtualizacao(e.Versao, "1.0.0.1");
      talvora::app::existeAtualizacao("1.0.0.1", e.Versao);
    }
  }
  talvora::app::existeAtualizacao(std::string(texto), "1.0.0.1");
  return 0;
}
