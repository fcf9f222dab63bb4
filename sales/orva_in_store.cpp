#include "sales/orva_in_store.h"

#include <algorithm>
#include <stdexcept>

#include "fiscal/document/validador.h"

namespace talvora::sales {

namespace {

bool soDigitos(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The digits the mask marks with `letra`, from its first place for as many
// places as the mask has that letter; empty when the mask has none.
std::string campo(const std::string& mascara, const std::string& etiqueta, char letra) {
  const size_t inicio = mascara.find(letra);
  if (inicio == std::string::npos) return {};
  const auto quantos = static_cast<size_t>(std::count(mascara.begin(), mascara.end(), letra));
  return etiqueta.substr(std::min(inicio, etiqueta.size()), quantos);
}

double numero(const std::string& digitos) {
  // The label is checked to be 13 digits, so the field is digits only; a
  // field the mask reaches past the label's end is short, never garbage.
  double v = 0;
  for (char c : digitos) v = v * 10 + (c - '0');
  return v;
}

}  // namespace

std::string mascaraEtiquetaBalanca(int digitosCodigo) {
  return digitosCodigo == 4 ? "2CCCC0TTTTTTDV" : "2CCCCCTTTTTTDV";
}

void TOrvaInStore::setCodificacao(const std::string& mascara) {
  FCodificacao = mascara;
  fPrefixo = mascara.substr(0, std::min(mascara.find('C'), mascara.size()));
}

void TOrvaInStore::ZerarDados() {
  fCodigo.clear();
  fDV.clear();
  fPeso = 0;
  fTotal = 0;
}

void TOrvaInStore::Desmembrar(const std::string& pCodigoEtiqueta) {
  if (FCodificacao.size() < 13) throw std::runtime_error("Codificação inválida!");
  if (pCodigoEtiqueta.size() < 13) throw std::runtime_error("Código EAN13 inválido!");
  if (pCodigoEtiqueta.size() != 13 || !soDigitos(pCodigoEtiqueta) ||
      fiscal::DigitoGTIN(pCodigoEtiqueta.substr(0, 12)) != pCodigoEtiqueta[12] - '0')
    throw std::runtime_error("Digito verificador do código EAN13 inválido!");
  ZerarDados();
  fCodigo = campo(FCodificacao, pCodigoEtiqueta, 'C');
  if (FCodificacao.find('P') != std::string::npos) fPeso = numero(campo(FCodificacao, pCodigoEtiqueta, 'P')) / 1000;
  if (FCodificacao.find('T') != std::string::npos) fTotal = numero(campo(FCodificacao, pCodigoEtiqueta, 'T')) / 100;
  if (OnGetPrecoUnitario) {
    const double preco = OnGetPrecoUnitario(fCodigo);
    if (preco > 0 && fPeso > 0)
      fTotal = preco * fPeso;
    else if (preco > 0 && fTotal > 0 && fPeso == 0)
      fPeso = fTotal / preco;
  }
  fDV = pCodigoEtiqueta.substr(pCodigoEtiqueta.size() - 1);
}

}  // namespace talvora::sales
