// The print server and the forty-column tickets against fake network printers:
// the bytes each printer receives, order routing by product group, and what a
// failing printer does to the rest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "escpos/device.h"
#include "persistence/facade.h"
#include "platform/datetime.h"
#include "registry/controller_brivel.h"
#include "registry/model_caixa.h"
#include "sales/model_consumo.h"
#include "sales/servidor_impressao.h"
#include "sales/tickets_40col.h"
#include "tests/escpos/fakes.h"
#include "tests/sales/impressao_teste.h"
#include "tests/support/temp_dir.h"

namespace talvora::sales::teste {
namespace {

using escpos::testing::hex;
using escpos::testing::ImpressoraTcpFalsa;
using escpos::testing::mensagemDe;
using escpos::testing::SpoolerFalso;
using escpos::testing::TempoFalso;

class Tickets : public BancoImpressao {
 protected:
  void SetUp() override {
    BancoImpressao::SetUp();
    executar("delete from CONFIGURACOES");
    executar("insert into CONFIGURACOES (MODO_VENDA, RAMO_ATUACAO, TAXA_SERVICO) values ('N', 'R', 10)");
    caixa_ = impressora("Caixa", caixaFalsa_.Porta(), 1);
    estacao(caixa_);
  }

  ImpressoraTcpFalsa caixaFalsa_;
  int caixa_ = 0;
};

// A framed printout sends the text, the feed, the cut and the drawer pulse
// as one ticket, on one connection.
constexpr int kConexoesDeUmaImpressao = 1;

TEST_F(Tickets, FramedPrintoutsOnTheStationPrinter) {
  executar(
      "insert into CONTROLE_CAIXA (CONT_ID, CONT_STATUS, CONT_VLOR_REFORCO, CONT_VLOR_SANGRIA, CONT_VLOR_BRUTO, "
      "CONT_VLOR_CANCELADO, CONT_VLOR_DESCONTO, CONT_VLOR_LIQUIDO, CONT_VLOR_DECLARADO, CONT_VLOR_DIFERENCA, "
      "CONT_VLOR_CALCULADO, CONT_DT_ABERTURA, CONT_HR_ABERTURA, CONT_DT_FECHAMENTO, CONT_HR_FECHAMENTO) values "
      "(77, 'F', 150, 30, 475, 35, 20, 420, 600, -60, 540, '2019-03-05', '08:00:00', '2019-03-05', '18:30:15')");
  // A later session that handed back 7,25 for a sale session 77 counted.
  executar(
      "insert into CONTROLE_CAIXA (CONT_ID, CONT_STATUS, CONT_VLOR_REFORCO, CONT_VLOR_SANGRIA, CONT_VLOR_BRUTO, "
      "CONT_VLOR_CANCELADO, CONT_VLOR_DESCONTO, CONT_VLOR_LIQUIDO, CONT_VLOR_DECLARADO, CONT_VLOR_DIFERENCA, "
      "CONT_VLOR_CALCULADO, CONT_DT_ABERTURA, CONT_HR_ABERTURA, CONT_DT_FECHAMENTO, CONT_HR_FECHAMENTO) values "
      "(78, 'F', 50, 0, 20.6, 7.25, 0, 13.35, 56.1, 0, 56.1, '2019-03-06', '08:00:00', '2019-03-06', '18:30:15')");
  executar("insert into FORMA_PAGTO (PGTO_ID, PGTO_NOME, PGTO_ESPECIE_NFCE) values (91, 'Dinheiro', 0)");
  executar("insert into FORMA_PAGTO (PGTO_ID, PGTO_NOME, PGTO_ESPECIE_NFCE) values (92, 'Cartão', 3)");
  sessaoFechadaComDevolucao();
  sessaoFechadaComVendaEmAberto();
  // 140,00 handed over for 130,50: 9,50 of the cash went back as change.
  executar("insert into VENDAS (VEN_ID, VEN_CONTROLE_CX, VEN_STATUS, VEN_TOTAL) values (501, 77, 'F', 130.5)");
  executar(
      "insert into VENDAS_PGTOS (VEN_PG_VENDA, VEN_PG_FORMA, VEN_PG_VALOR, VEN_PG_CONTROLE_CX, VEN_PG_CONSUMO) "
      "values (501, 91, 90, 77, 0)");
  executar(
      "insert into VENDAS_PGTOS (VEN_PG_VENDA, VEN_PG_FORMA, VEN_PG_VALOR, VEN_PG_CONTROLE_CX, VEN_PG_CONSUMO) "
      "values (501, 92, 50, 77, 0)");
  executar("insert into CONSUMO (CON_ID, CON_MESA_FK, CON_STATUS) values (40, 3, 'A')");
  executar("insert into ITEM_CONSUMO (ITE_CON_FK, ITE_PROD_FK, ITE_PROD_NOME, ITE_CON_QTD, ITE_CON_PRECO) "
           "values (40, 9, 'PRATO DO DIA', 2, 30)");
  executar("insert into ITEM_CONSUMO (ITE_CON_FK, ITE_PROD_FK, ITE_PROD_NOME, ITE_CON_QTD, ITE_CON_PRECO) "
           "values (40, 7, 'SUCO', 3.2, 12.5)");

  struct Caso {
    const char* golden;
    std::function<void()> imprimir;
    std::vector<std::string> textos;
  };
  TPrinter40colTermicoControleCaixa cx;
  const Caso casos[] = {
      {"abertura.bin", [&] { cx.setPrintAbertura(100); }, {"(+) SALDO INICIAL : R$ 100,00", "ABERTURA DE CAIXA"}},
      {"reforco.bin", [&] { cx.setPrintReforco(50); }, {"(+) REFORÇO DE CAIXA : R$ 50,00"}},
      {"sangria.bin", [&] { cx.setPrintSangria(30); }, {"(-) SANGRIA : R$ 30,00"}},
      {"fechamento.bin",
       [&] { cx.setPrintFechamento(77); },
       {"Data/Hora Abertura   : 05/03/2019 08:00:00", "(*) Venda Bruta  : R$ 475,00", "(-) Cancelamentos: R$ 35,00",
        "(+) Acréscimos   : R$ 0,00", "(=) Venda Líquida: R$ 420,00", "Dinheiro = R$ 80,50", "Cartão = R$ 50,00",
        "(-) Sangrias: R$ 30,00", "(+) Reforço : R$ 150,00",
        "           Calculado           Declarado           Diferença",
        // 60,00 more declared than calculated: the stored calculated less
        // declared, negative, with its meaning under it.
        "Totais:    R$ 540,00             R$ 600,00             -R$ 60,00", "Diferença = Calculado - Declarado",
        "(positiva: faltou; negativa: sobrou)"}},
      // Líquido 13,35 + Reforço 50,00 - the hand-back 7,25 = Calculado 56,10.
      {"fechamento_devolucao.bin",
       [&] { cx.setPrintFechamento(78); },
       {"(=) Venda Líquida: R$ 13,35", "(+) Reforço : R$ 50,00", "(-) Devolução de caixa anterior: R$ 7,25",
        "Totais:    R$ 56,10"}},
      // The same by payment method: each line is what the drawer and the
      // slips hold of it, the hand-back of each method named below.
      {"fechamento_devolucao_formas.bin",
       [&] { cx.setPrintFechamento(79); },
       {"Dinheiro = -R$ 2,25", "Cartão = R$ 15,00", "(líquido da devolução de caixa anterior)",
        "(-) Devolução de caixa anterior: R$ 7,25", "    Cartão = R$ 5,00", "    Dinheiro = R$ 2,25",
        "Totais:    R$ 62,75"}},
      // A sale left open with its payments, counted here and named with
      // them by method; one finished here, paid in an earlier session, out.
      {"fechamento_venda_em_aberto.bin",
       [&] { cx.setPrintFechamento(80); },
       {"(=) Venda Líquida: R$ 32,00", "Dinheiro = R$ 10,00", "Cartão = R$ 25,25", "(+) Vendas em aberto: R$ 15,25",
        "    Venda 504: aguardando resposta da NFC-e", "      Dinheiro = R$ 10,00", "      Cartão = R$ 5,25",
        "(-) Pago em caixa anterior: R$ 12,00", "    Venda 505 = R$ 12,00", "Totais:    R$ 35,25"}},
      {"conferencia_mesa.bin",
       [] { impressaoConferenciaMesa(40, 3); },
       {"CONFERENCIA DE MESA 3", " 001 - ", "Total do Consumo:  R$ 100,00", "Taxa de Servico :  R$ 10,00",
        "Total           :  R$ 110,00", "Total por pessoa:  R$ 36,67"}},
  };
  int conexoes = 0;
  std::string antes;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.golden);
    tempo_.pausas.clear();
    c.imprimir();
    conexoes += kConexoesDeUmaImpressao;
    const std::string tudo = caixaFalsa_.RecebidoAposFechar(conexoes);
    const std::string recebido = tudo.substr(antes.size());
    antes = tudo;
    conferirGolden(c.golden, recebido);
    EXPECT_NE(recebido.find(em850("Data/Hora: 05/03/2019 09:07:03")), std::string::npos);
    EXPECT_NE(recebido.find(em850("Endereço: Rua da Conceição,120,Centro Recife/PE")), std::string::npos);
    EXPECT_NE(recebido.find(std::string(40, '-')), std::string::npos);
    for (const auto& t : c.textos) EXPECT_NE(recebido.find(em850(t)), std::string::npos) << t;
    // Three lines fed, then the full cut and the drawer-1 pulse, in the same
    // send: nothing waits between them (the 10 ms are the status requests' after it).
    EXPECT_NE(recebido.find(" \n \n \n"), std::string::npos);
    EXPECT_LT(recebido.find(" \n \n \n"), recebido.find(std::string("\x1dV\x00", 3)));
    EXPECT_LT(recebido.find(std::string("\x1dV\x00", 3)), recebido.find(std::string("\x1bp\x00", 3)));
    for (int pausa : tempo_.pausas) EXPECT_EQ(pausa, 10);
  }
}

