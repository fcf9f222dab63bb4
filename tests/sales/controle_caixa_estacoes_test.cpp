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

// In each test this station acts inside a transaction and keeps its locks while the other starts.
// esperarOutraEstacao returns once the other's statement is seen running, and only then does the
// transaction commit. The result is collected after the commit, since waiting for it inside would
// hold the very lock the other needs.
class CaixaDuasEstacoes : public BancoVendas {};

TEST_F(CaixaDuasEstacoes, DuasAberturasAoMesmoTempoDeixamUmaSoSessao) {
  // With a session already on record, the two openings meet on a row of CONTROLE_CAIXA.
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
    // Here CONTROLE_CAIXA has no row to contend for, and the second opening waits at its update of
    // MESAS instead.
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
      // The closing isn't committed yet, so the copy still reads the session as open. The refusal
      // comes from reforcoCaixa, after its update has waited.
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
  // 100 + 50 + 20 = 170. Writing back a total worked out from the value read before the wait would
  // give 120 and lose the first reinforcement.
  EXPECT_EQ(valor("select cast(CONT_VLOR_REFORCO as integer) from CONTROLE_CAIXA"), "170");
}

}  // namespace
}  // namespace talvora::sales::teste
