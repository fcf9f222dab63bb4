#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/importacao_arquivos.h"
#include "tests/support/temp_dir.h"

namespace talvora::app {
namespace {

// A file that cannot be opened is named, with why, in the shop's words.
TEST(ImportacaoArquivos, ArquivoQueNaoAbreDizQualEPorque) {
  const talvora::testing::TempDir pasta;
  const auto arquivo = pasta.path() / "tab_municipios.txt";
  try {
    lerArquivoImportacao(arquivo);
    ADD_FAILURE() << "read";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "O arquivo \"" + arquivo.string() + "\" não foi aberto: ele não existe.");
  }
}

}  // namespace
}  // namespace talvora::app
