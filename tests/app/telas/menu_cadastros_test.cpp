#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>

#include "app/view_empresa.h"
#include "app/view_principal.h"
#include "app/view_produto.h"
#include "registry/model_caixa.h"
#include "registry/model_empresa.h"
#include "registry/model_produto.h"
#include "tests/app/telas/banco_telas.h"
#include "ui/aberturas.h"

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

// The side menus: a registry opened from the product screen reloads the list
// it fills; the stock report, the payment methods and the fiscal settings go
// through the table of openers, with the screen as owner.
TEST_F(MenuCadastros, MenusLateraisAbremSuasTelas) {
  for (const char* coluna : {"PRODUTO", "UNIDADES", "CAIXA", "EMPRESA"}) direito(coluna, "1111");
  std::vector<QWidget*> donos;
  const auto relatorioAntes = registrarAbridor("abrirRelatorioEstoque", [&](QWidget* w) { donos.push_back(w); });
  const auto formasAntes = registrarAbridor("abrirFormasPagamento", [&](QWidget* w) { donos.push_back(w); });
  const auto configNFeAntes = registrarAbridor("abrirConfigNFe", [&](QWidget* w) { donos.push_back(w); });
  {
    TviewProduto produto(nullptr, &TModelProduto::Classe());
    EXPECT_EQ(filho<QLabel>(&produto, "cbUnidadeRegistros")->text(), "1 registros");
    bool abriu = false;
    talvora::testing::quandoModal("talvora::app::TviewUnidade", [&](QWidget* tela) {
      abriu = true;
      executar("insert into UNIDADES (UNI_NOME, UNI_SIGLA) values ('CAIXA', 'CX')");
      tela->close();
    });
    clicar(&produto, "mnUnidades");
    EXPECT_TRUE(abriu);
    EXPECT_EQ(filho<QLabel>(&produto, "cbUnidadeRegistros")->text(), "2 registros");
    clicar(&produto, "mnRelatorioEstoque");
    ASSERT_EQ(donos.size(), 1u);
    EXPECT_EQ(donos[0], &produto);

    TviewCaixa caixa(nullptr, &TModelCaixa::Classe());
    clicar(&caixa, "mnFormasPagamento");
    ASSERT_EQ(donos.size(), 2u);
    EXPECT_EQ(donos[1], &caixa);

    TviewEmpresa empresa(nullptr, &TModelEmpresa::Classe());
    clicar(&empresa, "mnConfigNFe");
    ASSERT_EQ(donos.size(), 3u);
    EXPECT_EQ(donos[2], &empresa);
  }
  registrarAbridor("abrirRelatorioEstoque", relatorioAntes);
  registrarAbridor("abrirFormasPagamento", formasAntes);
  registrarAbridor("abrirConfigNFe", configNFeAntes);
}

}  // namespace
}  // namespace talvora::app::teste
