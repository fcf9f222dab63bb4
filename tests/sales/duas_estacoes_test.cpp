// Two stations on one table's tab, each on its own thread and connection: the
// save's pause points force each interleaving, and the other station's
// statement is seen waiting on the lock before the first one goes on.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "persistence/dao_firedac.h"
#include "persistence/facade.h"
#include "persistence/ini_options.h"
#include "persistence/query.h"
#include "sales/model_consumo.h"
#include "sales/pausa_salvar_consumo.h"
#include "tests/sales/banco_vendas.h"

namespace talvora::sales::teste {
namespace {

using persistence::TDaoFiredac;

// Holds a station at one point of its save until the test lets it go.
class Parada {
 public:
  explicit Parada(TPontoSalvar ponto) : ponto_(ponto) {}
  TPausaSalvar pausa() {
    return [this](TPontoSalvar p, int) {
      if (p != ponto_) return;
      std::unique_lock lock(m_);
      chegou_ = true;
      cv_.notify_all();
      cv_.wait(lock, [&] { return liberada_; });
    };
  }
  void esperarChegada() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return chegou_; });
  }
  void liberar() {
    std::lock_guard lock(m_);
    liberada_ = true;
    cv_.notify_all();
  }

 private:
  TPontoSalvar ponto_;
  std::mutex m_;
  std::condition_variable cv_;
  bool chegou_ = false;
  bool liberada_ = false;
};

// A station's work on its thread. A station still held when the test ends
// early (a failed check, an exception) is let go before it is waited for.
class Estacao {
 public:
  Estacao(std::future<bool> f, Parada* parada) : f_(std::move(f)), parada_(parada) {}
  Estacao(Estacao&&) = default;
  ~Estacao() {
    if (parada_) parada_->liberar();
  }
  bool get() { return f_.get(); }

 private:
  std::future<bool> f_;
  Parada* parada_;
};

class DuasEstacoes : public BancoVendas {
 protected:
  // Runs `trabalho` on a thread of its own with a connection of its own,
  // held at the point of `parada` when one is given.
  Estacao estacao(std::function<bool()> trabalho, Parada* parada = nullptr, int esperaBloqueio = 10) {
    persistence::TIniOptions o;
    o.LoadFromFile(home_ / "connFirebird.ini");
    TPausaSalvar pausa = parada ? parada->pausa() : TPausaSalvar();
    return Estacao(std::async(std::launch::async,
                              [o, trabalho = std::move(trabalho), pausa = std::move(pausa), esperaBloqueio] {
                                persistence::TDaoDaThread dao(TDaoFiredac::conectar(o, false, esperaBloqueio));
                                TEscopoPausaSalvar escopo(pausa);
                                return trabalho();
                              }),
                   parada);
  }

  // A save of `produto` on table 5 by a station whose copy shows `status`.
  static std::function<bool()> salvar(int produto, const std::string& status, int* consumo = nullptr) {
    return [=] {
      TModelConsumo c;
      c.CON_MESA_FK = 5;
      c.CON_STATUS = status;
      c.addItensConsumo(produto, 1);
      bool ok = c.saveConsumo();
      if (consumo) *consumo = c.CON_ID;
      return ok;
    };
  }

  // Waits until another connection's statement that starts with `inicio` is
  // running: with the rows it needs held, it is waiting for their lock.
  static void esperarBloqueio(const std::string& inicio) {
    for (int i = 0; i < 20000; ++i) {
      persistence::TResultORM r = persistence::consultarSQL(
          "select count(*) from MON$STATEMENTS where MON$STATE = 1 and MON$ATTACHMENT_ID <> CURRENT_CONNECTION and "
          "MON$SQL_TEXT starting with :INICIO",
          {{"INICIO", persistence::TParamValue::texto(inicio)}});
      if (r.qryReturn->field(0).asInteger() > 0) return;
    }
    FAIL() << "no statement waiting: " << inicio;
  }

  static int abrirMesa5(int produto) {
    TModelConsumo c;
    c.CON_MESA_FK = 5;
    c.addItensConsumo(produto, 1);
    EXPECT_TRUE(c.saveConsumo());
    return c.CON_ID;
  }

  // Every saved item is inside an order of table 5 that is open.
  static std::string itensForaDePedidoAberto() {
    return valor(
        "select count(*) from ITEM_CONSUMO I join CONSUMO C on C.CON_ID = I.ITE_CON_FK where C.CON_STATUS "
        "<> 'A'");
  }
};

TEST_F(DuasEstacoes, AmbasAbremAMesaLivreEFicaUmPedidoComTudo) {
  for (TPontoSalvar ponto : {TPontoSalvar::aposConsulta, TPontoSalvar::antesDoCommit}) {
    SCOPED_TRACE("first station held at point " + std::to_string(static_cast<int>(ponto)));
    Parada parada(ponto);
    auto primeira = estacao(salvar(7, ""), &parada);
    parada.esperarChegada();
    auto segunda = estacao(salvar(8, ""));
    esperarBloqueio("update MESAS");
    parada.liberar();
    EXPECT_TRUE(primeira.get());
    EXPECT_TRUE(segunda.get());
    EXPECT_EQ(contar("CONSUMO where CON_MESA_FK = 5 and CON_STATUS = 'A'"), 1);
    EXPECT_EQ(contar("CONSUMO"), 1);
    EXPECT_EQ(contar("ITEM_CONSUMO I join CONSUMO C on C.CON_ID = I.ITE_CON_FK where C.CON_STATUS = 'A'"), 2);
    executar("delete from ITEM_CONSUMO");
    executar("delete from CONSUMO");
  }
}

