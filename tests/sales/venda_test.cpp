// The sale on the complete-schema database: opening, money in memory,
// storing, finishing, cancelling and the NFC-e answers of a scripted fiscal
// integration, and loading a stored sale again.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/datetime.h"
#include "platform/text.h"
#include "platform/unicode.h"
#include "sales/model_controle_caixa.h"
#include "tests/sales/venda_banco.h"

namespace talvora::sales::teste {
namespace {

// The fixture adds nothing of its own and only names the suite. The tests share what the base
// holds: the station number caixa_, the scripted fiscal answers in roteiro_, and the messages
// recorded in avisosContados_.
class Venda : public BancoVenda {};

// One named case of the table below. The body returns void because the ASSERT macros leave a
// function with a plain return: a failed ASSERT ends that case alone, and the loop goes on to the
// next.
struct CasoVenda {
  const char* nome;
  std::function<void()> rodar;
};

// All the cases run in one test on one database, so what one stores is still there for the next.
// The case expecting no message must stay ahead of those that call preFinalizaVenda, because a
// stored open sale is cancelled with a message by the next abrirVenda.
TEST_F(Venda, CasosDaVendaEmMemoriaEAoAbrir) {
  const CasoVenda casos[] = {
      {"no pending sale: no message",
       [&] {
         TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
         EXPECT_TRUE(avisosContados_.empty());
       }},
      {"a pending restaurant sale is cancelled with a 1-second message; its tab stays open",
       [&] {
         auto pedido = pedidoSalvo(3);
         auto pendente = restaurante(*pedido);
         // Opening a sale does not store it. This call writes the row with status A, which is what
         // the next abrirVenda finds as pending.
         ASSERT_TRUE(pendente->preFinalizaVenda(caixa_));
         // Taken after the sale is stored, so the later comparison shows that cancelling a sale
         // that never finished puts no stock back.
         const std::string estoque = movimentos();
         auto nova = TModelVenda::abrirVenda(TTipoVenda::CONSUMO, caixa_);
         // Each recorded message ends in a bar and its number of seconds; 0 stands for one that
         // waits to be read.
         EXPECT_EQ(avisosContados_, std::vector<std::string>{"Venda Pendente foi cancelada!|1"});
         EXPECT_EQ(coluna(*pendente, "VEN_STATUS"), "C");
         EXPECT_EQ(pedidos(), std::to_string(pedido->CON_ID) + ":3:A");
         EXPECT_EQ(contar("ITEM_CONSUMO where ITE_CON_STATUS = 0"), 2);
         EXPECT_EQ(movimentos(), estoque);
         EXPECT_EQ(nova->VEN_STATUS, "A");
         EXPECT_EQ(nova->VEN_CAIXA, caixa_);
         EXPECT_TRUE(nova->FPagaTaxaServico);
       }},
      {"3.333 and 6.666 paid on 10.00 leave nothing due",
       [&] {
         auto v = TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
         v->venderItemVarejo(7, "SUCO", 1, 10);
         // The raw payments add up to 9.999, which is 0.001 short of 10.00. The comparison with
         // 0.0 is exact, so that remainder must disappear in the rounding to cents and not merely
         // be small.
         v->addPagamento({app::TModelFormaPagamento(91), 3.333, ""});
         v->addPagamento({app::TModelFormaPagamento(91), 6.666, ""});
         EXPECT_EQ(v->retornaTotalPagar(), 0.0);
         EXPECT_TRUE(v->verificaPagamentos());
       }},
      {"a total of 10.125 with 10.00 paid leaves 0.12 due (the half goes to the even neighbour)",
       [&] {
         auto v = TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
         // The total is set directly, past the rounding of the lines, so that the half cent
         // reaches the calculation of what is due. 10.125 has an exact binary form, so the 0.125
         // left is a true tie; rounding halves up would give 0.13.
         v->VEN_TOTAL = 10.125;
         v->addPagamento({app::TModelFormaPagamento(91), 10, ""});
         EXPECT_EQ(v->retornaTotalPagar(), 0.12);
         EXPECT_FALSE(v->verificaPagamentos());
       }},
      {"a line of 10.125 is worth 10.12: 10.00 paid leaves 0.12",
       [&] {
         auto v = TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
         // Here the rounding happens on the line itself: the subtotal and total are already 10.12
         // before any payment, and 10.12 - 10.00 leaves 0.12 without a second tie.
         v->venderItemVarejo(7, "SUCO", 1, 10.125);
         EXPECT_EQ(v->VEN_SUBTOTAL, 10.12);
         EXPECT_EQ(v->VEN_TOTAL, 10.12);
         v->addPagamento({app::TModelFormaPagamento(91), 10, ""});
         EXPECT_EQ(v->retornaTotalPagar(), 0.12);
         EXPECT_FALSE(v->verificaPagamentos());
       }},
      {"a tab's service charge of 10 on 23.25 is 2.325, a tie, so 2.32",
       [&] {
         TModelConsumo mesa;
         mesa.addItensConsumo(7, 1);
         // The price is replaced before the sale is built from the tab, since the service charge
         // is worked out there: 23.25 + 2.32 = 25.57.
         mesa.ITENS_CONSUMO[0]->ITE_CON_PRECO = 23.25;
         auto v = restaurante(mesa);
         EXPECT_EQ(v->VEN_ACRES, 2.32);
         EXPECT_EQ(v->VEN_TOTAL, 25.57);
       }},
      {"weighed lines, discount and addition in cents: 0.333 kg at 10.00 and 0.335 kg at 10.00",
       [&] {
         auto v = TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
         v->venderItemVarejo(7, "SUCO", 0.333, 10);
         v->venderItemVarejo(7, "SUCO", 0.335, 10);
         EXPECT_EQ(v->VEN_SUBTOTAL, 6.68);  // 3.33 + 3.35
         // The discount is itself rounded to cents before it is taken off: 0.125 becomes 0.12, and
         // 6.68 - 0.12 = 6.56.
         EXPECT_TRUE(v->setDesconto(0.125));
         EXPECT_EQ(v->VEN_DESC, 0.12);
         EXPECT_EQ(v->VEN_TOTAL, 6.56);
       }},
      {"50.00 stored for 42.50 gives 7.50 of change",
       [&] {
         auto v = TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
         v->venderItemVarejo(7, "SUCO", 1, 42.5);
         ASSERT_TRUE(v->preFinalizaVenda(caixa_));
         pagar(*v, 50);
         // The payment in memory differs from the stored 50.00 on purpose. The total paid and the
         // change follow the stored amount, 50.00 - 42.50 = 7.50; adding both would give 92.50.
         v->addPagamento({app::TModelFormaPagamento(91), 42.5, ""});
         EXPECT_TRUE(v->verificaPagamentos());
         EXPECT_DOUBLE_EQ(v->getTotalPago(), 50);
         EXPECT_DOUBLE_EQ(v->getTroco(), 7.5);
       }},
      {"service charge of 10 on 80.00, waived, and a counter order's own addition",
       [&] {
         TModelConsumo mesa;
         mesa.addItensConsumo(20, 1);
         auto v = restaurante(mesa);
         EXPECT_DOUBLE_EQ(v->VEN_ACRES, 8);
         EXPECT_DOUBLE_EQ(v->VEN_TOTAL, 88);
         EXPECT_TRUE(v->setAcrescimo(5));  // the charge takes its place again
         EXPECT_DOUBLE_EQ(v->VEN_TOTAL, 88);
         // Waiving the charge must survive a new totalling: the total falls from 88 to 80 and the
         // 8.00 is not worked out again.
         v->abonaTaxaServico();
         v->totalizarVenda();
         EXPECT_DOUBLE_EQ(v->VEN_TOTAL, 80);

         TModelConsumo balcao;
         // The counter mode is set before the sale is built, so no service charge is applied and
         // the operator's own addition stands: 80 + 5 = 85, also after the sale is totalled again.
         balcao.modoBALCAO = true;
         balcao.addItensConsumo(20, 1);
         auto b = restaurante(balcao);
         EXPECT_TRUE(b->setAcrescimo(5));
         b->totalizarVenda();
         EXPECT_DOUBLE_EQ(b->VEN_TOTAL, 85);
       }},
      {"discounts and additions not below what is due are refused",
       [&] {
         auto v = TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
         v->venderItemVarejo(7, "SUCO", 1, 10);
         // The limit is strict: with 10.00 due, a change of exactly 10.00 is refused as well as
         // one of 11.00. The refused calls leave the total alone, so the accepted discount of 2
         // still starts from 10.
         EXPECT_FALSE(v->setDesconto(10));
         EXPECT_FALSE(v->setAcrescimo(10));
         EXPECT_FALSE(v->setAcrescimo(11));
         EXPECT_TRUE(v->setDesconto(2));
         EXPECT_DOUBLE_EQ(v->VEN_TOTAL, 8);
         EXPECT_TRUE(v->setAcrescimo(1));
         EXPECT_DOUBLE_EQ(v->VEN_TOTAL, 9);
         v->addPagamento({app::TModelFormaPagamento(91), 9, ""});
         // With 9.00 paid on 9.00 nothing is due, so even a discount of zero is not below it and
         // is refused. Removing the discount and addition is still allowed and brings the total
         // back to 10.
         EXPECT_FALSE(v->setDesconto(0));
         v->cancelarDescAcres();
         EXPECT_DOUBLE_EQ(v->VEN_TOTAL, 10);
       }},
      {"retail operations on a restaurant sale",
       [&] {
         auto v = TModelVenda::abrirVenda(TTipoVenda::CONSUMO, caixa_);
         try {
           v->venderItemVarejo(7, "SUCO", 1, 12.5);
           // Reached only when the call above returns normally; without it, a sale that accepted
           // the line would pass the case unnoticed.
           ADD_FAILURE() << "no exception";
         } catch (const std::exception& e) {
           EXPECT_STREQ(e.what(), "Venda não é VAREJO.");
         }
       }},
      {"lines, the first of a product cancelled, and the seller",
       [&] {
         auto v = varejo();
         // The sale now has two lines of product 7: the first of 2 units, worth 25.00, and this
         // one of 12.50, with product 8 at 4.90 between them. Cancelling by product removes the
         // first: 4.90 + 12.50 = 17.40. Removing the last would leave 29.90.
         v->venderItemVarejo(7, "SUCO", 1, 12.5);
         EXPECT_TRUE(v->cancelarItemVarejo(7));
         // A product that is not in the sale also answers true, and no line is removed: two
         // remain.
         EXPECT_TRUE(v->cancelarItemVarejo(99));
         ASSERT_EQ(v->getQTDItensVarejo(), 2);
         EXPECT_EQ(v->LISTA_PRODUTOS[0].ITE_PROD_FK, 8);
         EXPECT_DOUBLE_EQ(v->VEN_TOTAL, 17.4);
         EXPECT_EQ(v->getVendedor(), "");
         app::TModelVendedor vendedor;
         vendedor.VENDEDOR_ID = 4;
         vendedor.VENDEDOR_NOME = "ANA";
         v->setVendedor(vendedor);
         EXPECT_EQ(v->getVendedor(), "Vendedor: ANA");
         EXPECT_EQ(v->VEN_VENDEDOR, 4);
       }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Messages pile up in the fixture, so each case starts with an empty list and its expectations
    // cover only its own.
    avisosContados_.clear();
    c.rodar();
  }
}

// Retail sales left open with money taken (their payment screen ended by a
// shutdown, or a crash) are cancelled by the station's next sale: the message
// names each one and what to hand back, and waits to be read; the closing
// counts none of that money.
TEST_F(Venda, VendasPendentesComPagamentoDizemOQueDevolver) {
  // Both sales are opened before either is stored. Once the first is stored, opening another on
  // the same station would cancel it, and two pending sales could not exist together.
  auto primeira = TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
  auto segunda = TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
  for (auto* v : {primeira.get(), segunda.get()}) {
    v->venderItemVarejo(7, "SUCO", 1, 15.25);
    ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  }
  pagar(*primeira, 5);
  pagar(*segunda, 10);
  // A second payment in the same method: the message lists each payment taken, joined by "e", and
  // does not add them up to R$ 10,25.
  pagar(*segunda, 0.25);
  // Only the clean-up that comes with opening matters here, so the new sale is not kept.
  TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
  const std::string fimFrase =
      " foi cancelada e os pagamentos dela não contam em nenhum fechamento: devolva ao cliente ";
  EXPECT_EQ(avisosContados_,
            std::vector<std::string>{"Venda Pendente foi cancelada!\nA venda " + std::to_string(primeira->VEN_ID) +
                                     fimFrase + "R$ 5,00 (Dinheiro).\nA venda " + std::to_string(segunda->VEN_ID) +
                                     fimFrase + "R$ 10,00 (Dinheiro) e R$ 0,25 (Dinheiro).|0"});
  EXPECT_EQ(coluna(*primeira, "VEN_STATUS") + coluna(*segunda, "VEN_STATUS"), "CC");
  TModelControleCaixa sessao;
  // The default-built object takes the open session from the database in this call; CONT_ID is
  // read only after it.
  ASSERT_TRUE(sessao.isCaixaAberto());
  EXPECT_TRUE(sessao.getFormasFechamento(sessao.CONT_ID).empty());
}
// What a closing counted of a sale left open with payments leaves the open
// session's drawer when the sale is cancelled after it, by F6 or by the next
// sale's clean-up: it is stored as handed back there, by method, and the
// cashier reads which closing counts it.
TEST_F(Venda, VendaAbertaCanceladaDepoisDoFechamentoDevolveNoCaixaAberto) {
  // Removes the sessions already there, so that the ones opened below are the only ones a sale or
  // a closing can find.
  executar("delete from CONTROLE_CAIXA");
  TModelControleCaixa dia1;
  ASSERT_TRUE(dia1.abrirCaixa(0));
  ASSERT_TRUE(dia1.isCaixaAberto());
  const std::string s1 = std::to_string(dia1.CONT_ID);
  auto f6 = varejo();
  ASSERT_TRUE(f6->preFinalizaVenda(caixa_));
  pagar(*f6, 20);
  // The other station keeps the two sales apart: opening here does not cancel the stored sale of
  // caixa_, and the opening after the closing cleans up this one alone.
  auto limpeza = TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_ + 1);
  limpeza->venderItemVarejo(7, "SUCO", 1, 15.25);
  ASSERT_TRUE(limpeza->preFinalizaVenda(caixa_ + 1));
  pagar(*limpeza, 10);
  // The helper's payments are placed in the first session by hand, so that its closing counts
  // them: 20 + 10 = 30, the amount declared below.
  executar("update VENDAS_PGTOS set VEN_PG_CONTROLE_CX = " + s1);
  TModelControleCaixa fecha1;
  ASSERT_TRUE(fecha1.isCaixaAberto());
  ASSERT_TRUE(fecha1.fecharCaixa(30));
  EXPECT_EQ(fecha1.CONT_VLOR_CALCULADO, 30);
  EXPECT_EQ(fecha1.resumoDoFechamento().abertas.size(), 2U);

  TModelControleCaixa dia2;
  // The hand-back needs an open drawer to go to, so a second session is opened before either sale
  // is cancelled.
  ASSERT_TRUE(dia2.abrirCaixa(0));
  ASSERT_TRUE(dia2.isCaixaAberto());
  const std::string s2 = std::to_string(dia2.CONT_ID);
  f6->cancelarVenda(nullptr);
  EXPECT_EQ(f6->VEN_STATUS, "C");
  EXPECT_EQ(f6->FCaixaDaDevolucao, dia2.CONT_ID);
  // Drops whatever the cancellation above told the user, leaving only the message of the next
  // sale's clean-up to compare.
  avisosContados_.clear();
  TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_ + 1);
  EXPECT_EQ(avisosContados_,
            std::vector<std::string>{"Venda Pendente foi cancelada!\nA venda " + std::to_string(limpeza->VEN_ID) +
                                     " foi cancelada: o que um caixa anterior, já fechado, recebeu dela contou no "
                                     "fechamento dele, e a devolução conta no fechamento do caixa aberto (sessão " +
                                     s2 + "): devolva ao cliente R$ 10,00 (Dinheiro).|0"});
  // Amounts are read as whole cents, so 2000 is 20.00 and 1000 is 10.00, both in method 91. The
  // inner select is ordered by sale to keep the joined text steady.
  EXPECT_EQ(valor("select list(DEV_VENDA || ':' || DEV_FORMA || ':' || cast(DEV_VALOR * 100 as integer), ' ') from "
                  "(select * from DEVOLUCAO_CAIXA where DEV_CONTROLE_CX = " +
                  s2 + " order by DEV_VENDA)"),
            std::to_string(f6->VEN_ID) + ":91:2000 " + std::to_string(limpeza->VEN_ID) + ":91:1000");
  TModelControleCaixa fecha2;
  ASSERT_TRUE(fecha2.isCaixaAberto());
  ASSERT_TRUE(fecha2.fecharCaixa(0));
  // The second session took nothing and handed back 20 + 10, so its calculated amount is negative:
  // 0 - 30 = -30. The first closing keeps its 30, and the two days together come to zero.
  EXPECT_EQ(fecha2.CONT_VLOR_CALCULADO, -30);
  EXPECT_EQ(fecha2.devolvidoDeCaixasAnteriores(), 30);
}

// The product's row takes the date of its last sale only when that date is a
// later day: a sale of a product sold already today writes nothing on it,
// so stations selling one product do not wait on each other for its row.
TEST_F(Venda, ADataDaUltimaVendaSoMudaNumDiaMaisNovo) {
  // Today is fixed at 4 May 2026, so the four stored dates fall on known sides of it: none at all,
  // the day before, the same day and the day after.
  FixedClock relogio(EncodeDateTime(2026, 5, 4, 12, 0, 0));
  const struct {
    // An SQL literal pasted as it stands into the update, hence the inner quotes around the dates
    // and none around null.
    const char* antes;
    const char* depois;
    bool escrita;
  } casos[] = {{"null", "2026-05-04", true},
               {"'2026-05-03'", "2026-05-04", true},
               {"'2026-05-04'", "2026-05-04", false},
               {"'2026-05-05'", "2026-05-05", false}};
  // Firebird's version of the row changes when another transaction writes it, even with the same
  // values. Comparing dates alone would miss an update that stores 2026-05-04 over 2026-05-04.
  const std::string versao = "select RDB$RECORD_VERSION from PRODUTO where PROD_ID = 7";
  for (const auto& c : casos) {
    SCOPED_TRACE(c.antes);
    executar(std::string("update PRODUTO set PROD_DT_ULT_VENDA = ") + c.antes + " where PROD_ID = 7");
    // Read after the test's own update, which also changes the version, so that only a write made
    // by finishing the sale can make a difference.
    const std::string antes = valor(versao);
    auto v = varejo();
    ASSERT_TRUE(v->finalizarVenda()) << v->motivoDaRecusa();
    EXPECT_EQ(valor("select cast(PROD_DT_ULT_VENDA as varchar(10)) from PRODUTO where PROD_ID = 7"), c.depois);
    EXPECT_EQ(valor(versao) != antes, c.escrita);
  }
}

TEST_F(Venda, NaoFiscalFinalizaUmaVezComLinhasEstoqueESessao) {
  FixedClock relogio(EncodeDateTime(2026, 5, 4, 12, 0, 0));
  executar("delete from CONTROLE_CAIXA");
  TModelControleCaixa sessao;
  ASSERT_TRUE(sessao.abrirCaixa(100));
  ASSERT_TRUE(sessao.isCaixaAberto());
  auto v = varejo();
  // Another open sale of the station, stored after this one was opened.
  executar("insert into VENDAS (VEN_CAIXA, VEN_STATUS) values (" + std::to_string(caixa_) + ", 'A')");
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  // The key of its own insert, not the first open sale of some station.
  EXPECT_EQ(std::to_string(v->VEN_ID), valor("select max(VEN_ID) from VENDAS"));
  EXPECT_EQ(coluna(*v, "VEN_STATUS"), "A");
  EXPECT_EQ(coluna(*v, "VEN_CONTROLE_CX"), std::to_string(sessao.CONT_ID));
  // Storing the open sale writes its header only; the product lines arrive when it is finished.
  EXPECT_EQ(linhasVenda(), "");
  const int id = v->VEN_ID;
  // Storing again updates the same row: the key does not change, so payments already tied to it
  // stay with the sale.
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  EXPECT_EQ(v->VEN_ID, id);

  ASSERT_TRUE(v->finalizarVenda());
  // Finishing a finished sale succeeds and does nothing more. The lines and stock movements
  // checked below would appear twice if it ran again.
  ASSERT_TRUE(v->finalizarVenda());
  const std::string s = std::to_string(id);
  EXPECT_EQ(coluna(*v, "VEN_STATUS"), "F");
  // Read alone, the date comes back day first, so this is 4 May; joined to text inside the SQL,
  // the same column reads 2026-05-04, as in the closing test below.
  EXPECT_EQ(coluna(*v, "VEN_DATA"), "04/05/2026");
  EXPECT_EQ(linhasVenda(), s + ":7:2:0;" + s + ":8:1:0");
  EXPECT_EQ(movimentos(), "7:-2;8:-1");
  EXPECT_EQ(valor("select list(PROD_DT_ULT_VENDA) from PRODUTO where PROD_ID in (7, 8)"), "2026-05-04,2026-05-04");
  EXPECT_EQ(v->VEN_STATUS, "F");
  // Finishing writes the key of each stored line back into the list in memory, in the order the
  // lines were sold.
  EXPECT_GT(v->LISTA_PRODUTOS[1].ITE_VEN_ID, v->LISTA_PRODUTOS[0].ITE_VEN_ID);

  // A sale finished without being stored before is inserted finished.
  auto direta = varejo();
  ASSERT_TRUE(direta->finalizarVenda());
  EXPECT_GT(direta->VEN_ID, id);
  EXPECT_EQ(coluna(*direta, "VEN_STATUS"), "F");
  EXPECT_EQ(contar("ITEM_VENDA where ITE_VEN_FK = " + std::to_string(direta->VEN_ID)), 2);
}

TEST_F(Venda, AutorizadaFinalizaVarejoERestaurante) {
  auto v = varejo();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  // An authorised answer finishes the sale by itself: the status, the lines and the stock are done
  // without a call to finalizarVenda.
  EXPECT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
  EXPECT_EQ(roteiro_.chamadas, (std::vector<std::string>{"create NORMAL", "enviar"}));
  EXPECT_EQ(
      coluna(*v,
             "VEN_STATUS || ':' || VEN_NFCE_AMBIENTE || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_CHAVE || "
             "':' || VEN_NFCE_PROTOCOLO || ':' || VEN_NFCE_RECIBO || ':' || VEN_NFCE_MSG"),
      std::string("F:1:100:") + OrvaFalso::kChave + ":12626000000000042:261000000000017:Autorizado o uso da NF-e");
  EXPECT_EQ(movimentos(), "7:-2;8:-1");
  EXPECT_TRUE(avisosContados_.empty());

  auto pedido = pedidoSalvo(4);
  auto r = restaurante(*pedido);
  ASSERT_TRUE(r->preFinalizaVenda(caixa_));
  EXPECT_TRUE(r->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
  EXPECT_EQ(coluna(*r, "VEN_STATUS || ':' || VEN_CONSUMO"), "F:" + std::to_string(pedido->CON_ID));
  // Finishing the sale closes its tab too, in the database and in the object the sale was built
  // from.
  EXPECT_EQ(pedidos(), std::to_string(pedido->CON_ID) + ":4:F");
  EXPECT_EQ(pedido->CON_STATUS, "F");
  EXPECT_EQ(roteiro_.objetos, 2);  // a fresh integration object per issue
}

TEST_F(Venda, RespostasQueNaoFinalizam) {
  auto v = varejo();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  const std::string antes = movimentos();

  // A status that is not an authorisation: the answer is stored, with an empty protocol and its
  // message trimmed of outer spaces, while the sale stays open with no lines and no stock moved.
  roteiro_.statusOnline = 204;
  roteiro_.msgOnline = "  Rejeicao: Duplicidade de NF-e  ";
  EXPECT_FALSE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
  EXPECT_EQ(
      coluna(*v,
             "VEN_STATUS || ':' || VEN_NFCE_AMBIENTE || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_CHAVE || "
             "':' || VEN_NFCE_PROTOCOLO || ':' || VEN_NFCE_RECIBO || ':' || VEN_NFCE_MSG"),
      std::string("A:1:204:") + OrvaFalso::kChave + "::261000000000017:Rejeicao: Duplicidade de NF-e");
  EXPECT_EQ(movimentos(), antes);
  EXPECT_EQ(linhasVenda(), "");

  // A long error with line breaks: its first 300 characters, each line kept
  // (CR LF stored as LF), shown only when asked.
  std::string erro;
  for (int i = 0; erro.size() < 500; ++i) erro += "linha " + std::to_string(i) + " do erro\r\n";
  // The loop stops just past 500 bytes; this cuts the text to exactly 500, well over the 300
  // characters that are kept.
  erro.resize(500);
  roteiro_.erroEnvio = erro;
  EXPECT_FALSE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false));
  // The line breaks are reduced before the cut. Cutting first would count each CR and keep less of
  // the text.
  EXPECT_EQ(coluna(*v, "VEN_NFCE_MSG"), replaceAll(erro, "\r\n", "\n").substr(0, 300));
  EXPECT_NE(coluna(*v, "VEN_NFCE_MSG").find("linha 0 do erro\nlinha 1 do erro\n"), std::string::npos);
  EXPECT_EQ(coluna(*v, "VEN_NFCE_STATUS"), "204");  // the other columns keep their values
  EXPECT_TRUE(avisosContados_.empty());
  EXPECT_FALSE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
  // Raised before the sale stored that anything left: nothing was sent.
  ASSERT_EQ(avisosContados_.size(), 1u);
  EXPECT_EQ(avisosContados_[0].rfind("linha 0 do erro\nlinha 1 do erro\n", 0), 0u) << avisosContados_[0];
  EXPECT_TRUE(avisosContados_[0].ends_with(
      "\nNada foi enviado à SEFAZ nem emitido em contingência: a venda continua aberta, com os pagamentos "
      "recebidos.|0"))
      << avisosContados_[0];

