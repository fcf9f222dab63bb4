// The cash-register session on the complete-schema database: opening,
// cash-in and cash-out, closing, the payments summary and its tickets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "persistence/facade.h"
#include "persistence/query.h"
#include "platform/datetime.h"
#include "platform/number_format.h"
#include "sales/estado_nfce.h"
#include "sales/impressao_controle_caixa.h"
#include "sales/model_controle_caixa.h"
#include "tests/sales/banco_vendas.h"
#include "tests/sales/tickets_caixa.h"

namespace talvora::sales::teste {
namespace {

class ControleCaixa : public BancoVendas {
 protected:
  void SetUp() override {
    BancoVendas::SetUp();
    setFabricaPrinterControleCaixa([this] { return std::make_unique<TicketGravador>(tickets_); });
  }
  void TearDown() override {
    setFabricaPrinterControleCaixa({});
    BancoVendas::TearDown();
  }
  static void venda(int caixa, const std::string& status, double total, double desconto) {
    executar("insert into VENDAS (VEN_CONTROLE_CX, VEN_STATUS, VEN_TOTAL, VEN_DESC) values (" +
             std::to_string(caixa) + ", '" + status + "', " + std::to_string(total) + ", " +
             std::to_string(desconto) + ")");
  }
  // The column as the query shows it, "540,55", read back with its cents.
  static double coluna(int caixa, const std::string& c) {
    return StrToFloat(valor("select " + c + " from CONTROLE_CAIXA where CONT_ID = " + std::to_string(caixa)));
  }
  static int abrir(double valor) {
    TModelControleCaixa cx;
    EXPECT_TRUE(cx.abrirCaixa(valor));
    TModelControleCaixa aberto;
    EXPECT_TRUE(aberto.isCaixaAberto());
    return aberto.getControleCaixaID();
  }

