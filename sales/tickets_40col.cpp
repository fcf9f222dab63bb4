#include "sales/tickets_40col.h"

#include <algorithm>
#include <utility>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "escpos/device.h"
#include "persistence/facade.h"
#include "persistence/query.h"
#include "platform/datetime.h"
#include "platform/number_format.h"
#include "platform/unicode.h"
#include "registry/controller_brivel.h"
#include "registry/model_caixa.h"
#include "registry/model_produto.h"
#include "sales/controller_consumo.h"
#include "sales/dinheiro.h"
#include "sales/model_consumo.h"
#include "sales/model_controle_caixa.h"
#include "sales/model_venda.h"
#include "sales/servidor_impressao.h"
#include "sales/sql_consumo.h"

namespace talvora::sales {
namespace {

std::string reais(double v) { return FormatFloat("R$ #,##0.00", v); }

std::string nomeDaMesa(int mesa) { return mesa == 0 ? "Balcão" : "Mesa " + std::to_string(mesa); }

std::string titulo(const std::string& texto) { return "</fa></ce><e><n><s><c>" + texto + "</c></s></n></e>"; }

void imprimirNaEstacao(const std::vector<std::string>& linhas, const std::string& documento) {
  TControllerServidorImpressao servidor;
  servidor.imprimirRelatorio(linhas, documento);
}

// The column heading every itemised ticket shares.
constexpr const char* kCabecalhoItens = "</fn></ae><c> Seq  Código          Nome    Qtd.     Vlor Unitário   Total</c>";

std::string dataHora(TDateTime data, TDateTime hora) {
  return FormatDateTime("dd/mm/yyyy", data) + " " + FormatDateTime("hh:mm:ss", hora);
}

}  // namespace

void TPrinter40colTermicoControleCaixa::setPrintAbertura(double AValor) {
  imprimirNaEstacao({titulo("ABERTURA DE CAIXA"), "", "</fn></ae>  Data da Abertura : XX/XX/XXXX",
                     "</fn></ae>  Hora da Abertura : HH:HH:HH", "", "</fn>  (+) SALDO INICIAL : " + reais(AValor)},
                    "Abertura de caixa");
}

void TPrinter40colTermicoControleCaixa::setPrintReforco(double AValor) {
  imprimirNaEstacao({titulo("REFORÇO DE CAIXA"), "", "</fn></ae>  (+) REFORÇO DE CAIXA : " + reais(AValor)},
                    "Reforço de caixa");
}

void TPrinter40colTermicoControleCaixa::setPrintSangria(double AValor) {
  imprimirNaEstacao({titulo("SANGRIA"), "", "</fn></ae>  (-) SANGRIA : " + reais(AValor)}, "Sangria de caixa");
}

void TPrinter40colTermicoControleCaixa::setPrintFechamento(int ACodigo) {
  setPrintFechamentoCaixa(TModelControleCaixa(ACodigo));
}

void TPrinter40colTermicoControleCaixa::setPrintFechamentoCaixa(const TModelControleCaixa& cx) {
  const TModelControleCaixa::TResumoFechamento resumo = cx.resumoDoFechamento();
  const std::vector<TModelControleCaixa::TFormaFechamento>& formas = resumo.formas;
  std::vector<std::string> l{
      titulo("FECHAMENTO DE CAIXA"),
      "",
      "</fa></ae>  Data/Hora Abertura   : " + dataHora(cx.CONT_DT_ABERTURA, cx.CONT_HR_ABERTURA),
      "</fa></ae>  Data/Hora Fechamento : " + dataHora(cx.CONT_DT_FECHAMENTO, cx.CONT_HR_FECHAMENTO),
      "</fn>",
      "(*) Venda Bruta  : " + reais(cx.CONT_VLOR_BRUTO),
      "(-) Cancelamentos: " + reais(cx.CONT_VLOR_CANCELADO),
      "(-) Descontos    : " + reais(cx.CONT_VLOR_DESCONTO),
      "(+) Acréscimos   : " + reais(0),
      "(=) Venda Líquida: " + reais(cx.CONT_VLOR_LIQUIDO),
      "</linha_simples>",
      "Detalhamento das formas de pagamento:",
  };
  for (const auto& forma : formas) l.push_back("</fb>" + forma.nome + " = " + reais(forma.valor));
  if (std::any_of(formas.begin(), formas.end(), [](const auto& f) { return f.devolvido > 0; }))
    l.push_back("</fb>(líquido da devolução de caixa anterior)");
  const std::string quatro(4, ' '), treze(13, ' ');
  l.insert(l.end(), {
                        "</fn></linha_simples>",
                        "(-) Sangrias: " + reais(cx.CONT_VLOR_SANGRIA),
                        "(+) Reforço : " + reais(cx.CONT_VLOR_REFORCO),
                    });
  // Money handed back here for a sale an earlier closing counted, by the
  // payment method it left in (each method's line above is net of it).
  if (const double devolvido = cx.devolvidoDeCaixasAnteriores(); devolvido > 0) {
    l.push_back("(-) Devolução de caixa anterior: " + reais(devolvido));
    for (const auto& forma : formas)
      if (forma.devolvido > 0) l.push_back("</fb>    " + forma.nome + " = " + reais(forma.devolvido));
  }
  // Payments taken here for sales still open (awaiting their NFC-e's answer
  // or its correction, a tab not closed): in the drawer and counted here,
  // each sale named with its methods; the closing that finishes them does
  // not count them again.
  if (!resumo.abertas.empty()) {
    l.push_back("</fn>(+) Vendas em aberto: " + reais(resumo.emAberto));
    for (const auto& aberta : resumo.abertas) {
      l.push_back("</fb>    " + aberta.situacao);
      for (const auto& forma : aberta.formas) l.push_back("</fb>      " + forma.nome + " = " + reais(forma.valor));
    }
  }
  // Payments of sales finished here that an earlier closing counted.
  if (!resumo.anteriores.empty()) {
    l.push_back("</fn>(-) Pago em caixa anterior: " + reais(resumo.recebidoAntes));
    for (const auto& antes : resumo.anteriores)
      l.push_back("</fb>    Venda " + std::to_string(antes.venda) + " = " + reais(antes.valor));
  }
  l.insert(l.end(), {
                        "</linha_simples>",
                        "Conferência de Caixa",
                        "</fb>" + utf8AlinharADireita("Calculado", 20) + utf8AlinharADireita("Declarado", 20) +
                            utf8AlinharADireita("Diferença", 20),
                        "Totais:" + quatro + reais(cx.CONT_VLOR_CALCULADO) + treze + reais(cx.CONT_VLOR_DECLARADO) +
                            treze + reais(cx.CONT_VLOR_DIFERENCA),
                        // The difference as stored, read for the cashier.
                        kLegendaDiferenca[0],
                        kLegendaDiferenca[1],
                    });
  imprimirNaEstacao(l, "Fechamento de caixa " + std::to_string(cx.CONT_ID));
}

void instalarTicketsControleCaixa() {
  setFabricaPrinterControleCaixa([] { return std::make_unique<TPrinter40colTermicoControleCaixa>(); });
}

bool TPrinter40col_Consumo::impressaoPedido(const TModelConsumo& ADados) {
  imprimirPendentesDoPedido(ADados.CON_ID, ADados.CON_MESA_FK);
  return false;
}

namespace {

struct TItemNaoImpresso {
  int id = 0;
  int produto = 0;
  double qtd = 0;
  std::string nome;
  std::vector<std::string> observacoes;
};

// The items waiting for their ticket, with their observations, read under
// the lock of their rows.
std::vector<TItemNaoImpresso> lerNaoImpressos(int conId) {
  std::vector<TItemNaoImpresso> itens;
  const auto q =
      persistence::consultarSQL(sql::itensNaoImpressos(), {{"ITE_CON_FK", persistence::TParamValue::inteiro(conId)}})
          .qryReturn;
  for (q->first(); !q->eof(); q->next())
    itens.push_back({q->fieldByName("ITE_CON_ID").asInteger(),
                     q->fieldByName("ITE_PROD_FK").asInteger(),
                     q->fieldByName("ITE_CON_QTD").asFloat(),
                     q->fieldByName("ITE_PROD_NOME").asString(),
                     {}});
  if (itens.empty()) return itens;
  std::map<int, TItemNaoImpresso*> porId;
  for (auto& i : itens) porId[i.id] = &i;
  const auto o = persistence::consultarSQL(sql::observacoesNaoImpressas(),
                                           {{"ITE_CON_FK", persistence::TParamValue::inteiro(conId)}})
                     .qryReturn;
  for (o->first(); !o->eof(); o->next())
    if (auto it = porId.find(o->fieldByName("ITE_CON_OBS_ITEM").asInteger()); it != porId.end())
      it->second->observacoes.push_back(o->fieldByName("OBS_NOME").asString());
  return itens;
}

}  // namespace

void imprimirPendentesDoPedido(int conId, int mesa) {
  std::string falhas;
  persistence::repetirEmConflito([&] {
    falhas.clear();
    persistence::emTransacao([&] {
      // Another station printing this order's items holds them until its
      // marks are stored; this one then finds them printed.
      persistence::executarSQL(sql::bloqueiaNaoImpressos(conId));
      const std::vector<TItemNaoImpresso> itens = lerNaoImpressos(conId);
      if (itens.empty()) return;
      // The printer of each item's group, read once per order rather than once per printer.
      std::map<int, int> impressoraDoProduto;
      std::map<int, std::string> nomeDoProduto;
      for (const auto& item : itens)
        if (!impressoraDoProduto.count(item.produto)) {
          const app::TModelProduto produto(item.produto);
          impressoraDoProduto[item.produto] = produto.GRUPO ? produto.GRUPO->GRP_IMPRESSORA_PK : 0;
          nomeDoProduto[item.produto] = produto.PROD_ID ? produto.PROD_NOME : item.nome;
        }
      // Items no printer takes (no printer for the group, or no copies) have
      // nothing to wait for; the others, once their printer took the ticket.
      std::vector<int> feitos;
      std::map<int, bool> tomado;
      const auto impressoras = persistence::buscarTodos(app::TModelImpressoras::Classe()).qryReturn;
      for (impressoras->first(); !impressoras->eof(); impressoras->next()) {
        const app::TModelImpressoras impressora(impressoras->fieldByName("IMP_ID").asInteger());
        std::vector<std::string> l{"</zera>",
                                   "</linha_dupla>",
                                   "</ce><e>" + impressora.IMP_NOME + "</e>",
                                   "</ce></fn><e><n>COMANDA Nº " + std::to_string(conId) + "</N></e>",
                                   "</ce></fn><n><e>Mesa " + std::to_string(mesa) + "</e></n>",
                                   "</linha_simples>",
                                   ""};
        std::vector<int> daImpressora;
        std::string itensDoTicket;
        for (const auto& item : itens) {
          if (impressoraDoProduto[item.produto] != impressora.IMP_ID) continue;
          tomado[item.id] = true;
          daImpressora.push_back(item.id);
          const std::string& nome = nomeDoProduto[item.produto];
          l.push_back("</ae></fn><e> " + FloatToStr(item.qtd) + "</fb> x " + nome + "</e>");
          itensDoTicket += "\n   " + FloatToStr(item.qtd) + " x " + nome;
          for (const auto& obs : item.observacoes) {
            l.push_back("</fb><n>      *OBS: " + obs + "</n>");
            itensDoTicket += " (" + obs + ")";
          }
          l.push_back("");
        }
        if (daImpressora.empty()) continue;
        l.insert(l.end(), {"</pular_linhas>", "</corte_total>", "</beep>"});
        // An unplugged bar printer must not keep the kitchen from its order.
        try {
          imprimirTextoDireto(
              impressora, l, impressora.IMP_COPIAS,
              "Pedido " + std::to_string(conId) + " - " + nomeDaMesa(mesa) + " - " + impressora.IMP_NOME);
          feitos.insert(feitos.end(), daImpressora.begin(), daImpressora.end());
        } catch (const std::exception& e) {
          falhas += "\n" + impressora.IMP_NOME + ": " + e.what() + itensDoTicket;
        }
      }
      for (const auto& item : itens)
        if (!tomado[item.id]) feitos.push_back(item.id);
      if (!feitos.empty()) persistence::executarSQL(sql::marcaImpressos(feitos));
    });
    return true;
  });
  if (!falhas.empty())
    throw escpos::EOrvaDeviceException(std::string(mesa == 0 ? "Itens do " : "Itens da ") + nomeDaMesa(mesa) +
                                       " (pedido " + std::to_string(conId) + ") não impressos em:" + falhas +
                                       "\nEles ficam pendentes e saem no próximo envio do pedido desta mesa, ou em \"" +
                                       kImprimirPendentes + "\" no mapa de mesas, quando a impressora responder.");
}

int pendentesDoPedido(int conId) { return static_cast<int>(lerNaoImpressos(conId).size()); }

bool impressaoConferenciaMesa(int ANumConsumo, int qtdPessoas) {
  auto& brivel = app::TControllerBrivel::GetInstance();
  if (!brivel.hasImpressora()) return false;
  const TControllerConsumo consumo;
  const auto linhas = consumo.getItemConsumo(ANumConsumo).qryReturn;
  const auto mesa =
      persistence::consultarSQL("select CON_MESA_FK from CONSUMO where CON_ID = " + std::to_string(ANumConsumo))
          .qryReturn;
  if (linhas->isEmpty()) return false;
  // The screen offers 1 to 99 guests; a zero must not print a division by zero.
  if (qtdPessoas < 1) qtdPessoas = 1;
  const std::string numeroMesa = mesa->isEmpty() ? std::string() : mesa->field(0).asString();
  std::vector<std::string> l{"</fb></ce><e>CONFERENCIA DE MESA " + numeroMesa + "</e>", "</fa></ae></linha_simples>",
                             kCabecalhoItens, "</ae></linha_simples>"};
  int n = 0;
  double total = 0;
  for (linhas->first(); !linhas->eof(); linhas->next()) {
    const double qtd = linhas->fieldByName("ITE_CON_QTD").asFloat();
    const double preco = linhas->fieldByName("ITE_CON_PRECO").asFloat();
    l.push_back("</fb> " + FormatFloat("###000", ++n) + " - " + linhas->fieldByName("ITE_PROD_FK").asString() + "  " +
                linhas->fieldByName("ITE_PROD_NOME").asString() + "  ");
    l.push_back("</fb>" + std::string(31, ' ') + FormatFloat("#,##0.00", qtd) + "  x  " + reais(preco) +
                std::string(5, ' ') + reais(valorDaLinha(qtd, preco)));
    total += valorDaLinha(qtd, preco);
  }
  // In cents as the sale will take them: the lines, the charge on their sum.
  total = emCentavos(total);
  const double taxa = brivel.getTaxaServico();
  const double servico = emCentavos(total * taxa / 100);
  l.push_back("</fa></ae></linha_simples>");
  l.push_back("</fn><c>Qtd de Pessoas  :  " + std::to_string(qtdPessoas) + "</c>");
  l.push_back("</fn><c>Total do Consumo:  " + reais(total) + "</c>");
  if (taxa > 0) l.push_back("</fn><c>Taxa de Servico :  " + reais(servico) + "</c>");
  l.push_back(std::string(33, '-'));
  l.push_back("</fn><c>Total           :  " + reais(total + servico) + "</c>");
  l.push_back("</fn><c>Total por pessoa:  " + reais((total + servico) / qtdPessoas) + "</c>");
  l.push_back("</ce></fn></linha_dupla>");
  if (brivel.getConfigModoVenda() == app::TModoVenda::FISCAL)
    l.push_back("</ce></fn>Aguarde a emissão do cupom fiscal");
  imprimirNaEstacao(l, "Conferência da Mesa " + numeroMesa + " (pedido " + std::to_string(ANumConsumo) + ")");
  return false;
}

bool TPrinter40col_VendaNaoFiscal::impressaoVendaNaoFiscal(const TModelVenda& venda, int /*numIMpressora*/) {
  std::vector<std::string> l{"</fb></ce><e>NÃO É DOCUMENTO FISCAL</e>", "</fa></ae></linha_simples>", kCabecalhoItens,
                             "</ae></linha_simples>"};
  int n = 0;
  auto item = [&](int produto, const std::string& nome, double qtd, double preco) {
    l.push_back("</fb> " + FormatFloat("###000", ++n) + " -  " + std::to_string(produto) + "  " + nome + "  ");
    l.push_back("</fb>" + std::string(31, ' ') + FloatToStr(qtd) + "    x   " + reais(preco) + std::string(8, ' ') +
                reais(valorDaLinha(qtd, preco)));
  };
  if (venda.VEN_TIPO == TTipoVenda::VAREJO) {
    for (const auto& i : venda.LISTA_PRODUTOS) item(i.ITE_PROD_FK, i.ITE_PROD_NOME, i.ITE_VEN_QTD, i.ITE_VEN_PRECO);
  } else if (venda.CONSUMO) {
    if (const TListaItensConsumo* itens = venda.CONSUMO->getListaItensConsumo())
      for (const auto& i : *itens) item(i->ITE_PROD_FK, i->ITE_PROD_NOME, i->ITE_CON_QTD, i->ITE_CON_PRECO);
  }
  l.insert(l.end(), {
                        "</fn></ae></linha_simples></ae></fb>",
                        "Subtotal       R$          <n>" + FormatFloat("#,##0.00", venda.VEN_SUBTOTAL) + "</n>",
                        "Desconto       R$          <n>" + FormatFloat("#,##0.00", venda.VEN_DESC) + "</n>",
                        "Acréscimo      R$          <n></ad>" + FormatFloat("#,##0.00", venda.VEN_ACRES) + "</n></c>",
                        "</fn><e><n>TOTAL     R$   " + FormatFloat("#,##0.00", venda.VEN_TOTAL) + "</n></e>",
                        "</ae>-------------------------</fb>",
                    });
  double pago = 0;
  for (const auto& pagamento : venda.LISTA_FORMAS_PGTO) {
    l.push_back("</ae>" + utf8AlinharADireita(pagamento.forma.PGTO_NOME, 10) +
                utf8AlinharADireita(reais(pagamento.valor), 20));
    pago += pagamento.valor;
  }
  // The lines keep what was handed over; what went past the total went back.
  const double troco = emCentavos(pago - venda.VEN_TOTAL);
  if (troco > 0) l.push_back("</ae>" + utf8AlinharADireita("Troco", 10) + utf8AlinharADireita(reais(troco), 20));
  if (venda.CONSUMO && venda.CONSUMO->CON_ID > 0) {
    l.push_back("</ce></fn></linha_dupla>");
    l.push_back("</ce><n> Pedido nº:  <e>" + std::to_string(venda.CONSUMO->CON_ID) + "</e></n>");
  }
  l.push_back("</ce></fn></linha_dupla>");
  l.push_back("</ce></fn>Aguarde a emissão do cupom fiscal");
  std::string documento = "Recibo da venda " + std::to_string(venda.VEN_ID);
  if (venda.CONSUMO && venda.CONSUMO->CON_ID > 0) documento += " - " + nomeDaMesa(venda.CONSUMO->CON_MESA_FK);
  // The sale is stored whatever the printer does: the cashier is told which
  // receipt did not come out, on which printer, and where to print it again.
  try {
    imprimirNaEstacao(l, documento);
  } catch (const std::exception& e) {
    const app::TModelImpressoras impressora(app::TControllerBrivel::GetInstance().getCodigoImpressora());
    throw escpos::EOrvaDeviceException(documento + " não impresso na impressora \"" + impressora.IMP_NOME +
                                       "\": " + e.what() +
                                       "\nA venda está gravada: reimprima o recibo em \"Reimpressão de Venda\" "
                                       "(F12 no caixa).");
  }
  return false;
}

namespace {
TFabricaPrinterVendaNaoFiscal& fabricaRecibo() {
  static TFabricaPrinterVendaNaoFiscal f;
  return f;
}
}  // namespace

TFabricaPrinterVendaNaoFiscal setFabricaPrinterVendaNaoFiscal(TFabricaPrinterVendaNaoFiscal fabrica) {
  return std::exchange(fabricaRecibo(), std::move(fabrica));
}

std::unique_ptr<TPrinter40col_VendaNaoFiscal> novoPrinterVendaNaoFiscal() {
  return fabricaRecibo() ? fabricaRecibo()() : std::make_unique<TPrinter40col_VendaNaoFiscal>();
}

}  // namespace talvora::sales
