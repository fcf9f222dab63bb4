// Checks of Brazilian document numbers (CPF, CNPJ, state registration, postal
// code, GTIN, ...): whether a number is well formed and carries the right check
// digits, and a message saying why when it does not.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace talvora::fiscal {

enum class TOrvaValTipoDocto {
  docCPF,
  docCNPJ,
  docUF,
  docInscEst,
  docNumCheque,
  docPIS,
  docCEP,
  docCartaoCredito,
  docSuframa,
  docGTIN,
  docRenavam,
  docEmail,
  docCNH,
  docPrefixoGTIN
};

enum class TOrvaCalcDigFormula { frModulo11, frModulo10PIS, frModulo10 };

// Weighted-sum check digit: weights run from the rightmost character.
class TOrvaCalcDigito {
 public:
  std::string Documento;
  int MultiplicadorInicial = 2;
  int MultiplicadorFinal = 9;
  int MultiplicadorAtual = 0;
  TOrvaCalcDigFormula FormulaDigito = TOrvaCalcDigFormula::frModulo11;

  void Calcular();
  void CalculoPadrao();

  int DigitoFinal() const { return digitoFinal_; }
  int ModuloFinal() const { return moduloFinal_; }
  int SomaDigitos() const { return somaDigitos_; }

 private:
  int digitoFinal_ = 0;
  int moduloFinal_ = 0;
  int somaDigitos_ = 0;
};

using TOrvaValidadorMsg = std::function<void(const std::string& Mensagem)>;

class TOrvaValidador {
 public:
  // The owner is kept for symmetry with the screens that place the component;
  // nothing here uses it.
  explicit TOrvaValidador(void* owner = nullptr);

  TOrvaValTipoDocto TipoDocto = TOrvaValTipoDocto::docCPF;
  std::string Complemento;
  bool ExibeDigitoCorreto = false;
  std::string IgnorarChar = "./-";
  bool AjustarTamanho = false;
  bool PermiteVazio = false;
  bool RaiseExcept = false;
  TOrvaValidadorMsg OnMsgErro;

  const std::string& Documento() const { return documento_; }
  void setDocumento(const std::string& value);

  const std::string& DoctoValidado() const { return doctoValidado_; }
  const std::string& MsgErro() const { return msgErro_; }
  const std::string& DigitoCalculado() const { return digitoCalculado_; }
  TOrvaCalcDigito& Modulo() { return modulo_; }

  // True when Documento is a valid number of kind TipoDocto. With RaiseExcept a
  // failed check raises EOrvaDFeException with the message instead.
  bool Validar();
  // Documento in its printed form for its kind.
  std::string Formatar() const;

 private:
  std::string limpar(const std::string& s) const;

  void validarCPF();
  void validarCNPJ();
  void validarUF(const std::string& uf);
  void validarInscEst();
  void validarCheque();
  void validarPIS();
  void validarCEP();
  void validarCartao();
  void validarSuframa();
  void validarGTIN();
  void validarPrefixoGTIN();
  void validarRenavam();
  void validarEmail();
  void validarCNH();

  void ajustar(size_t tamanho);
  std::string digitoModulo(const std::string& digitos, TOrvaCalcDigFormula formula);
  std::string comDigito(const std::string& msg, const std::string& rotulo) const;

  std::string documento_;
  std::string doctoValidado_;
  std::string msgErro_;
  std::string digitoCalculado_;
  TOrvaCalcDigito modulo_;
};

// Each validates through a temporary component and returns the message, empty
// when the number is valid; none of them raises for a bad number.
std::string ValidarDocumento(TOrvaValTipoDocto tipo, const std::string& documento, const std::string& complemento = "");
std::string ValidarCPF(const std::string& documento);
std::string ValidarCNPJ(const std::string& documento);
std::string ValidarIE(const std::string& ie, const std::string& uf);
std::string ValidarGTIN(const std::string& codigo);
std::string ValidarPrefixoGTIN(const std::string& codigo);

// Modulo-11 check digit of `digitos` with weights from `multiplicadorInicial`
// to `multiplicadorFinal`, rightmost character first.
std::string CalcularModulo11(const std::string& digitos, int multiplicadorInicial, int multiplicadorFinal);

// Check digit of a GTIN without its last character (weights 3 and 1).
int DigitoGTIN(const std::string& codigoSemDigito);

}  // namespace talvora::fiscal