  TicketsGravados tickets_;
};

// The day's stock rows of each product are folded into one as the session
// closes: the stock stays, the rows a scan reads stay few.
TEST_F(ControleCaixa, FechamentoJuntaAsLinhasDoSaldoDeEstoque) {
  abrir(0);
  for (const char* qtd : {"5", "-2", "-1"})
    executar(std::string("insert into MOVIMENTACAO_ESTOQUE (PRODUTO, QTD_MOV) values (7, ") + qtd + ")");
  EXPECT_EQ(contar("ESTOQUE_SALDO"), 3);
  TModelControleCaixa cx;
  ASSERT_TRUE(cx.isCaixaAberto());
  ASSERT_TRUE(cx.fecharCaixa(0));
  EXPECT_EQ(valor("select count(*) || ':' || cast(sum(QTD) as integer) from ESTOQUE_SALDO"), "1:2");
}

TEST_F(ControleCaixa, ExemploCompletoDeAberturaAteFechamento) {
  FixedClock relogio(EncodeDateTime(2026, 3, 14, 8, 30, 0));
  const int id = abrir(100);
  TModelControleCaixa cx;
  ASSERT_TRUE(cx.isCaixaAberto());
  EXPECT_EQ(cx.CONT_STATUS, "A");
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", cx.CONT_DT_ABERTURA + cx.CONT_HR_ABERTURA), "14/03/2026 08:30");
  ASSERT_TRUE(cx.reforcoCaixa(50));
  ASSERT_TRUE(cx.sangriaCaixa(30));
  EXPECT_DOUBLE_EQ(cx.CONT_VLOR_REFORCO, 150);
  venda(id, "F", 300.35, 15.1);
  venda(id, "F", 120.2, 5.05);
  venda(id, "C", 35.15, 0);
  venda(id + 1, "F", 999, 9);  // another session's sale
  relogio.set(EncodeDateTime(2026, 3, 14, 22, 5, 0));
  ASSERT_TRUE(cx.fecharCaixa(600.45));

  struct Esperado {
    const char* coluna;
    double valor;
  };
  for (const Esperado& e :
       {Esperado{"CONT_VLOR_REFORCO", 150}, Esperado{"CONT_VLOR_SANGRIA", 30}, Esperado{"CONT_VLOR_LIQUIDO", 420.55},
        Esperado{"CONT_VLOR_CANCELADO", 35.15}, Esperado{"CONT_VLOR_DESCONTO", 20.15},
        Esperado{"CONT_VLOR_BRUTO", 475.85}, Esperado{"CONT_VLOR_CALCULADO", 540.55},
        Esperado{"CONT_VLOR_DIFERENCA", -59.9}, Esperado{"CONT_VLOR_DECLARADO", 600.45}})
    EXPECT_DOUBLE_EQ(coluna(id, e.coluna), e.valor) << e.coluna;
  EXPECT_EQ(valor("select CONT_STATUS || ' ' || CONT_DT_FECHAMENTO || ' ' || CONT_HR_FECHAMENTO from CONTROLE_CAIXA "
                  "where CONT_ID = " + std::to_string(id)),
            "F 2026-03-14 22:05:00.0000");
  EXPECT_EQ(tickets_.pedidos, (std::vector<std::string>{"abertura:100.000000", "reforco:50.000000",
                                                        "sangria:30.000000", "fechamento:" + std::to_string(id)}));
  EXPECT_FALSE(TModelControleCaixa().isCaixaAberto());
  EXPECT_DOUBLE_EQ(TModelControleCaixa(id).CONT_VLOR_CALCULADO, 540.55);
}

TEST_F(ControleCaixa, SemVendasFechaComZerosEUmaSoSessaoAberta) {
  const int id = abrir(0);
  TModelControleCaixa outro;
  EXPECT_FALSE(outro.abrirCaixa(10));  // one open session for the whole database
  EXPECT_EQ(contar("CONTROLE_CAIXA"), 1);
  TModelControleCaixa cx;
  ASSERT_TRUE(cx.isCaixaAberto());
  ASSERT_TRUE(cx.fecharCaixa(0));
  for (const char* c : {"CONT_VLOR_LIQUIDO", "CONT_VLOR_CANCELADO", "CONT_VLOR_DESCONTO", "CONT_VLOR_BRUTO",
                        "CONT_VLOR_CALCULADO", "CONT_VLOR_DIFERENCA"})
    EXPECT_DOUBLE_EQ(coluna(id, c), 0) << c;
  // Closed for good: no second closing, no cash-in, no ticket for either.
  tickets_.pedidos.clear();
  EXPECT_FALSE(cx.fecharCaixa(5));
  EXPECT_FALSE(cx.reforcoCaixa(5));
  EXPECT_DOUBLE_EQ(coluna(id, "CONT_VLOR_REFORCO"), 0);
  EXPECT_TRUE(tickets_.pedidos.empty());
  // A new session can be opened once the old one is closed.
  EXPECT_NE(abrir(20), id);
}

TEST_F(ControleCaixa, ValorZeroOuNegativoNaoMexeNoCaixa) {
  const int id = abrir(100);
  TModelControleCaixa cx;
  ASSERT_TRUE(cx.isCaixaAberto());
  tickets_.pedidos.clear();
  for (double v : {0.0, -5.0}) {
    EXPECT_FALSE(cx.reforcoCaixa(v)) << v;
    EXPECT_FALSE(cx.sangriaCaixa(v)) << v;
  }
  EXPECT_DOUBLE_EQ(coluna(id, "CONT_VLOR_REFORCO"), 100);
  EXPECT_DOUBLE_EQ(coluna(id, "CONT_VLOR_SANGRIA"), 0);
  EXPECT_TRUE(tickets_.pedidos.empty());
}

TEST_F(ControleCaixa, EstacaoComCopiaAntigaSomaNoBancoENaoReabreCaixaFechado) {
  const int id = abrir(100);
  TModelControleCaixa a, b;
  ASSERT_TRUE(a.isCaixaAberto());
  ASSERT_TRUE(b.isCaixaAberto());
  ASSERT_TRUE(a.reforcoCaixa(50));
  ASSERT_TRUE(b.reforcoCaixa(20));  // b still holds 100 and must not write 120 back
  EXPECT_DOUBLE_EQ(b.CONT_VLOR_REFORCO, 170);
  ASSERT_TRUE(a.fecharCaixa(170));
  EXPECT_DOUBLE_EQ(coluna(id, "CONT_VLOR_CALCULADO"), 170);
  EXPECT_FALSE(b.sangriaCaixa(10));
  EXPECT_FALSE(b.fecharCaixa(0));
  EXPECT_EQ(valor("select CONT_STATUS from CONTROLE_CAIXA where CONT_ID = " + std::to_string(id)), "F");
  EXPECT_DOUBLE_EQ(coluna(id, "CONT_VLOR_SANGRIA"), 0);
  EXPECT_DOUBLE_EQ(coluna(id, "CONT_VLOR_DECLARADO"), 170);
}

TEST_F(ControleCaixa, TicketQueFalhaNaoDesfazOQueFoiGravado) {
  tickets_.falhar = true;
  TModelControleCaixa cx;
  ASSERT_TRUE(cx.abrirCaixa(100));
  EXPECT_EQ(cx.erroImpressao(), "Impressora desligada");
  ASSERT_TRUE(cx.isCaixaAberto());
  EXPECT_TRUE(cx.reforcoCaixa(10));
  EXPECT_TRUE(cx.sangriaCaixa(5));
  EXPECT_TRUE(cx.fecharCaixa(105));
  EXPECT_EQ(cx.erroImpressao(), "Impressora desligada");
  EXPECT_EQ(valor("select CONT_STATUS || ':' || cast(CONT_VLOR_CALCULADO as integer) from CONTROLE_CAIXA"), "F:105");
  EXPECT_EQ(tickets_.pedidos.size(), 4U);
}

TEST_F(ControleCaixa, PagamentosDaSessaoPorFormaComTroco) {
  const int id = abrir(0);
  const std::string cx = std::to_string(id);
  // Retail 42.50 paid with 50.00 cash; restaurant order 88.00 paid with 50.00
  // card and 40.00 cash; an order still open is left out.
  executar("insert into CONSUMO (CON_ID, CON_MESA_FK, CON_STATUS) values (500, 1, 'F')");
  executar("insert into CONSUMO (CON_ID, CON_MESA_FK, CON_STATUS) values (501, 2, 'A')");
  executar("insert into VENDAS_PGTOS (VEN_PG_CONSUMO, VEN_PG_FORMA, VEN_PG_VALOR, VEN_PG_CONTROLE_CX) values (0, 1, 50, " +
           cx + ")");
  executar("insert into VENDAS_PGTOS (VEN_PG_CONSUMO, VEN_PG_FORMA, VEN_PG_VALOR, VEN_PG_CONTROLE_CX) values (500, 2, 50, " +
           cx + ")");
  executar("insert into VENDAS_PGTOS (VEN_PG_CONSUMO, VEN_PG_FORMA, VEN_PG_VALOR, VEN_PG_CONTROLE_CX) values (500, 1, 40, " +
           cx + ")");
  executar("insert into VENDAS_PGTOS (VEN_PG_CONSUMO, VEN_PG_FORMA, VEN_PG_VALOR, VEN_PG_CONTROLE_CX) values (501, 1, 7, " +
           cx + ")");
  persistence::TResultORM r = TModelControleCaixa().getPrinterControleDetalhe(id);
  ASSERT_EQ(r.rowReturn, 2);
  auto& q = *r.qryReturn;
  q.first();
  EXPECT_EQ(q.field(0).asString(), "DINHEIRO");
  EXPECT_DOUBLE_EQ(q.field(1).asFloat(), 90);
  q.next();
  EXPECT_EQ(q.field(0).asString(), "CARTAO CREDITO");
  EXPECT_DOUBLE_EQ(q.field(1).asFloat(), 50);

  // A retail payment stored without an order number counts as well, while
  // an order is open.
  executar("insert into VENDAS_PGTOS (VEN_PG_FORMA, VEN_PG_VALOR, VEN_PG_CONTROLE_CX) values (1, 3, " + cx + ")");
  persistence::TResultORM comNulo = TModelControleCaixa().getPrinterControleDetalhe(id);
  ASSERT_EQ(comNulo.rowReturn, 2);
  comNulo.qryReturn->first();
  EXPECT_DOUBLE_EQ(comNulo.qryReturn->field(1).asFloat(), 93);
}

// What the closing lists by method is what each method took in during the
// session, on the one basis the calculated total uses: a cancelled sale's
// payments are not there, each sale's change comes out of its own cash,
// whichever cash method that was (the last handed over first), and a tab paid
// in part in the session before counts that part there and the rest in the
// session that finished it: each payment once, where it was taken.
TEST_F(ControleCaixa, FormasDoFechamentoSomamAsVendasDaSessao) {
  executar("insert into FORMA_PAGTO (PGTO_ID, PGTO_NOME, PGTO_ESPECIE_NFCE) values (93, 'DINHEIRO GAVETA 2', 0)");
  auto pagamento = [](const std::string& campo, int chave, int forma, double valor, int sessao) {
    executar("insert into VENDAS_PGTOS (" + campo + ", VEN_PG_FORMA, VEN_PG_VALOR, VEN_PG_CONTROLE_CX) values (" +
             std::to_string(chave) + ", " + std::to_string(forma) + ", " + std::to_string(valor) + ", " +
             std::to_string(sessao) + ")");
  };
  auto vendaComChave = [](int id, int consumo, int sessao, const char* status, double total) {
    executar("insert into VENDAS (VEN_ID, VEN_CONSUMO, VEN_CONTROLE_CX, VEN_STATUS, VEN_TOTAL, VEN_DESC) values (" +
             std::to_string(id) + ", " + std::to_string(consumo) + ", " + std::to_string(sessao) + ", '" + status +
             "', " + std::to_string(total) + ", 0)");
  };
  // The session before: a tab of 45.00 gets 20.00 in cash and stays open.
  const int antes = abrir(0);
  executar("insert into CONSUMO (CON_ID, CON_MESA_FK, CON_STATUS) values (600, 1, 'A')");
  pagamento("VEN_PG_CONSUMO", 600, 1, 20, antes);
  TModelControleCaixa primeira;
  ASSERT_TRUE(primeira.isCaixaAberto());
  ASSERT_TRUE(primeira.fecharCaixa(20));
  EXPECT_EQ(primeira.CONT_VLOR_CALCULADO, 20);
  EXPECT_EQ(primeira.CONT_VLOR_DIFERENCA, 0);
  ASSERT_EQ(primeira.resumoDoFechamento().abertas.size(), 1U);
  EXPECT_EQ(primeira.resumoDoFechamento().abertas[0].situacao, "Pedido 600 (mesa 1): em aberto");

  const int id = abrir(0);
  // The tab is finished: 30.00 more in cash, 5.00 back.
  executar("update CONSUMO set CON_STATUS = 'F' where CON_ID = 600");
  pagamento("VEN_PG_CONSUMO", 600, 1, 30, id);
  vendaComChave(700, 600, id, "F", 45);
  // 42.50 paid with 50.00 in the second drawer's cash: 7.50 back from it.
  vendaComChave(701, 0, id, "F", 42.5);
  pagamento("VEN_PG_VENDA", 701, 93, 50, id);
  // 25.00 paid with 10.00 on the card and 20.00 in cash: 5.00 back.
  vendaComChave(702, 0, id, "F", 25);
  pagamento("VEN_PG_VENDA", 702, 2, 10, id);
  pagamento("VEN_PG_VENDA", 702, 1, 20, id);
  // Cancelled by the program: its card and cash count nothing.
  vendaComChave(703, 0, id, "C", 20);
  pagamento("VEN_PG_VENDA", 703, 2, 10, id);
  pagamento("VEN_PG_VENDA", 703, 1, 10, id);
  // A tab still open: nothing yet.
  executar("insert into CONSUMO (CON_ID, CON_MESA_FK, CON_STATUS) values (601, 2, 'A')");
  pagamento("VEN_PG_CONSUMO", 601, 1, 15, id);

  TModelControleCaixa cx;
  ASSERT_TRUE(cx.isCaixaAberto());
  ASSERT_TRUE(cx.fecharCaixa(107.5));
  EXPECT_EQ(cx.CONT_VLOR_LIQUIDO, 112.5);
  // The tab's 20,00 counted before, the open tab's 15,00 counted here.
  EXPECT_EQ(cx.CONT_VLOR_CALCULADO, 107.5);
  EXPECT_EQ(cx.CONT_VLOR_DIFERENCA, 0);
  double soma = 0;
  const auto texto = [&soma](const std::vector<TModelControleCaixa::TFormaFechamento>& linhas) {
    std::string formas;
    soma = 0;
    for (const auto& f : linhas) {
      formas += f.nome + "=" + FormatFloat("0.00", f.valor) + ";";
      soma += f.valor;
    }
    return formas;
  };
  // Cash: the tab's 30.00 - 5.00, the card sale's 20.00 - 5.00 and the open
  // tab's 15.00.
  const std::string doFechamento = "DINHEIRO=55,00;DINHEIRO GAVETA 2=42,50;CARTAO CREDITO=10,00;";
  EXPECT_EQ(texto(cx.getFormasFechamento(id)), doFechamento);
  EXPECT_DOUBLE_EQ(soma, cx.CONT_VLOR_CALCULADO);

  // The ticket and the report are given the object that closed: they take
  // the lines its closing worked out, read once (a payment row deleted since
  // is still in them), and the lines add up to the closing's stored total.
  // Nothing else in the program keeps them: a session loaded anew works its
  // lines out again.
  executar("delete from VENDAS_PGTOS where VEN_PG_VENDA = 701");
  EXPECT_EQ(texto(cx.formasDoFechamento()), doFechamento);
  EXPECT_DOUBLE_EQ(soma, TModelControleCaixa(id).CONT_VLOR_CALCULADO);
  EXPECT_EQ(texto(TModelControleCaixa(id).formasDoFechamento()), "DINHEIRO=55,00;CARTAO CREDITO=10,00;");
  EXPECT_EQ(texto(TModelControleCaixa(antes).formasDoFechamento()), "DINHEIRO=20,00;");
}

// Money handed back in the open session for a sale an earlier closing counted
// leaves its drawer in the methods it went back in: each method's line is
// what the drawer and the slips hold of it (a debit refund of 5,00 out of the
// debit line, cash out of the cash), the part handed back named beside it,
// and the lines add up to the sales less the hand-back, as the calculated
// total counts it.
TEST_F(ControleCaixa, DevolucaoDeCaixaAnteriorSaiDaLinhaDeCadaForma) {
  const int id = abrir(50);
  // 20,00 taken in on the card.
  executar(
      "insert into VENDAS (VEN_ID, VEN_CONSUMO, VEN_CONTROLE_CX, VEN_STATUS, VEN_TOTAL, VEN_DESC) values (800, 0, " +
      std::to_string(id) + ", 'F', 20, 0)");
  executar(
      "insert into VENDAS_PGTOS (VEN_PG_VENDA, VEN_PG_FORMA, VEN_PG_VALOR, VEN_PG_CONTROLE_CX) values (800, 2, "
      "20, " +
      std::to_string(id) + ")");
  // An earlier session's sale of 12,50 handed back: 5,00 to the card, 7,50 in cash.
  int sessao = 0;
  persistence::emTransacao([&] { sessao = devolverVendaDeCaixaFechado(799, 12.5, {{2, 5}, {1, 7.5}, {3, 0}}); });
  EXPECT_EQ(sessao, id);
  EXPECT_EQ(valor("select list(DEV_VENDA || ':' || DEV_FORMA || ':' || cast(DEV_VALOR * 100 as integer), ' ') from "
                  "(select * from DEVOLUCAO_CAIXA where DEV_CONTROLE_CX = " +
                  std::to_string(id) + " order by DEV_FORMA)"),
            "799:1:750 799:2:500");

  TModelControleCaixa cx;
  ASSERT_TRUE(cx.isCaixaAberto());
  ASSERT_TRUE(cx.fecharCaixa(57.5));
  EXPECT_EQ(cx.CONT_VLOR_CALCULADO, 57.5);  // 20,00 + 50,00 - 12,50
  EXPECT_EQ(cx.CONT_VLOR_DIFERENCA, 0);
  // The hand-back is among its cancellations, not among its sales.
  EXPECT_EQ(cx.CONT_VLOR_CANCELADO, 12.5);
  EXPECT_EQ(cx.CONT_VLOR_BRUTO, 20);
  for (const TModelControleCaixa& fechado : {cx, TModelControleCaixa(id)}) {
    std::string linhas;
    double soma = 0;
    for (const auto& f : fechado.formasDoFechamento()) {
      linhas += f.nome + "=" + FormatFloat("0.00", f.valor) + "/" + FormatFloat("0.00", f.devolvido) + ";";
      soma += f.valor;
    }
    EXPECT_EQ(linhas, "DINHEIRO=-7,50/7,50;CARTAO CREDITO=15,00/5,00;");
    EXPECT_DOUBLE_EQ(soma, cx.CONT_VLOR_LIQUIDO - 12.5);
    EXPECT_DOUBLE_EQ(fechado.devolvidoDeCaixasAnteriores(), 12.5);
  }
}

// A retail sale paid in the session and left open, its NFC-e awaiting the
// authority's answer or the correction its refusal names, crosses the
// closing: the closing of the day it was paid names it with its payments by
// method (net of the change) and counts them, so the drawer it holds adds up;
// the closing of the day it is finished does not count them again, and says
// which earlier closing did. Each payment counts once.
TEST_F(ControleCaixa, VendaAbertaComPagamentosContaUmaVezNoDiaEmQueFoiPaga) {
  executar("insert into FORMA_PAGTO (PGTO_ID, PGTO_NOME, PGTO_ESPECIE_NFCE) values (94, 'PIX', 17)");
  const auto texto = [](const std::vector<TModelControleCaixa::TFormaFechamento>& linhas) {
    std::string s;
    for (const auto& f : linhas) s += f.nome + "=" + FormatFloat("0.00", f.valor) + ";";
    return s;
  };
  const auto pagamento = [](int venda, int forma, const char* valor, int sessao) {
    executar("insert into VENDAS_PGTOS (VEN_PG_VENDA, VEN_PG_CONSUMO, VEN_PG_FORMA, VEN_PG_VALOR, "
             "VEN_PG_CONTROLE_CX) values (" +
             std::to_string(venda) + ", 0, " + std::to_string(forma) + ", " + valor + ", " + std::to_string(sessao) +
             ")");
  };
  const auto vendaDe = [](int id, int sessao, const char* status, const char* total, int nfce) {
    executar("insert into VENDAS (VEN_ID, VEN_CONSUMO, VEN_CONTROLE_CX, VEN_STATUS, VEN_TOTAL, VEN_DESC, "
             "VEN_NFCE_STATUS) values (" +
             std::to_string(id) + ", 0, " + std::to_string(sessao) + ", '" + status + "', " + total + ", 0, " +
             std::to_string(nfce) + ")");
  };
  struct Caso {
    int status;
    const char* situacao;
  };
  const Caso casos[] = {{kStatusNFCeAguardandoResposta, ": aguardando resposta da NFC-e"},
                        {kStatusNFCeAguardandoCorrecao, ": aguardando correção da NFC-e"}};
  int venda = 900;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.situacao);
    const int aberta = ++venda, doDia1 = ++venda, doDia2 = ++venda;
    const std::string nome = "Venda " + std::to_string(aberta);
    // Day 1: a sale of 20,00 on the card, finished; the sale of 15,25 paid
    // with 10,00 in cash and 10,00 by PIX (4,75 of change) stays open.
    const int dia1 = abrir(0);
    vendaDe(doDia1, dia1, "F", "20", 100);
    pagamento(doDia1, 2, "20", dia1);
    vendaDe(aberta, dia1, "A", "15.25", c.status);
    pagamento(aberta, 1, "10", dia1);
    pagamento(aberta, 94, "10", dia1);
    TModelControleCaixa primeiro;
    ASSERT_TRUE(primeiro.isCaixaAberto());
    ASSERT_TRUE(primeiro.fecharCaixa(35.25));
    EXPECT_EQ(primeiro.CONT_VLOR_LIQUIDO, 20);
    EXPECT_EQ(primeiro.CONT_VLOR_CALCULADO, 35.25);
    EXPECT_EQ(primeiro.CONT_VLOR_DIFERENCA, 0);
    const auto resumo1 = primeiro.resumoDoFechamento();
    ASSERT_EQ(resumo1.abertas.size(), 1U);
    EXPECT_EQ(resumo1.abertas[0].venda, aberta);
    EXPECT_EQ(resumo1.abertas[0].situacao, nome + c.situacao);
    EXPECT_EQ(texto(resumo1.abertas[0].formas), "DINHEIRO=5,25;PIX=10,00;");
    EXPECT_EQ(resumo1.emAberto, 15.25);
    EXPECT_TRUE(resumo1.anteriores.empty());
    EXPECT_EQ(texto(resumo1.formas), "DINHEIRO=5,25;CARTAO CREDITO=20,00;PIX=10,00;");

