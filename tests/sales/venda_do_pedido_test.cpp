// An order closes into one sale: the open sale an order already has goes on
// when the tab is closed again, and a second sale of an order that another
// sale finished is refused its NFC-e and its finish.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "persistence/facade.h"
#include "sales/sql_consumo.h"
#include "sales/sql_venda.h"
#include "tests/sales/venda_banco.h"

namespace talvora::sales::teste::venda_do_pedido {
namespace {

class VendaDoPedido : public BancoVenda {
 protected:
  // A second station on the same database, with a series of its own.
  int segundoCaixa() const {
    executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA) values ('Balcão', 2, 0, 'PDV-DOIS')");
    return std::stoi(valor("select max(ID) from CAIXA"));
  }
  // The tab of table 3 closed at this station: paid, its NFC-e numbered and
  // failed, so its sale stays open for the order.
  std::unique_ptr<TModelVenda> vendaComNFCeFalha(TModelConsumo& pedido) {
    auto v = restaurante(pedido);
    EXPECT_TRUE(v->preFinalizaVenda(caixa_));
    pagar(*v, v->VEN_TOTAL);
    roteiro_.erroEnvio = "Falha de conexão";
    EXPECT_FALSE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false));
    roteiro_.erroEnvio.clear();
    EXPECT_EQ(coluna(*v, "VEN_STATUS || ':' || VEN_NFCE_NSU"), "A:1");
    return v;
  }
  // This station's open sale of the order: numbered with a failed NFC-e, or
  // paid for and not numbered yet.
  std::unique_ptr<TModelVenda> vendaAbertaAqui(TModelConsumo& pedido, bool numerada) {
    if (numerada) return vendaComNFCeFalha(pedido);
    auto v = restaurante(pedido);
    EXPECT_TRUE(v->preFinalizaVenda(caixa_));
    return v;
  }
  static std::string linhaDaVenda(const TModelVenda& v) {
    return coluna(v,
                  "VEN_STATUS || ':' || VEN_CAIXA || ':' || coalesce(VEN_NFCE_AMBIENTE, 0) || ':' || "
                  "coalesce(VEN_NFCE_STATUS, '') || ':' || coalesce(VEN_NFCE_CHAVE, '') || ':' || "
                  "coalesce(VEN_NFCE_NSU, 0)");
  }
};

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
  // Only the calling station's other open sales are dropped. The money the
  // other station took for the sale goes on here: the cashier is told.
  EXPECT_EQ(valor("select count(*) from VENDAS where VEN_STATUS = 'A'"), "3");
  EXPECT_EQ(avisosContados_, std::vector<std::string>{"A venda " + std::to_string(primeira->VEN_ID) + " do pedido " +
                                                      std::to_string(pedido->CON_ID) +
                                                      " estava no caixa Frente, com R$ 10,00 (Dinheiro) já pagos, e "
                                                      "segue neste caixa: esses pagamentos contam aqui, e só um dos "
                                                      "caixas a finaliza.|0"});
  avisosContados_.clear();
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
                             std::to_string(primeira->VEN_ID) + " no caixa Frente com a NFC-e 1 (chave " +
                             OrvaFalso::kChave + "): esta venda não emite outra NFC-e.";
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
  EXPECT_EQ(segunda->motivoDaRecusa(), "A venda não foi finalizada: O pedido " + std::to_string(pedido->CON_ID) +
                                          " já foi finalizado na venda " + std::to_string(primeira->VEN_ID) +
                                          " no caixa Frente com a NFC-e 1 (chave " + OrvaFalso::kChave + ").");
}

// Another station cancelled the order (leaving its counter payment short) or
// moved it to another table while this station was paying it: the finish,
// of a sale stored before or not, stores nothing and says why.
TEST_F(VendaDoPedido, UmPedidoQueNaoEstaAbertoNaoFinalizaVenda) {
  struct Caso {
    const char* nome;
    const char* status;
    const char* motivo;
    bool guardada;
  };
  for (const Caso& c : {Caso{"cancelled, stored", "C", "foi cancelado", true},
                        Caso{"cancelled, not stored", "C", "foi cancelado", false},
                        Caso{"transferred", "T", "foi transferido para outra mesa", true}}) {
    SCOPED_TRACE(c.nome);
    auto pedido = pedidoSalvo(3);
    auto v = restaurante(*pedido);
    if (c.guardada) {
      ASSERT_TRUE(v->preFinalizaVenda(caixa_));
    }
    pagar(*v, v->VEN_TOTAL);
    executar("update CONSUMO set CON_STATUS = '" + std::string(c.status) +
             "' where CON_ID = " + std::to_string(pedido->CON_ID));
    const std::string antes = estadoBanco();
    EXPECT_FALSE(v->finalizarVenda());
    EXPECT_EQ(v->motivoDaRecusa(),
              "A venda não foi finalizada: O pedido " + std::to_string(pedido->CON_ID) + " " + c.motivo + ".");
    EXPECT_EQ(estadoBanco(), antes);
    EXPECT_EQ(v->VEN_STATUS, "A");
  }
}

