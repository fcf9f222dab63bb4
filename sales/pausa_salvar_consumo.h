// Points inside the save of an order where a test holds one station while
// another runs, or makes a step fail. Installed per thread, so two stations
// on two threads each have their own; the program installs none.
#pragma once

#include <functional>

namespace talvora::sales {

enum class TPontoSalvar {
  antesDoBloqueio,  // the transaction is open, the table's row not yet locked
  aposConsulta,     // the table's row is locked and its open order looked up
  antesDeInserir,   // before each insert (the order row, items, observations), counted from 0
  antesDoCommit,    // everything written, not yet committed
};

// `insercao` counts the inserts of the attempt; it is -1 at the other points.
using TPausaSalvar = std::function<void(TPontoSalvar ponto, int insercao)>;

class TEscopoPausaSalvar {
 public:
  explicit TEscopoPausaSalvar(TPausaSalvar pausa);
  ~TEscopoPausaSalvar();
  TEscopoPausaSalvar(const TEscopoPausaSalvar&) = delete;
  TEscopoPausaSalvar& operator=(const TEscopoPausaSalvar&) = delete;

 private:
  TPausaSalvar anterior_;
};

// Calls this thread's pause, when one is installed.
void pausarSalvar(TPontoSalvar ponto, int insercao = -1);

}  // namespace talvora::sales
