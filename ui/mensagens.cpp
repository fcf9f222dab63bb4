/*
 * Each function builds its dialog on the stack and blocks in exec(), so the call returns only
 * after the window has closed.
 */
#include "ui/mensagens.h"

#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include "ui/moldura_dialogo.h"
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
  // The answer comes from the window's own flag, not from the result of exec().
  return tela.resposta();
}

void exibirCaixaMensagem(QWidget* AOwner, const QString& texto, bool erro) {
  QDialog janela(AOwner);
  janela.setObjectName("caixaMensagem");
  const MolduraDialogo moldura = montarMoldura(
      &janela, "TalvoraPDV", erro ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxInformation, texto);
  botaoOK(&janela, moldura, "btnOK");
  moldura.btnSair->setShortcut(Qt::Key_F12);
  ajustarAoTexto(&janela, moldura, QSize(TviewInformacao::kLargura, TviewInformacao::kAltura), AOwner);
  centralizar(&janela, nullptr);
  // A zero timer fires once the event loop of exec() runs, when the window is already shown;
  // raising it before exec() would act on a hidden window.
  QTimer::singleShot(0, &janela, [&janela] { trazerParaFrente(&janela); });
  janela.exec();
}

}  // namespace talvora::app