  // 301 accented characters are cut to 300 whole ones.
  roteiro_.erroEnvio.clear();
  std::string acentos;
  // Each of these letters takes two bytes in UTF-8, so the text has 602 bytes. A cut at 300 bytes
  // would keep only 150 letters.
  for (int i = 0; i < 301; ++i) acentos += i % 2 ? "ã" : "ç";
  roteiro_.msgOnline = acentos;
  EXPECT_FALSE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false));
  EXPECT_EQ(v->VEN_NFCE_MSG, utf8Left(acentos, 300));
  EXPECT_EQ(coluna(*v, "VEN_NFCE_MSG"), utf8Left(acentos, 300));
  EXPECT_EQ(v->VEN_STATUS, "A");
}

TEST_F(Venda, ContingenciaFinalizaCom711) {
  auto v = varejo();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  // Issuing offline finishes the sale without an answer from the authority, so the stock leaves
  // now and the protocol stays empty.
  v->enviarNFCeOFF(nullptr);
  EXPECT_EQ(roteiro_.chamadas, (std::vector<std::string>{"create CONTINGENCIA", "offline"}));
  // The coalesce is needed because in SQL joining a null to text makes the whole result null,
  // which would hide the other columns.
  EXPECT_EQ(coluna(*v,
                   "VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_CHAVE || ':' || "
                   "coalesce(VEN_NFCE_PROTOCOLO, '') || ':' || VEN_NFCE_MSG"),
            std::string("F:711:") + OrvaFalso::kChave + "::NFCe emitida em contingência!");
  EXPECT_EQ(movimentos(), "7:-2;8:-1");
}