    // Day 2: the sale is finished under its NFC-e; another of 30,00 in cash.
    const int dia2 = abrir(0);
    executar("update VENDAS set VEN_STATUS = 'F', VEN_CONTROLE_CX = " + std::to_string(dia2) +
             ", VEN_NFCE_STATUS = 100 where VEN_ID = " + std::to_string(aberta));
    vendaDe(doDia2, dia2, "F", "30", 100);
    pagamento(doDia2, 1, "30", dia2);
    TModelControleCaixa segundo;
    ASSERT_TRUE(segundo.isCaixaAberto());
    ASSERT_TRUE(segundo.fecharCaixa(30));
    EXPECT_EQ(segundo.CONT_VLOR_LIQUIDO, 45.25);
    EXPECT_EQ(segundo.CONT_VLOR_CALCULADO, 30);
    EXPECT_EQ(segundo.CONT_VLOR_DIFERENCA, 0);
    const auto resumo2 = segundo.resumoDoFechamento();
    EXPECT_TRUE(resumo2.abertas.empty());
    ASSERT_EQ(resumo2.anteriores.size(), 1U);
    EXPECT_EQ(resumo2.anteriores[0].venda, aberta);
    EXPECT_EQ(resumo2.recebidoAntes, 15.25);
    EXPECT_EQ(texto(resumo2.formas), "DINHEIRO=30,00;");

