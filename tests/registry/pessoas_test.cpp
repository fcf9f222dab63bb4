#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "platform/errors.h"
#include "registry/importacao.h"
#include "registry/model_catalogo.h"
#include "registry/model_lugares.h"
#include "registry/model_produto.h"
#include "registry/model_pessoas.h"
#include "tests/registry/banco_registros.h"

namespace talvora::app::teste {
namespace {

class Lugares : public BancoRegistros {
 protected:
  void SetUp() override {
    BancoRegistros::SetUp();
    criarTabela(TModelUF::Classe());
    criarTabela(TModelMunicipios::Classe());
  }
};

TEST_F(Lugares, StateImportUpperCasesAccentedNames) {
  TModelUF uf;
  uf.ImportarUFs(fixture("ufs.txt"));
  EXPECT_EQ(contar("UF"), 2) << "the header and the line without an abbreviation are not imported";
  EXPECT_EQ(valor("select UF_SIGLA || '/' || UF_DESCRICAO || '/' || UF_IBGE from UF where UF_IBGE = 35"),
            "SP/SÃO PAULO/35");
  TModelUF lida(2);
  EXPECT_EQ(lida.UF_DESCRICAO, "PARÁ");
  EXPECT_EQ(lida.UF_SIGLA, "PA");
}

TEST_F(Lugares, ABadLineRefusesTheWholeFileNamingTheLineAndWhy) {
  const std::string nome51(51, 'A');
  const struct {
    const char* nome;
    bool uf;
    std::vector<std::string> linhas;
    size_t linha;
    const char* motivo;
  } casos[] = {
      {"code not a number", true, {"UF|NOME|IBGE", "SP|São Paulo|35", "RJ|Rio de Janeiro|RJ"}, 3, "não é um número inteiro"},
      {"code above the integer range", true, {"UF|NOME|IBGE", "MG|Minas|31", "SP|São Paulo|4294967331"}, 3,
       "fora do intervalo"},
      {"code below the integer range", true, {"UF|NOME|IBGE", "SP|São Paulo|-2147483649"}, 2, "fora do intervalo"},
      {"empty code", true, {"UF|NOME|IBGE", "SP|São Paulo"}, 2, "não é um número inteiro"},
      {"abbreviation too long", true, {"UF|NOME|IBGE", "SPX|São Paulo|35"}, 2, "o campo 1 (sigla) tem 3 caracteres"},
      {"municipality name too long", false, {"IBGE|NOME", "3550308|Um", "|sem código", "3304557|" + nome51}, 4,
       "o campo 2 (nome) tem 51 caracteres, o máximo é 50"},
      {"municipality code too long", false, {"IBGE|NOME", std::string(21, '1') + "|Um"}, 2, "o campo 1"},
  };
  executarSQL("insert into UF (UF_SIGLA, UF_DESCRICAO, UF_IBGE) values ('SP', 'SÃO PAULO', 35)");
  executarSQL("insert into UF (UF_SIGLA, UF_DESCRICAO, UF_IBGE) values ('RJ', 'RIO DE JANEIRO', 33)");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const int antes = contar(c.uf ? "UF" : "MUNICIPIOS");
    try {
      c.uf ? TModelUF().ImportarUFs(c.linhas) : TModelMunicipios().ImportarMunicipios(c.linhas);
      ADD_FAILURE() << "imported";
    } catch (const EImportacao& e) {
      EXPECT_EQ(e.linha(), c.linha);
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.motivo));
      EXPECT_THAT(e.mensagem("tab_uf.txt"), ::testing::StartsWith("Arquivo \"tab_uf.txt\" recusado, linha "));
    }
    EXPECT_EQ(contar(c.uf ? "UF" : "MUNICIPIOS"), antes) << "nothing of a refused file is stored";
  }
}

