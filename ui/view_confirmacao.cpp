/*
 * Builds the question window and reduces its buttons to one flag, resposta_. The flag is cleared
 * at each showing, only "SIM" sets it, and the other ways out go through reject() and leave it
 * false. The caller runs exec() first and reads resposta() afterwards.
 */
#include "ui/view_confirmacao.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

#include "ui/moldura_dialogo.h"

namespace talvora::app {

TviewConfirmacao::TviewConfirmacao(QWidget* AOwner, const QString& APegunta) : QDialog(AOwner) {
  const MolduraDialogo moldura = montarMoldura(this, "Tela de confirmação", QStyle::SP_MessageBoxQuestion, APegunta);
  btnSair_ = moldura.btnSair;
  auto* cxButton1 = novoBotao("SIM", "cxButton1", this);
  auto* cxButton2 = novoBotao("NAO", "cxButton2", this);
  moldura.botoes->addStretch();
  moldura.botoes->addWidget(cxButton1);
  moldura.botoes->addSpacing(40);
  moldura.botoes->addWidget(cxButton2);
  moldura.botoes->addStretch();
  connect(cxButton1, &QPushButton::clicked, this, [this] {
    // Set before accept(), which closes the window and lets the caller read the answer.
    resposta_ = true;
    accept();
  });
  connect(cxButton2, &QPushButton::clicked, this, [this] {
    resposta_ = false;
    reject();
  });
  connect(btnSair_, &QPushButton::clicked, this, &QDialog::reject);

  setWindowOpacity(kOpacidade);
  // The size comes first, because centralizar works from the window's current size.
  ajustarAoTexto(this, moldura, QSize(kLargura, kAltura), AOwner);
  centralizar(this, AOwner);
}

void TviewConfirmacao::showEvent(QShowEvent* event) {
  resposta_ = false;
  QDialog::showEvent(event);
  trazerParaFrente(this);
}

void TviewConfirmacao::keyPressEvent(QKeyEvent* event) {
  // The window sees the keys before its buttons do: F12 is "Sair[F12]" and Esc
  // closes, both leaving the answer false.
  if (event->key() == Qt::Key_F12) {
    btnSair_->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace talvora::app
