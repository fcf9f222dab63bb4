#include "tests/app/assistente/banco_assistente.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>

namespace talvora::app::teste {

namespace {

const std::filesystem::path& pastaFixtures() {
  static const std::filesystem::path pasta(TALVORA_ASSISTENTE_FIXTURES);
  return pasta;
}

// The model's name changes whenever the program or the import files change,
// so a model built by an older program is never used.
std::string nomeDoModelo() {
  auto instante = [](const std::filesystem::path& p) {
    return std::to_string(std::filesystem::last_write_time(p).time_since_epoch().count());
  };
  const std::filesystem::path programa = std::filesystem::canonical("/proc/self/exe");
  return programa.filename().string() + "-" + instante(programa) + "-" + instante(pastaFixtures() / "tab_uf.txt") +
         "-" + instante(pastaFixtures() / "tab_municipios.txt") + ".fdb";
}

// Holds an exclusive lock on a file while it lives.
class TravaArquivo {
 public:
  explicit TravaArquivo(const std::filesystem::path& p) : fd_(::open(p.c_str(), O_CREAT | O_RDWR, 0644)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~TravaArquivo() {
    if (fd_ >= 0) ::close(fd_);
  }
  TravaArquivo(const TravaArquivo&) = delete;
  TravaArquivo& operator=(const TravaArquivo&) = delete;

 private:
  int fd_;
};

}  // namespace

void BancoAssistente::prepararPasta(const talvora::testing::TempDir& home, const std::filesystem::path& banco) {
  home.write("connFirebird.ini", "[Conexao]\nDriverID=FB\nServer=\nDatabase=" + banco.string() +
                                     "\nUser_Name=SYSDBA\nPassword=masterkey\n");
  for (const char* nome : {"tab_uf.txt", "tab_municipios.txt"})
    home.write(std::string("ArquivosImportacoes/") + nome, talvora::testing::readFile(pastaFixtures() / nome));
}

// CTest runs every test in a process of its own: the model is built by the
// first process of a run and kept in the build tree for the others, which
// wait on a lock file while it is being built.
const std::filesystem::path& BancoAssistente::modelo() {
  const auto construirModelo = [](const std::filesystem::path& destino) {
    talvora::testing::FirebirdTestDb banco;
    talvora::testing::TempDir home;
    talvora::testing::ScopedEnv env("TALVORA_HOME", home.path().string());
    prepararPasta(home, banco.file());
    if (!conectarBanco(home / "connFirebird.ini")) return false;
    TControllerAssistenteDB().popularBancoVazio();
    fecharConexao();
    std::filesystem::path parcial = destino;
    parcial += "." + std::to_string(::getpid());
    std::filesystem::copy_file(banco.file(), parcial, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(parcial, destino);
    return true;
  };

  static const std::filesystem::path arquivo = [&] {
    const std::filesystem::path pasta(TALVORA_ASSISTENTE_MODELOS);
    std::filesystem::create_directories(pasta);
    const std::filesystem::path destino = pasta / nomeDoModelo();
    if (std::filesystem::exists(destino)) return destino;
    TravaArquivo trava(pasta / "modelo.lock");
    if (!std::filesystem::exists(destino)) {
      EXPECT_TRUE(construirModelo(destino));
      // The models of earlier builds of this program are of no further use.
      const std::string programa = std::filesystem::canonical("/proc/self/exe").filename().string() + "-";
      for (const auto& e : std::filesystem::directory_iterator(pasta)) {
        const std::string nome = e.path().filename().string();
        if (e.path() != destino && nome.starts_with(programa) && e.path().extension() == ".fdb")
          std::filesystem::remove(e.path());
      }
    }
    return destino;
  }();
  return arquivo;
}

}  // namespace talvora::app::teste
