#include "tests/support/test_process.h"

#include <ibase.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

namespace talvora::testing {
namespace {

int threadsDoProcesso() {
  std::ifstream status("/proc/self/status");
  for (std::string linha; std::getline(status, linha);)
    if (linha.rfind("Threads:", 0) == 0) return std::atoi(linha.c_str() + 8);
  return 0;
}

int threadsNoInicio = 1;

}  // namespace

void prepararProcessoDeTeste() {
  if (!std::getenv("TZ")) setenv("TZ", "America/Sao_Paulo", 1);
  tzset();
  threadsNoInicio = threadsDoProcesso();
}

void encerrarProcessoDeTeste() {
  fb_shutdown(0, fb_shutrsn_app_stopped);
  // The engine's threads end a moment after the shutdown returns (a database
  // closes in a thread of its own after its last detach). The leak checker
  // stops every thread at exit and crashes on one that is half gone, so wait
  // until the process is back to the threads it started with, or holds still.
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

}  // namespace talvora::testing
