// Two stations, each a process of its own on one database under the Firebird
// server: one takes part of a table's bill on its payment screen while the
// other, on its table map, transfers the table, moves an item out of it and
// deletes one; then the first finishes the table and the second, its map not
// yet refreshed, tries again. Nothing moves, and the second is told which
// station holds the table and what it took, then that the table is finished.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "persistence/facade.h"
#include "registry/aviso.h"
#include "sales/model_consumo.h"
#include "sales/model_venda.h"
#include "tests/app/assistente/banco_assistente.h"
#include "tests/app/assistente/banco_servidor.h"
#include "tests/support/test_process.h"

namespace talvora::sales::teste::mesa_em_dois_caixas {
namespace {

// Runs two processes on one database and makes them take turns through files in a shared folder.
// The parent test seeds two tables and plays Frente; it starts the disabled test as a child that
// plays Varanda and learns its connection, station, order and folder from these environment
// variables. The child pays a part, writes "pago" and waits; the parent tries its changes, writes
// "continua", and reads the child's outcome from "saida" once it has ended. Snapshots of orders,
// items and payments around each round of tries show whether anything changed.
constexpr const char* kIniMesa = "TALVORA_MESA_INI";
constexpr const char* kCaixaMesa = "TALVORA_MESA_CAIXA";
constexpr const char* kPedidoMesa = "TALVORA_MESA_PEDIDO";
constexpr const char* kPastaMesa = "TALVORA_MESA_PASTA";
// The numbers 401 and 402 are also written out in the snapshot query and 401 in the expected
// messages, so they change together.
constexpr int kMesaPaga = 401;
constexpr int kMesaVizinha = 402;
constexpr int kProdutoMesa = 41;
constexpr int kFormaMesa = 94;

// Polls every 5 ms and gives up with false after two minutes. It tells only that the file exists,
// not that its content is complete, so the files waited for serve as signals.
bool esperarArquivo(const std::filesystem::path& arquivo) {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!std::filesystem::exists(arquivo)) {
    if (std::chrono::steady_clock::now() > limite) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The station whose payment screen has the table: takes 30,00, says so
// ("pago"), waits for the other station's tries ("continua"), takes the rest
// and finishes the table ("finalizado"), or writes why it could not.
TEST(EstacaoQuePagaAMesa, DISABLED_PagaEFinaliza) {
  // The DISABLED_ prefix keeps an ordinary run from starting this case. It needs all four
  // variables set, since a path or a number cannot be made from a null pointer.
  const std::filesystem::path pasta = std::getenv(kPastaMesa);
  std::ofstream saida(pasta / "saida");
  // An exception becomes a line in "saida", where the parent can show it, and "fim" is still
  // written afterwards.
  try {
    ASSERT_TRUE(persistence::conectarBanco(std::getenv(kIniMesa)));
    app::SetAvisoHandler([](const std::string&) {});
    const int caixa = std::atoi(std::getenv(kCaixaMesa));
    const int conId = std::atoi(std::getenv(kPedidoMesa));
    auto venda = TModelVenda::abrirVendaConsumo(conId, caixa);
    TModelConsumo pedido(conId);
    venda->CONSUMO = &pedido;
    venda->totalizarVenda();
    TModelVendasPagamento p;
    p.VEN_PG_CONSUMO = conId;
    p.VEN_PG_FORMA = kFormaMesa;
    p.VEN_PG_VALOR = 30;
    // An empty text means the payment was registered; otherwise it holds the reason, which is
    // passed on through the exception.
    if (const std::string r = venda->registrarPagamento(p); !r.empty()) throw std::runtime_error(r);
    // Written only after the payment is registered, so the parent never tries its changes too
    // early. The temporary stream closes the file at the end of the statement.
    std::ofstream(pasta / "pago") << "pago\n";
    if (!esperarArquivo(pasta / "continua")) throw std::runtime_error("the other station never went on");
    venda->carregarPagamentos();
    // The same record is used for the second payment, so its id goes back to 0 to make it a new
    // one. Its value is what remains after the reloaded payments.
    p.VEN_PG_ID = 0;
    p.VEN_PG_VALOR = venda->retornaTotalPagar();
    if (const std::string r = venda->registrarPagamento(p); !r.empty()) throw std::runtime_error(r);
    venda->carregarPagamentos();
    // Finishing is tried only if the preparation succeeded; a refusal by either is reported with
    // the sale's own reason.
    if (!venda->preFinalizaVenda(caixa) || !venda->finalizarVenda()) throw std::runtime_error(venda->motivoDaRecusa());
    saida << "finalizado\n";
  } catch (const std::exception& e) {
    saida << "erro: " << e.what() << "\n";
  }
  // Closed before "fim" appears, so whoever sees that file can read the whole outcome.
  saida.close();
  std::ofstream(pasta / "fim") << "fim\n";
  persistence::fecharConexao();
}

class MesaEmDoisCaixas : public app::teste::NoBancoCompletoDoServidor {
 protected:
  // The server's database is shared by the tests of the program: what this
  // test stored goes.
  void TearDown() override {
    // This is query text, evaluated anew in each delete. Payments, sales and items must therefore
    // go before CONSUMO: once the orders are gone it selects nothing, and the rows hanging on them
    // would stay.
    const std::string pedidos = "(select CON_ID from CONSUMO where CON_MESA_FK in (" + std::to_string(kMesaPaga) +
                                ", " + std::to_string(kMesaVizinha) + "))";
    for (const std::string& sql :
         {"delete from VENDAS_PGTOS where VEN_PG_CONSUMO in " + pedidos,
          "delete from VENDAS where VEN_CONSUMO in " + pedidos, "delete from ITEM_CONSUMO where ITE_CON_FK in " + pedidos,
          "delete from CONSUMO where CON_ID in " + pedidos,
          "delete from MESAS where MESA_ID in (" + std::to_string(kMesaPaga) + ", " + std::to_string(kMesaVizinha) + ")",
          "delete from MOVIMENTACAO_ESTOQUE where PRODUTO = " + std::to_string(kProdutoMesa),
          "delete from PRODUTO where PROD_ID = " + std::to_string(kProdutoMesa),
          std::string("delete from GRUPOS where GRP_ID = 41"),
          std::string("delete from CAIXA where IPCAIXA in ('mesa-frente', 'mesa-varanda')")})
      executar(sql);
    if (sessao_ > 0) executar("delete from CONTROLE_CAIXA where CONT_ID = " + std::to_string(sessao_));
    app::teste::BancoAssistente::TearDown();
  }
  // Creates the table and an order of two units on it, and returns the order's id. Both tables are
  // seeded alike, so the transfer and the item move have a real order as their target.
  static int pedidoDaMesa(int mesa) {
    executar("insert into MESAS (MESA_ID, MESA_TIPO) values (" + std::to_string(mesa) + ", 'M')");
    TModelConsumo pedido;
    pedido.CON_MESA_FK = mesa;
    pedido.addItensConsumo(kProdutoMesa, 2);
    EXPECT_TRUE(pedido.saveConsumo());
    TModelConsumo::freeInstancia();
    return pedido.CON_ID;
  }
};

TEST_F(MesaEmDoisCaixas, AMesaPagaNumCaixaNaoETransferidaNemMexidaNoOutro) {
  vendaDeMesa(41, "GRELHADOS", kProdutoMesa, "PICANHA", kFormaMesa);
  executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA) values ('Frente', 1, 0, 'mesa-frente')");
  executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA) values ('Varanda', 2, 0, 'mesa-varanda')");
  // The inserts do not give the station ids back, so they are read by IPCAIXA: varanda goes to the
  // child, frente into the parent's own calls.
  const int frente = std::stoi(valor("select ID from CAIXA where IPCAIXA = 'mesa-frente'"));
  const int varanda = std::stoi(valor("select ID from CAIXA where IPCAIXA = 'mesa-varanda'"));
  const int paga = pedidoDaMesa(kMesaPaga);
  const int vizinha = pedidoDaMesa(kMesaVizinha);
  const std::string id = std::to_string(paga);

