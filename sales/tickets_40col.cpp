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

std::string nomeDaImpressora(int id) {
  try {
    const app::TModelImpressoras impressora(id);
    if (!impressora.IMP_NOME.empty()) return impressora.IMP_NOME;
  } catch (const std::exception&) {
    // The printer's row cannot be read: its number names it.
  }
  return "nº " + std::to_string(id);
}

std::string titulo(const std::string& texto) { return "</fa></ce><e><n><s><c>" + texto + "</c></s></n></e>"; }

// A failure names the document and the station's printer; a printer that
// holds the ticket stays told apart.
void imprimirNaEstacao(const std::vector<std::string>& linhas, const std::string& documento) {
  TControllerServidorImpressao servidor;
  try {
    servidor.imprimirRelatorio(linhas, documento);
  } catch (const std::exception& e) {
    const std::string texto = documento + " não impresso na impressora \"" +
                              nomeDaImpressora(app::TControllerBrivel::GetInstance().getCodigoImpressora()) +
                              "\": " + e.what();
    if (dynamic_cast<const escpos::EOrvaImpressoraRetida*>(&e)) throw escpos::EOrvaImpressoraRetida(texto);
    throw escpos::EOrvaDeviceException(texto);
  }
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

std::string caminhoReimpressao() {
  return app::TControllerBrivel::GetInstance().getConfigRamoAtuacao() == app::TRamoAtuacao::RAMO_RESTAURANTE
             ? std::string("\"") + kReimpressaoDeVenda + "\" (botão \"" + kBotaoReimpressao + "\" no Mapa de Mesas)"
             : std::string("\"") + kReimpressaoDeVenda + "\" (F12 no caixa)";
}

void instalarTicketsControleCaixa() {
  setFabricaPrinterControleCaixa([] { return std::make_unique<TPrinter40colTermicoControleCaixa>(); });
}

bool TPrinter40col_Consumo::impressaoPedido(const TModelConsumo& ADados) {
  imprimirPendentesDoPedido(ADados.CON_ID, ADados.CON_MESA_FK);
  return false;
}

namespace {

// The printed mark of an item waiting for its ticket: how many copies of it
// went out, and whether the printer holds the next one (it took that ticket
// whole and did not finish it). 'N' none; '1' to '9' that many copies; 'A'
// to 'J' held after none to nine copies. 'S' (printed) is never waiting.
struct TMarcaImpressao {
  int copias = 0;
  bool retida = false;
};

TMarcaImpressao lerMarca(const std::string& marca) {
  const char c = marca.empty() ? 'N' : marca[0];
  if (c >= '1' && c <= '9') return {c - '0', false};
  if (c >= 'A' && c <= 'J') return {c - 'A', true};
  return {};
}

char marcaDe(TMarcaImpressao m) {
  const int n = std::clamp(m.copias, 0, 9);
  if (m.retida) return static_cast<char>('A' + n);
  return n == 0 ? 'N' : static_cast<char>('0' + n);
}

struct TItemNaoImpresso {
  int id = 0;
  int produto = 0;
  double qtd = 0;
  std::string nome;
  std::vector<std::string> observacoes;
  TMarcaImpressao marca;
  int impressora = 0;  // of the product's group; 0 none
};

std::string linhaDoItem(const TItemNaoImpresso& item) {
  std::string t = "\n   " + FloatToStr(item.qtd) + " x " + item.nome;
  for (const auto& obs : item.observacoes) t += " (" + obs + ")";
  return t;
}

// The items waiting for their ticket, with their observations and the
// printer of their product's group (read once per product).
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
                     {},
                     lerMarca(q->fieldByName("ITE_CON_IMPRESSO").asString()),
                     0});
  if (itens.empty()) return itens;
  std::map<int, TItemNaoImpresso*> porId;
  for (auto& i : itens) porId[i.id] = &i;
  const auto o = persistence::consultarSQL(sql::observacoesNaoImpressas(),
                                           {{"ITE_CON_FK", persistence::TParamValue::inteiro(conId)}})
                     .qryReturn;
  for (o->first(); !o->eof(); o->next())
    if (auto it = porId.find(o->fieldByName("ITE_CON_OBS_ITEM").asInteger()); it != porId.end())
      it->second->observacoes.push_back(o->fieldByName("OBS_NOME").asString());
  std::map<int, std::pair<int, std::string>> doProduto;
  for (auto& item : itens) {
    auto it = doProduto.find(item.produto);
    if (it == doProduto.end()) {
      const app::TModelProduto produto(item.produto);
      it = doProduto
               .emplace(item.produto, std::make_pair(produto.GRUPO ? produto.GRUPO->GRP_IMPRESSORA_PK : 0,
                                                     produto.PROD_ID ? produto.PROD_NOME : item.nome))
               .first;
    }
    item.impressora = it->second.first;
    item.nome = it->second.second;
  }
  return itens;
}

