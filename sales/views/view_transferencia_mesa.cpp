/*
 * Builds a dialog that asks for a table number in a spin box and keeps the answer for its caller.
 * "OK" stores the number in escolhida_ and accepts. Leaving through "Sair[F12]" rejects and leaves
 * escolhida_ at 0, a number the box cannot give.
 */
#include "sales/views/view_transferencia_mesa.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "sales/controller_consumo.h"

namespace talvora::sales {

TviewTranferenciaMesa::TviewTranferenciaMesa(QWidget* AOwner) : QDialog(AOwner) {
  setWindowTitle("Transferência entre Mesas");
  auto* layout = new QVBoxLayout(this);
  auto* pergunta = new QLabel("Para qual mesa deseja transferir ?", this);
  pergunta->setStyleSheet("font-size: 14pt; font-weight: bold;");
  layout->addWidget(pergunta);
  edMesa_ = new QSpinBox(this);
  edMesa_->setObjectName("edMesa");
  edMesa_->setMinimum(1);
  // std::max keeps the range valid when getTotalMesas gives 0: the box then offers table 1 alone.
  edMesa_->setMaximum(std::max(1, TControllerConsumo().getTotalMesas()));
  edMesa_->setValue(1);
  edMesa_->setStyleSheet("font-size: 16pt;");
  edMesa_->installEventFilter(this);
  layout->addWidget(edMesa_);
  auto* botoes = new QHBoxLayout;
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("btnOK");
  auto* sair = new QPushButton("Sair[F12]", this);
  sair->setObjectName("btnSair");
  sair->setShortcut(Qt::Key_F12);
  botoes->addWidget(ok);
  botoes->addWidget(sair);
  layout->addLayout(botoes);
  connect(ok, &QPushButton::clicked, this, [this] {
    // Commits text still in the editor, so value() gives the number on screen.
    edMesa_->interpretText();
    escolhida_ = edMesa_->value();
    accept();
  });
  connect(sair, &QPushButton::clicked, this, &QDialog::reject);
}

// Enter moves on like Tab, so a typed number is not taken before "OK".
bool TviewTranferenciaMesa::eventFilter(QObject* alvo, QEvent* evento) {
  if (evento->type() == QEvent::KeyPress) {
    const int tecla = static_cast<QKeyEvent*>(evento)->key();
    if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
      // Returning true ends the key here, otherwise QDialog could press its default button.
      focusNextChild();
      return true;
    }
  }
  return QDialog::eventFilter(alvo, evento);
}

}  // namespace talvora::sales