    // Read again later, the first closing still holds them, the sale now
    // named as finished by the second.
    const auto depois = TModelControleCaixa(dia1).resumoDoFechamento();
    EXPECT_EQ(texto(depois.formas), texto(resumo1.formas));
    ASSERT_EQ(depois.abertas.size(), 1U);
    EXPECT_EQ(depois.abertas[0].situacao, nome + ": finalizada no caixa " + std::to_string(dia2));
    EXPECT_EQ(TModelControleCaixa(dia1).devolvidoDeCaixasAnteriores(), 0);
  }
}

// A sale paid in part on day 1 (left open across its closing) is finished on
// day 2 and cancelled there: day 2 hands back what day 1 counted and counts
// the sale among its cancellations once, at its total.
TEST_F(ControleCaixa, VendaPagaOntemCanceladaHojeContaUmaVezNosCancelamentos) {
  const int dia1 = abrir(0);
  executar("insert into VENDAS (VEN_ID, VEN_CONSUMO, VEN_CONTROLE_CX, VEN_STATUS, VEN_TOTAL, VEN_DESC, "
           "VEN_NFCE_STATUS) values (950, 0, " +
           std::to_string(dia1) + ", 'A', 15.25, 0, " + std::to_string(kStatusNFCeAguardandoResposta) + ")");
  executar("insert into VENDAS_PGTOS (VEN_PG_VENDA, VEN_PG_CONSUMO, VEN_PG_FORMA, VEN_PG_VALOR, VEN_PG_CONTROLE_CX) "
           "values (950, 0, 1, 10, " +
           std::to_string(dia1) + ")");
  TModelControleCaixa primeiro;
  ASSERT_TRUE(primeiro.isCaixaAberto());
  ASSERT_TRUE(primeiro.fecharCaixa(10));

  const int dia2 = abrir(0);
  executar("insert into VENDAS_PGTOS (VEN_PG_VENDA, VEN_PG_CONSUMO, VEN_PG_FORMA, VEN_PG_VALOR, VEN_PG_CONTROLE_CX) "
           "values (950, 0, 1, 5.25, " +
           std::to_string(dia2) + ")");
  executar("update VENDAS set VEN_STATUS = 'F', VEN_CONTROLE_CX = " + std::to_string(dia2) +
           ", VEN_NFCE_STATUS = 100 where VEN_ID = 950");
  const TContadoEmCaixaFechado contado = contadoEmCaixaFechado(950, 0);
  EXPECT_EQ(contado.sessao, dia1);
  EXPECT_EQ(contado.valor, 10);
  executar("update VENDAS set VEN_STATUS = 'C' where VEN_ID = 950");
  int devolvidoEm = 0;
  persistence::emTransacao([&] { devolvidoEm = devolverVendaDeCaixaFechado(950, contado.valor, contado.formas); });
  EXPECT_EQ(devolvidoEm, dia2);
  TModelControleCaixa segundo;
  ASSERT_TRUE(segundo.isCaixaAberto());
  ASSERT_TRUE(segundo.fecharCaixa(0));
  EXPECT_EQ(segundo.CONT_VLOR_CANCELADO, 15.25);
  EXPECT_EQ(segundo.CONT_VLOR_BRUTO, 15.25);
  EXPECT_EQ(segundo.CONT_VLOR_LIQUIDO, 0);
  EXPECT_EQ(segundo.CONT_VLOR_CALCULADO, -10) << "day 1's 10,00 handed back from this drawer";
  EXPECT_EQ(TModelControleCaixa(dia2).CONT_VLOR_CANCELADO, 15.25);
}

