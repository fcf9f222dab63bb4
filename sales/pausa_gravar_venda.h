// Points inside the writes of a sale (finishing, storing an NFC-e answer,
// cancelling) where a test makes a step fail or stops the process. Installed
// per thread; the program installs none.
#pragma once

#include <functional>

namespace talvora::sales {

enum class TPontoVenda {
  antesDeGravar,  // before each write of the transaction, counted from 0
  antesDoCommit,  // everything written, not yet committed
};

// `gravacao` counts the writes of the transaction; it is -1 before the commit.
using TPausaVenda = std::function<void(TPontoVenda ponto, int gravacao)>;

class TEscopoPausaVenda {
 public:
  explicit TEscopoPausaVenda(TPausaVenda pausa);
  ~TEscopoPausaVenda();
  TEscopoPausaVenda(const TEscopoPausaVenda&) = delete;
  TEscopoPausaVenda& operator=(const TEscopoPausaVenda&) = delete;

 private:
  TPausaVenda anterior_;
};

// Calls this thread's pause, when one is installed.
void pausarVenda(TPontoVenda ponto, int gravacao = -1);

}  // namespace talvora::sales
