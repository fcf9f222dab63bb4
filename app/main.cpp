// The Talvora program: the main window runs the start-up (database, schema
// check, login, version check) and, when it ends well, the message loop runs.
#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/controller_views.h"
#include "app/encerramento_sinal.h"
#include "app/formularios_programa.h"
#include "app/inicializacao.h"
#include "app/proposta_pdf.h"
#include "app/view_principal.h"
#include "fiscal/issue/controller_orva.h"
#include "fiscal/issue/layouts/orva_nfe_danfce_fortes.h"
#include "fiscal/issue/layouts/orva_nfe_danfe_rl.h"
#include "persistence/facade.h"
#include "platform/alocador.h"
#include "platform/paths.h"
#include "platform/show_message.h"
#include "registry/aviso.h"
#include "sales/tickets_40col.h"
#include "sales/views/relatorios_estoque_caixa.h"
#include "ui/mensagens.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s\n", TALVORA_VERSION);
    return 0;
  }
  talvora::reterMemoriaLiberada();
  QApplication app(argc, argv);
  // Qt takes the desktop's locale for the whole process; under pt_BR the C
  // library would then read and write "3,5" where the databases, the fiscal
  // documents and the files of the program hold "3.5". Numbers keep the
  // program's own formats; the rest of the desktop's locale stays.
  std::setlocale(LC_NUMERIC, "C");
  // The dialogs Qt draws itself (files, printing) in the desktop's language.
  talvora::app::instalarTraducoesQt();
  // Before the first connection: the database's client library installs its
  // own handlers then, in front of the program's.
  talvora::app::instalarEncerramentoPorSinal();
  talvora::SetShowMessageHandler(
      [](const std::string& texto) { talvora::app::exibirCaixaMensagem(nullptr, QString::fromStdString(texto)); });
  // The models' messages show in the program's information window, counting down when they ask for it.
  talvora::app::SetAvisoHandler([](const std::string& texto, int segundos) {
    talvora::app::exibirMensagem(nullptr, QString::fromStdString(texto), segundos > 0, segundos);
  });

  talvora::app::TviewPrincipal principal;
  try {
    // A signal during the start-up ends its windows: the program ends there.
    if (!principal.iniciar() || talvora::app::encerramentoPedido()) {
      talvora::persistence::fecharConexao();
      return 0;
    }
  } catch (const std::exception& e) {
    // What the start-up does not handle itself (the user list unreadable, say).
    talvora::app::exibirCaixaMensagem(nullptr, QString::fromUtf8(e.what()), true);
    talvora::persistence::fecharConexao();
    return 1;
  }
  // The screens of the lower targets reach the program's openers through the table.
  talvora::app::registrarAbridores();
  talvora::app::instalarPropostaPdf();
  talvora::sales::instalarTicketsControleCaixa();
  talvora::sales::instalarRelatorioFechamentoCX();
  // The sale issues its NFC-e through the fiscal integration, which prints the
  // DANFCE on the station's roll printer and the NF-e's DANFE on A4.
  talvora::fiscal::instalarControllerOrva();
  talvora::fiscal::SetFabricasDANFE(
      {[] { return talvora::fiscal::CriarImpressoraDANFe(talvora::talvoraPath("ArquivosXML/PDF").string()); },
       [] { return std::make_unique<talvora::fiscal::TOrvaNFeDANFCeFortes>(); }});
  const talvora::app::FormulariosPrograma formularios = talvora::app::criarFormulariosPrograma();
  principal.mostrarMaximizada();
  const int resultado = app.exec();
  // Asked to end by a signal: the windows' loops have ended, the main window
  // closes as "Sair" closes it once answered.
  if (talvora::app::encerramentoPedido()) principal.encerrar();
  return resultado;
}
