// An order closes into one sale: the open sale an order already has goes on
// when the tab is closed again, and a second sale of an order that another
// sale finished is refused its NFC-e and its finish.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sales/venda_banco.h"

namespace talvora::sales::teste::venda_do_pedido {
namespace {

class VendaDoPedido : public BancoVenda {};

TEST_F(VendaDoPedido, ASegundaVezSegueAVendaAbertaDoPedido) {
  auto pedido = pedidoSalvo(3);
  auto primeira = restaurante(*pedido);
  primeira->abonaTaxaServico();
  primeira->totalizarVenda();
  primeira->VEN_CPFCNPJ_CONSUMIDOR = "52998224725";
  ASSERT_TRUE(primeira->preFinalizaVenda(caixa_));
  // Its NFC-e was numbered and failed: the sale stays open.
  executar("update VENDAS set VEN_NFCE_AMBIENTE = 1, VEN_NFCE_NSU = 17 where VEN_ID = " +
           std::to_string(primeira->VEN_ID));
  pagar(*primeira, 10);
  // Another station's open sale and this station's retail sale left behind.
  executar("insert into VENDAS (VEN_CAIXA, VEN_CONSUMO, VEN_STATUS) values (" + std::to_string(caixa_ + 100) +
           ", 0, 'A')");
  executar("insert into VENDAS (VEN_CAIXA, VEN_CONSUMO, VEN_STATUS) values (" + std::to_string(caixa_) + ", 0, 'A')");

  avisosContados_.clear();
  auto segunda = TModelVenda::abrirVendaConsumo(pedido->CON_ID, caixa_ + 1);
  EXPECT_EQ(segunda->VEN_ID, primeira->VEN_ID);
  EXPECT_EQ(segunda->VEN_NFCE_NSU, 17);
  EXPECT_EQ(segunda->VEN_CAIXA, caixa_) << "the NFC-e number belongs to the station that took it";
  EXPECT_EQ(segunda->VEN_CPFCNPJ_CONSUMIDOR, "52998224725");
  ASSERT_EQ(segunda->LISTA_FORMAS_PGTO.size(), 1u);
  EXPECT_DOUBLE_EQ(segunda->LISTA_FORMAS_PGTO[0].valor, 10);
  // The waived service charge stays waived.
  segunda->totalizarVenda();
  EXPECT_DOUBLE_EQ(segunda->VEN_ACRES, 0);
  // Only the calling station's other open sales are dropped.
  EXPECT_EQ(valor("select count(*) from VENDAS where VEN_STATUS = 'A'"), "3");
  EXPECT_TRUE(avisosContados_.empty());
  segunda.reset();
  auto terceira = TModelVenda::abrirVendaConsumo(pedido->CON_ID, caixa_);
  EXPECT_EQ(terceira->VEN_ID, primeira->VEN_ID);
  EXPECT_EQ(avisosContados_, std::vector<std::string>{"Venda Pendente foi cancelada!|1"});
  EXPECT_EQ(valor("select count(*) from VENDAS where VEN_STATUS = 'A'"), "2");
  EXPECT_EQ(coluna(*primeira, "VEN_STATUS"), "A");

  // An order without an open sale gets a new one.
  auto outroPedido = pedidoSalvo(4);
  auto nova = TModelVenda::abrirVendaConsumo(outroPedido->CON_ID, caixa_);
  EXPECT_EQ(nova->VEN_ID, 0);
  EXPECT_EQ(nova->VEN_CAIXA, caixa_);
  EXPECT_TRUE(nova->FPagaTaxaServico);
}

TEST_F(VendaDoPedido, UmPedidoFinalizadoNaoTemSegundaVendaNemSegundaNFCe) {
  auto pedido = pedidoSalvo(3);
  auto primeira = restaurante(*pedido);
  ASSERT_TRUE(primeira->preFinalizaVenda(caixa_));
  // A second sale of the same order on another station.
  auto segunda = TModelVenda::abrirVenda(TTipoVenda::CONSUMO, caixa_ + 1);
  segunda->CONSUMO = pedido.get();
  segunda->totalizarVenda();
  ASSERT_TRUE(segunda->preFinalizaVenda(caixa_ + 1));
  ASSERT_NE(segunda->VEN_ID, primeira->VEN_ID);
  ASSERT_TRUE(primeira->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
  ASSERT_EQ(coluna(*primeira, "VEN_STATUS"), "F");

  roteiro_.chamadas.clear();
  avisosContados_.clear();
  const std::string recusa = "O pedido " + std::to_string(pedido->CON_ID) + " já foi finalizado na venda " +
                             std::to_string(primeira->VEN_ID) + ": esta venda não emite outra NFC-e.";
  EXPECT_FALSE(segunda->conferirConfiguracaoNFCe());
  EXPECT_FALSE(segunda->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
  segunda->enviarNFCeOFF(nullptr);
  EXPECT_FALSE(segunda->finalizarVenda());
  EXPECT_TRUE(roteiro_.chamadas.empty());
  EXPECT_EQ(avisosContados_, (std::vector<std::string>{recusa + "|0", recusa + "|0", recusa + "|0"}));
  EXPECT_EQ(
      valor("select count(*) from VENDAS where VEN_STATUS = 'F' and VEN_CONSUMO = " + std::to_string(pedido->CON_ID)),
      "1");
  EXPECT_EQ(coluna(*segunda, "VEN_STATUS || ':' || coalesce(VEN_NFCE_STATUS, '')"), "A:0");
}

}  // namespace
}  // namespace talvora::sales::teste::venda_do_pedido
