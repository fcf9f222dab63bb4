/*
 * Turns the bytes of an import file into checked UTF-8 lines and runs an entity's import over
 * them. importarArquivo drives it: lerArquivoImportacao loads the file, linhasImportacao splits
 * and converts it, and only then does the transaction open around the caller's function. Format
 * errors travel as EImportacao with a line number counted from 1, until importarArquivo adds the
 * file's name.
 */
#include "app/importacao_arquivos.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "persistence/facade.h"
#include "platform/codepage.h"
#include "platform/unicode.h"

namespace talvora::app {

namespace {

// A text line holds no control character but the tab (a C1 one, U+0080 to
// U+009F, is what Windows-1252 makes of its few unassigned bytes).
void verificarTexto(const std::string& linha, std::size_t numero) {
  for (std::size_t i = 0; i < linha.size(); ++i) {
    const auto c = static_cast<unsigned char>(linha[i]);
    // UTF-8 writes U+0080 to U+009F as C2 80 to C2 9F, so C2 A0, the no-break space, passes.
    const bool c1 = c == 0xC2 && i + 1 < linha.size() && static_cast<unsigned char>(linha[i + 1]) < 0xA0;
    if ((c < 0x20 && c != '\t') || c == 0x7F || c1)
      throw EImportacao(numero, "tem " + nomeDoCaractere(c1 ? static_cast<unsigned char>(linha[i + 1]) : c) +
                                    ": o arquivo não é texto em UTF-8 nem em Windows-1252 (ANSI).");
  }
}

}  // namespace

TLinhasImportacao linhasImportacao(std::string_view conteudo) {
  // substr stops at the end of short content. The four-byte mark needs its explicit length because
  // its leading NULs would otherwise end the literal.
  if (conteudo.substr(0, 2) == "\xFF\xFE" || conteudo.substr(0, 2) == "\xFE\xFF" ||
      conteudo.substr(0, 4) == std::string_view("\x00\x00\xFE\xFF", 4))
    throw EImportacao(1, "o arquivo está em UTF-16 ou UTF-32; salve-o em UTF-8 ou em Windows-1252 (ANSI).");
  if (conteudo.substr(0, 3) == "\xEF\xBB\xBF") conteudo.remove_prefix(3);
  // An end-of-file mark of old DOS tools closes the text.
  if (!conteudo.empty() && conteudo.back() == '\x1A') conteudo.remove_suffix(1);
  TLinhasImportacao linhas;
  // "a\r\n\nb" gives "a", "" and "b"; a final newline adds no empty line, and empty content gives
  // no lines.
  while (!conteudo.empty()) {
    const std::size_t fim = conteudo.find('\n');
    std::string l(conteudo.substr(0, fim));
    conteudo.remove_prefix(fim == std::string_view::npos ? conteudo.size() : fim + 1);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    // Decided line by line: a lone E7 byte is invalid UTF-8 and becomes "ç".
    linhas.push_back(isValidUtf8(l) ? l : codePageToUtf8(l, CodePage::Cp1252));
    verificarTexto(linhas.back(), linhas.size());
  }
  return linhas;
}

TLinhasImportacao lerArquivoImportacao(const std::filesystem::path& arquivo) {
  // Cleared so that a value found after a failed open is not left over from an earlier call.
  errno = 0;
  std::ifstream in(arquivo, std::ios::binary);
  if (!in) {
    const int erro = errno;
    const std::string porque = erro == ENOENT   ? "ele não existe"
                               : erro == EACCES ? "este usuário não tem permissão para lê-lo"
                               : erro == EISDIR ? "é uma pasta"
                               : erro != 0      ? std::strerror(erro)
                                                : "ele não pôde ser lido";
    throw std::runtime_error("O arquivo \"" + arquivo.string() + "\" não foi aberto: " + porque + ".");
  }
  const std::string conteudo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return linhasImportacao(conteudo);
}

TResultadoImportacao importarArquivo(
    const std::filesystem::path& arquivo,
    const std::function<TResultadoImportacao(const TLinhasImportacao& linhas)>& importar) {
  try {
    const TLinhasImportacao linhas = lerArquivoImportacao(arquivo);
    TResultadoImportacao resultado;
    persistence::emTransacao([&] { resultado = importar(linhas); });
    return resultado;
  } catch (const EImportacao& e) {
    throw std::runtime_error(e.mensagem(arquivo.string()));
  }
}

std::string mensagemImportacao(const TResultadoImportacao& r) {
  std::string m = "Importação concluida com sucesso! " + std::to_string(r.gravados) +
                  (r.gravados == 1 ? " registro importado." : " registros importados.");
  if (r.ignoradas > 0)
    m += " " + std::to_string(r.ignoradas) +
         (r.ignoradas == 1 ? " linha incompleta ignorada (linha " : " linhas incompletas ignoradas (a primeira, linha ") +
         std::to_string(r.primeiraIgnorada) + ").";
  return m;
}

}  // namespace talvora::app
