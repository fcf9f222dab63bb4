// The messages and questions of the start-up screens go through here, so that
// tests can read and answer them without driving nested modal windows.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace talvora::app {

struct AvisosTelas {
  // exibirMensagem without countdown.
  std::function<void(QWidget*, const QString&)> mensagem;
  // exibirConfirmacao.
  std::function<bool(QWidget*, const QString&)> confirmacao;
};

// The program's dialogs unless a test replaced them.
AvisosTelas& avisosTelas();

void avisar(QWidget* owner, const QString& texto);
bool confirmar(QWidget* owner, const QString& pergunta);

}  // namespace talvora::app
