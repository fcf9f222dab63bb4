/*
 * Checks the session controller: which rights a code grants, how the station is found, and what is
 * read again on later access. The controller is a single shared object; GetInstance builds it from
 * the host's name and address, and a later call returns the same object after identifying the
 * station and reading the settings again, while the company is kept. The logged-in user is set on
 * it, and rights come from that user's profile, one column per function.
 */
#include <gtest/gtest.h>

#include "registry/controller_brivel.h"
#include "tests/registry/banco_registros.h"

namespace talvora::app::teste {
namespace {

TEST(Permissoes, EachPositionGrantsItsOwnRight) {
  struct Caso {
    const char* codigo;
    bool incluir, acessar, editar, deletar;
  };
  // Positions stand for include, access, edit and delete, in that order. Only the character 1
  // grants, and a missing position denies: "S1X1" allows access and delete, "11" stops after
  // access.
  const Caso casos[] = {
      {"1111", true, true, true, true},  {"0000", false, false, false, false}, {"0100", false, true, false, false},
      {"1011", true, false, true, true}, {"", false, false, false, false},     {"1", true, false, false, false},
      {"11", true, true, false, false},  {"111", true, true, true, false},     {"S1X1", false, true, false, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string("code \"") + c.codigo + "\"");
    EXPECT_EQ(TControllerBrivel::usuarioPodeIncluir(c.codigo), c.incluir);
    EXPECT_EQ(TControllerBrivel::usuarioPodeAcessar(c.codigo), c.acessar);
    EXPECT_EQ(TControllerBrivel::usuarioPodeEditar(c.codigo), c.editar);
    EXPECT_EQ(TControllerBrivel::usuarioPodeDeletar(c.codigo), c.deletar);
  }
}

class Sessao : public BancoRegistros {
 protected:
  void SetUp() override {
    BancoRegistros::SetUp();
    for (const auto* c : {&TModelCaixa::Classe(), &TModelImpressoras::Classe(), &TModelConfiguracoes::Classe(),
                          &TModelEmpresa::Classe()})
      criarTabela(*c);
    // Station 1 is found by address and has printer 3, station 2 by a name with an apostrophe and
    // has no printer, and station 4 names printer 99, which has no row.
    executarSQL("insert into IMPRESSORAS (IMP_ID, IMP_NOME) values (3, 'Cozinha')");
    executarSQL("insert into CAIXA (ID, NOMECX, IPCAIXA, IMPRESSORA) values (1, 'Frente', '192.168.0.10', 3)");
    executarSQL("insert into CAIXA (ID, NOMECX, IPCAIXA, IMPRESSORA) values (2, 'Fundos', 'PDV-D''OURO', 0)");
    executarSQL("insert into CAIXA (ID, NOMECX, IPCAIXA, IMPRESSORA) values (4, 'Varanda', '10.0.0.4', 99)");
  }