// With no cash session open (another station closed it), no sale is
// finished: it would be counted by no closing. Nothing is stored, whether the
// sale was stored before (in the session now closed) or not.
TEST_F(VendaDoPedido, SemCaixaAbertoNenhumaVendaEFinalizada) {
  const std::string texto =
      "A venda não foi finalizada: O caixa está fechado (outro caixa pode tê-lo fechado): uma venda finalizada agora "
      "não entraria em nenhum fechamento. Abra o caixa e finalize a venda novamente.";
  struct Caso {
    const char* nome;
    bool restaurante;
    bool guardada;
  };
  for (const Caso& c : {Caso{"retail, stored", false, true}, Caso{"retail, not stored", false, false},
                        Caso{"order, stored", true, true}}) {
    SCOPED_TRACE(c.nome);
    executar("delete from CONTROLE_CAIXA");
    executar("insert into CONTROLE_CAIXA (CONT_STATUS) values ('A')");
    auto pedido = pedidoSalvo(3);
    auto v = c.restaurante ? restaurante(*pedido) : varejo();
    if (c.guardada) {
      ASSERT_TRUE(v->preFinalizaVenda(caixa_));
    }
    executar("update CONTROLE_CAIXA set CONT_STATUS = 'F'");
    const std::string antes = estadoBanco();
    EXPECT_FALSE(v->finalizarVenda());
    EXPECT_EQ(v->motivoDaRecusa(), texto);
    EXPECT_EQ(estadoBanco(), antes);
    EXPECT_EQ(valor("select CON_STATUS from CONSUMO where CON_ID = " + std::to_string(pedido->CON_ID)), "A");
  }
}

