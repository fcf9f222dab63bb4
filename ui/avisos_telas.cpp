/*
 * Passes messages and questions to a replacement function when one is set, and to the program's
 * own dialogs while that function is empty.
 */
#include "ui/avisos_telas.h"

#include "ui/mensagens.h"

namespace talvora::app {

AvisosTelas& avisosTelas() {
  static AvisosTelas avisos;
  return avisos;
}

void avisar(QWidget* owner, const QString& texto) {
  if (avisosTelas().mensagem)
    avisosTelas().mensagem(owner, texto);
  else
    exibirMensagem(owner, texto);
}

bool confirmar(QWidget* owner, const QString& pergunta) {
  if (avisosTelas().confirmacao) return avisosTelas().confirmacao(owner, pergunta);
  return exibirConfirmacao(owner, pergunta);
}

}  // namespace talvora::app