  const pid_t pid = talvora::testing::iniciarCasoEmProcesso(
      "EstacaoQuePagaAMesa.DISABLED_PagaEFinaliza",
      {{kIniMesa, (home_ / "connFirebird.ini").string()},
       {kCaixaMesa, std::to_string(varanda)},
       {kPedidoMesa, id},
       {kPastaMesa, home_.path().string()}},
      home_ / "log");
  // A failed ASSERT leaves the test at once; the destructor then still writes "continua", so the
  // child does not sit out its two minutes. On the normal path the file is simply written a second
  // time.
  struct Seguir {
    std::filesystem::path continua;
    ~Seguir() { std::ofstream(continua) << "continua\n"; }
  } seguir{home_ / "continua"};
  // If "pago" never came but "fim" did, the child ended with an error: this check passes and the
  // next one fails showing "saida", which holds the reason.
  ASSERT_TRUE(esperarArquivo(home_ / "pago") || std::filesystem::exists(home_ / "fim"))
      << talvora::testing::readFile(home_ / "log");
  ASSERT_TRUE(std::filesystem::exists(home_ / "pago")) << talvora::testing::readFile(home_ / "saida");

  // Kept as a list so that exactly the same three tries run while the table is being paid and
  // again after it is finished.
  const std::function<std::string()> mudancas[] = {
      [&] { return TModelConsumo::transferirConsumo(paga, vizinha, frente); },
      [&] { return TModelConsumo::transferenciaItem(kProdutoMesa, paga, vizinha, frente); },
      [&] { return TModelConsumo::delItemConsumo(kProdutoMesa, paga, frente); },
  };
  // Joins order status, item quantities and payments of both tables into one text, so a change on
  // either side shows. list() over no rows gives null, hence the coalesce on the payments.
  const auto mesas = [&] {
    return valor("select list(CON_ID || ':' || CON_STATUS, ';') from CONSUMO where CON_MESA_FK in (401, 402)") +
           " | " + valor("select list(ITE_CON_FK || ':' || ITE_CON_QTD, ';') from ITEM_CONSUMO where ITE_CON_FK in (" +
                         id + ", " + std::to_string(vizinha) + ")") +
           " | " + valor("select coalesce(list(VEN_PG_CONSUMO || ':' || VEN_PG_VALOR, ';'), '') from VENDAS_PGTOS "
                         "where VEN_PG_CONSUMO in (" + id + ", " + std::to_string(vizinha) + ")");
  };
  // Taken after "pago", so the 30,00 already paid is part of what must not change.
  const std::string antes = mesas();
  for (const auto& mudar : mudancas) {
    const std::string recusa = mudar();
    // rfind with position 0 is a starts-with test; the text after the prefix is checked separately
    // below.
    EXPECT_EQ(recusa.rfind("O pedido " + id + " da Mesa 401 está sendo finalizado no caixa Varanda: ", 0), 0u) << recusa;
    EXPECT_NE(recusa.find("Já foram pagos R$ 30,00 (Dinheiro) por ele"), std::string::npos) << recusa;
  }
  EXPECT_EQ(mesas(), antes);

