// What the benchmarks share: a folder of their own, a database the assistant
// built and repaired there (the shop's schema, triggers and first data), and
// timing as the best of five rounds, so other work on the machine disturbs
// the figures less, or as the median and 90th percentile of single runs where
// every run is a new piece of work that a shop waits for.
#pragma once

#include <ibase.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/controller_assistente_db.h"
#include "persistence/dao_firedac.h"
#include "persistence/facade.h"

namespace talvora::bench {

// A new folder under the system's temporary one, named for the benchmark.
inline std::filesystem::path pastaDoBench(const std::string& nome) {
  const auto dir = std::filesystem::temp_directory_path() / ("talvora_" + nome + "_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

// Creates Banco.fdb in `dir` through the database assistant and leaves the
// program connected to it; returns the settings file, to connect again.
inline std::filesystem::path criarBancoDoBench(const std::filesystem::path& dir) {
  const auto ini = dir / "connFirebird.ini";
  std::ofstream(ini) << "[Conexao]\nDriverID=FB\nServer=\nDatabase=" << (dir / "Banco.fdb").string()
                     << "\nUser_Name=SYSDBA\nPassword=masterkey\n";
  persistence::TDaoFiredac::OnOpenMode();
  persistence::conectarBanco(ini);
  persistence::TDaoFiredac::OFFOpenMode();
  if (!app::TControllerAssistenteDB().analisaBanco(true)) throw std::runtime_error("repair failed");
  return ini;
}

// Asynchronous writes on the database file: a benchmark of our code, not of
// the disk. Runs with no connection open.
inline void semEscritaForcada(const std::filesystem::path& banco) {
  ISC_STATUS_ARRAY st;
  isc_db_handle h = 0;
  const std::string caminho = banco.string();
  const char dpb[] = {isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A', isc_dpb_force_write, 1, 0};
  isc_attach_database(st, 0, caminho.c_str(), &h, sizeof dpb, dpb);
  if (st[0] == 1 && st[1]) throw std::runtime_error("forced writes off");
  isc_detach_database(st, &h);
}

// The benchmark's database with asynchronous writes, connected again:
// creates it, closes the connection, turns forced writes off and reconnects.
inline std::filesystem::path criarBancoDoBenchSemEscritaForcada(const std::filesystem::path& dir) {
  const auto ini = criarBancoDoBench(dir);
  persistence::fecharConexao();
  semEscritaForcada(dir / "Banco.fdb");
  persistence::conectarBanco(ini);
  return ini;
}

// Milliseconds one run of f takes.
inline double milissegundos(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Microseconds per run of f: the best of five rounds of n/5 runs.
inline double melhorDeCinco(int n, const std::function<void()>& f) {
  const int porRodada = std::max(1, n / 5);
  double melhor = 0;
  for (int rodada = 0; rodada < 5; ++rodada) {
    const auto inicio = std::chrono::steady_clock::now();
    for (int i = 0; i < porRodada; ++i) f();
    const std::chrono::duration<double, std::micro> total = std::chrono::steady_clock::now() - inicio;
    const double us = total.count() / porRodada;
    if (rodada == 0 || us < melhor) melhor = us;
  }
  return melhor;
}

// The median and 90th percentile of timings.
struct Distribuicao {
  double mediana = 0, p90 = 0;
};

inline Distribuicao distribuicao(std::vector<double> tempos) {
  if (tempos.empty()) return {};
  std::sort(tempos.begin(), tempos.end());
  const auto percentil = [&](double p) {
    return tempos[static_cast<size_t>(p * static_cast<double>(tempos.size() - 1) + 0.5)];
  };
  return {percentil(0.5), percentil(0.9)};
}

}  // namespace talvora::bench
