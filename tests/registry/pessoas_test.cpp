/*
 * Runs the state and municipality imports, the rules that the NCM and product imports share with
 * them, and the customer and seller models. An import receives the file as lines, header first,
 * and either stores the usable ones or throws EImportacao with the line and the reason. Refusal
 * has to come before any change, above all when the file replaces the current list, so the tests
 * compare the tables before and after. States come before municipalities, because a municipality
 * is accepted only when its state is in UF.
 */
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

// Creates the two place tables; a test that also imports NCM codes adds that table itself.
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
  // Key 2 belongs to the second state stored, which also shows that skipped lines use up no key.
  TModelUF lida(2);
  EXPECT_EQ(lida.UF_DESCRICAO, "PARÁ");
  EXPECT_EQ(lida.UF_SIGLA, "PA");
}

TEST_F(Lugares, ABadLineRefusesTheWholeFileNamingTheLineAndWhy) {
  // One character more than the 50 the name may have.
  const std::string nome51(51, 'A');
  const struct {
    const char* nome;
    // Chooses both the import to run and the table to count.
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
  // With states 35 and 33 stored, the municipality lines are refused for the fault under test and
  // not for an unknown state.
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
      // The import sees only lines, so the caller supplies the file name when it builds the
      // message.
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
  // About a million characters, to show that the message quotes only the start of a line.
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
      // With no line to name, the message goes straight from the file to the reason.
      if (c.linha == 0) {
        EXPECT_EQ(e.mensagem("x.txt"), "Arquivo \"x.txt\" recusado: " + e.motivo());
      }
    }
  }
  // Counts cannot be negative, so a sum of 0 means that all three tables are empty.
  EXPECT_EQ(contar("UF") + contar("MUNICIPIOS") + contar("NCM"), 0);

  const TResultadoImportacao r =
      TModelUF().ImportarUFs({"UF|NOME|IBGE", "SP|São Paulo|35", " ", "RJ", "|Minas|31", "PA|Pará|15"});
  EXPECT_EQ(r.gravados, 2u);
  EXPECT_EQ(r.ignoradas, 2u) << "the blank line is not counted";
  EXPECT_EQ(r.primeiraIgnorada, 4u);
  EXPECT_EQ(contar("UF"), 2);
}

