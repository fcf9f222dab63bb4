// What the order tells the screens that show it: the order's total and its
// table after every change in memory. An observer that is destroyed (a closed
// screen) leaves the list by itself.
#pragma once

#include <string>
#include <vector>

namespace talvora::sales {

enum class TcontrolModeVenda { venda, observacao };
enum class TcontrolInOut { adiciona, remove };

struct TDados {
  TcontrolModeVenda ModeVenda = TcontrolModeVenda::venda;
  TcontrolInOut InOut = TcontrolInOut::adiciona;
  double ftValorPedido = 0;
  std::vector<std::string> txEspelho;
  std::string txMesaSelecionada;
  std::string txGarcon;
};

class iViewConsumo {
 public:
  virtual ~iViewConsumo();  // leaves the order's observer list
  virtual bool update(const TDados& aDados) = 0;

 protected:
  iViewConsumo() = default;
  iViewConsumo(const iViewConsumo&) = delete;
  iViewConsumo& operator=(const iViewConsumo&) = delete;
};

}  // namespace talvora::sales
