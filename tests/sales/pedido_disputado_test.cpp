// Two stations, each a process of its own on one database under the Firebird
// server, finish the same 60 orders at the same time, as two cashiers who
// both press "Encerrar Atendimento" on the same tables: each opens the
// order's sale, takes its payment, and issues its NFC-e at an authority that
// authorises whatever reaches it after a short while on the way. Each order
// must end with one finished sale, one NFC-e and its payment once, every
// authorised document on its sale, every number drawn on a row, and the
// station that lost the order told so before it took any money.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "persistence/facade.h"
#include "registry/model_caixa.h"
#include "sales/integracao_fiscal.h"
#include "sales/model_consumo.h"
#include "sales/model_venda.h"
#include "sales/posse_do_pedido.h"
#include "tests/app/assistente/banco_assistente.h"
#include "tests/app/assistente/banco_servidor.h"
#include "tests/support/firebird_server.h"
#include "tests/support/test_process.h"

namespace talvora::sales::teste {
namespace {

using talvora::testing::FirebirdTestServer;

constexpr const char* kIniDisputa = "TALVORA_DISPUTA_INI";
constexpr const char* kCaixaDisputa = "TALVORA_DISPUTA_CAIXA";
constexpr const char* kPrimeiroDisputa = "TALVORA_DISPUTA_PRIMEIRO";
constexpr const char* kSaidaDisputa = "TALVORA_DISPUTA_SAIDA";
constexpr const char* kSefazDisputa = "TALVORA_DISPUTA_SEFAZ";
constexpr const char* kProntosDisputa = "TALVORA_DISPUTA_PRONTOS";
constexpr int kPedidosDisputados = 60;
constexpr int kMesaDisputada = 301;
constexpr int kProdutoDisputado = 37;
constexpr int kFormaDisputada = 93;

// The authority: numbers the document as the fiscal build does, and
// authorises every document that reaches it, a few milliseconds after it
// left (the send in flight), writing its key on the authority's own list.
class SefazDaDisputa : public TControllerOrva {
 public:
  explicit SefazDaDisputa(std::string lista) : lista_(std::move(lista)) {}
  bool createNFCe(TComponent*, TModelVenda& v, TFormaEnvio) override {
    if (v.VEN_NFCE_NSU == 0) {
      app::TModelCaixa caixa(v.VEN_CAIXA);
      caixa.setIncrementNSU();
      v.VEN_NFCE_NSU = caixa.NSU;
    }
    char chave[64];
    std::snprintf(chave, sizeof chave, "3526%04d%036d", v.VEN_CAIXA, v.VEN_NFCE_NSU);
    chave_ = chave;
    return true;
  }
  std::string chaveNFCe() const override { return chave_; }
  TRetornoSEFAZ& enviarNFCe(TModelVenda&, TFormaEnvio, TRetornoSEFAZ& r) override {
    static std::mt19937 sorteio(static_cast<unsigned>(::getpid()));
    std::this_thread::sleep_for(std::chrono::microseconds(1000 + sorteio() % 4000));
    const std::string linha = chave_ + "\n";
    const int fd = ::open(lista_.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (fd < 0 || ::write(fd, linha.data(), linha.size()) != static_cast<ssize_t>(linha.size()))
      throw std::runtime_error("authority list not written");
    ::close(fd);
    r = {1, chave_, "1" + chave_.substr(30), "1", 100, "Autorizado o uso da NF-e", 0};
    return r;
  }
  TRetornoSEFAZ& enviarNFCeOFFline(TModelVenda&, TRetornoSEFAZ& r) override { return r; }
  bool consultarNFCe(TComponent*, TModelVenda&) override { return false; }
  bool cancelamentoNFCe(TComponent*, TModelVenda&) override { return false; }

 private:
  std::string lista_;
  std::string chave_;
};

// One station: for each order, from its own first one round the list, what
// its payment screen does with it, one line per order: "finalizada", or the
// step at which it was stopped ("avisado" on opening it or before the
// payment, "recusado" as the payment was stored, "falhou" later) and why.
TEST(EstacaoDaDisputa, DISABLED_FinalizaOsPedidos) {
  const char* ini = std::getenv(kIniDisputa);
  ASSERT_NE(ini, nullptr);
  std::ofstream saida(std::getenv(kSaidaDisputa));
  try {
    ASSERT_TRUE(persistence::conectarBanco(ini));
    const int caixa = std::atoi(std::getenv(kCaixaDisputa));
    const int primeiro = std::atoi(std::getenv(kPrimeiroDisputa));
    SetFabricaControllerOrva([lista = std::string(std::getenv(kSefazDisputa))] {
      return std::make_unique<SefazDaDisputa>(lista);
    });
    app::SetAvisoHandler([](const std::string&) {});
    // Both stations begin together, as two cashiers at two tables' worth of
    // orders: each waits until the other is connected too.
    const std::filesystem::path prontos = std::getenv(kProntosDisputa);
    std::ofstream(prontos / std::to_string(caixa)) << "pronto\n";
    const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::distance(std::filesystem::directory_iterator(prontos), std::filesystem::directory_iterator()) < 2 &&
           std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < kPedidosDisputados; ++i) {
      const int conId = primeiro + i;
      saida << conId << " ";
      std::unique_ptr<TModelVenda> venda;
      try {
        venda = TModelVenda::abrirVendaConsumo(conId, caixa);
      } catch (const EPedidoEmOutroCaixa& e) {
        saida << "avisado: " << e.what() << "\n" << std::flush;
        continue;
      } catch (const EPedidoNaoAberto& e) {
        // The other station finished it first.
        saida << "avisado: " << e.what() << "\n" << std::flush;
        continue;
      }
      TModelConsumo pedido(conId);
      venda->CONSUMO = &pedido;
      venda->totalizarVenda();
      if (const std::string r = venda->impedimentoDeFinalizar("."); !r.empty()) {
        saida << "avisado: " << r << "\n" << std::flush;
        continue;
      }
      TModelVendasPagamento pagamento;
      pagamento.VEN_PG_CONSUMO = conId;
      pagamento.VEN_PG_FORMA = kFormaDisputada;
      pagamento.VEN_PG_VALOR = venda->VEN_TOTAL;
      if (const std::string r = venda->registrarPagamento(pagamento); !r.empty()) {
        saida << "recusado: " << r << "\n" << std::flush;
        continue;
      }
      venda->carregarPagamentos();
      if (!venda->preFinalizaVenda(caixa) || !venda->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false)) {
        saida << "falhou: " << venda->falhaDoEnvio() << "\n" << std::flush;
        continue;
      }
      saida << "finalizada\n" << std::flush;
    }
  } catch (const std::exception& e) {
    saida << "erro: " << e.what() << "\n";
  }
  persistence::fecharConexao();
}

class PedidoDisputado : public app::teste::NoBancoCompletoDoServidor {
 protected:
  // The server's database is shared by the tests of the program, which count
  // its orders and sales: what this test stored goes.
  void TearDown() override {
    const std::string pedidos = "(select CON_ID from CONSUMO where CON_MESA_FK between " +
                                std::to_string(kMesaDisputada) + " and " +
                                std::to_string(kMesaDisputada + kPedidosDisputados - 1) + ")";
    for (const std::string& sql :
         {"delete from VENDAS_PGTOS where VEN_PG_CONSUMO in " + pedidos, "delete from VENDAS where VEN_CONSUMO in " + pedidos,
          "delete from ITEM_CONSUMO where ITE_CON_FK in " + pedidos,
          "delete from CONSUMO where CON_ID in " + pedidos,
          "delete from MESAS where MESA_ID between " + std::to_string(kMesaDisputada) + " and " +
              std::to_string(kMesaDisputada + kPedidosDisputados - 1),
          "delete from MOVIMENTACAO_ESTOQUE where PRODUTO = " + std::to_string(kProdutoDisputado),
          "delete from PRODUTO where PROD_ID = " + std::to_string(kProdutoDisputado),
          std::string("delete from GRUPOS where GRP_ID = 37"),
          std::string("delete from CAIXA where IPCAIXA in ('balcao-disputa', 'salao-disputa')")})
      executar(sql);
    if (sessao_ > 0) executar("delete from CONTROLE_CAIXA where CONT_ID = " + std::to_string(sessao_));
    app::teste::BancoAssistente::TearDown();
  }
};

TEST_F(PedidoDisputado, DuasEstacoesNoMesmoPedidoDaoUmaVendaUmaNFCeEUmPagamento) {
  // Rows of its own: the server's database is shared by the tests of the program.
  vendaDeMesa(37, "DRINQUES", kProdutoDisputado, "CAIPIRINHA", kFormaDisputada);
  std::vector<int> pedidos;
  for (int i = 0; i < kPedidosDisputados; ++i) {
    const int mesa = kMesaDisputada + i;
    executar("insert into MESAS (MESA_ID, MESA_TIPO) values (" + std::to_string(mesa) + ", 'M')");
    TModelConsumo pedido;
    pedido.CON_MESA_FK = mesa;
    pedido.addItensConsumo(kProdutoDisputado, 2);
    ASSERT_TRUE(pedido.saveConsumo());
    pedidos.push_back(pedido.CON_ID);
    TModelConsumo::freeInstancia();
  }
  for (int i = 1; i < kPedidosDisputados; ++i) ASSERT_EQ(pedidos[i], pedidos[0] + i);
  const std::string de = std::to_string(pedidos.front()), ate = std::to_string(pedidos.back());
  const std::string dosPedidos = " between " + de + " and " + ate;
  const std::vector<std::string> nomes = {"balcao-disputa", "salao-disputa"};
  std::vector<int> caixas;
  for (const auto& n : nomes) {
    executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA) values ('" + n + "', 1, 0, '" + n + "')");
    caixas.push_back(std::stoi(valor("select ID from CAIXA where IPCAIXA = '" + n + "'")));
  }
  const std::filesystem::path sefaz = home_ / "autorizadas";
  const std::filesystem::path prontos = home_ / "prontos";
  std::filesystem::create_directories(prontos);

