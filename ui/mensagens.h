// The program's own messages and yes/no questions, each in a modal window of
// its own that is freed once it closes.
#pragma once

#include <QString>

class QWidget;

namespace talvora::app {

// Shows `AInformacao` until "OK" or "Sair[F12]" is pressed or, with `ATimer`,
// until `ANumTime` seconds have been counted down. `AOwner` may be null.
void exibirMensagem(QWidget* AOwner, const QString& AInformacao, bool ATimer = false, int ANumTime = 5);

// Asks `APergunta`; true only when the user answers "SIM".
bool exibirConfirmacao(QWidget* AOwner, const QString& APergunta);

// The plain message box of the layers without screens (ShowMessage) and of a
// failed start: "TalvoraPDV", the text and "OK", with the error image when
// `erro`. A text from outside (a server's whole page, say) is cut and the
// window fits the screen, as in the program's own messages.
void exibirCaixaMensagem(QWidget* AOwner, const QString& texto, bool erro = false);

}  // namespace talvora::app
