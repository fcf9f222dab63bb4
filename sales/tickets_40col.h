// The forty-column tickets: the cash-register session's four tickets, the order
// ticket that tells the kitchen or the bar what to prepare, the table check a
// waiter hands to the guests, and the non-fiscal receipt. All but the order
// ticket go through the print server's framed printout on the station's
// printer; none keeps anything between calls.
#pragma once

#include <functional>
#include <memory>

#include "sales/impressao_controle_caixa.h"

namespace talvora::sales {

class TModelConsumo;
class TModelVenda;

class TPrinter40colTermicoControleCaixa final : public TPrinter40col_ControleCaixa {
 public:
  void setPrintAbertura(double AValor) override;
  void setPrintReforco(double AValor) override;
  void setPrintSangria(double AValor) override;
  // After the session `ACodigo` was closed: its totals and payments summary.
  void setPrintFechamento(int ACodigo) override;
  // The same for the session `ACaixa` holds, with the payment lines it holds.
  void setPrintFechamentoCaixa(const TModelControleCaixa& ACaixa) override;
};

// Puts the thermal tickets behind the cash-register session's factory.
void instalarTicketsControleCaixa();

class TPrinter40col_Consumo {
 public:
  // After the order was saved: every item of it that waits for its ticket,
  // those just saved and those an earlier send could not print
  // (imprimirPendentesDoPedido).
  bool impressaoPedido(const TModelConsumo& ADados);
};

// The caption of the table map's button that prints what is pending.
inline constexpr const char* kImprimirPendentes = "Imprimir Pendentes";

// The items of order `conId` (table `mesa`, 0 the counter) whose ticket has
// not reached its printer: one ticket per printer that an item's group
// names, `IMP_COPIAS` times. Every such printer is tried, and the items of
// each that took its ticket are marked printed, so no ticket is printed
// twice; the others stay marked and one error names the table, each printer
// that failed with its reason and its items. One station at a time prints an
// order's items.
void imprimirPendentesDoPedido(int conId, int mesa);
// How many active items of the order wait for their ticket.
int pendentesDoPedido(int conId);

// The table check of order `ANumConsumo` split among `qtdPessoas` guests.
bool impressaoConferenciaMesa(int ANumConsumo, int qtdPessoas);

class TPrinter40col_VendaNaoFiscal {
 public:
  virtual ~TPrinter40col_VendaNaoFiscal() = default;
  // The receipt of a sale finished without NFC-e: its items, totals and
  // payments. Callers pass the station's printer as `numIMpressora`, and the
  // receipt goes to the station's printer through the framed printout.
  virtual bool impressaoVendaNaoFiscal(const TModelVenda& venda, int numIMpressora);
};

// The receipt printer the screens use; tests put one of their own.
using TFabricaPrinterVendaNaoFiscal = std::function<std::unique_ptr<TPrinter40col_VendaNaoFiscal>()>;
TFabricaPrinterVendaNaoFiscal setFabricaPrinterVendaNaoFiscal(TFabricaPrinterVendaNaoFiscal fabrica);
std::unique_ptr<TPrinter40col_VendaNaoFiscal> novoPrinterVendaNaoFiscal();

}  // namespace talvora::sales
