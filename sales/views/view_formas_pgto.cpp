/*
 * Adds the payment-method fields to the form that app::TviewTemplate provides and ties each one to
 * its column by pushing a TMyLiveBind onto _lista. The card operator's CNPJ and brand follow the
 * card checkbox: habilitarCartao sets them on construction, on each toggle, and after insert and
 * edit. Saving checks the CNPJ first and reaches the base class only if it passes.
 */
#include "sales/views/view_formas_pgto.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

#include "fiscal/document/conversao.h"
#include "fiscal/document/validador.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "ui/avisos_telas.h"

namespace talvora::sales {

using app::TEnumVar;
using app::TMyLiveBind;

TviewFormasPgto::TviewFormasPgto(QWidget* AOwner, const persistence::TClassTabela* Classe)
    : app::TviewTemplate(AOwner, Classe) {
  setObjectName("viewFormasPgto");
  setTitulo("Cadastro das Formas de Pagamento");
  _lista.push_back(std::make_unique<TMyLiveBind>("PGTO_ID", "cxTextID", TEnumVar::tvString));
  auto* nome = new QLineEdit(this);
  // The same name is passed to the binding below, so the two must be changed together.
  nome->setObjectName("PGTO_NOME");
  ficha()->addRow("Descrição", nome);
  _lista.push_back(std::make_unique<TMyLiveBind>("PGTO_NOME", "PGTO_NOME", TEnumVar::tvString));
  auto* especie = new QComboBox(this);
  especie->setObjectName("PGTO_ESPECIE_NFCE");
  // The authority's kinds in the order of their codes; each entry keeps the
  // kind's ordinal, which is what the column stores.
  for (const fiscal::TFormaPagamentoNome& f : fiscal::FormasPagamentoPorCodigo())
    especie->addItem(QString::fromUtf8(f.nome), static_cast<int>(f.forma));
  // A combo box selects the first entry added to it; clearing that keeps a kind nobody chose from
  // looking like a choice.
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
  // The authority's brands by name; the column stores the brand's code, 0
  // for none.
  bandeira_->addItem("", 0);
  for (const fiscal::TBandeiraCartaoNome& b : fiscal::BandeirasCartaoPorCodigo())
    bandeira_->addItem(QString::fromUtf8(b.nome), std::stoi(fiscal::BandeiraCartaoToStr(b.bandeira)));
  ficha()->addRow("Bandeira", bandeira_);
  _lista.push_back(std::make_unique<TMyLiveBind>("PGTO_BANDEIRA", "PGTO_BANDEIRA", TEnumVar::tvIndexCombo));
  connect(integrado_, &QCheckBox::toggled, this, [this] { habilitarCartao(); });
  // The toggled signal fires only on a change, so the starting state has to be applied by hand.
  habilitarCartao();
}

// Only enables or disables: text and brand already in the fields stay there when the box is
// unticked.
void TviewFormasPgto::habilitarCartao() {
  cnpj_->setEnabled(integrado_->isChecked());
  bandeira_->setEnabled(integrado_->isChecked());
}

void TviewFormasPgto::btInsertClick() {
  app::TviewTemplate::btInsertClick();
  // Called after the base class, so the checkbox has the last word on the two card fields whatever
  // the template enabled, even when its own state did not change and no toggled signal came.
  habilitarCartao();
}

void TviewFormasPgto::btEditClick() {
  app::TviewTemplate::btEditClick();
  habilitarCartao();
}

// A CNPJ typed for the card operator is checked before it is stored: the
// authority refuses every card payment that carries a wrong one.
void TviewFormasPgto::btSalvarClick() {
  if (integrado_->isChecked()) {
    const std::string erro = erroCNPJAdministradora(cnpj_->text().toStdString());
    if (!erro.empty()) {
      app::avisar(this, QString::fromStdString(erro));
      cnpj_->setFocus();
      // Leaves the method by exception, so the base class's save below is not reached.
      Abort();
    }
  }
  app::TviewTemplate::btSalvarClick();
}

std::string erroCNPJAdministradora(const std::string& texto) {
  const std::string cnpj = trim(texto);
  if (cnpj.empty()) return {};
  const std::string digitos = onlyDigits(cnpj);
  // Comparing with the trimmed text refuses punctuation too: "12.345.678/0001-95" holds 14 digits
  // but differs from them as typed.
  if (digitos.size() != 14 || digitos != cnpj)
    return "CNPJ da Administradora inválido: " + cnpj + " deve ter 14 dígitos, apenas números.";
  // The documents' own check, the one the NFC-e's card group is written by.
  fiscal::TOrvaValidador validador;
  validador.TipoDocto = fiscal::TOrvaValTipoDocto::docCNPJ;
  validador.setDocumento(digitos);
  if (validador.Validar()) return {};
  // Without two calculated digits there is no correction to offer, so the message only names the
  // number.
  if (validador.DigitoCalculado().size() != 2) return "CNPJ da Administradora inválido: " + digitos + ".";
  // The check digits are the last two of the 14. For 12345678000190, substr(12) gives "90" and the
  // message says the right ones are 95.
  return "CNPJ da Administradora inválido: os dígitos verificadores de " + digitos + " são " + digitos.substr(12) +
         ", o certo é " + validador.DigitoCalculado() + ".";
}

}  // namespace talvora::sales
