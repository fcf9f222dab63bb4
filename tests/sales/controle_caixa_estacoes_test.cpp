// Two stations on the one open session, each on its own thread and connection.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "persistence/dao_firedac.h"
#include "persistence/facade.h"
#include "persistence/ini_options.h"
#include "sales/model_controle_caixa.h"
#include "tests/sales/banco_vendas.h"

namespace talvora::sales::teste {
namespace {

class CaixaDuasEstacoes : public BancoVendas {
 protected:
  // Runs `trabalho` as another station, on a thread and connection of its own.
  template <class F>
  std::future<bool> outraEstacao(F trabalho) {
    persistence::TIniOptions o;
    o.LoadFromFile(home_ / "connFirebird.ini");
    return std::async(std::launch::async, [o, trabalho] {
      persistence::TDaoDaThread dao(persistence::TDaoFiredac::conectar(o, false, 10));
      return trabalho();
    });
  }
  // Waits until a statement starting with `inicio` runs on a connection other
  // than the watcher's, that is, waits for a lock this station holds. The
  // watcher has a connection of its own: this station's open transaction
  // would see the monitoring tables as they were when it began.
  void esperarOutraEstacao(const std::string& inicio) {
    bool viu = outraEstacao([inicio] {
                 for (int i = 0; i < 20000; ++i) {
                   persistence::TResultORM r = persistence::consultarSQL(
                       "select count(*) from MON$STATEMENTS where MON$STATE = 1 and MON$ATTACHMENT_ID <> "
                       "CURRENT_CONNECTION and MON$SQL_TEXT starting with :INICIO",
                       {{"INICIO", persistence::TParamValue::texto(inicio)}});
                   if (r.qryReturn->field(0).asInteger() > 0) return true;
                 }
                 return false;
               }).get();
    EXPECT_TRUE(viu) << "no statement waiting: " << inicio;
  }
};

TEST_F(CaixaDuasEstacoes, DuasAberturasAoMesmoTempoDeixamUmaSoSessao) {
  executar("insert into CONTROLE_CAIXA (CONT_STATUS, CONT_VLOR_REFORCO) values ('F', 0)");
  std::future<bool> outra;
  persistence::emTransacao([&] {
    ASSERT_TRUE(TModelControleCaixa().abrirCaixa(100));
    outra = outraEstacao([] { return TModelControleCaixa().abrirCaixa(50); });
    esperarOutraEstacao("update CONTROLE_CAIXA");
  });
  EXPECT_FALSE(outra.get());
  EXPECT_EQ(valor("select list(cast(CONT_VLOR_REFORCO as integer)) from CONTROLE_CAIXA where CONT_STATUS = 'A'"),
            "100");
}

TEST_F(CaixaDuasEstacoes, PrimeirasAberturasDoBancoAoMesmoTempoDeixamUmaSoSessao) {
  ASSERT_EQ(contar("CONTROLE_CAIXA"), 0);
  std::future<bool> outra;
  persistence::emTransacao([&] {
    ASSERT_TRUE(TModelControleCaixa().abrirCaixa(100));
    outra = outraEstacao([] { return TModelControleCaixa().abrirCaixa(50); });
    esperarOutraEstacao("update MESAS");
  });
  EXPECT_FALSE(outra.get());
  EXPECT_EQ(valor("select list(CONT_STATUS || ':' || cast(CONT_VLOR_REFORCO as integer)) from CONTROLE_CAIXA"),
            "A:100");
}

TEST_F(CaixaDuasEstacoes, ReforcoDeOutraEstacaoDuranteOFechamentoEsperaEAchaFechado) {
  TModelControleCaixa cx;
  ASSERT_TRUE(cx.abrirCaixa(100));
  ASSERT_TRUE(cx.isCaixaAberto());
  std::future<bool> outra;
  persistence::emTransacao([&] {
    ASSERT_TRUE(cx.fecharCaixa(100));
    outra = outraEstacao([] {
      TModelControleCaixa copia;
      return copia.isCaixaAberto() && copia.reforcoCaixa(50);
    });
    esperarOutraEstacao("update CONTROLE_CAIXA");
  });
  EXPECT_FALSE(outra.get());
  EXPECT_EQ(valor("select CONT_STATUS || ':' || cast(CONT_VLOR_REFORCO as integer) from CONTROLE_CAIXA"), "F:100");
}

TEST_F(CaixaDuasEstacoes, ReforcosAoMesmoTempoSomamOsDois) {
  TModelControleCaixa cx;
  ASSERT_TRUE(cx.abrirCaixa(100));
  ASSERT_TRUE(cx.isCaixaAberto());
  std::future<bool> outra;
  persistence::emTransacao([&] {
    ASSERT_TRUE(cx.reforcoCaixa(50));
    outra = outraEstacao([] {
      TModelControleCaixa copia;
      return copia.isCaixaAberto() && copia.reforcoCaixa(20);
    });
    esperarOutraEstacao("update CONTROLE_CAIXA");
  });
  EXPECT_TRUE(outra.get());
  EXPECT_EQ(valor("select cast(CONT_VLOR_REFORCO as integer) from CONTROLE_CAIXA"), "170");
}

}  // namespace
}  // namespace talvora::sales::teste
