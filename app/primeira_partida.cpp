#include "app/primeira_partida.h"

#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "app/controller_ini_file.h"
#include "platform/executable_path.h"
#include "platform/paths.h"

namespace talvora::app {

namespace fs = std::filesystem;

namespace {

void criarPasta(const fs::path& pasta) {
  std::error_code ec;
  fs::create_directories(pasta, ec);
  if (ec) throw std::runtime_error("A pasta " + pasta.string() + " não pôde ser criada: " + ec.message() + ".");
}

// A missing file of the Talvora folder is copied from the program's own.
void copiarSeFaltar(const fs::path& origem, const fs::path& destino) {
  std::error_code ec;
  if (fs::exists(destino, ec) || !fs::is_regular_file(origem, ec)) return;
  criarPasta(destino.parent_path());
  if (!fs::copy_file(origem, destino, ec) || ec)
    throw std::runtime_error("O arquivo " + destino.string() + " não pôde ser criado: " + ec.message() + ".");
  restringirAoUsuario(destino);  // the copy takes the program's own modes, not the umask
}

}  // namespace

fs::path pastaPrimeiraPartida() { return executableDir() / "PrimeiraPartida"; }

void prepararPastaTalvora(const fs::path& arquivosPrograma) {
  // Another account's folder or settings are refused before anything is
  // made, read or closed there.
  std::vector<fs::path> fechar = conferirPastaTalvora();
  criarSoParaOUsuario();
  criarPasta(talvoraPath("Dados"));
  const fs::path conexao = arquivoConexao();
  // The folders and the settings file of an earlier start, open to other
  // accounts of the machine, are closed to them now: the file holds the
  // database's password, "Dados" the database and its backups.
  fechar.push_back(conexao);
  std::vector<fs::path> fechadas;
  for (const fs::path& p : fechar)
    if (const std::string tirado = restringirAoUsuario(p); !tirado.empty()) {
      fechadas.push_back(p);
      std::fprintf(stderr,
                   "Permissões de %s: retirado o acesso %s; agora só o usuário do programa (e as contas que uma ACL "
                   "nomeia) tem acesso.\n",
                   p.string().c_str(), tirado.c_str());
    }
  // What another account put there while they were still open is refused
  // now that nobody else can change them; with none open there was nothing
  // to put, and a year of documents is not listed again.
  if (!fechadas.empty()) conferirPastaTalvora(fechadas);
  std::error_code ec;
  if (!fs::exists(conexao, ec)) {
    // The embedded engine opens the file directly: no server is needed.
    const TIniOptions padrao;
    try {
      padrao.SaveToFile(conexao);
    } catch (const std::exception& e) {
      throw std::runtime_error("O arquivo de configuração " + conexao.string() + " não pôde ser criado: " + e.what());
    }
    if (!fs::exists(conexao, ec))
      throw std::runtime_error("O arquivo de configuração " + conexao.string() + " não pôde ser criado.");
  }
  for (const char* nome : {"tab_uf.txt", "tab_municipios.txt"})
    copiarSeFaltar(arquivosPrograma / nome, talvoraPath("ArquivosImportacoes") / nome);
  // A shop may adapt its own copies of the layouts: only missing ones come.
  if (fs::is_directory(arquivosPrograma / "Relatorios", ec))
    for (const auto& f : fs::directory_iterator(arquivosPrograma / "Relatorios", ec))
      if (f.path().extension() == ".fr3") copiarSeFaltar(f.path(), talvoraPath("Relatorios") / f.path().filename());
}

}  // namespace talvora::app
