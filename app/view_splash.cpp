/*
 * Runs the database check behind a modal dialog. Showing the dialog starts a one-second timer; its
 * tick runs the check, warns when the result is bad and closes the dialog. During the check the
 * assistant reports back through update, which moves the bar and the label. abrirSplash ties these
 * together and reads the result once exec returns.
 */
#include "app/view_splash.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "ui/avisos_telas.h"
#include "ui/moldura_dialogo.h"

namespace talvora::app {

TviewSplash::TviewSplash(QWidget* AOwner, std::unique_ptr<iAssistenteDB> assistente)
    : QDialog(AOwner), assistente_(std::move(assistente)), JvThreadTimer1_(newTickTimer()) {
  setObjectName("viewSplash");
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setFixedSize(kLargura, kAltura);
  setWindowOpacity(250.0 / 255.0);
  // The splash's colours are its own: a message raised over it (its child)
  // keeps the message box's, so dark text never lands on light grey in white.
  setStyleSheet("#viewSplash { background: #1f3b57; } #viewSplash > QLabel { color: white; }");

  auto* titulo = new QLabel("TalvoraPDV", this);
  QFont fonte = titulo->font();
  fonte.setPointSize(28);
  fonte.setBold(true);
  titulo->setFont(fonte);
  titulo->setAlignment(Qt::AlignCenter);
  cxProgressBar1_ = new QProgressBar(this);
  cxProgressBar1_->setObjectName("cxProgressBar1");
  cxMensagem_ = new QLabel("Aguarde...", this);
  cxMensagem_->setObjectName("cxMensagem");
  auto* layout = new QVBoxLayout(this);
  layout->addStretch();
  layout->addWidget(titulo);
  layout->addStretch();
  layout->addWidget(cxProgressBar1_);
  layout->addWidget(cxMensagem_);

  if (assistente_) {
    // The callback holds a bare this; the assistant belongs to this dialog.
    assistente_->setProgresso([this](const std::string& v) { update(v); });
    cxProgressBar1_->setMaximum(assistente_->getTotalDeModels());
  }
  centralizar(this, nullptr);
}

TviewSplash::~TviewSplash() {
  if (JvThreadTimer1_) JvThreadTimer1_->stop();
}

void TviewSplash::update(const std::string& Value) {
  if (assistente_) cxProgressBar1_->setValue(assistente_->getIndexProgress());
  cxMensagem_->setText(QString::fromStdString(Value));
  // The check occupies the event loop, so the new bar and text would not be painted without this;
  // user input stays queued.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TviewSplash::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  JvThreadTimer1_->start(1000, [this] { aoTique(); });
}

void TviewSplash::aoTique() {
  // Stopped before the check, because update processes events and a further tick could otherwise
  // enter aoTique again.
  JvThreadTimer1_->stop();
  if (assistente_) {
    try {
      resultado_ = assistente_->analisaBanco(false);
    } catch (const std::exception& e) {
      // A check that cannot finish cannot vouch for the database either.
      avisar(this, QString::fromStdString(e.what()));
      // After an exception the user sees two messages: its text, then kAtualizarBanco.
      resultado_ = false;
    }
  }
  // With no assistant resultado_ keeps its initial true, so nothing is shown. The dialog closes
  // with accept either way; the outcome travels only through resultado().
  if (!resultado_) avisar(this, kAtualizarBanco);
  accept();
}

bool abrirSplash(QWidget* AOwner, std::unique_ptr<iAssistenteDB> assistente) {
  TviewSplash tela(AOwner, std::move(assistente));
  tela.exec();
  return tela.resultado();
}

}  // namespace talvora::app