TEST_F(Tickets, TableCheckFollowsChargeAndSaleMode) {
  executar("insert into CONSUMO (CON_ID, CON_MESA_FK, CON_STATUS) values (41, 4, 'A')");
  executar("insert into ITEM_CONSUMO (ITE_CON_FK, ITE_PROD_FK, ITE_PROD_NOME, ITE_CON_QTD, ITE_CON_PRECO) "
           "values (41, 9, 'PRATO DO DIA', 2, 50)");
  struct Caso {
    const char* nome;
    const char* configuracao;
    bool linhaTaxa;
    const char* total;
    bool aguarde;
  };
  const Caso casos[] = {
      {"no charge", "TAXA_SERVICO = 0, MODO_VENDA = 'N'", false, "Total           :  R$ 100,00", false},
      {"fiscal mode", "TAXA_SERVICO = 10, MODO_VENDA = 'F'", true, "Total           :  R$ 110,00", true},
  };
  int conexoes = 0;
  std::string antes;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    executar(std::string("update CONFIGURACOES set ") + c.configuracao);
    app::TControllerBrivel::GetInstance();  // reads the settings again
    impressaoConferenciaMesa(41, 1);
    conexoes += kConexoesDeUmaImpressao;
    const std::string tudo = caixaFalsa_.RecebidoAposFechar(conexoes);
    const std::string r = tudo.substr(antes.size());
    antes = tudo;
    EXPECT_EQ(r.find(em850("Taxa de Servico")) != std::string::npos, c.linhaTaxa);
    EXPECT_NE(r.find(em850(c.total)), std::string::npos);
    EXPECT_NE(r.find(em850("Total do Consumo:  R$ 100,00")), std::string::npos);
    EXPECT_EQ(r.find(em850("Aguarde a emissão do cupom fiscal")) != std::string::npos, c.aguarde);
  }
}

