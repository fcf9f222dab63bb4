// One station at a time finishes an order: the second station to come is told
// which station is finishing it before it takes money, takes it over once the
// first lets it go or its hold runs out, and the station that lost it stores
// no payment, draws no number, sends nothing and asks the authority nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sales/estado_nfce.h"
#include "sales/posse_do_pedido.h"
#include "tests/sales/venda_banco.h"

namespace talvora::sales::teste::posse_do_pedido {
namespace {

class PosseDoPedido : public BancoVenda {
 protected:
  void SetUp() override {
    BancoVenda::SetUp();
    executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA) values ('Varanda', 2, 0, 'PDV-VARANDA')");
    varanda_ = std::stoi(valor("select max(ID) from CAIXA"));
  }
  // The order's sale as the order screen opens it at station `caixa`.
  std::unique_ptr<TModelVenda> abrir(TModelConsumo& pedido, int caixa) {
    auto v = TModelVenda::abrirVendaConsumo(pedido.CON_ID, caixa);
    v->CONSUMO = &pedido;
    v->totalizarVenda();
    return v;
  }
  static TModelVendasPagamento pagamento(const TModelVenda& v) {
    TModelVendasPagamento p;
    p.VEN_PG_FORMA = 91;
    p.VEN_PG_VALOR = v.VEN_TOTAL;
    p.VEN_PG_CONSUMO = v.CONSUMO->CON_ID;
    return p;
  }
  // The hold of order `conId` as if its station stopped two minutes ago.
  static void holdVencido(int conId) {
    executar("update CONSUMO set CON_FECHAMENTO_ATE = dateadd(-1 second to current_timestamp) where CON_ID = " +
             std::to_string(conId));
  }
  static std::string contadores() { return valor("select list(NOMECX || ':' || NSU, ';') from CAIXA"); }

  int varanda_ = 0;
};

TEST_F(PosseDoPedido, OSegundoCaixaEAvisadoAntesDeReceberEAssumeQuandoOPrimeiroSolta) {
  auto pedido = pedidoSalvo(3);
  auto frente = abrir(*pedido, caixa_);
  const std::string antes = estadoBanco();
  try {
    TModelVenda::abrirVendaConsumo(pedido->CON_ID, varanda_);
    FAIL() << "the second station opened the order";
  } catch (const EPedidoEmOutroCaixa& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("O pedido " + std::to_string(pedido->CON_ID) +
                                                  " está sendo finalizado no caixa Frente: este caixa não recebe "
                                                  "pagamento nem emite NFC-e dele."))
        << e.what();
  }
  EXPECT_EQ(estadoBanco(), antes) << "nothing read for the order was moved, cancelled or stored";

  // The first station leaves its payment screen: the order is free at once.
  frente.reset();
  auto varanda = abrir(*pedido, varanda_);
  auto p = pagamento(*varanda);
  EXPECT_EQ(varanda->registrarPagamento(p), "");
  EXPECT_THROW(TModelVenda::abrirVendaConsumo(pedido->CON_ID, caixa_), EPedidoEmOutroCaixa);
}