// A session that sold nothing and handed back an earlier session's sale of
// 66,55 sold nothing: its gross sales are 0,00, the 66,55 among its
// cancellations and out of the drawer.
TEST_F(ControleCaixa, DevolucaoSemVendaNaoEVendaBruta) {
  abrir(0);
  persistence::emTransacao([&] { devolverVendaDeCaixaFechado(960, 66.55, {{1, 66.55}}); });
  TModelControleCaixa cx;
  ASSERT_TRUE(cx.isCaixaAberto());
  ASSERT_TRUE(cx.fecharCaixa(0));
  EXPECT_EQ(cx.CONT_VLOR_BRUTO, 0);
  EXPECT_EQ(cx.CONT_VLOR_CANCELADO, 66.55);
  EXPECT_EQ(cx.CONT_VLOR_LIQUIDO, 0);
  EXPECT_EQ(cx.CONT_VLOR_CALCULADO, -66.55);
}

// An order an earlier version closed empty with the 12,00 paid for it has no
// sale: the closing says so and that the money goes back, never "em aberto".
TEST_F(ControleCaixa, PedidoEncerradoSemVendaNaoEstaEmAberto) {
  const int id = abrir(0);
  executar("insert into CONSUMO (CON_ID, CON_MESA_FK, CON_STATUS) values (610, 6, 'F')");
  executar("insert into VENDAS_PGTOS (VEN_PG_CONSUMO, VEN_PG_FORMA, VEN_PG_VALOR, VEN_PG_CONTROLE_CX) values (610, 1, "
           "12, " + std::to_string(id) + ")");
  TModelControleCaixa cx;
  ASSERT_TRUE(cx.isCaixaAberto());
  ASSERT_TRUE(cx.fecharCaixa(12));
  ASSERT_EQ(cx.resumoDoFechamento().abertas.size(), 1U);
  EXPECT_EQ(cx.resumoDoFechamento().abertas[0].situacao,
            "Pedido 610 (mesa 6): encerrado sem venda que declare o que foi pago por ele: devolva-o ao cliente");
}

