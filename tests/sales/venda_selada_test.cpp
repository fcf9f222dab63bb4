// A sale whose NFC-e left and awaits the authority's word is the document
// that went: the sale itself refuses every change (at this station, at
// another, after a restart), the order of a table's sale refuses its dishes
// being moved, deleted or added, and the authorised document it is finished
// with is checked against it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sales/estado_nfce.h"
#include "sales/posse_do_pedido.h"
#include "tests/sales/venda_banco.h"

namespace talvora::sales::teste::venda_selada {
namespace {

class VendaSelada : public BancoVenda {
 protected:
  void SetUp() override {
    BancoVenda::SetUp();
    roteiro_.chaveDoEnvio = OrvaFalso::kChave;
  }
  // The retail sale of varejo() paid in cash, stored, whose NFC-e left and
  // got no answer (105); the station keeps the document that went.
  std::unique_ptr<TModelVenda> varejoSemResposta() {
    roteiro_.documento = {true, {{7, "SUCO", 2, 12.5}, {8, "AGUA", 1, 4.9}}, 29.9, {{0, 30}}};
    auto v = varejo();
    EXPECT_TRUE(v->preFinalizaVenda(caixa_));
    pagar(*v, 30);
    EXPECT_TRUE(v->carregarPagamentos());
    roteiro_.semResposta = true;
    EXPECT_FALSE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false));
    roteiro_.semResposta = false;
    EXPECT_TRUE(v->nfceAguardandoResposta());
    roteiro_.chamadas.clear();
    return v;
  }
  // Lines and payments of sale `id` as stored.
  static std::string vendaGravada(int id) {
    const std::string n = std::to_string(id);
    return valor(
               "select VEN_STATUS || ':' || cast(VEN_TOTAL * 100 as integer) || ':' || coalesce(VEN_NFCE_STATUS, 0) "
               "from VENDAS where "
               "VEN_ID = " +
               n) +
           " | " +
           valor(
               "select coalesce(list(ITE_PROD_FK || 'x' || cast(ITE_VEN_QTD as integer) || ':' || ITE_VEN_STATUS, "
               "';'), '') from (select * from ITEM_VENDA where ITE_VEN_FK = " +
               n + " order by ITE_VEN_ID)") +
           " | " + valor("select coalesce(sum(VEN_PG_VALOR), 0) from VENDAS_PGTOS where VEN_PG_VENDA = " + n);
  }
  static std::string recusaDe(const std::function<void()>& mudanca) {
    try {
      mudanca();
    } catch (const EVendaAguardandoSEFAZ& e) {
      return e.what();
    }
    return "";
  }
  // Every change the sale is asked for, each refused with why and how it
  // is settled, and nothing of it in memory or stored.
  void conferirSelada(TModelVenda& v) {
    const std::string antes = vendaGravada(v.VEN_ID);
    const double total = v.VEN_TOTAL;
    const size_t linhas = v.LISTA_PRODUTOS.size(), pagamentos = v.LISTA_FORMAS_PGTO.size();
    const struct {
      const char* nome;
      std::function<void()> mudanca;
    } casos[] = {
        {"vender outro item", [&] { v.venderItemVarejo(8, "AGUA", 1, 4.9); }},
        {"tirar um item", [&] { v.cancelarItemVarejo(7); }},
        {"desconto", [&] { v.setDesconto(1); }},
        {"acréscimo", [&] { v.setAcrescimo(1); }},
        {"zerar desconto e acréscimo", [&] { v.cancelarDescAcres(); }},
        {"abonar a taxa de serviço", [&] { v.abonaTaxaServico(); }},
        {"aceitar um pagamento",
         [&] {
           v.addPagamento({app::TModelFormaPagamento(91), 5, ""});
         }},
    };
    for (const auto& c : casos) {
      const std::string recusa = recusaDe(c.mudanca);
      EXPECT_NE(recusa.find("foi enviada à SEFAZ e aguarda a resposta"), std::string::npos) << c.nome << ": " << recusa;
      EXPECT_NE(recusa.find("Monitor de NFCe"), std::string::npos) << c.nome << ": " << recusa;
    }
    TModelVendasPagamento p = pagamentoEmDinheiro(v, 5);
    EXPECT_NE(v.registrarPagamento(p).find("aguarda a resposta"), std::string::npos);
    std::vector<TFormaPagto> removidos;
    EXPECT_NE(v.removerPagamentos(91, removidos).find("aguarda a resposta"), std::string::npos);
    // Nor is it finished as another sale (the non-fiscal finish).
    EXPECT_FALSE(v.finalizarVenda());
    EXPECT_NE(v.motivoDaRecusa().find("aguarda a resposta"), std::string::npos) << v.motivoDaRecusa();
    EXPECT_EQ(v.VEN_TOTAL, total);
    EXPECT_EQ(v.LISTA_PRODUTOS.size(), linhas);
    EXPECT_EQ(v.LISTA_FORMAS_PGTO.size(), pagamentos);
    EXPECT_EQ(vendaGravada(v.VEN_ID), antes);
    EXPECT_TRUE(roteiro_.chamadas.empty());
  }
};

