/*
 * Chooses which printer objects the cash-register session gets. Each kind has one factory slot for
 * the whole process: the set functions replace it, and the new functions call it, or build a
 * silent object when it is empty. Objects already handed out are unaffected by a later change.
 */
#include "sales/impressao_controle_caixa.h"

#include <utility>

#include "sales/model_controle_caixa.h"

namespace talvora::sales {

// Passes on only the session number; a printer that needs the payment lines held in `caixa` must
// override this.
void TPrinter40col_ControleCaixa::setPrintFechamentoCaixa(const TModelControleCaixa& caixa) {
  setPrintFechamento(caixa.CONT_ID);
}

void TPrinterFechamentoCX::imprimirFechamentoCaixa(const TModelControleCaixa& caixa) {
  imprimirFechamentoCX(caixa.CONT_ID);
}

namespace {

// The inherited setPrintFechamentoCaixa ends in the empty setPrintFechamento, so it prints nothing
// either.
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
  // Built on first use, so a factory can be installed even during another file's static
  // initialisation.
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
  // Calling an empty std::function would throw std::bad_function_call, hence the test first.
  if (fabricaTicketCaixa()) return fabricaTicketCaixa()();
  return std::make_unique<TTicketCaixaMudo>();
}
std::unique_ptr<TPrinterFechamentoCX> newPrinterFechamentoCX() {
  if (fabricaRelatorioFechamento()) return fabricaRelatorioFechamento()();
  return std::make_unique<TRelatorioFechamentoMudo>();
}

}  // namespace talvora::sales
