#include <gtest/gtest.h>

#include <QAction>

#include "app/view_principal.h"
#include "tests/app/telas/banco_telas.h"

namespace talvora::app::teste {
namespace {

class MenuCadastros : public BancoTelas {};

// Each entry of the main window's menus runs its opener, which shows its
// screen modal; the screen is closed as soon as it shows.
TEST_F(MenuCadastros, CadaEntradaAbreSuaTela) {
  for (const char* coluna : {"PRODUTO", "CLIENTE", "IMPRESSORAS", "CAIXA", "EMPRESA", "CONFIGURACOES"})
    direito(coluna, "1111");
  TviewPrincipal principal;
  const std::pair<const char*, const char*> entradas[] = {
      {"Cadastro de Produto", "talvora::app::TviewProduto"},
      {"Cadastro de Cliente", "talvora::app::TviewCliente"},
      {"Cadastro de Impressoras", "talvora::app::TviewImpressorasComandas"},
      {"Cadastro de Caixa", "talvora::app::TviewCaixa"},
      {"Empresa", "talvora::app::TviewEmpresa"},
      {"Config. Sistema", "talvora::app::TviewConfiguracoes"},
      {"Importações", "talvora::app::TviewImportacoes"},
  };
  for (const auto& [entrada, classe] : entradas) {
    SCOPED_TRACE(entrada);
    QAction* acao = principal.acao(QString::fromUtf8(entrada));
    ASSERT_NE(acao, nullptr);
    bool abriu = false;
    talvora::testing::quandoModal(classe, [&](QWidget* tela) {
      abriu = true;
      tela->close();
    });
    acao->trigger();
    EXPECT_TRUE(abriu);
  }
  EXPECT_TRUE(dialogos_.mensagens.isEmpty()) << dialogos_.mensagens.join("; ").toStdString();

  // The imports are gated by the settings right.
  direito("CONFIGURACOES", "0000");
  principal.acao(QString::fromUtf8("Importações"))->trigger();
  EXPECT_EQ(dialogos_.mensagens, QStringList{kAcessoNaoPermitido});
}

}  // namespace
}  // namespace talvora::app::teste
