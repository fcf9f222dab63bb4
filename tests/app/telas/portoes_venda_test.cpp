// The gates of the two sale screens, driven from the main window's entries
// and tiles: what each refusal says, which session dialogs open, and whether
// the sale screen opens.
#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <string>
#include <vector>

#include "app/controller_views.h"
#include "app/view_principal.h"
#include "platform/datetime.h"
#include "tests/app/telas/banco_telas.h"
#include "ui/aberturas.h"

namespace talvora::app::teste {
namespace {

// Records in telas_ what the gates let through. The retail checkout is replaced by an opener that
// merely notes "varejo", whereas session dialogs and the order screen really show and are closed
// by acionar.
class PortoesVenda : public BancoTelas {
 protected:
  void SetUp() override {
    BancoTelas::SetUp();
    anteriorVarejo_ = registrarAbridor("abrirCaixaVarejo", [this](QWidget*) { telas_.push_back("varejo"); });
  }
  void TearDown() override {
    // The registered lambda captures this fixture. If it stayed registered, a later test that
    // opened the checkout would call into a destroyed object.
    registrarAbridor("abrirCaixaVarejo", anteriorVarejo_);
    BancoTelas::TearDown();
  }

  static void ramo(const char* r) {
    // Clears the settings first, so one row is left and the line of business is unambiguous: "V"
    // for retail, "R" for restaurant.
    executar("delete from CONFIGURACOES");
    executar(std::string("insert into CONFIGURACOES (MODO_VENDA, RAMO_ATUACAO, TAXA_SERVICO) values ('N', '") + r +
             "', 0)");
  }
  static void estacaoCaixa() {
    executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA) values ('Frente', 1, 0, 'ESTACAO')");
  }
  // Status 'A' marks the session as open. The day is compared with the fixed clock, so the
  // argument decides whether it is today's session or one still pending.
  static void sessao(const char* dia) {
    executar(
        "insert into CONTROLE_CAIXA (CONT_STATUS, CONT_VLOR_REFORCO, CONT_VLOR_SANGRIA, CONT_DT_ABERTURA, "
        "CONT_HR_ABERTURA) values ('A', 0, 0, '" +
        std::string(dia) + "', '08:00:00')");
  }

  // Triggers `entrada` (a menu caption, or "tile0"/"tile1"). Every modal
  // window is noted and closed: a session dialog by its page (after closing
  // or opening the session when `agirNoDialogo` says so), the order screen.
  void acionar(TviewPrincipal& principal, const std::string& entrada, bool agirNoDialogo) {
    // Triggering an entry blocks while a modal window is up, so the window has to be handled from
    // inside its own event loop. A timer polls each millisecond and copes with several windows in
    // a row, such as the opening dialog followed by the order screen.
    QTimer vigia;
    vigia.setInterval(1);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      // Ticks also arrive with no modal window, or with one not yet shown or already hidden;
      // noting those would add false entries to telas_.
      if (!modal || !modal->isVisible()) return;
      if (modal->inherits("talvora::sales::TviewControleCaixa")) {
        auto* abas = modal->findChild<QTabWidget*>();
        const QString pagina = abas->tabText(abas->currentIndex()).trimmed();
        telas_.push_back("caixa:" + pagina.toStdString());
        // The session row changes while the dialog is still up, so the gate finds the new state
        // when the dialog returns.
        if (agirNoDialogo && pagina.startsWith("Abertura")) sessao("2024-05-10");
        if (agirNoDialogo && pagina.startsWith("Fechamento")) executar("update CONTROLE_CAIXA set CONT_STATUS = 'F'");
      } else if (modal->inherits("talvora::sales::TviewConsumo")) {
        telas_.push_back("consumo");
      } else {
        telas_.push_back(modal->metaObject()->className());
      }
      modal->close();
    });
    // Must start before the click or trigger below, which returns only after the modal windows are
    // closed.
    vigia.start();
    if (entrada.rfind("tile", 0) == 0)
      principal.findChild<QPushButton*>(QString::fromStdString(entrada))->click();
    else
      principal.acao(QString::fromStdString(entrada))->trigger();
  }

  std::vector<std::string> telas_;
  // Fixes the present at 14:00 on 10 May 2024, so a session of 2024-05-10 is today's and one of
  // 2024-05-09 is overdue.
  FixedClock hoje_{EncodeDateTime(2024, 5, 10, 14, 0, 0)};

 private:
  TAbridorTela anteriorVarejo_;
};

// The refusal keeps its words and says where the line of business is set.
TEST(MensagensRamo, DizemOndeORamoEEscolhido) {
  for (const char* m : {kRamoNaoVarejo, kRamoNaoRestaurante}) {
    const std::string texto = m;
    EXPECT_NE(texto.find("\"Configurações\" → \"Config. Sistema\" → \"1.1 - Ramo de Atuação\""), std::string::npos);
  }
  EXPECT_EQ(std::string(kRamoNaoVarejo).rfind("Ramo de atuação não é VAREJO!\n", 0), 0u);
  EXPECT_EQ(std::string(kRamoNaoRestaurante).rfind("Ramo de atuação não é RESTAURANTE!\n", 0), 0u);
}

