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

namespace talvora::sales {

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
                                    .coluna("VEN_PG_AUTORIZACAO", &P::VEN_PG_AUTORIZACAO, {}, {"Codigo DOC", 20});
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

// ---- the fiscal integration's factory ----

namespace {

TFabricaControllerOrva& fabricaOrva() {
  static TFabricaControllerOrva fabrica;
  return fabrica;
}

}  // namespace

TFabricaControllerOrva SetFabricaControllerOrva(TFabricaControllerOrva fabrica) {
  TFabricaControllerOrva anterior = std::move(fabricaOrva());
  fabricaOrva() = std::move(fabrica);
  return anterior;
}

std::unique_ptr<TControllerOrva> novoControllerOrva() {
  std::unique_ptr<TControllerOrva> orva = fabricaOrva() ? fabricaOrva()() : nullptr;
  if (!orva) throw std::runtime_error("Integração fiscal não instalada.");
  return orva;
}

std::string textoPendenciasNFCe(const std::vector<std::string>& pendencias) {
  std::string texto = "A NFC-e não pode ser emitida. Falta configurar:";
  for (const std::string& p : pendencias) texto += "\n- " + p;
  return texto;
}

// ---- the sale ----

namespace {

// A station that meets another one's update of the same rows (the order of a
// tab, say) runs its transaction again once the other commits
// (persistence::repetirEmConflito).

// The NFC-e answers after which the sale counts as cancelled.
bool cancelamentoAceito(int status) { return isStatusNFCeCancelada(status); }

// "NFC-e nº 4 da venda 12 (chave …, protocolo …)".
std::string nomeDaNFCe(const TModelVenda& venda) {
  std::string texto = "NFC-e nº " + std::to_string(venda.VEN_NFCE_NSU) + " da venda " + std::to_string(venda.VEN_ID) +
                      " (chave " + trim(venda.VEN_NFCE_CHAVE);
  if (!trim(venda.VEN_NFCE_PROTOCOLO).empty()) texto += ", protocolo " + trim(venda.VEN_NFCE_PROTOCOLO);
  return texto + ")";
}

// The row changed elsewhere since this object read it: the text says how.
class ELinhaMudou : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a station is named to the cashier: its name, or its number when it has
// none (or its row is gone).
std::string nomeDoCaixa(const std::string& nome, int caixa) {
  return nome.empty() && caixa > 0 ? std::to_string(caixa) : nome;
}

// What VEN_NFCE_MSG keeps of a text: its first 300 characters, never a byte
// sequence cut inside one.
std::string mensagemSefaz(std::string_view texto) { return utf8Left(texto, 300); }

// The payment rows `consulta` reads (sql::pagamentosVenda,
// sql::pagamentosConsumo) as payment lines, in the order they were taken;
// each payment method is read once.
std::vector<TFormaPagto> lerPagamentos(const std::string& consulta) {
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

// Cancels the open sales station `nCX` left behind, but `manter` (0: none
// kept). Money a retail sale took is stored against that sale alone and would
// count in no closing once it is cancelled: the cashier is told which sale and
// what to hand back, and the message waits to be read. A restaurant sale's
// payments stay with its order, which stays open.
void cancelarVendasPendentes(int nCX, int manter) {
  TModelVenda::registrarNFCeGuardadas(nCX);
  // A sale whose NFC-e left without a stored answer is asked for first: the
  // authority may hold it authorised, and then the sale is finished with it,
  // never cancelled nor refunded. One still unanswered stays as it is (the
  // cancellation below leaves it out).
  std::string acertos;
  bool leitura = false;
  std::vector<int> enviadas;
  {
    TResultORM r = consultarSQL(sql::vendasAguardandoResposta(nCX, manter));
    if (r.qryReturn)
      for (r.qryReturn->first(); !r.qryReturn->eof(); r.qryReturn->next())
        enviadas.push_back(r.qryReturn->fieldByName("VEN_ID").asInteger());
  }
  for (int id : enviadas) {
    TModelVenda venda(id);
    const std::string chave = trim(venda.VEN_NFCE_CHAVE);
    const std::string motivo = venda.acertarNFCeEnviada(nullptr);
    if (!motivo.empty()) {
      acertos += "\n" + motivo;
      leitura = true;
    } else if (venda.VEN_STATUS == "F") {
      acertos += "\n" + textoFinalizadaPelaConsulta(venda);
      leitura = true;
    } else if (trim(venda.VEN_NFCE_CHAVE).empty()) {
      acertos += "\nA NFC-e nº " + std::to_string(venda.VEN_NFCE_NSU) + " da venda " + std::to_string(id) +
                 " (chave " + chave + ") não consta na SEFAZ (217): não foi emitida.";
    }
  }
  // A number a pending sale took and no document at the authority carries
  // is voided there before the sale is cancelled: left, it would be a gap in
  // the station's series, and a request that only hung could still be
  // authorised for a sale given up here.
  {
    std::vector<int> numeradas;
    TResultORM r = consultarSQL(sql::vendasPendentes(nCX, manter));
    if (r.qryReturn)
      for (r.qryReturn->first(); !r.qryReturn->eof(); r.qryReturn->next())
        numeradas.push_back(r.qryReturn->fieldByName("VEN_ID").asInteger());
    for (int id : numeradas) {
      TModelVenda venda(id);
      if (!venda.numeroSemDocumento() || isNumeroAInutilizar(venda.VEN_NFCE_STATUS)) continue;
      venda.inutilizarNumeroDeixado(nullptr);
      acertos += "\n" + venda.textoDaResposta();
      // Its number was its document after all (finished with it, or still
      // asked for): the sale is not cancelled, and the cashier reads why.
      if (venda.VEN_STATUS == "F" || venda.nfceAguardandoResposta() || venda.nfceAutorizada()) leitura = true;
    }
  }
  std::vector<std::pair<int, std::vector<TFormaPagto>>> canceladas;
  repetirEmConflito([&] {
    canceladas.clear();
    emTransacao([&] {
      std::vector<std::pair<int, int>> pendentes;
      TResultORM r = consultarSQL(sql::vendasPendentes(nCX, manter));
      if (r.qryReturn)
        for (r.qryReturn->first(); !r.qryReturn->eof(); r.qryReturn->next())
          pendentes.emplace_back(r.qryReturn->fieldByName("VEN_ID").asInteger(),
                                 r.qryReturn->fieldByName("VEN_CONSUMO").asInteger());
      for (const auto& [venda, consumo] : pendentes) {
        if (!executarSQL(sql::cancelaVendaPendente(nCX, venda))) continue;
        // Lines a retail sale stored while it waited for a correction.
        if (consumo <= 0) executarSQL(sql::cancelaItensDaVenda(venda));
        canceladas.emplace_back(venda,
                                consumo > 0 ? std::vector<TFormaPagto>{} : lerPagamentos(sql::pagamentosVenda(venda)));
      }
    });
    return true;
  });
  if (canceladas.empty()) {
    if (!acertos.empty()) app::avisar(acertos.substr(1), leitura ? 0 : 1);
    return;
  }
  std::string texto = "Venda Pendente foi cancelada!";
  bool comDinheiro = false;
  for (const auto& [venda, pagamentos] : canceladas) {
    if (pagamentos.empty()) continue;
    texto += "\n" + textoDevolucao(pagamentos, venda);
    comDinheiro = true;
  }
  app::avisar(texto + acertos, comDinheiro || leitura ? 0 : 1);
}

}  // namespace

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
    seguro = recusa.empty();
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
  if (aberta == 0) return abrirVenda(TTipoVenda::CONSUMO, nCX);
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
  const auto it = std::find_if(LISTA_PRODUTOS.begin(), LISTA_PRODUTOS.end(),
                               [&](const TItemVendaVarejo& i) { return i.ITE_PROD_FK == codPRod; });
  if (it != LISTA_PRODUTOS.end()) LISTA_PRODUTOS.erase(it);
  totalizarVenda();
  return true;
}

void TModelVenda::venderItemConsumo() { totalizarVenda(); }

int TModelVenda::getQTDItensVarejo() const { return static_cast<int>(LISTA_PRODUTOS.size()); }

void TModelVenda::totalizarVenda() {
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
  valor = emCentavos(valor);
  const double falta = retornaTotalPagar();
  if (falta <= 0 || falta <= valor) return false;
  VEN_DESC += valor;
  totalizarVenda();
  return true;
}

bool TModelVenda::setAcrescimo(double valor) {
  valor = emCentavos(valor);
  if (retornaTotalPagar() <= valor) return false;
  VEN_ACRES += valor;
  totalizarVenda();
  return true;
}

void TModelVenda::cancelarDescAcres() {
  VEN_DESC = 0;
  VEN_ACRES = 0;
  totalizarVenda();
}

void TModelVenda::abonaTaxaServico() { FPagaTaxaServico = false; }

void TModelVenda::setVendedor(const app::TModelVendedor& AVendedor) {
  FVENDEDOR = AVendedor;
  VEN_VENDEDOR = AVendedor.VENDEDOR_ID;
}

std::string TModelVenda::getVendedor() const { return FVENDEDOR ? "Vendedor: " + FVENDEDOR->VENDEDOR_NOME : ""; }

bool TModelVenda::addPagamento(const TFormaPagto& forma) {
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

void TModelVenda::registrarNFCeGuardadas(int nCX) {
  std::vector<TNFCeGuardada> guardadas;
  try {
    guardadas = novoControllerOrva()->nfceGuardadas();
  } catch (const std::exception&) {
    return;
  }
  if (guardadas.empty()) return;
  const app::TModelCaixa caixa(nCX);
  // The numbers the station's recent sales name, read once: most documents
  // kept are theirs.
  std::set<std::string> recentes;
  {
    TResultORM r = consultarSQL(
        "select VEN_NFCE_CHAVE from VENDAS where VEN_CAIXA = :CX and VEN_DATA >= :DESDE and VEN_NFCE_CHAVE is not null",
        {{"CX", TParamValue::inteiro(nCX)}, {"DESDE", TParamValue::data(Date() - 3)}});
    for (r.qryReturn->first(); !r.qryReturn->eof(); r.qryReturn->next())
      recentes.insert(trim(r.qryReturn->field(0).asString()).substr(0, 34));
  }
  for (const TNFCeGuardada& g : guardadas) {
    const fiscal::TPartesChave partes = fiscal::LerChaveAcesso(g.chave);
    if (g.chave.size() != 44 || partes.serie != caixa.SERIE) continue;
    const int numero = partes.numero;
    // A row naming the number (this key, or its twin issued in contingency) holds it.
    if (recentes.contains(g.chave.substr(0, 34))) continue;
    TResultORM nomeada = consultarSQL("select count(*) from VENDAS where substring(VEN_NFCE_CHAVE from 1 for 34) = :P",
                                      {{"P", TParamValue::texto(g.chave.substr(0, 34))}});
    if (nomeada.qryReturn->field(0).asInteger() > 0) continue;
    // Only the sale of the number the document carries takes it: an open
    // sale of the same total is another customer's.
    TResultORM numerada = consultarSQL(
        "select VEN_ID, VEN_STATUS from VENDAS where VEN_CAIXA = :CX and VEN_NFCE_NSU = :N order by VEN_ID desc",
        {{"CX", TParamValue::inteiro(nCX)}, {"N", TParamValue::inteiro(numero)}});
    if (numerada.qryReturn->isEmpty() || numerada.qryReturn->fieldByName("VEN_STATUS").asString() != "A") continue;
    const int id = numerada.qryReturn->fieldByName("VEN_ID").asInteger();
    TModelVenda venda(id);
    if (venda.nfceAutorizada() || venda.nfceAguardandoResposta() || venda.VEN_NFCE_STATUS == 711) continue;
    // The kept document's code: sent again, it carries its own key.
    if (venda.VEN_NFCE_NSU == numero) venda.VEN_NFCE_CNF = std::stoi(g.chave.substr(35, 8));
    try {
      venda.registrarEnvio(g.chave);
    } catch (const std::exception&) {
      // Found again at the next sale.
    }
  }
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
        // A stored row takes the open session in its guarded write.
        if (linha.VEN_ID < 1) {
          TModelControleCaixa sessao;
          if (!sessao.isCaixaAberto()) throw std::runtime_error(textoCaixaFechado());
          linha.VEN_CONTROLE_CX = sessao.CONT_ID;
        }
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
  // another station's. The finish takes the cash session open as it runs in
  // the same statement, which hands it back: the guard and the session cost
  // the finish no read.
  TUpdateGuardado update(linha);
  update.lido("VEN_STATUS", TParamValue::texto(VEN_STATUS))
      .lido("VEN_CAIXA", TParamValue::inteiro(VEN_CAIXA))
      .lido("VEN_NFCE_STATUS", TParamValue::inteiro(nfceLida_.status))
      .lido("VEN_NFCE_CHAVE", TParamValue::texto(nfceLida_.chave))
      .lido("VEN_NFCE_PROTOCOLO", TParamValue::texto(nfceLida_.protocolo));
  // A sale finished with no session open would be counted by no closing.
  if (finaliza)
    update.calculada("VEN_CONTROLE_CX", "(select max(CONT_ID) from CONTROLE_CAIXA where CONT_STATUS = 'A')")
        .condicao("exists (select 1 from CONTROLE_CAIXA where CONT_STATUS = 'A')")
        .retornando("VEN_CONTROLE_CX");
  const TResultadoSQL r = update.executar();
  if (r.linhasAfetadas > 0) {
    if (finaliza && !r.linhas.empty() && !r.linhas[0].empty() && !isNull(r.linhas[0][0]))
      linha.VEN_CONTROLE_CX = static_cast<int>(valueAsInteger(r.linhas[0][0]));
    return;
  }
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
  if (const std::string caixa = impedimentoDoCaixa(); !caixa.empty()) throw std::runtime_error(caixa);
  // Lines and a closed order under a row that is not there would be a
  // finished sale no one can see.
  throw std::runtime_error("Venda " + std::to_string(linha.VEN_ID) + " não encontrada.");
}

bool TModelVenda::finalizarVenda() {
  motivoFalha_.clear();
  if (VEN_STATUS == "F") return true;
  try {
    gravar(true);
  } catch (const std::exception& e) {
    motivoFalha_ = "A venda não foi finalizada: " + std::string(e.what());
    // The authorised NFC-e whose answer could not be stored is named, with
    // its key, whatever stopped the finish.
    if (danfceDevido_ && nfceAutorizada()) motivoFalha_ += "\n" + textoAutorizadaNaoGravada(*this, "");
    return false;
  } catch (...) {
    motivoFalha_ = "A venda não foi finalizada: erro desconhecido.";
    return false;
  }
  imprimirDANFCeDevido(nullptr);
  return true;
}

void TModelVenda::cancelarVenda(TComponent* AOwner) {
  if (VEN_STATUS == "C") return;
  // An NFC-e that left without a stored answer is asked for before anything
  // is cancelled or handed back: authorised, the sale is finished with it and
  // its cancellation goes on as any other's.
  if (const std::string pendente = acertarNFCeEnviada(AOwner); !pendente.empty())
    throw std::runtime_error(pendente);
  // A finished sale whose cash session is closed was counted by that closing:
  // the money handed back now leaves the open session's drawer, and counts in
  // its closing. With none open it would count in none: refused before
  // anything is cancelled, at the authority or here.
  FCaixaDaDevolucao = 0;
  int caixaFechado = 0;
  if (VEN_STATUS == "F" && VEN_CONTROLE_CX > 0 && TModelControleCaixa(VEN_CONTROLE_CX).CONT_STATUS == "F") {
    caixaFechado = VEN_CONTROLE_CX;
    if (!TModelControleCaixa().isCaixaAberto()) throw std::runtime_error(textoDevolucaoSemCaixa(caixaFechado));
  }
  // An NFC-e the authority holds cancelled (its cancellation stored, or found
  // by a consultation) takes no second event: the sale is cancelled here.
  if (VEN_NFCE_AMBIENTE == 1 && !cancelamentoAceito(VEN_NFCE_STATUS) && !inutilizarNumeroRecusado(AOwner)) {
    // An event cancels an NFC-e only by the protocol of its authorisation. One
    // issued offline (or whose online answer was lost) went to the authority
    // first (inutilizarNumeroRecusado); one still without an authorisation is
    // not cancelled, and the cashier is told to send it first.
    if (!nfceAutorizada()) throw std::runtime_error(textoCancelamentoSemAutorizacao(*this));
    mudancaGuardada_.clear();
    guardarMudanca_ = true;
    try {
      novoControllerOrva()->cancelamentoNFCe(AOwner, *this);
    } catch (const EAbort&) {
      guardarMudanca_ = false;
      throw;
    } catch (const persistence::EDatabaseError&) {
      guardarMudanca_ = false;
      throw;
    } catch (const std::exception&) {
      // No answer settled the event: the authority is asked at once.
      guardarMudanca_ = false;
      acertarCancelamentoSemResposta(AOwner);
    } catch (...) {
      guardarMudanca_ = false;
      throw;
    }
    guardarMudanca_ = false;
    // Another station cancelled the sale (or stored its NFC-e) while the
    // authority answered: nothing of this cancellation is stored.
    if (!mudancaGuardada_.empty()) throw ELinhaMudou(std::exchange(mudancaGuardada_, {}));
    if (!cancelamentoAceito(VEN_NFCE_STATUS)) return;
  }
  // The number to void was this sale's authorised document: the sale was
  // finished with it (inutilizarNumeroRecusado), and nothing is cancelled.
  if (nfceAutorizada()) return;
  bool pedidoCancelado = false;
  TModelVenda linha;
  int caixaDaDevolucao = 0;
  repetirEmConflito([&] {
    pedidoCancelado = false;
    emTransacao([&] {
      copiarColunas(*this, linha);
      linha.VEN_STATUS = "C";
      int gravacao = 0;
      pausarVenda(TPontoVenda::antesDeGravar, gravacao++);
      atualizarSeNaoMudou(linha, false);
      if (VEN_CONSUMO > 0) {
        pausarVenda(TPontoVenda::antesDeGravar, gravacao++);
        pedidoCancelado = executarSQL(sql::cancelaPedidoDaVenda(VEN_CONSUMO));
      } else if (VEN_STATUS == "A" && itensGravados_) {
        // The lines an open sale kept while it waited for a correction.
        executarSQL(sql::cancelaItensDaVenda(VEN_ID));
      }
      if (caixaFechado > 0) {
        std::vector<TDevolvidoNaForma> formas;
        for (const TFormaPagto& p : pagamentosSemTroco()) formas.push_back({p.forma.PGTO_ID, p.valor});
        caixaDaDevolucao = devolverVendaDeCaixaFechado(VEN_ID, VEN_TOTAL, formas);
        if (caixaDaDevolucao == 0) throw std::runtime_error(textoDevolucaoSemCaixa(caixaFechado));
      }
      pausarVenda(TPontoVenda::antesDoCommit);
    });
    return true;
  });
  VEN_STATUS = "C";
  nfceLida_ = nfceDe(linha);
  FCaixaDaDevolucao = caixaDaDevolucao;
  if (pedidoCancelado && CONSUMO && CONSUMO->CON_ID == VEN_CONSUMO) CONSUMO->CON_STATUS = "C";
}

// ---- the NFC-e ----

void TModelVenda::acertarCancelamentoSemResposta(TComponent* AOwner) {
  const std::string nome = nomeDaNFCe(*this);
  try {
    novoControllerOrva()->consultarNFCe(AOwner, *this);
  } catch (const std::exception&) {
    throw std::runtime_error("O cancelamento da " + nome +
                             " foi enviado à SEFAZ e a resposta não chegou: ele pode ter sido registrado lá. A venda "
                             "continua finalizada por enquanto: cancele-a de novo (F6), que a SEFAZ é consultada "
                             "antes de qualquer novo envio.");
  }
  if (cancelamentoAceito(VEN_NFCE_STATUS)) {
    FProtocoloCancelamento = trim(VEN_NFCE_PROTOCOLO);
    return;
  }
  if (nfceAutorizada())
    throw std::runtime_error("O cancelamento da " + nome +
                             " não chegou à SEFAZ: ela continua autorizada lá, e a venda continua finalizada. "
                             "Cancele-a de novo (F6).");
  throw std::runtime_error("O cancelamento da " + nome + " ficou sem resposta, e a consulta da SEFAZ não disse a "
                           "situação dela (" + trim(VEN_NFCE_MSG) + "): a venda continua finalizada. Cancele-a de "
                           "novo (F6).");
}

bool TModelVenda::inutilizarNumeroRecusado(TComponent* AOwner) {
  // One issued offline (or whose online answer was lost) goes to the
  // authority first, as the monitor sends it, its online copy adopted when
  // that one was authorised.
  if (trim(VEN_NFCE_PROTOCOLO).empty() && !trim(VEN_NFCE_CHAVE).empty())
    enviarNFCe(AOwner, TFormaEnvio::CONTINGENCIA, false);
  if (nfceAutorizada()) return false;
  // Refused, it was never authorised: there is nothing to cancel at the
  // authority, and the number no document will carry is voided there. One
  // whose number another document holds (539) kept none: nothing is voided.
  if (nfceRecusada_) {
    if (VEN_NFCE_NSU > 0) novoControllerOrva()->inutilizarNFCe(AOwner, *this);
    return true;
  }
  if (VEN_NFCE_NSU <= 0) return false;
  // An open sale giving up a number no document at the authority carries.
  if (VEN_STATUS == "F" || !numeroSemDocumento()) return false;
  const bool inutilizado = inutilizarNumeroDeixado(AOwner);
  // The authority holds the number as this sale's document, still to be
  // told: nothing is cancelled while it is asked for.
  if (nfceAguardandoResposta()) throw std::runtime_error(textoResposta_);
  if (!inutilizado || nfceAutorizada()) app::avisar(textoResposta_);
  return true;
}

bool TModelVenda::numeroSemDocumento() const {
  const int s = VEN_NFCE_STATUS;
  if (VEN_NFCE_NSU <= 0 || nfceAutorizada() || nfceAguardandoResposta() || nfceDenegada() || cancelamentoAceito(s))
    return false;
  // Issued offline, voided already, or refused as a duplicate of a document
  // the authority holds under that number (204, 539).
  return s != 711 && s != 102 && s != 563 && s != 204 && s != 539;
}

namespace {

std::string textoDoNumero(const TModelVenda& venda) {
  return "O número " + std::to_string(venda.VEN_NFCE_NSU) + " da NFC-e da venda " + std::to_string(venda.VEN_ID);
}

}  // namespace

bool TModelVenda::inutilizarNumeroDeixado(TComponent* AOwner) {
  const std::string numero = textoDoNumero(*this);
  try {
    novoControllerOrva()->inutilizarNFCe(AOwner, *this);
    textoResposta_ = numero + " foi inutilizado na SEFAZ (protocolo " + trim(FProtocoloCancelamento) + ").";
    return true;
  } catch (const ENumeroJaUtilizado& e) {
    return procurarDocumentoDoNumero(AOwner, trim(e.what()));
  } catch (const std::exception& e) {
    // Without an answer (or refused) the number waits in the monitor.
    deixarNumeroAInutilizar("Número a inutilizar na SEFAZ: " + trim(replaceAll(e.what(), "\r\n", "\n")));
    textoResposta_ = numero + " não foi inutilizado na SEFAZ agora (" + trim(e.what()) +
                     "): ele fica no Monitor de NFCe, de onde é inutilizado.";
    return false;
  }
}

void TModelVenda::deixarNumeroAInutilizar(const std::string& motivo) {
  VEN_NFCE_AMBIENTE = 1;
  VEN_NFCE_STATUS = kStatusNFCeNumeroAInutilizar;
  VEN_NFCE_MSG = mensagemSefaz(motivo);
  try {
    gravar(false);
  } catch (const std::exception&) {
    // Kept in memory: the cancellation or finish that follows stores it.
  }
}

std::vector<std::string> TModelVenda::chavesDoNumero() const {
  std::vector<std::string> chaves;
  if (VEN_NFCE_NSU <= 0 || !fiscal::CodigoNumericoAceito(VEN_NFCE_CNF, VEN_NFCE_NSU)) return chaves;
  const app::TModelEmpresa empresa;
  const int uf = fiscal::UFToCodigoUF(trim(empresa.UF));
  const int serie = app::TModelCaixa(VEN_CAIXA).SERIE;
  // The document is dated with the sale's day (the day it was built, for a
  // sale not dated yet): that month, and this one.
  for (const TDateTime dia : {VEN_DATA.valor > 0 ? VEN_DATA.valor : Now(), Now()}) {
    const std::string chave =
        fiscal::MontarChaveAcessoDFe(uf, dia, empresa.CNPJCPF, serie, VEN_NFCE_NSU, 1, VEN_NFCE_CNF, 65);
    if (std::find(chaves.begin(), chaves.end(), chave) == chaves.end()) chaves.push_back(chave);
  }
  return chaves;
}

bool TModelVenda::procurarDocumentoDoNumero(TComponent* AOwner, const std::string& recusa) {
  const std::string numero = textoDoNumero(*this) + " não foi inutilizado: a SEFAZ diz que ele já foi utilizado (" +
                             recusa + ")";
  const bool aberta = VEN_STATUS == "A";
  const std::string chaveAntes = VEN_NFCE_CHAVE;
  // Listed to void again, as it was before any key was asked for.
  const auto deixar = [&](const std::string& motivo) {
    VEN_NFCE_CHAVE = chaveAntes;
    VEN_NFCE_PROTOCOLO.clear();
    deixarNumeroAInutilizar("Número a inutilizar na SEFAZ: " + recusa + motivo);
  };
  const std::vector<std::string> chaves = chavesDoNumero();
  for (const std::string& chave : chaves) {
    // Stored as a send whose answer was lost: whatever happens from here on,
    // the sale is not cancelled nor its number left before the key is known.
    VEN_NFCE_AMBIENTE = 1;
    VEN_NFCE_CHAVE = chave;
    VEN_NFCE_PROTOCOLO.clear();
    VEN_NFCE_STATUS = kStatusNFCeAguardandoResposta;
    VEN_NFCE_MSG = mensagemSefaz(numero + ": a NFC-e desta venda com ele é consultada (chave " + chave + ").");
    try {
      gravar(false);
    } catch (const std::exception& e) {
      deixar("");
      textoResposta_ = numero + ", e a consulta da NFC-e desta venda com ele não pôde ser gravada (" + trim(e.what()) +
                       "): ele fica no Monitor de NFCe, de onde é inutilizado.";
      return false;
    }
    std::string motivo;
    if (VEN_STATUS == "C") {
      // A cancelled sale never comes back: its document is only stored.
      try {
        novoControllerOrva()->consultarNFCe(AOwner, *this);
        if (nfceAguardandoResposta()) motivo = trim(VEN_NFCE_MSG);
      } catch (const std::exception& e) {
        motivo = "a consulta não teve resposta: " + trim(replaceAll(e.what(), "\r\n", "\n"));
      }
    } else {
      motivo = acertarNFCeEnviada(AOwner);
    }
    // Not at the authority under this key: the next one.
    if (motivo.empty() && (VEN_NFCE_STATUS == 217 || VEN_NFCE_STATUS == 0)) continue;
    if (nfceAutorizada() && VEN_STATUS == "C") return cancelarDocumentoDoNumero(AOwner, numero);
    if (nfceAutorizada() && VEN_STATUS == "F") {
      textoResposta_ = numero + ".\n" + textoFinalizadaPelaConsulta(*this);
      return true;
    }
    if (!motivo.empty()) {
      // Still to be asked: an open sale waits for the answer as any other
      // sale whose answer was lost; one no longer open is listed to void
      // again, which asks again.
      if (!aberta && !nfceAutorizada()) {
        deixar("; a consulta da chave " + chave + " não deu a situação dela.");
        textoResposta_ = numero + ", e a consulta da NFC-e desta venda com ele não deu a situação dela (" + motivo +
                         "): ele continua no Monitor de NFCe, de onde é inutilizado.";
      } else {
        textoResposta_ = numero + ".\n" + motivo;
      }
      return false;
    }
    // Cancelled or denied there: the number is spent by that document.
    textoResposta_ = numero + ": a " + nomeDaNFCe(*this) + " tem lá a situação " + std::to_string(VEN_NFCE_STATUS) +
                     " - " + trim(VEN_NFCE_MSG) + ".";
    return true;
  }
  std::string consultadas;
  for (const std::string& chave : chaves) consultadas += (consultadas.empty() ? "" : ", ") + chave;
  deixar("; nenhuma NFC-e desta venda foi encontrada com ele.");
  textoResposta_ = numero + ", mas nenhuma NFC-e desta venda foi encontrada com ele" +
                   (consultadas.empty() ? std::string() : " (chaves consultadas: " + consultadas + ")") +
                   ": ele continua no Monitor de NFCe como número a inutilizar.";
  return false;
}

bool TModelVenda::cancelarDocumentoDoNumero(TComponent* AOwner, const std::string& numero) {
  const std::string autorizada =
      numero + ".\nA " + nomeDaNFCe(*this) + " estava autorizada pela SEFAZ para esta venda, que está cancelada aqui";
  try {
    if (novoControllerOrva()->cancelamentoNFCe(AOwner, *this)) {
      textoResposta_ = autorizada + ": ela foi cancelada na SEFAZ agora (protocolo " + trim(FProtocoloCancelamento) + ").";
      return true;
    }
    textoResposta_ = autorizada + ", e a SEFAZ não aceitou o cancelamento dela (" + trim(VEN_NFCE_MSG) + ")";
  } catch (const std::exception& e) {
    textoResposta_ = autorizada + ", e o cancelamento dela não teve resposta (" +
                     trim(replaceAll(e.what(), "\r\n", "\n")) + ")";
  }
  textoResposta_ += ": ela continua autorizada na SEFAZ. Leve o caso à contabilidade.";
  return false;
}

std::string textoVendaCancelada(int venId) {
  return "A venda " + std::to_string(venId) + " está cancelada: a NFC-e dela não é emitida nem enviada.";
}

namespace {

// Where and with which NFC-e a sale was finished: the station (`caixa`, empty
// when unknown) and the NFC-e (`chave` empty: none).
std::string ondeFoiFinalizada(const std::string& caixa, int nsu, const std::string& chave) {
  std::string texto = caixa.empty() ? std::string("em outro caixa") : "no caixa " + caixa;
  return texto +
         (chave.empty() ? std::string(" sem NFC-e") : " com a NFC-e " + std::to_string(nsu) + " (chave " + chave + ")");
}

}  // namespace

std::string textoVendaFinalizadaEmOutroCaixa(int venId, const std::string& caixa, int nsu, const std::string& chave) {
  return "A venda " + std::to_string(venId) + " já foi finalizada " + ondeFoiFinalizada(caixa, nsu, chave) +
         ": este caixa não grava nem envia nada desta venda.";
}

std::string textoNFCeMudou(int venId, int status, const std::string& chave, const std::string& protocolo) {
  std::string texto = "A NFC-e da venda " + std::to_string(venId) +
                      " foi gravada em outro caixa depois que este a leu: agora ela tem o status " +
                      std::to_string(status);
  texto += chave.empty() ? std::string(", sem chave") : ", a chave " + chave;
  texto += protocolo.empty() ? std::string(" e nenhum protocolo") : " e o protocolo " + protocolo;
  return texto + ". Este caixa não grava nem envia nada desta venda: consulte-a de novo.";
}

std::string textoCancelamentoSemAutorizacao(const TModelVenda& venda) {
  std::string estado = std::to_string(venda.VEN_NFCE_STATUS);
  if (const std::string motivo = trim(venda.VEN_NFCE_MSG); !motivo.empty()) estado += " - " + motivo;
  return "A NFC-e da venda " + std::to_string(venda.VEN_ID) + " não está autorizada pela SEFAZ (" + estado +
         "): sem o protocolo de autorização ela não pode ser cancelada. Envie-a pelo Monitor de NFCe e cancele a "
         "venda novamente.";
}

namespace {

// The code of the authority's refusal in `motivo` (its first "NNN - "); 0: none.
int codigoDaRecusa(const std::string& motivo) {
  for (size_t i = 0; i + 6 <= motivo.size(); ++i) {
    if (motivo.compare(i + 3, 3, " - ") != 0) continue;
    if (i > 0 && std::isdigit(static_cast<unsigned char>(motivo[i - 1]))) continue;
    const std::string codigo = motivo.substr(i, 3);
    if (onlyDigits(codigo) == codigo) return std::stoi(codigo);
  }
  return 0;
}

// The refusals of a payment of the document (card data, the method's
// description, the total paid, the change) and of a product (GTIN, NCM).
constexpr std::array<int, 7> kRecusasDePagamento{391, 392, 437, 441, 865, 866, 869};
constexpr std::array<int, 5> kRecusasDeProduto{611, 612, 778, 883, 888};

bool contem(const auto& lista, int codigo) { return std::find(lista.begin(), lista.end(), codigo) != lista.end(); }

// How a sale refused for a registry's fault waits for the correction.
constexpr const char* kSairParaCorrigirCadastro =
    "Para corrigir um cadastro, saia da venda sem cancelá-la: ela fica aberta, com os pagamentos, e volta quando a "
    "Venda Varejo for aberta de novo neste caixa (a de um pedido, quando o pedido for fechado de novo).";

}  // namespace

std::string textoNFCeRecusada(const std::string& motivo) {
  const int codigo = codigoDaRecusa(motivo);
  std::string corrigir;
  if (contem(kRecusasDePagamento, codigo)) {
    corrigir =
        "O que a SEFAZ apontou está num pagamento. Na tela de pagamento, selecione-o e remova-o (Remover Pagamento), "
        "devolvendo-o ao cliente, e pague de outra forma; ou corrija a forma de pagamento no cadastro (Cadastros > "
        "Empresa > Formas de Pagamento).";
  } else if (contem(kRecusasDeProduto, codigo)) {
    corrigir =
        "O que a SEFAZ apontou está num produto: corrija-o no cadastro (Cadastros > Cadastro de Produto) ou retire o "
        "item da venda.";
  } else {
    corrigir =
        "Corrija o que a SEFAZ apontou nos dados da empresa (Cadastros > Empresa) ou na configuração da NFC-e "
        "(Configurações > Config NFe/NFCe).";
  }
  return "A SEFAZ rejeitou a NFC-e desta venda: " + trim(motivo) +
         "\nNada foi emitido em contingência: a venda continua aberta, com os pagamentos recebidos.\n" + corrigir +
         "\n" + kSairParaCorrigirCadastro + "\nDepois finalize a venda de novo: " +
         // A number another document holds (539) was let go: the next one goes.
         (codigo == 539 || motivo.find("\n539 - ") != std::string::npos
              ? std::string("a NFC-e sai com o próximo número deste caixa.")
              : std::string("a NFC-e sai com o mesmo número, que a rejeição não usou."));
}

std::string TModelVenda::textoDaRecusa() const {
  if (!nfceNaoConferida_) return textoNFCeRecusada(motivoFalha_);
  // The program's own check names the product and rule to correct already.
  return VEN_TIPO == TTipoVenda::VAREJO ? motivoFalha_ + "\n" + kSairParaCorrigirCadastro : motivoFalha_;
}

std::string textoAutorizadaNaoGravada(const TModelVenda& venda, const std::string& erro) {
  const std::string fim =
      ": a venda não é cancelada nem emitida de novo, e o DANFCE sai quando ela for gravada (ao finalizar de novo, "
      "ou na próxima venda deste caixa).";
  if (trim(erro).empty()) return "A " + nomeDaNFCe(venda) + " está autorizada pela SEFAZ" + fim;
  return "A " + nomeDaNFCe(venda) + " foi autorizada pela SEFAZ, mas a venda não gravou a autorização (" + trim(erro) +
         ")" + fim;
}

std::string textoEnvioSemResposta(const TModelVenda& venda, const std::string& motivo) {
  return "A " + nomeDaNFCe(venda) + " foi enviada à SEFAZ e a resposta não foi gravada; " + motivo +
         ".\nA venda fica como está: não é cancelada, devolvida nem emitida com outro número enquanto a SEFAZ não "
         "disser a situação dessa chave (Monitor de NFCe > Consultar NFCe).";
}

std::string textoFinalizadaPelaConsulta(const TModelVenda& venda) {
  return "A " + nomeDaNFCe(venda) +
         " estava autorizada pela SEFAZ: a venda foi finalizada com ela e os pagamentos dela contam no caixa "
         "aberto (nada a devolver ao cliente).";
}

std::string textoEnvioNaoGravado(const TModelVenda& venda, const std::exception& erro) {
  std::string porque;
  const auto* banco = dynamic_cast<const persistence::EDatabaseError*>(&erro);
  if (banco && (banco->isEsperaDeBloqueio() || dynamic_cast<const persistence::EConflitoEntreCaixas*>(banco)))
    porque = "outro caixa (ou outra conexão ao banco de dados) está gravando nesta venda agora";
  else if (dynamic_cast<const persistence::EConexaoPerdida*>(&erro) || !banco)
    porque = trim(erro.what());
  else
    porque = "o banco de dados não a gravou (" + trim(erro.what()) + ")";
  const std::string numero = venda.VEN_NFCE_NSU > 0 ? "nº " + std::to_string(venda.VEN_NFCE_NSU) + " " : "";
  return "A NFC-e " + numero + "da venda " + std::to_string(venda.VEN_ID) +
         " não foi enviada: a venda não pôde gravar o envio, porque " + porque +
         ".\nNada foi enviado à SEFAZ nem emitido em contingência: a venda continua aberta, com os pagamentos "
         "recebidos. Finalize-a de novo em instantes.";
}

std::string textoDevolucaoSemCaixa(int sessao) {
  return "Esta venda é de um caixa anterior, já fechado (sessão " + std::to_string(sessao) +
         "), e nenhum caixa está aberto: o valor devolvido não entraria em nenhum fechamento. Abra o caixa e cancele "
         "a venda novamente.";
}

std::string textoVendaRetomada(const TModelVenda& venda) {
  std::string texto = "A venda " + std::to_string(venda.VEN_ID) + " continua aberta, com os pagamentos recebidos (" +
                      textoPagamentos(venda.LISTA_FORMAS_PGTO) + "), porque a SEFAZ rejeitou a NFC-e nº " +
                      std::to_string(venda.VEN_NFCE_NSU) + " dela";
  if (const std::string motivo = trim(venda.VEN_NFCE_MSG); !motivo.empty()) texto += ": " + motivo;
  return texto +
         "\nDepois de corrigir o que a SEFAZ apontou, finalize-a (F5): a NFC-e sai com o mesmo número. Se o cliente "
         "desistiu, cancele-a (F6): o número é inutilizado na SEFAZ e os pagamentos são devolvidos.";
}

std::string textoVendaDeixadaParaCorrecao(const TModelVenda& venda) {
  return "A venda " + std::to_string(venda.VEN_ID) + " fica aberta, com os pagamentos recebidos e o número " +
         std::to_string(venda.VEN_NFCE_NSU) +
         " da NFC-e, para a correção do cadastro: ela volta quando a Venda Varejo for aberta de novo neste caixa. "
         "Sair?";
}

std::string textoCaixaFechado() {
  return "O caixa está fechado (outro caixa pode tê-lo fechado): uma venda finalizada agora não entraria em nenhum "
         "fechamento. Abra o caixa e finalize a venda novamente.";
}

std::string textoPagamentos(const std::vector<TFormaPagto>& pagamentos) {
  std::string texto;
  for (size_t i = 0; i < pagamentos.size(); ++i) {
    if (i > 0) texto += i + 1 == pagamentos.size() ? " e " : ", ";
    texto += FormatFloat("R$ #,##0.00", pagamentos[i].valor) + " (" + pagamentos[i].forma.PGTO_NOME + ")";
  }
  return texto;
}

std::string textoDevolucao(const std::vector<TFormaPagto>& pagamentos, int vendaCancelada) {
  const std::string devolva = "devolva ao cliente " + textoPagamentos(pagamentos) + ".";
  if (vendaCancelada <= 0) return devolva;
  return "A venda " + std::to_string(vendaCancelada) +
         " foi cancelada e os pagamentos dela não contam em nenhum fechamento: " + devolva;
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
  bool seguro = true;
  repetirEmConflito([&] {
    emTransacao([&] {
      seguro = !segura || reservarPedido(pedidoSeguro_, caixaQueFinaliza_);
      if (seguro && !pagamento._insert()) throw EDatabaseError("O pagamento não foi gravado.");
    });
    return true;
  });
  if (seguro) return "";
  return pedidoPerdido();
}

std::string TModelVenda::removerPagamentos(int forma, std::vector<TFormaPagto>& removidos) {
  removidos.clear();
  if (VEN_STATUS == "F") return "A venda " + std::to_string(VEN_ID) + " já foi finalizada: os pagamentos dela ficam.";
  if (VEN_STATUS == "C") return textoVendaCancelada(VEN_ID);
  // The document that left, or was issued offline, declares these payments.
  if (nfceAguardandoResposta())
    return "A NFC-e desta venda foi enviada à SEFAZ com estes pagamentos e a resposta dela não foi gravada: finalize a "
           "venda de novo, que a SEFAZ é consultada, antes de remover um pagamento.";
  if (nfceAutorizada() || VEN_NFCE_STATUS == 711)
    return "A NFC-e desta venda já foi emitida com estes pagamentos: eles não são removidos.";
  const int consumo = VEN_TIPO == TTipoVenda::CONSUMO ? pedido() : 0;
  if (consumo <= 0 && VEN_ID <= 0) return "Nenhum pagamento desta venda foi gravado.";
  TModelControleCaixa sessao;
  const int cx = sessao.isCaixaAberto() ? sessao.CONT_ID : 0;
  const bool segura = caixaQueFinaliza_ > 0;
  bool seguro = true;
  repetirEmConflito([&] {
    removidos.clear();
    emTransacao([&] {
      seguro = !segura || reservarPedido(pedidoSeguro_, caixaQueFinaliza_);
      if (!seguro) return;
      removidos = lerPagamentos(sql::pagamentosDaForma(VEN_ID, consumo, forma, cx));
      if (!removidos.empty()) executarSQL(sql::removePagamentosDaForma(VEN_ID, consumo, forma, cx));
    });
    return true;
  });
  if (!seguro) {
    return pedidoPerdido();
  }
  carregarPagamentos();
  if (removidos.empty())
    return "Nenhum pagamento desta forma foi recebido nesta venda pela sessão de caixa aberta: os recebidos em outro "
           "caixa ou sessão ficam como estão.";
  return "";
}

std::string TModelVenda::prepararNumeroNFCe() {
  envioNaoGravado_ = false;
  // A station that does not hold the order (the NFC-e monitor, say) sends
  // nothing while another one does: that one may be sending the same sale.
  if (const int consumo = VEN_TIPO == TTipoVenda::CONSUMO ? pedido() : 0;
      caixaQueFinaliza_ <= 0 && consumo > 0 && pedidoEmOutroCaixa(consumo, 0))
    return "A NFC-e não foi emitida: " + porqueOPedidoNaoESeu(consumo, 0);
  const bool segura = caixaQueFinaliza_ > 0 && VEN_STATUS != "F";
  const bool numera = VEN_ID > 0 && VEN_NFCE_NSU == 0 && VEN_STATUS == "A";
  if (!segura && !numera) return "";
  bool seguro = true;
  int numero = 0;
  try {
    // The cashier waits for a held row seconds, as for the send's own write.
    repetirEmConflito([&] {
      numero = 0;
      emTransacao([&] {
        seguro = !segura || reservarPedido(pedidoSeguro_, caixaQueFinaliza_);
        if (!seguro || !numera) return;
        // The number and the row that keeps it are stored together or not
        // at all: a row another station numbered, took over or finished
        // gives the number back to the counter.
        app::TModelCaixa caixa(VEN_CAIXA);
        if (caixa.ID <= 0) return;  // no series of its own: the document's build numbers it
        if (!caixa.setIncrementNSU())
          throw std::runtime_error("o caixa " + std::to_string(VEN_CAIXA) + " não deu o número da NFC-e");
        if (!executarSQL(sql::numeraVenda(VEN_ID, VEN_CAIXA, caixa.NSU))) {
          std::string mudanca = mudancaDaLinha();
          throw ELinhaMudou(mudanca.empty() ? "A venda " + std::to_string(VEN_ID) +
                                                  " recebeu o número da NFC-e em outro caixa depois que este a leu."
                                            : mudanca);
        }
        numero = caixa.NSU;
      }, kEsperaDoEnvioSegundos);
      return true;
    }, std::chrono::seconds(kEsperaDoEnvioSegundos));
  } catch (const ELinhaMudou& e) {
    return "A NFC-e não foi emitida: " + std::string(e.what());
  } catch (const EConexaoPerdida&) {
    throw;
  } catch (const persistence::EDatabaseError& e) {
    // Nothing numbered, nothing left: the sale stays open on its screen.
    envioNaoGravado_ = true;
    return textoEnvioNaoGravado(*this, e);
  } catch (const std::exception& e) {
    return "A NFC-e não foi emitida: " + std::string(e.what());
  }
  if (!seguro) {
    const std::string porque = porqueOPedidoNaoESeu(pedidoSeguro_, caixaQueFinaliza_);
    return "A NFC-e não foi emitida: " +
           (porque.empty() ? "o pedido " + std::to_string(pedidoSeguro_) + " não está mais com este caixa." : porque);
  }
  if (numero > 0) VEN_NFCE_NSU = numero;
  return "";
}

namespace {

// The authority's refusal of a number it holds under another document's key.
constexpr int kStatusNumeroDeOutroDocumento = 539;
// The numbers one finish lets go to other documents before it stops.
constexpr size_t kTrocasDeNumero = 10;

// The series (digits 23 to 25) of an access key; -1 when it is no key.
int serieDaChave(const std::string& chave) {
  const std::string d = onlyDigits(chave);
  return d.size() == 44 ? std::stoi(d.substr(22, 3)) : -1;
}

// What the cashier reads of the numbers the authority holds under other
// documents' keys in the station's series.
std::string textoNumerosDeOutros(const std::vector<int>& numeros, int serie) {
  std::string lista;
  for (size_t i = 0; i < numeros.size(); ++i)
    lista += (i == 0 ? "" : i + 1 == numeros.size() ? " e " : ", ") + std::to_string(numeros[i]);
  const std::string daSerie = serie >= 0 ? " da série " + std::to_string(serie) : std::string();
  return (numeros.size() == 1 ? "A NFC-e nº " + lista + daSerie + " já é de outro documento"
                              : "As NFC-e nº " + lista + daSerie + " já são de outros documentos") +
         " na SEFAZ (539): outro caixa emite na mesma série. " +
         (serie == 0 ? std::string("Em homologação todos os caixas usam a série 0; em produção, ")
                     : std::string("Em produção, ")) +
         "cada caixa precisa da sua própria série (Cadastro de Caixa).";
}

}  // namespace

bool TModelVenda::enviarNFCe(TComponent* AOwner, TFormaEnvio forma, bool retorno) {
  motivoFalha_.clear();
  nfceRecusada_ = false;
  nfceNaoConferida_ = false;
  // Refused before anything is built, numbered or stored.
  if (const std::string recusa = recusaNFCe(); !recusa.empty()) {
    motivoFalha_ = recusa;
    if (retorno) app::avisar(recusa);
    return false;
  }
  // A document that left before without a stored answer is asked for first:
  // sent anew, under its number or another, the authority could hold two.
  if (nfceAguardandoResposta()) {
    if (const std::string pendente = acertarNFCeEnviada(AOwner); !pendente.empty()) {
      motivoFalha_ = pendente;
      if (retorno) app::avisar(pendente);
      return false;
    }
    if (nfceAutorizada()) return VEN_STATUS == "F";
  }
  // Cancelled at the authority, the document is never issued again.
  if (cancelamentoAceito(VEN_NFCE_STATUS) && !trim(VEN_NFCE_CHAVE).empty()) {
    motivoFalha_ = "A NFC-e nº " + std::to_string(VEN_NFCE_NSU) + " da venda " + std::to_string(VEN_ID) + " (chave " +
                   trim(VEN_NFCE_CHAVE) + ") está cancelada na SEFAZ (" + std::to_string(VEN_NFCE_STATUS) +
                   "): ela não é emitida de novo. Cancele a venda.";
    if (retorno) app::avisar(motivoFalha_);
    return false;
  }
  // Nothing is numbered or sent for an order this station no longer holds.
  if (const std::string recusa = prepararNumeroNFCe(); !recusa.empty()) {
    motivoFalha_ = recusa;
    if (retorno) app::avisar(recusa);
    return false;
  }
  TRetornoSEFAZ r;
  std::unique_ptr<TControllerOrva> orva;
  const TNFCeLida antes = nfceDe(*this);
  bool registrado = false;
  envioNaoGravado_ = false;
  try {
    orva = novoControllerOrva();
    orva->createNFCe(AOwner, *this, forma);
    // What the authority may come to hold is stored before it leaves. A
    // document issued offline is sent as issued: the sale holds its key.
    if (const std::string chave = orva->chaveNFCe(); !chave.empty() && VEN_NFCE_STATUS != 711) {
      try {
        registrarEnvio(chave);
      } catch (const std::exception& e) {
        // Nothing left, and nothing may: neither online nor offline, since
        // no row would hold the document. The sale stays open as it was.
        envioNaoGravado_ = true;
        motivoFalha_ = e.what();
        if (retorno) app::avisar(motivoFalha_);
        return false;
      }
      registrado = true;
    }
    orva->enviarNFCe(*this, forma, r);
  } catch (const std::exception& e) {
    // An answer that settled the document (a refusal, a batch refused whole)
    // leaves the sale as it was before it left; without one, it stays awaited.
    if (registrado && !r.semResposta) {
      VEN_NFCE_STATUS = antes.status;
      VEN_NFCE_CHAVE = antes.chave;
      VEN_NFCE_PROTOCOLO = antes.protocolo;
    }
    VEN_NFCE_AMBIENTE = 1;
    nfceRecusada_ = r.recusada || r.naoConferida;
    nfceNaoConferida_ = r.naoConferida;
    // The number is another document's (another station issues in the same
    // series): the sale lets it go, never to be sent or voided by it.
    const int numeroDeOutro = r.recusada && r.status == kStatusNumeroDeOutroDocumento ? VEN_NFCE_NSU : 0;
    if (numeroDeOutro > 0) VEN_NFCE_NSU = VEN_NFCE_CNF = 0;
    // A retail sale whose document was refused waits open, lines and
    // payments stored, for what the refusal names to be corrected: found
    // again after a restart, and finished under the number it keeps. A batch
    // refused whole refused no document: the sale stays as it was.
    if ((r.naoConferida || (r.recusada && r.status > 0)) && numeroDeOutro == 0 && VEN_TIPO == TTipoVenda::VAREJO &&
        VEN_NFCE_NSU > 0 && VEN_STATUS == "A")
      VEN_NFCE_STATUS = kStatusNFCeAguardandoCorrecao;
    // Each line of the error stays a line (a transport error names its code,
    // the HTTP status and the address on lines of their own).
    VEN_NFCE_MSG = mensagemSefaz(replaceAll(e.what(), "\r\n", "\n"));
    std::string naoGravada;
    bool gravada = false;
    try {
      gravar(false);
      gravada = true;
    } catch (const ELinhaMudou& mudou) {
      // Another station stored its own answer meanwhile: this one is dropped.
      naoGravada = "\n" + std::string(mudou.what());
    } catch (...) {
      // The answer stays in memory; the next write of the sale stores it.
    }
    motivoFalha_ = trim(replaceAll(e.what(), "\r\n", "\n")) + naoGravada;
    // The sale goes out again at once under the station's next number.
    if (numeroDeOutro > 0) {
      const int serie = serieDaChave(orva ? orva->chaveNFCe() : std::string());
      if (gravada && numerosDeOutros_.size() < kTrocasDeNumero)
        return enviarComOutroNumero(AOwner, forma, retorno, numeroDeOutro, serie);
      if (numerosDeOutros_.empty())
        motivoFalha_ = textoNumerosDeOutros({numeroDeOutro}, serie) + "\n" + motivoFalha_;
      else
        numerosDeOutros_.push_back(numeroDeOutro);
    }
    if (retorno) app::avisar(e.what() + naoGravada);
    return false;
  }
  VEN_NFCE_AMBIENTE = 1;
  VEN_NFCE_CHAVE = r.chave;
  VEN_NFCE_PROTOCOLO = r.protocolo;
  VEN_NFCE_RECIBO = r.recibo;
  VEN_NFCE_STATUS = r.status;
  VEN_NFCE_MSG = mensagemSefaz(trim(r.msg));
  try {
    gravar(nfceAutorizada());
  } catch (const std::exception& e) {
    // Not stored: the sale stays open with the answer in memory (its row
    // says the NFC-e awaits an answer), and finalizarVenda stores both (or
    // says why it cannot). The receipt comes out once it is stored.
    if (nfceAutorizada()) {
      danfceDevido_ = true;
      motivoFalha_ = textoAutorizadaNaoGravada(*this, e.what());
    } else {
      motivoFalha_ = "A resposta da SEFAZ (" + std::to_string(VEN_NFCE_STATUS) + " - " + VEN_NFCE_MSG +
                     ") não foi gravada: " + e.what();
    }
    return false;
  }
  if (!nfceAutorizada()) {
    motivoFalha_ = std::to_string(VEN_NFCE_STATUS) + " - " + VEN_NFCE_MSG;
    return false;
  }
  try {
    orva->imprimirNFCe(AOwner, *this);
  } catch (const std::exception& e) {
    app::avisar(std::string("A NFC-e foi autorizada, mas a impressão falhou: ") + e.what());
  }
  return true;
}

bool TModelVenda::enviarComOutroNumero(TComponent* AOwner, TFormaEnvio forma, bool retorno, int tomado, int serie) {
  numerosDeOutros_.push_back(tomado);
  // Only the first send of the chain tells the cashier, once, every number taken.
  if (numerosDeOutros_.size() > 1) return enviarNFCe(AOwner, forma, retorno);
  bool autorizada = false;
  try {
    autorizada = enviarNFCe(AOwner, forma, retorno);
  } catch (...) {
    numerosDeOutros_.clear();
    throw;
  }
  const std::string texto = textoNumerosDeOutros(std::exchange(numerosDeOutros_, {}), serie);
  if (autorizada) {
    app::avisar(texto + "\nA NFC-e desta venda foi autorizada com o nº " + std::to_string(VEN_NFCE_NSU) +
                " deste caixa.");
  } else {
    motivoFalha_ = texto + "\n" + motivoFalha_;
  }
  return autorizada;
}

void TModelVenda::registrarEnvio(const std::string& chave) {
  const TNFCeLida antes = nfceDe(*this);
  const int ambiente = VEN_NFCE_AMBIENTE;
  const std::string mensagem = VEN_NFCE_MSG;
  VEN_NFCE_AMBIENTE = 1;
  VEN_NFCE_CHAVE = chave;
  VEN_NFCE_PROTOCOLO.clear();
  VEN_NFCE_STATUS = kStatusNFCeAguardandoResposta;
  VEN_NFCE_MSG = "Enviada à SEFAZ em " + FormatDateTime("dd/mm/yyyy hh:nn:ss", Now()) + ": aguardando a resposta.";
  try {
    // The cashier waits for a held row seconds, not the connection's wait.
    gravar(false, kEsperaDoEnvioSegundos);
  } catch (const std::exception& e) {
    VEN_NFCE_AMBIENTE = ambiente;
    VEN_NFCE_CHAVE = antes.chave;
    VEN_NFCE_PROTOCOLO = antes.protocolo;
    VEN_NFCE_STATUS = antes.status;
    VEN_NFCE_MSG = mensagem;
    throw std::runtime_error(textoEnvioNaoGravado(*this, e));
  }
}

void TModelVenda::imprimirDANFCeDevido(TComponent* AOwner) {
  if (!danfceDevido_ || !nfceAutorizada()) return;
  danfceDevido_ = false;
  try {
    novoControllerOrva()->imprimirNFCe(AOwner, *this);
  } catch (const std::exception& e) {
    app::avisar(std::string("A NFC-e foi autorizada, mas a impressão falhou: ") + e.what());
  }
}

bool TModelVenda::nfceAguardandoResposta() const { return isNFCeAguardandoResposta(VEN_NFCE_STATUS); }

bool TModelVenda::nfceAguardandoCorrecao() const {
  return VEN_STATUS == "A" && VEN_TIPO == TTipoVenda::VAREJO && isNFCeAguardandoCorrecao(VEN_NFCE_STATUS);
}

std::string TModelVenda::acertarNFCeEnviada(TComponent* AOwner) {
  if (!nfceAguardandoResposta()) return "";
  // The station finishing the order may have the document on its way right
  // now: an answer asked for meanwhile could say the authority does not know
  // it yet, and the key would be dropped under an authorisation to come.
  // Only the station holding the order, or any once no station does, asks.
  if (const int consumo = VEN_TIPO == TTipoVenda::CONSUMO ? pedido() : 0; consumo > 0) {
    if (pedidoEmOutroCaixa(consumo, caixaQueFinaliza_)) {
      std::string porque = porqueOPedidoNaoESeu(consumo, caixaQueFinaliza_);
      if (!porque.empty() && porque.back() == '.') porque.pop_back();
      return textoEnvioSemResposta(*this, "ela pode estar a caminho da SEFAZ agora. " + porque);
    }
  }
  naoGravada_.clear();
  try {
    novoControllerOrva()->consultarNFCe(AOwner, *this);
  } catch (const std::exception& e) {
    return textoEnvioSemResposta(*this, "a consulta não teve resposta: " + trim(replaceAll(e.what(), "\r\n", "\n")));
  }
  if (nfceAutorizada()) {
    // Finished with it, its payments counted in the open session; the
    // receipt the customer never got comes out now. A retail sale's lines
    // are stored only with its finish: a program that ended took them along,
    // and the authorised document gives them back.
    danfceDevido_ = true;
    if (VEN_STATUS != "F" && VEN_TIPO == TTipoVenda::VAREJO && LISTA_PRODUTOS.empty()) {
      for (const TItemNFCeGuardada& i : novoControllerOrva()->itensDaNFCeGuardada(VEN_NFCE_CHAVE)) {
        TItemVendaVarejo item;
        item.ITE_PROD_FK = i.produto;
        item.ITE_PROD_NOME = utf8Left(i.nome, 50);
        item.ITE_VEN_QTD = i.qtd;
        item.ITE_VEN_PRECO = i.preco;
        LISTA_PRODUTOS.push_back(std::move(item));
      }
      if (LISTA_PRODUTOS.empty())
        return "A " + nomeDaNFCe(*this) +
               " está autorizada pela SEFAZ, mas este caixa não guardou o documento dela, e sem os itens a venda não "
               "é finalizada: ela fica aberta com a autorização, sem ser cancelada nem devolvida.";
    }
    if (VEN_STATUS != "F") {
      if (!finalizarVenda()) return motivoFalha_;
    } else {
      gravar(false);
      imprimirDANFCeDevido(AOwner);
    }
    return "";
  }
  if (nfceAguardandoResposta())
    return textoEnvioSemResposta(*this, "a SEFAZ não disse a situação dela (" + trim(VEN_NFCE_MSG) + ")");
  if (VEN_NFCE_STATUS == 217) {
    // The authority never got it: nothing is held under the key, and the
    // sale goes on as one whose NFC-e was not issued, its number kept.
    const std::string chave = trim(VEN_NFCE_CHAVE);
    VEN_NFCE_CHAVE.clear();
    VEN_NFCE_PROTOCOLO.clear();
    VEN_NFCE_STATUS = 0;
    VEN_NFCE_MSG = mensagemSefaz("A NFC-e nº " + std::to_string(VEN_NFCE_NSU) + " (chave " + chave +
                                 ") não consta na SEFAZ (217): não foi emitida.");
    try {
      gravar(false);
    } catch (const std::exception& e) {
      VEN_NFCE_CHAVE = chave;
      VEN_NFCE_STATUS = kStatusNFCeAguardandoResposta;
      return textoEnvioSemResposta(*this, "a SEFAZ não a conhece (217), mas isso não foi gravado: " + trim(e.what()));
    }
    return "";
  }
  // Cancelled or denied: the answer is what the sale holds now, once stored.
  if (!naoGravada_.empty())
    return "A " + nomeDaNFCe(*this) + " tem na SEFAZ a situação " + std::to_string(VEN_NFCE_STATUS) + " - " +
           trim(VEN_NFCE_MSG) + ", mas isso não foi gravado (" + naoGravada_ +
           "): a venda fica como está. Consulte-a de novo pelo Monitor de NFCe.";
  return "";
}

bool TModelVenda::conferirConfiguracaoNFCe() {
  if (const std::string recusa = recusaNFCe(); !recusa.empty()) {
    app::avisar(recusa);
    return false;
  }
  std::vector<std::string> pendencias;
  try {
    pendencias = novoControllerOrva()->pendenciasNFCe(*this);
  } catch (const std::exception& e) {
    pendencias = {e.what()};
  }
  if (pendencias.empty()) return true;
  const std::string texto = textoPendenciasNFCe(pendencias);
  VEN_NFCE_AMBIENTE = 1;
  VEN_NFCE_MSG = mensagemSefaz(texto);
  try {
    gravar(false);
  } catch (...) {
    // The reason stays in memory; the next write of the sale stores it.
  }
  app::avisar(texto);
  return false;
}

bool TModelVenda::nfceNaoEmitida() const {
  return VEN_STATUS != "F" && !VEN_NFCE_MSG.empty() && !nfceAutorizada() && VEN_NFCE_STATUS != 711;
}

bool TModelVenda::nfceAutorizada() const { return isNFCeAutorizada(VEN_NFCE_STATUS, VEN_NFCE_PROTOCOLO); }

bool TModelVenda::nfceDenegada() const { return isStatusNFCeDenegada(VEN_NFCE_STATUS); }

void TModelVenda::enviarNFCeOFF(TComponent* AOwner) {
  if (const std::string recusa = recusaNFCe(); !recusa.empty()) {
    app::avisar(recusa);
    return;
  }
  // Once the program is asked to end nothing is issued: a sale whose online
  // document left stays awaiting its answer for the next start.
  if (fimDoProgramaPedido()) return;
  // The sale could not store that its NFC-e leaves: a document issued now
  // would be on no row.
  if (envioNaoGravado_) {
    app::avisar(motivoFalha_);
    return;
  }
  // The authority answered and refused: an offline copy of the same document
  // could never be authorised.
  if (nfceRecusada_) {
    app::avisar(textoDaRecusa());
    return;
  }
  if (const std::string recusa = prepararNumeroNFCe(); !recusa.empty()) {
    app::avisar(recusa);
    return;
  }
  TRetornoSEFAZ r;
  {
    auto orva = novoControllerOrva();
    orva->createNFCe(AOwner, *this, TFormaEnvio::CONTINGENCIA);
    orva->enviarNFCeOFFline(*this, r);
  }
  // A failure keeps what the sale awaits of an online document that left.
  if (r.status == 711 || !nfceAguardandoResposta()) {
    VEN_NFCE_AMBIENTE = r.ambiente;
    VEN_NFCE_CHAVE = r.chave;
    VEN_NFCE_PROTOCOLO = r.protocolo;
    VEN_NFCE_RECIBO = r.recibo;
    VEN_NFCE_STATUS = r.status;
  }
  // A failure that gave no text of its own keeps the reason of the online try.
  if (!r.msg.empty() || VEN_NFCE_STATUS == 711) VEN_NFCE_MSG = mensagemSefaz(r.msg);
  try {
    gravar(VEN_NFCE_STATUS == 711);
  } catch (...) {
    // As for the online answer: kept in memory for finalizarVenda.
  }
}

void TModelVenda::consultarNFCe(TComponent* AOwner) {
  textoResposta_.clear();
  naoGravada_.clear();
  // A sale awaiting its answer is settled by it (finished when authorised).
  const bool aguardada = nfceAguardandoResposta();
  std::string acerto;
  // An answer not stored (a row changed elsewhere, a write refused) is said
  // once, in the answer's text.
  guardarMudanca_ = consultando_ = true;
  const auto encerrar = [this] {
    guardarMudanca_ = consultando_ = false;
    mudancaGuardada_.clear();
  };
  try {
    if (aguardada)
      acerto = acertarNFCeEnviada(AOwner);
    else
      novoControllerOrva()->consultarNFCe(AOwner, *this);
  } catch (const EAbort&) {
    encerrar();
    throw;
  } catch (const persistence::EDatabaseError&) {
    encerrar();
    throw;
  } catch (const std::exception& e) {
    // No answer (the network, an HTTP error, a key the request refuses):
    // the cashier reads which NFC-e it was, and that nothing changed.
    encerrar();
    throw std::runtime_error("Consulta da " + nomeDaNFCe(*this) + " na SEFAZ sem resposta: " + trim(e.what()) +
                             "\nNada foi gravado: a venda continua como estava.");
  } catch (...) {
    encerrar();
    throw;
  }
  encerrar();
  // No answer at all: the settling says why the sale stays as it is.
  if (aguardada && nfceAguardandoResposta() && naoGravada_.empty() && !acerto.empty()) {
    textoResposta_ = acerto;
    return;
  }
  textoResposta_ = "Consulta da " + nomeDaNFCe(*this) + " na SEFAZ: " + std::to_string(VEN_NFCE_STATUS) + " - " +
                   trim(VEN_NFCE_MSG) + ".";
  textoResposta_ += naoGravada_.empty()
                        ? std::string("\nGravado na venda.")
                        : "\nA resposta não foi gravada: " + naoGravada_ + "\nA venda continua como estava: consulte-a de novo.";
  if (!acerto.empty())
    textoResposta_ += "\n" + acerto;
  else if (aguardada && VEN_STATUS == "F")
    textoResposta_ += "\nA venda, que aguardava esta resposta, foi finalizada com ela.";
}

void TModelVenda::_atualizaRetornaSefaz(const std::string& AChave, const std::string& AProtocolo,
                                        const std::string& ARecibo, int AStatus, const std::string& AMotivo,
                                        TDateTime) {
  VEN_NFCE_CHAVE = AChave;
  VEN_NFCE_PROTOCOLO = AProtocolo;
  VEN_NFCE_RECIBO = ARecibo;
  VEN_NFCE_STATUS = AStatus;
  VEN_NFCE_MSG = AMotivo;
  naoGravada_.clear();
  try {
    gravar(false);
  } catch (const ELinhaMudou& mudou) {
    // Another station stored its own answer meanwhile: this one is dropped,
    // and the cashier reads what the row holds (a cancellation says it once,
    // as it stops).
    naoGravada_ = mudou.what();
    if (guardarMudanca_) {
      mudancaGuardada_ = mudou.what();
    } else {
      app::avisar(mudou.what());
    }
  } catch (const std::exception& e) {
    // The answer stays in memory, and the next write of the sale stores it;
    // the cashier is told it is not stored yet (a consultation says it in the
    // text of its answer).
    naoGravada_ = trim(e.what());
    if (!consultando_)
      app::avisar("A resposta da SEFAZ (" + std::to_string(AStatus) + ") não foi gravada: " + e.what() +
                  "\nNFC-e da venda " + std::to_string(VEN_ID) + ", chave " + trim(AChave) +
                  ": consulte-a de novo pelo Monitor de NFCe.");
  } catch (...) {
    naoGravada_ = "erro desconhecido";
    if (!consultando_)
      app::avisar("A resposta da SEFAZ (" + std::to_string(AStatus) + ") não foi gravada.\nNFC-e da venda " +
                  std::to_string(VEN_ID) + ", chave " + trim(AChave) + ": consulte-a de novo pelo Monitor de NFCe.");
  }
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
