// Asks for the authorisation number of a card payment; "00000000" when the
// operator leaves without one.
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

 protected:
  void keyPressEvent(QKeyEvent* evento) override;

 private:
  void confirmar();

  QLineEdit* campo_;
  std::string numDOC_ = "00000000";
};

// Shows the dialog modal and answers the number (a copy).
std::string informarDocumentoCartao(QWidget* AOwner);

}  // namespace talvora::sales
