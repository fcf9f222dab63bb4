// The pocket calculator behind the value fields of the point of sale: keys in,
// a display out, the way a desk calculator chains its operations.
#pragma once

#include <string>

namespace talvora::sales {

class Calculadora {
 public:
  // Starts showing `valor`, as if it had been typed.
  explicit Calculadora(double valor = 0);

  // '0'..'9', ',' (decimal comma), '+', '-', '*', '/', '=', 'C' (clear) and
  // '<' (remove the last digit typed); any other key is ignored.
  void tecla(char t);

  // What the display shows, pt-BR ("1234,5"); "Erro" after a division by zero.
  std::string visor() const;
  // The number on the display; 0 after an error.
  double valor() const;
  bool erro() const { return erro_; }

 private:
  void aplicarPendente();

  double acumulado_ = 0;
  char pendente_ = 0;     // the operation waiting for its second operand
  std::string digitado_;  // the operand being typed, empty when none
  double mostrado_ = 0;   // shown while nothing is being typed
  bool erro_ = false;
};

}  // namespace talvora::sales
