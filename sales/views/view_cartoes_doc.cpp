/*
 * Asks for a card payment's authorisation code in a modal dialog of one field. Typed text is put
 * in capitals at once, Enter confirms, and F12 or the button leaves. The constructor wires these
 * routes, confirmar() keeps what was typed, and informarDocumentoCartao() runs the dialog and
 * turns its state into a string.
 */
#include "sales/views/view_cartoes_doc.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvora::sales {

TViewCartoesDOC::TViewCartoesDOC(QWidget* AOwner) : QDialog(AOwner) {
  setObjectName("viewCartoesDOC");
  setWindowTitle("Código de Autorização do cartão de crédito/débito");
  resize(460, 180);
  auto* col = new QVBoxLayout(this);
  auto* titulo = new QLabel("Código de Autorização do cartão de crédito/débito", this);
  titulo->setStyleSheet("font-size: 14px; font-weight: bold;");
  col->addWidget(titulo);
  col->addWidget(new QLabel("Informe o código de autorização", this));
  campo_ = new QLineEdit(this);
  campo_->setObjectName("edDOC");
  campo_->setMaxLength(10);
  QFont f = campo_->font();
  f.setPointSize(16);
  campo_->setFont(f);
  // Authorisation codes are read out in capitals.
  connect(campo_, &QLineEdit::textEdited, this, [this](const QString& t) {
    // setText() sends the cursor to the end, so its place is kept and put back; without that, a
    // letter typed mid-code would throw the next one to the end. setText() does not emit
    // textEdited, so this does not call itself.
    const int cursor = campo_->cursorPosition();
    campo_->setText(t.toUpper());
    campo_->setCursorPosition(cursor);
  });
  col->addWidget(campo_);
  auto* linha = new QHBoxLayout;
  linha->addStretch();
  auto* sair = new QPushButton("Sair[F12]", this);
  sair->setObjectName("btnSair");
  sair->setAutoDefault(false);
  connect(sair, &QPushButton::clicked, this, &QDialog::reject);
  linha->addWidget(sair);
  col->addLayout(linha);
  connect(campo_, &QLineEdit::returnPressed, this, [this] { confirmar(); });
  campo_->setFocus();
}

void TViewCartoesDOC::confirmar() {
  // An empty field still closes the dialog as accepted, but informado_ stays false, so the caller
  // gets "" and not the default number.
  if (!campo_->text().isEmpty()) {
    numDOC_ = campo_->text().toStdString();
    informado_ = true;
  }
  accept();
}

void TViewCartoesDOC::keyPressEvent(QKeyEvent* evento) {
  if (evento->key() == Qt::Key_F12) {
    reject();
    return;
  }
  if (evento->key() == Qt::Key_Return || evento->key() == Qt::Key_Enter) {
    confirmar();
    return;
  }
  QDialog::keyPressEvent(evento);
}

std::string informarDocumentoCartao(QWidget* AOwner) {
  TViewCartoesDOC tela(AOwner);
  tela.exec();
  return tela.informado() ? tela.getNumDOC() : std::string();
}

}  // namespace talvora::sales
