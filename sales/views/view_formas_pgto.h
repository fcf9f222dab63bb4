// The payment methods registry: name, NFC-e kind and, for a card method that
// the card operator authorises, the operator's CNPJ and the brand.
#pragma once

#include <string>

#include "ui/view_template.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace talvora::sales {

class TviewFormasPgto : public app::TviewTemplate {
  Q_OBJECT

 public:
  TviewFormasPgto(QWidget* AOwner, const persistence::TClassTabela* Classe);

 protected:
  void btInsertClick() override;
  void btEditClick() override;
  void btSalvarClick() override;

 private:
  void habilitarCartao();

  QCheckBox* integrado_;
  QLineEdit* cnpj_;
  QComboBox* bandeira_;
};

// Why the CNPJ typed for the card operator cannot be stored (its length or
// its check digits, with the right ones); empty when it is sound or empty.
std::string erroCNPJAdministradora(const std::string& texto);

}  // namespace talvora::sales
