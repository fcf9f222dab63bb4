// The schema check that every start runs, on an up-to-date embedded Firebird
// database: the assistant is created (reading the table list) and checks all
// tables and columns. Prints the median and the extremes of repeated runs.
// Usage: schema_bench [runs] (default 50). Target: median under 300 ms.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/bench_comum.h"
#include "persistence/dao_firedac.h"
#include "persistence/facade.h"

using namespace talvora;

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  const auto dir = bench::pastaDoBench("schema_bench");
  int rc = 0;
  try {
    const auto ini = bench::criarBancoDoBench(dir);

    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      app::TControllerAssistenteDB assistente;
      if (!assistente.analisaBanco(false)) throw std::runtime_error("check failed on an up-to-date database");
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("schema check of %d tables, %d runs: median %.2f ms (min %.2f, max %.2f); target < 300 ms\n",
                app::TControllerAssistenteDB().getTotalDeModels(), runs, ms[ms.size() / 2], ms.front(), ms.back());
    persistence::fecharConexao();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "schema_bench: %s\n", e.what());
    rc = 1;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return rc;
}
