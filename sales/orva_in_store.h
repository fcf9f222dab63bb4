// Splits the barcode of a weighing-scale label into the product code and the
// weight or price total it carries, by a mask that says which digits are which.
#pragma once

#include <functional>
#include <string>

namespace talvora::sales {

// Given a product code, its unit price (0 when unknown).
using TOrvaPrecoUnitario = std::function<double(const std::string& codigo)>;

class TOrvaInStore {
 public:
  TOrvaInStore() = default;

  const std::string& Prefixo() const { return fPrefixo; }
  const std::string& Codigo() const { return fCodigo; }
  double Peso() const { return fPeso; }
  double Total() const { return fTotal; }
  const std::string& DV() const { return fDV; }
  const std::string& Codificacao() const { return FCodificacao; }
  // "C" marks the code's digits, "P" the weight's (grams), "T" the total's
  // (cents); the prefix is what comes before the first "C".
  void setCodificacao(const std::string& mascara);

  TOrvaPrecoUnitario OnGetPrecoUnitario;

  void ZerarDados();
  // Raises "Codificação inválida!", "Código EAN13 inválido!" or "Digito
  // verificador do código EAN13 inválido!".
  void Desmembrar(const std::string& pCodigoEtiqueta);

 private:
  std::string fPrefixo;
  std::string fCodigo;
  double fPeso = 0;
  double fTotal = 0;
  std::string fDV;
  std::string FCodificacao;
};

// The scale-label mask for the settings' count of code digits.
std::string mascaraEtiquetaBalanca(int digitosCodigo);

}  // namespace talvora::sales
