// An order ticket of two copies sent as the kitchen's order goes (copy by
// copy through one component of the job, each copy on a connection of its
// own, taken whole and followed by the status request), ten tickets on a
// network printer on the loopback that answers the status and ten on one
// that never does, on the real clock. Prints the time a ticket takes on each
// and what the silent printer costs a ticket more: at most the first copy's
// wait (the family's 500 ms, and 10 ms before it), where every copy waited.
// Usage: copias_ticket_bench [tickets] (default 10).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "registry/model_caixa.h"
#include "sales/servidor_impressao.h"
#include "tests/escpos/fakes.h"

using namespace talvora;

namespace {

constexpr int kCopias = 2;
constexpr double kEsperaDoStatusMs = 510;

const std::vector<std::string> kTicket{"</zera>",
                                       "</linha_dupla>",
                                       "</ce><e>Cozinha</e>",
                                       "</ce></fn><e><n>COMANDA Nº 15</N></e>",
                                       "</ce></fn><n><e>Mesa 6</e></n>",
                                       "</linha_simples>",
                                       "",
                                       "</ae></fn><e> 2</fb> x PRATO DO DIA</e>",
                                       "</fb><n>      *OBS: sem cebola</n>",
                                       "</ae></fn><e> 1</fb> x FEIJOADA</e>",
                                       "",
                                       "</pular_linhas>",
                                       "</corte_total>",
                                       "</beep>"};

// Milliseconds a ticket takes on the printer: the mean of `tickets`.
double msPorTicket(escpos::testing::ImpressoraTcpFalsa& impressora, int tickets) {
  app::TModelImpressoras linha;
  linha.IMP_NOME = "Cozinha";
  linha.IMP_LINGUAGEM = static_cast<int>(escpos::ppEscPosEpson);
  linha.IMP_PORTA = impressora.Porta();
  linha.IMP_COLUNAS = 40;
  linha.IMP_CORTAPAPEL = 1;
  linha.IMP_COPIAS = kCopias;
  const auto inicio = std::chrono::steady_clock::now();
  for (int t = 0; t < tickets; ++t) {
    auto posPrinter = sales::posPrinterDoTrabalho(linha);
    for (int copia = 0; copia < kCopias; ++copia)
      sales::imprimirTextoDireto(*posPrinter, kTicket, 1, "Pedido 15 - Mesa 6 - Cozinha");
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count() / tickets;
}

}  // namespace

int main(int argc, char** argv) {
  const int tickets = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  escpos::testing::ImpressoraTcpFalsa respondendo;  // a printer in order: it answers "all well"
  escpos::testing::ImpressoraTcpFalsa muda(escpos::testing::semResposta);
  const double responde = msPorTicket(respondendo, tickets);
  const double naoResponde = msPorTicket(muda, tickets);
  std::printf("%d tickets of %d copies\n", tickets, kCopias);
  std::printf("printer that answers its status:   %8.1f ms a ticket\n", responde);
  std::printf("printer that never answers it:     %8.1f ms a ticket\n", naoResponde);
  std::printf(
      "the silent printer's cost:         %8.1f ms a ticket (target: at most %.0f, the first copy's wait; "
      "every copy waiting: %.0f)\n",
      naoResponde - responde, kEsperaDoStatusMs, kCopias * kEsperaDoStatusMs);
  return 0;
}
