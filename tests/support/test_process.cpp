#include "tests/support/test_process.h"

#include <fcntl.h>
#include <ibase.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/sanitizer.h"

#if defined(TALVORA_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

extern char** environ;

namespace talvora::testing {
namespace {

int threadsDoProcesso() {
  std::ifstream status("/proc/self/status");
  for (std::string linha; std::getline(status, linha);)
    if (linha.rfind("Threads:", 0) == 0) return std::atoi(linha.c_str() + 8);
  return 0;
}

int threadsNoInicio = 1;

// The engine's threads end a moment after the shutdown returns (a database
// closes in a thread of its own after its last detach): wait until the process
// is back to the threads it started with, or holds still.
void aguardarThreadsDoBanco() {
  using namespace std::chrono;
  const auto limite = steady_clock::now() + seconds(5);
  int anterior = threadsDoProcesso();
  auto estavelDesde = steady_clock::now();
  while (steady_clock::now() < limite) {
    const int agora = threadsDoProcesso();
    if (agora <= threadsNoInicio) return;
    if (agora != anterior) {
      anterior = agora;
      estavelDesde = steady_clock::now();
    } else if (steady_clock::now() - estavelDesde > milliseconds(300)) {
      return;
    }
    std::this_thread::sleep_for(milliseconds(10));
  }
}

// The leak check runs here, with the engine's threads gone, rather than among
// the exit handlers, where the client library's own clean-up runs beside it and
// the checker can meet a thread half gone ("Tracer caught signal 11"). Once it
// has run, the automatic check at exit is skipped.
void verificarVazamentos() {
#if defined(TALVORA_ADDRESS_SANITIZER)
  __lsan_do_leak_check();
#endif
}

}  // namespace

void prepararProcessoDeTeste() {
  if (!std::getenv("TZ")) setenv("TZ", "America/Sao_Paulo", 1);
  tzset();
  threadsNoInicio = threadsDoProcesso();
}

void encerrarProcessoDeTeste() {
  fb_shutdown(0, fb_shutrsn_app_stopped);
  aguardarThreadsDoBanco();
  verificarVazamentos();
}

pid_t iniciarCasoEmProcesso(const std::string& caso, const std::map<std::string, std::string>& variaveis,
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
  if (r != 0) throw std::runtime_error("cannot start a process for " + caso);
  return pid;
}

bool esperarProcesso(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace talvora::testing