// The first case fails on the right and also asks for the restaurant in a retail shop; just the
// access message appears, so the right is checked first. Closing yesterday's session does not
// carry on to the sale, but opening a new one does. The last case shows that retail needs no
// restaurant right.
TEST_F(PortoesVenda, CadaPortaoNaOrdem) {
  struct Caso {
    const char* nome;
    const char* ramo;
    const char* direitoRestaurante;
    const char* direitoVarejo;
    bool caixa;
    const char* sessao;  // opening date of the open session, "" for none
    const char* entrada;
    bool agirNoDialogo;  // closes or opens the session in its dialog
    std::vector<std::string> mensagens;
    std::vector<std::string> telas;
  };
  // clang-format off
  const Caso casos[] = {
      {"sem direito, mesmo no varejo", "V", "0000", "1111", true, "2024-05-10", "Venda Restaurante", false,
       {"Acesso não permitido!"}, {}},
      {"restaurante pedindo varejo", "R", "1111", "1111", true, "2024-05-10", "Venda Varejo", false,
       {kRamoNaoVarejo}, {}},
      {"varejo pedindo o mapa", "V", "1111", "1111", true, "2024-05-10", "tile1", false,
       {kRamoNaoRestaurante}, {}},
      {"estação que não é caixa", "R", "1111", "1111", false, "2024-05-10", "Venda Restaurante", false,
       {"Essa estação não é CAIXA!"}, {}},
      {"sessão de ontem", "R", "1111", "1111", true, "2024-05-09", "Venda Restaurante", false,
       {"Existe um fechamento pendente do dia 09/05/2024"}, {"caixa:Fechamento do Caixa"}},
      {"sessão de ontem, mesmo fechando", "R", "1111", "1111", true, "2024-05-09", "tile1", true,
       {"Existe um fechamento pendente do dia 09/05/2024"}, {"caixa:Fechamento do Caixa"}},
      {"sem sessão, abertura cancelada", "R", "1111", "1111", true, "", "Venda Restaurante", false, {}, {"caixa:Abertura do Caixa"}},
      {"sem sessão, abertura feita", "R", "1111", "1111", true, "", "Venda Restaurante", true, {},
       {"caixa:Abertura do Caixa", "consumo"}},
      {"sessão de hoje, mapa de mesas", "R", "1111", "1111", true, "2024-05-10", "tile1", false, {}, {"consumo"}},
      {"sessão de hoje, varejo pelo menu", "V", "1111", "1111", true, "2024-05-10", "Venda Varejo", false, {},
       {"varejo"}},
      {"sessão de hoje, varejo pelo tile", "V", "0000", "1111", true, "2024-05-10", "tile0", false, {},
       {"varejo"}},
  };
  // clang-format on
  TviewPrincipal principal;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The main window is shared by the cases, but the database state is rebuilt for each. A
    // session left from the previous case would turn "no session" into an open one.
    executar("delete from CONTROLE_CAIXA");
    executar("delete from CAIXA");
    ramo(c.ramo);
    direito("VENDA_RESTAURANTE", c.direitoRestaurante);
    direito("VENDA_VAREJO", c.direitoVarejo);
    if (c.caixa) estacaoCaixa();
    // An empty date means no row is inserted at all, which is the state that brings up the opening
    // dialog.
    if (*c.sessao) sessao(c.sessao);
    telas_.clear();
    dialogos_.mensagens.clear();
    acionar(principal, c.entrada, c.agirNoDialogo);
    std::vector<std::string> mensagens;
    for (const QString& m : dialogos_.mensagens) mensagens.push_back(m.toStdString());
    // Both lists are compared whole and in order, so an extra refusal or an unexpected window
    // fails the case as much as an absent one.
    EXPECT_EQ(mensagens, c.mensagens);
    EXPECT_EQ(telas_, c.telas);
  }
}

// The tables dialog opens for any user who logged in, whatever the profile.
TEST_F(PortoesVenda, CadastroDeMesasSemDireito) {
  // The three rights are denied explicitly, so the dialog cannot be opening thanks to one the
  // fixture granted.
  for (const char* coluna : {"VENDA_RESTAURANTE", "VENDA_VAREJO", "CONFIGURACOES"}) direito(coluna, "0000");
  TviewPrincipal principal;
  bool abriu = false;
  talvora::testing::quandoModal("talvora::sales::TviewMesas", [&](QWidget* tela) {
    abriu = true;
    tela->close();
  });
  principal.acao("Cadastro de Mesas")->trigger();
  EXPECT_TRUE(abriu);
  EXPECT_TRUE(dialogos_.mensagens.isEmpty());
}

// Past the gates, the program's own opener shows the checkout.
TEST_F(PortoesVenda, VarejoAbreOCaixaDoPrograma) {
  // Puts the program's own openers over the recorder that SetUp registered; TearDown still
  // restores the earlier retail opener.
  registrarAbridores();
  direito("VENDA_VAREJO", "1111");
  ramo("V");
  estacaoCaixa();
  // Together with the right, the line of business and the station above, a session dated today
  // lets the sale through with no dialog in between.
  sessao("2024-05-10");
  TviewPrincipal principal;
  bool abriu = false;
  talvora::testing::quandoModal("talvora::sales::TviewCaixaVarejo", [&](QWidget* tela) {
    abriu = true;
    tela->close();
  });
  principal.acao("Venda Varejo")->trigger();
  EXPECT_TRUE(abriu);
  EXPECT_TRUE(dialogos_.mensagens.isEmpty()) << dialogos_.mensagens.join(" | ").toStdString();
}

}  // namespace
}  // namespace talvora::app::teste