TEST_F(Tickets, TestPageGoesToTheGivenPrinterAndIsAlwaysCutAtTheEnd) {
  ImpressoraTcpFalsa outra;
  const int id = impressora("Balcão", outra.Porta(), 1, 0, 0);
  estacao(0);  // the station has no printer
  TControllerServidorImpressao servidor;
  servidor.testeImpressao(app::TModelImpressoras(id), "Balcão");
  const std::string r = outra.RecebidoAposFechar(1);  // text, cut and drawer in one send: nothing to feed
  EXPECT_NE(r.find(em850("Impressora : Balcão")), std::string::npos);
  EXPECT_NE(r.find("TESTE OK"), std::string::npos);
  // The page's own cut tag only feeds with IMP_CORTAPAPEL 0; the printout's cut still comes.
  EXPECT_EQ(r.find("\x1dV"), r.rfind("\x1dV"));
  EXPECT_NE(r.find("\x1dV"), std::string::npos);
  EXPECT_EQ(caixaFalsa_.Conexoes(), 0);
}

TEST_F(Tickets, StationWithoutPrinterPrintsNothingAndRaisesNothing) {
  estacao(0);
  executar("insert into CONSUMO (CON_ID, CON_MESA_FK, CON_STATUS) values (42, 5, 'A')");
  executar("insert into ITEM_CONSUMO (ITE_CON_FK, ITE_PROD_FK, ITE_PROD_NOME, ITE_CON_QTD, ITE_CON_PRECO) "
           "values (42, 7, 'SUCO', 1, 12.5)");
  TPrinter40colTermicoControleCaixa cx;
  EXPECT_EQ(mensagemDe([&] { cx.setPrintAbertura(100); }), "(nenhum erro)");
  EXPECT_EQ(mensagemDe([&] { cx.setPrintSangria(10); }), "(nenhum erro)");
  EXPECT_EQ(mensagemDe([] { impressaoConferenciaMesa(42, 2); }), "(nenhum erro)");
  EXPECT_EQ(caixaFalsa_.Conexoes(), 0);
}

