#include "tests/support/test_process.h"

#include <fcntl.h>
#include <ibase.h>
#include <signal.h>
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

namespace {

// This process' environment less what `fora` refuses, with `variaveis` added.
std::vector<std::string> ambiente(const std::map<std::string, std::string>& variaveis,
                                  bool (*fora)(const std::string&)) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (fora && fora(v)) continue;
    const auto igual = v.find('=');
    if (igual != std::string::npos && variaveis.count(v.substr(0, igual))) continue;
    env.push_back(v);
  }
  for (const auto& [k, v] : variaveis) env.push_back(k + "=" + v);
  return env;
}

pid_t iniciar(std::vector<std::string> argumentos, std::vector<std::string> env, const std::filesystem::path& log) {
  std::vector<char*> argv;
  for (auto& a : argumentos) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&acoes, 1, 2);
  // The child meets the ending signals as a program started from a desktop
  // does, whatever this process inherited (a background job ignores SIGINT).
  posix_spawnattr_t atributos;
  posix_spawnattr_init(&atributos);
  sigset_t padrao, vazio;
  sigemptyset(&padrao);
  for (int sinal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&padrao, sinal);
  sigemptyset(&vazio);
  posix_spawnattr_setsigdefault(&atributos, &padrao);
  posix_spawnattr_setsigmask(&atributos, &vazio);
  posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int r = posix_spawn(&pid, argv[0], &acoes, &atributos, argv.data(), envp.data());
  posix_spawnattr_destroy(&atributos);
  posix_spawn_file_actions_destroy(&acoes);
  if (r != 0) throw std::runtime_error("cannot start " + argumentos[0]);
  return pid;
}

}  // namespace

pid_t iniciarCasoEmProcesso(const std::string& caso, const std::map<std::string, std::string>& variaveis,
                            const std::filesystem::path& log) {
  return iniciar({std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + caso,
                  "--gtest_also_run_disabled_tests"},
                 ambiente(variaveis, [](const std::string& v) { return v.rfind("GTEST_", 0) == 0; }), log);
}

pid_t iniciarProgramaEmProcesso(const std::vector<std::string>& argumentos,
                                const std::map<std::string, std::string>& variaveis, const std::filesystem::path& log) {
  return iniciar(argumentos, ambiente(variaveis, nullptr), log);
}

bool esperarProcesso(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<int> esperarProcesso(pid_t pid, std::chrono::milliseconds prazo) {
  const auto limite = std::chrono::steady_clock::now() + prazo;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0) return std::nullopt;
    if (std::chrono::steady_clock::now() >= limite) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace talvora::testing