TEST_F(DuasEstacoes, FechamentoOuTransferenciaAntesDoBloqueioLevaOsItensParaUmPedidoNovo) {
  struct Caso {
    const char* nome;
    std::function<bool(int)> concorrente;
  };
  const Caso casos[] = {
      {"tab closed", [](int id) { return TModelConsumo(id).encerraConsumo(); }},
      {"emptied order closed",
       [](int id) {
         executar("delete from ITEM_CONSUMO where ITE_CON_FK = " + std::to_string(id));
         return TModelConsumo::encerraConsumo(id, 1);
       }},
      {"order moved",
       [](int id) {
         TModelConsumo destino;
         destino.CON_MESA_FK = 6;
         destino.saveConsumo();
         return TModelConsumo::transferirConsumo(id, destino.CON_ID, 1).empty();
       }},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const int aberto = abrirMesa5(7);
    Parada parada(TPontoSalvar::aposConsulta);
    int gravadoEm = 0;
    auto estacaoMesa = estacao(salvar(8, "A", &gravadoEm), &parada);
    parada.esperarChegada();  // it found the open order, not yet locked
    EXPECT_TRUE(caso.concorrente(aberto));
    parada.liberar();
    EXPECT_TRUE(estacaoMesa.get());
    EXPECT_NE(gravadoEm, aberto);
    EXPECT_EQ(valor("select CON_STATUS || ':' || CON_MESA_FK from CONSUMO where CON_ID = " + std::to_string(gravadoEm)),
              "A:5");
    EXPECT_EQ(contar("ITEM_CONSUMO where ITE_PROD_FK = 8 and ITE_CON_FK = " + std::to_string(gravadoEm)), 1);
    EXPECT_EQ(contar("ITEM_CONSUMO where ITE_PROD_FK = 8"), 1);
    EXPECT_EQ(contar("CONSUMO where CON_MESA_FK = 5 and CON_STATUS = 'A'"), 1);
    executar("delete from ITEM_CONSUMO");
    executar("delete from CONSUMO");
  }
}

TEST_F(DuasEstacoes, FechamentoOuTransferenciaEsperamOSalvarTerminar) {
  struct Caso {
    const char* nome;
    std::function<bool(int)> concorrente;
    const char* bloqueio;  // the statement seen waiting
    bool concorrenteFaz;
  };
  const Caso casos[] = {
      {"tab closed", [](int id) { return TModelConsumo(id).encerraConsumo(); }, "update CONSUMO set CON_DATA_FECHA",
       true},
      {"emptied order closed", [](int id) { return TModelConsumo::encerraConsumo(id, 1); },
       "update CONSUMO set CON_STATUS = CON_STATUS", false},
      {"order moved",
       [](int id) {
         TModelConsumo destino;
         destino.CON_MESA_FK = 6;
         EXPECT_TRUE(destino.saveConsumo());
         return TModelConsumo::transferirConsumo(id, destino.CON_ID, 1).empty();
       },
       "update CONSUMO set CON_STATUS = 'T'", true},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const int aberto = abrirMesa5(7);
    if (std::string(caso.nome) == "emptied order closed") executar("delete from ITEM_CONSUMO");
    Parada parada(TPontoSalvar::antesDoCommit);
    auto estacaoMesa = estacao(salvar(8, "A"), &parada);
    parada.esperarChegada();  // its items are written into the locked order
    auto caixa = estacao([&] { return caso.concorrente(aberto); });
    esperarBloqueio(caso.bloqueio);
    parada.liberar();
    EXPECT_TRUE(estacaoMesa.get());
    EXPECT_EQ(caixa.get(), caso.concorrenteFaz);
    EXPECT_EQ(contar("ITEM_CONSUMO where ITE_PROD_FK = 8"), 1);
    if (std::string(caso.nome) == "order moved") {
      EXPECT_EQ(itensForaDePedidoAberto(), "0");  // both items followed the order
      EXPECT_EQ(contar("ITEM_CONSUMO I join CONSUMO C on C.CON_ID = I.ITE_CON_FK where C.CON_MESA_FK = 6"), 2);
    } else if (!caso.concorrenteFaz) {
      EXPECT_EQ(itensForaDePedidoAberto(), "0");  // the order that got items stays open
    }
    executar("delete from ITEM_CONSUMO");
    executar("delete from CONSUMO");
  }
}

TEST_F(DuasEstacoes, EstacaoPresaAlemDoTempoNaoGravaNada) {
  Parada parada(TPontoSalvar::aposConsulta);
  auto primeira = estacao(salvar(7, ""), &parada);
  parada.esperarChegada();
  // The database counts lock waits in whole seconds: this station waits one.
  auto presa = estacao(salvar(8, ""), nullptr, 1);
  EXPECT_FALSE(presa.get());
  parada.liberar();
  EXPECT_TRUE(primeira.get());
  EXPECT_EQ(contar("ITEM_CONSUMO where ITE_PROD_FK = 8"), 0);
  EXPECT_EQ(movimentos(), "7:-1");
  EXPECT_EQ(contar("CONSUMO"), 1);
}

}  // namespace
}  // namespace talvora::sales::teste
