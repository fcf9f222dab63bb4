// A shop's database server stopped in the middle of a sale or of a closing and
// started again: the station goes on where it was, without a restart, and
// nothing is stored twice or lost.
#include <gtest/gtest.h>

#include "persistence/errors.h"
#include "sales/consultas_estoque.h"
#include "sales/model_controle_caixa.h"
#include "sales/model_venda.h"
#include "tests/app/assistente/banco_servidor.h"
#include "tests/sales/venda_banco.h"
#include "tests/support/firebird_server.h"

namespace talvora::sales::teste {
namespace {

using talvora::testing::FirebirdTestServer;

// The sale's database moved under the server, as a shop with several
// stations has it.
class ServidorReiniciado : public BancoVenda {
 protected:
  void SetUp() override {
    BancoVenda::SetUp();
    executar("update CONFIGURACOES set RAMO_ATUACAO = 'V', TAXA_SERVICO = 0");
    produto(31, "LEITE", 4, 1);
    executar("update PRODUTO set PROD_COMPLEMENTO = 'N' where PROD_ID in (7, 31)");
    persistence::fecharConexao();
    auto& fb = FirebirdTestServer::shared();
    home_.write("connFirebird.ini", app::teste::conexaoNoServidor(fb.copiarBanco(fb_.file()), fb.senha()));
    ASSERT_TRUE(persistence::conectarBanco(home_ / "connFirebird.ini"));
  }
  void TearDown() override {
    FirebirdTestServer::shared().religar();
    BancoVenda::TearDown();
  }

  // What the checkout does with a typed code: looks the product up and sells it.
  static void venderCodigo(TModelVenda& venda, int codigo) {
    auto produtos = pesquisarProdutos(1, std::to_string(codigo)).qryReturn;
    ASSERT_FALSE(produtos->isEmpty());
    venda.venderItemVarejo(codigo, produtos->fieldByName("PROD_NOME").asString(), 1,
                           produtos->fieldByName("PROD_PRECO").asFloat());
  }
  static void pagar(const TModelVenda& venda, double valor) {
    TModelVendasPagamento p;
    p.VEN_PG_VENDA = venda.VEN_ID;
    p.VEN_PG_FORMA = 91;
    p.VEN_PG_VALOR = valor;
    ASSERT_TRUE(p._insert());
  }
};

TEST_F(ServidorReiniciado, AVendaDigitadaTerminaComTodosOsItensDepoisQueOServidorVolta) {
  auto& fb = FirebirdTestServer::shared();
  auto venda = TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
  venderCodigo(*venda, 7);

  // Stopped during the item entry: the next code and the payment are told
  // the server does not answer, and the items typed stay with the sale.
  fb.parar();
  EXPECT_THROW(pesquisarProdutos(1, "31"), persistence::EConexaoPerdida);
  EXPECT_THROW(venda->preFinalizaVenda(caixa_), persistence::EConexaoPerdida);
  EXPECT_EQ(venda->getQTDItensVarejo(), 1);

  fb.religar();
  venderCodigo(*venda, 31);
  ASSERT_TRUE(venda->preFinalizaVenda(caixa_));

  // Stopped again with the sale stored open and paid in part: the payment
  // taken stays, the one refused is taken again, and the sale finishes.
  pagar(*venda, 10);
  fb.parar();
  TModelVendasPagamento recusado;
  recusado.VEN_PG_VENDA = venda->VEN_ID;
  recusado.VEN_PG_FORMA = 91;
  recusado.VEN_PG_VALOR = 6.5;
  EXPECT_THROW(recusado._insert(), persistence::EConexaoPerdida);
  fb.religar();
  pagar(*venda, 6.5);
  venda->carregarPagamentos();
  ASSERT_TRUE(venda->finalizarVenda()) << venda->motivoDaRecusa();

  EXPECT_EQ(valor("select list(VEN_ID || ':' || VEN_STATUS) from VENDAS"), std::to_string(venda->VEN_ID) + ":F");
  EXPECT_EQ(valor("select list(ITE_PROD_FK, ';') from (select ITE_PROD_FK from ITEM_VENDA order by ITE_VEN_ID)"),
            "7;31");
  EXPECT_EQ(valor("select cast(sum(VEN_PG_VALOR) * 100 as integer) from VENDAS_PGTOS"), "1650");
}

TEST_F(ServidorReiniciado, OFechamentoInterrompidoSeFazSemReiniciarAEstacao) {
  auto& fb = FirebirdTestServer::shared();
  TModelControleCaixa caixa;
  ASSERT_TRUE(caixa.isCaixaAberto());
  fb.parar();
  EXPECT_THROW(caixa.fecharCaixa(150), persistence::EConexaoPerdida);
  fb.religar();
  ASSERT_TRUE(caixa.fecharCaixa(150));
  EXPECT_EQ(valor("select list(CONT_STATUS || ':' || cast(CONT_VLOR_DECLARADO * 100 as integer)) from CONTROLE_CAIXA"),
            "F:15000");
}

}  // namespace
}  // namespace talvora::sales::teste
