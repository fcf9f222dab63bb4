/*
 * Puts up the small waiting window around a blocking request: mostrarEspera builds, fills and
 * paints a fresh TviewREST, the caller then does its blocking work, and fecharEspera destroys the
 * window. The news goes through exibirMensagem, which needs only the owner, so it works with or
 * without a wait on screen.
 */
#include "app/view_rest.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/mensagens.h"
#include "ui/moldura_dialogo.h"

namespace talvora::app {

TviewREST::TviewREST(QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  lblMensagem_ = new QLabel("Consumindo API REST", this);
  lblMensagem_->setObjectName("lblMensagem");
  lblMensagem_->setAlignment(Qt::AlignCenter);
  QFont fonte = lblMensagem_->font();
  fonte.setPointSize(14);
  lblMensagem_->setFont(fonte);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblMensagem_);
  setFixedSize(420, 120);
  centralizar(this, nullptr);
}

void TviewREST::setTexto(const QString& texto) { lblMensagem_->setText(texto); }

QString TviewREST::texto() const { return lblMensagem_->text(); }

TelaVersaoQt::TelaVersaoQt(QWidget* owner) : owner_(owner) {}

TelaVersaoQt::~TelaVersaoQt() = default;

void TelaVersaoQt::mostrarEspera(const std::string& texto) {
  espera_ = std::make_unique<TviewREST>(owner_);
  espera_->setTexto(QString::fromStdString(texto));
  espera_->show();
  // The request that follows blocks the main thread: paint the window first.
  espera_->repaint();
  // Lets pending window events through but leaves clicks and keys queued, so the user can start
  // nothing from inside this call.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Deleting the dialog also takes it off the screen; with no wait open this does nothing.
void TelaVersaoQt::fecharEspera() { espera_.reset(); }

void TelaVersaoQt::exibirMensagem(const std::string& texto) {
  app::exibirMensagem(owner_, QString::fromStdString(texto));
}

}  // namespace talvora::app