TEST_F(Venda, RecusadaEContingenciaFalhaGuardamOsPagamentos) {
  auto v = varejo();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  // The two payments cover the total of 29.90 and are stored, so they must outlast both failures
  // and not be asked of the customer again.
  pagar(*v, 20);
  pagar(*v, 9.9);
  // Both ways out are scripted to fail: online is refused with 301, then the offline issue ends
  // with status 0. The stored status is that of the last attempt, hence A:0.
  roteiro_.statusOnline = 301;
  roteiro_.statusOffline = 0;
  EXPECT_FALSE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
  v->enviarNFCeOFF(nullptr);
  EXPECT_EQ(avisosContados_, std::vector<std::string>{"Falha ao assinar|0"});
  EXPECT_EQ(coluna(*v, "VEN_STATUS || ':' || VEN_NFCE_STATUS"), "A:0");
  EXPECT_EQ(contar("VENDAS_PGTOS where VEN_PG_VENDA = " + std::to_string(v->VEN_ID)), 2);
  EXPECT_DOUBLE_EQ(v->getTotalPago(), 29.9);
  EXPECT_EQ(movimentos(), "");

  // The checkout's next issue of the same sale, authorised.
  const int id = v->VEN_ID;
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  roteiro_.statusOnline = 100;
  EXPECT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
  // The authorised issue has already finished the sale, so this call only confirms it: the stock
  // below has left once.
  EXPECT_TRUE(v->finalizarVenda());
  EXPECT_EQ(v->VEN_ID, id);
  EXPECT_EQ(contar("VENDAS"), 1);
  EXPECT_EQ(coluna(*v, "VEN_STATUS"), "F");
  EXPECT_EQ(movimentos(), "7:-2;8:-1");
  EXPECT_DOUBLE_EQ(v->getTotalPago(), 29.9);
}

