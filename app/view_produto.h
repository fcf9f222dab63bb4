// The product registry: the template's list and record pages with the lists of
// the product's unit, group, tax rules and NCM code, its current stock, the
// barcode kind guessed from the barcode, the sale price from cost and margin,
// cloning of a product, and a side menu to the catalogue registries.
#pragma once

#include "ui/view_template.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;

namespace talvora::app {

class TModelProduto;

inline constexpr const char* kFalhaUnidade = "Falha ao carregar unidade de medida!";
inline constexpr const char* kFalhaGrupo = "Falha ao carregar grupo!";

// The product's stock: the sum of its stock movements, as an integer.
int estoqueProduto(int produto);

class TviewProduto : public TviewTemplate {
  Q_OBJECT

 public:
  TviewProduto(QWidget* AOwner, const persistence::TClassTabela* Classe);

  // Loads one of the six lists again, as the side menu does after its screen.
  enum class Lista { Unidades, Grupos, ICMS, PIS, COFINS, NCM };
  void carregarLista(Lista qual);
  bool menuAberto() const;

 protected:
  void btInsertClick() override;
  void btEditClick() override;
  void btSalvarClick() override;
  bool eventFilter(QObject* alvo, QEvent* evento) override;

 private:
  void btClonarClick();
  // Positions the six lists on the product's keys; false (after its message)
  // when its unit or group is missing.
  bool posicionarListas(const TModelProduto& p);
  void mostrarDatas(const TModelProduto& p);
  // Cost, margin and price with their two decimals ("6,50", not "6,5").
  void mostrarValores(const TModelProduto& p);
  void tipoBarras();
  void precoPelaMargem();
  void montarMenu();
  QComboBox* lista(Lista qual) const;

  QComboBox* cbUnidade_;
  QComboBox* cbGrupo_;
  QComboBox* cbICMS_;
  QComboBox* cbPIS_;
  QComboBox* cbCOFINS_;
  QComboBox* cbNCM_;
  QLabel* contadores_[6];
  QComboBox* cbTipoBarras_;
  QLineEdit* barras_;
  QLineEdit* custo_;
  QLineEdit* margem_;
  QLineEdit* preco_;
  QLineEdit* quantidade_;
  QLineEdit* nome_;
  QCheckBox* status_;
  QFrame* menu_;
};

}  // namespace talvora::app