class Pedido : public Tickets {
 protected:
  static int vezesEm(const std::string& em, const std::string& o) {
    int n = 0;
    for (size_t p = em.find(o); p != std::string::npos; p = em.find(o, p + 1)) ++n;
    return n;
  }
  void SetUp() override {
    Tickets::SetUp();
    executar("delete from IMPRESSORAS where IMP_ID <> " + std::to_string(caixa_));
  }
  // Order 15 of table 6 gets items of products 7 and 8 (drinks) and 9 (dish,
  // with an observation) as a send stores them: waiting for their ticket.
  static TModelConsumo pedido(const std::vector<int>& produtos) {
    if (valor("select count(*) from CONSUMO where CON_ID = 15") == "0")
      executar("insert into CONSUMO (CON_ID, CON_MESA_FK, CON_STATUS) values (15, 6, 'A')");
    if (valor("select count(*) from OBSERVACOES where OBS_ID = 31") == "0")
      executar("insert into OBSERVACOES (OBS_ID, OBS_NOME) values (31, 'sem cebola')");
    for (int p : produtos) {
      executar(
          "insert into ITEM_CONSUMO (ITE_CON_FK, ITE_PROD_FK, ITE_PROD_NOME, ITE_CON_QTD, ITE_CON_PRECO, "
          "ITE_CON_STATUS, ITE_CON_IMPRESSO) values (15, " +
          std::to_string(p) + ", 'X', " + (p == 9 ? "1.5" : "2") + ", 1, 0, 'N')");
      if (p == 9)
        executar(
            "insert into ITEM_CONSUMO_OBSERV (ITE_CON_OBS_PK, ITE_CON_OBS_OBS, ITE_CON_OBS_ITEM) values (9, 31, "
            "(select max(ITE_CON_ID) from ITEM_CONSUMO))");
    }
    TModelConsumo c;
    c.CON_ID = 15;
    c.CON_MESA_FK = 6;
    return c;
  }
  static void grupo(int grupo, int impressora) {
    executar("update GRUPOS set GRP_IMPRESSORA_PK = " + std::to_string(impressora) +
             " where GRP_ID = " + std::to_string(grupo));
  }
};

TEST_F(Pedido, ItemsGoToThePrinterOfTheirGroup) {
  ImpressoraTcpFalsa bar, cozinha;
  const int idCozinha = impressora("Cozinha", cozinha.Porta(), 1);
  const int idBar = impressora("Bar", bar.Porta(), 2);
  grupo(1, idBar);
  grupo(2, idCozinha);
  TPrinter40col_Consumo t;

  t.impressaoPedido(pedido({7, 8}));
  // The port is opened for each copy: two copies are two connections.
  std::string noBar = bar.RecebidoAposFechar(2);
  EXPECT_EQ(cozinha.Conexoes(), 0);
  conferirGolden("pedido_bar.bin", noBar);
  EXPECT_NE(noBar.find("COMANDA N\xA7 15"), std::string::npos);  // º is A7 in code page 850
  // Two copies, each with the order's items and no drawer pulse.
  size_t copias = 0;
  for (size_t p = noBar.find(" x SUCO"); p != std::string::npos; p = noBar.find(" x SUCO", p + 1)) ++copias;
  EXPECT_EQ(copias, 2u);
  EXPECT_EQ(noBar.find("\x1bp"), std::string::npos);

  // Count the connections each ticket makes: the fake may not have accepted the
  // last one yet when the printout returns.
  int conexoesBar = 2, conexoesCozinha = 0;
  for (const auto& ordem : {std::vector<int>{9, 7}, std::vector<int>{7, 9}}) {
    const std::string antesBar = bar.RecebidoAposFechar(conexoesBar);
    const std::string antesCozinha = cozinha.RecebidoAposFechar(conexoesCozinha);
    t.impressaoPedido(pedido(ordem));
    conexoesBar += 2;
    conexoesCozinha += 1;
    const std::string b = bar.RecebidoAposFechar(conexoesBar).substr(antesBar.size());
    const std::string k = cozinha.RecebidoAposFechar(conexoesCozinha).substr(antesCozinha.size());
    EXPECT_NE(b.find(" x SUCO"), std::string::npos);
    EXPECT_EQ(b.find("PRATO"), std::string::npos);
    EXPECT_NE(k.find("1,5"), std::string::npos);
    EXPECT_NE(k.find(" x PRATO DO DIA"), std::string::npos);
    EXPECT_NE(k.find("      *OBS: sem cebola"), std::string::npos);
    EXPECT_EQ(k.find("SUCO"), std::string::npos);
  }
}

