// Asks for the authorisation number of a card payment; "00000000" when the
// operator leaves without one, which is no code at all: informado() says
// whether one was typed.
#pragma once

#include <QDialog>
#include <string>

class QLineEdit;

namespace talvora::sales {

class TViewCartoesDOC : public QDialog {
  Q_OBJECT

 public:
  explicit TViewCartoesDOC(QWidget* AOwner);

  std::string getNumDOC() const { return numDOC_; }
  bool informado() const { return informado_; }

 protected:
  void keyPressEvent(QKeyEvent* evento) override;

 private:
  void confirmar();

  QLineEdit* campo_;
  std::string numDOC_ = "00000000";
  bool informado_ = false;
};

// Shows the dialog modal and answers the number typed; "" when the operator
// left it with "Sair" or with the field empty.
std::string informarDocumentoCartao(QWidget* AOwner);

}  // namespace talvora::sales
