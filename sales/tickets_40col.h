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
  // One ticket per printer that an item's group names, `IMP_COPIAS` times.
  // Every such printer is tried; afterwards one error names each that failed.
  bool impressaoPedido(const TModelConsumo& ADados);
};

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
