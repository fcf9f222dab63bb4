#include "sales/impressao_controle_caixa.h"

#include <utility>

namespace talvora::sales {

namespace {

class TTicketCaixaMudo : public TPrinter40col_ControleCaixa {
 public:
  void setPrintAbertura(double) override {}
  void setPrintReforco(double) override {}
  void setPrintSangria(double) override {}
  void setPrintFechamento(int) override {}
};

class TRelatorioFechamentoMudo : public TPrinterFechamentoCX {
 public:
  void imprimirFechamentoCX(int) override {}
};

TFabricaPrinterControleCaixa& fabricaTicketCaixa() {
  static TFabricaPrinterControleCaixa f;
  return f;
}
TFabricaPrinterFechamentoCX& fabricaRelatorioFechamento() {
  static TFabricaPrinterFechamentoCX f;
  return f;
}

}  // namespace

void setFabricaPrinterControleCaixa(TFabricaPrinterControleCaixa fabrica) {
  fabricaTicketCaixa() = std::move(fabrica);
}
void setFabricaPrinterFechamentoCX(TFabricaPrinterFechamentoCX fabrica) {
  fabricaRelatorioFechamento() = std::move(fabrica);
}

std::unique_ptr<TPrinter40col_ControleCaixa> newPrinterControleCaixa() {
  if (fabricaTicketCaixa()) return fabricaTicketCaixa()();
  return std::make_unique<TTicketCaixaMudo>();
}
std::unique_ptr<TPrinterFechamentoCX> newPrinterFechamentoCX() {
  if (fabricaRelatorioFechamento()) return fabricaRelatorioFechamento()();
  return std::make_unique<TRelatorioFechamentoMudo>();
}

}  // namespace talvora::sales
