/*
 * Chains the operations in the order typed, without precedence: 2+3*4= gives 20. Digits gather in
 * digitado_; an operator or "=" folds them into acumulado_ through aplicarPendente(), and
 * pendente_ keeps the operator for the next operand. valor() and visor() prefer what is being
 * typed and fall back to mostrado_.
 */
#include "sales/views/calculadora.h"

#include "platform/number_format.h"

namespace talvora::sales {

namespace {
// More digits than a double keeps would only show noise.
constexpr std::size_t kMaxDigitos = 15;
}  // namespace

Calculadora::Calculadora(double valor) : mostrado_(valor) {}

double Calculadora::valor() const {
  if (erro_) return 0;
  if (digitado_.empty()) return mostrado_;
  double v = 0;
  return TryStrToFloat(digitado_ == "," ? "0" : digitado_, v) ? v : 0;
}

std::string Calculadora::visor() const {
  if (erro_) return "Erro";
  if (!digitado_.empty()) return digitado_;
  return FloatToStr(mostrado_);
}

void Calculadora::aplicarPendente() {
  const double v = valor();
  switch (pendente_) {
    case '+': acumulado_ += v; break;
    case '-': acumulado_ -= v; break;
    case '*': acumulado_ *= v; break;
    case '/':
      if (v == 0) {
        erro_ = true;
        return;
      }
      acumulado_ /= v;
      break;
    // No operator is waiting, so the operand starts a new chain.
    default: acumulado_ = v;
  }
  mostrado_ = acumulado_;
  digitado_.clear();
}

void Calculadora::tecla(char t) {
  if (t == 'C') {
    *this = Calculadora();
    return;
  }
  if (erro_) return;  // only clearing leaves an error
  if (t >= '0' && t <= '9') {
    if (digitado_.size() >= kMaxDigitos) return;
    if (digitado_ == "0") digitado_.clear();
    digitado_ += t;
  } else if (t == ',') {
    if (digitado_.find(',') != std::string::npos) return;
    digitado_ += digitado_.empty() ? "0," : ",";
  } else if (t == '<') {
    // Affects typed digits only; a result on the display stays.
    if (!digitado_.empty()) digitado_.pop_back();
  } else if (t == '+' || t == '-' || t == '*' || t == '/') {
    // A second operator in a row only replaces the first.
    if (!digitado_.empty() || pendente_ == 0) aplicarPendente();
    pendente_ = t;
  } else if (t == '=') {
    // Without a second operand the displayed value serves as one: 5+= gives 10.
    aplicarPendente();
    pendente_ = 0;
  }
}

}  // namespace talvora::sales
