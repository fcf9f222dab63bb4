// Reads NF-e documents of about 1, 5, 25 and 50 MB into the document tree, in
// two shapes: one huge field (a long complementary text) and many items. Prints
// the time per MB of each and the process's peak memory after each. The target:
// the 50 MB documents read in under 2 s, their time per MB within 1.5 times that
// of the 1 MB document, and peak memory under 4 times the input.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "fiscal/document/nfe.h"
#include "fiscal/document/nfe_writer.h"
#include "tests/fiscal/document/nfe_teste.h"

using namespace talvora;
using namespace talvora::fiscal;

namespace {

std::string xmlDeUmItem() {
  TNFe nfe;
  teste::preencherNFeAtacado(nfe);
  teste::adicionarItem(nfe, 1, "PROD-1", "7891000100103", "PRODUTO DE TESTE", "22030000", "5401", "CX", 2, 10.5, 21);
  nfe.Total.ICMSTot.vProd = 21;
  nfe.Total.ICMSTot.vNF = 21;
  nfe.InfAdic.infCpl = "MARCA";
  TNFeW writer(nfe);
  writer.GerarXml();
  return writer.Gerador.ArquivoFormatoXML;
}

// The document with its complementary text grown to about `bytes`.
std::string campoGrande(const std::string& base, size_t bytes) {
  std::string xml = base;
  const size_t p = xml.find("MARCA</infCpl>");
  std::string texto;
  while (texto.size() < bytes) texto += "OBSERVACAO COMPLEMENTAR DO DOCUMENTO 0123456789; ";
  xml.replace(p, 5, texto);
  return xml;
}

// The document with its one item repeated up to about `bytes`.
std::string muitosItens(const std::string& base, size_t bytes) {
  const size_t inicio = base.find("<det ");
  const size_t fim = base.find("</det>") + 6;
  const std::string det = base.substr(inicio, fim - inicio);
  std::string itens;
  for (int n = 1; itens.size() < bytes; ++n) {
    std::string d = det;
    d.replace(d.find("nItem=\"1\""), 9, "nItem=\"" + std::to_string(n) + "\"");
    itens += d;
  }
  return base.substr(0, inicio) + itens + base.substr(fim);
}

long picoKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main() {
  teste::FusoDeBrasilia fuso;
  const std::string base = xmlDeUmItem();
  for (const char* forma : {"campo grande", "muitos itens"}) {
    for (size_t mb : {1, 5, 25, 50}) {
      const std::string xml = forma[0] == 'c' ? campoGrande(base, mb << 20) : muitosItens(base, mb << 20);
      const double megas = static_cast<double>(xml.size()) / (1 << 20);
      TNFe nfe;
      const auto inicio = std::chrono::steady_clock::now();
      nfe.SetXMLString(xml);
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
      std::printf("%-13s %6.1f MB: %7.3f s, %7.4f s/MB, %5d itens, pico %6.0f MB\n", forma, megas, s, s / megas,
                  nfe.Det.Count(), picoKb() / 1024.0);
    }
  }
  return 0;
}