TEST_F(PosseDoPedido, OCaixaQuePerdeuOPedidoNaoRecebeNaoNumeraNaoEnviaENaoFinaliza) {
  auto pedido = pedidoSalvo(3);
  auto frente = abrir(*pedido, caixa_);
  ASSERT_TRUE(frente->preFinalizaVenda(caixa_));
  // Frente stopped answering; once its hold ran out Varanda took the order,
  // with its sale (not numbered yet, so now of Varanda's series).
  holdVencido(pedido->CON_ID);
  TModelConsumo mesmoPedido(pedido->CON_ID);
  auto varanda = abrir(mesmoPedido, varanda_);
  ASSERT_EQ(varanda->VEN_ID, frente->VEN_ID);
  const std::string antes = estadoBanco() + " | " + contadores();

  auto p = pagamento(*frente);
  const std::string recusa = frente->registrarPagamento(p);
  EXPECT_NE(recusa.find("está sendo finalizado no caixa Varanda"), std::string::npos) << recusa;
  EXPECT_FALSE(frente->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false));
  EXPECT_NE(frente->falhaDoEnvio().find("Varanda"), std::string::npos) << frente->falhaDoEnvio();
  EXPECT_TRUE(roteiro_.chamadas.empty()) << "no document was built";
  EXPECT_FALSE(frente->finalizarVenda());
  EXPECT_EQ(estadoBanco() + " | " + contadores(), antes);

  // Varanda finishes it with a number of its own series.
  auto q = pagamento(*varanda);
  ASSERT_EQ(varanda->registrarPagamento(q), "");
  varanda->carregarPagamentos();
  ASSERT_TRUE(varanda->preFinalizaVenda(varanda_));
  ASSERT_TRUE(varanda->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false)) << varanda->falhaDoEnvio();
  EXPECT_EQ(coluna(*varanda, "VEN_STATUS || ':' || (VEN_CAIXA - " + std::to_string(varanda_) + ") || ':' || VEN_NFCE_NSU"),
            "F:0:1");
  EXPECT_EQ(contadores(), "Frente:0;Varanda:1");
  EXPECT_EQ(contar("VENDAS_PGTOS"), 1);
  EXPECT_EQ(contar("VENDAS_PGTOS P join VENDAS V on P.VEN_PG_VALOR = V.VEN_TOTAL where V.VEN_ID = " +
                   std::to_string(varanda->VEN_ID)),
            1);
}

TEST_F(PosseDoPedido, NinguemEnviaNemConsultaUmaNFCeQueOCaixaDoPedidoPodeEstarEnviando) {
  auto pedido = pedidoSalvo(3);
  auto frente = abrir(*pedido, caixa_);
  ASSERT_TRUE(frente->preFinalizaVenda(caixa_));
  {
    // The NFC-e monitor of another station sends nothing for it meanwhile.
    const std::string antes = estadoBanco() + " | " + contadores();
    TModelVenda noMonitor(frente->VEN_ID);
    EXPECT_FALSE(noMonitor.enviarNFCe(nullptr, TFormaEnvio::CONTINGENCIA, false));
    EXPECT_NE(noMonitor.falhaDoEnvio().find("está sendo finalizado no caixa Frente"), std::string::npos)
        << noMonitor.falhaDoEnvio();
    EXPECT_TRUE(roteiro_.chamadas.empty());
    EXPECT_EQ(estadoBanco() + " | " + contadores(), antes);
  }
  executar("update VENDAS set VEN_NFCE_AMBIENTE = 1, VEN_NFCE_NSU = 1, VEN_NFCE_STATUS = " +
           std::to_string(kStatusNFCeAguardandoResposta) + ", VEN_NFCE_CHAVE = '" + OrvaFalso::kChave +
           "' where VEN_ID = " + std::to_string(frente->VEN_ID));
  // The NFC-e monitor of another station, while Frente holds the order.
  TModelVenda noMonitor(frente->VEN_ID);
  const std::string espera = noMonitor.acertarNFCeEnviada(nullptr);
  EXPECT_NE(espera.find("pode estar a caminho da SEFAZ agora"), std::string::npos) << espera;
  EXPECT_NE(espera.find("caixa Frente"), std::string::npos) << espera;
  EXPECT_TRUE(roteiro_.chamadas.empty());
  EXPECT_EQ(coluna(noMonitor, "VEN_NFCE_STATUS"), std::to_string(kStatusNFCeAguardandoResposta));

  // Let go (its send ended with the state stored): now it is asked for.
  frente.reset();
  TModelVenda depois(noMonitor.VEN_ID);
  EXPECT_EQ(depois.acertarNFCeEnviada(nullptr), "");
  EXPECT_EQ(roteiro_.chamadas, std::vector<std::string>{"consultar"});
}

}  // namespace
}  // namespace talvora::sales::teste::posse_do_pedido
