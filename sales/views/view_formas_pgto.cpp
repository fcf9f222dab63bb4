#include "sales/views/view_formas_pgto.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

namespace talvora::sales {

using app::TEnumVar;
using app::TMyLiveBind;

TviewFormasPgto::TviewFormasPgto(QWidget* AOwner, const persistence::TClassTabela* Classe)
    : app::TviewTemplate(AOwner, Classe) {
  setObjectName("viewFormasPgto");
  setTitulo("Cadastro das Formas de Pagamento");
  _lista.push_back(std::make_unique<TMyLiveBind>("PGTO_ID", "cxTextID", TEnumVar::tvString));
  auto* nome = new QLineEdit(this);
  nome->setObjectName("PGTO_NOME");
  ficha()->addRow("Descrição", nome);
  _lista.push_back(std::make_unique<TMyLiveBind>("PGTO_NOME", "PGTO_NOME", TEnumVar::tvString));
  auto* especie = new QComboBox(this);
  especie->setObjectName("PGTO_ESPECIE_NFCE");
  especie->addItems({"Dinheiro", "Cheque", "Cartão de Crédito", "Cartão de Débito", "Crédito Loja ",
                     "Vale Alimentacao ", "Vale Refeicao ", "Vale Presente ", "Vale Combustivel ",
                     "Duplicata Mercantil ", "Boleto Bancario ", "Sem Pagamento ", "Outro"});
  especie->setCurrentIndex(-1);
  ficha()->addRow("Tipo da espécie", especie);
  _lista.push_back(std::make_unique<TMyLiveBind>("PGTO_ESPECIE_NFCE", "PGTO_ESPECIE_NFCE", TEnumVar::tvIndexCombo));
  integrado_ = new QCheckBox("Autorizado pelas administradoras de cartão ?", this);
  integrado_->setObjectName("PGTO_INTEGRADO");
  ficha()->addRow("", integrado_);
  _lista.push_back(std::make_unique<TMyLiveBind>("PGTO_INTEGRADO", "PGTO_INTEGRADO", TEnumVar::tvChecked));
  cnpj_ = new QLineEdit(this);
  cnpj_->setObjectName("PGTO_CNPJ");
  ficha()->addRow("CNPJ da Administradora", cnpj_);
  _lista.push_back(std::make_unique<TMyLiveBind>("PGTO_CNPJ", "PGTO_CNPJ", TEnumVar::tvString));
  bandeira_ = new QComboBox(this);
  bandeira_->setObjectName("PGTO_BANDEIRA");
  bandeira_->addItems({"", "Visa", "Redecard", "Outros"});
  ficha()->addRow("Bandeira", bandeira_);
  _lista.push_back(std::make_unique<TMyLiveBind>("PGTO_BANDEIRA", "PGTO_BANDEIRA", TEnumVar::tvIndexCombo));
  connect(integrado_, &QCheckBox::toggled, this, [this] { habilitarCartao(); });
  habilitarCartao();
}

void TviewFormasPgto::habilitarCartao() {
  cnpj_->setEnabled(integrado_->isChecked());
  bandeira_->setEnabled(integrado_->isChecked());
}

void TviewFormasPgto::btInsertClick() {
  app::TviewTemplate::btInsertClick();
  habilitarCartao();
}

void TviewFormasPgto::btEditClick() {
  app::TviewTemplate::btEditClick();
  habilitarCartao();
}

}  // namespace talvora::sales