// The closing reads the session's payments and sales through the session:
// years of table orders stored before it cost it nothing.
TEST_F(ControleCaixa, FechamentoLeSoASessao) {
  executar("execute block as declare i integer = 1; begin while (i <= 3000) do begin insert into CONSUMO (CON_ID, "
           "CON_MESA_FK, CON_STATUS) values (10000 + :i, 1, 'F'); insert into VENDAS (VEN_ID, VEN_CONSUMO, "
           "VEN_CONTROLE_CX, VEN_STATUS, VEN_TOTAL, VEN_DESC) values (10000 + :i, 10000 + :i, 1 + :i / 300, 'F', "
           "10, 0); insert into VENDAS_PGTOS (VEN_PG_CONSUMO, VEN_PG_FORMA, VEN_PG_VALOR, VEN_PG_CONTROLE_CX) "
           "values (10000 + :i, 1, 10, 1 + :i / 300); i = i + 1; end end");
  executar("set generator GEN_CONTROLE_CAIXA to 20");
  const int id = abrir(0);
  executar("insert into CONSUMO (CON_ID, CON_MESA_FK, CON_STATUS) values (20001, 2, 'F')");
  executar("insert into VENDAS (VEN_ID, VEN_CONSUMO, VEN_CONTROLE_CX, VEN_STATUS, VEN_TOTAL, VEN_DESC) values "
           "(20001, 20001, " + std::to_string(id) + ", 'F', 12, 0)");
  executar("insert into VENDAS_PGTOS (VEN_PG_CONSUMO, VEN_PG_FORMA, VEN_PG_VALOR, VEN_PG_CONTROLE_CX) values "
           "(20001, 1, 12, " + std::to_string(id) + ")");
  const long long vendas = linhasLidas("VENDAS"), pagamentos = linhasLidas("VENDAS_PGTOS");
  TModelControleCaixa cx;
  ASSERT_TRUE(cx.isCaixaAberto());
  ASSERT_TRUE(cx.fecharCaixa(12));
  EXPECT_EQ(cx.CONT_VLOR_CALCULADO, 12);
  EXPECT_LE(linhasLidas("VENDAS") - vendas, 10);
  EXPECT_LE(linhasLidas("VENDAS_PGTOS") - pagamentos, 10);
}

}  // namespace
}  // namespace talvora::sales::teste