// Two stations press "Imprimir" on the same pending order at once: the one
// that took the items prints their one ticket and says so; the other waits
// for it and then finds nothing left, and says that it printed nothing.
TEST_F(Pedido, TwoStationsPrintingOnePendingOrderPrintItOnce) {
  ImpressoraTcpFalsa bar;
  grupo(1, impressora("Bar", bar.Porta(), 1));
  pedido({7});
  bool estaImprimiu = false;
  std::future<bool> outra;
  persistence::emTransacao([&] {
    estaImprimiu = imprimirPendentesDoPedido(15, 6);
    outra = outraEstacao([] { return imprimirPendentesDoPedido(15, 6); });
    esperarOutraEstacao("update ITEM_CONSUMO set ITE_CON_IMPRESSO = ITE_CON_IMPRESSO");
  });
  EXPECT_TRUE(estaImprimiu);
  EXPECT_FALSE(outra.get());
  EXPECT_EQ(bar.Conexoes(), 1);
  EXPECT_EQ(pendentesDoPedido(15), 0);
}

TEST_F(Pedido, NoTicketForAGroupWithoutPrinterOrNoCopies) {
  ImpressoraTcpFalsa cozinha;
  const int idCozinha = impressora("Cozinha", cozinha.Porta(), 0);
  grupo(1, 0);
  grupo(2, idCozinha);
  TPrinter40col_Consumo t;
  EXPECT_EQ(mensagemDe([&] { t.impressaoPedido(pedido({7, 9})); }), "(nenhum erro)");
  EXPECT_EQ(cozinha.Conexoes(), 0);
  EXPECT_EQ(caixaFalsa_.Conexoes(), 0);
  // Nothing is left waiting for a ticket no printer takes.
  EXPECT_EQ(pendentesDoPedido(15), 0);
}

TEST_F(Pedido, AFailingPrinterDoesNotKeepTheOthersFromTheirTickets) {
  for (const bool cozinhaPrimeiro : {true, false}) {
    SCOPED_TRACE(cozinhaPrimeiro ? "kitchen first" : "bar first");
    executar("delete from IMPRESSORAS where IMP_ID <> " + std::to_string(caixa_));
    ImpressoraTcpFalsa bar;
    // Nothing listens on a port that was just closed.
    int portaMorta = 0;
    { ImpressoraTcpFalsa desligada; portaMorta = desligada.NumeroPorta(); }
    const std::string porta = "TCP:127.0.0.1:" + std::to_string(portaMorta);
    const int idCozinha = cozinhaPrimeiro ? impressora("Cozinha", porta, 1) : 0;
    const int idBar = impressora("Bar", bar.Porta(), 1);
    const int idCozinha2 = cozinhaPrimeiro ? idCozinha : impressora("Cozinha", porta, 1);
    grupo(1, idBar);
    grupo(2, idCozinha2);
    TPrinter40col_Consumo t;
    const std::string erro = mensagemDe([&] { t.impressaoPedido(pedido({9, 7})); });
    EXPECT_NE(erro.find("Cozinha: "), std::string::npos) << erro;
    EXPECT_EQ(erro.find("Bar"), std::string::npos) << erro;
    EXPECT_NE(bar.RecebidoAposFechar(1).find(" x SUCO"), std::string::npos);
  }
}