// An answer of the authority the database refuses (here a protocol longer
// than any the authorities issue) is not stored, and the user is told so.
TEST_F(Venda, RespostaDaSefazRecusadaPeloBancoEAvisada) {
  auto v = varejo();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  ASSERT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));
  const std::string antes = coluna(*v, "VEN_NFCE_STATUS || ':' || VEN_NFCE_PROTOCOLO");
  avisosContados_.clear();
  // The answer is handed straight to the method that stores it. The refusal covers the whole
  // answer, so status 101 is not kept either and the earlier status and protocol remain.
  v->_atualizaRetornaSefaz(v->VEN_NFCE_CHAVE, "135260000000000000001", v->VEN_NFCE_RECIBO, 101, "Cancelada", Now());
  ASSERT_EQ(avisosContados_.size(), 1u);
  EXPECT_EQ(avisosContados_[0].rfind("A resposta da SEFAZ (101) não foi gravada: ", 0), 0u) << avisosContados_[0];
  EXPECT_EQ(coluna(*v, "VEN_NFCE_STATUS || ':' || VEN_NFCE_PROTOCOLO"), antes);
}

TEST_F(Venda, CancelamentoFiscalSoComStatusDeCancelamento) {
  auto v = varejo();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  ASSERT_TRUE(v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, true));

  // A refused cancellation stores its status and reason but keeps the protocol of the
  // authorisation. The sale remains finished and no stock returns.
  roteiro_.statusCancelamento = 573;
  roteiro_.motivoCancelamento = "Rejeicao: Duplicidade de Evento";
  v->cancelarVenda(nullptr);
  EXPECT_EQ(coluna(*v, "VEN_STATUS || ':' || VEN_NFCE_STATUS || ':' || VEN_NFCE_MSG || ':' || VEN_NFCE_PROTOCOLO"),
            "F:573:Rejeicao: Duplicidade de Evento:12626000000000042");
  EXPECT_EQ(movimentos(), "7:-2;8:-1");

  // With 135 the sale is cancelled, and the stock comes back as new opposite movements beside the
  // original ones, which are not deleted.
  roteiro_.statusCancelamento = 135;
  v->cancelarVenda(nullptr);
  v->cancelarVenda(nullptr);  // a cancelled sale is left alone
  EXPECT_EQ(coluna(*v, "VEN_STATUS || ':' || VEN_NFCE_STATUS"), "C:135");
  EXPECT_EQ(v->VEN_STATUS, "C");
  EXPECT_EQ(movimentos(), "7:-2;8:-1;7:2;8:1");
  EXPECT_EQ(roteiro_.chamadas.size(), 4u);  // create, send, two cancellations
}

