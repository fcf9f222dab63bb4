// The non-fiscal receipt of a sale on the station's forty-column printer: its
// lines, totals and payments, printed when a sale is finished without NFC-e
// and again from the sale list.
#pragma once

#include <functional>
#include <memory>

namespace talvora::sales {

class TModelVenda;

class TPrinter40col_VendaNaoFiscal {
 public:
  virtual ~TPrinter40col_VendaNaoFiscal() = default;
  // Nothing without a printer on the station; a printing error reaches the caller.
  virtual bool impressaoVendaNaoFiscal(const TModelVenda& venda, int numIMpressora);
};

// The receipt printer the screens use; tests put one of their own.
using TFabricaPrinterVendaNaoFiscal = std::function<std::unique_ptr<TPrinter40col_VendaNaoFiscal>()>;
TFabricaPrinterVendaNaoFiscal setFabricaPrinterVendaNaoFiscal(TFabricaPrinterVendaNaoFiscal fabrica);
std::unique_ptr<TPrinter40col_VendaNaoFiscal> novoPrinterVendaNaoFiscal();

}  // namespace talvora::sales
