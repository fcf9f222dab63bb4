#include "ui/mensagens.h"

#include "ui/view_confirmacao.h"
#include "ui/view_informacao.h"

namespace talvora::app {

void exibirMensagem(QWidget* AOwner, const QString& AInformacao, bool ATimer, int ANumTime) {
  TviewInformacao tela(AOwner, AInformacao, ATimer, ANumTime);
  tela.exec();
}

bool exibirConfirmacao(QWidget* AOwner, const QString& APergunta) {
  TviewConfirmacao tela(AOwner, APergunta);
  tela.exec();
  return tela.resposta();
}

}  // namespace talvora::app