// A kitchen printer that refuses, then takes the connection and never reads:
// its items stay waiting, named with the table and the printer, while the bar
// gets its own; once the kitchen answers, the next send prints them there
// once, and nothing printed goes out again.
TEST_F(Pedido, ItemsAKitchenDidNotTakeWaitAndPrintOnceWhenItIsBack) {
  ImpressoraTcpFalsa bar;
  const int idCozinha =
      impressora("Cozinha", "TCP:127.0.0.1:" + std::to_string(escpos::testing::portaSemImpressora()), 1);
  grupo(1, impressora("Bar", bar.Porta(), 1));
  grupo(2, idCozinha);
  TPrinter40col_Consumo t;
  auto portaDaCozinha = [&](const std::string& porta) {
    executar("update IMPRESSORAS set IMP_PORTA = '" + porta + "' where IMP_ID = " + std::to_string(idCozinha));
  };

  std::string erro = mensagemDe([&] { t.impressaoPedido(pedido({7, 9})); });
  EXPECT_EQ(erro.rfind("Itens da Mesa 6 (pedido 15) não impressos em:\nCozinha: Não foi possível conectar a ", 0), 0u)
      << erro;
  EXPECT_NE(erro.find("\n   1,5 x PRATO DO DIA (sem cebola)\n"), std::string::npos) << erro;
  EXPECT_NE(erro.find("\"Imprimir Pendentes\""), std::string::npos) << erro;
  EXPECT_EQ(erro.find("SUCO"), std::string::npos) << erro;
  EXPECT_NE(bar.RecebidoAposFechar(1).find(" x SUCO"), std::string::npos);
  EXPECT_EQ(pendentesDoPedido(15), 1);

  {
    escpos::testing::ImpressoraTcpMuda muda;
    portaDaCozinha(muda.Porta());
    tempo_.esperaRealMs = talvora::testing::kEsperaPenduradaMs;  // the silence is the case
    erro = mensagemDe([] { imprimirPendentesDoPedido(15, 6); });
    tempo_.esperaRealMs = escpos::testing::TempoFalso::kEsperaResposta;
  }
  // A ticket this small sits whole in the silent printer's buffers: it may
  // still come out, so it is printed again only when the waiter says so.
  EXPECT_NE(erro.find("Cozinha: A impressora em 127.0.0.1:"), std::string::npos) << erro;
  EXPECT_NE(erro.find("recebeu o texto inteiro, mas não confirmou o recebimento"), std::string::npos) << erro;
  EXPECT_NE(erro.find("PRATO DO DIA"), std::string::npos) << erro;
  EXPECT_EQ(pendentesDoPedido(15), 1);
  EXPECT_EQ(bar.Conexoes(), 1);

  ImpressoraTcpFalsa cozinha;
  portaDaCozinha(cozinha.Porta());
  EXPECT_EQ(mensagemDe([&] { t.impressaoPedido(pedido({8})); }), "(nenhum erro)");
  EXPECT_EQ(mensagemDe([] { imprimirPendentesDoPedido(15, 6); }), "(nenhum erro)");
  EXPECT_EQ(pendentesDoPedido(15), 1);
  EXPECT_EQ(cozinha.Conexoes(), 0);
  EXPECT_EQ(mensagemDe([] { imprimirPendentesDoPedido(15, 6, true); }), "(nenhum erro)");
  EXPECT_EQ(pendentesDoPedido(15), 0);
  const std::string k = cozinha.RecebidoAposFechar(1);
  const std::string b = bar.RecebidoAposFechar(2);
  auto vezes = [](const std::string& em, const std::string& o) {
    int n = 0;
    for (size_t p = em.find(o); p != std::string::npos; p = em.find(o, p + 1)) ++n;
    return n;
  };
  EXPECT_EQ(vezes(k, " x PRATO DO DIA"), 1);
  EXPECT_EQ(vezes(k, "      *OBS: sem cebola"), 1);
  EXPECT_EQ(vezes(b, " x SUCO"), 1);
  EXPECT_EQ(vezes(b, " x AGUA"), 1);
  EXPECT_EQ(cozinha.Conexoes(), 1);
  EXPECT_EQ(bar.Conexoes(), 2);
}

