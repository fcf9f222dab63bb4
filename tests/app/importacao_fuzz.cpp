// Fuzz target: any text as the lines of an import file, read as product lines
// and split as state lines; what a product line keeps must fit its columns, hold
// only what they hold, and be a value a shop can have, a refusal stays short, and the file reader turns
// any bytes into UTF-8 lines or refuses them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/importacao_arquivos.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "platform/unicode.h"
#include "registry/importacao.h"
#include "registry/model_catalogo.h"
#include "registry/model_produto.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string texto(reinterpret_cast<const char*>(data), size);
  // The shared reader gives valid UTF-8 control-free lines whatever the bytes'
  // code page, or refuses the text at a line with a message of a few lines.
  try {
    for (const auto& linha : talvora::app::linhasImportacao(texto)) {
      if (!talvora::isValidUtf8(linha)) std::abort();
      for (unsigned char c : linha)
        if (c < 0x20 && c != '\t') std::abort();
    }
  } catch (const talvora::app::EImportacao& e) {
    if (e.linha() == 0 || std::string(e.what()).size() > 300) std::abort();
  }
  const auto linhas = talvora::split(texto, '\n');
  for (size_t i = 0; i < linhas.size(); ++i) {
    if (talvora::app::camposImportacao(linhas[i], 3).size() != 3) std::abort();
    try {
      if (auto l = talvora::app::lerLinhaProduto(linhas, i)) {
        if (talvora::utf8Length(l->barras) > 14 || talvora::utf8Length(l->nome) > 50 ||
            talvora::utf8Length(l->ncm) > 8 || talvora::utf8Length(l->unidade) > 30 ||
            talvora::utf8Length(l->grupo) > 30 || l->nome.empty() || l->grupo.empty())
          std::abort();
        // Stored as given: nothing the Windows-1252 columns would keep as "?".
        for (const std::string* texto : {&l->barras, &l->nome, &l->ncm, &l->unidade, &l->grupo, &l->aliquotaTexto})
          if (!talvora::foraDoWindows1252(*texto).empty()) std::abort();
        // Prices a shop can have, a rate of 0 to 100 and a finite quantity.
        constexpr double kMaior = 99999999999.99;
        if (!(l->custo >= 0 && l->custo <= kMaior) || !(l->preco >= 0 && l->preco <= kMaior) ||
            !(l->aliquota >= 0 && l->aliquota <= 100) || !(l->quantidade >= -kMaior && l->quantidade <= kMaior) ||
            (l->status != 0 && l->status != 1))
          std::abort();
      }
    } catch (const talvora::app::EImportacao& e) {
      // A refusal quotes a field cut short, whatever the line's length.
      if (e.linha() != i + 1 || std::string(e.what()).size() > 300) std::abort();
    }
  }
  return 0;
}
