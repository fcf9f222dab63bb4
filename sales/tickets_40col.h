// The forty-column tickets: the cash-register session's four tickets, the order
// ticket that tells the kitchen or the bar what to prepare, the table check a
// waiter hands to the guests, and the non-fiscal receipt. All but the order
// ticket go through the print server's framed printout on the station's
// printer; none keeps anything between calls.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "escpos/device.h"
#include "platform/datetime.h"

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

// The sales list that reprints a sale's receipt or DANFCE, and the table
// map's button that opens it.
// The copies of an order ticket a printer prints: what an item's printed
// mark counts, so a copy that failed is the only one printed again.
inline constexpr int kMaximoCopiasTicket = 9;
inline constexpr const char* kReimpressaoDeVenda = "Reimpressão de Venda";
inline constexpr const char* kBotaoReimpressao = "REIMPRIMIR";
// Where this shop's screens reach that list: the checkout's F12 in a shop,
// the table map's button in a restaurant; for a message.
std::string caminhoReimpressao();

// The title of the table map's list of finished orders whose items wait.
inline constexpr const char* kPedidosEncerradosPendentes = "Pedidos encerrados com itens não impressos";

// The caption of the table map's button that prints what is pending.
inline constexpr const char* kImprimirPendentes = "Imprimir Pendentes";

// Items of an order that did not reach their printer: the message names the
// table or counter, each printer that failed with its reason and its items,
// and where they are printed again. `retida`: a printer took a ticket whole
// and did not finish it, so it may still come out.
class EItensNaoImpressos : public escpos::EOrvaDeviceException {
 public:
  EItensNaoImpressos(const std::string& texto, bool retida) : EOrvaDeviceException(texto), retida(retida) {}
  bool retida;
};

// The items of order `conId` (table `mesa`, 0 the counter) whose ticket has
// not reached its printer: one ticket per printer that an item's group
// names, once per copy (`IMP_COPIAS`) the item still owes. Every such
// printer is tried; each item is marked with the copies its printer took,
// printed once it took all of them, so no copy is printed twice. A ticket a
// printer took whole and did not finish is marked held, and printed again
// only with `reimprimirRetidos` (the waiter was asked). Raises
// EItensNaoImpressos when a printer failed. One station at a time prints an
// order's items: false when this one found none waiting (another station
// printed or let them go first), true when it marked those it took.
bool imprimirPendentesDoPedido(int conId, int mesa, bool reimprimirRetidos = false);
// How many active items of the order wait for their ticket.
int pendentesDoPedido(int conId);

// What of an order waits, printer by printer: its items (one line each,
// with their observations) and whether the printer holds a ticket of them;
// a printer's held items and those it never got are two entries.
struct TPendenciaImpressao {
  std::string impressora;
  std::string itens;
  bool retida = false;
};
std::vector<TPendenciaImpressao> pendenciasDoPedido(int conId);
// The printers and their items, a line each, for a message.
std::string textoPendencias(const std::vector<TPendenciaImpressao>& pendencias);
// The waiter lets the order's waiting items go: they are no longer waited for.
void dispensarPendentesDoPedido(int conId);

// A finished order whose items still wait for their ticket.
struct TPedidoComPendentes {
  int conId = 0;
  int mesa = 0;
  int pendentes = 0;
};
// Those of the sales dated `desde` or later.
std::vector<TPedidoComPendentes> pedidosEncerradosComPendentes(TDateTime desde);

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
