// The non-fiscal receipt on a fake network printer: the bytes of a retail sale
// handed over by the payment screen and of a restaurant sale read back from
// the database for a reprint.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "escpos/pos_printer.h"
#include "platform/datetime.h"
#include "platform/host_info.h"
#include "registry/controller_brivel.h"
#include "sales/model_consumo.h"
#include "sales/model_venda.h"
#include "sales/servidor_impressao.h"
#include "sales/tickets_40col.h"
#include "tests/escpos/fakes.h"
#include "tests/sales/impressao_teste.h"
#include "tests/support/temp_dir.h"

namespace talvora::sales::teste_recibo {
namespace {

using escpos::testing::hex;
using escpos::testing::ImpressoraTcpFalsa;
using escpos::testing::mensagemDe;
using escpos::testing::SpoolerFalso;
using escpos::testing::TempoFalso;

class ReciboNaoFiscal : public teste::BancoImpressao {
 protected:
  void SetUp() override {
    BancoImpressao::SetUp();
    executar("delete from CONFIGURACOES");
    executar("insert into CONFIGURACOES (MODO_VENDA, RAMO_ATUACAO, TAXA_SERVICO) values ('N', 'V', 0)");
    estacao(impressora("Caixa", impressora_.Porta(), 1));
    executar("insert into FORMA_PAGTO (PGTO_ID, PGTO_NOME, PGTO_ESPECIE_NFCE) values (91, 'Dinheiro', 1)");
    executar("insert into FORMA_PAGTO (PGTO_ID, PGTO_NOME, PGTO_ESPECIE_NFCE) values (92, 'Cartão', 3)");
  }

  static TFormaPagto pagamento(int forma, double valor) {
    TFormaPagto p;
    p.forma = app::TModelFormaPagamento(forma);
    p.valor = valor;
    return p;
  }
  static size_t vezes(const std::string& em, const std::string& texto) {
    size_t n = 0;
    for (size_t p = em.find(texto); p != std::string::npos; p = em.find(texto, p + 1)) ++n;
    return n;
  }