// Cancelling a finished restaurant sale cancels its tab as well, unlike the clean-up of a pending
// one, which leaves the tab open. No fiscal document was issued, so the integration is not called.
TEST_F(Venda, CancelamentoNaoFiscalDeRestauranteCancelaOPedido) {
  auto pedido = pedidoSalvo(6);
  auto v = restaurante(*pedido);
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  ASSERT_TRUE(v->finalizarVenda());
  v->cancelarVenda(nullptr);
  EXPECT_EQ(coluna(*v, "VEN_STATUS"), "C");
  EXPECT_EQ(pedidos(), std::to_string(pedido->CON_ID) + ":6:C");
  EXPECT_EQ(pedido->CON_STATUS, "C");
  EXPECT_EQ(movimentos(), "7:-2;9:-1;7:2;9:1");
  EXPECT_TRUE(roteiro_.chamadas.empty());
}

// The service charge of a tab of 2 x 8.00 and 1 x 7.25 is 2.325, a tie: the
// sale stores, shows and charges the even 2.32 and 25.57, 30.00 in cash gives
// 4.43 back, and the day's closing adds what the sales stored.
TEST_F(Venda, DinheiroEmCentavosDoPedidoAoFechamentoEHoraDaVenda) {
  FixedClock relogio(EncodeDateTime(2026, 5, 4, 21, 37, 12));
  produto(30, "PASTEL", 8, 2);
  produto(31, "CALDO", 7.25, 2);
  executar("delete from CONTROLE_CAIXA");
  TModelControleCaixa sessao;
  ASSERT_TRUE(sessao.abrirCaixa(0));
  ASSERT_TRUE(sessao.isCaixaAberto());
  std::vector<int> vendas;
  // Two equal sales make a lost rounding visible in the closing: 2 x 25.57 = 51.14, while adding
  // the raw 25.575 twice would give 51.15.
  for (int mesa : {5, 6}) {
    SCOPED_TRACE(mesa);
    TModelConsumo novo;
    novo.CON_MESA_FK = mesa;
    novo.addItensConsumo(30, 2);
    novo.addItensConsumo(31, 1);
    ASSERT_TRUE(novo.saveConsumo());
    // The tab is loaded again by its key, so the sale is built from the stored prices and
    // quantities and not from the object that saved them.
    TModelConsumo pedido(novo.CON_ID);
    auto v = restaurante(pedido);
    EXPECT_EQ(v->VEN_SUBTOTAL, 23.25);
    EXPECT_EQ(v->VEN_ACRES, 2.32);
    EXPECT_EQ(v->VEN_TOTAL, 25.57);
    ASSERT_TRUE(v->preFinalizaVenda(caixa_));
    pagar(*v, 30);
    v->addPagamento({app::TModelFormaPagamento(91), 25.57, ""});
    ASSERT_TRUE(v->finalizarVenda());
    // In thousandths, so a half cent shows.
    EXPECT_EQ(coluna(*v,
                     "cast(VEN_SUBTOTAL * 1000 as integer) || ' ' || cast(VEN_ACRES * 1000 as integer) || ' ' || "
                     "cast(VEN_TOTAL * 1000 as integer) || ' ' || cast(VEN_VALOR_NF * 1000 as integer)"),
              "23250 2320 25570 23250");
    EXPECT_EQ(v->getTroco(), 4.43);
    // The time of the sale is stored beside its date.
    EXPECT_EQ(coluna(*v, "VEN_DATA || ' ' || VEN_HORA"), "2026-05-04 21:37:12.0000");
    vendas.push_back(v->VEN_ID);
  }
  // As the payment screen stores them: in the open session.
  executar("update VENDAS_PGTOS set VEN_PG_CONTROLE_CX = " + std::to_string(sessao.CONT_ID));
  TModelControleCaixa cx;
  ASSERT_TRUE(cx.isCaixaAberto());
  // The cashier declares 50.00. The calculated cash is 60.00 received less 8.86 of change, 51.14,
  // so the difference is 1.14.
  ASSERT_TRUE(cx.fecharCaixa(50));
  EXPECT_EQ(cx.CONT_VLOR_LIQUIDO, 51.14);
  EXPECT_EQ(cx.CONT_VLOR_CALCULADO, 51.14);
  // Short by 1.14: calculated less declared, positive; the cash is what
  // stays after 2 x 4.43 of change.
  EXPECT_EQ(cx.CONT_VLOR_DIFERENCA, 1.14);
  const auto formas = cx.getFormasFechamento(cx.CONT_ID);
  ASSERT_EQ(formas.size(), 1u);
  EXPECT_EQ(formas[0].nome, "Dinheiro");
  EXPECT_EQ(formas[0].valor, 51.14);

  // A sale finished without being stored first is dated and timed as it finishes.
  relogio.set(EncodeDateTime(2026, 5, 5, 8, 1, 2));
  // The first session is closed by now, so the next day's sale gets one of its own.
  TModelControleCaixa dia2;
  ASSERT_TRUE(dia2.abrirCaixa(0));
  auto direta = varejo();
  ASSERT_TRUE(direta->finalizarVenda());
  EXPECT_EQ(coluna(*direta, "VEN_DATA || ' ' || VEN_HORA"), "2026-05-05 08:01:02.0000");
}