// Every import of a place, product or NCM list refuses a file where no line
// gives a row (the screens clear the place tables for it), naming its first
// skipped line quoted short, or the whole file when it has no data line.
TEST_F(Lugares, AFileWithNoUsableLineIsRefusedAtItsFirstSkippedLine) {
  criarTabela(TModelNCM::Classe());
  const std::string longa(1 << 20, 'X');
  const struct {
    const char* nome;
    std::function<void(const std::vector<std::string>&)> importar;
    std::vector<std::string> linhas;
    size_t linha;
  } casos[] = {
      {"states with \";\"", [](const auto& l) { TModelUF().ImportarUFs(l); }, {"UF;NOME;IBGE", "", "SP;São Paulo;35"}, 3},
      {"states, header only", [](const auto& l) { TModelUF().ImportarUFs(l); }, {"UF|NOME|IBGE"}, 0},
      {"municipalities, one long line", [](const auto& l) { TModelMunicipios().ImportarMunicipios(l); },
       {"IBGE|NOME", longa}, 2},
      {"municipalities, empty", [](const auto& l) { TModelMunicipios().ImportarMunicipios(l); }, {}, 0},
      {"NCM with tabs", [](const auto& l) { TModelNCM().importarNCM(l); }, {"CODIGO|DESCRICAO", "0101\tCavalos"}, 2},
      {"products without the group", [](const auto& l) { TModelProduto().ImportarProdutos(l); },
       {"cabecalho", "789|AGUA|1|2|1|UN||18||1"}, 2},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    try {
      c.importar(c.linhas);
      ADD_FAILURE() << "imported";
    } catch (const EImportacao& e) {
      EXPECT_EQ(e.linha(), c.linha);
      EXPECT_LT(std::string(e.what()).size(), 200u) << "a long line is quoted cut short";
      if (c.linha == 0) {
        EXPECT_EQ(e.mensagem("x.txt"), "Arquivo \"x.txt\" recusado: " + e.motivo());
      }
    }
  }
  EXPECT_EQ(contar("UF") + contar("MUNICIPIOS") + contar("NCM"), 0);

  const TResultadoImportacao r =
      TModelUF().ImportarUFs({"UF|NOME|IBGE", "SP|São Paulo|35", " ", "RJ", "|Minas|31", "PA|Pará|15"});
  EXPECT_EQ(r.gravados, 2u);
  EXPECT_EQ(r.ignoradas, 2u) << "the blank line is not counted";
  EXPECT_EQ(r.primeiraIgnorada, 4u);
  EXPECT_EQ(contar("UF"), 2);
}

TEST_F(Lugares, MunicipalityImportKeepsTheCodeAsText) {
  TModelUF().ImportarUFs({"SIGLA|NOME|IBGE", "SP|São Paulo|35", "RO|Rondônia|11"});
  TModelMunicipios m;
  m.ImportarMunicipios({"IBGE|NOME", "3550308|São Paulo", "1100015|Alta Floresta d'Oeste", "|Sem código"});
  EXPECT_EQ(contar("MUNICIPIOS"), 2);
  TModelMunicipios sp(1);
  EXPECT_EQ(sp.MUN_IBGE, "3550308");
  EXPECT_EQ(sp.MUN_DESCRICAO, "SÃO PAULO");
  EXPECT_EQ(TModelMunicipios(2).MUN_IBGE + " " + TModelMunicipios(2).MUN_DESCRICAO, "1100015 ALTA FLORESTA D'OESTE");

  // Replacing the list: the old rows go only with a file that passed whole.
  EXPECT_THROW(m.ImportarMunicipios({"IBGE|NOME", "3509502|Campinas", "5300108|Brasília"}, {}, true), EImportacao)
      << "no state 53 here";
  EXPECT_EQ(contar("MUNICIPIOS"), 2);
  m.ImportarMunicipios({"IBGE|NOME", "3509502|Campinas"}, {}, true);
  EXPECT_EQ(valor("select list(MUN_IBGE) from MUNICIPIOS"), "3509502");
}

TEST_F(BancoRegistros, CustomerStoresItsOwnAndThePersonColumns) {
  criarTabela(TModelCliente::Classe());
  TModelCliente c;
  c.NOME = "JOSÉ D'ÁVILA";
  c.CPF = "12345678909";
  c.INDICADOR_IE = 2;
  c.MUNICIPIO = "SÃO PAULO";
  ASSERT_TRUE(c._insert());
  TModelCliente lido(1);
  EXPECT_EQ(lido.NOME, "JOSÉ D'ÁVILA");
  EXPECT_EQ(lido.MUNICIPIO, "SÃO PAULO");
  EXPECT_EQ(lido.getIndicadorIE(), 9);
  EXPECT_EQ(TModelCliente(99).CLI_ID, 0);

  const std::pair<int, int> indicadores[] = {{0, 1}, {1, 2}, {2, 9}, {3, 0}, {-1, 0}};
  for (auto [guardado, codigo] : indicadores) {
    lido.INDICADOR_IE = guardado;
    EXPECT_EQ(lido.getIndicadorIE(), codigo) << "stored " << guardado;
  }
}

TEST_F(BancoRegistros, SellersListInKeyOrder) {
  criarTabela(TModelVendedor::Classe());
  for (auto nome : {"ANA", "BIA"}) {
    TModelVendedor v;
    v.VENDEDOR_NOME = nome;
    ASSERT_TRUE(v._insert());
  }
  auto r = TModelVendedor::getListaVendedores();
  ASSERT_EQ(r.rowReturn, 2);
  EXPECT_EQ(r.qryReturn->fieldByName("VENDEDOR_NOME").asString(), "ANA");
}

}  // namespace
}  // namespace talvora::app::teste
