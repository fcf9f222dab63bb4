#include "sales/model_venda.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fiscal/common/chave_acesso.h"
#include "fiscal/common/codigo_uf.h"
#include "persistence/errors.h"
#include "persistence/facade.h"
#include "persistence/gravacao_guardada.h"
#include "persistence/query.h"
#include "persistence/sql_builder.h"
#include "persistence/sql_connection.h"
#include "platform/encerramento.h"
#include "platform/errors.h"
#include "platform/number_format.h"
#include "platform/text.h"
#include "platform/unicode.h"
#include "registry/aviso.h"
#include "registry/controller_brivel.h"
#include "registry/model_caixa.h"
#include "registry/model_empresa.h"
#include "registry/model_produto.h"
#include "sales/controller_calculo_tributacao.h"
#include "sales/dinheiro.h"
#include "sales/estado_nfce.h"
#include "sales/integracao_fiscal.h"
#include "sales/model_consumo.h"
#include "sales/model_controle_caixa.h"
#include "sales/pausa_gravar_venda.h"
#include "sales/posse_do_pedido.h"
#include "sales/sql_consumo.h"
#include "sales/sql_venda.h"
#include "sales/venda_nfce_comum.h"

namespace talvora::sales {

using namespace persistence;
using namespace venda_nfce;

using namespace persistence;

const TClassTabela& TItemVendaVarejo::Classe() {
  using I = TItemVendaVarejo;
  // The name holds as much as PROD_NOME, so no product is too long to be sold.
  static const TClassTabela c = TDescricao<I>("ITEM_VENDA")
                                    .chave("ITE_VEN_ID", &I::ITE_VEN_ID)
                                    .coluna("ITE_VEN_FK", &I::ITE_VEN_FK)
                                    .coluna("ITE_PROD_FK", &I::ITE_PROD_FK)
                                    .coluna("ITE_PROD_NOME", &I::ITE_PROD_NOME, {}, {"", 50})
                                    .coluna("ITE_VEN_QTD", &I::ITE_VEN_QTD)
                                    .coluna("ITE_VEN_PRECO", &I::ITE_VEN_PRECO)
                                    .coluna("ITE_VEN_STATUS", &I::ITE_VEN_STATUS)
                                    .coluna("ITE_VEN_HORA_LANC", &I::ITE_VEN_HORA_LANC)
                                    .coluna("ITE_BC_ICMS", &I::ITE_BC_ICMS)
                                    .coluna("ITE_ALIQ_ICMS", &I::ITE_ALIQ_ICMS)
                                    .coluna("ITE_TOT_ICMS", &I::ITE_TOT_ICMS)
                                    .coluna("ITE_BC_ICMSST", &I::ITE_BC_ICMSST)
                                    .coluna("ITE_MVA_ST", &I::ITE_MVA_ST)
                                    .coluna("ITE_ALIQ_ICMSST", &I::ITE_ALIQ_ICMSST)
                                    .coluna("ITE_TOT_ICMSST", &I::ITE_TOT_ICMSST)
                                    .coluna("ITE_VLOR_PIS", &I::ITE_VLOR_PIS)
                                    .coluna("ITE_VLOR_COFINS", &I::ITE_VLOR_COFINS)
                                    .coluna("ITE_REDUCAO_BCICMS", &I::ITE_REDUCAO_BCICMS)
                                    .coluna("ITE_REDUCAO_BCICMSST", &I::ITE_REDUCAO_BCICMSST);
  return c;
}

const TClassTabela& TModelVendasPagamento::Classe() {
  using P = TModelVendasPagamento;
  static const TClassTabela c = TDescricao<P>("VENDAS_PGTOS")
                                    .chave("VEN_PG_ID", &P::VEN_PG_ID, IsSearch, {"Código"})
                                    .coluna("VEN_PG_CONSUMO", &P::VEN_PG_CONSUMO)
                                    .coluna("VEN_PG_FORMA", &P::VEN_PG_FORMA)
                                    .coluna("VEN_PG_VALOR", &P::VEN_PG_VALOR)
                                    .coluna("VEN_PG_VENDA", &P::VEN_PG_VENDA)
                                    .coluna("VEN_PG_CONTROLE_CX", &P::VEN_PG_CONTROLE_CX)
                                    .coluna("VEN_PG_AUTORIZACAO", &P::VEN_PG_AUTORIZACAO, {}, {"Codigo DOC", 20})
                                    .coluna("VEN_PG_CAIXA", &P::VEN_PG_CAIXA);
  return c;
}

const TClassTabela& TModelVenda::Classe() {
  using V = TModelVenda;
  const std::string real = "R$ #,##0.00";
  const TCamposInfo oculto{"", 0, "", false};
  static const TClassTabela c = TDescricao<V>("VENDAS")
                                    .chave("VEN_ID", &V::VEN_ID, IsSearch, {"Sequencial"})
                                    .coluna("VEN_CONSUMO", &V::VEN_CONSUMO, {}, {"Pedido"})
                                    .coluna("VEN_CAIXA", &V::VEN_CAIXA, {}, {"Caixa"})
                                    .coluna("VEN_SUBTOTAL", &V::VEN_SUBTOTAL, {}, {"Subtotal", 0, real})
                                    .coluna("VEN_DESC", &V::VEN_DESC, {}, {"Desconto", 0, real})
                                    .coluna("VEN_ACRES", &V::VEN_ACRES, {}, {"Acréscimo", 0, real})
                                    .coluna("VEN_TOTAL", &V::VEN_TOTAL, {}, {"Total", 0, real})
                                    .coluna("VEN_BC_ICMS", &V::VEN_BC_ICMS, {}, oculto)
                                    .coluna("VEN_TOT_ICMS", &V::VEN_TOT_ICMS, {}, oculto)
                                    .coluna("VEN_BC_ICMSST", &V::VEN_BC_ICMSST, {}, oculto)
                                    .coluna("VEN_TOT_ICMSST", &V::VEN_TOT_ICMSST, {}, oculto)
                                    .coluna("VEN_PIS", &V::VEN_PIS, {}, oculto)
                                    .coluna("VEN_COFINS", &V::VEN_COFINS, {}, oculto)
                                    .coluna("VEN_VALOR_NF", &V::VEN_VALOR_NF, {}, {"Total", 0, real})
                                    .coluna("VEN_CONTROLE_CX", &V::VEN_CONTROLE_CX, {}, oculto)
                                    .coluna("VEN_NFCE_AMBIENTE", &V::VEN_NFCE_AMBIENTE, {}, oculto)
                                    .coluna("VEN_NFCE_CHAVE", &V::VEN_NFCE_CHAVE, {}, {"Chave", 44})
                                    .coluna("VEN_NFCE_PROTOCOLO", &V::VEN_NFCE_PROTOCOLO, {}, {"Protocolo", 17})
                                    .coluna("VEN_NFCE_RECIBO", &V::VEN_NFCE_RECIBO, {}, {"Recibo", 50})
                                    .coluna("VEN_NFCE_STATUS", &V::VEN_NFCE_STATUS, {}, {"Status Sefaz"})
                                    .coluna("VEN_NFCE_MSG", &V::VEN_NFCE_MSG, {}, {"Mensagem Sefaz", 350})
                                    .coluna("VEN_USUARIO", &V::VEN_USUARIO, {}, {"Usuario"})
                                    .coluna("VEN_CLIENTE", &V::VEN_CLIENTE, {}, {"Cliente"})
                                    .coluna("VEN_STATUS", &V::VEN_STATUS, {}, {"Status", 1})
                                    .coluna("VEN_MODELO", &V::VEN_MODELO, {}, {"Modelo"})
                                    .coluna("VEN_CPFCNPJ_CONSUMIDOR", &V::VEN_CPFCNPJ_CONSUMIDOR, {}, {"CPF/CNPJ", 25})
                                    .coluna("VEN_NFCE_NSU", &V::VEN_NFCE_NSU, {}, {"NSU"})
                                    .coluna("VEN_VENDEDOR", &V::VEN_VENDEDOR, {}, oculto)
                                    .coluna("VEN_DATA", &V::VEN_DATA, {}, {"Data"})
                                    .coluna("VEN_HORA", &V::VEN_HORA, {}, {"Hora"})
                                    .coluna("VEN_NFCE_CNF", &V::VEN_NFCE_CNF, {}, oculto);
  return c;
}

// ---- the sale ----

// A station that meets another one's update of the same rows (the order of a
// tab, say) runs its transaction again once the other commits
// (persistence::repetirEmConflito).

std::vector<TFormaPagto> venda_nfce::lerPagamentos(const std::string& consulta) {
  std::vector<TFormaPagto> linhas;
  TResultORM pagamentos = consultarSQL(consulta);
  if (!pagamentos.qryReturn) return linhas;
  TQuery& q = *pagamentos.qryReturn;
  std::vector<std::pair<int, TFormaPagto>> lidas;
  std::unordered_map<int, app::TModelFormaPagamento> formas;
  for (q.first(); !q.eof(); q.next()) {
    const int forma = q.fieldByName("VEN_PG_FORMA").asInteger();
    if (!formas.contains(forma)) formas.emplace(forma, app::TModelFormaPagamento(forma));
    TFormaPagto linha;
    linha.forma = formas.at(forma);
    linha.valor = emCentavos(q.fieldByName("VEN_PG_VALOR").asFloat());
    linha.autorizacaoDOC = q.fieldByName("VEN_PG_AUTORIZACAO").asString();
    lidas.emplace_back(q.fieldByName("VEN_PG_ID").asInteger(), std::move(linha));
  }
  std::stable_sort(lidas.begin(), lidas.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [id, linha] : lidas) linhas.push_back(std::move(linha));
  return linhas;
}

TModelVenda::TModelVenda() = default;

TModelVenda::~TModelVenda() {
  // An order left unfinished is free at once for the other stations.
  if (caixaQueFinaliza_ > 0 && VEN_STATUS != "F") soltarPedido(pedidoSeguro_, caixaQueFinaliza_);
}

TModelVenda::TModelVenda(int ACod) {
  TResultORM r = buscarPorChave(Classe(), ACod);
  if (!r.qryReturn || r.qryReturn->isEmpty()) {
    // No such sale: no lines and no payments (key 0 would pick up every
    // payment of a restaurant sale).
    VEN_TIPO = TTipoVenda::VAREJO;
    return;
  }
  _fillFromResult(r);
  nfceLida_ = nfceDe(*this);
  if (VEN_CONSUMO <= 0) {
    VEN_TIPO = TTipoVenda::VAREJO;
    TResultORM itens = getRelatorioItemVendas(VEN_ID);
    for (itens.qryReturn->first(); !itens.qryReturn->eof(); itens.qryReturn->next()) {
      TItemVendaVarejo item;
      item._fillFromResult(itens);
      // A line taken out of a sale still open was cancelled, its stock back.
      if (item.ITE_VEN_STATUS == 1 && VEN_STATUS != "C") continue;
      LISTA_PRODUTOS.push_back(std::move(item));
    }
    itensGravados_ = !LISTA_PRODUTOS.empty();
  } else {
    VEN_TIPO = TTipoVenda::CONSUMO;
    consumoProprio_ = std::make_unique<TModelConsumo>(VEN_CONSUMO);
    CONSUMO = consumoProprio_.get();
  }
  carregarPagamentos();
}

bool TModelVenda::carregarPagamentos() {
  // Key 0 would pick up every payment stored with no sale or order number.
  if (chaveDosPagamentos() <= 0) return false;
  LISTA_FORMAS_PGTO = pagamentosGravados();
  return true;
}

int TModelVenda::chaveDosPagamentos() const {
  if (VEN_TIPO == TTipoVenda::VAREJO) return VEN_ID;
  return pedido() > 0 ? pedido() : VEN_CONSUMO;
}

std::unique_ptr<TModelVenda> TModelVenda::abrirVenda(TTipoVenda tipo, int nCX) {
  auto venda = std::make_unique<TModelVenda>();
  venda->FPagaTaxaServico = true;
  if (existeVendaAberta(nCX)) cancelarVendasPendentes(nCX, 0);
  venda->VEN_TIPO = tipo;
  venda->VEN_CAIXA = nCX;
  venda->VEN_STATUS = "A";
  return venda;
}

std::unique_ptr<TModelVenda> TModelVenda::abrirVendaConsumo(int conId, int nCX) {
  // The order is held before anything is read, moved or cancelled for it: a
  // station that comes second is told which station is finishing it before
  // it takes any money.
  bool seguro = false;
  if (conId > 0) {
    const std::string recusa = segurarPedido(conId, nCX);
    if (!recusa.empty() && pedidoEmOutroCaixa(conId, nCX)) throw EPedidoEmOutroCaixa(recusa);
    // Finished, cancelled or transferred since the map was read: said at
    // once, and no sale is opened for it.
    if (!recusa.empty()) throw EPedidoNaoAberto(recusa);
    seguro = true;
  }
  struct Soltar {
    int consumo, caixa;
    bool ativo;
    ~Soltar() {
      if (ativo) soltarPedido(consumo, caixa);
    }
  } soltar{conId, nCX, seguro};
  std::unique_ptr<TModelVenda> venda = abrirVendaDoPedido(conId, nCX);
  if (conId > 0) {
    venda->caixaQueFinaliza_ = nCX;
    venda->pedidoSeguro_ = conId;
  }
  soltar.ativo = false;
  return venda;
}

std::unique_ptr<TModelVenda> TModelVenda::abrirVendaDoPedido(int conId, int nCX) {
  int aberta = 0;
  if (conId > 0) {
    TResultORM r = consultarSQL(sql::vendasAbertasDoPedido(conId));
    if (r.qryReturn && !r.qryReturn->isEmpty()) aberta = r.qryReturn->fieldByName("VEN_ID").asInteger();
  }
  if (aberta == 0) {
    // Money another station took for the order before it stopped, with no
    // sale stored yet, counts here: said, with who took it.
    if (conId > 0) {
      TResultORM r = consultarSQL(sql::pagamentosDoPedidoPorCaixa(conId));
      std::vector<std::string> linhas;
      for (TQuery* q = r.qryReturn.get(); q && !q->eof(); q->next()) {
        const std::string caixa =
            nomeDoCaixa(q->fieldByName("NOMECX").asString(), q->fieldByName("VEN_PG_CAIXA").asInteger());
        linhas.push_back(FormatFloat("R$ #,##0.00", emCentavos(q->fieldByName("VEN_PG_VALOR").asFloat())) + " (" +
                         q->fieldByName("PGTO_NOME").asString() +
                         (caixa.empty() ? std::string(")") : ", caixa " + caixa + ")"));
      }
      if (!linhas.empty()) {
        app::avisar("O pedido " + std::to_string(conId) + " já tem pagamentos recebidos antes: " + listaComE(linhas) +
                    ". Eles contam neste pagamento: confira o que falta pagar.");
      }
    }
    return abrirVenda(TTipoVenda::CONSUMO, nCX);
  }
  cancelarVendasPendentes(nCX, aberta);
  auto venda = std::make_unique<TModelVenda>(aberta);
  venda->VEN_TIPO = TTipoVenda::CONSUMO;
  // A service charge waived before stays waived; one charged is worked out
  // again over the order's items as they are now.
  venda->FPagaTaxaServico = venda->VEN_ACRES > 0;
  // An NFC-e number belongs to the series of the station that took it. A sale
  // without one becomes this station's at once, on its row too: the station
  // it leaves would otherwise drop it as its own pending sale while it is
  // being paid here.
  // The move names the station and the missing number it read: a sale
  // numbered meanwhile keeps its station, and its number its series.
  const int caixaAnterior = venda->VEN_CAIXA;
  if (venda->VEN_NFCE_NSU == 0 && venda->VEN_CAIXA != nCX) {
    const bool passou = repetirEmConflito([&] {
      bool r = false;
      emTransacao([&] { r = executarSQL(sql::passaVendaAbertaAoCaixa(aberta, nCX, caixaAnterior)); });
      return r;
    });
    if (passou) venda->VEN_CAIXA = nCX;
  }
  // Money another station took for the sale goes on counting here, and only
  // one station finishes the sale (the guarded write): said, never done
  // unseen, since that station's cashier may still have it on screen.
  if (caixaAnterior != nCX && !venda->LISTA_FORMAS_PGTO.empty()) {
    const std::string nome = nomeDoCaixa(app::TModelCaixa(caixaAnterior).NOMECX, caixaAnterior);
    app::avisar("A venda " + std::to_string(aberta) + " do pedido " + std::to_string(conId) + " estava no caixa " +
                nome + ", com " + textoPagamentos(venda->LISTA_FORMAS_PGTO) +
                " já pagos, e segue neste caixa: esses pagamentos contam aqui, e só um dos caixas a finaliza.");
  }
  return venda;
}

int TModelVenda::pedido() const { return CONSUMO ? CONSUMO->CON_ID : VEN_CONSUMO; }

// ---- items and money ----

bool TModelVenda::venderItemVarejo(int codProd, const std::string& nomeProd, double qtdVenda, double vlorUnitario) {
  if (VEN_TIPO == TTipoVenda::CONSUMO) throw std::runtime_error("Venda não é VAREJO.");
  recusarSeNFCeEnviada();
  TItemVendaVarejo item;
  item.ITE_PROD_FK = codProd;
  item.ITE_PROD_NOME = nomeProd;
  item.ITE_VEN_QTD = qtdVenda;
  item.ITE_VEN_PRECO = vlorUnitario;
  LISTA_PRODUTOS.push_back(std::move(item));
  totalizarVenda();
  return true;
}

bool TModelVenda::cancelarItemVarejo(int codPRod) {
  recusarSeNFCeEnviada();
  const auto it = std::find_if(LISTA_PRODUTOS.begin(), LISTA_PRODUTOS.end(),
                               [&](const TItemVendaVarejo& i) { return i.ITE_PROD_FK == codPRod; });
  if (it != LISTA_PRODUTOS.end()) LISTA_PRODUTOS.erase(it);
  totalizarVenda();
  return true;
}

void TModelVenda::venderItemConsumo() { totalizarVenda(); }

int TModelVenda::getQTDItensVarejo() const { return static_cast<int>(LISTA_PRODUTOS.size()); }

void TModelVenda::totalizarVenda() {
  // The totals that left with the document stay (a retail sale read from
  // its row has no lines to total while it awaits).
  if (!recusaPorNFCeEnviada().empty()) return;
  // Each line in cents, as its ticket and its NFC-e item show it; the sums
  // of cents are rounded again only to drop the binary remainder.
  double soma = 0;
  if (VEN_TIPO == TTipoVenda::VAREJO) {
    for (const auto& item : LISTA_PRODUTOS) soma += valorDaLinha(item.ITE_VEN_QTD, item.ITE_VEN_PRECO);
  } else if (CONSUMO) {
    for (const auto& item : CONSUMO->ITENS_CONSUMO) soma += valorDaLinha(item->ITE_CON_QTD, item->ITE_CON_PRECO);
  }
  VEN_SUBTOTAL = emCentavos(soma);
  if (VEN_TIPO == TTipoVenda::CONSUMO) {
    const double taxa = app::TControllerBrivel::GetInstance().getTaxaServico();
    if (taxa > 0) {
      if (!FPagaTaxaServico)
        VEN_ACRES = 0;
      else if (!(CONSUMO && CONSUMO->modoBALCAO))
        VEN_ACRES = emCentavos(VEN_SUBTOTAL * (taxa / 100));
    }
  }
  VEN_TOTAL = emCentavos(VEN_SUBTOTAL - VEN_DESC + VEN_ACRES);
  VEN_VALOR_NF = emCentavos(VEN_TOTAL + VEN_TOT_ICMSST);
}

bool TModelVenda::setDesconto(double valor) {
  recusarSeNFCeEnviada();
  valor = emCentavos(valor);
  const double falta = retornaTotalPagar();
  if (falta <= 0 || falta <= valor) return false;
  VEN_DESC += valor;
  totalizarVenda();
  return true;
}

bool TModelVenda::setAcrescimo(double valor) {
  recusarSeNFCeEnviada();
  valor = emCentavos(valor);
  if (retornaTotalPagar() <= valor) return false;
  VEN_ACRES += valor;
  totalizarVenda();
  return true;
}

void TModelVenda::cancelarDescAcres() {
  recusarSeNFCeEnviada();
  VEN_DESC = 0;
  VEN_ACRES = 0;
  totalizarVenda();
}

void TModelVenda::abonaTaxaServico() {
  recusarSeNFCeEnviada();
  FPagaTaxaServico = false;
}

std::string TModelVenda::mudarTotal(const std::function<void()>& mudanca) {
  // Another station's payments count as this screen's do.
  carregarPagamentos();
  const double desconto = VEN_DESC, acrescimo = VEN_ACRES;
  const bool taxa = FPagaTaxaServico;
  mudanca();
  totalizarVenda();
  double semTroco = 0;
  std::vector<TFormaPagto> cartoes;
  for (const TFormaPagto& p : LISTA_FORMAS_PGTO)
    if (p.forma.PGTO_ESPECIE_NFCE != 0 && p.valor > 0) {
      semTroco = emCentavos(semTroco + p.valor);
      cartoes.push_back(p);
    }
  if (semTroco <= VEN_TOTAL) return "";
  const double total = VEN_TOTAL;
  VEN_DESC = desconto;
  VEN_ACRES = acrescimo;
  FPagaTaxaServico = taxa;
  totalizarVenda();
  return "Forma de pagamento não permite troco! O total passaria a " + FormatFloat("R$ #,##0.00", total) +
         ", abaixo do que já foi pago em forma que não dá troco (" + textoPagamentos(cartoes) +
         "): a diferença sairia da gaveta como troco. Nada foi alterado. Remova antes esse pagamento (Remover "
         "Pagamento), faça a alteração e receba-o de novo com o valor que falta.";
}

void TModelVenda::setVendedor(const app::TModelVendedor& AVendedor) {
  FVENDEDOR = AVendedor;
  VEN_VENDEDOR = AVendedor.VENDEDOR_ID;
}

std::string TModelVenda::getVendedor() const { return FVENDEDOR ? "Vendedor: " + FVENDEDOR->VENDEDOR_NOME : ""; }

bool TModelVenda::addPagamento(const TFormaPagto& forma) {
  recusarSeNFCeEnviada();
  LISTA_FORMAS_PGTO.push_back(forma);
  LISTA_FORMAS_PGTO.back().valor = emCentavos(forma.valor);
  return true;
}

void TModelVenda::limparListaPagamentos() { LISTA_FORMAS_PGTO.clear(); }

double TModelVenda::retornaTotalPagar() const {
  double pago = 0;
  for (const auto& linha : LISTA_FORMAS_PGTO) pago += linha.valor;
  // Money paid beyond the total is change, never a negative amount due.
  return std::max(0.0, emCentavos(VEN_TOTAL - pago));
}

bool TModelVenda::verificaPagamentos() const { return retornaTotalPagar() <= 0; }

double TModelVenda::getTotalPago() const {
  TResultORM r =
      consultarSQL(VEN_TIPO == TTipoVenda::VAREJO ? sql::totalPagoVenda(VEN_ID) : sql::totalPagoConsumo(pedido()));
  if (!r.qryReturn || r.qryReturn->isEmpty()) return 0;
  const TField& total = r.qryReturn->fieldByName("TOT");
  return total.isNull() ? 0 : emCentavos(total.asFloat());
}

double TModelVenda::getTroco() const { return emCentavos(getTotalPago() - VEN_TOTAL); }

double TModelVenda::trocoDosPagamentos() const {
  double pago = 0;
  for (const auto& linha : LISTA_FORMAS_PGTO) pago += linha.valor;
  return std::max(0.0, emCentavos(pago - VEN_TOTAL));
}

// ---- the station's open sale ----

std::unique_ptr<TModelVenda> TModelVenda::vendaDeixadaParaOCaixa(int nCX) {
  TResultORM r = consultarSQL(sql::vendaDeixadaParaOCaixa(nCX));
  if (!r.qryReturn || r.qryReturn->isEmpty()) return nullptr;
  return std::make_unique<TModelVenda>(r.qryReturn->fieldByName("VEN_ID").asInteger());
}

bool TModelVenda::deixarParaAberturaDoCaixa() {
  if (VEN_TIPO != TTipoVenda::VAREJO || VEN_STATUS != "A" || LISTA_PRODUTOS.empty()) return false;
  if (VEN_ID <= 0 && !preFinalizaVenda(VEN_CAIXA)) return false;
  // Its stored lines are what keeps it from the next sale's clean-up and
  // bring it back whole, after a restart too.
  if (!saveItensVendaVarejo()) return false;
  itensGravados_ = true;
  return true;
}

std::unique_ptr<TModelVenda> TModelVenda::vendaAguardandoCorrecao(int nCX) {
  TResultORM r = consultarSQL(sql::vendaAguardandoCorrecao(nCX));
  if (!r.qryReturn || r.qryReturn->isEmpty()) return nullptr;
  auto venda = std::make_unique<TModelVenda>(r.qryReturn->fieldByName("VEN_ID").asInteger());
  if (!venda->nfceAguardandoCorrecao()) return nullptr;
  return venda;
}

bool TModelVenda::existeVendaAberta(int numCAIXA) {
  TResultORM r = consultarSQL(sql::vendaAberta(numCAIXA));
  return r.qryReturn && !r.qryReturn->isEmpty();
}

int TModelVenda::getIDVendaAberta(int numCX) {
  TResultORM r = consultarSQL(sql::vendaAberta(numCX));
  if (!r.qryReturn || r.qryReturn->isEmpty()) return 0;
  return r.qryReturn->fieldByName("VEN_ID").asInteger();
}

// ---- storing, finishing, cancelling ----

void TModelVenda::copiarColunas(const TModelVenda& de, TModelVenda& para) {
  for (const auto& p : Classe().propriedades())
    if (p.mapeada) p.escrever(para, p.ler(de));
}

bool TModelVenda::preFinalizaVenda(int) {
  if (!recusaPorNFCeEnviada().empty()) return VEN_ID != 0;
  try {
    const TDateTime agora = Now();
    VEN_DATA = DateOf(agora);
    VEN_HORA = TimeOf(agora);
    const TControllerCalculoTributacao calculo;
    TTributosTotais t;
    if (VEN_TIPO == TTipoVenda::CONSUMO) {
      if (CONSUMO) {
        VEN_CONSUMO = CONSUMO->CON_ID;
        t = calculo.getCalculaTotais(CONSUMO->ITENS_CONSUMO);
      }
    } else {
      t = calculo.getCalculaTotais(LISTA_PRODUTOS);
    }
    VEN_BC_ICMS = t.vBC;
    VEN_TOT_ICMS = t.vICMS;
    VEN_BC_ICMSST = t.vBCST;
    VEN_TOT_ICMSST = t.vST;
    VEN_PIS = t.vPIS;
    VEN_COFINS = t.vCOFINS;
    VEN_VALOR_NF = t.vNF;
    if (VEN_ID != 0) return true;

    TModelControleCaixa sessao;
    const int controle = sessao.isCaixaAberto() ? sessao.CONT_ID : 0;
    TModelVenda linha;
    copiarColunas(*this, linha);
    linha.VEN_CONTROLE_CX = controle;
    linha.VEN_STATUS = "A";
    int id = 0;
    emTransacao([&] { id = linha._insert2_0(); });
    if (id <= 0) return false;
    nfceLida_ = nfceDe(linha);
    VEN_CONTROLE_CX = controle;
    VEN_STATUS = "A";
    VEN_ID = id;
    return true;
  } catch (const persistence::EConexaoPerdida&) {
    throw;  // said to the cashier, who repeats the step once the server answers
  } catch (...) {
    return false;
  }
}

std::vector<TItemVendaVarejo> TModelVenda::gravarItensVarejo(int venId, int& gravacao) const {
  const TControllerCalculoTributacao calculo;
  const TDateTime hoje = Date();
  // A product sold on several lines is dated once. The line's tax values come
  // from the company's regime alone (zeros in every regime), so the product is
  // passed by its key: reading its row and its five rule rows for each line
  // would cost most of the finish and change nothing stored.
  std::unordered_map<int, app::TModelProduto> produtos;
  std::vector<TItemVendaVarejo> gravados;
  gravados.reserve(LISTA_PRODUTOS.size());
  // Each statement is built once per finish and only its values change from
  // line to line.
  // A sale that waited open for a correction has its lines stored already:
  // they stay, and one taken out since is cancelled (its stock comes back).
  if (itensGravados_) {
    std::vector<int> tirados;
    TResultORM r = consultarSQL(sql::itensAtivosDaVenda(venId));
    if (r.qryReturn)
      for (r.qryReturn->first(); !r.qryReturn->eof(); r.qryReturn->next()) {
        const int id = r.qryReturn->fieldByName("ITE_VEN_ID").asInteger();
        if (std::none_of(LISTA_PRODUTOS.begin(), LISTA_PRODUTOS.end(),
                         [id](const TItemVendaVarejo& i) { return i.ITE_VEN_ID == id; }))
          tirados.push_back(id);
      }
    for (int id : tirados) {
      pausarVenda(TPontoVenda::antesDeGravar, gravacao++);
      executarSQL(sql::cancelaItemVenda(id));
    }
  }
  TInsercaoPreparada insercao(TItemVendaVarejo::Classe());
  TComandoPreparado dataVenda(TSqlComando::deTexto(sql::dataUltimaVenda()));
  dataVenda.definir("PROD_DT_ULT_VENDA", TParamValue::data(hoje));
  for (const auto& item : LISTA_PRODUTOS) {
    if (item.ITE_VEN_ID > 0 && item.ITE_VEN_FK == venId) {
      gravados.push_back(item);
      continue;
    }
    const bool primeiraVez = !produtos.contains(item.ITE_PROD_FK);
    app::TModelProduto& produto = produtos[item.ITE_PROD_FK];
    produto.PROD_ID = item.ITE_PROD_FK;
    const TTributosItens t = calculo.getCalculaItem(produto, item.ITE_VEN_QTD);
    TItemVendaVarejo linha = item;
    linha.ITE_BC_ICMS = t.BaseICMS;
    linha.ITE_ALIQ_ICMS = t.AliqICMS;
    linha.ITE_TOT_ICMS = t.TotalICMS;
    linha.ITE_BC_ICMSST = t.BaseICMSST;
    linha.ITE_MVA_ST = t.MVA_ICMSST;
    linha.ITE_ALIQ_ICMSST = t.AliqICMSST;
    linha.ITE_TOT_ICMSST = t.TotalICMSST;
    linha.ITE_VEN_FK = venId;
    pausarVenda(TPontoVenda::antesDeGravar, gravacao++);
    linha.ITE_VEN_ID = insercao.inserir(linha);
    if (primeiraVez) {
      pausarVenda(TPontoVenda::antesDeGravar, gravacao++);
      dataVenda.definir("PROD_ID", TParamValue::inteiro(item.ITE_PROD_FK)).executar();
    }
    gravados.push_back(std::move(linha));
  }
  return gravados;
}

bool TModelVenda::saveItensVendaVarejo() {
  try {
    std::vector<TItemVendaVarejo> gravados;
    emTransacao([&] {
      int gravacao = 0;
      gravados = gravarItensVarejo(VEN_ID, gravacao);
      pausarVenda(TPontoVenda::antesDoCommit);
    });
    LISTA_PRODUTOS = std::move(gravados);
    return true;
  } catch (const persistence::EConexaoPerdida&) {
    throw;
  } catch (...) {
    return false;
  }
}

void TModelVenda::gravar(bool finalizar, int esperaBloqueio) {
  const bool finaliza = finalizar && VEN_STATUS != "F";
  // A retail sale that waits open for a correction keeps its lines on the
  // database, so that it is found whole after a restart.
  const bool guardaItens =
      VEN_TIPO == TTipoVenda::VAREJO && (finaliza || (isNFCeAguardandoCorrecao(VEN_NFCE_STATUS) && VEN_STATUS == "A"));
  const int consumo = VEN_TIPO == TTipoVenda::CONSUMO ? pedido() : 0;
  TModelVenda linha;
  std::vector<TItemVendaVarejo> itens;
  bool pedidoFechado = false;
  TDateTime agora = 0;
  repetirEmConflito([&] {
    copiarColunas(*this, linha);
    pedidoFechado = false;
    agora = Now();
    emTransacao([&] {
      int gravacao = 0;
      if (finaliza) {
        // A sale finished without being stored first is dated as it finishes.
        if (linha.VEN_DATA.valor == 0) {
          linha.VEN_DATA = DateOf(agora);
          linha.VEN_HORA = TimeOf(agora);
        }
        // A cancelled sale never comes back. The row's own status is checked
        // by its guarded write below.
        if (VEN_STATUS == "C") throw std::runtime_error(textoVendaCancelada(VEN_ID));
        if (consumo > 0) {
          const TDateTime dia = DateOf(agora);
          pausarVenda(TPontoVenda::antesDeGravar, gravacao++);
          // An order closes into one sale, and only while it is open: one
          // another station cancelled, or closed into another sale, takes no
          // finish. The write names the open status, so checking costs no read.
          pedidoFechado = executarSQL(
              sql::encerraConsumoDoCaixa(consumo, caixaQueFinaliza_),
              {{"CON_DATA_FECHA", TParamValue::data(dia)}, {"CON_HORA_FECHA", TParamValue::hora(agora - dia)}});
          if (!pedidoFechado) throw std::runtime_error(porquePedidoNaoFecha(consumo));
        }
        // The session is taken as a payment takes it, its row locked until
        // this commits: a closing under way is waited for and the register
        // then found closed, and one that comes later waits and counts this
        // sale. A finish no closing counts is never stored.
        TModelControleCaixa sessao;
        if (!sessao.isCaixaAberto() || !travarSessaoAberta(sessao.CONT_ID))
          throw std::runtime_error(textoCaixaFechado());
        linha.VEN_CONTROLE_CX = sessao.CONT_ID;
        linha.VEN_STATUS = "F";
      }
      pausarVenda(TPontoVenda::antesDeGravar, gravacao++);
      if (finaliza && linha.VEN_ID < 1) {
        linha.VEN_ID = linha._insert2_0();
      } else {
        atualizarSeNaoMudou(linha, finaliza);
      }
      if (guardaItens) itens = gravarItensVarejo(linha.VEN_ID, gravacao);
      pausarVenda(TPontoVenda::antesDoCommit);
    }, esperaBloqueio);
    return true;
  });
  copiarColunas(linha, *this);
  nfceLida_ = nfceDe(linha);
  if (guardaItens) {
    LISTA_PRODUTOS = std::move(itens);
    itensGravados_ = true;
  }
  if (pedidoFechado && CONSUMO) {
    CONSUMO->CON_DATA_FECHA = DateOf(agora);
    CONSUMO->CON_HORA_FECHA = agora - DateOf(agora);
    CONSUMO->CON_STATUS = "F";
  }
}

void TModelVenda::atualizarSeNaoMudou(TModelVenda& linha, bool finaliza) const {
  // Every column as memory holds it, but only over the row as this object
  // read or last wrote it: its status and station, and the NFC-e it held
  // (status, key, protocol), so a stale copy never writes its NFC-e over
  // another station's: the guard costs the write no read.
  TUpdateGuardado update(linha);
  update.lido("VEN_STATUS", TParamValue::texto(VEN_STATUS))
      .lido("VEN_CAIXA", TParamValue::inteiro(VEN_CAIXA))
      .lido("VEN_NFCE_STATUS", TParamValue::inteiro(nfceLida_.status))
      .lido("VEN_NFCE_CHAVE", TParamValue::texto(nfceLida_.chave))
      .lido("VEN_NFCE_PROTOCOLO", TParamValue::texto(nfceLida_.protocolo));
  if (update.executar().linhasAfetadas > 0) return;
  // A row another station finished, cancelled or took over is never written
  // over: that would undo or repeat its work.
  if (const std::string mudanca = mudancaDaLinha(); !mudanca.empty()) throw ELinhaMudou(mudanca);
  // A row that is gone takes nothing: what was to be stored is said.
  if (linha.VEN_ID > 0) {
    TResultORM r = consultarSQL(sql::situacaoDaVenda(linha.VEN_ID));
    if (!r.qryReturn || r.qryReturn->isEmpty())
      throw std::runtime_error("A venda " + std::to_string(linha.VEN_ID) +
                               " não existe mais no banco de dados: nada dela foi gravado (NFC-e com status " +
                               std::to_string(linha.VEN_NFCE_STATUS) + ", chave " +
                               (trim(linha.VEN_NFCE_CHAVE).empty() ? std::string("nenhuma") : trim(linha.VEN_NFCE_CHAVE)) +
                               ").");
  }
  if (!finaliza) return;
  // Lines and a closed order under a row that is not there would be a
  // finished sale no one can see.
  throw std::runtime_error("Venda " + std::to_string(linha.VEN_ID) + " não encontrada.");
}

bool TModelVenda::finalizarVenda() {
  motivoDaRecusa_.clear();
  if (VEN_STATUS == "F") return true;
  // Finished only with the document that left, once the authority says it
  // holds it authorised: never as another sale, nor with other content.
  if (std::string recusa = recusaPorNFCeEnviada(); !recusa.empty()) {
    motivoDaRecusa_ = "A venda não foi finalizada: " + recusa;
    return false;
  }
  if (nfceAutorizada()) {
    if (std::string diferenca = diferencaDoDocumento(); !diferenca.empty()) {
      motivoDaRecusa_ = std::move(diferenca);
      return false;
    }
  }
  try {
    gravar(true);
  } catch (const std::exception& e) {
    motivoDaRecusa_ = "A venda não foi finalizada: " + std::string(e.what());
    // The authorised NFC-e whose answer could not be stored is named, with
    // its key, whatever stopped the finish.
    if (desfecho_.autorizada() && !desfecho_.gravado && nfceAutorizada())
      motivoDaRecusa_ += "\n" + textoAutorizadaNaoGravada(*this, "");
    return false;
  } catch (...) {
    motivoDaRecusa_ = "A venda não foi finalizada: erro desconhecido.";
    return false;
  }
  imprimirDANFCeDevido(nullptr);
  return true;
}

std::vector<TFormaPagto> TModelVenda::pagamentosGravados() const {
  const int chave = chaveDosPagamentos();
  if (chave <= 0) return {};
  return lerPagamentos(VEN_TIPO == TTipoVenda::VAREJO ? sql::pagamentosVenda(chave) : sql::pagamentosConsumo(chave));
}

std::vector<TFormaPagto> TModelVenda::pagamentosSemTroco() const {
  std::vector<TFormaPagto> linhas = pagamentosGravados();
  double pago = 0;
  for (const TFormaPagto& l : linhas) pago += l.valor;
  double troco = std::max(0.0, emCentavos(pago - VEN_TOTAL));
  for (const bool dinheiro : {true, false})
    for (auto it = linhas.rbegin(); it != linhas.rend() && troco > 0; ++it) {
      if ((it->forma.PGTO_ESPECIE_NFCE == 0) != dinheiro) continue;
      const double tirado = std::min(troco, std::max(0.0, it->valor));
      it->valor = emCentavos(it->valor - tirado);
      troco = emCentavos(troco - tirado);
    }
  std::erase_if(linhas, [](const TFormaPagto& l) { return l.valor <= 0; });
  return linhas;
}

std::string TModelVenda::recusaNFCe() const { return impedimentoDeFinalizar(": esta venda não emite outra NFC-e."); }

std::string TModelVenda::mudancaDaLinha() const {
  if (VEN_ID <= 0) return "";
  TResultORM r = consultarSQL(sql::situacaoDaVenda(VEN_ID));
  if (!r.qryReturn || r.qryReturn->isEmpty()) return "";
  TQuery& q = *r.qryReturn;
  const std::string status = q.fieldByName("VEN_STATUS").asString();
  const int caixa = q.fieldByName("VEN_CAIXA").asInteger();
  const std::string nomeCaixa = caixa != VEN_CAIXA ? nomeDoCaixa(q.fieldByName("NOMECX").asString(), caixa) : "";
  if (status == VEN_STATUS) {
    // Another station went on with the open sale and took it over (it had no
    // NFC-e number to keep this station's series): it is being paid there.
    if (status == "A" && caixa != VEN_CAIXA)
      return "A venda " + std::to_string(VEN_ID) + " passou para o caixa " + nomeCaixa +
             ", que a está finalizando: este caixa não grava nem envia nada desta venda.";
    // Another station stored an NFC-e answer (a send or a consultation of its
    // own) since this object read the row.
    const TNFCeLida naLinha{q.fieldByName("VEN_NFCE_STATUS").asInteger(), q.fieldByName("VEN_NFCE_CHAVE").asString(),
                            q.fieldByName("VEN_NFCE_PROTOCOLO").asString()};
    if (naLinha.status != nfceLida_.status || trim(naLinha.chave) != trim(nfceLida_.chave) ||
        trim(naLinha.protocolo) != trim(nfceLida_.protocolo))
      return textoNFCeMudou(VEN_ID, naLinha.status, trim(naLinha.chave), trim(naLinha.protocolo));
    return "";
  }
  if (status == "C") return textoVendaCancelada(VEN_ID);
  if (status != "F") return "";
  // A row that keeps this object's station was finished by another one that
  // went on with it (the NFC-e number stays in the series it was taken from).
  const bool fiscal = q.fieldByName("VEN_NFCE_AMBIENTE").asInteger() == 1;
  return textoVendaFinalizadaEmOutroCaixa(VEN_ID, nomeCaixa, q.fieldByName("VEN_NFCE_NSU").asInteger(),
                                          fiscal ? q.fieldByName("VEN_NFCE_CHAVE").asString() : "");
}

std::string TModelVenda::impedimentoDeFinalizar(const std::string& fimPedido) const {
  if (VEN_STATUS == "C") return textoVendaCancelada(VEN_ID);
  if (std::string mudanca = mudancaDaLinha(); !mudanca.empty()) return mudanca;
  return impedimentoDoPedido(fimPedido);
}

std::string TModelVenda::impedimentoDoPedido(const std::string& fimPedido) const {
  const int consumo = VEN_TIPO == TTipoVenda::CONSUMO ? pedido() : 0;
  if (consumo <= 0) return "";
  // A finished sale closed its order itself (the finish closes the order only
  // while open, in the same transaction): the closed order is its own doing,
  // and its NFC-e (issued in contingency, say) is consulted and sent as any
  // other. Only a second sale of the order is stopped here.
  if (VEN_STATUS == "F") return "";
  TResultORM r = consultarSQL(sql::situacaoDoPedido(consumo, VEN_ID));
  if (!r.qryReturn || r.qryReturn->isEmpty()) return "";
  TQuery& q = *r.qryReturn;
  const std::string numero = std::to_string(consumo);
  if (!q.fieldByName("VEN_ID").isNull()) {
    const std::string nomeCaixa =
        nomeDoCaixa(q.fieldByName("NOMECX").asString(), q.fieldByName("VEN_CAIXA").asInteger());
    const bool fiscal = q.fieldByName("VEN_NFCE_AMBIENTE").asInteger() == 1;
    return "O pedido " + numero + " já foi finalizado na venda " + q.fieldByName("VEN_ID").asString() + " " +
           ondeFoiFinalizada(nomeCaixa, q.fieldByName("VEN_NFCE_NSU").asInteger(),
                             fiscal ? q.fieldByName("VEN_NFCE_CHAVE").asString() : "") +
           fimPedido;
  }
  const std::string status = q.fieldByName("CON_STATUS").asString();
  if (status == "C") return "O pedido " + numero + " foi cancelado" + fimPedido;
  if (status == "T") return "O pedido " + numero + " foi transferido para outra mesa" + fimPedido;
  if (status == "F") return "O pedido " + numero + " já foi encerrado" + fimPedido;
  return "";
}

namespace {
// An order's items as the sale totals them: product, price and quantity of
// each row, in one order whatever the query's.
std::vector<std::tuple<int, double, double>> itensComparaveis(const TListaItensConsumo& itens) {
  std::vector<std::tuple<int, double, double>> r;
  r.reserve(itens.size());
  for (const auto& i : itens) r.emplace_back(i->ITE_PROD_FK, emCentavos(i->ITE_CON_PRECO), i->ITE_CON_QTD);
  std::sort(r.begin(), r.end());
  return r;
}
}  // namespace

std::string TModelVenda::recarregarItensDoPedido() {
  if (VEN_TIPO != TTipoVenda::CONSUMO || VEN_STATUS == "F" || !CONSUMO || CONSUMO->CON_ID <= 0) return "";
  TListaItensConsumo gravados = TModelConsumo::getObjectListaItensConsumo(CONSUMO->CON_ID);
  if (itensComparaveis(gravados) == itensComparaveis(CONSUMO->ITENS_CONSUMO)) return "";
  const double antes = VEN_TOTAL;
  CONSUMO->ITENS_CONSUMO = std::move(gravados);
  totalizarVenda();
  return "Os itens do pedido " + std::to_string(CONSUMO->CON_ID) +
         " mudaram em outro caixa depois que este pagamento começou: o total era " +
         FormatFloat("R$ #,##0.00", antes) + " e agora é " + FormatFloat("R$ #,##0.00", VEN_TOTAL) + ".";
}

std::string TModelVenda::porquePedidoNaoFecha(int consumo) const {
  if (std::string mudanca = mudancaDaLinha(); !mudanca.empty()) return mudanca;
  if (std::string impedimento = impedimentoDoPedido("."); !impedimento.empty()) return impedimento;
  if (std::string outro = porqueOPedidoNaoESeu(consumo, caixaQueFinaliza_); !outro.empty()) return outro;
  return "O pedido " + std::to_string(consumo) + " não foi encontrado aberto.";
}

bool TModelVenda::pedidoCancelado() const {
  const int consumo = VEN_TIPO == TTipoVenda::CONSUMO ? pedido() : 0;
  if (consumo <= 0) return false;
  TResultORM r = consultarSQL(sql::situacaoDoPedido(consumo, VEN_ID));
  return r.qryReturn && !r.qryReturn->isEmpty() && r.qryReturn->fieldByName("CON_STATUS").asString() == "C";
}

std::string TModelVenda::impedimentoDoCaixa() const {
  TModelControleCaixa sessao;
  return sessao.isCaixaAberto() ? "" : textoCaixaFechado();
}

std::string TModelVenda::cancelarPedidoNaoPago(int pagamentosAqui) {
  const int consumo = VEN_TIPO == TTipoVenda::CONSUMO ? pedido() : 0;
  if (consumo <= 0) return "";
  bool cancelado = false;
  repetirEmConflito([&] {
    emTransacao([&] {
      cancelado = executarSQL(sql::cancelaConsumoSoDesteCaixa(consumo, VEN_ID, VEN_CAIXA, pagamentosAqui));
      if (cancelado) executarSQL(sql::cancelaItensConsumo(consumo));
    });
    return true;
  });
  if (cancelado) {
    if (CONSUMO && CONSUMO->CON_ID == consumo) CONSUMO->CON_STATUS = "C";
    return "";
  }
  // Left alone: say why, the order's state first.
  if (std::string impedimento = impedimentoDoPedido("."); !impedimento.empty()) return impedimento;
  const std::string numero = std::to_string(consumo);
  TResultORM r = consultarSQL(sql::quemMaisTemOPedido(consumo, VEN_ID, VEN_CAIXA));
  if (r.qryReturn && !r.qryReturn->isEmpty()) {
    TQuery& q = *r.qryReturn;
    return "O pedido " + numero + " continua aberto: a venda " + q.fieldByName("VEN_ID").asString() +
           " dele está no caixa " +
           nomeDoCaixa(q.fieldByName("NOMECX").asString(), q.fieldByName("VEN_CAIXA").asInteger()) +
           ", que a está finalizando.";
  }
  return "O pedido " + numero +
         " continua aberto: ele tem pagamentos que não foram recebidos nesta tela (em outro caixa ou antes), e "
         "cancelá-lo os deixaria sem venda.";
}

std::string TModelVenda::renovarPedido() {
  if (caixaQueFinaliza_ <= 0 || VEN_STATUS == "F") return "";
  return segurarPedido(pedidoSeguro_, caixaQueFinaliza_);
}

std::string TModelVenda::pedidoPerdido() const {
  const std::string porque = porqueOPedidoNaoESeu(pedidoSeguro_, caixaQueFinaliza_);
  return porque.empty() ? "O pedido " + std::to_string(pedidoSeguro_) + " não está mais com este caixa." : porque;
}

std::string TModelVenda::registrarPagamento(TModelVendasPagamento& pagamento) {
  const bool segura = caixaQueFinaliza_ > 0 && VEN_STATUS != "F";
  if (pagamento.VEN_PG_CAIXA <= 0) pagamento.VEN_PG_CAIXA = caixaQueFinaliza_ > 0 ? caixaQueFinaliza_ : VEN_CAIXA;
  if (std::string recusa = recusaPorNFCeEnviada(); !recusa.empty()) return recusa;
  bool seguro = true;
  bool sessaoAberta = true;
  std::string selada;
  repetirEmConflito([&] {
    emTransacao([&] {
      // The session open as the payment is stored, read in its transaction
      // as the finish reads it: after a closing at another station nothing
      // is stored (a payment of no session is counted by no closing).
      TModelControleCaixa sessao;
      sessaoAberta = sessao.isCaixaAberto();
      if (!sessaoAberta) return;
      pagamento.VEN_PG_CONTROLE_CX = sessao.CONT_ID;
      seguro = !segura || reservarPedido(pedidoSeguro_, caixaQueFinaliza_);
      if (!seguro) return;
      selada = recusaPorNFCeEnviadaNoBanco();
      if (!selada.empty()) return;
      // The session's row rewritten while open, just before the insert, so
      // that other payments wait on it only for this one's commit. A closing
      // that locked it first is waited for and then found closed; one that
      // comes after waits for this payment and counts it. Neither misses the
      // other.
      sessaoAberta = travarSessaoAberta(sessao.CONT_ID);
      if (!sessaoAberta) return;
      if (!pagamento._insert()) throw EDatabaseError("O pagamento não foi gravado.");
    });
    return true;
  });
  if (!sessaoAberta) return textoPagamentoSemCaixa();
  if (!selada.empty()) return selada;
  if (seguro) return "";
  return pedidoPerdido();
}

std::string TModelVenda::removerPagamentos(int forma, std::vector<TFormaPagto>& removidos) {
  removidos.clear();
  sessaoDoPagamentoDevolvido_ = sessaoDaDevolucao_ = 0;
  if (VEN_STATUS == "F") return "A venda " + std::to_string(VEN_ID) + " já foi finalizada: os pagamentos dela ficam.";
  if (VEN_STATUS == "C") return textoVendaCancelada(VEN_ID);
  // The document that left, or was issued offline, declares these payments.
  if (std::string recusa = recusaPorNFCeEnviada(); !recusa.empty()) return recusa;
  if (nfceAutorizada() || VEN_NFCE_STATUS == 711)
    return "A NFC-e desta venda já foi emitida com estes pagamentos: eles não são removidos.";
  const int consumo = VEN_TIPO == TTipoVenda::CONSUMO ? pedido() : 0;
  if (consumo <= 0 && VEN_ID <= 0) return "Nenhum pagamento desta venda foi gravado.";
  // An order transferred since is finished by no screen: what stayed on it
  // is handed back without its hold.
  const bool segura = caixaQueFinaliza_ > 0 && !(consumo > 0 && lerPosseDoPedido(consumo, 0).status == "T");
  bool seguro = true;
  int fechada = 0, devolucao = 0;
  std::string selada;
  repetirEmConflito([&] {
    removidos.clear();
    fechada = devolucao = 0;
    selada.clear();
    emTransacao([&] {
      seguro = !segura || reservarPedido(pedidoSeguro_, caixaQueFinaliza_);
      if (!seguro) return;
      selada = recusaPorNFCeEnviadaNoBanco();
      if (!selada.empty()) return;
      // The session open now, its row locked as a payment locks it: a
      // closing at this moment counts what this removes, or comes first and
      // leaves it to the next session.
      TModelControleCaixa sessao;
      const int aberta = sessao.isCaixaAberto() && travarSessaoAberta(sessao.CONT_ID) ? sessao.CONT_ID : 0;
      double deFechada = 0;
      bool algum = false;
      TResultORM r = consultarSQL(sql::pagamentosDaForma(VEN_ID, consumo, forma));
      for (TQuery* q = r.qryReturn.get(); q && !q->eof(); q->next()) {
        algum = true;
        const double v = emCentavos(q->fieldByName("VEN_PG_VALOR").asFloat());
        const int de =
            q->fieldByName("VEN_PG_CONTROLE_CX").isNull() ? 0 : q->fieldByName("VEN_PG_CONTROLE_CX").asInteger();
        // One taken with no session open counts in none until its sale
        // finishes; one of the open session, in its closing still to come.
        if (de > 0 && de != aberta) {
          deFechada = emCentavos(deFechada + v);
          fechada = std::max(fechada, de);
        }
      }
      if (!algum) return;
      // What a closed session counted leaves the open one's drawer, as the
      // money of a cancelled sale of an earlier session does. It is no
      // cancellation of this sale (the sale goes on), so it names none.
      if (deFechada > 0) {
        devolucao = devolverVendaDeCaixaFechado(0, deFechada, {{forma, deFechada}});
        if (devolucao == 0) return;
      }
      removidos = lerPagamentos(sql::pagamentosDaForma(VEN_ID, consumo, forma));
      executarSQL(sql::removePagamentosDaForma(VEN_ID, consumo, forma));
    });
    return true;
  });
  if (!seguro) {
    return pedidoPerdido();
  }
  if (!selada.empty()) return selada;
  if (fechada > 0 && devolucao == 0) return textoRemocaoSemCaixa(fechada);
  carregarPagamentos();
  if (removidos.empty() && consumo > 0 && lerPosseDoPedido(consumo, 0).status == "T")
    return porqueOPedidoNaoESeu(consumo, 0) +
           " Os pagamentos dele seguiram com ele: são devolvidos, se for o caso, na tela de pagamento daquela mesa.";
  if (removidos.empty()) return "Nenhum pagamento desta forma foi recebido nesta venda.";
  if (devolucao > 0) {
    sessaoDoPagamentoDevolvido_ = fechada;
    sessaoDaDevolucao_ = devolucao;
  }
  return "";
}

std::string textoVendaDeixadaParaOCaixa(const TModelVenda& venda) {
  const std::string numero = venda.VEN_ID > 0 ? " " + std::to_string(venda.VEN_ID) : std::string();
  return "O caixa está fechado (outro caixa pode tê-lo fechado). A venda" + numero +
         " fica aberta, com os itens e os pagamentos recebidos: abra o caixa, e ela volta quando a Venda Varejo for "
         "aberta de novo neste caixa. Sair?";
}

std::string textoVendaRetomadaComOCaixa(const TModelVenda& venda) {
  const std::string pagos = venda.LISTA_FORMAS_PGTO.empty()
                                ? std::string(", sem pagamentos recebidos")
                                : ", com os pagamentos recebidos (" + textoPagamentos(venda.LISTA_FORMAS_PGTO) + ")";
  return "A venda " + std::to_string(venda.VEN_ID) + " continua aberta" + pagos +
         ", porque o caixa foi fechado enquanto ela era feita. Finalize-a (F5); se o cliente desistiu, cancele-a "
         "(F6): os pagamentos são devolvidos.";
}

std::string textoRemocaoSemCaixa(int sessao) {
  return "Este pagamento foi recebido por um caixa anterior, já fechado (sessão " + std::to_string(sessao) +
         "), e contou no fechamento dele; nenhum caixa está aberto: o valor devolvido não entraria em nenhum "
         "fechamento. Abra o caixa e remova o pagamento novamente.";
}

std::string textoPagamentoRemovido(const std::vector<TFormaPagto>& removidos, int sessaoFechada, int caixaDaDevolucao) {
  const std::string devolva = "devolva ao cliente " + textoPagamentos(removidos) + ".";
  if (caixaDaDevolucao <= 0) return "Pagamento removido: " + devolva;
  return "Pagamento removido: ele foi recebido por um caixa anterior, já fechado (sessão " +
         std::to_string(sessaoFechada) +
         "), e contou no fechamento dele; a devolução conta no fechamento do caixa "
         "aberto (sessão " +
         std::to_string(caixaDaDevolucao) + "): " + devolva;
}

std::string textoPagamentoSemCaixa() {
  return "O caixa está fechado (outro caixa pode tê-lo fechado): um pagamento recebido agora não entraria em nenhum "
         "fechamento. Abra o caixa e receba o pagamento novamente.";
}

// ---- report queries ----

TResultORM TModelVenda::getRelatorioItemVendas(int codigoVenda) { return consultarSQL(sql::itensVenda(codigoVenda)); }

TResultORM TModelVenda::getRelatorioItemVendas(const TPeriodo& periodo) {
  return consultarSQL(sql::itensVendaPeriodo(periodo));
}

TResultORM TModelVenda::getRelatorioNFCe(const TPeriodo& periodo) { return consultarSQL(sql::relatorioNFCe(periodo)); }

TResultORM TModelVenda::getRelatorioVendas(const TPeriodo& periodo, TOrigem origemVenda, TVendaStatus venStatus,
                                           TFormaVenda forma) {
  return consultarSQL(sql::relatorioVendas(periodo, origemVenda, venStatus, forma));
}

TResultORM TModelVenda::getVendasVendedor(const TPeriodo& periodo, int ACodVend) {
  return consultarSQL(sql::vendasVendedor(periodo, ACodVend));
}

TResultORM TModelVenda::getVendasMesa(const TPeriodo& periodo, int ACodMesa) {
  return consultarSQL(sql::vendasMesa(periodo, ACodMesa));
}

TResultORM TModelVenda::getItemVendasMesa(const TPeriodo&, int) { return consultarSQL(sql::itensVendasMesa()); }

TResultORM getFormasPorVendaVarejo(int n) { return consultarSQL(sql::formasPorVendaVarejo(n)); }

}  // namespace talvora::sales