std::string estradaDosPendentes(int mesa) {
  return mesa == 0 ? std::string("\nEles ficam pendentes em \"") + kImprimirPendentes +
                         "\" no mapa de mesas até serem impressos ou dispensados."
                   : std::string("\nEles ficam pendentes e saem no próximo envio do pedido desta mesa, ou em \"") +
                         kImprimirPendentes + "\" no mapa de mesas, quando a impressora responder.";
}

}  // namespace

bool imprimirPendentesDoPedido(int conId, int mesa, bool reimprimirRetidos) {
  std::string falhas;
  bool retida = false;
  bool marcados = false;
  persistence::repetirEmConflito([&] {
    falhas.clear();
    retida = false;
    marcados = false;
    persistence::emTransacao([&] {
      // Another station printing this order's items holds them until its
      // marks are stored; this one then finds them printed.
      persistence::executarSQL(sql::bloqueiaNaoImpressos(conId));
      std::vector<TItemNaoImpresso> itens = lerNaoImpressos(conId);
      if (itens.empty()) return;
      // Each item's mark once the printers are done: 'S' when every copy
      // owed went out, or when no printer takes it (no printer for the
      // group, or no copies).
      std::map<int, char> marcas;
      for (const auto& item : itens) marcas[item.id] = 'S';
      const auto impressoras = persistence::buscarTodos(app::TModelImpressoras::Classe()).qryReturn;
      for (impressoras->first(); !impressoras->eof(); impressoras->next()) {
        const app::TModelImpressoras impressora(impressoras->fieldByName("IMP_ID").asInteger());
        std::vector<TItemNaoImpresso*> daImpressora;
        for (auto& item : itens)
          if (item.impressora == impressora.IMP_ID) daImpressora.push_back(&item);
        // Never more copies than the mark counts (a row saved before the screen held it to that).
        const int copias = std::min(impressora.IMP_COPIAS, kMaximoCopiasTicket);
        if (daImpressora.empty() || copias <= 0) continue;
        // A ticket the printer holds is printed again only when asked: it
        // may still come out.
        std::vector<TItemNaoImpresso*> aImprimir;
        for (auto* item : daImpressora) {
          if (item->marca.retida && !reimprimirRetidos) {
            marcas[item->id] = marcaDe(item->marca);
            continue;
          }
          item->marca.retida = false;
          aImprimir.push_back(item);
        }
        if (aImprimir.empty()) continue;
        // Copy by copy, each with the items that still owe it: a copy that
        // failed is all that goes out again, never the ones printed.
        int copia = copias;
        for (const auto* item : aImprimir) copia = std::min(copia, item->marca.copias);
        // One component for the copies: a printer that did not answer the
        // status after the first is not waited for after the next.
        std::unique_ptr<escpos::TOrvaPosPrinter> posPrinter;
        for (; copia < copias; ++copia) {
          std::vector<TItemNaoImpresso*> daCopia;
          for (auto* item : aImprimir)
            if (item->marca.copias <= copia) daCopia.push_back(item);
          std::vector<std::string> l{"</zera>",
                                     "</linha_dupla>",
                                     "</ce><e>" + impressora.IMP_NOME + "</e>",
                                     "</ce></fn><e><n>COMANDA Nº " + std::to_string(conId) + "</N></e>",
                                     "</ce></fn><n><e>Mesa " + std::to_string(mesa) + "</e></n>",
                                     "</linha_simples>",
                                     ""};
          std::string itensDoTicket;
          for (const auto* item : daCopia) {
            l.push_back("</ae></fn><e> " + FloatToStr(item->qtd) + "</fb> x " + item->nome + "</e>");
            for (const auto& obs : item->observacoes) l.push_back("</fb><n>      *OBS: " + obs + "</n>");
            l.push_back("");
            itensDoTicket += linhaDoItem(*item);
          }
          l.insert(l.end(), {"</pular_linhas>", "</corte_total>", "</beep>"});
          // An unplugged bar printer must not keep the kitchen from its order.
          try {
            if (!posPrinter) posPrinter = posPrinterDoTrabalho(impressora);
            imprimirTextoDireto(
                *posPrinter, l, 1,
                "Pedido " + std::to_string(conId) + " - " + nomeDaMesa(mesa) + " - " + impressora.IMP_NOME);
            for (auto* item : daCopia) ++item->marca.copias;
          } catch (const escpos::EOrvaImpressoraRetida& e) {
            for (auto* item : daCopia) item->marca.retida = true;
            retida = true;
            falhas += "\n" + impressora.IMP_NOME + ": " + e.what() + itensDoTicket;
            break;
          } catch (const std::exception& e) {
            falhas += "\n" + impressora.IMP_NOME + ": " + e.what() + itensDoTicket;
            break;
          }
        }
        for (const auto* item : aImprimir) marcas[item->id] = item->marca.copias >= copias ? 'S' : marcaDe(item->marca);
      }
      std::map<char, std::vector<int>> porMarca;
      for (const auto& [id, marca] : marcas) porMarca[marca].push_back(id);
      // Marked only while not printed: a mark that finds them printed tells
      // this station that another one took them.
      for (const auto& [marca, ids] : porMarca)
        if (persistence::executarSQL(sql::marcaImpressos(ids, marca))) marcados = true;
    });
    return true;
  });
  if (falhas.empty()) return marcados;
  std::string texto = std::string(mesa == 0 ? "Itens do " : "Itens da ") + nomeDaMesa(mesa) + " (pedido " +
                      std::to_string(conId) + ") não impressos em:" + falhas + estradaDosPendentes(mesa);
  if (retida)
    texto += std::string("\nO ticket que uma impressora recebeu inteiro pode sair quando ela for normalizada: \"") +
             kImprimirPendentes + "\" pergunta antes de imprimi-lo de novo.";
  throw EItensNaoImpressos(texto, retida);
}