TEST_F(Venda, CarregarPorChaveDeCadaTipo) {
  auto v = varejo();
  ASSERT_TRUE(v->preFinalizaVenda(caixa_));
  pagar(*v, 29.9);
  ASSERT_TRUE(v->finalizarVenda());
  // Loading by key rebuilds the sale from the database: its kind, its lines with the product
  // names, and its payments with the method names. A retail sale has no tab.
  TModelVenda lida(v->VEN_ID);
  EXPECT_EQ(lida.VEN_TIPO, TTipoVenda::VAREJO);
  ASSERT_EQ(lida.LISTA_PRODUTOS.size(), 2u);
  EXPECT_EQ(lida.LISTA_PRODUTOS[0].ITE_PROD_NOME, "SUCO");
  EXPECT_EQ(lida.LISTA_PRODUTOS[1].ITE_VEN_QTD, 1);
  ASSERT_EQ(lida.LISTA_FORMAS_PGTO.size(), 1u);
  EXPECT_EQ(lida.LISTA_FORMAS_PGTO[0].forma.PGTO_NOME, "Dinheiro");
  EXPECT_DOUBLE_EQ(lida.LISTA_FORMAS_PGTO[0].valor, 29.9);
  EXPECT_EQ(lida.CONSUMO, nullptr);

  auto pedido = pedidoSalvo(2);
  auto r = restaurante(*pedido);
  ASSERT_TRUE(r->preFinalizaVenda(caixa_));
  pagar(*r, 20);
  pagar(*r, 35);
  // This sale is still open when it is read, so the load does not depend on finishing. Both
  // payments come back separately, 20 + 35 = 55.
  TModelVenda lidaR(r->VEN_ID);
  EXPECT_EQ(lidaR.VEN_TIPO, TTipoVenda::CONSUMO);
  ASSERT_NE(lidaR.CONSUMO, nullptr);
  EXPECT_EQ(lidaR.CONSUMO->CON_ID, pedido->CON_ID);
  EXPECT_EQ(lidaR.CONSUMO->ITENS_CONSUMO.size(), 2u);
  EXPECT_EQ(lidaR.LISTA_FORMAS_PGTO.size(), 2u);
  EXPECT_DOUBLE_EQ(lidaR.getTotalPago(), 55);

  // A key without a sale takes none of the restaurant payments (stored with no sale number).
  TModelVenda ausente(999999);
  EXPECT_EQ(ausente.VEN_ID, 0);
  EXPECT_TRUE(ausente.LISTA_FORMAS_PGTO.empty());
  EXPECT_TRUE(ausente.LISTA_PRODUTOS.empty());
}

}  // namespace
}  // namespace talvora::sales::teste