// The tab failed at this station and was closed again at the other one,
// which finished the same row. This station's screen, still open on its old
// copy, neither writes it back (the key, protocol and number would be lost,
// the sale later cancelled) nor numbers and sends a second NFC-e: the cashier
// is told who finished it and with which NFC-e.
TEST_F(VendaDoPedido, UmaVendaFinalizadaEmOutroCaixaNaoEDesfeitaNemRepetida) {
  const int outroCaixa = segundoCaixa();
  struct Caso {
    const char* nome;
    bool numerada;  // the NFC-e number taken here: the row keeps this station
    bool fiscal;    // the other station finished it with its NFC-e
  };
  for (const Caso& caso : {Caso{"numbered here, NFC-e there", true, true},
                           Caso{"not numbered, finished there without NFC-e", false, false}}) {
    SCOPED_TRACE(caso.nome);
    auto pedido = pedidoSalvo(3);
    auto aqui = vendaAbertaAqui(*pedido, caso.numerada);
    auto ali = TModelVenda::abrirVendaConsumo(pedido->CON_ID, outroCaixa);
    ASSERT_EQ(ali->VEN_ID, aqui->VEN_ID);
    if (caso.fiscal)
      ASSERT_TRUE(ali->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
    else
      ASSERT_TRUE(ali->finalizarVenda());
    const std::string finalizada = linhaDaVenda(*aqui);
    ASSERT_EQ(finalizada.substr(0, 2), "F:");

    const std::string texto =
        "A venda " + std::to_string(aqui->VEN_ID) + " já foi finalizada " +
        (caso.numerada ? std::string("em outro caixa") : "no caixa Balcão") +
        (caso.fiscal ? " com a NFC-e 1 (chave " + std::string(OrvaFalso::kChave) + ")" : std::string(" sem NFC-e")) +
        ": este caixa não grava nem envia nada desta venda.";
    roteiro_.chamadas.clear();
    avisosContados_.clear();
    EXPECT_FALSE(aqui->conferirConfiguracaoNFCe());
    EXPECT_FALSE(aqui->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
    aqui->enviarNFCeOFF(nullptr);
    EXPECT_EQ(roteiro_.chamadas, std::vector<std::string>{}) << "nothing is built, numbered or sent";
    EXPECT_EQ(avisosContados_, (std::vector<std::string>{texto + "|0", texto + "|0", texto + "|0"}));
    // The old copy's writes: an answer of the authority, a finish without NFC-e.
    aqui->_atualizaRetornaSefaz("", "", "", 0, "Falha de conexão", Now());
    aqui->VEN_NFCE_AMBIENTE = 0;
    EXPECT_FALSE(aqui->finalizarVenda());
    EXPECT_EQ(aqui->motivoDaRecusa(), "A venda não foi finalizada: " + texto);
    EXPECT_EQ(linhaDaVenda(*aqui), finalizada);
    EXPECT_EQ(valor("select CON_STATUS from CONSUMO where CON_ID = " + std::to_string(pedido->CON_ID)), "F");
  }
}

// The other station is paying the order's sale (numbered here, the row keeps
// this station for the NFC-e's series; not numbered, the row is the other
// station's at once): this station's next sale, of any kind, leaves it alone,
// while a retail sale left behind here is still dropped.
TEST_F(VendaDoPedido, ALimpezaDoCaixaDeixaAVendaQueOutroCaixaFinaliza) {
  const int outroCaixa = segundoCaixa();
  for (const bool numerada : {true, false}) {
    SCOPED_TRACE(numerada ? "numbered here" : "not numbered");
    auto pedido = pedidoSalvo(3);
    auto aqui = vendaAbertaAqui(*pedido, numerada);
    auto ali = TModelVenda::abrirVendaConsumo(pedido->CON_ID, outroCaixa);
    ASSERT_EQ(ali->VEN_ID, aqui->VEN_ID);
    EXPECT_EQ(ali->VEN_CAIXA, numerada ? caixa_ : outroCaixa);
    EXPECT_EQ(coluna(*ali, "VEN_CAIXA"), std::to_string(ali->VEN_CAIXA));
    if (!numerada) {
      // Taken over, the sale is no longer this station's to pay or finish.
      const std::string texto = "A venda " + std::to_string(aqui->VEN_ID) +
                                " passou para o caixa Balcão, que a está finalizando: este caixa não grava nem "
                                "envia nada desta venda.";
      EXPECT_EQ(aqui->impedimentoDeFinalizar("."), texto);
      EXPECT_FALSE(aqui->finalizarVenda());
      EXPECT_EQ(aqui->motivoDaRecusa(), "A venda não foi finalizada: " + texto);
    }
    auto deixada = varejo();
    ASSERT_TRUE(deixada->preFinalizaVenda(caixa_));

    avisosContados_.clear();
    auto proxima = TModelVenda::abrirVenda(TTipoVenda::CONSUMO, caixa_);
    EXPECT_EQ(avisosContados_, std::vector<std::string>{"Venda Pendente foi cancelada!|1"});
    EXPECT_EQ(coluna(*deixada, "VEN_STATUS"), "C");
    EXPECT_EQ(coluna(*ali, "VEN_STATUS"), "A");
    ali->VEN_NFCE_AMBIENTE = 0;
    EXPECT_TRUE(ali->finalizarVenda()) << ali->motivoDaRecusa();
    EXPECT_EQ(coluna(*ali, "VEN_STATUS"), "F");
  }
}

// Among years of other orders' sales, each lookup of an order's sales on its
// road (opened at the map, paid, finished, cancelled) reads that order's own.
TEST_F(VendaDoPedido, AsConsultasDoPedidoLeemSoAsVendasDele) {
  executar(
      "execute block as declare i integer = 0; begin while (i < 2000) do begin insert into VENDAS (VEN_CONSUMO, "
      "VEN_CAIXA, VEN_STATUS) values (1000 + :i, 1 + mod(:i, 3), iif(mod(:i, 7) = 0, 'A', 'F')); i = i + 1; end "
      "end");
  const auto vendasLidas = [] { return linhasLidas("VENDAS"); };
  auto pedido = pedidoSalvo(4);
  const int conId = pedido->CON_ID;
  executar("insert into VENDAS (VEN_CONSUMO, VEN_CAIXA, VEN_STATUS) values (" + std::to_string(conId) + ", " +
           std::to_string(caixa_ + 1) + ", 'A')");
  executar("insert into VENDAS (VEN_CONSUMO, VEN_CAIXA, VEN_STATUS) values (" + std::to_string(conId) + ", " +
           std::to_string(caixa_) + ", 'C')");
  const int venda = std::stoi(valor("select max(VEN_ID) from VENDAS"));
  struct Consulta {
    const char* nome;
    std::string sql;
  };
  const Consulta consultas[] = {
      {"open sales of the order", sql::vendasAbertasDoPedido(conId)},
      {"state of the order", sql::situacaoDoPedido(conId, venda)},
      {"station holding the order", sql::quemMaisTemOPedido(conId, venda, caixa_)},
  };
  for (const auto& c : consultas) {
    SCOPED_TRACE(c.nome);
    const long long antes = vendasLidas();
    persistence::consultarSQL(c.sql);
    EXPECT_LE(vendasLidas() - antes, 2);
  }
  // The cancellation by the station that holds nothing else of the order.
  const long long antes = vendasLidas();
  persistence::executarSQL(sql::cancelaConsumoSoDesteCaixa(conId, venda, caixa_ + 1, 0));
  EXPECT_LE(vendasLidas() - antes, 2);
  EXPECT_EQ(valor("select CON_STATUS from CONSUMO where CON_ID = " + std::to_string(conId)), "C");
}

}  // namespace
}  // namespace talvora::sales::teste::venda_do_pedido
