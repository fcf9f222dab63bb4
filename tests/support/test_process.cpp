#include "tests/support/test_process.h"

#include <ibase.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/sanitizer.h"

#if defined(TALVORA_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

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

}  // namespace talvora::testing
