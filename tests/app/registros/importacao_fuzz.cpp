// Fuzz target: any text as the lines of an import file, read as product lines
// and split as state lines; what a product line keeps must fit its columns, and
// the file reader turns any bytes into UTF-8 lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/importacao_arquivos.h"
#include "app/model/model_catalogo.h"
#include "app/model/model_produto.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "platform/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string texto(reinterpret_cast<const char*>(data), size);
  // The shared reader gives valid UTF-8 whatever the bytes' code page.
  for (const auto& linha : talvora::app::linhasImportacao(texto))
    if (!talvora::isValidUtf8(linha)) std::abort();
  for (const auto& linha : talvora::split(texto, '\n')) {
    if (talvora::app::camposImportacao(linha, 3).size() != 3) std::abort();
    try {
      if (auto l = talvora::app::lerLinhaProduto(linha)) {
        if (talvora::utf8Length(l->barras) > 14 || talvora::utf8Length(l->nome) > 50 ||
            talvora::utf8Length(l->ncm) > 8 || l->nome.empty() || l->grupo.empty())
          std::abort();
      }
    } catch (const talvora::EConvertError&) {
    }
  }
  return 0;
}
