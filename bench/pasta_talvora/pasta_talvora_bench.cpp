// The start's check of the Talvora folder on a folder that holds a year of a
// busy shop's documents: twelve month folders of authorised NFC-e under
// "ArquivosXML/NFe", their events, and the authority's requests and answers
// in "ArquivosXML/Logs" (several files a sale, all in one folder). Reported:
// the median and the slowest of repeated starts on the closed folder (the
// main window's check, then prepararPastaTalvora, as the program runs them),
// and the one start that finds the documents' folders open, as an older
// installation left them, and closes them. Target: well under a second for
// a start.
//
//   pasta_talvora_bench [sales a day] [log files a sale] [starts]
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/primeira_partida.h"
#include "bench/support/bench_comum.h"
#include "platform/paths.h"

namespace {

namespace fs = std::filesystem;

// An empty file: the check looks at names and owners, never at contents.
void criar(const fs::path& arquivo) { std::ofstream{arquivo}; }

std::string digitos(long n, int largura) {
  std::string s = std::to_string(n);
  return std::string(static_cast<size_t>(std::max(0, largura - static_cast<int>(s.size()))), '0') + s;
}

// The folders as the program lays them out with its settings: returns the
// number of files made.
long criarAnoDeDocumentos(const fs::path& talvora, int vendasPorDia, int logsPorVenda) {
  long arquivos = 0, numero = 0;
  const fs::path xml = talvora / "ArquivosXML";
  fs::create_directories(talvora / "Dados");
  fs::create_directories(xml / "Logs" / "EnvioPendente");
  fs::create_directories(xml / "PDF");
  for (int mes = 1; mes <= 12; ++mes) {
    const std::string aaaamm = "2026" + digitos(mes, 2);
    const fs::path nfce = xml / "NFe" / "NFCe" / aaaamm, eventos = xml / "Eventos" / "NFCe" / aaaamm;
    fs::create_directories(nfce);
    fs::create_directories(eventos);
    for (int dia = 0; dia < 30; ++dia)
      for (int v = 0; v < vendasPorDia; ++v, ++numero) {
        const std::string chave = "3526" + digitos(mes, 2) + "12345678000195650010" + digitos(numero, 9) + "1" +
                                  digitos(numero % 100000000, 8) + "0";
        criar(nfce / (chave + "-nfe.xml"));
        ++arquivos;
        if (v % 50 == 0) {
          criar(eventos / ("110111" + chave + "01-procEventoNFe.xml"));
          ++arquivos;
        }
        for (int l = 0; l < logsPorVenda; ++l, ++arquivos)
          criar(xml / "Logs" / (digitos(numero, 9) + "-" + std::to_string(l) + "-env-lot.xml"));
      }
  }
  return arquivos;
}

double segundos(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

double umaPartida(const fs::path& programa) {
  const auto inicio = std::chrono::steady_clock::now();
  talvora::conferirPastaTalvora();
  talvora::app::prepararPastaTalvora(programa);
  return segundos(std::chrono::steady_clock::now() - inicio);
}

}  // namespace

int main(int argc, char** argv) {
  const int vendasPorDia = argc > 1 ? std::atoi(argv[1]) : 300;
  const int logsPorVenda = argc > 2 ? std::atoi(argv[2]) : 4;
  const int partidas = argc > 3 ? std::atoi(argv[3]) : 15;
  const fs::path dir = talvora::bench::pastaDoBench("pasta_talvora");
  const fs::path talvora = dir / "Talvora";
  ::setenv("TALVORA_HOME", talvora.c_str(), 1);
  std::fprintf(stderr, "making a year of documents in %s...\n", talvora.c_str());
  const long arquivos = criarAnoDeDocumentos(talvora, vendasPorDia, logsPorVenda);
  const fs::path programa = dir / "programa";  // nothing to copy: the start's check alone

  // As an older installation left them: every folder of the documents open.
  for (const auto& e : fs::recursive_directory_iterator(talvora / "ArquivosXML"))
    if (e.is_directory()) ::chmod(e.path().c_str(), 0777);
  ::chmod((talvora / "ArquivosXML").c_str(), 0777);
  const double aberta = umaPartida(programa);

  std::vector<double> tempos;
  for (int i = 0; i < partidas; ++i) tempos.push_back(umaPartida(programa));
  std::sort(tempos.begin(), tempos.end());
  std::printf("%ld files in %d month folders (%d sales a day, %d log files a sale)\n", arquivos, 12, vendasPorDia,
              logsPorVenda);
  std::printf("start on the closed folder: median %.1f ms, slowest %.1f ms (%d starts)\n",
              tempos[tempos.size() / 2] * 1e3, tempos.back() * 1e3, partidas);
  std::printf("first start, closing the open documents' folders: %.1f ms\n", aberta * 1e3);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