// A file that gives a code twice, or a value the database's Windows-1252
// columns cannot hold as given (it would be stored with "?" in its place), is
// refused naming the line, the field, the other line or the character, before
// the list it replaces is cleared.
TEST_F(Lugares, ACodeTwiceOrACharacterTheDatabaseCannotHoldRefusesTheFile) {
  criarTabela(TModelNCM::Classe());
  // Besides giving the municipality codes their states, these rows keep the lists compared below
  // from being null.
  executarSQL("insert into UF (UF_SIGLA, UF_DESCRICAO, UF_IBGE) values ('SP', 'SÃO PAULO', 35)");
  executarSQL("insert into UF (UF_SIGLA, UF_DESCRICAO, UF_IBGE) values ('RJ', 'RIO DE JANEIRO', 33)");
  executarSQL("insert into MUNICIPIOS (MUN_IBGE, MUN_DESCRICAO) values ('3550308', 'SÃO PAULO')");
  // The final true asks for the current list to be replaced, the case where a late refusal would
  // lose data.
  const auto uf = [](const auto& l) { TModelUF().ImportarUFs(l, {}, true); };
  const auto municipios = [](const auto& l) { TModelMunicipios().ImportarMunicipios(l, {}, true); };
  // The whole text is compared, which also fixes the wording for one or several characters. In the
  // second case "sp" clashes with "SP" because abbreviations are compared after upper-casing.
  const struct {
    const char* nome;
    std::function<void(const std::vector<std::string>&)> importar;
    std::vector<std::string> linhas;
    std::string recusa;
  } casos[] = {
      {"a state's code twice",
       uf,
       {"UF|NOME|IBGE", "SP|São Paulo|35", "RJ|Rio|33", "MG|Minas|35"},
       "Linha 4: o campo 3 (código IBGE) \"35\" já está na linha 2; deixe só uma das duas linhas."},
      {"a state's abbreviation twice, in another case",
       uf,
       {"UF|NOME|IBGE", "SP|São Paulo|35", "sp|Sampa|36"},
       "Linha 3: o campo 1 (sigla) \"SP\" já está na linha 2; deixe só uma das duas linhas."},
      {"a municipality's code twice",
       municipios,
       {"IBGE|NOME", "3550308|São Paulo", "3304557|Rio", "3550308|Sampa"},
       "Linha 4: o campo 1 (código IBGE) \"3550308\" já está na linha 2; deixe só uma das duas linhas."},
      {"an emoji in a municipality's name",
       municipios,
       {"IBGE|NOME", "3304557|Rio", "3550308|São Paulo \U0001F600"},
       "Linha 3: o campo 2 (nome) tem um caractere que o banco de dados não guarda: \U0001F600. Troque-o no arquivo e "
       "importe-o de novo."},
      {"an invisible character in a state's name",
       uf,
       {"UF|NOME|IBGE", "SP|São\u200BPaulo|35"},
       "Linha 2: o campo 2 (nome) tem um caractere que o banco de dados não guarda: um caractere invisível (U+200B). "
       "Troque-o no arquivo e importe-o de novo."},
      {"emoji in a product's name",
       [](const auto& l) { TModelProduto().ImportarProdutos(l); },
       {"cabecalho", "789|AGUA \U0001F4A7\U0001F30A|1|2|1|UN|BEBIDAS|18||1"},
       "Linha 2: o campo 2 tem caracteres que o banco de dados não guarda: \U0001F4A7 \U0001F30A. Troque-os no arquivo "
       "e importe-o de novo."},
      {"an emoji in an NCM's description",
       [](const auto& l) { TModelNCM().importarNCM(l); },
       {"CODIGO|DESCRICAO", "01012100|Cavalos \U0001F40E"},
       "Linha 2: o campo 2 tem um caractere que o banco de dados não guarda: \U0001F40E. Troque-o no arquivo e "
       "importe-o de novo."},
  };
  // Puts the contents of both place tables and the number of NCM rows into one string.
  // RDB$DATABASE is Firebird's system table with a single row, so the query gives one result.
  const auto listas = [this] {
    return valor(
        "select (select list(UF_SIGLA || UF_IBGE || UF_DESCRICAO) from UF) || '/' || "
        "(select list(MUN_IBGE || MUN_DESCRICAO) from MUNICIPIOS) || '/' || "
        "(select count(*) from NCM) from RDB$DATABASE");
  };
  // Taken once and compared after every case, so a change made by any of them shows up.
  const std::string antes = listas();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    try {
      c.importar(c.linhas);
      ADD_FAILURE() << "imported";
    } catch (const EImportacao& e) {
      EXPECT_EQ(e.what(), c.recusa);
    }
    EXPECT_EQ(listas(), antes) << "nothing replaced, nothing stored";
  }
}

TEST_F(Lugares, MunicipalityImportKeepsTheCodeAsText) {
  // Codes 3550308 and 1100015 start with the state's IBGE code, so 35 and 11 must be stored first.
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
  // Campinas alone would have been accepted, but Brasília's state is missing, so the file fails as
  // a whole and the two old rows stay.
  EXPECT_EQ(contar("MUNICIPIOS"), 2);
  m.ImportarMunicipios({"IBGE|NOME", "3509502|Campinas"}, {}, true);
  // The same line passes on its own, and now the former rows are gone.
  EXPECT_EQ(valor("select list(MUN_IBGE) from MUNICIPIOS"), "3509502");
}

// Uses the base fixture directly, so the test creates its own table.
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
  // A key without a row gives an object with key 0 rather than an exception.
  EXPECT_EQ(TModelCliente(99).CLI_ID, 0);

  // The column stores a position from 0 and the getter translates it: 0, 1 and 2 become 1, 2 and
  // 9, and any value outside them, such as 3 or -1, becomes 0.
  const std::pair<int, int> indicadores[] = {{0, 1}, {1, 2}, {2, 9}, {3, 0}, {-1, 0}};
  for (auto [guardado, codigo] : indicadores) {
    // Set only in memory; the getter works from the field, so nothing has to be stored between
    // cases.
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
  // The result stands on its first record without a move, so this is the seller with the lowest
  // key.
  EXPECT_EQ(r.qryReturn->fieldByName("VENDEDOR_NOME").asString(), "ANA");
}

}  // namespace
}  // namespace talvora::app::teste