TEST_F(VendaSelada, AVendaRecusaMudarEnquantoAguardaERetomadaEFinalizadaComODocumento) {
  auto v = varejoSemResposta();
  EXPECT_EQ(vendaGravada(v->VEN_ID), "A:2990:1 |  | 30");
  conferirSelada(*v);
  const int id = v->VEN_ID;
  v.reset();

  // After a restart, as the checkout takes it up at once: its lines are
  // those of the document that left.
  auto retomada = TModelVenda::vendaPresaADocumento(caixa_);
  ASSERT_TRUE(retomada);
  EXPECT_EQ(retomada->VEN_ID, id);
  ASSERT_EQ(retomada->LISTA_PRODUTOS.size(), 2u);
  EXPECT_EQ(retomada->LISTA_PRODUTOS[1].ITE_PROD_NOME, "AGUA");
  // The screens total it as it left, lines or none.
  retomada->totalizarVenda();
  EXPECT_EQ(retomada->VEN_TOTAL, 29.9);
  conferirSelada(*retomada);

  // Finishing again asks the authority first: still no answer, nothing changes.
  roteiro_.erroConsulta = "Tempo esgotado";
  EXPECT_NE(retomada->acertarNFCeEnviada(nullptr).find("a consulta não teve resposta"), std::string::npos);
  EXPECT_EQ(vendaGravada(id), "A:2990:1 |  | 30");

  // Authorised: finished with exactly what left, its stock gone once.
  roteiro_.erroConsulta.clear();
  EXPECT_EQ(retomada->acertarNFCeEnviada(nullptr), "");
  EXPECT_EQ(vendaGravada(id), "F:2990:100 | 7x2:0;8x1:0 | 30");
  EXPECT_EQ(movimentos(), "7:-2;8:-1");
  EXPECT_EQ(roteiro_.danfces, std::vector<int>{id});
}

TEST_F(VendaSelada, UmaCopiaLidaAntesDoEnvioNaoRecebeNemDevolvePagamento) {
  auto v = varejo();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  pagar(*v, 30);
  // Another copy of the same sale, read before its document left.
  TModelVenda antiga(v->VEN_ID);
  roteiro_.semResposta = true;
  ASSERT_FALSE(v->carregarPagamentos() && v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false));
  ASSERT_TRUE(v->nfceAguardandoResposta());
  ASSERT_FALSE(antiga.nfceAguardandoResposta());
  TModelVendasPagamento p = pagamentoEmDinheiro(antiga, 5);
  EXPECT_NE(antiga.registrarPagamento(p).find("aguarda a resposta"), std::string::npos);
  std::vector<TFormaPagto> removidos;
  EXPECT_NE(antiga.removerPagamentos(91, removidos).find("aguarda a resposta"), std::string::npos);
  EXPECT_TRUE(removidos.empty());
  EXPECT_EQ(vendaGravada(v->VEN_ID), "A:2990:1 |  | 30");
}