  std::vector<pid_t> pids;
  for (size_t i = 0; i < nomes.size(); ++i) {
    const std::string n = std::to_string(i);
    pids.push_back(talvora::testing::iniciarCasoEmProcesso("EstacaoDaDisputa.DISABLED_FinalizaOsPedidos",
                                                           {{kIniDisputa, (home_ / "connFirebird.ini").string()},
                                                            {kCaixaDisputa, std::to_string(caixas[i])},
                                                            {kPrimeiroDisputa, de},
                                                            {kSaidaDisputa, (home_ / ("saida" + n)).string()},
                                                            {kSefazDisputa, sefaz.string()},
                                                            {kProntosDisputa, prontos.string()}},
                                                           home_ / ("log" + n)));
  }
  std::map<int, std::vector<std::string>> porPedido;
  for (size_t i = 0; i < pids.size(); ++i) {
    SCOPED_TRACE(nomes[i]);
    const std::string n = std::to_string(i);
    EXPECT_TRUE(talvora::testing::esperarProcesso(pids[i])) << talvora::testing::readFile(home_ / ("log" + n));
    const auto linhas = app::teste::linhasDoArquivo(home_ / ("saida" + n));
    EXPECT_EQ(linhas.size(), static_cast<size_t>(kPedidosDisputados)) << talvora::testing::readFile(home_ / ("log" + n));
    for (const auto& l : linhas) porPedido[std::atoi(l.c_str())].push_back(l.substr(l.find(' ') + 1));
  }