  ImpressoraTcpFalsa impressora_;
};

// Text, feed, cut and drawer pulse, one send on one connection.
constexpr int kConexoes = 1;

TEST_F(ReciboNaoFiscal, RetailSaleAsThePaymentScreenHandsItOver) {
  TModelVenda venda;
  venda.VEN_TIPO = TTipoVenda::VAREJO;
  ASSERT_TRUE(venda.venderItemVarejo(7, "SUCO", 1.5, 12.5));
  ASSERT_TRUE(venda.venderItemVarejo(8, "AGUA", 2, 4.9));
  venda.VEN_SUBTOTAL = 28.55;
  venda.VEN_DESC = 1.55;
  venda.VEN_TOTAL = 27;
  venda.LISTA_FORMAS_PGTO.push_back(pagamento(92, 20));
  venda.LISTA_FORMAS_PGTO.push_back(pagamento(91, 7));
  TPrinter40col_VendaNaoFiscal().impressaoVendaNaoFiscal(venda, 1);

  const std::string r = impressora_.RecebidoAposFechar(kConexoes);
  conferirGolden("recibo_varejo.bin", r);
  for (const std::string& t : std::vector<std::string>{
           "Data/Hora: 05/03/2019 09:07:03", "NÃO É DOCUMENTO FISCAL", " 001 -  7  SUCO  ",
           std::string(31, ' ') + "1,5    x   R$ 12,50        R$ 18,75", " 002 -  8  AGUA  ",
           std::string(31, ' ') + "2    x   R$ 4,90        R$ 9,80", "Subtotal       R$          ", "28,55",
           "Desconto       R$          ", "1,55", "TOTAL     R$   ", "27,00",
           // The accented name takes its six characters of the ten, not its seven bytes.
           "    Cartão            R$ 20,00", "  Dinheiro             R$ 7,00", "Aguarde a emissão do cupom fiscal"})
    EXPECT_NE(r.find(em850(t)), std::string::npos) << t;
  EXPECT_EQ(r.find(em850("Pedido nº")), std::string::npos);
  // One double line before the closing text: 40 "=" on an Epson of 40 columns.
  EXPECT_EQ(vezes(r, std::string(40, '=')), 1u);
  EXPECT_LT(r.find(std::string(40, '=')), r.find("Aguarde"));
}

// 50,00 in cash for 42,50: the line keeps the 50,00 handed over, and the
// change that went back is under it, as on the DANFCE.
TEST_F(ReciboNaoFiscal, CashHandedOverIsFollowedByTheChange) {
  TModelVenda venda;
  venda.VEN_TIPO = TTipoVenda::VAREJO;
  ASSERT_TRUE(venda.venderItemVarejo(7, "SUCO", 1, 42.5));
  venda.LISTA_FORMAS_PGTO.push_back(pagamento(92, 2.5));
  venda.LISTA_FORMAS_PGTO.push_back(pagamento(91, 50));
  TPrinter40col_VendaNaoFiscal().impressaoVendaNaoFiscal(venda, 1);
  const std::string r = impressora_.RecebidoAposFechar(kConexoes);
  const size_t total = r.find(em850("TOTAL     R$   42,50")), dinheiro = r.find(em850("  Dinheiro            R$ 50,00")),
               troco = r.find(em850("     Troco            R$ 10,00"));
  ASSERT_NE(total, std::string::npos) << r;
  ASSERT_NE(dinheiro, std::string::npos) << r;
  ASSERT_NE(troco, std::string::npos) << r;
  EXPECT_LT(total, dinheiro);
  EXPECT_LT(dinheiro, troco);
  EXPECT_LT(troco, r.find(std::string(40, '=')));
}

TEST_F(ReciboNaoFiscal, RestaurantSaleReprintedFromTheDatabase) {
  executar("insert into CONSUMO (CON_ID, CON_MESA_FK, CON_STATUS) values (40, 3, 'F')");
  // The cancelled line stays off the receipt.
  for (const char* linha : {"9, 'PRATO DO DIA', 2, 30, 0", "8, 'AGUA', 1, 4.9, 1", "7, 'SUCO', 1, 12.5, 0"})
    executar(std::string("insert into ITEM_CONSUMO (ITE_CON_FK, ITE_PROD_FK, ITE_PROD_NOME, ITE_CON_QTD, "
                         "ITE_CON_PRECO, ITE_CON_STATUS) values (40, ") +
             linha + ")");
  executar(
      "insert into VENDAS (VEN_ID, VEN_CONSUMO, VEN_STATUS, VEN_SUBTOTAL, VEN_DESC, VEN_ACRES, VEN_TOTAL) "
      "values (501, 40, 'F', 72.5, 0, 7.25, 79.75)");
  executar(
      "insert into VENDAS_PGTOS (VEN_PG_VENDA, VEN_PG_FORMA, VEN_PG_VALOR, VEN_PG_CONTROLE_CX, VEN_PG_CONSUMO) "
      "values (0, 92, 79.75, 0, 40)");
  const TModelVenda venda(501);
  TPrinter40col_VendaNaoFiscal().impressaoVendaNaoFiscal(venda, 1);

  const std::string r = impressora_.RecebidoAposFechar(kConexoes);
  conferirGolden("recibo_restaurante.bin", r);
  for (const std::string& t : std::vector<std::string>{
           " 002 -  9  PRATO DO DIA  ", std::string(31, ' ') + "2    x   R$ 30,00        R$ 60,00", " 001 -  7  SUCO  ",
           "7,25", "79,75", "    Cartão            R$ 79,75", " Pedido nº:  "})
    EXPECT_NE(r.find(em850(t)), std::string::npos) << t;
  // The order number in double width, then two double lines: after the payments and before the closing text.
  EXPECT_NE(r.find("40"), std::string::npos);
  EXPECT_EQ(r.find("AGUA"), std::string::npos);
  EXPECT_EQ(r.find("Troco"), std::string::npos);  // paid to the cent
  EXPECT_EQ(vezes(r, std::string(40, '=')), 2u);
}

TEST_F(ReciboNaoFiscal, NoPrinterAtTheStationNoReceiptAndNoError) {
  executar("delete from CAIXA");
  estacao(0);
  TModelVenda venda;
  venda.VEN_TIPO = TTipoVenda::VAREJO;
  venda.venderItemVarejo(7, "SUCO", 1, 12.5);
  EXPECT_EQ(mensagemDe([&] { TPrinter40col_VendaNaoFiscal().impressaoVendaNaoFiscal(venda, 0); }), "(nenhum erro)");
  EXPECT_EQ(impressora_.Conexoes(), 0);
}

// The receipt changes nothing stored: a printer that is off raises its error,
// the sale stays finished and its receipt prints once the printer is back.
TEST_F(ReciboNaoFiscal, AFailedReceiptLeavesTheSaleToBeReprinted) {
  executar(
      "insert into VENDAS (VEN_ID, VEN_CONSUMO, VEN_STATUS, VEN_SUBTOTAL, VEN_TOTAL) values (502, 0, 'F', 12.5, "
      "12.5)");
  executar(
      "insert into ITEM_VENDA (ITE_VEN_FK, ITE_PROD_FK, ITE_PROD_NOME, ITE_VEN_QTD, ITE_VEN_PRECO, "
      "ITE_VEN_STATUS) values (502, 7, 'SUCO', 1, 12.5, 0)");
  int portaMorta = 0;
  {
    ImpressoraTcpFalsa desligada;
    portaMorta = desligada.NumeroPorta();
  }
  const std::string porta = valor("select IMP_PORTA from IMPRESSORAS");
  executar("update IMPRESSORAS set IMP_PORTA = 'TCP:127.0.0.1:" + std::to_string(portaMorta) + "'");
  const TModelVenda venda(502);
  const std::string erro = mensagemDe([&] { TPrinter40col_VendaNaoFiscal().impressaoVendaNaoFiscal(venda, 1); });
  EXPECT_EQ(erro.rfind("Recibo da venda 502 não impresso na impressora \"Caixa\": Não foi possível conectar a ", 0), 0u)
      << erro;
  EXPECT_NE(erro.find("\nA venda está gravada: reimprima o recibo em \"Reimpressão de Venda\" (F12 no caixa)."),
            std::string::npos)
      << erro;
  EXPECT_EQ(valor("select VEN_STATUS from VENDAS where VEN_ID = 502"), "F");
  EXPECT_TRUE(tempo_.pausas.empty());  // neither cut nor drawer after the failed text

  executar("update IMPRESSORAS set IMP_PORTA = '" + porta + "'");
  TPrinter40col_VendaNaoFiscal().impressaoVendaNaoFiscal(TModelVenda(502), 1);
  EXPECT_NE(impressora_.RecebidoAposFechar(kConexoes).find(" 001 -  7  SUCO  "), std::string::npos);
}

// A job in the spooler's queue carries the document and its table or sale,
// as the cashier reads it there: the receipt of a table's sale and the
// kitchen ticket of its order.
TEST_F(ReciboNaoFiscal, SpoolerJobsAreNamedForTheirDocument) {
  executar("update IMPRESSORAS set IMP_PORTA = 'RAW:Caixa01'");
  spooler_->impressoras = {"Caixa01"};
  executar("update GRUPOS set GRP_IMPRESSORA_PK = (select max(IMP_ID) from IMPRESSORAS)");
  executar("insert into CONSUMO (CON_ID, CON_MESA_FK, CON_STATUS) values (44, 4, 'A')");
  executar(
      "insert into ITEM_CONSUMO (ITE_CON_FK, ITE_PROD_FK, ITE_PROD_NOME, ITE_CON_QTD, ITE_CON_PRECO, ITE_CON_STATUS, "
      "ITE_CON_IMPRESSO) values (44, 7, 'SUCO', 1, 12.5, 0, 'N')");
  imprimirPendentesDoPedido(44, 4);
  TModelConsumo pedido(44);
  TModelVenda venda;
  venda.VEN_ID = 503;
  venda.VEN_TIPO = TTipoVenda::CONSUMO;
  venda.CONSUMO = &pedido;
  TPrinter40col_VendaNaoFiscal().impressaoVendaNaoFiscal(venda, 1);
  ASSERT_FALSE(spooler_->trabalhos.empty());
  EXPECT_EQ(spooler_->trabalhos.front().documento, "Pedido 44 - Mesa 4 - Caixa");
  for (size_t i = 1; i < spooler_->trabalhos.size(); ++i)
    EXPECT_EQ(spooler_->trabalhos[i].documento, "Recibo da venda 503 - Mesa 4");
}

}  // namespace
}  // namespace talvora::sales::teste_recibo
