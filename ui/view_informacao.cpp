/*
 * Shows a message and, on request, counts down on the "OK" button until the window closes itself.
 * The timer calls aoTique() once a second, and closing by button, key or countdown passes through
 * done(), which stops it.
 */
#include "ui/view_informacao.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

#include "ui/moldura_dialogo.h"

namespace talvora::app {

TviewInformacao::TviewInformacao(QWidget* AOwner, const QString& AInformacao, bool ATimer, int ANumTime)
    : QDialog(AOwner), JvThreadTimer1_(newTickTimer()), segundos_(ANumTime) {
  const MolduraDialogo moldura = montarMoldura(this, "Informação", QStyle::SP_MessageBoxInformation, AInformacao);
  btnSair_ = moldura.btnSair;
  cxButton1_ = botaoOK(this, moldura, "cxButton1");

  // A text of 499 characters starts from a height of 317, one of 500 from 550; ajustarAoTexto then
  // fits that to the text and the screen.
  ajustarAoTexto(this, moldura, QSize(kLargura, AInformacao.length() >= kTextoLongo ? kAlturaTextoLongo : kAltura),
                 AOwner);
  centralizar(this, nullptr);
  if (ATimer) JvThreadTimer1_->start(1000, [this] { aoTique(); });
}

TviewInformacao::~TviewInformacao() = default;

// Starting from 5, five ticks show 4 down to 0 and the sixth closes the window.
void TviewInformacao::aoTique() {
  // A negative count would never reach 0 and keep the window open for good:
  // it closes at the first tick, as 0 does.
  if (segundos_ > 0) {
    --segundos_;
    cxButton1_->setText(QString("OK [ %1 ]").arg(segundos_));
    return;
  }
  JvThreadTimer1_->stop();
  close();
}

void TviewInformacao::done(int r) {
  JvThreadTimer1_->stop();
  QDialog::done(r);
}

void TviewInformacao::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  trazerParaFrente(this);
}

void TviewInformacao::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F12) {
    btnSair_->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace talvora::app