  // The old instance must be destroyed first, or GetInstance would return it and ignore the new
  // host. A reference from an earlier call is invalid after this.
  static TControllerBrivel& sessao(const std::string& nome, const std::string& ip) {
    TControllerBrivel::DestroyInstance();
    return TControllerBrivel::GetInstance(std::make_unique<FixedHostInfo>(nome, ip));
  }
};

TEST_F(Sessao, StationFoundByIpAddressOrComputerName) {
  struct Caso {
    const char* nome;
    std::string computador, ip;
    bool caixa;
    int numero;
    bool impressora;
    int codigoImpressora;
  };
  // In the third case hasImpressora() is true yet the code is 0, since the first follows the
  // number in the station's row and the second the printer actually loaded. The last two names,
  // one too long for the column and one with quotes, must simply find no station.
  const Caso casos[] = {
      {"by IP, with its printer", "QUALQUER", "192.168.0.10", true, 1, true, 3},
      {"by a name with a quote, no printer", "PDV-D'OURO", "172.16.0.1", true, 2, false, 0},
      {"printer number without a row", "X", "10.0.0.4", true, 4, true, 0},
      {"unknown computer", "OUTRO", "172.16.0.2", false, 0, false, 0},
      {"name longer than the column", std::string(60, 'N'), "172.16.0.3", false, 0, false, 0},
      {"quote only in the name", "' or '1'='1", "172.16.0.4", false, 0, false, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TControllerBrivel& s = sessao(c.computador, c.ip);
    ASSERT_EQ(s.isCaixa(), c.caixa);
    EXPECT_EQ(s.getNumeroCaixa(), c.numero);
    EXPECT_EQ(s.hasImpressora(), c.impressora);
    EXPECT_EQ(s.getCodigoImpressora(), c.codigoImpressora);
  }
  EXPECT_EQ(sessao("PDV-D'OURO", "").getNomeCaixa(), "Fundos");
}

TEST_F(Sessao, EveryAccessIdentifiesTheStationAndReadsTheSettingsAgainButNotTheCompany) {
  executarSQL("insert into EMPRESA (ID, RAZAO) values (1, 'Bar do Zé')");
  executarSQL("insert into CONFIGURACOES (RAMO_ATUACAO, MODO_VENDA) values ('R', 'F')");
  TControllerBrivel& s = sessao("PDV", "192.168.0.10");
  EXPECT_EQ(s.getConfigRamoAtuacao(), TRamoAtuacao::RAMO_RESTAURANTE);
  EXPECT_EQ(s.getConfigModoVenda(), TModoVenda::FISCAL);
  EXPECT_EQ(s.getEmpresa().RAZAO, "Bar do Zé");

  // All three sources change behind the controller's back; the next GetInstance() call shows which
  // of them it reads again.
  executarSQL("update CONFIGURACOES set RAMO_ATUACAO = 'V'");
  executarSQL("update EMPRESA set RAZAO = 'Outra'");
  executarSQL("delete from CAIXA where ID = 1");
  TControllerBrivel& again = TControllerBrivel::GetInstance();
  // Same object, so whoever still holds s sees the refreshed station and settings as well.
  EXPECT_EQ(&again, &s);
  EXPECT_EQ(again.getConfigRamoAtuacao(), TRamoAtuacao::RAMO_VAREJO);
  EXPECT_EQ(again.getEmpresa().RAZAO, "Bar do Zé") << "the company is read once";
  EXPECT_FALSE(again.isCaixa());
  EXPECT_FALSE(again.hasImpressora()) << "the printer of the deleted station goes with it";
}

TEST_F(Sessao, LoggedInUserRightsComeFromTheProfileColumn) {
  criarTabela(TModelUsuario::Classe());
  criarTabela(TModelPerfilAcesso::Classe());
  executarSQL("insert into PERFIL_ACESSO (ID, DESCRICAO, VENDA_VAREJO, PRODUTO) values (5, 'Caixa', '1111', '0100')");
  // The user needs no row of its own here: the key in USU_PERFIL is enough to load the profile.
  auto usuario = std::make_shared<TModelUsuario>();
  usuario->USU_PERFIL = 5;
  TControllerBrivel& s = sessao("PDV", "192.168.0.10");
  EXPECT_EQ(s.getUsuario(), nullptr);
  s.setUsuario(usuario);

  TModelPerfilAcesso& perfil = s.getUsuario()->getPerfil();
  // The code is looked up by column name. A misspelt or differently cased name gives an empty text
  // and no error, so a typing mistake shows up as a denied right.
  EXPECT_EQ(perfil.getPropertyByName("VENDA_VAREJO"), "1111");
  EXPECT_EQ(perfil.getPropertyByName("venda_varejo"), "") << "names compare exactly";
  EXPECT_EQ(perfil.getPropertyByName("NAO_EXISTE"), "");
  EXPECT_EQ(perfil.getPropertyByName("DESCRICAO"), "Caixa");
  EXPECT_TRUE(s.usuarioPodeAcessar(perfil.getPropertyByName("PRODUTO")));
  EXPECT_FALSE(s.usuarioPodeEditar(perfil.getPropertyByName("PRODUTO")));
  EXPECT_FALSE(s.usuarioPodeAcessar(perfil.getPropertyByName("CAIXA"))) << "an empty code denies";

  // Changed while the user is logged in: the new rights apply from the next getPerfil() call,
  // without a new login.
  executarSQL("update PERFIL_ACESSO set PRODUTO = '1111' where ID = 5");
  EXPECT_EQ(usuario->getPerfil().getPropertyByName("PRODUTO"), "1111") << "each call loads the profile again";
}

}  // namespace
}  // namespace talvora::app::teste
