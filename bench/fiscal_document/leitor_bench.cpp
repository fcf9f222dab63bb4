// Loads stored NF-e documents of about 1, 5, 25 and 50 MB the way a shop's
// program does, through TNotasFiscais::LoadFromFile: the file read and decoded,
// each document cut out of it, kept as its text and read into its tree. Two
// shapes: one huge field (a long complementary text) and many items (about
// 70,000 at 50 MB). Their texts carry accents, as the documents of a Brazilian
// shop do, so the reading meets the Windows-1252 text the documents are stored
// in. Each document is written by a process of its own and loaded by another,
// so that the peak memory printed is that load's alone; it counts everything
// the loading process held, the document's texts and its tree included, and
// beside it what the process held before the load and what stayed after it
// (the list with its document). The time is the processor time of the load
// (one core) and, beside it, the time on the clock.
// The target: the 50 MB documents load in under 2 s of one core, their time
// per MB within 1.5 times that of the 1 MB document, and peak memory under 4
// times the input.
//
//   leitor_bench               every shape and size, each in processes of its own
//   leitor_bench campo|itens N one document of N MB in this process (for a profiler)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fiscal/document/nfe.h"
#include "fiscal/document/nfe_writer.h"
#include "fiscal/services/notas_fiscais.h"
#include "fiscal/services/orva_nfe.h"
#include "tests/fiscal/document/nfe_teste.h"

using namespace talvora;
using namespace talvora::fiscal;

namespace {

std::string xmlDeUmItem() {
  TNFe nfe;
  teste::preencherNFeAtacado(nfe);
  teste::adicionarItem(nfe, 1, "PROD-1", "7891000100103", "ÁGUA MINERAL SEM GÁS", "22030000", "5401", "CX", 2, 10.5, 21);
  nfe.Total.ICMSTot.vProd = 21;
  nfe.Total.ICMSTot.vNF = 21;
  nfe.InfAdic.infCpl = "MARCA";
  TNFeW writer(nfe);
  writer.GerarXml();
  return writer.Gerador.ArquivoFormatoXML;
}

// The document with its complementary text grown to about `bytes`, built in
// place so that making it costs no more than the document itself.
std::string campoGrande(const std::string& base, size_t bytes) {
  const size_t p = base.find("MARCA</infCpl>");
  const std::string_view frase = "OBSERVAÇÃO COMPLEMENTAR DO DOCUMENTO Nº 0123456789; ";
  std::string xml;
  xml.reserve(base.size() + bytes + frase.size());
  xml.append(base, 0, p);
  while (xml.size() < p + bytes) xml += frase;
  xml.append(base, p + 5);
  return xml;
}

// The document with its one item repeated up to about `bytes`.
std::string muitosItens(const std::string& base, size_t bytes) {
  const size_t inicio = base.find("<det ");
  const size_t fim = base.find("</det>") + 6;
  const std::string det = base.substr(inicio, fim - inicio);
  const size_t numero = det.find("nItem=\"1\"") + 7;
  std::string xml;
  xml.reserve(base.size() + bytes + det.size() + 16);
  xml.append(base, 0, inicio);
  for (int n = 1; xml.size() < inicio + bytes; ++n) {
    xml.append(det, 0, numero);
    xml += std::to_string(n);
    xml.append(det, numero + 1);
  }
  xml.append(base, fim);
  return xml;
}

double picoMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

// What the process holds now.
double residenteMb() {
  long paginas = 0, residentes = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &paginas, &residentes) != 2) residentes = 0;
    std::fclose(f);
  }
  return static_cast<double>(residentes) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

struct Resultado {
  double megas, segundos, relogio, picoMb, antesMb, depoisMb;
  int itens;
  size_t campo;
};

double processador() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The document of about `mb` megabytes in the file `arquivo`.
void escrever(bool campo, const std::string& base, size_t mb, const std::filesystem::path& arquivo) {
  const std::string xml = campo ? campoGrande(base, mb << 20) : muitosItens(base, mb << 20);
  std::ofstream(arquivo, std::ios::binary).write(xml.data(), static_cast<std::streamsize>(xml.size()));
}

