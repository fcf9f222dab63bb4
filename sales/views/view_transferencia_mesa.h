// Asks for the table that receives a line or a whole order.
#pragma once

#include <QDialog>

class QSpinBox;

namespace talvora::sales {

class TviewTranferenciaMesa : public QDialog {
  Q_OBJECT

 public:
  explicit TviewTranferenciaMesa(QWidget* AOwner);
  // The table chosen with "OK"; 0 when the dialog was left otherwise.
  int mesaEscolhida() const { return escolhida_; }
  QSpinBox* campoMesa() const { return edMesa_; }

 protected:
  bool eventFilter(QObject* alvo, QEvent* evento) override;

 private:
  QSpinBox* edMesa_;
  int escolhida_ = 0;
};

}  // namespace talvora::sales