TEST_F(VendaSelada, OPedidoDeUmaMesaAguardandoNaoTemPratosMovidosNemExcluidosEmOutroCaixa) {
  executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA) values ('Varanda', 2, 0, 'PDV-VARANDA')");
  const int varanda = std::stoi(valor("select max(ID) from CAIXA"));
  auto mesa = pedidoSalvo(3);
  auto vizinha = pedidoSalvo(4);
  int venda = 0;
  {
    auto v = TModelVenda::abrirVendaConsumo(mesa->CON_ID, caixa_);
    v->CONSUMO = mesa.get();
    v->totalizarVenda();
    ASSERT_TRUE(v->preFinalizaVenda(caixa_));
    pagar(*v, v->VEN_TOTAL);
    ASSERT_TRUE(v->carregarPagamentos());
    roteiro_.semResposta = true;
    ASSERT_FALSE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false));
    ASSERT_TRUE(v->nfceAguardandoResposta());
    venda = v->VEN_ID;
    // The cashier leaves the payment screen: the order's hold goes.
  }
  const std::string antes = pedidos() + " | " + itensGravados();
  const struct {
    const char* nome;
    std::function<std::string()> mudanca;
  } casos[] = {
      {"dois SUCO postos nele",
       [&] { return TModelConsumo::transferenciaItem(7, vizinha->CON_ID, mesa->CON_ID, varanda); }},
      {"o SUCO tirado dele",
       [&] { return TModelConsumo::transferenciaItem(7, mesa->CON_ID, vizinha->CON_ID, varanda); }},
      {"o PRATO excluído", [&] { return TModelConsumo::delItemConsumo(9, mesa->CON_ID, varanda); }},
      {"o pedido inteiro transferido",
       [&] { return TModelConsumo::transferirConsumo(mesa->CON_ID, vizinha->CON_ID, varanda); }},
  };
  for (const auto& c : casos) {
    const std::string recusa = c.mudanca();
    EXPECT_NE(recusa.find("tem a venda " + std::to_string(venda) +
                          ", cuja NFC-e nº 1 foi enviada à SEFAZ e aguarda a "
                          "resposta"),
              std::string::npos)
        << c.nome << ": " << recusa;
    EXPECT_EQ(recusa.find("Remover Pagamento"), std::string::npos) << c.nome << ": " << recusa;
  }
  // Nor does a waiter put a new dish into it.
  TModelConsumo outroPrato;
  outroPrato.CON_MESA_FK = 3;
  outroPrato.addItensConsumo(8, 1);
  EXPECT_FALSE(outroPrato.saveConsumo());
  EXPECT_NE(outroPrato.motivoDaRecusa().find("cuja NFC-e nº 1 foi enviada à SEFAZ e aguarda a resposta"),
            std::string::npos)
      << outroPrato.motivoDaRecusa();
  EXPECT_EQ(pedidos() + " | " + itensGravados(), antes);

  // The other station's payment screen opens the same sale, sealed.
  auto naVaranda = TModelVenda::abrirVendaConsumo(mesa->CON_ID, varanda);
  EXPECT_EQ(naVaranda->VEN_ID, venda);
  EXPECT_THROW(naVaranda->abonaTaxaServico(), EVendaAguardandoSEFAZ);
  TModelVendasPagamento p = pagamentoEmDinheiro(*naVaranda, 5);
  const std::string recusa = naVaranda->registrarPagamento(p);
  EXPECT_NE(recusa.find("finalize a venda de novo na tela de pagamento do pedido (\"Encerrar Atendimento\")"),
            std::string::npos)
      << recusa;
  EXPECT_FALSE(naVaranda->finalizarVenda());
}

TEST_F(VendaSelada, ODocumentoAutorizadoQueNaoConfereNaoFinalizaAVenda) {
  // A document that left as 3 SUCO at 10,00 paid 50,00 in cash, against a
  // sale of 2 SUCO and 1 AGUA (29,90) paid 30,00.
  auto v = varejoSemResposta();
  roteiro_.documento = {true, {{7, "SUCO", 3, 10}}, 30, {{0, 50}}};
  const std::string texto = v->acertarNFCeEnviada(nullptr);
  EXPECT_NE(texto.find("está autorizada pela SEFAZ, mas não confere com a venda: o total da NFC-e é R$ 30,00 e o da "
                       "venda, R$ 29,90, só a NFC-e tem 3 x SUCO a R$ 10,00, só a venda tem 2 x SUCO a R$ 12,50 e "
                       "1 x AGUA a R$ 4,90 e os pagamentos da NFC-e são R$ 50,00 (Dinheiro), e os recebidos na venda, "
                       "R$ 30,00 (Dinheiro)."),
            std::string::npos)
      << texto;
  EXPECT_NE(texto.find("cancele a venda (F6)"), std::string::npos) << texto;
  EXPECT_EQ(texto.find("nada a devolver"), std::string::npos) << texto;
  EXPECT_EQ(vendaGravada(v->VEN_ID), "A:2990:100 |  | 30");

  // The same document as the sale: finished with it.
  roteiro_.documento = {true, {{8, "AGUA", 1, 4.9}, {7, "SUCO", 2, 12.5}}, 29.9, {{0, 30}}};
  EXPECT_TRUE(v->finalizarVenda()) << v->motivoDaRecusa();
  EXPECT_EQ(vendaGravada(v->VEN_ID), "F:2990:100 | 7x2:0;8x1:0 | 30");
}

}  // namespace
}  // namespace talvora::sales::teste::venda_selada