  // Varanda finishes the table; Frente tries again from its old map.
  std::ofstream(home_ / "continua") << "continua\n";
  // The child's exit is awaited before "saida" is read, so its content is complete. Waiting before
  // "continua" was written would leave both processes waiting for each other.
  ASSERT_TRUE(talvora::testing::esperarProcesso(pid)) << talvora::testing::readFile(home_ / "log");
  ASSERT_EQ(talvora::testing::readFile(home_ / "saida"), "finalizado\n");
  // A new snapshot is needed because finishing added a payment and changed the order's status; the
  // earlier one no longer applies.
  const std::string finalizado = mesas();
  for (const auto& mudar : mudancas) {
    const std::string recusa = mudar();
    EXPECT_EQ(recusa.rfind("O pedido " + id + " da Mesa 401 já foi finalizado.", 0), 0u) << recusa;
  }
  EXPECT_EQ(mesas(), finalizado);
  // The order ends with status F, and the coalesce accepts either null or 0 as its closing
  // station.
  EXPECT_EQ(valor("select CON_STATUS || ':' || coalesce(CON_CAIXA_FECHAMENTO, 0) from CONSUMO where CON_ID = " + id),
            "F:0");
}

}  // namespace
}  // namespace talvora::sales::teste::mesa_em_dois_caixas
