// Recorders of the cash-register tickets and closing report: each request is
// written down in order ("abertura:100.000000", "relatorio:3"), and the
// recorder throws after writing when told to, as a printer that is off.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "sales/impressao_controle_caixa.h"

namespace talvora::sales::teste {

struct TicketsGravados {
  std::vector<std::string> pedidos;
  bool falhar = false;

  void anotar(const std::string& s) {
    pedidos.push_back(s);
    if (falhar) throw std::runtime_error("Impressora desligada");
  }
};

class TicketGravador : public TPrinter40col_ControleCaixa {
 public:
  explicit TicketGravador(TicketsGravados& g) : g_(g) {}
  void setPrintAbertura(double v) override { g_.anotar("abertura:" + std::to_string(v)); }
  void setPrintReforco(double v) override { g_.anotar("reforco:" + std::to_string(v)); }
  void setPrintSangria(double v) override { g_.anotar("sangria:" + std::to_string(v)); }
  void setPrintFechamento(int c) override { g_.anotar("fechamento:" + std::to_string(c)); }

 private:
  TicketsGravados& g_;
};

class RelatorioGravador : public TPrinterFechamentoCX {
 public:
  explicit RelatorioGravador(TicketsGravados& g) : g_(g) {}
  void imprimirFechamentoCX(int c) override { g_.anotar("relatorio:" + std::to_string(c)); }

 private:
  TicketsGravados& g_;
};

}  // namespace talvora::sales::teste
