// One station at a time finishes an order. Before it takes a payment, draws
// an NFC-e number or sends anything for the order's sale, the station holds
// the order: one UPDATE of the order's row that names, in its own WHERE
// condition, that the order is open and that no other station holds it (or
// that the other's hold ran out), and counts the rows changed. Two stations
// that come at once are told apart by the database, never by a read followed
// by a write. Each step of the finish renews the hold; the station lets it go
// when it leaves the order unfinished, and the order's close ends it.
//
// A hold runs out only well past the longest call to the authority (each
// call of a send has an overall time limit, and the send renews the hold
// before each call): a station that took over an order whose hold ran out
// never asks the authority for a document the first station may still be
// sending, and finds its state stored.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/datetime.h"

namespace talvora::sales {

// How long a hold lasts from its last renewal, in seconds.
inline constexpr int kSegundosPosseDoPedido = 120;

// Another station is finishing the order: what() names it, for the cashier.
class EPedidoEmOutroCaixa : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The order is no longer open (finished, cancelled, transferred): what()
// says so, for the cashier.
class EPedidoNaoAberto : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Holds (or renews the hold of) open order `consumo` for station `caixa`, in
// the caller's transaction when there is one (the caller then repeats it on
// an update conflict), otherwise in a transaction of its own, repeated on
// conflicts. "" when held; otherwise why not, for the cashier (another
// station holds it: which, and from when it is free; or the order is no
// longer open).
std::string segurarPedido(int consumo, int caixa);
// segurarPedido's statement alone, in the caller's transaction: true when held.
bool reservarPedido(int consumo, int caixa);
// Why station `caixa` does not hold open order `consumo` now ("" when
// nothing keeps it from holding it).
std::string porqueOPedidoNaoESeu(int consumo, int caixa);
// Order `consumo` as station `caixa` finds it now.
struct TSituacaoDoPedido {
  bool existe = false;
  std::string status;         // CON_STATUS
  int mesa = 0;               // its table (0: the counter)
  bool emOutroCaixa = false;  // another station holds it and its hold has not run out
  std::string caixa;          // that station's name (its number when it has none)
  TDateTime ate = 0;          // when that hold runs out, on the server's clock
  int destino = 0;            // a transferred order's: the order and table it went to
  int mesaDestino = 0;
  // Its open sale whose NFC-e awaits the authority's word, and that NFC-e's
  // number (0: none): the order is as that document lists it.
  int vendaAguardando = 0;
  int nsuAguardando = 0;
};
TSituacaoDoPedido lerPosseDoPedido(int consumo, int caixa);
// Why station `caixa` may not transfer order `consumo`, move or delete its
// items or move items into it now ("" when nothing keeps it): it is no longer
// open, the NFC-e of its sale awaits the authority's word (which, and how it
// is settled), or another station is finishing it (which, and when it is
// free).
std::string porqueOPedidoNaoMuda(int consumo, int caixa);
// Another station's hold of order `consumo` has not run out.
bool pedidoEmOutroCaixa(int consumo, int caixa);
// Station `caixa` lets the order go; nothing when it does not hold it.
// Raises nothing: a failure is logged, and the hold runs out.
void soltarPedido(int consumo, int caixa) noexcept;

}  // namespace talvora::sales
