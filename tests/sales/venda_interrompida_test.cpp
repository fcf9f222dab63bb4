// A station selling on an embedded database file is killed with SIGKILL at
// random points, trial after trial on the same file: no sale is ever found
// half finished, no stock moved twice and no payment lost.
//
// TALVORA_TENTATIVAS_INTERRUPCAO sets the number of trials (a few by
// default, 200 in the long run) and TALVORA_SEMENTE_INTERRUPCAO the seed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "persistence/facade.h"
#include "tests/sales/venda_banco.h"
#include "tests/support/limites.h"
#include "tests/support/test_process.h"

namespace talvora::sales::teste {
namespace {

int numeroDoAmbiente(const char* nome, int padrao) {
  const char* v = std::getenv(nome);
  return v && *v ? std::atoi(v) : padrao;
}

struct Invariante {
  const char* nome;
  const char* sql;  // answers one number, 0 when it holds
};

// What must hold after any interruption.
const Invariante kInvariantes[] = {
    {"finished retail sale whose lines do not add up to it",
     "select count(*) from VENDAS v where v.VEN_CONSUMO = 0 and v.VEN_STATUS = 'F' and abs(v.VEN_SUBTOTAL - (select "
     "coalesce(sum(i.ITE_VEN_QTD * i.ITE_VEN_PRECO), 0) from ITEM_VENDA i where i.ITE_VEN_FK = v.VEN_ID)) > 0.001"},
    {"retail lines of a sale not finished",
     "select count(*) from ITEM_VENDA i where not exists (select 1 from VENDAS v where v.VEN_ID = i.ITE_VEN_FK and "
     "v.VEN_STATUS = 'F')"},
    {"stock exits that are not one per retail line",
     "select abs((select count(*) from MOVIMENTACAO_ESTOQUE where MOTIVO = 'VENDA PDV') - (select count(*) from "
     "ITEM_VENDA)) + abs((select coalesce(sum(QTD_MOV), 0) from MOVIMENTACAO_ESTOQUE where MOTIVO = 'VENDA PDV') + "
     "(select coalesce(sum(ITE_VEN_QTD), 0) from ITEM_VENDA)) from RDB$DATABASE"},
    {"stock exits that are not one per order item",
     "select abs((select count(*) from MOVIMENTACAO_ESTOQUE where MOTIVO = 'VENDA PDV CONSUMO') - (select count(*) "
     "from ITEM_CONSUMO)) from RDB$DATABASE"},
    {"stock returned although nothing was cancelled", "select count(*) from MOVIMENTACAO_ESTOQUE where QTD_MOV > 0"},
    {"products whose stock balance is not the sum of their movements",
     "select count(*) from (select PRODUTO, sum(QTD_MOV) as M from MOVIMENTACAO_ESTOQUE group by PRODUTO) m full "
     "join (select PRODUTO, sum(QTD) as S from ESTOQUE_SALDO group by PRODUTO) s on s.PRODUTO = m.PRODUTO where "
     "m.M is distinct from s.S"},
    {"finished restaurant sale whose order is not closed",
     "select count(*) from VENDAS v join CONSUMO c on c.CON_ID = v.VEN_CONSUMO where v.VEN_STATUS = 'F' and "
     "c.CON_STATUS <> 'F'"},
    {"closed order without its finished sale",
     "select count(*) from CONSUMO c where c.CON_STATUS = 'F' and not exists (select 1 from VENDAS v where "
     "v.VEN_CONSUMO = c.CON_ID and v.VEN_STATUS = 'F')"},
    {"authorised sale not finished, or finished fiscal sale without its answer",
     "select count(*) from VENDAS where (VEN_NFCE_STATUS = 100 and VEN_STATUS <> 'F') or (VEN_STATUS = 'F' and "
     "VEN_NFCE_AMBIENTE = 1 and VEN_NFCE_STATUS <> 100)"},
    {"payment of a sale or order that is not there",
     "select count(*) from VENDAS_PGTOS p where (p.VEN_PG_VENDA > 0 and not exists (select 1 from VENDAS v where "
     "v.VEN_ID = p.VEN_PG_VENDA)) or (p.VEN_PG_CONSUMO > 0 and not exists (select 1 from CONSUMO c where c.CON_ID "
     "= p.VEN_PG_CONSUMO))"},
    {"finished sale whose payments do not cover it",
     "select count(*) from VENDAS v where v.VEN_STATUS = 'F' and v.VEN_TOTAL - 0.001 > (select "
     "coalesce(sum(p.VEN_PG_VALOR), 0) from VENDAS_PGTOS p where (v.VEN_CONSUMO = 0 and p.VEN_PG_VENDA = v.VEN_ID) "
     "or (v.VEN_CONSUMO > 0 and p.VEN_PG_CONSUMO = v.VEN_CONSUMO))"},
};

// Ends this process, naming what it waited for, when a call that must return
// has not within the limit: a hang would otherwise only end at the test
// runner's time-out, saying nothing.
class Vigia {
 public:
  Vigia(std::string oQue, std::chrono::milliseconds prazo)
      : thread_([this, oQue = std::move(oQue), prazo] {
          std::unique_lock l(m_);
          if (cv_.wait_for(l, prazo, [this] { return fim_; })) return;
          std::fprintf(stderr, "%s did not end within %lld s\n", oQue.c_str(),
                       static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(prazo).count()));
          std::abort();
        }) {}
  ~Vigia() {
    {
      std::lock_guard l(m_);
      fim_ = true;
    }
    cv_.notify_one();
    thread_.join();
  }
  Vigia(const Vigia&) = delete;
  Vigia& operator=(const Vigia&) = delete;

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool fim_ = false;
  std::thread thread_;  // last: it starts once the rest is ready
};

std::string conteudo(const std::filesystem::path& arquivo) {
  std::ifstream in(arquivo);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class VendaInterrompida : public BancoVenda {
 protected:
  // Runs the selling station until it ends; true when it was killed.
  //
  // Each station gets lock tables of its own (an empty FIREBIRD_LOCK folder),
  // never those this process attaches with: the engine keeps its lock table
  // in a file shared by every process on the database, guarded by a
  // process-shared mutex that is not robust, and a station killed while it
  // holds that mutex leaves it held for good. Whoever attached next through
  // that table waited forever. The database file itself is what the trials
  // are about, and is the same.
  bool rodarEstacao(unsigned semente) const {
    // The last station is reaped: nothing holds its folder any more.
    const auto motor = home_ / "motor";
    std::filesystem::remove_all(motor);
    std::filesystem::create_directories(motor);
    const auto log = home_ / "estacao.log";
    const pid_t pid = talvora::testing::iniciarProgramaEmProcesso(
        {TALVORA_FILHO_VENDAS, (home_ / "connFirebird.ini").string(), std::to_string(caixa_), std::to_string(semente)},
        {{"FIREBIRD_LOCK", motor.string()}, {"FIREBIRD_TMP", motor.string()}}, log);
    const auto prazo = std::chrono::milliseconds(talvora::testing::kFolgaMs);
    const auto status = talvora::testing::esperarProcesso(pid, prazo);
    if (!status) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      ADD_FAILURE() << "the station did not end within " << prazo.count() / 1000 << " s; it wrote:\n"
                    << conteudo(log);
      return false;
    }
    if (WIFSIGNALED(*status)) {
      EXPECT_EQ(WTERMSIG(*status), SIGKILL) << conteudo(log);
      return true;
    }
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << "station ended with " << *status << "; it wrote:\n"
        << conteudo(log);
    return false;
  }
};

TEST_F(VendaInterrompida, NadaFicaPelaMetadeNemSeRepete) {
  const int tentativas = numeroDoAmbiente("TALVORA_TENTATIVAS_INTERRUPCAO", 8);
  const auto semente = static_cast<unsigned>(
      numeroDoAmbiente("TALVORA_SEMENTE_INTERRUPCAO", static_cast<int>(std::random_device{}() >> 1)));
  std::cout << "seed " << semente << " (TALVORA_SEMENTE_INTERRUPCAO), " << tentativas << " trials\n";
  RecordProperty("seed", static_cast<int>(semente));

  int mortas = 0;
  for (int t = 0; t < tentativas; ++t) {
    SCOPED_TRACE("trial " + std::to_string(t) + " of seed " + std::to_string(semente));
    // The embedded engine opens the file for one process at a time.
    persistence::fecharConexao();
    mortas += rodarEstacao(semente + static_cast<unsigned>(t));
    {
      const Vigia vigia("attaching again to the database after trial " + std::to_string(t),
                        std::chrono::milliseconds(2 * talvora::testing::kFolgaMs));
      ASSERT_TRUE(persistence::conectarBanco(home_ / "connFirebird.ini"));
    }
    for (const auto& inv : kInvariantes) EXPECT_EQ(valor(inv.sql), "0") << inv.nome;
    if (HasFailure()) break;
  }
  EXPECT_GT(mortas, 0);
  EXPECT_GT(contar("VENDAS where VEN_STATUS = 'F'"), 0);
}

}  // namespace
}  // namespace talvora::sales::teste
