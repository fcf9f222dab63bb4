// Eight stations, each a process of its own on one database under a private
// Firebird server, finish retail sales of two lines at the same time: first
// each station selling two products of its own, then all of them selling the
// same two products. Times each finish (TModelVenda::finalizarVenda: the row,
// the lines with their stock exits, the products' date of last sale) and
// prints, for both rounds, the median, the 95th percentile and the slowest
// finish, the ratio of the shared round's to the distinct round's (target: at
// most 3) and the finishes that failed, which a cashier would have read
// (target: none).
//
// Usage: estacoes_bench [sales per station] (default 60)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/controller_assistente_db.h"
#include "persistence/facade.h"
#include "persistence/query.h"
#include "sales/model_venda.h"
#include "tests/support/firebird_server.h"

using namespace talvora;

namespace {

constexpr int kEstacoes = 8;

// One station: waits for the others, then sells `vendas` sales of products
// `a` and `b`, one line each, and writes each finish's milliseconds on a line
// of `saida` (or "falhou: " and why).
int estacao(const std::string& ini, int caixa, int a, int b, int vendas, const std::filesystem::path& saida,
            const std::filesystem::path& prontos) {
  std::ofstream out(saida);
  if (!persistence::conectarBanco(ini)) return 2;
  std::ofstream(prontos / std::to_string(caixa)) << "pronto\n";
  const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::distance(std::filesystem::directory_iterator(prontos), std::filesystem::directory_iterator()) <
             kEstacoes &&
         std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int i = 0; i < vendas; ++i) {
    try {
      auto v = sales::TModelVenda::abrirVenda(sales::TTipoVenda::VAREJO, caixa);
      v->venderItemVarejo(a, "PRODUTO " + std::to_string(a), 1, 5.5);
      v->venderItemVarejo(b, "PRODUTO " + std::to_string(b), 2, 3.25);
      v->totalizarVenda();
      if (!v->preFinalizaVenda(caixa)) throw std::runtime_error("preFinalizaVenda");
      sales::TModelVendasPagamento p;
      p.VEN_PG_FORMA = 1;
      p.VEN_PG_VALOR = v->VEN_TOTAL;
      p.VEN_PG_VENDA = v->VEN_ID;
      if (!p._insert()) throw std::runtime_error("payment");
      const auto t0 = std::chrono::steady_clock::now();
      const bool ok = v->finalizarVenda();
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      if (ok)
        out << ms << "\n";
      else
        out << "falhou: " << v->motivoDaRecusa() << "\n";
    } catch (const std::exception& e) {
      out << "falhou: " << e.what() << "\n";
    }
  }
  persistence::fecharConexao();
  return 0;
}

struct Rodada {
  std::vector<double> ms;
  std::vector<std::string> falhas;
  double quantil(double q) const {
    if (ms.empty()) return 0;
    std::vector<double> v = ms;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
  }
};

Rodada rodar(const std::string& ini, const std::vector<int>& caixas, bool mesmos, int vendas,
             const std::filesystem::path& dir) {
  const std::filesystem::path prontos = dir / (mesmos ? "prontos-mesmos" : "prontos-proprios");
  std::filesystem::create_directories(prontos);
  std::vector<pid_t> pids;
  for (int i = 0; i < kEstacoes; ++i) {
    const int a = mesmos ? 1 : 11 + 2 * i, b = a + 1;
    const std::string saida = (dir / ("saida" + std::to_string(mesmos) + "-" + std::to_string(i))).string();
    const std::vector<std::string> args = {"estacoes_bench", "--estacao", ini, std::to_string(caixas[i]),
                                           std::to_string(a), std::to_string(b), std::to_string(vendas), saida,
                                           prontos.string()};
    const pid_t pid = fork();
    if (pid == 0) {
      std::vector<char*> argv;
      for (const auto& s : args) argv.push_back(const_cast<char*>(s.c_str()));
      argv.push_back(nullptr);
      execv("/proc/self/exe", argv.data());
      _exit(127);
    }
    pids.push_back(pid);
  }
  Rodada r;
  for (int i = 0; i < kEstacoes; ++i) {
    int status = 0;
    waitpid(pids[static_cast<size_t>(i)], &status, 0);
    std::ifstream in(dir / ("saida" + std::to_string(mesmos) + "-" + std::to_string(i)));
    for (std::string l; std::getline(in, l);) {
      if (l.starts_with("falhou"))
        r.falhas.push_back(l);
      else
        r.ms.push_back(std::stod(l));
    }
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 9 && std::string(argv[1]) == "--estacao")
    return estacao(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), argv[7],
                   argv[8]);
  const int vendas = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  const auto dir = std::filesystem::temp_directory_path() / ("talvora_estacoes_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  int rc = 0;
  try {
    auto& servidor = testing::FirebirdTestServer::shared();
    const auto banco = servidor.criarBanco();
    const std::string ini = (dir / "connFirebird.ini").string();
    std::ofstream(ini) << "[Conexao]\nDriverID=FB\nServer=" << servidor.servidor() << "\nDatabase=" << banco.string()
                       << "\nUser_Name=" << servidor.usuario() << "\nPassword=" << servidor.senha() << "\n";
    if (!persistence::conectarBanco(ini)) throw std::runtime_error("no connection to the server");
    if (!app::TControllerAssistenteDB().analisaBanco(true)) throw std::runtime_error("repair failed");
    persistence::executarSQL(
        "execute block as declare i integer = 1; begin while (i <= 30) do begin insert into PRODUTO (PROD_ID, "
        "PROD_NOME, PROD_PRECO, PROD_STATUS, PROD_COMPLEMENTO, PROD_INGREDIENTE) values (:i, 'PRODUTO ' || :i, 5.5, "
        "1, 'N', 'N'); i = i + 1; end end");
    persistence::executarSQL("insert into FORMA_PAGTO (PGTO_ID, PGTO_NOME, PGTO_ESPECIE_NFCE) values (1, 'Dinheiro', 0)");
    persistence::executarSQL("insert into CONTROLE_CAIXA (CONT_STATUS) values ('A')");
    std::vector<int> caixas;
    for (int i = 0; i < kEstacoes; ++i) {
      persistence::executarSQL("insert into CAIXA (NOMECX, SERIE, NSU) values ('CAIXA " + std::to_string(i + 1) +
                               "', 1, 0)");
      caixas.push_back(
          persistence::consultarSQL("select max(ID) from CAIXA").qryReturn->field(0).asInteger());
    }
    persistence::fecharConexao();

    const Rodada proprios = rodar(ini, caixas, false, vendas, dir);
    const Rodada mesmos = rodar(ini, caixas, true, vendas, dir);
    for (const auto& [nome, r] : {std::pair{"own products   ", &proprios}, std::pair{"same products  ", &mesmos}})
      std::printf("%d stations, %s: %zu finishes, median %.1f ms, p95 %.1f ms, slowest %.1f ms, failed %zu\n",
                  kEstacoes, nome, r->ms.size(), r->quantil(0.5), r->quantil(0.95), r->quantil(1.0),
                  r->falhas.size());
    const double razao = mesmos.quantil(0.95) / std::max(0.001, proprios.quantil(0.95));
    std::printf("same products against own products, p95: ratio %.2f (target <= 3); failed finishes %zu (target 0)\n",
                razao, proprios.falhas.size() + mesmos.falhas.size());
    for (const auto& f : mesmos.falhas) std::printf("  %s\n", f.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "estacoes_bench: %s\n", e.what());
    rc = 1;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return rc;
}
