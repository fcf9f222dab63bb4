// A sale whose NFC-e the authority took and has not answered is the document
// that left: every change is refused by the sale (also read again, as after a
// restart), and once the authority says it holds it authorised the sale is
// finished with exactly that document; a document that differs from the sale
// finishes nothing and is named.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/fiscal/issue/nfce/nfce_venda_fixture.h"

namespace talvora::fiscal::teste {
namespace {

class VendaSeladaNFCe : public NFCeDaVenda {
 protected:
  // Three SUCO at 10,00 with 10,00 off (20,00), 50,00 paid in cash and
  // stored, whose batch the authority took and never answered.
  std::unique_ptr<TModelVenda> enviadaSemResposta() {
    auto v = vendaComDescontoETroco();
    EXPECT_TRUE(v->preFinalizaVenda(caixa_));
    pagar(*v, 50);
    envioSemResposta(*v);
    EXPECT_TRUE(v->nfceAguardandoResposta()) << v->falhaDoEnvio();
    return v;
  }
  // The sale as stored: status, total, lines and payments.
  std::string vendaGravada(int venda) {
    const std::string n = std::to_string(venda);
    return coluna("VEN_STATUS || ':' || cast(VEN_TOTAL * 100 as integer)", venda) + " | " +
           valor(
               "select coalesce(list(ITE_PROD_FK || 'x' || cast(ITE_VEN_QTD as integer) || '@' || "
               "cast(ITE_VEN_PRECO * 100 as integer), ';'), '') from ITEM_VENDA where ITE_VEN_STATUS = 0 and "
               "ITE_VEN_FK = " +
               n) +
           " | " + valor("select coalesce(sum(VEN_PG_VALOR), 0) from VENDAS_PGTOS where VEN_PG_VENDA = " + n);
  }
  // A line taken out, another sold and a payment added: each refused, and
  // nothing of it in memory or stored.
  void mudancasRecusadas(TModelVenda& v) {
    const std::string antes = vendaGravada(v.VEN_ID);
    const double total = v.VEN_TOTAL;
    const struct {
      const char* nome;
      std::function<void()> mudanca;
    } casos[] = {
        {"tirar o SUCO", [&] { v.cancelarItemVarejo(7); }},
        {"vender uma AGUA", [&] { v.venderItemVarejo(8, "AGUA", 1, 4.9); }},
        {"aceitar mais um pagamento",
         [&] {
           v.addPagamento({app::TModelFormaPagamento(91), 5, ""});
         }},
    };
    for (const auto& c : casos) EXPECT_THROW(c.mudanca(), sales::EVendaAguardandoSEFAZ) << c.nome;
    sales::TModelVendasPagamento p = pagamentoEmDinheiro(v, 5);
    EXPECT_NE(v.registrarPagamento(p).find("aguarda a resposta"), std::string::npos);
    EXPECT_FALSE(v.finalizarVenda()) << "finished as another sale";
    EXPECT_EQ(v.VEN_TOTAL, total);
    EXPECT_EQ(vendaGravada(v.VEN_ID), antes);
  }
};

TEST_F(VendaSeladaNFCe, AwaitingItsAnswerTheSaleRefusesChangesAndIsFinishedWithTheDocumentHeld) {
  auto v = enviadaSemResposta();
  const int venda = v->VEN_ID;
  mudancasRecusadas(*v);
  v.reset();

  // Read again, as the checkout takes it up after a restart: its lines are
  // those of the copy that went out.
  auto retomada = sales::TModelVenda::vendaPresaADocumento(caixa_);
  ASSERT_TRUE(retomada);
  ASSERT_EQ(retomada->VEN_ID, venda);
  ASSERT_EQ(retomada->LISTA_PRODUTOS.size(), 3u);
  mudancasRecusadas(*retomada);

  // The authority authorises what it holds: the sale is that document.
  consultaAutorizada(chaveEnviada_, digestEnviado_);
  EXPECT_EQ(retomada->acertarNFCeEnviada(nullptr), "");
  ASSERT_EQ(lotesEnviados_.size(), 1u) << "nothing sent again";
  const std::string& documento = lotesEnviados_[0];
  EXPECT_EQ(textoEntre(documento, "vNF"), "20.00");
  EXPECT_EQ(textoEntre(documento, "vPag"), "50.00");
  EXPECT_EQ(vendaGravada(venda), "F:2000 | 7x1@1000;7x1@1000;7x1@1000 | 50");
  EXPECT_EQ(coluna("VEN_NFCE_CHAVE", venda), chaveEnviada_);
}

TEST_F(VendaSeladaNFCe, AnAuthorisedDocumentThatDiffersFromTheSaleFinishesNothingAndIsNamed) {
  const int venda = enviadaSemResposta()->VEN_ID;
  // A road that missed the seal: a payment stored beside the sale's, found
  // by the station that reads the sale next.
  executar("insert into VENDAS_PGTOS (VEN_PG_VENDA, VEN_PG_FORMA, VEN_PG_VALOR, VEN_PG_CONSUMO) values (" +
           std::to_string(venda) + ", 91, 5, 0)");
  consultaAutorizada(chaveEnviada_, digestEnviado_);
  sales::TModelVenda lida(venda);
  const std::string texto = lida.acertarNFCeEnviada(nullptr);
  EXPECT_NE(texto.find("está autorizada pela SEFAZ, mas não confere com a venda: os pagamentos da NFC-e são R$ 50,00 "
                       "(Dinheiro), e os recebidos na venda, R$ 5,00 (Dinheiro) e R$ 50,00 (Dinheiro)."),
            std::string::npos)
      << texto;
  EXPECT_EQ(texto.find("nada a devolver"), std::string::npos) << texto;
  EXPECT_EQ(coluna("VEN_STATUS || ':' || VEN_NFCE_STATUS", venda), "A:100");
  EXPECT_EQ(valor("select count(*) from ITEM_VENDA"), "0");
}

}  // namespace
}  // namespace talvora::fiscal::teste
