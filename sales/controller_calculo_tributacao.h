// The tax values of one product line and the tax totals of an order or a
// retail sale, as the sale stores them before payment. The line values are
// zeros in every regime, so the totals that are not zero are the products'
// value and the document total.
#pragma once

#include <memory>
#include <optional>
#include <type_traits>

#include "sales/dinheiro.h"
#include "sales/model_consumo.h"
#include "sales/model_venda.h"

namespace talvora::app {
class TModelProduto;
}

namespace talvora::sales {

struct TTributosItens {
  double BaseICMS = 0;
  double AliqICMS = 0;
  double TotalICMS = 0;
  double BaseICMSST = 0;
  double MVA_ICMSST = 0;
  double AliqICMSST = 0;
  double TotalICMSST = 0;
  double ReducaoBCICMS = 0;
  double ReducaoBCICMSST = 0;
};

struct TTributosTotais {
  double vBC = 0;
  double vICMS = 0;
  double vBCST = 0;
  double vST = 0;
  double vProd = 0;
  double vFrete = 0;
  double vSeg = 0;
  double vDesc = 0;
  double vII = 0;
  double vIPI = 0;
  double vPIS = 0;
  double vCOFINS = 0;
  double vOutro = 0;
  double vNF = 0;
};

class TControllerCalculoTributacao {
 public:
  // Reads the company's regime (once per calculator: a sale's lines share it);
  // no regime gives values other than zero.
  TTributosItens getCalculaItem(const app::TModelProduto& Prod, double Qtd) const;

  // Totals of order items or retail lines, held by value or by pointer, in
  // list order: each line's value in cents, each total in cents.
  template <class Lista>
  TTributosTotais getCalculaTotais(const Lista& lista) const {
    TTributosTotais t;
    for (const auto& elemento : lista) {
      const auto& item = deref(elemento);
      t.vBC += item.ITE_BC_ICMS;
      t.vICMS += item.ITE_TOT_ICMS;
      t.vBCST += item.ITE_BC_ICMSST;
      t.vST += item.ITE_TOT_ICMSST;
      t.vProd += valorDaLinha(quantidade(item), preco(item));
    }
    t.vBC = emCentavos(t.vBC);
    t.vICMS = emCentavos(t.vICMS);
    t.vBCST = emCentavos(t.vBCST);
    t.vST = emCentavos(t.vST);
    t.vProd = emCentavos(t.vProd);
    t.vNF = emCentavos(t.vProd + t.vST);
    return t;
  }

 private:
  mutable std::optional<int> FCRT;

  template <class T>
  static const auto& deref(const T& e) {
    if constexpr (std::is_pointer_v<T>)
      return *e;
    else if constexpr (requires { e.get(); })
      return *e;
    else
      return e;
  }
  static double quantidade(const TModelItemConsumo& i) { return i.ITE_CON_QTD; }
  static double preco(const TModelItemConsumo& i) { return i.ITE_CON_PRECO; }
  static double quantidade(const TItemVendaVarejo& i) { return i.ITE_VEN_QTD; }
  static double preco(const TItemVendaVarejo& i) { return i.ITE_VEN_PRECO; }
};

}  // namespace talvora::sales
