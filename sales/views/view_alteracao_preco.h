// Applies a discount or an addition to a sale, never reaching what is still due.
#pragma once

#include <QDialog>

class QLabel;
class QRadioButton;

namespace talvora::sales {

class EditCalculadora;
class TModelVenda;

class TViewAlteracaoPreco : public QDialog {
  Q_OBJECT

 public:
  TViewAlteracaoPreco(QWidget* AOwner, TModelVenda& venda);

  void confirmarAlteracao();
  EditCalculadora* campoValor() const { return valor_; }

 protected:
  void keyPressEvent(QKeyEvent* evento) override;

 private:
  void atualizar();

  TModelVenda& venda_;
  QLabel* subtotal_;
  QLabel* desconto_;
  QLabel* acrescimo_;
  QLabel* total_;
  QLabel* faltaPagar_;
  EditCalculadora* valor_;
  // Which change the value makes: each choice says what it gives.
  QRadioButton* opcaoDesconto_;
  QRadioButton* opcaoAcrescimo_;
};

}  // namespace talvora::sales
