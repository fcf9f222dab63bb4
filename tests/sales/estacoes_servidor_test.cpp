// Two stations of a restaurant on one database under the Firebird server, each
// a process of its own with its own computer name and station row: at the
// same time both put items on the same tables and open sales numbered from
// their own NFC-e counters.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "registry/model_caixa.h"
#include "sales/model_consumo.h"
#include "sales/model_venda.h"
#include "tests/app/assistente/banco_assistente.h"
#include "tests/app/assistente/banco_servidor.h"
#include "tests/support/firebird_server.h"
#include "tests/support/test_process.h"

namespace talvora::sales::teste {
namespace {

using talvora::testing::FirebirdTestServer;

// What a station process is told through its environment.
constexpr const char* kIniPedidos = "TALVORA_PEDIDOS_INI";
constexpr const char* kNomePedidos = "TALVORA_PEDIDOS_NOME";
constexpr const char* kVezesPedidos = "TALVORA_PEDIDOS_VEZES";
constexpr const char* kSaidaPedidos = "TALVORA_PEDIDOS_SAIDA";
constexpr const char* kFechaPedidos = "TALVORA_PEDIDOS_FECHA";
constexpr int kMesasDisputadas = 3;
constexpr int kProdutoPedido = 7;

// The station side: finds its row by its computer name, as the session does;
// each round puts one item on one of the shared tables, then opens a sale with
// the next number of its counter, and writes that number on a line. The
// station told to close tabs closes the table's tab every fifth round, so the
// next item on it opens a new one, maybe at the same time as the other station.
TEST(EstacaoDePedidos, DISABLED_AnotaPedidosEVende) {
  const char* ini = std::getenv(kIniPedidos);
  ASSERT_NE(ini, nullptr);
  std::ofstream saida(std::getenv(kSaidaPedidos));
  try {
    ASSERT_TRUE(persistence::conectarBanco(ini));
    auto caixa = app::localizarCaixa("0.0.0.0", std::getenv(kNomePedidos));
    ASSERT_NE(caixa, nullptr);
    const int vezes = std::atoi(std::getenv(kVezesPedidos));
    for (int i = 0; i < vezes; ++i) {
      TModelConsumo pedido;
      pedido.CON_MESA_FK = 1 + i % kMesasDisputadas;
      pedido.addItensConsumo(kProdutoPedido, 1);
      if (!pedido.saveConsumo()) throw std::runtime_error("order not saved");
      if (std::string(std::getenv(kFechaPedidos)) == "1" && i % 5 == 4) {
        if (!TModelConsumo(pedido.CON_ID).encerraConsumo()) throw std::runtime_error("tab not closed");
      }
      if (!caixa->setIncrementNSU()) throw std::runtime_error("setIncrementNSU answered false");
      TModelVenda venda;
      venda.VEN_CAIXA = caixa->ID;
      venda.VEN_CONSUMO = pedido.CON_ID;
      venda.VEN_NFCE_NSU = caixa->NSU;
      venda.VEN_STATUS = "A";
      if (!venda._insert()) throw std::runtime_error("sale not stored");
      saida << caixa->NSU << "\n" << std::flush;
    }
  } catch (const std::exception& e) {
    saida << "erro: " << e.what() << "\n";
  }
  persistence::fecharConexao();
}

// What the stations of the crowded-tables test are told.
constexpr const char* kPapelMesas = "TALVORA_MESAS_PAPEL";  // "pedidos" or "fecha"
constexpr const char* kPrimeiraMesa = "TALVORA_MESAS_PRIMEIRA";
constexpr const char* kFimMesas = "TALVORA_MESAS_FIM";  // the file that stops the closing station
// Tables and product of their own: the server's database is shared by the
// tests of the program.
constexpr int kMesaCheia = 11;
constexpr int kProdutoMesaCheia = 17;

// A station that only saves orders, one item each, going round the shared
// tables from its own first one, and writes how many were stored and how many
// refused; or the one that closes the tables' tabs, round after round, until
// the test tells it the orders are done (two minutes at most).
TEST(EstacaoDeMesasCheias, DISABLED_AnotaOuFecha) {
  const char* ini = std::getenv(kIniPedidos);
  ASSERT_NE(ini, nullptr);
  std::ofstream saida(std::getenv(kSaidaPedidos));
  try {
    ASSERT_TRUE(persistence::conectarBanco(ini));
    const int vezes = std::atoi(std::getenv(kVezesPedidos));
    const int primeira = std::atoi(std::getenv(kPrimeiraMesa));
    const bool fecha = std::string(std::getenv(kPapelMesas)) == "fecha";
    const std::filesystem::path fim = std::getenv(kFimMesas);
    const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int gravados = 0, recusados = 0;
    for (int i = 0; i < vezes; ++i) {
      const int mesa = kMesaCheia + (primeira + i) % kMesasDisputadas;
      if (fecha) {
        if (std::filesystem::exists(fim) || std::chrono::steady_clock::now() > limite) break;
        TModelConsumo aberto;
        aberto.newConsumo(mesa);
        if (aberto.CON_ID > 0 && aberto.encerraConsumo()) ++gravados;
        // A cashier closes a tab every few seconds at most; a few milliseconds
        // between closings still meet hundreds of saves half-way, without a
        // closing loop that outruns stations starved of processor on a busy
        // machine and closes every tab they look up five times in a row.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      TModelConsumo pedido;
      pedido.CON_MESA_FK = mesa;
      pedido.addItensConsumo(kProdutoMesaCheia, 1);
      if (pedido.saveConsumo())
        ++gravados;
      else
        ++recusados;
    }
    saida << "gravados " << gravados << " recusados " << recusados << "\n";
  } catch (const std::exception& e) {
    saida << "erro: " << e.what() << "\n";
  }
  persistence::fecharConexao();
}

// What the stations of the part-paid tables test are told.
constexpr const char* kPapelPagas = "TALVORA_PAGAS_PAPEL";  // "exclui" or "transfere"
constexpr const char* kPedidosPagos = "TALVORA_PAGAS_PEDIDOS";  // "first:last:destination" order keys
// Tables and products of their own on the shared database.
constexpr int kMesaPaga = 41;
constexpr int kSucoPago = 47;  // 12,50
constexpr int kPratoPago = 49;  // 30,00

// A station at the part-paid tables: going round their orders, it deletes
// both items of each ("exclui", from the first order up) or moves both to the
// destination order ("transfere", from the last order down), one statement
// each, and writes how many were made and how many refused.
TEST(EstacaoDeMesasPagas, DISABLED_ExcluiOuTransfere) {
  const char* ini = std::getenv(kIniPedidos);
  ASSERT_NE(ini, nullptr);
  std::ofstream saida(std::getenv(kSaidaPedidos));
  try {
    ASSERT_TRUE(persistence::conectarBanco(ini));
    int primeiro = 0, ultimo = 0, destino = 0;
    ASSERT_EQ(std::sscanf(std::getenv(kPedidosPagos), "%d:%d:%d", &primeiro, &ultimo, &destino), 3);
    const bool exclui = std::string(std::getenv(kPapelPagas)) == "exclui";
    int feitas = 0, recusadas = 0;
    for (int i = 0; i <= ultimo - primeiro; ++i) {
      const int pedido = exclui ? primeiro + i : ultimo - i;
      for (int produto : exclui ? std::vector<int>{kSucoPago, kPratoPago} : std::vector<int>{kPratoPago, kSucoPago}) {
        const std::string recusa = exclui ? TModelConsumo::delItemConsumo(produto, pedido, 1)
                                          : TModelConsumo::transferenciaItem(produto, pedido, destino, 2);
        ++(recusa.empty() ? feitas : recusadas);
      }
    }
    saida << "feitas " << feitas << " recusadas " << recusadas << "\n";
  } catch (const std::exception& e) {
    saida << "erro: " << e.what() << "\n";
  }
  persistence::fecharConexao();
}

class EstacoesNoServidor : public app::teste::NoBancoCompletoDoServidor {};

TEST_F(EstacoesNoServidor, DuasEstacoesAnotamNasMesmasMesasEVendemCadaUmaComSeuNumero) {
  executar("insert into GRUPOS (GRP_ID, GRP_NOME) values (1, 'BEBIDAS')");
  executar("insert into PRODUTO (PROD_ID, PROD_NOME, PROD_PRECO, PROD_GRUPO_PK, PROD_STATUS) values (" +
           std::to_string(kProdutoPedido) + ", 'SUCO', 12.5, 1, 1)");
  for (int mesa = 1; mesa <= kMesasDisputadas; ++mesa)
    executar("insert into MESAS (MESA_ID, MESA_TIPO) values (" + std::to_string(mesa) + ", 'M')");
  const std::vector<std::string> nomes = {"salao-caixa", "varanda-caixa"};
  for (const auto& n : nomes)
    executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA) values ('" + n + "', 1, 0, '" + n + "')");

  const int vezes = 45;
  std::vector<pid_t> pids;
  for (size_t i = 0; i < nomes.size(); ++i) {
    const std::string n = std::to_string(i);
    pids.push_back(talvora::testing::iniciarCasoEmProcesso("EstacaoDePedidos.DISABLED_AnotaPedidosEVende",
                                                           {{kIniPedidos, (home_ / "connFirebird.ini").string()},
                                                            {kNomePedidos, nomes[i]},
                                                            {kFechaPedidos, i == 0 ? "1" : "0"},
                                                            {kVezesPedidos, std::to_string(vezes)},
                                                            {kSaidaPedidos, (home_ / ("saida" + n)).string()}},
                                                           home_ / ("log" + n)));
  }
  std::vector<std::string> deUmAte;
  for (int i = 1; i <= vezes; ++i) deUmAte.push_back(std::to_string(i));
  for (size_t i = 0; i < pids.size(); ++i) {
    SCOPED_TRACE(nomes[i]);
    const std::string n = std::to_string(i);
    EXPECT_TRUE(talvora::testing::esperarProcesso(pids[i])) << talvora::testing::readFile(home_ / ("log" + n));
    EXPECT_EQ(app::teste::linhasDoArquivo(home_ / ("saida" + n)), deUmAte);
    const std::string id = valor("select ID from CAIXA where IPCAIXA = '" + nomes[i] + "'");
    EXPECT_EQ(valor("select NSU from CAIXA where ID = " + id), std::to_string(vezes));
    EXPECT_EQ(valor("select count(distinct VEN_NFCE_NSU) || ':' || min(VEN_NFCE_NSU) || ':' || max(VEN_NFCE_NSU) "
                    "from VENDAS where VEN_CAIXA = " +
                    id),
              std::to_string(vezes) + ":1:" + std::to_string(vezes));
  }

  // Never two open tabs on one table; the tabs hold every item both stations
  // put on the tables, and each item has its stock exit.
  EXPECT_EQ(contar("(select CON_MESA_FK from CONSUMO where CON_STATUS = 'A' group by CON_MESA_FK having count(*) > 1)"),
            0);
  EXPECT_EQ(contar("CONSUMO where CON_STATUS = 'F'"), vezes / 5);
  EXPECT_EQ(contar("CONSUMO where CON_STATUS not in ('A', 'F')"), 0);
  const std::string total = std::to_string(2 * vezes);
  EXPECT_EQ(valor("select cast(sum(ITE_CON_QTD) as integer) from ITEM_CONSUMO"), total);
  EXPECT_EQ(valor("select cast(-sum(QTD_MOV) as integer) from MOVIMENTACAO_ESTOQUE where PRODUTO = " +
                  std::to_string(kProdutoPedido)),
            total);
  // Every sale points at the tab of the table its item went on.
  EXPECT_EQ(contar("VENDAS V left join CONSUMO C on C.CON_ID = V.VEN_CONSUMO where C.CON_ID is null"), 0);
}

// Four stations save orders on the same three tables through the server while
// a fifth closes their tabs: a station that meets another's update of a table
// waits a short random while and saves again, so every save is stored, each
// item once.
TEST_F(EstacoesNoServidor, QuatroEstacoesNasMesmasTresMesasGravamTodosOsPedidos) {
  executar("update or insert into GRUPOS (GRP_ID, GRP_NOME) values (1, 'BEBIDAS') matching (GRP_ID)");
  executar("insert into PRODUTO (PROD_ID, PROD_NOME, PROD_PRECO, PROD_GRUPO_PK, PROD_STATUS) values (" +
           std::to_string(kProdutoMesaCheia) + ", 'CHOPP', 9.5, 1, 1)");
  for (int mesa = kMesaCheia; mesa < kMesaCheia + kMesasDisputadas; ++mesa)
    executar("insert into MESAS (MESA_ID, MESA_TIPO) values (" + std::to_string(mesa) + ", 'M')");

  constexpr int kEstacoes = 4, kPedidos = 300, kFechamentos = 1000000;
  const std::filesystem::path fim = home_ / "pedidos-feitos";
  std::vector<pid_t> pids;
  for (int i = 0; i <= kEstacoes; ++i) {
    const bool fecha = i == kEstacoes;
    const std::string n = std::to_string(i);
    pids.push_back(
        talvora::testing::iniciarCasoEmProcesso("EstacaoDeMesasCheias.DISABLED_AnotaOuFecha",
                                                {{kIniPedidos, (home_ / "connFirebird.ini").string()},
                                                 {kPapelMesas, fecha ? "fecha" : "pedidos"},
                                                 {kPrimeiraMesa, n},
                                                 {kVezesPedidos, std::to_string(fecha ? kFechamentos : kPedidos)},
                                                 {kSaidaPedidos, (home_ / ("saida" + n)).string()},
                                                 {kFimMesas, fim.string()}},
                                                home_ / ("log" + n)));
  }
  for (int i = 0; i <= kEstacoes; ++i) {
    if (i == kEstacoes) std::ofstream(fim) << "fim\n";
    SCOPED_TRACE(i);
    const std::string n = std::to_string(i);
    EXPECT_TRUE(talvora::testing::esperarProcesso(pids[static_cast<size_t>(i)]))
        << talvora::testing::readFile(home_ / ("log" + n));
    const auto linhas = app::teste::linhasDoArquivo(home_ / ("saida" + n));
    ASSERT_EQ(linhas.size(), 1u) << talvora::testing::readFile(home_ / ("log" + n));
    if (i < kEstacoes) {
      EXPECT_EQ(linhas[0], "gravados " + std::to_string(kPedidos) + " recusados 0");
    } else {
      // The tabs were closed while the orders went on, not only at their end.
      EXPECT_GE(std::atoi(linhas[0].c_str() + std::strlen("gravados ")), 10) << linhas[0];
    }
  }
  const std::string total = std::to_string(kEstacoes * kPedidos);
  const std::string produto = std::to_string(kProdutoMesaCheia);
  EXPECT_EQ(valor("select count(*) from ITEM_CONSUMO where ITE_PROD_FK = " + produto), total);
  EXPECT_EQ(valor("select cast(sum(ITE_CON_QTD) as integer) from ITEM_CONSUMO where ITE_PROD_FK = " + produto), total);
  EXPECT_EQ(valor("select cast(-sum(QTD_MOV) as integer) from MOVIMENTACAO_ESTOQUE where PRODUTO = " + produto), total);
  EXPECT_EQ(contar("(select CON_MESA_FK from CONSUMO where CON_STATUS = 'A' group by CON_MESA_FK having count(*) > 1)"),
            0);
  // Each item on a tab of the table it was ordered for.
  EXPECT_EQ(contar("ITEM_CONSUMO I left join CONSUMO C on C.CON_ID = I.ITE_CON_FK where I.ITE_PROD_FK = " + produto +
                   " and (C.CON_ID is null or C.CON_MESA_FK not between " + std::to_string(kMesaCheia) + " and " +
                   std::to_string(kMesaCheia + kMesasDisputadas - 1) + ")"),
            0);
}

// Two stations, each a process of its own, empty the same part-paid tables
// at once: one deletes their items, the other moves them to another table.
// Each table has 10,00 paid of its SUCO (12,50) and PRATO DO DIA (30,00):
// either item may go, not both. Whatever the two met, each table keeps one
// item and what was paid stays covered; none is closed.
TEST_F(EstacoesNoServidor, DuasEstacoesNaoEsvaziamMesasPagasEmParte) {
  executar("update or insert into GRUPOS (GRP_ID, GRP_NOME) values (1, 'BEBIDAS') matching (GRP_ID)");
  executar("insert into PRODUTO (PROD_ID, PROD_NOME, PROD_PRECO, PROD_GRUPO_PK, PROD_STATUS) values (" +
           std::to_string(kSucoPago) + ", 'SUCO', 12.5, 1, 1)");
  executar("insert into PRODUTO (PROD_ID, PROD_NOME, PROD_PRECO, PROD_GRUPO_PK, PROD_STATUS) values (" +
           std::to_string(kPratoPago) + ", 'PRATO DO DIA', 30, 1, 1)");
  constexpr int kPedidos = 40;
  std::vector<int> pedidos;
  for (int i = 0; i <= kPedidos; ++i) {
    const int mesa = kMesaPaga + i;
    executar("insert into MESAS (MESA_ID, MESA_TIPO) values (" + std::to_string(mesa) + ", 'M')");
    TModelConsumo pedido;
    pedido.CON_MESA_FK = mesa;
    if (i > 0) {  // the first table only receives
      pedido.addItensConsumo(kSucoPago, 1);
      pedido.addItensConsumo(kPratoPago, 1);
    }
    ASSERT_TRUE(pedido.saveConsumo());
    pedidos.push_back(pedido.CON_ID);
    if (i > 0)
      executar("insert into VENDAS_PGTOS (VEN_PG_CONSUMO, VEN_PG_FORMA, VEN_PG_VALOR) values (" +
               std::to_string(pedido.CON_ID) + ", 1, 10)");
  }
  const std::string faixa =
      std::to_string(pedidos[1]) + ":" + std::to_string(pedidos.back()) + ":" + std::to_string(pedidos[0]);

  const char* papeis[] = {"exclui", "transfere"};
  std::vector<pid_t> pids;
  for (int i = 0; i < 2; ++i) {
    const std::string n = "pagas" + std::to_string(i);
    pids.push_back(talvora::testing::iniciarCasoEmProcesso("EstacaoDeMesasPagas.DISABLED_ExcluiOuTransfere",
                                                           {{kIniPedidos, (home_ / "connFirebird.ini").string()},
                                                            {kPapelPagas, papeis[i]},
                                                            {kPedidosPagos, faixa},
                                                            {kSaidaPedidos, (home_ / n).string()}},
                                                           home_ / ("log" + n)));
  }
  int feitas = 0;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(papeis[i]);
    const std::string n = "pagas" + std::to_string(i);
    EXPECT_TRUE(talvora::testing::esperarProcesso(pids[static_cast<size_t>(i)]))
        << talvora::testing::readFile(home_ / ("log" + n));
    const auto linhas = app::teste::linhasDoArquivo(home_ / n);
    ASSERT_EQ(linhas.size(), 1u) << talvora::testing::readFile(home_ / ("log" + n));
    int f = 0, r = 0;
    ASSERT_EQ(std::sscanf(linhas[0].c_str(), "feitas %d recusadas %d", &f, &r), 2) << linhas[0];
    EXPECT_EQ(f + r, 2 * kPedidos);
    feitas += f;
  }
  // Each paid table lost exactly one item, to the other table or deleted.
  EXPECT_EQ(feitas, kPedidos);
  const std::string lista = [&] {
    std::string l;
    for (size_t i = 1; i < pedidos.size(); ++i) l += (l.empty() ? "" : ", ") + std::to_string(pedidos[i]);
    return l;
  }();
  EXPECT_EQ(contar("CONSUMO C where C.CON_ID in (" + lista +
                   ") and (C.CON_STATUS <> 'A' or (select count(*) from ITEM_CONSUMO I where I.ITE_CON_FK = C.CON_ID) "
                   "<> 1 or (select sum(P.VEN_PG_VALOR) from VENDAS_PGTOS P where P.VEN_PG_CONSUMO = C.CON_ID) > "
                   "(select coalesce(sum(I.ITE_CON_PRECO * I.ITE_CON_QTD), 0) from ITEM_CONSUMO I where "
                   "I.ITE_CON_FK = C.CON_ID))"),
            0);
}

}  // namespace
}  // namespace talvora::sales::teste