int pendentesDoPedido(int conId) { return static_cast<int>(lerNaoImpressos(conId).size()); }

std::vector<TPendenciaImpressao> pendenciasDoPedido(int conId) {
  std::vector<TPendenciaImpressao> pendencias;
  const std::vector<TItemNaoImpresso> itens = lerNaoImpressos(conId);
  if (itens.empty()) return pendencias;
  std::map<int, std::string> nomes;
  const auto impressoras = persistence::buscarTodos(app::TModelImpressoras::Classe()).qryReturn;
  for (impressoras->first(); !impressoras->eof(); impressoras->next())
    if (impressoras->fieldByName("IMP_COPIAS").asInteger() > 0)
      nomes[impressoras->fieldByName("IMP_ID").asInteger()] = impressoras->fieldByName("IMP_NOME").asString();
  // The items a printer holds apart from those it never got: only the
  // first may still come out.
  for (const auto& item : itens) {
    const auto nome = nomes.find(item.impressora);
    if (nome == nomes.end()) continue;  // no printer takes it: the next print lets it go
    auto it = std::find_if(pendencias.begin(), pendencias.end(), [&](const TPendenciaImpressao& p) {
      return p.impressora == nome->second && p.retida == item.marca.retida;
    });
    if (it == pendencias.end()) it = pendencias.insert(pendencias.end(), {nome->second, {}, item.marca.retida});
    it->itens += linhaDoItem(item);
  }
  return pendencias;
}

std::string textoPendencias(const std::vector<TPendenciaImpressao>& pendencias) {
  std::string t;
  for (const auto& p : pendencias)
    t += "\n" + p.impressora + (p.retida ? " (recebeu o ticket e não o concluiu: pode sair quando for normalizada)" : "") +
         ":" + p.itens;
  return t;
}

void dispensarPendentesDoPedido(int conId) {
  persistence::emTransacao([&] {
    persistence::executarSQL(sql::bloqueiaNaoImpressos(conId));
    std::vector<int> ids;
    for (const auto& item : lerNaoImpressos(conId)) ids.push_back(item.id);
    if (!ids.empty()) persistence::executarSQL(sql::marcaImpressos(ids));
  });
}

std::vector<TPedidoComPendentes> pedidosEncerradosComPendentes(TDateTime desde) {
  std::vector<TPedidoComPendentes> pedidos;
  const auto q =
      persistence::consultarSQL(sql::pedidosEncerradosComPendentes(), {{"DESDE", persistence::TParamValue::data(desde)}})
          .qryReturn;
  for (q->first(); !q->eof(); q->next())
    pedidos.push_back({q->fieldByName("CON_ID").asInteger(), q->fieldByName("CON_MESA_FK").asInteger(),
                       q->fieldByName("PENDENTES").asInteger()});
  return pedidos;
}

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
    throw escpos::EOrvaDeviceException(std::string(e.what()) +
                                       "\nA venda está gravada: reimprima o recibo em " + caminhoReimpressao() + ".");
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