  // Each order finished by one station; the other was stopped before any
  // money of it was stored, told why.
  int avisados = 0;
  for (const int conId : pedidos) {
    SCOPED_TRACE(conId);
    const auto& fins = porPedido[conId];
    ASSERT_EQ(fins.size(), 2u);
    int finalizadas = 0;
    for (const auto& f : fins) {
      if (f == "finalizada") {
        ++finalizadas;
        continue;
      }
      EXPECT_TRUE(f.starts_with("avisado: ") || f.starts_with("recusado: ")) << f;
      if (f.find("está sendo finalizado no caixa ") != std::string::npos) ++avisados;
    }
    EXPECT_EQ(finalizadas, 1) << fins[0] << " / " << fins[1];
  }
  // How often the second station came while the first was finishing the
  // order (rather than after): a figure of the run, which the machine's load
  // decides.
  std::printf("orders met while the other station was finishing them: %d of %d\n", avisados, kPedidosDisputados);

  EXPECT_EQ(contar("CONSUMO where CON_ID" + dosPedidos + " and CON_STATUS = 'F'"), kPedidosDisputados);
  // One finished sale per order, no other sale of it kept an NFC-e, and the
  // order's payment stored once, what that sale was paid.
  EXPECT_EQ(contar("(select VEN_CONSUMO from VENDAS where VEN_CONSUMO" + dosPedidos +
                   " and VEN_STATUS = 'F' group by VEN_CONSUMO having count(*) = 1)"),
            kPedidosDisputados);
  EXPECT_EQ(contar("VENDAS where VEN_CONSUMO" + dosPedidos + " and coalesce(VEN_NFCE_CHAVE, '') <> ''"),
            kPedidosDisputados);
  EXPECT_EQ(contar("VENDAS where VEN_CONSUMO" + dosPedidos + " and VEN_STATUS = 'F' and VEN_NFCE_STATUS = 100"),
            kPedidosDisputados);
  EXPECT_EQ(contar("VENDAS V where V.VEN_CONSUMO" + dosPedidos +
                   " and V.VEN_STATUS = 'F' and (select count(*) from VENDAS_PGTOS P where P.VEN_PG_CONSUMO = "
                   "V.VEN_CONSUMO) = 1 and (select sum(P.VEN_PG_VALOR) from VENDAS_PGTOS P where P.VEN_PG_CONSUMO "
                   "= V.VEN_CONSUMO) = V.VEN_TOTAL"),
            kPedidosDisputados);

  // Every document the authority holds is the NFC-e of a finished sale.
  const auto autorizadas = app::teste::linhasDoArquivo(sefaz);
  EXPECT_EQ(autorizadas.size(), static_cast<size_t>(kPedidosDisputados));
  for (const auto& chave : autorizadas)
    EXPECT_EQ(valor("select count(*) from VENDAS where VEN_STATUS = 'F' and VEN_NFCE_STATUS = 100 and VEN_NFCE_CHAVE "
                    "= '" +
                    chave + "'"),
              "1")
        << chave;

  // Every number a station's counter gave is on one of its sales.
  for (const int caixa : caixas) {
    SCOPED_TRACE(caixa);
    const std::string id = std::to_string(caixa);
    EXPECT_EQ(valor("select count(distinct VEN_NFCE_NSU) from VENDAS where VEN_CAIXA = " + id +
                    " and VEN_NFCE_NSU > 0"),
              valor("select NSU from CAIXA where ID = " + id));
  }
}

}  // namespace
}  // namespace talvora::sales::teste