// With "Copias" 2 on the kitchen printer, whatever it does, each dish is
// printed once per copy it still owes: a copy the printer took is never sent
// again, a failed one goes out when the printer is back, and nothing is lost.
// A printer that took a ticket whole and holds it (paper out, closing past
// the wait) may still print it: that ticket goes out again only when asked.
TEST_F(Pedido, EachDishPrintsOncePerCopyOwedWhateverThePrinterDoes) {
  using D = escpos::testing::ImpressoraComDefeito::Defeito;
  const int pendurada = talvora::testing::kEsperaPenduradaMs;
  const int resposta = TempoFalso::kEsperaResposta;
  struct Caso {
    const char* nome;
    bool recusa;
    D defeito;
    std::map<int, unsigned char> status;  // answers to the status queries; none: a plain-text printer
    int espera;                           // the real wait of each read: only the provoked hang is short
    int copiasFeitas;                     // whole copies the faulty printer printed
    bool retida;
  };
  const Caso casos[] = {
      {"refuses", true, D::Nenhum, {}, resposta, 0, false},
      {"silent", false, D::Muda, {}, pendurada, 0, false},
      {"resets", false, D::Reinicia, {}, resposta, 0, false},
      {"reads part of it", false, D::LeParte, {}, resposta, 0, false},
      {"holds it, paper out", false, D::Retem, {{1, 0x16}, {2, 0x12}, {4, 0x72}}, pendurada, 0, true},
      {"closes late", false, D::FechaTarde, {}, pendurada, 0, true},
      {"takes one copy, then fails", false, D::UmaCopiaEFalha, {}, resposta, 1, false},
  };
  // Enough dishes that a ticket outgrows what a small network buffer takes unread.
  constexpr int kPratos = 30;
  auto vezes = [](const std::string& em, const std::string& o) {
    int n = 0;
    for (size_t p = em.find(o); p != std::string::npos; p = em.find(o, p + 1)) ++n;
    return n;
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    executar("delete from ITEM_CONSUMO_OBSERV");
    executar("delete from ITEM_CONSUMO");
    executar("delete from IMPRESSORAS where IMP_ID <> " + std::to_string(caixa_));
    escpos::testing::ImpressoraComDefeito defeituosa(c.defeito, c.status, true);
    const std::string porta =
        c.recusa ? "TCP:127.0.0.1:" + std::to_string(escpos::testing::portaSemImpressora()) : defeituosa.Porta();
    const int cozinha = impressora("Cozinha", porta, 2);
    if (c.status.empty()) executar("update IMPRESSORAS set IMP_LINGUAGEM = 0 where IMP_ID = " + std::to_string(cozinha));
    grupo(2, cozinha);
    tempo_.esperaRealMs = c.espera;
    const std::string erro = mensagemDe([&] { TPrinter40col_Consumo().impressaoPedido(pedido(std::vector<int>(kPratos, 9))); });
    tempo_.esperaRealMs = resposta;
    EXPECT_EQ(erro.rfind("Itens da Mesa 6 (pedido 15) não impressos em:\nCozinha: ", 0), 0u) << erro;
    EXPECT_NE(erro.find("1,5 x PRATO DO DIA (sem cebola)"), std::string::npos) << erro;
    EXPECT_EQ(erro.find("pode sair quando") != std::string::npos, c.retida) << erro;
    EXPECT_EQ(pendentesDoPedido(15), kPratos);
    const std::string naDefeituosa = defeituosa.Recebido();
    EXPECT_EQ(vezes(naDefeituosa, " x PRATO DO DIA"), (c.copiasFeitas + (c.retida ? 1 : 0)) * kPratos);

    ImpressoraTcpFalsa consertada;
    executar("update IMPRESSORAS set IMP_PORTA = '" + consertada.Porta() + "' where IMP_ID = " + std::to_string(cozinha));
    const int devidas = 2 - c.copiasFeitas;
    if (c.retida) {
      // Not printed again unless the waiter says so.
      EXPECT_EQ(mensagemDe([] { imprimirPendentesDoPedido(15, 6); }), "(nenhum erro)");
      EXPECT_EQ(consertada.Conexoes(), 0);
      EXPECT_EQ(pendentesDoPedido(15), kPratos);
      EXPECT_EQ(pendenciasDoPedido(15).size(), 1u);
      EXPECT_TRUE(pendenciasDoPedido(15)[0].retida);
    }
    EXPECT_EQ(mensagemDe([] { imprimirPendentesDoPedido(15, 6, true); }), "(nenhum erro)");
    EXPECT_EQ(pendentesDoPedido(15), 0);
    EXPECT_EQ(vezes(consertada.RecebidoAposFechar(devidas), " x PRATO DO DIA"), devidas * kPratos);
    EXPECT_EQ(consertada.Conexoes(), devidas);
    // Nothing is left to print.
    EXPECT_EQ(mensagemDe([] { imprimirPendentesDoPedido(15, 6, true); }), "(nenhum erro)");
    EXPECT_EQ(consertada.Conexoes(), devidas);
  }
}

// A kitchen printer whose family answers its status is asked once after the
// ticket: all well, the dishes count printed; paper out or cover open, the
// failure names the order and the printer and says what the printer
// answered, and the dishes wait as a ticket the printer holds (it may come
// out once the paper is in); an answer that is no status (line noise) or no
// answer within the request's 500 ms leaves nothing saying otherwise:
// printed. A printer that never answered is not asked after the next copy,
// so the ticket's copies cost that one wait.
TEST_F(Pedido, TheKitchenPrinterStatusAfterTheTicketDecidesWhetherItIsPrinted) {
  struct Caso {
    const char* nome;
    std::function<std::string(std::string&)> respostas;
    bool responde;
    std::string falha;  // empty: printed
    int pedidos;        // status requests after the two copies
  };
  const Caso casos[] = {
      {"all well", escpos::testing::respostasEpson({{1, 0x16}, {2, 0x12}, {4, 0x12}}), true, "", 2},
      {"paper out", escpos::testing::respostasEpson({{1, 0x16}, {2, 0x32}, {4, 0x72}}), true, "Sem Papel", 1},
      {"cover open", escpos::testing::respostasEpson({{1, 0x1E}, {2, 0x16}, {4, 0x12}}), true, "com Tampa Aberta", 1},
      {"line noise", escpos::testing::respostasEpson({{1, 0xFF}, {2, 0xFF}, {4, 0xFF}}), true, "", 1},
      {"never answers", escpos::testing::semResposta, false, "", 1},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    executar("delete from ITEM_CONSUMO_OBSERV");
    executar("delete from ITEM_CONSUMO");
    executar("delete from IMPRESSORAS where IMP_ID <> " + std::to_string(caixa_));
    ImpressoraTcpFalsa cozinha(c.respostas);
    grupo(2, impressora("Cozinha", cozinha.Porta(), 2));
    tempo_.esperaStatusMs = c.responde ? -1 : 0;
    tempo_.agora = 0;
    const std::string erro = mensagemDe([&] { TPrinter40col_Consumo().impressaoPedido(pedido({9, 9})); });
    tempo_.esperaStatusMs = -1;
    // A held copy is the last one sent.
    const int copias = c.falha.empty() ? 2 : 1;
    const std::string recebido = cozinha.RecebidoAposFechar(copias);
    EXPECT_EQ(cozinha.Conexoes(), copias);
    EXPECT_EQ(vezesEm(recebido, " x PRATO DO DIA"), 2 * copias);
    EXPECT_EQ(vezesEm(recebido, "\x10\x04\x01"), c.pedidos);
    if (c.falha.empty()) {
      EXPECT_EQ(erro, "(nenhum erro)");
      EXPECT_EQ(pendentesDoPedido(15), 0);
      if (!c.responde) {
        EXPECT_EQ(tempo_.agora, 10 + TempoFalso::kLimiteStatusMs) << "the request's one wait";
      }
      continue;
    }
    EXPECT_EQ(erro.rfind("Itens da Mesa 6 (pedido 15) não impressos em:\nCozinha: Impressora " + c.falha +
                             ": a impressora em 127.0.0.1:",
                         0),
              0u)
        << erro;
    EXPECT_NE(erro.find("1,5 x PRATO DO DIA (sem cebola)"), std::string::npos) << erro;
    EXPECT_EQ(pendentesDoPedido(15), 2);
    ASSERT_EQ(pendenciasDoPedido(15).size(), 1u);
    EXPECT_TRUE(pendenciasDoPedido(15)[0].retida);
  }
}

