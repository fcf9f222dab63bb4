/*
 * Builds the receipt as a list of tagged text lines and hands it whole to a print server object
 * made for that one call. The item lines come from the sale's order or from the sale itself,
 * depending on its type, while the totals are printed as the sale stores them and are not added up
 * from those lines. The printer object comes from one replaceable factory shared by the process.
 */
#include "sales/printer_venda_nao_fiscal.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/number_format.h"
#include "platform/unicode.h"
#include "sales/model_consumo.h"
#include "sales/model_venda.h"
#include "sales/servidor_impressao.h"

namespace talvora::sales {

namespace {

std::string reaisRecibo(double v) { return FormatFloat("R$ #,##0.00", v); }

// Writes two lines per item: number, code and name, then quantity, unit price and their product.
// The number has at least three digits, so item 7 shows as 007.
void linhaItem(std::vector<std::string>& l, int n, int produto, const std::string& nome, double qtd, double preco) {
  l.push_back("</fb> " + FormatFloat("###000", n) + " -  " + std::to_string(produto) + "  " + nome + "  ");
  l.push_back("</fb>" + std::string(31, ' ') + FloatToStr(qtd) + "    x   " + reaisRecibo(preco) + std::string(8, ' ') +
              reaisRecibo(preco * qtd));
}

// Created empty on first use and returned by reference, so the setter and the creator below work
// on the same object.
TFabricaPrinterVendaNaoFiscal& fabricaRecibo() {
  static TFabricaPrinterVendaNaoFiscal fabrica;
  return fabrica;
}

}  // namespace

bool TPrinter40col_VendaNaoFiscal::impressaoVendaNaoFiscal(const TModelVenda& venda, int) {
  std::vector<std::string> l{"</fb></ce><e>NÃO É DOCUMENTO FISCAL</e>", "</fa></ae></linha_simples>",
                             "</fn></ae><c> Seq  Código          Nome    Qtd.     Vlor Unitário   Total</c>",
                             "</ae></linha_simples>"};
  int n = 0;
  if (venda.VEN_TIPO == TTipoVenda::CONSUMO) {
    // An order sale without its order loaded prints no item lines, but its totals and payments
    // still follow.
    if (venda.CONSUMO)
      for (const auto& i : venda.CONSUMO->ITENS_CONSUMO)
        linhaItem(l, ++n, i->ITE_PROD_FK, i->ITE_PROD_NOME, i->ITE_CON_QTD, i->ITE_CON_PRECO);
  } else {
    for (const auto& i : venda.LISTA_PRODUTOS)
      linhaItem(l, ++n, i.ITE_PROD_FK, i.ITE_PROD_NOME, i.ITE_VEN_QTD, i.ITE_VEN_PRECO);
  }
  l.push_back("</fn></ae></linha_simples></ae></fb>");
  l.push_back("Subtotal       R$          <n>" + FormatFloat("#,##0.00", venda.VEN_SUBTOTAL) + "</n>");
  l.push_back("Desconto       R$          <n>" + FormatFloat("#,##0.00", venda.VEN_DESC) + "</n>");
  l.push_back("Acréscimo      R$          <n></ad>" + FormatFloat("#,##0.00", venda.VEN_ACRES) + "</n></c>");
  l.push_back("</fn><e><n>TOTAL     R$   " + FormatFloat("#,##0.00", venda.VEN_TOTAL) + "</n></e>");
  l.push_back("</ae>-------------------------</fb>");
  for (const auto& p : venda.LISTA_FORMAS_PGTO)
    l.push_back("</ae>" + utf8AlinharADireita(p.forma.PGTO_NOME, 10) + utf8AlinharADireita(reaisRecibo(p.valor), 20));
  // The loaded order gives the number; without it the key stored in the sale does. Zero means no
  // order, and the block is left out.
  const int pedido = venda.CONSUMO ? venda.CONSUMO->CON_ID : venda.VEN_CONSUMO;
  if (pedido > 0) {
    l.push_back("</ce></fn></linha_dupla>");
    l.push_back("</ce><n> Pedido nº:  <e>" + std::to_string(pedido) + "</e></n>");
  }
  l.push_back("</ce></fn></linha_dupla>");
  l.push_back("</ce></fn>Aguarde a emissão do cupom fiscal");
  TControllerServidorImpressao servidor;
  servidor.imprimirRelatorio(l);
  return false;
}

// Gives back the factory it replaces, so a caller can restore it later.
TFabricaPrinterVendaNaoFiscal setFabricaPrinterVendaNaoFiscal(TFabricaPrinterVendaNaoFiscal fabrica) {
  return std::exchange(fabricaRecibo(), std::move(fabrica));
}

std::unique_ptr<TPrinter40col_VendaNaoFiscal> novoPrinterVendaNaoFiscal() {
  // Calling an empty std::function throws, hence the test before the call.
  return fabricaRecibo() ? fabricaRecibo()() : std::make_unique<TPrinter40col_VendaNaoFiscal>();
}

}  // namespace talvora::sales
