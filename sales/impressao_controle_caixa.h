// The tickets and the closing report of the cash-register session. The
// printing layers fill the factories; until then the objects print nothing.
#pragma once

#include <functional>
#include <memory>

namespace talvora::sales {

class TModelControleCaixa;

// The 40-column tickets of the session's operations.
class TPrinter40col_ControleCaixa {
 public:
  virtual ~TPrinter40col_ControleCaixa() = default;
  virtual void setPrintAbertura(double valor) = 0;
  virtual void setPrintReforco(double valor) = 0;
  virtual void setPrintSangria(double valor) = 0;
  virtual void setPrintFechamento(int codigo) = 0;
  // The closing of the session `caixa` holds, with the payment lines its
  // closing worked out (TModelControleCaixa::formasDoFechamento); by default
  // the closing of its number.
  virtual void setPrintFechamentoCaixa(const TModelControleCaixa& caixa);
};

// The report printed after a session is closed.
class TPrinterFechamentoCX {
 public:
  virtual ~TPrinterFechamentoCX() = default;
  virtual void imprimirFechamentoCX(int codigo) = 0;
  // The report of the session `caixa` holds, as setPrintFechamentoCaixa.
  virtual void imprimirFechamentoCaixa(const TModelControleCaixa& caixa);
};

using TFabricaPrinterControleCaixa = std::function<std::unique_ptr<TPrinter40col_ControleCaixa>()>;
using TFabricaPrinterFechamentoCX = std::function<std::unique_ptr<TPrinterFechamentoCX>()>;

// An empty factory brings back the one that prints nothing.
void setFabricaPrinterControleCaixa(TFabricaPrinterControleCaixa fabrica);
void setFabricaPrinterFechamentoCX(TFabricaPrinterFechamentoCX fabrica);
std::unique_ptr<TPrinter40col_ControleCaixa> newPrinterControleCaixa();
std::unique_ptr<TPrinterFechamentoCX> newPrinterFechamentoCX();

}  // namespace talvora::sales