Resultado carregar(const std::filesystem::path& arquivo) {
  TOrvaNFe orva;
  TNotasFiscais& notas = orva.NotasFiscais();
  const double antes = residenteMb();
  const double cpu = processador();
  const auto inicio = std::chrono::steady_clock::now();
  if (!notas.LoadFromFile(arquivo.string())) throw std::runtime_error("nothing loaded");
  const double relogio = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  const double segundos = processador() - cpu;
  const TNFe& nfe = notas.Items(0).NFe();
  return {static_cast<double>(std::filesystem::file_size(arquivo)) / (1 << 20),
          segundos,
          relogio,
          picoMb(),
          antes,
          residenteMb(),
          nfe.Det.Count(),
          nfe.InfAdic.infCpl.size()};
}

// Runs f in a child process; false when it failed.
template <class F>
bool emOutroProcesso(F f) {
  const pid_t filho = fork();
  if (filho == 0) _exit(f() ? 0 : 1);
  int estado = 0;
  waitpid(filho, &estado, 0);
  return WIFEXITED(estado) && WEXITSTATUS(estado) == 0;
}

void imprimir(const char* forma, const Resultado& r) {
  std::printf(
      "%-13s %6.1f MB: %7.3f s de processador (%7.3f s no relógio), %7.4f s/MB, %6d itens, pico %5.0f MB (%.1f x a "
      "entrada; antes %.0f, depois %.0f)\n",
      forma, r.megas, r.segundos, r.relogio, r.segundos / r.megas, r.itens, r.picoMb, r.picoMb / r.megas, r.antesMb,
      r.depoisMb);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  teste::FusoDeBrasilia fuso;
  const std::string base = xmlDeUmItem();
  const auto pasta = std::filesystem::temp_directory_path() / ("talvora_leitor_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(pasta);
  const auto arquivo = pasta / "nfe.xml";
  if (argc == 3) {
    const bool campo = std::strcmp(argv[1], "campo") == 0;
    escrever(campo, base, std::strtoul(argv[2], nullptr, 10), arquivo);
    imprimir(campo ? "campo grande" : "muitos itens", carregar(arquivo));
    std::filesystem::remove_all(pasta);
    return 0;
  }

  bool atingido = true;
  int rc = 0;
  for (const bool campo : {true, false}) {
    const char* forma = campo ? "campo grande" : "muitos itens";
    double porMbDe1 = 0;
    for (size_t mb : {1, 5, 25, 50}) {
      int canal[2];
      if (pipe(canal) != 0) return 1;
      Resultado r{};
      const bool ok = emOutroProcesso([&] {
                        escrever(campo, base, mb, arquivo);
                        return true;
                      }) &&
                      emOutroProcesso([&] {
                        const Resultado lido = carregar(arquivo);
                        return write(canal[1], &lido, sizeof lido) == sizeof lido;
                      }) &&
                      read(canal[0], &r, sizeof r) == sizeof r;
      close(canal[0]);
      close(canal[1]);
      // The document read whole: every item, or the whole field.
      if (!ok || (campo ? r.campo < (mb << 20) : r.itens < static_cast<int>(mb) * 1400)) {
        std::printf("%-13s %6zu MB: a leitura falhou ou ficou incompleta\n", forma, mb);
        rc = 1;
        break;
      }
      imprimir(forma, r);
      const double porMb = r.segundos / r.megas;
      if (mb == 1) porMbDe1 = porMb;
      if (mb == 50 && r.picoMb >= 4 * r.megas) atingido = false;
      if (mb == 50 && (r.segundos >= 2 || porMb > 1.5 * porMbDe1)) atingido = false;
    }
  }
  std::filesystem::remove_all(pasta);
  std::printf("alvo (50 MB em menos de 2 s de um núcleo, tempo por MB até 1,5 x o de 1 MB, pico abaixo de 4 x): %s\n",
              atingido ? "atingido" : "NÃO atingido");
  return rc;
}
