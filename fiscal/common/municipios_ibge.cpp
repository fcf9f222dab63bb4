/*
 * Finds a municipality's name or code by scanning the text file of its state. Both look-ups build
 * the path with ArquivoMunicipiosIBGE, load the whole file as UTF-8 through lerLinhas and stop at
 * the first line that matches. Nothing is kept between calls, so each look-up reads the file
 * again.
 */
#include "fiscal/common/municipios_ibge.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "fiscal/common/codigo_uf.h"
#include "platform/codepage.h"
#include "platform/text.h"
#include "platform/unicode.h"

namespace talvora::fiscal {

namespace fs = std::filesystem;

namespace {

// The folder of the running executable; when the link cannot be read, the current directory takes
// its place.
fs::path pastaDoPrograma() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : exe.parent_path();
}

// The files come from the tax authority's tables, usually in Windows-1252;
// UTF-8 files are read as they are.
bool lerLinhas(const fs::path& arquivo, std::vector<std::string>& linhas) {
  std::ifstream in(arquivo, std::ios::binary);
  if (!in) return false;
  std::string linha;
  while (std::getline(in, linha)) {
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    // Decided line by line: a plain ASCII line is valid UTF-8 and passes unchanged.
    linhas.push_back(isValidUtf8(linha) ? linha : codePageToUtf8(linha, CodePage::Cp1252));
  }
  return true;
}

std::string normalizar(const std::string& s) { return unicodeUpper(foldAccents(s)); }

}  // namespace

std::string ArquivoMunicipiosIBGE(const std::string& uf, const std::string& pasta) {
  const fs::path base = pasta.empty() ? pastaDoPrograma() / "MunIBGE" : fs::path(pasta);
  // "SP" gives "MunIBGE-UF35.txt"; an unknown state has code 0 and gives "MunIBGE-UF0.txt".
  return (base / ("MunIBGE-UF" + std::to_string(UFToCodigoUF(uf)) + ".txt")).string();
}

std::string LerNomeMunicipioIBGE(const std::string& uf, int codigo, const std::string& pasta) {
  std::vector<std::string> linhas;
  if (!lerLinhas(ArquivoMunicipiosIBGE(uf, pasta), linhas)) return "";
  const std::string texto = std::to_string(codigo);
  for (std::string& linha : linhas) {
    const size_t p = linha.find(texto);
    if (p == std::string::npos) continue;
    // With the code cut out, trimming removes the separator and leaves the name.
    return trim(linha.erase(p, texto.size()));
  }
  return "";
}

int LerCodigoMunicipioIBGE(const std::string& nome, const std::string& uf, const std::string& pasta) {
  std::vector<std::string> linhas;
  if (!lerLinhas(ArquivoMunicipiosIBGE(uf, pasta), linhas)) return 0;
  const std::string procurado = normalizar(nome);
  for (const std::string& linha : linhas) {
    // Decoded to code points so that the positions 8 and 7 below count characters, not bytes.
    const std::u32string l = utf8Decode(normalizar(linha));
    // Index 8 is column 9, where the name starts. An empty search text is found at 0 and so
    // matches no line.
    if (l.find(utf8Decode(procurado)) != 8) continue;
    return static_cast<int>(strToInt(utf8Encode(l.substr(0, 7))));
  }
  return 0;
}

}  // namespace talvora::fiscal
