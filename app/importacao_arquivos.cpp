#include "app/importacao_arquivos.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/unicode.h"

namespace talvora::app {

TLinhasImportacao linhasImportacao(std::string_view conteudo) {
  if (conteudo.substr(0, 3) == "\xEF\xBB\xBF") conteudo.remove_prefix(3);
  TLinhasImportacao linhas;
  while (!conteudo.empty()) {
    const std::size_t fim = conteudo.find('\n');
    std::string l(conteudo.substr(0, fim));
    conteudo.remove_prefix(fim == std::string_view::npos ? conteudo.size() : fim + 1);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    linhas.push_back(isValidUtf8(l) ? l : codePageToUtf8(l, CodePage::Cp1252));
  }
  return linhas;
}

TLinhasImportacao lerArquivoImportacao(const std::filesystem::path& arquivo) {
  std::ifstream in(arquivo, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open file \"" + arquivo.string() + "\". No such file or directory");
  const std::string conteudo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return linhasImportacao(conteudo);
}

void importarPorLinha(const TLinhasImportacao& linhas, const std::function<void(const TLinhasImportacao&)>& importar,
                      const std::function<void(std::size_t, std::size_t)>& progresso) {
  const std::size_t total = linhas.empty() ? 0 : linhas.size() - 1;
  for (std::size_t i = 1; i < linhas.size(); ++i) {
    try {
      importar({linhas[0], linhas[i]});
    } catch (const EAbort&) {
      // The entity has shown its own message (a barcode in use).
      throw std::runtime_error("Linha " + std::to_string(i + 1) + ": " + linhas[i]);
    } catch (const std::exception& e) {
      throw std::runtime_error("Linha " + std::to_string(i + 1) + ": " + linhas[i] + "\n" + e.what());
    }
    if (progresso) progresso(i, total);
  }
}

std::size_t linhasDeDados(const TLinhasImportacao& linhas) {
  std::size_t n = 0;
  for (std::size_t i = 1; i < linhas.size(); ++i)
    if (linhas[i].find_first_not_of(" \t") != std::string::npos) ++n;
  return n;
}

std::string mensagemImportacao(std::size_t registros, const std::filesystem::path& arquivo) {
  if (registros == 0)
    return "Nenhum registro importado: o arquivo \"" + arquivo.string() + "\" não tem linhas além do cabeçalho.";
  return "Importação concluida com sucesso! " + std::to_string(registros) +
         (registros == 1 ? " registro importado." : " registros importados.");
}

}  // namespace talvora::app