TEST_F(Tickets, PrintingFailuresReachTheCaller) {
  int portaMorta = 0;
  { ImpressoraTcpFalsa desligada; portaMorta = desligada.NumeroPorta(); }
  struct Caso {
    const char* nome;
    std::function<void()> preparar;
  };
  const Caso casos[] = {
      {"nothing listening",
       [&] {
         executar("update IMPRESSORAS set IMP_PORTA = 'TCP:127.0.0.1:" + std::to_string(portaMorta) +
                  "' where IMP_ID = " + std::to_string(caixa_));
       }},
      {"station printer row deleted", [&] { executar("delete from IMPRESSORAS"); }},
      {"spooler refuses", [&] { executar("update IMPRESSORAS set IMP_PORTA = 'RAW:Fila inexistente'"); }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    c.preparar();
    TPrinter40colTermicoControleCaixa cx;
    EXPECT_NE(mensagemDe([&] { cx.setPrintReforco(5); }), "(nenhum erro)");
  }
}

// A printer that takes one connection and reads nothing while the printout
// runs: the ticket (text, feed, cut and drawer, one send) sits whole in the
// network buffers unconfirmed, and the failure names the document and the
// printer and says it may still come out. The listening queue holds one
// connection and the test reads it only after the printout.
TEST_F(Tickets, APrinterGoneAfterTheTextStopsThePrintout) {
  const int escuta = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(escuta, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(escuta, 0), 0);
  socklen_t len = sizeof a;
  ::getsockname(escuta, reinterpret_cast<sockaddr*>(&a), &len);
  executar("update IMPRESSORAS set IMP_PORTA = 'TCP:127.0.0.1:" + std::to_string(ntohs(a.sin_port)) +
           "' where IMP_ID = " + std::to_string(caixa_));
  TPrinter40colTermicoControleCaixa cx;
  tempo_.esperaRealMs = talvora::testing::kEsperaPenduradaMs;  // the silence is the case
  tempo_.esperaStatusMs = 0;                                   // its status never comes
  const std::string erro = mensagemDe([&] { cx.setPrintSangria(30); });
  std::string recebido;
  const int c = ::accept(escuta, nullptr, nullptr);
  ::close(escuta);
  char buf[4096];
  for (ssize_t r; (r = ::read(c, buf, sizeof buf)) > 0;) recebido.append(buf, static_cast<size_t>(r));
  ::close(c);
  EXPECT_EQ(erro.rfind("Sangria de caixa não impresso na impressora \"", 0), 0u) << erro;
  EXPECT_NE(erro.find("não confirmou o recebimento"), std::string::npos) << erro;
  EXPECT_NE(erro.find("pode sair quando a impressora for normalizada"), std::string::npos) << erro;
  EXPECT_NE(recebido.find("SANGRIA : R$ 30,00"), std::string::npos);
  EXPECT_NE(recebido.find("\x1dV\x00\x1bp"), std::string::npos) << "cut and drawer in the same send";
  EXPECT_EQ(tempo_.pausas, std::vector<int>{10}) << "the one status request after the send";
}

}  // namespace
}  // namespace talvora::sales::teste
