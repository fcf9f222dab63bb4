/*
 * A bar and a label that the import loop drives by calling passo for its lines, on the same thread
 * as the window.
 */
#include "app/progresso_importacao.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

namespace talvora::app {

TProgressoImportacao::TProgressoImportacao(QWidget* pai) : QWidget(pai) {
  setObjectName("progressoImportacao");
  auto* linha = new QHBoxLayout(this);
  linha->setContentsMargins(0, 0, 0, 0);
  barra_ = new QProgressBar(this);
  barra_->setObjectName("pbProgresso");
  barra_->setValue(0);
  rotulo_ = new QLabel(this);
  rotulo_->setObjectName("lblProgresso");
  linha->addWidget(barra_, 1);
  linha->addWidget(rotulo_);
}

void TProgressoImportacao::passo(std::size_t feitas, std::size_t total) {
  // Stored before the early return, so feitas() and total() stay exact between repaints.
  feitas_ = feitas;
  // With 120 lines the screen changes at 50, 100 and 120.
  total_ = total;
  // Painting every line would cost more than the import itself.
  if (feitas != total && feitas % 50 != 0) return;
  barra_->setMaximum(static_cast<int>(total));
  barra_->setValue(static_cast<int>(feitas));
  rotulo_->setText(QString("%1 de %2").arg(feitas).arg(total));
  // The loop holds the main thread, so without this call nothing would be painted until it ends.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TProgressoImportacao::limpar() {
  feitas_ = total_ = 0;
  barra_->setValue(0);
  rotulo_->clear();
}

}  // namespace talvora::app
