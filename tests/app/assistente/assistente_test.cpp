// The schema check and repair against real embedded databases, and the first
// data of a new database.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text.h"
#include "registry/model_lugares.h"
#include "registry/model_usuario.h"
#include "sales/model_mesa.h"
#include "tests/app/assistente/banco_assistente.h"

namespace talvora::app::teste {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using Assistente = BancoAssistente;

// Keeps the order of modelosDoSistema, which the tests below take as the order of the check: a
// table's position here is the progress index expected when the check stops at it.
std::vector<std::string> tabelasDoSistema() {
  std::vector<std::string> nomes;
  for (const auto* c : TControllerAssistenteDB::modelosDoSistema()) nomes.push_back(c->nomeTabela());
  return nomes;
}

// Goes from no file at all to a database with its first data, then reads back each kind of row the
// load promises in its progress lines.
TEST_F(Assistente, NovoBancoRecebeEsquemaEPrimeirosDados) {
  // The connection settings name a file that does not exist yet, so only criarDB can have made the
  // database used below.
  escreverConexao(fb_.file());
  ASSERT_FALSE(std::filesystem::exists(fb_.file()));
  auto a = assistente();
  ASSERT_TRUE(a->criarDB(fb_.file()));
  // The assistant of the maintenance screen was created before the database existed.
  a = assistente();
  a->popularBancoVazio();
  // After a full pass the progress index equals the total of models. A check that stops early
  // leaves it at the position of the failing table, as the Reparo cases show.
  EXPECT_EQ(a->getIndexProgress(), 36);
  EXPECT_EQ(a->getTotalDeModels(), 36);
  // Takes just the last 11 lines, as the lines before them depend on the list of tables. The order
  // matters: the schema is verified first, and the states are loaded before the municipalities.
  EXPECT_THAT(
      std::vector<std::string>(progresso_.end() - 11, progresso_.end()),
      ElementsAre("Verificação concluida com sucesso!", "**********POPULANDO BANCO DE DADOS**********",
                  ">> PERFIL DE ACESSO criado com sucesso!", ">> USUARIO \"USER\" criado com sucesso!",
                  ">> UNIDADE criada com sucesso!", ">> PIS ISENTO criado com sucesso!",
                  ">> COFINS ISENTO criado com sucesso!", ">> FORMAS DE PAGAMENTO criadas com sucesso!",
                  "Importação das UFs concluída com sucesso!", "Importação dos MUNICIPIOS concluída com sucesso!",
                  "Criação do banco de dados concluida com sucesso!"));

  // Cleared so that back() below can only come from this second run, a plain check of the database
  // just made.
  progresso_.clear();
  EXPECT_TRUE(assistente()->analisaBanco(false));
  EXPECT_EQ(progresso_.back(), "Verificação concluida com sucesso!");

  // The inner select sorts the rows before list() joins them, which gives the text a fixed order
  // to compare with. A second profile would show up as another entry after a semicolon.
  EXPECT_EQ(valor("select list(ID || ':' || DESCRICAO || ':' || PERFIL_ACESSO, ';') from "
                  "(select * from PERFIL_ACESSO order by ID)"),
            "1:Admin:1111");  // one administrator profile, the first user's
  EXPECT_EQ(valor("select USU_NOME || '/' || USU_SENHA || '/' || USU_STATUS || '/' || USU_PERFIL from USUARIOS"),
            "USER/947/1/1");
  EXPECT_EQ(valor("select UNI_NOME || '/' || UNI_SIGLA from UNIDADES"), "UNIDADE/UN");
  // The rate is compared as text, so a change of the column's type could alter the digits here
  // even with the rate still zero.
  EXPECT_EQ(valor("select TRIB_PIS_NOME || '/' || TRIB_PIS_CST || '/' || TRIB_PIS_ALIQ from TRIBUTACAO_PIS"),
            "PIS ISENTO/99/0.000000000000000");
  EXPECT_EQ(valor("select TRIB_COFINS_NOME || '/' || TRIB_COFINS_CST from TRIBUTACAO_COFINS"), "COFINS ISENTO/99");
  EXPECT_EQ(valor("select list(PGTO_NOME || ':' || PGTO_ESPECIE_NFCE || ':' || PGTO_INTEGRADO || ':' || "
                  "PGTO_BANDEIRA || ':' || coalesce(PGTO_CNPJ, ''), ';') from (select * from FORMA_PAGTO "
                  "order by PGTO_ID)"),
            "DINHEIRO:0:0:0:;CARTAO CREDITO:2:0:0:;CARTAO DEBITO:3:0:0:");
  EXPECT_EQ(valor("select list(MESA_ID || ':' || MESA_TIPO) from MESAS"), "0:B");
  // Three states and two municipalities come from small import files in the test's home folder.
  // The test with the project's own files writes over them to get the full lists.
  EXPECT_EQ(valor("select list(UF_SIGLA || ':' || UF_DESCRICAO || ':' || UF_IBGE, ';') from "
                  "(select * from UF order by UF_ID)"),
            "SP:SÃO PAULO:35;RJ:RIO DE JANEIRO:33;MG:MINAS GERAIS:31");
  EXPECT_EQ(valor("select list(MUN_IBGE || ':' || MUN_DESCRICAO, ';') from (select * from MUNICIPIOS "
                  "order by MUN_ID)"),
            "3550308:SÃO PAULO;3304557:RIO DE JANEIRO");

  // Columns in declaration order, the customer's own before the inherited ones.
  EXPECT_EQ(valor("select list(trim(rdb$field_name), ',') from (select * from rdb$relation_fields where "
                  "rdb$relation_name = 'CLIENTE' and rdb$field_position < 4 order by rdb$field_position)"),
            "CLI_ID,INDICADOR_IE,CNPJ,CPF");

  // The counter left the sequence alone: the first table added gets key 1.
  sales::TModelMesa mesa;
  EXPECT_TRUE(mesa._insert());
  // Had the row with key 0 used up a value of the sequence, the new table would have key 2 here.
  EXPECT_EQ(valor("select max(MESA_ID) from MESAS"), "1");
}

// Pins the exact progress of a check that finds nothing wrong, then shows that repairing such a
// database leaves its schema as it was.
TEST_F(Assistente, BancoAtualPassaNaVerificacaoVisitandoAsTabelasEmOrdem) {
  abrirBancoCompleto();
  auto a = assistente();
  EXPECT_TRUE(a->analisaBanco(false));
  std::vector<std::string> esperado;
  // Each table gives three lines and the run one closing line, so 36 tables make 36 x 3 + 1 = 109
  // lines. ElementsAreArray refuses an extra, missing or misplaced one.
  for (const auto& t : tabelasDoSistema()) {
    esperado.push_back("Tabela " + t + " verificada!");
    esperado.push_back("Verificando campos da tabela " + t);
    esperado.push_back("Fim da verificação dos campos da tabela " + t);
  }
  esperado.push_back("Verificação concluida com sucesso!");
  EXPECT_THAT(progresso_, ElementsAreArray(esperado));
  EXPECT_EQ(a->getIndexProgress(), 36);

  // A repair of an up-to-date database changes nothing but the triggers it replaces.
  auto esquema = [] {
    // Four counts in one text: columns, sequences, triggers and indexes, without the system's own.
    // coalesce counts objects whose system flag is null as the shop's. Since these are counts, a
    // trigger replaced under the same name does not show, while a duplicate index or a lost column
    // does.
    return valor(
        "select count(*) || ':' || (select count(*) from rdb$generators where coalesce(rdb$system_flag, 0) = 0) "
        "|| ':' || (select count(*) from rdb$triggers where coalesce(rdb$system_flag, 0) = 0) || ':' || (select "
        "count(*) from rdb$indices where coalesce(rdb$system_flag, 0) = 0) from rdb$relation_fields where "
        "rdb$system_flag = 0");
  };
  const std::string antes = esquema();
  EXPECT_TRUE(assistente()->analisaBanco(true));
  // The second repair runs over the result of the first, so something added on every run would
  // show in the counts.
  EXPECT_TRUE(assistente()->analisaBanco(true));
  EXPECT_EQ(esquema(), antes);
  // The administrator profile is not added again when one exists.
  EXPECT_EQ(contar("PERFIL_ACESSO"), 1);
}

// A shop's payment methods stored the brand's position in the old list ("",
// "Visa", "Redecard", "Outros"); the analysis asks for the repair, which keeps
// what the cashier saw in the brand's code, once: a later repair leaves the
// codes (2 is Mastercard then) alone.
TEST_F(Assistente, ReparoGuardaAsBandeirasPeloCodigoUmaVez) {
  abrirBancoCompleto();
  // Takes away the mark that tells a converted database from an old one. The stored numbers cannot
  // tell: 2 is a position in the old list and also a valid code today.
  executar("COMMENT ON COLUMN FORMA_PAGTO.PGTO_BANDEIRA IS NULL");
  executar("delete from FORMA_PAGTO");
  // One row for each position of the old list: keys 1 to 4 hold brands 0 to 3, so the lists
  // compared below read in the order of the old positions.
  for (int posicao = 0; posicao < 4; ++posicao)
    executar("insert into FORMA_PAGTO (PGTO_ID, PGTO_NOME, PGTO_ESPECIE_NFCE, PGTO_INTEGRADO, PGTO_BANDEIRA) values (" +
             std::to_string(posicao + 1) + ", 'CARTAO', 2, 1, " + std::to_string(posicao) + ")");
  const auto bandeiras = [] { return valor("select list(PGTO_BANDEIRA, ',') from (select * from FORMA_PAGTO order by PGTO_ID)"); };

  progresso_.clear();
  EXPECT_FALSE(assistente()->analisaBanco(false));
  EXPECT_EQ(progresso_.back(), "Bandeiras das formas de pagamento gravadas pela posição da lista antiga.");
  // The check only reports: the positions are still as they were stored.
  EXPECT_EQ(bandeiras(), "0,1,2,3");

  EXPECT_TRUE(assistente()->analisaBanco(true));
  // Positions 0 and 1 have the same number as their codes and stay. Positions 2 and 3, "Redecard"
  // and "Outros", both become 99.
  EXPECT_EQ(bandeiras(), "0,1,99,99");
  EXPECT_TRUE(assistente()->analisaBanco(false));

  // Row 3 now holds 2 as a code. A repair that converted again would take it for a position and
  // turn it back into 99.
  executar("update FORMA_PAGTO set PGTO_BANDEIRA = 2 where PGTO_ID = 3");
  EXPECT_TRUE(assistente()->analisaBanco(true));
  EXPECT_EQ(bandeiras(), "0,1,2,99");
}

// The indexes a scanned barcode, the table map and an order's sale need: a
// missing one sends the database to the repair, which adds it.
TEST_F(Assistente, IndiceAusenteLevaAoReparoQueOCria) {
  abrirBancoCompleto();
  // The complete set of 15 names in alphabetical order, compared as one text. A new index whose
  // name starts with IDX_ has to be added here and in the lists of the next test.
  const std::string todos =
      "IDX_CONSUMO_MESA_STATUS,IDX_CONTROLE_CAIXA_STATUS,IDX_DEVOLUCAO_CAIXA_CONTROLE_CX,IDX_ESTOQUE_SALDO_PRODUTO,IDX_ITEM_CONSUMO_PEDIDO,"
      "IDX_ITEM_VENDA_VENDA,IDX_MOVIMENTACAO_PRODUTO,IDX_PRODUTO_BARRAS,"
      "IDX_VENDAS_CAIXA_STATUS,IDX_VENDAS_CONSUMO,IDX_VENDAS_CONTROLE_CX,IDX_VENDAS_DATA,IDX_VENDAS_PGTOS_CONSUMO,"
      "IDX_VENDAS_PGTOS_CONTROLE_CX,IDX_VENDAS_PGTOS_VENDA";
  EXPECT_EQ(indicesIDX(), todos);
  // One index is missing at a time, and each round ends with the full set restored, so the next
  // round starts from a complete database.
  for (const char* indice : {"IDX_PRODUTO_BARRAS", "IDX_VENDAS_CONSUMO", "IDX_CONSUMO_MESA_STATUS"}) {
    SCOPED_TRACE(indice);
    executar(std::string("drop index ") + indice);
    progresso_.clear();
    EXPECT_FALSE(assistente()->analisaBanco(false));
    // The missing index is the last thing reported, as the check ends there.
    EXPECT_EQ(progresso_.back(), std::string("Índice ") + indice + " não foi encontrado!");
    EXPECT_TRUE(assistente()->analisaBanco(true));
    EXPECT_EQ(indicesIDX(), todos);
    EXPECT_THAT(progresso_, ::testing::Contains(std::string("Índice ") + indice + " criado."));
    EXPECT_TRUE(assistente()->analisaBanco(false));
  }
}

// A database of before the indexes of the sales, the payments and the sessions:
// the repair creates each one, with its progress line. An index of the shop's own on the same columns is kept and not
// doubled; one on the station alone does not stand for station and status.
TEST_F(Assistente, ReparoCriaOsIndicesDasVendasPagamentosEFechamento) {
  abrirBancoCompleto();
  // Eight of the 15 indexes go, which leaves the seven listed below.
  for (const char* i : {"IDX_VENDAS_PGTOS_VENDA", "IDX_VENDAS_PGTOS_CONSUMO", "IDX_VENDAS_PGTOS_CONTROLE_CX",
                        "IDX_VENDAS_CONTROLE_CX", "IDX_VENDAS_CAIXA_STATUS", "IDX_VENDAS_DATA",
                        "IDX_CONTROLE_CAIXA_STATUS", "IDX_VENDAS_CONSUMO"})
    executar(std::string("drop index ") + i);
  // This one covers what IDX_VENDAS_DATA would, so the repair must leave that name out. The next
  // has only the first of the two columns of IDX_VENDAS_CAIXA_STATUS, so that index is still
  // created.
  executar("create index MEU_VENDAS_DATA on VENDAS (VEN_DATA)");
  executar("create index MEU_VENDAS_CAIXA on VENDAS (VEN_CAIXA)");
  EXPECT_EQ(indicesIDX(), "IDX_CONSUMO_MESA_STATUS,IDX_DEVOLUCAO_CAIXA_CONTROLE_CX,IDX_ESTOQUE_SALDO_PRODUTO,"
                          "IDX_ITEM_CONSUMO_PEDIDO,"
                          "IDX_ITEM_VENDA_VENDA,IDX_MOVIMENTACAO_PRODUTO,IDX_PRODUTO_BARRAS");
  EXPECT_FALSE(assistente()->analisaBanco(false));
  progresso_.clear();
  EXPECT_TRUE(assistente()->analisaBanco(true));
  // Seven left plus seven created make 14 names: IDX_VENDAS_DATA is absent because MEU_VENDAS_DATA
  // does its work. The shop's two indexes are not listed, as their names do not start with IDX_.
  EXPECT_EQ(indicesIDX(),
            "IDX_CONSUMO_MESA_STATUS,IDX_CONTROLE_CAIXA_STATUS,IDX_DEVOLUCAO_CAIXA_CONTROLE_CX,IDX_ESTOQUE_SALDO_PRODUTO,IDX_ITEM_CONSUMO_PEDIDO,"
            "IDX_ITEM_VENDA_VENDA,IDX_MOVIMENTACAO_PRODUTO,IDX_PRODUTO_BARRAS,IDX_VENDAS_CAIXA_STATUS,IDX_VENDAS_CONSUMO,"
            "IDX_VENDAS_CONTROLE_CX,IDX_VENDAS_PGTOS_CONSUMO,IDX_VENDAS_PGTOS_CONTROLE_CX,IDX_VENDAS_PGTOS_VENDA");
  // The order of the segments counts: with the station first, the index also serves a search by
  // station alone.
  EXPECT_EQ(valor("select list(trim(s.rdb$field_name), ',') from (select rdb$field_name from rdb$index_segments "
                  "where rdb$index_name = 'IDX_VENDAS_CAIXA_STATUS' order by rdb$field_position) s"),
            "VEN_CAIXA,VEN_STATUS");
  std::vector<std::string> criados;
  for (const auto& linha : progresso_)
    if (linha.starts_with("Índice ")) criados.push_back(linha);
  // ElementsAre also pins the order of creation, which is not alphabetical.
  EXPECT_THAT(criados, ElementsAre("Índice IDX_VENDAS_PGTOS_VENDA criado.", "Índice IDX_VENDAS_PGTOS_CONSUMO criado.",
                                   "Índice IDX_VENDAS_PGTOS_CONTROLE_CX criado.",
                                   "Índice IDX_VENDAS_CONTROLE_CX criado.", "Índice IDX_VENDAS_CAIXA_STATUS criado.",
                                   "Índice IDX_CONTROLE_CAIXA_STATUS criado.", "Índice IDX_VENDAS_CONSUMO criado."));
  EXPECT_EQ(progresso_.back(), "Verificação concluida com sucesso!");
  // The check accepts the shop's index too. If it insisted on the name IDX_VENDAS_DATA, it would
  // send this database to the repair again and again.
  EXPECT_TRUE(assistente()->analisaBanco(false));
  // Run again, it has nothing left to create.
  progresso_.clear();
  EXPECT_TRUE(assistente()->analisaBanco(true));
  EXPECT_THAT(progresso_, ::testing::Not(::testing::Contains(::testing::StartsWith("Índice "))));
}

// A database made before the stock balance: the check sends it to the repair,
// which builds each product's balance from its movements and arms the trigger
// that keeps it. A balance that strayed from the movements (its trigger was
// turned off) is named and rebuilt by the repair.
TEST_F(Assistente, ReparoMontaEConfereOSaldoDeEstoque) {
  abrirBancoCompleto();
  // The trigger goes first: it writes to the balance table, and Firebird refuses to drop a table
  // that another object depends on.
  executar("drop trigger MOVIMENTACAO_ESTOQUE_SALDO");
  executar("drop table ESTOQUE_SALDO");
  // Writes straight to the movements with a signed quantity. Whether the balance follows depends
  // on the trigger alone, so the same call serves for the times with and without it.
  const auto movimento = [](int produto, const char* qtd) {
    executar("insert into MOVIMENTACAO_ESTOQUE (PRODUTO, DATA, QTD_MOV, TIPO_MOVIM) values (" +
             std::to_string(produto) + ", current_date, " + qtd + ", 0)");
  };
  // With no trigger these leave movements and no balance: product 7 sums to 10 - 3 = 7, product 8
  // to 0.5 and product 9 to 1 - 1 = 0.
  movimento(7, "10");
  movimento(7, "-3");
  movimento(8, "0.5");
  movimento(9, "1");
  movimento(9, "-1");
  // Sums by product because the table may hold several rows for one product until a repair folds
  // them. The cast to three decimals gives the text a fixed form.
  const auto saldos = [] {
    return valor("select list(PRODUTO || ':' || Q, ';') from (select PRODUTO, cast(sum(QTD) as numeric(18, 3)) "
                 "as Q from ESTOQUE_SALDO group by PRODUTO order by PRODUTO)");
  };

  progresso_.clear();
  EXPECT_FALSE(assistente()->analisaBanco(false));
  EXPECT_EQ(progresso_.back(), "Tabela ESTOQUE_SALDO não foi encontrada!");
  progresso_.clear();
  EXPECT_TRUE(assistente()->analisaBanco(true));
  // Product 9 counts among the three although its movements cancel out: it gets a balance of 0.000
  // rather than none.
  EXPECT_THAT(progresso_, ::testing::IsSupersetOf({"Tabela ESTOQUE_SALDO criada.",
                                                   "Saldo de estoque refeito pela soma dos movimentos em 3 produtos."}));
  EXPECT_EQ(saldos(), "7:7.000;8:0.500;9:0.000");
  EXPECT_TRUE(assistente()->analisaBanco(false));
  // Shows the trigger at work after the repair: 0.5 + 2 = 2.5 with no further run of the
  // assistant.
  movimento(8, "2");
  EXPECT_EQ(saldos(), "7:7.000;8:2.500;9:0.000");

  // With the trigger off, the 5 reaches the movements and not the balance: product 9 keeps 0 while
  // its movements sum to 5.
  executar("alter trigger MOVIMENTACAO_ESTOQUE_SALDO inactive");
  movimento(9, "5");
  progresso_.clear();
  EXPECT_FALSE(assistente()->analisaBanco(false));
  EXPECT_EQ(progresso_.back(), "Trigger MOVIMENTACAO_ESTOQUE_SALDO não foi encontrada ou está inativa!");
  progresso_.clear();
  EXPECT_TRUE(assistente()->analisaBanco(true));
  // Only the product that differs is rebuilt, hence "1 produto". The line before it records both
  // figures, so the stray balance can still be read after it is gone.
  EXPECT_THAT(progresso_, ::testing::IsSupersetOf(
                              {"Saldo de estoque do produto 9 (0) diferente da soma dos seus movimentos (5).",
                               "Saldo de estoque refeito pela soma dos movimentos em 1 produto."}));
  EXPECT_EQ(saldos(), "7:7.000;8:2.500;9:5.000");
  EXPECT_EQ(contar("ESTOQUE_SALDO"), 3);  // folded: one row a product
  EXPECT_TRUE(assistente()->analisaBanco(false));
  // The repair also turned the trigger back on: 5 - 1 = 4 without another repair.
  movimento(9, "-1");
  EXPECT_EQ(saldos(), "7:7.000;8:2.500;9:4.000");
  progresso_.clear();
  EXPECT_TRUE(assistente()->analisaBanco(true));
  // When balances and movements agree, the repair says nothing about stock, so a line starting
  // with "Saldo de estoque" always means something was rebuilt.
  EXPECT_THAT(progresso_, ::testing::Not(::testing::Contains(::testing::StartsWith("Saldo de estoque"))));
}

// Each case spoils one table; the check stops there with its message, the
// repair mends it, and the check passes again.
struct CasoReparo {
  // Becomes part of the test's name, so googletest accepts only letters, digits and underscores,
  // with no repeats in the suite.
  const char* nome;
  // The table where the check has to stop. It must be one of modelosDoSistema, since its position
  // there is the expected progress index.
  const char* tabela;
  // SQL run in this order on a complete database before the check.
  std::vector<std::string> estragar;
  const char* mensagem;  // the check's last message
  const char* conferir;  // after the repair: a query whose value is `esperado`
  // Compared as text with the single value the query gives.
  const char* esperado;
};

class Reparo : public BancoAssistente, public ::testing::WithParamInterface<CasoReparo> {};

// Runs check, repair and check again, each on a new assistant and, from the repair on, with the
// progress cleared, so no message can be left over from an earlier step.
TEST_P(Reparo, VerificacaoParaNaDivergenciaEReparoCorrige) {
  const CasoReparo& caso = GetParam();
  abrirBancoCompleto();
  for (const auto& sql : caso.estragar) executar(sql);

  auto a = assistente();
  EXPECT_FALSE(a->analisaBanco(false));
  const auto tabelas = tabelasDoSistema();
  // Counts from zero, so it is also the number of tables passed before the spoiled one. A name not
  // in the list would give the list's size and fail the next line.
  const auto pos = std::find(tabelas.begin(), tabelas.end(), caso.tabela) - tabelas.begin();
  EXPECT_EQ(a->getIndexProgress(), pos);
  // Every table before it was found; nothing after it was looked at.
  std::vector<std::string> tabelasVistas;
  // Keeps one line for each table reached: the lines about columns start with "Verificando" or
  // "Fim".
  for (const auto& m : progresso_)
    if (m.rfind("Tabela ", 0) == 0) tabelasVistas.push_back(m);
  // The spoiled table gives a line either way, "verificada!" when only a column is wrong or "não
  // foi encontrada!" when it is missing, hence pos + 1. An ASSERT, because the loop below indexes
  // the vector up to pos - 1.
  ASSERT_EQ(tabelasVistas.size(), static_cast<size_t>(pos + 1));
  for (long i = 0; i < pos; ++i) EXPECT_EQ(tabelasVistas[i], "Tabela " + tabelas[i] + " verificada!");
  EXPECT_EQ(progresso_.back(), caso.mensagem);

  progresso_.clear();
  EXPECT_TRUE(assistente()->analisaBanco(true));
  EXPECT_THAT(progresso_, ::testing::Contains("Triggers criadas/alteradas com sucesso!"));
  EXPECT_EQ(valor(caso.conferir), caso.esperado);
  progresso_.clear();
  EXPECT_TRUE(assistente()->analisaBanco(false)) << ::testing::PrintToString(progresso_);
  // The repair managed each change without having to warn the user.
  EXPECT_TRUE(avisos_.empty());
}

// The length and type of one column, as the database declares it.
#define COLUNA(tabela, coluna)                                                                               \
  "select trim(f.rdb$field_type) || ':' || coalesce(f.rdb$character_length, 0) from rdb$relation_fields rf " \
  "join rdb$fields f on f.rdb$field_name = rf.rdb$field_source where rf.rdb$relation_name = '" tabela        \
  "' and "                                                                                                   \
  "rf.rdb$field_name = '" coluna "'"

// COLUNA gives type:length, so "37:50" is a VARCHAR of 50 characters. Its arguments must be string
// literals, as the macro joins them with the text around them. In the last case SERIE has another
// width and NOMECX is widened to 80, yet only the missing IMPRESSORA stops the check. The repair
// then leaves NOMECX at 80, so it never narrows a column.
INSTANTIATE_TEST_SUITE_P(
    Casos, Reparo,
    ::testing::Values(
        CasoReparo{"ColunaRemovida",
                   "PRODUTO",
                   {"ALTER TABLE PRODUTO DROP PROD_CEST"},
                   "Campo PROD_CEST não encontrado.",
                   COLUNA("PRODUTO", "PROD_CEST"),
                   "37:7"},
        CasoReparo{"VarcharCurto",
                   "USUARIOS",
                   {"ALTER TABLE USUARIOS DROP USU_NOME", "ALTER TABLE USUARIOS ADD USU_NOME VARCHAR(30)"},
                   "Campo USU_NOME com tamanho incompatível.",
                   COLUNA("USUARIOS", "USU_NOME"),
                   "37:50"},
        // Databases made before the product name of a sale line held 50 characters.
        CasoReparo{
            "NomeDoProdutoNaVendaCurto",
            "ITEM_VENDA",
            {"ALTER TABLE ITEM_VENDA DROP ITE_PROD_NOME", "ALTER TABLE ITEM_VENDA ADD ITE_PROD_NOME VARCHAR(45)"},
            "Campo ITE_PROD_NOME com tamanho incompatível.",
            COLUNA("ITEM_VENDA", "ITE_PROD_NOME"),
            "37:50"},
        CasoReparo{"TabelaAusente",
                   "UNIDADES",
                   {"DROP TABLE UNIDADES", "DROP SEQUENCE GEN_UNIDADES"},
                   "Tabela UNIDADES não foi encontrada!",
                   "select (select trim(rdb$index_name) from rdb$relation_constraints where rdb$relation_name = "
                   "'UNIDADES' and rdb$constraint_type = 'PRIMARY KEY') || ':' || (select trim(rdb$generator_name) "
                   "from rdb$generators where rdb$generator_name = 'GEN_UNIDADES') || ':' || (select "
                   "trim(rdb$trigger_name) from rdb$triggers where rdb$relation_name = 'UNIDADES') from rdb$database",
                   "PK_UNIDADES:GEN_UNIDADES:UNIDADES_BI"},
        // A wider column than declared, or another type, passes.
        CasoReparo{"SoPresencaELarguraContam",
                   "CAIXA",
                   {"ALTER TABLE CAIXA DROP SERIE", "ALTER TABLE CAIXA ADD SERIE VARCHAR(5)",
                    "ALTER TABLE CAIXA ALTER NOMECX TYPE VARCHAR(80)", "ALTER TABLE CAIXA DROP IMPRESSORA"},
                   "Campo IMPRESSORA não encontrado.",
                   COLUNA("CAIXA", "NOMECX"),
                   "37:80"}),
    [](const auto& info) { return std::string(info.param.nome); });

// Databases made when the authorities' protocols had 15 digits: the repair
// widens the sale's protocol column to the 17 digits of today's protocols and
// keeps the protocols already stored.
TEST_F(Assistente, ReparoAlargaOProtocoloDaVendaSemPerderOsGravados) {
  abrirBancoCompleto();
  // Dropped and added again because Firebird does not let ALTER shorten a VARCHAR column.
  executar("ALTER TABLE VENDAS DROP VEN_NFCE_PROTOCOLO");
  executar("ALTER TABLE VENDAS ADD VEN_NFCE_PROTOCOLO VARCHAR(15)");
  // A protocol of the full 15 digits, stored before the repair, to show that widening keeps the
  // data where dropping and adding the column would lose it.
  executar("insert into VENDAS (VEN_STATUS, VEN_NFCE_STATUS, VEN_NFCE_PROTOCOLO) values ('F', 100, '135260000012345')");
  EXPECT_FALSE(assistente()->analisaBanco(false));
  EXPECT_EQ(progresso_.back(), "Campo VEN_NFCE_PROTOCOLO com tamanho incompatível.");

  EXPECT_TRUE(assistente()->analisaBanco(true));
  EXPECT_TRUE(avisos_.empty());
  EXPECT_EQ(valor(COLUNA("VENDAS", "VEN_NFCE_PROTOCOLO")), "37:17");
  EXPECT_EQ(valor("select list(VEN_NFCE_STATUS || ':' || VEN_NFCE_PROTOCOLO) from VENDAS"), "100:135260000012345");
  executar(
      "insert into VENDAS (VEN_STATUS, VEN_NFCE_STATUS, VEN_NFCE_PROTOCOLO) values ('F', 100, "
      "'13526000001234567')");
  // The new protocol begins with all 15 digits of the old one, so as text the longer sorts last
  // and max picks it. Its 17 digits came back whole.
  EXPECT_EQ(valor("select max(VEN_NFCE_PROTOCOLO) from VENDAS"), "13526000001234567");
  progresso_.clear();
  EXPECT_TRUE(assistente()->analisaBanco(false));
}

// Databases made before stations held the order they finish: the check
// names the missing column, the repair adds both, the open orders stay free.
TEST_F(Assistente, ReparoAcrescentaAsColunasDoFechamentoDoPedido) {
  abrirBancoCompleto();
  executar("ALTER TABLE CONSUMO DROP CON_CAIXA_FECHAMENTO");
  executar("ALTER TABLE CONSUMO DROP CON_FECHAMENTO_ATE");
  executar("insert into CONSUMO (CON_MESA_FK, CON_STATUS) values (1, 'A')");
  EXPECT_FALSE(assistente()->analisaBanco(false));
  // Both columns are gone but only the first is named, as the check stops at the first fault it
  // meets.
  EXPECT_EQ(progresso_.back(), "Campo CON_CAIXA_FECHAMENTO não encontrado.");

  EXPECT_TRUE(assistente()->analisaBanco(true));
  EXPECT_TRUE(avisos_.empty());
  // Neither column holds text, so their length is null in the catalogue and COLUNA writes 0.
  EXPECT_EQ(valor(COLUNA("CONSUMO", "CON_CAIXA_FECHAMENTO")) + " " + valor(COLUNA("CONSUMO", "CON_FECHAMENTO_ATE")),
            "8:0 35:0");
  // contar puts its text after "from", so a condition can follow the table's name. The order was
  // stored before the repair, and both new columns are null in it, which leaves it held by no
  // station.
  EXPECT_EQ(contar("CONSUMO where CON_STATUS = 'A' and CON_CAIXA_FECHAMENTO is null and CON_FECHAMENTO_ATE is null"), 1);
  progresso_.clear();
  EXPECT_TRUE(assistente()->analisaBanco(false));
}

TEST_F(Assistente, TabelaCriadaGeraChavesPelaSequencia) {
  abrirBancoCompleto();
  executar("DROP TABLE UNIDADES");
  // The sequence goes too. One left behind would go on from its last value, and the keys below
  // might not start at 1.
  executar("DROP SEQUENCE GEN_UNIDADES");
  ASSERT_TRUE(assistente()->analisaBanco(true));
  // No key is given: the trigger UNIDADES_BI that the repair makes has to fill UNI_ID from the new
  // sequence.
  for (const char* nome : {"UNIDADE", "CAIXA"})
    executarSQL(std::string("insert into UNIDADES (UNI_NOME) values ('") + nome + "')");
  EXPECT_EQ(valor("select list(UNI_ID || ':' || UNI_NOME, ';') from (select * from UNIDADES order by UNI_ID)"),
            "1:UNIDADE;2:CAIXA");
  // The settings table has no key, so no constraint, sequence or trigger.
  EXPECT_EQ(contar("rdb$relation_constraints where rdb$relation_name = 'CONFIGURACOES'"), 0);
  EXPECT_EQ(contar("rdb$generators where rdb$generator_name = 'GEN_CONFIGURACOES'"), 0);
  EXPECT_EQ(contar("rdb$triggers where rdb$relation_name = 'CONFIGURACOES'"), 0);
}

// The first user gets the profile just created, whatever key the sequence gave it.
TEST_F(Assistente, VerificacaoCriaPerfilAdministradorQuandoNaoHaNenhum) {
  abrirBancoCompleto();
  executar("DELETE FROM PERFIL_ACESSO");
  // Leaves the user pointing at no profile, so the value read at the end must have been set by the
  // check.
  executar("UPDATE USUARIOS SET USU_PERFIL = 0");
  // A plain check, not a repair: even so it writes when there is no profile at all. Code that
  // calls analisaBanco(false) cannot count on an untouched database.
  EXPECT_TRUE(assistente()->analisaBanco(false));
  EXPECT_EQ(valor("select DESCRICAO || ':' || PERFIL_ACESSO || ':' || coalesce(PRODUTO, '') from PERFIL_ACESSO"),
            "Admin:1111:");
  // Compared with the stored ID and not with 1, because the deleted profile may already have used
  // that value of the sequence.
  EXPECT_EQ(valor("select USU_PERFIL from USUARIOS where USU_ID = 1"), valor("select ID from PERFIL_ACESSO"));
}

TEST_F(Assistente, DomainsAntigosPerdemPadraoERestricao) {
  abrirBancoCompleto();
  // A domain with both things the repair has to remove, a default and a list of allowed values.
  // LEGADO uses it so that the effect shows on a real column.
  executar("CREATE DOMAIN STATUS_CHAR AS VARCHAR(1) DEFAULT 'A' CHECK (VALUE IN ('A', 'F'))");
  executar("CREATE TABLE LEGADO (S STATUS_CHAR)");
  ASSERT_TRUE(assistente()->analisaBanco(true));
  EXPECT_THAT(progresso_, ::testing::Contains("Desativando domain."));
  // "X" is outside the old list, so this insert fails if the CHECK is still there.
  executarSQL("insert into LEGADO (S) values ('X')");
  EXPECT_EQ(valor("select coalesce(rdb$default_source, 'none') from rdb$fields where rdb$field_name = 'STATUS_CHAR'"),
            "none");
}

// One change that the database refuses must not cost the others: the user is warned and the repair
// goes on to the tables that follow.
TEST_F(Assistente, AlargamentoRecusadoEAvisadoEOReparoContinua) {
  abrirBancoCompleto();
  executar("ALTER TABLE USUARIOS DROP USU_NOME");
  executar("ALTER TABLE USUARIOS ADD USU_NOME VARCHAR(30)");
  // Firebird does not change a column that a constraint's index covers.
  executar("ALTER TABLE USUARIOS ADD CONSTRAINT UNQ_USU_NOME UNIQUE (USU_NOME)");
  executar("ALTER TABLE VENDAS DROP VEN_NFCE_MSG");  // a table visited later
  // True although one column could not be widened. The result alone does not tell that everything
  // was mended; the warning does.
  EXPECT_TRUE(assistente()->analisaBanco(true));
  EXPECT_THAT(avisos_, ElementsAre("O assistente não conseguiu alterar i size do campo:USU_NOME|Tabela:USUARIOS"));
  // The refused column keeps its 30 characters, while the message column of the sales is back with
  // its 350.
  EXPECT_EQ(valor(COLUNA("USUARIOS", "USU_NOME")), "37:30");
  EXPECT_EQ(valor(COLUNA("VENDAS", "VEN_NFCE_MSG")), "37:350");
}

// The files the project ships for a first start: every state and every
// municipality reach a new database, and the long import shows how far it went.
TEST_F(Assistente, PrimeirosDadosDoProjetoTrazemTodosOsEstadosEMunicipios) {
  escreverConexao(fb_.file());
  // Written over the small import files before popularBancoVazio reads them from the home folder.
  for (const char* nome : {"tab_uf.txt", "tab_municipios.txt"})
    home_.write(std::string("ArquivosImportacoes/") + nome,
                talvora::testing::readFile(std::filesystem::path(TALVORA_SOURCE_DIR) / "scripts/first-start" / nome));
  ASSERT_TRUE(assistente()->criarDB(fb_.file()));
  // The time is printed and not checked, so a slow machine does not fail the test.
  const auto inicio = std::chrono::steady_clock::now();
  assistente()->popularBancoVazio();
  const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  std::cout << "first data with the shipped files: " << segundos << " s\n";

  EXPECT_EQ(contar("UF"), 27);
  EXPECT_EQ(contar("MUNICIPIOS"), 5570);
  EXPECT_EQ(valor("select MUN_DESCRICAO from MUNICIPIOS where MUN_IBGE = '3550308'"), "SÃO PAULO");
  EXPECT_EQ(valor("select UF_SIGLA || ':' || UF_IBGE from UF where UF_SIGLA = 'DF'"), "DF:53");
  std::vector<std::string> passos;
  for (const std::string& p : progresso_)
    if (p.rfind("Importando MUNICIPIOS: ", 0) == 0) passos.push_back(p);
  // One line for every 1000 rows and one at the end: 1000, 2000, 3000, 4000, 5000 and 5570 make
  // six.
  ASSERT_EQ(passos.size(), 6u);
  EXPECT_EQ(passos.front(), "Importando MUNICIPIOS: 1000 de 5570");
  EXPECT_EQ(passos.back(), "Importando MUNICIPIOS: 5570 de 5570");
}

// No connection is written here and no database opened. Check and repair both give false without a
// progress line, so a caller gets no message to show from either.
TEST_F(Assistente, SemConexaoNadaEVerificado) {
  auto a = assistente();
  EXPECT_FALSE(a->analisaBanco(false));
  EXPECT_FALSE(a->analisaBanco(true));
  EXPECT_TRUE(progresso_.empty());
}

TEST_F(Assistente, ArquivoDeImportacaoAusenteInterrompeOsPrimeirosDados) {
  abrirBancoCompleto();
  std::filesystem::remove(home_ / "ArquivosImportacoes/tab_municipios.txt");
  // Emptied so that the three states counted below can only come from this run.
  executar("DELETE FROM UF");
  executar("DELETE FROM MESAS");
  // The error reaches the caller. The states are loaded before the municipalities, so they are
  // complete by then and stay.
  EXPECT_ANY_THROW(assistente()->popularBancoVazio());
  EXPECT_EQ(contar("UF"), 3);
  // The municipalities were deleted before the missing file was noticed.
  EXPECT_EQ(contar("MUNICIPIOS"), 0);
  EXPECT_EQ(progresso_.back(), "Importação das UFs concluída com sucesso!");
}

// A line in the middle of a long file is too long for its column. The file must be refused whole,
// with its path and line number in the error and in the progress, while the data loaded before it
// stays.
TEST_F(Assistente, ArquivoComLinhaRuimDeixaSuaTabelaVaziaEDizOQueCorrigir) {
  std::string municipios = "IBGE|NOME\n";
  for (int i = 1; i < 5000; ++i) municipios += std::to_string(3500000 + i) + "|Municipio " + std::to_string(i) + "\n";
  const std::string ruim = "3550308|" + std::string(51, 'S');
  const size_t posicao = municipios.find("\n3502500|");
  municipios.insert(posicao + 1, ruim + "\n");  // line 2501 of 5001
  escreverConexao(fb_.file());
  home_.write("ArquivosImportacoes/tab_municipios.txt", municipios);
  ASSERT_TRUE(assistente()->criarDB(fb_.file()));

  const std::string arquivo = (home_ / "ArquivosImportacoes" / "tab_municipios.txt").string();
  // A plain try, because the text of the error is checked as well as the fact that it is thrown.
  // ADD_FAILURE catches a run that ends without one.
  try {
    assistente()->popularBancoVazio();
    ADD_FAILURE() << "the run went on";
  } catch (const std::exception& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("\"" + arquivo + "\" recusado, linha 2501:"));
  }
  // None of the 2499 good rows before the bad line is left behind, so the mended file can be
  // imported without meeting half of itself.
  EXPECT_EQ(contar("MUNICIPIOS"), 0);
  EXPECT_EQ(contar("UF"), 3);
  EXPECT_EQ(valor("select count(*) from FORMA_PAGTO"), "3");
  EXPECT_THAT(std::vector<std::string>(progresso_.end() - 3, progresso_.end()),
              ElementsAre("Importação das UFs concluída com sucesso!",
                          "Arquivo \"" + arquivo +
                              "\" recusado, linha 2501: o campo 2 (nome) tem 51 caracteres, o máximo é 50.",
                          "Corrija a linha e importe o arquivo pela tela de importações."));
  // The check looks at the schema, so an empty table of municipalities does not send the database
  // to the repair.
  EXPECT_TRUE(assistente()->analisaBanco(false));

  // Only the bad line changes. Its code lies outside the generated range, so it repeats none of
  // the others.
  municipios.replace(municipios.find(ruim), ruim.size(), "3550308|SAO PAULO");
  TModelMunicipios().ImportarMunicipios(split(municipios, '\n'));
  // 4999 generated rows and the mended one; the header is not counted as a municipality.
  EXPECT_EQ(contar("MUNICIPIOS"), 5000) << "the mended file loads whole";
}

}  // namespace
}  // namespace talvora::app::teste
