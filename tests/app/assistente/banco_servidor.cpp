#include "tests/app/assistente/banco_servidor.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <stdexcept>

#include "tests/app/assistente/banco_assistente.h"
#include "tests/support/firebird_server.h"

extern char** environ;

namespace talvora::app::teste {

using talvora::testing::FirebirdTestServer;

std::string conexaoNoServidor(const std::filesystem::path& banco, const std::string& senha) {
  auto& fb = FirebirdTestServer::shared();
  return "[Conexao]\nDriverID=FB\nServer=" + fb.servidor() + "\nDatabase=" + banco.string() +
         "\nUser_Name=" + fb.usuario() + "\nPassword=" + senha + "\n";
}

namespace {
// Reaches BancoAssistente's folder preparation from outside a test.
struct Pasta : BancoAssistente {
  using BancoAssistente::prepararPasta;
};
}  // namespace

const std::filesystem::path& bancoCompletoNoServidor() {
  static const std::filesystem::path banco = [] {
    auto arquivo = FirebirdTestServer::shared().criarBanco();
    talvora::testing::TempDir home;
    talvora::testing::ScopedEnv env("TALVORA_HOME", home.path().string());
    Pasta::prepararPasta(home);
    home.write("connFirebird.ini", conexaoNoServidor(arquivo, FirebirdTestServer::shared().senha()));
    if (!conectarBanco(home / "connFirebird.ini")) return std::filesystem::path();
    TControllerAssistenteDB().popularBancoVazio();
    fecharConexao();
    return arquivo;
  }();
  return banco;
}

pid_t iniciarEstacaoDeTeste(const std::string& caso, const std::map<std::string, std::string>& variaveis,
                            const std::filesystem::path& log) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("GTEST_", 0) == 0) continue;
    const auto igual = v.find('=');
    if (igual != std::string::npos && variaveis.count(v.substr(0, igual))) continue;
    env.push_back(v);
  }
  for (const auto& [k, v] : variaveis) env.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filtro = "--gtest_filter=" + caso;
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {exe.data(), filtro.data(), disabled.data(), nullptr};
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&acoes, 1, 2);
  pid_t pid = -1;
  const int r = posix_spawn(&pid, exe.c_str(), &acoes, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&acoes);
  if (r != 0) throw std::runtime_error("cannot start a station process");
  return pid;
}

bool esperarEstacao(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> linhasDoArquivo(const std::filesystem::path& arquivo) {
  std::vector<std::string> out;
  std::ifstream in(arquivo);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

}  // namespace talvora::app::teste
