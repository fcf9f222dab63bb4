#include "sales/model_controle_caixa.h"

namespace talvora::sales {

using namespace persistence;

const TClassTabela& TModelControleCaixa::Classe() {
  using C = TModelControleCaixa;
  static const TClassTabela c = TDescricao<C>("CONTROLE_CAIXA")
                                    .chave("CONT_ID", &C::CONT_ID)
                                    .coluna("CONT_STATUS", &C::CONT_STATUS, {}, {"", 1})
                                    .coluna("CONT_VLOR_REFORCO", &C::CONT_VLOR_REFORCO)
                                    .coluna("CONT_VLOR_SANGRIA", &C::CONT_VLOR_SANGRIA)
                                    .coluna("CONT_VLOR_BRUTO", &C::CONT_VLOR_BRUTO)
                                    .coluna("CONT_VLOR_CANCELADO", &C::CONT_VLOR_CANCELADO)
                                    .coluna("CONT_VLOR_DESCONTO", &C::CONT_VLOR_DESCONTO)
                                    .coluna("CONT_VLOR_LIQUIDO", &C::CONT_VLOR_LIQUIDO)
                                    .coluna("CONT_VLOR_DECLARADO", &C::CONT_VLOR_DECLARADO)
                                    .coluna("CONT_VLOR_DIFERENCA", &C::CONT_VLOR_DIFERENCA)
                                    .coluna("CONT_VLOR_CALCULADO", &C::CONT_VLOR_CALCULADO)
                                    .coluna("CONT_DT_ABERTURA", &C::CONT_DT_ABERTURA)
                                    .coluna("CONT_HR_ABERTURA", &C::CONT_HR_ABERTURA)
                                    .coluna("CONT_DT_FECHAMENTO", &C::CONT_DT_FECHAMENTO)
                                    .coluna("CONT_HR_FECHAMENTO", &C::CONT_HR_FECHAMENTO);
  return c;
}

const TClassTabela& TModelDevolucaoCaixa::Classe() {
  using D = TModelDevolucaoCaixa;
  static const TClassTabela c = TDescricao<D>("DEVOLUCAO_CAIXA")
                                    .chave("DEV_ID", &D::DEV_ID)
                                    .coluna("DEV_CONTROLE_CX", &D::DEV_CONTROLE_CX)
                                    .coluna("DEV_VENDA", &D::DEV_VENDA)
                                    .coluna("DEV_FORMA", &D::DEV_FORMA)
                                    .coluna("DEV_VALOR", &D::DEV_VALOR);
  return c;
}

}  // namespace talvora::sales

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "persistence/errors.h"
#include "persistence/facade.h"
#include "persistence/query.h"
#include "platform/datetime.h"
#include "sales/dinheiro.h"
#include "sales/estado_nfce.h"
#include "sales/impressao_controle_caixa.h"
#include "sales/saldo_estoque.h"
#include "sales/sql_consumo.h"

namespace talvora::sales {

namespace {

using persistence::TParamValue;
using persistence::TResultORM;

// A column of a sum's row in whole cents; 0 when nothing was summed.
double somaEmCentavos(const persistence::TQuery& q, const char* coluna) {
  if (q.isEmpty()) return 0;
  const auto& campo = q.fieldByName(coluna);
  return campo.isNull() ? 0 : emCentavos(campo.asFloat());
}

// Adds `valor` to `coluna` of session `sessao` while it is open, in the
// statement itself (a sum another station stores meanwhile is not lost);
// false when the session is not open.
bool somarNaSessao(int sessao, const std::string& coluna, double valor) {
  return persistence::executarSQL("update CONTROLE_CAIXA set " + coluna + " = coalesce(" + coluna +
                                      ", 0) + :V where CONT_ID = :ID and CONT_STATUS = 'A'",
                                  {{"V", TParamValue::real(valor)}, {"ID", TParamValue::inteiro(sessao)}});
}

// A station that waited for another one's lock on the session row is told of
// the conflict once the other commits; its scope then runs again from the start
// and reads what the other stored.
void emTransacaoCaixa(const std::function<void()>& trabalho) {
  persistence::repetirEmConflito([&] { persistence::emTransacao(trabalho); });
}

}  // namespace

TModelControleCaixa::TModelControleCaixa(int codigo) {
  TResultORM r = getPrinterControle(codigo);
  if (r.qryReturn && !r.qryReturn->isEmpty()) _fillFromResult(r);
}

bool TModelControleCaixa::isCaixaAberto() {
  TResultORM r = persistence::consultarSQL("Select * from CONTROLE_CAIXA where CONT_STATUS = 'A'");
  if (!r.qryReturn || r.qryReturn->isEmpty()) return false;
  const persistence::TQuery& q = *r.qryReturn;
  CONT_ID = q.fieldByName("CONT_ID").asInteger();
  CONT_DT_ABERTURA = q.fieldByName("CONT_DT_ABERTURA").asDateTime();
  CONT_HR_ABERTURA = q.fieldByName("CONT_HR_ABERTURA").asDateTime();
  CONT_STATUS = q.fieldByName("CONT_STATUS").asString();
  CONT_VLOR_REFORCO = q.fieldByName("CONT_VLOR_REFORCO").asFloat();
  CONT_VLOR_SANGRIA = q.fieldByName("CONT_VLOR_SANGRIA").asFloat();
  return true;
}

template <class F>
void TModelControleCaixa::imprimir(F&& f) {
  erroImpressao_.clear();
  try {
    f();
  } catch (const std::exception& e) {
    erroImpressao_ = e.what();
    if (erroImpressao_.empty()) erroImpressao_ = "Erro ao imprimir.";
  }
}

bool TModelControleCaixa::abrirCaixa(double valor) {
  erroImpressao_.clear();
  bool inserido = false;
  const TDateTime agora = Now();
  // Two stations opening at once must not both insert: the check and the
  // insert run in one scope holding the lock of the newest session row, so
  // the second station waits and then sees the first one's open session.
  // Before the very first session there is no such row; the counter's table
  // row, which every database of the program holds, serialises that one.
  emTransacaoCaixa([&] {
    inserido = false;
    if (!persistence::executarSQL(
            "update CONTROLE_CAIXA set CONT_STATUS = CONT_STATUS where CONT_ID = (select max(CONT_ID) from "
            "CONTROLE_CAIXA)"))
      persistence::executarSQL(sql::bloqueiaMesa(0));
    TResultORM aberto = persistence::consultarSQL("select CONT_ID from CONTROLE_CAIXA where CONT_STATUS = 'A'");
    if (aberto.qryReturn && !aberto.qryReturn->isEmpty()) return;
    inserido = persistence::executarSQL(
        "insert into CONTROLE_CAIXA (CONT_STATUS, CONT_VLOR_REFORCO, CONT_VLOR_SANGRIA, CONT_VLOR_BRUTO, "
        "CONT_VLOR_CANCELADO, CONT_VLOR_DESCONTO, CONT_VLOR_LIQUIDO, CONT_VLOR_DECLARADO, CONT_VLOR_DIFERENCA, "
        "CONT_VLOR_CALCULADO, CONT_DT_ABERTURA, CONT_HR_ABERTURA) values ('A', :V, 0, 0, 0, 0, 0, 0, 0, 0, :D, :H)",
        {{"V", TParamValue::real(valor)},
         {"D", TParamValue::data(DateOf(agora))},
         {"H", TParamValue::hora(TimeOf(agora))}});
  });
  if (!inserido) return false;
  imprimir([&] { newPrinterControleCaixa()->setPrintAbertura(valor); });
  return true;
}

bool TModelControleCaixa::somarAoCaixa(const char* coluna, double valor) {
  if (valor <= 0) return false;
  bool somado = false;
  emTransacaoCaixa([&] {
    somado = somarNaSessao(CONT_ID, coluna, valor);
    if (!somado) return;
    TResultORM r = getPrinterControle(CONT_ID);
    if (!r.qryReturn || r.qryReturn->isEmpty()) return;
    CONT_VLOR_REFORCO = r.qryReturn->fieldByName("CONT_VLOR_REFORCO").asFloat();
    CONT_VLOR_SANGRIA = r.qryReturn->fieldByName("CONT_VLOR_SANGRIA").asFloat();
  });
  return somado;
}

bool TModelControleCaixa::reforcoCaixa(double valor) {
  erroImpressao_.clear();
  if (!somarAoCaixa("CONT_VLOR_REFORCO", valor)) return false;
  imprimir([&] { newPrinterControleCaixa()->setPrintReforco(valor); });
  return true;
}

bool TModelControleCaixa::sangriaCaixa(double valor) {
  erroImpressao_.clear();
  if (!somarAoCaixa("CONT_VLOR_SANGRIA", valor)) return false;
  imprimir([&] { newPrinterControleCaixa()->setPrintSangria(valor); });
  return true;
}

bool TModelControleCaixa::fecharCaixa(double ValorFechamento) {
  erroImpressao_.clear();
  const std::string n = std::to_string(CONT_ID);
  bool fechado = false;
  TResumoFechamento resumo;
  emTransacaoCaixa([&] {
    fechado = false;
    // The totals are read again under the row's lock: a reinforcement or bleed
    // another station stored after this one loaded the session still counts,
    // and one that comes later waits for this closing and then finds it closed.
    if (!travarSessaoAberta(CONT_ID)) return;
    TResultORM linha = persistence::consultarSQL(
        "select CONT_VLOR_REFORCO, CONT_VLOR_SANGRIA, CONT_VLOR_CANCELADO from CONTROLE_CAIXA where CONT_ID = " + n);
    if (!linha.qryReturn || linha.qryReturn->isEmpty()) return;
    CONT_VLOR_REFORCO = linha.qryReturn->fieldByName("CONT_VLOR_REFORCO").asFloat();
    CONT_VLOR_SANGRIA = linha.qryReturn->fieldByName("CONT_VLOR_SANGRIA").asFloat();
    // What the open session handed back for sales of earlier, closed ones
    // (devolverVendaDeCaixaFechado): counted among its cancellations, and out
    // of the money it should hold.
    const double devolvido = emCentavos(linha.qryReturn->fieldByName("CONT_VLOR_CANCELADO").asFloat());

    // The session's sales in one pass, through their session's index.
    TResultORM somas = persistence::consultarSQL(
        "SELECT SUM(CASE WHEN VEN_STATUS = 'C' THEN VEN_TOTAL END) AS CANCELADO, "
        "SUM(CASE WHEN VEN_STATUS = 'F' THEN VEN_DESC END) AS DESCONTO, "
        "SUM(CASE WHEN VEN_STATUS = 'F' THEN VEN_TOTAL END) AS LIQUIDO FROM VENDAS WHERE VEN_CONTROLE_CX = " +
        n);
    const persistence::TQuery& q = *somas.qryReturn;
    // A sale of this session cancelled here whose earlier payments an earlier
    // closing counted: its total is among the cancellations once, though the
    // part handed back for those payments is in `devolvido` too.
    TResultORM devolvidoDasCanceladas = persistence::consultarSQL(
        "select sum(D.DEV_VALOR) as DEVOLVIDO from DEVOLUCAO_CAIXA D join VENDAS V on V.VEN_ID = D.DEV_VENDA "
        "where D.DEV_CONTROLE_CX = " + n + " and V.VEN_CONTROLE_CX = " + n + " and V.VEN_STATUS = 'C'");
    CONT_VLOR_CANCELADO = emCentavos(devolvido + somaEmCentavos(q, "CANCELADO") -
                                     somaEmCentavos(*devolvidoDasCanceladas.qryReturn, "DEVOLVIDO"));
    CONT_VLOR_DESCONTO = somaEmCentavos(q, "DESCONTO");
    const double liquido = somaEmCentavos(q, "LIQUIDO");
    // The gross figure is this session's sales: its finished ones with their
    // discounts and its cancelled ones, never what it handed back for an
    // earlier session's sale (among the cancellations, not sold here).
    CONT_VLOR_BRUTO = emCentavos(liquido + somaEmCentavos(q, "CANCELADO") + CONT_VLOR_DESCONTO);
    CONT_VLOR_LIQUIDO = liquido;
    CONT_VLOR_DECLARADO = emCentavos(ValorFechamento);
    // The payments as this closing counts them, worked out once for its
    // figures, its ticket and its report, which are given this object: those
    // it took for sales it did not finish are in the drawer, those of its
    // sales that earlier closings counted are not.
    resumo = getResumoFechamento(CONT_ID);
    CONT_VLOR_CALCULADO = emCentavos(CONT_VLOR_LIQUIDO + CONT_VLOR_REFORCO - CONT_VLOR_SANGRIA - devolvido +
                                     resumo.emAberto - resumo.recebidoAntes);
    CONT_VLOR_DIFERENCA = emCentavos(CONT_VLOR_CALCULADO - CONT_VLOR_DECLARADO);
    const TDateTime agora = Now();
    CONT_DT_FECHAMENTO = DateOf(agora);
    CONT_HR_FECHAMENTO = TimeOf(agora);
    fechado = persistence::executarSQL(
        "update CONTROLE_CAIXA set CONT_STATUS = 'F', CONT_VLOR_BRUTO = :BRUTO, CONT_VLOR_CANCELADO = :CANC, "
        "CONT_VLOR_DESCONTO = :DESC, CONT_VLOR_LIQUIDO = :LIQ, CONT_VLOR_DECLARADO = :DECL, "
        "CONT_VLOR_DIFERENCA = :DIF, CONT_VLOR_CALCULADO = :CALC, CONT_DT_FECHAMENTO = :D, "
        "CONT_HR_FECHAMENTO = :H where CONT_ID = :ID and CONT_STATUS = 'A'",
        {{"BRUTO", TParamValue::real(CONT_VLOR_BRUTO)},
         {"CANC", TParamValue::real(CONT_VLOR_CANCELADO)},
         {"DESC", TParamValue::real(CONT_VLOR_DESCONTO)},
         {"LIQ", TParamValue::real(CONT_VLOR_LIQUIDO)},
         {"DECL", TParamValue::real(CONT_VLOR_DECLARADO)},
         {"DIF", TParamValue::real(CONT_VLOR_DIFERENCA)},
         {"CALC", TParamValue::real(CONT_VLOR_CALCULADO)},
         {"D", TParamValue::data(CONT_DT_FECHAMENTO)},
         {"H", TParamValue::hora(CONT_HR_FECHAMENTO)},
         {"ID", TParamValue::inteiro(CONT_ID)}});
  });
  if (!fechado) return false;
  CONT_STATUS = "F";
  // The day's stock rows of each product folded into one. A fold that fails
  // (another one at the same moment) changed nothing and leaves them for the
  // next; the closing stands.
  try {
    consolidarSaldoEstoque();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Saldo de estoque não consolidado no fechamento: %s\n", e.what());
  }
  resumoFechado_ = std::move(resumo);
  fechadoAqui_ = true;
  imprimir([&] { newPrinterControleCaixa()->setPrintFechamentoCaixa(*this); });
  return true;
}

bool travarSessaoAberta(int sessao) {
  return persistence::executarSQL(
      "update CONTROLE_CAIXA set CONT_STATUS = CONT_STATUS where CONT_ID = :ID and CONT_STATUS = 'A'",
      {{"ID", TParamValue::inteiro(sessao)}});
}

int devolverVendaDeCaixaFechado(int venda, double valor, const std::vector<TDevolvidoNaForma>& formas) {
  TModelControleCaixa aberta;
  if (!aberta.isCaixaAberto()) return 0;
  if (!somarNaSessao(aberta.CONT_ID, "CONT_VLOR_CANCELADO", emCentavos(valor))) return 0;
  for (const TDevolvidoNaForma& f : formas) {
    if (emCentavos(f.valor) <= 0) continue;
    TModelDevolucaoCaixa d;
    d.DEV_CONTROLE_CX = aberta.CONT_ID;
    d.DEV_VENDA = venda;
    d.DEV_FORMA = f.forma;
    d.DEV_VALOR = emCentavos(f.valor);
    d._insert2_0();
  }
  return aberta.CONT_ID;
}

double TModelControleCaixa::devolvidoDeCaixasAnteriores() const {
  if (CONT_STATUS != "F") return emCentavos(CONT_VLOR_CANCELADO);
  const TResultORM r = persistence::consultarSQL(
      "select count(*) as LINHAS, sum(DEV_VALOR) as DEVOLVIDO from DEVOLUCAO_CAIXA where DEV_CONTROLE_CX = :ID",
      {{"ID", TParamValue::inteiro(CONT_ID)}});
  if (r.qryReturn->field(0).asInteger() > 0) return somaEmCentavos(*r.qryReturn, "DEVOLVIDO");
  const TResumoFechamento resumo = resumoDoFechamento();
  return std::max(0.0, emCentavos(CONT_VLOR_LIQUIDO + CONT_VLOR_REFORCO - CONT_VLOR_SANGRIA + resumo.emAberto -
                                  resumo.recebidoAntes - CONT_VLOR_CALCULADO));
}

TResultORM TModelControleCaixa::getPrinterControle(int codigo) {
  return persistence::consultarSQL("Select * from CONTROLE_CAIXA where CONT_ID = " + std::to_string(codigo));
}

TResultORM TModelControleCaixa::getPrinterControleDetalhe(int codigo) {
  return persistence::consultarSQL(
      "  SELECT forma_pagto.pgto_nome ,SUM(vendas_pgtos.ven_pg_valor)   FROM vendas_pgtos ,forma_pagto   WHERE "
      "vendas_pgtos.VEN_PG_CONTROLE_CX = " +
      std::to_string(codigo) +
      "  AND vendas_pgtos.ven_pg_forma = forma_pagto.pgto_id "
      // A retail payment may carry no order at all: NULL NOT IN (...) is not
      // true, and would drop it whenever any order is open.
      "  AND COALESCE(vendas_pgtos.VEN_PG_CONSUMO, 0) NOT IN (SELECT CON_ID FROM consumo WHERE CON_STATUS = 'A' ) "
      "  GROUP BY forma_pagto.pgto_nome,forma_pagto.pgto_especie_nfce "
      "  ORDER BY forma_pagto.pgto_especie_nfce ASC ");
}

TModelControleCaixa::TResumoFechamento TModelControleCaixa::resumoDoFechamento() const {
  if (fechadoAqui_) return resumoFechado_;
  return TModelControleCaixa().getResumoFechamento(CONT_ID);
}

std::vector<TModelControleCaixa::TFormaFechamento> TModelControleCaixa::formasDoFechamento() const {
  return resumoDoFechamento().formas;
}

std::vector<TModelControleCaixa::TFormaFechamento> TModelControleCaixa::getFormasFechamento(int codigo) {
  return getResumoFechamento(codigo).formas;
}

namespace {

// The keys of `ids` as the lists of an SQL "in", a few hundred to a list.
std::vector<std::string> listasSql(const std::set<int>& ids) {
  std::vector<std::string> listas;
  std::string lista;
  int n = 0;
  for (const int id : ids) {
    lista += (lista.empty() ? "" : ",") + std::to_string(id);
    if (++n == 500) {
      listas.push_back(std::exchange(lista, {}));
      n = 0;
    }
  }
  if (!lista.empty()) listas.push_back(lista);
  return listas;
}

// A payment as the closing counts it, in cents.
struct PagamentoDoCaixa {
  int id = 0;
  int sessao = 0;  // the session that took it, 0 with none open
  int forma = 0;   // FORMA_PAGTO.PGTO_ID
  std::string nome;
  int especie = 0;
  long long centavos = 0;
};

// A retail sale or a table's order with its payments, wherever they were taken.
struct VendaDoCaixa {
  int venda = 0;
  int consumo = 0;
  int mesa = 0;
  char status = 'A';    // 'F' finished, 'C' cancelled, 'A' open
  bool encerrado = false;  // an order closed ("F") by the map, not by a sale
  int finalizada = 0;   // the session that finished it
  int nfce = 0;         // VEN_NFCE_STATUS
  long long total = -1; // unknown for an order not yet closed into a sale
  std::vector<PagamentoDoCaixa> pagamentos;
};

long long emInteiros(double v) { return std::llround(emCentavos(v) * 100); }

// Each payment net of the change its sale handed back: the change comes out
// of its own cash payments, the last handed over first (the one that went
// past the total); a change no cash payment covers (a row typed by hand) out
// of its other payments, so the sale still adds up to its total.
void tirarTroco(VendaDoCaixa& v) {
  // An open sale stored with no total yet has handed back no change.
  if (v.total < 0 || (v.status != 'F' && v.total == 0)) return;
  std::sort(v.pagamentos.begin(), v.pagamentos.end(),
            [](const PagamentoDoCaixa& a, const PagamentoDoCaixa& b) { return a.id < b.id; });
  long long troco = -v.total;
  for (const PagamentoDoCaixa& p : v.pagamentos) troco += p.centavos;
  for (const bool dinheiro : {true, false})
    for (auto it = v.pagamentos.rbegin(); it != v.pagamentos.rend() && troco > 0; ++it) {
      if ((it->especie == 0) != dinheiro) continue;
      const long long tirado = std::min(troco, std::max(0LL, it->centavos));
      it->centavos -= tirado;
      troco -= tirado;
    }
}

std::string situacaoNoFechamento(const VendaDoCaixa& v) {
  const std::string nome = v.venda > 0 ? "Venda " + std::to_string(v.venda) : "Pedido " + std::to_string(v.consumo);
  const std::string mesa = v.consumo > 0 && v.mesa > 0 ? " (mesa " + std::to_string(v.mesa) + ")" : "";
  if (v.status == 'F') return nome + mesa + ": finalizada no caixa " + std::to_string(v.finalizada);
  if (v.status == 'A' && isNFCeAguardandoResposta(v.nfce)) return nome + mesa + ": aguardando resposta da NFC-e";
  if (v.status == 'A' && isNFCeAguardandoCorrecao(v.nfce)) return nome + mesa + ": aguardando correção da NFC-e";
  // An order an earlier version closed empty with its money: no sale holds it.
  if (v.status == 'A' && v.encerrado && v.venda == 0)
    return nome + mesa + ": encerrado sem venda que declare o que foi pago por ele: devolva-o ao cliente";
  return nome + mesa + ": em aberto";
}

// Retail sales `vendas` and orders `pedidos` (each order with its sale: the
// finished one, else the open one), every payment of each, by their keys.
void lerVendasDoCaixa(const std::set<int>& vendas, const std::set<int>& pedidos, std::map<int, VendaDoCaixa>& varejo,
                      std::map<int, VendaDoCaixa>& mesas) {
  const auto lerVenda = [](VendaDoCaixa& v, const persistence::TQuery& q) {
    v.venda = q.fieldByName("VEN_ID").asInteger();
    v.status = q.fieldByName("VEN_STATUS").asString().empty() ? 'A' : q.fieldByName("VEN_STATUS").asString()[0];
    v.finalizada = q.fieldByName("VEN_CONTROLE_CX").isNull() ? 0 : q.fieldByName("VEN_CONTROLE_CX").asInteger();
    v.nfce = q.fieldByName("VEN_NFCE_STATUS").isNull() ? 0 : q.fieldByName("VEN_NFCE_STATUS").asInteger();
    v.total = emInteiros(q.fieldByName("VEN_TOTAL").asFloat());
  };
  const auto lerPagamento = [](const persistence::TQuery& q) {
    return PagamentoDoCaixa{q.fieldByName("VEN_PG_ID").asInteger(),
                            q.fieldByName("VEN_PG_CONTROLE_CX").isNull()
                                ? 0
                                : q.fieldByName("VEN_PG_CONTROLE_CX").asInteger(),
                            q.fieldByName("PGTO_ID").asInteger(), q.fieldByName("PGTO_NOME").asString(), q.fieldByName("PGTO_ESPECIE_NFCE").asInteger(),
                            emInteiros(q.fieldByName("VEN_PG_VALOR").asFloat())};
  };
  const std::string colunasVenda = "V.VEN_ID, V.VEN_STATUS, V.VEN_CONTROLE_CX, V.VEN_NFCE_STATUS, V.VEN_TOTAL";
  const std::string colunasPagamento =
      "P.VEN_PG_ID, P.VEN_PG_CONTROLE_CX, P.VEN_PG_VALOR, F.PGTO_ID, F.PGTO_NOME, F.PGTO_ESPECIE_NFCE";
  for (const std::string& lista : listasSql(vendas)) {
    const TResultORM r = persistence::consultarSQL("select " + colunasVenda + " from VENDAS V where V.VEN_ID in (" +
                                                   lista + ")");
    persistence::TQuery& q = *r.qryReturn;
    for (q.first(); !q.eof(); q.next()) lerVenda(varejo[q.fieldByName("VEN_ID").asInteger()], q);
    const TResultORM p = persistence::consultarSQL(
        "select P.VEN_PG_VENDA, " + colunasPagamento +
        " from VENDAS_PGTOS P join FORMA_PAGTO F on F.PGTO_ID = P.VEN_PG_FORMA where P.VEN_PG_VENDA in (" + lista +
        ") and coalesce(P.VEN_PG_CONSUMO, 0) <= 0");
    persistence::TQuery& qp = *p.qryReturn;
    for (qp.first(); !qp.eof(); qp.next())
      if (auto v = varejo.find(qp.field(0).asInteger()); v != varejo.end())
        v->second.pagamentos.push_back(lerPagamento(qp));
  }
  for (const std::string& lista : listasSql(pedidos)) {
    const TResultORM c =
        persistence::consultarSQL("select CON_ID, CON_STATUS, CON_MESA_FK from CONSUMO where CON_ID in (" + lista + ")");
    persistence::TQuery& qc = *c.qryReturn;
    for (qc.first(); !qc.eof(); qc.next()) {
      VendaDoCaixa& m = mesas[qc.field(0).asInteger()];
      m.consumo = qc.field(0).asInteger();
      m.status = qc.field(1).asString() == "C" ? 'C' : 'A';
      m.encerrado = qc.field(1).asString() == "F";
      m.mesa = qc.field(2).isNull() ? 0 : qc.field(2).asInteger();
    }
    // An order's sale: the finished one, else the open one (the one with a
    // number first); cancelled ones left behind by the clean-up are not it.
    const TResultORM r = persistence::consultarSQL(
        "select V.VEN_CONSUMO, " + colunasVenda + ", V.VEN_NFCE_NSU from VENDAS V where V.VEN_CONSUMO in (" + lista +
        ") and V.VEN_STATUS <> 'C'");
    persistence::TQuery& q = *r.qryReturn;
    std::map<int, std::pair<int, int>> escolhida;  // order -> (rank, sale)
    for (q.first(); !q.eof(); q.next()) {
      auto m = mesas.find(q.field(0).asInteger());
      if (m == mesas.end()) continue;
      const bool finalizada = q.fieldByName("VEN_STATUS").asString() == "F";
      const int nsu = q.fieldByName("VEN_NFCE_NSU").isNull() ? 0 : q.fieldByName("VEN_NFCE_NSU").asInteger();
      const int posto = finalizada ? 2 : (nsu > 0 ? 1 : 0);
      const int id = q.fieldByName("VEN_ID").asInteger();
      auto& e = escolhida[m->first];
      if (e.second != 0 && std::make_pair(posto, id) < e) continue;
      e = {posto, id};
      const int consumo = m->second.consumo, mesa = m->second.mesa;
      const char statusPedido = m->second.status;
      lerVenda(m->second, q);
      m->second.consumo = consumo;
      m->second.mesa = mesa;
      // The open sale of an order cancelled is not open.
      if (!finalizada && statusPedido == 'C') m->second.status = 'C';
    }
    const TResultORM p = persistence::consultarSQL(
        "select P.VEN_PG_CONSUMO, " + colunasPagamento +
        " from VENDAS_PGTOS P join FORMA_PAGTO F on F.PGTO_ID = P.VEN_PG_FORMA where P.VEN_PG_CONSUMO in (" + lista +
        ")");
    persistence::TQuery& qp = *p.qryReturn;
    for (qp.first(); !qp.eof(); qp.next())
      if (auto m = mesas.find(qp.field(0).asInteger()); m != mesas.end()) m->second.pagamentos.push_back(lerPagamento(qp));
  }

}

// Where a payment of `v` counts: the session that took it; one taken with no
// session open, the session that finished its sale (0 while it is open).
int sessaoDoPagamento(const VendaDoCaixa& v, const PagamentoDoCaixa& p) {
  return p.sessao > 0 ? p.sessao : (v.status == 'F' ? v.finalizada : 0);
}

}  // namespace

TModelControleCaixa::TResumoFechamento TModelControleCaixa::getResumoFechamento(int codigo) {
  const std::string n = std::to_string(codigo);
  // The sales and orders the session touched: those it took payments for,
  // through the payments' session index, and those it finished, through the
  // sales' one. Each one is then read by its key, with all its payments
  // through their sale's or order's index: one session's cost, whatever the
  // years stored.
  std::set<int> vendas, pedidos;
  {
    const TResultORM r = persistence::consultarSQL(
        "select VEN_PG_VENDA, VEN_PG_CONSUMO from VENDAS_PGTOS where VEN_PG_CONTROLE_CX = " + n);
    persistence::TQuery& q = *r.qryReturn;
    for (q.first(); !q.eof(); q.next()) {
      const int consumo = q.field(1).isNull() ? 0 : q.field(1).asInteger();
      const int venda = q.field(0).isNull() ? 0 : q.field(0).asInteger();
      if (consumo > 0)
        pedidos.insert(consumo);
      else if (venda > 0)
        vendas.insert(venda);
    }
  }
  {
    const TResultORM r = persistence::consultarSQL(
        "select VEN_ID, VEN_CONSUMO from VENDAS where VEN_CONTROLE_CX = " + n + " and VEN_STATUS = 'F'");
    persistence::TQuery& q = *r.qryReturn;
    for (q.first(); !q.eof(); q.next()) {
      const int consumo = q.field(1).isNull() ? 0 : q.field(1).asInteger();
      if (consumo > 0)
        pedidos.insert(consumo);
      else
        vendas.insert(q.field(0).asInteger());
    }
  }

  std::map<int, VendaDoCaixa> varejo, mesas;
  lerVendasDoCaixa(vendas, pedidos, varejo, mesas);

  TResumoFechamento resumo;
  std::map<std::pair<int, std::string>, long long> porForma;  // (NFC-e kind, name) -> cents
  long long emAberto = 0, antes = 0;
  for (auto* grupo : {&varejo, &mesas})
    for (auto& [chave, v] : *grupo) {
      if (v.status == 'C') continue;
      tirarTroco(v);
      const bool finalizadaAqui = v.status == 'F' && v.finalizada == codigo;
      TVendaEmAberto aberta;
      std::map<std::pair<int, std::string>, long long> daAberta;
      long long antesDela = 0;
      for (const PagamentoDoCaixa& p : v.pagamentos) {
        const int sessao = sessaoDoPagamento(v, p);
        if (sessao == codigo) {
          porForma[{p.especie, p.nome}] += p.centavos;
          if (!finalizadaAqui) daAberta[{p.especie, p.nome}] += p.centavos;
        } else if (finalizadaAqui) {
          antesDela += p.centavos;
        }
      }
      if (!daAberta.empty()) {
        aberta.venda = v.venda;
        aberta.consumo = v.consumo;
        aberta.mesa = v.mesa;
        aberta.situacao = situacaoNoFechamento(v);
        long long soma = 0;
        for (const auto& [forma, centavos] : daAberta) {
          aberta.formas.push_back({forma.second, static_cast<double>(centavos) / 100, 0});
          soma += centavos;
        }
        aberta.total = static_cast<double>(soma) / 100;
        emAberto += soma;
        resumo.abertas.push_back(std::move(aberta));
      }
      if (antesDela != 0) {
        resumo.anteriores.push_back({v.venda, static_cast<double>(antesDela) / 100});
        antes += antesDela;
      }
    }
  resumo.emAberto = static_cast<double>(emAberto) / 100;
  resumo.recebidoAntes = static_cast<double>(antes) / 100;

  // What the session handed back in each method for sales of earlier ones
  // left its drawer: out of that method's line, and named beside it.
  std::map<std::pair<int, std::string>, long long> devolvido;
  const TResultORM devolucoes = persistence::consultarSQL(
      "select F.PGTO_ESPECIE_NFCE, F.PGTO_NOME, sum(D.DEV_VALOR) from DEVOLUCAO_CAIXA D join FORMA_PAGTO F on "
      "F.PGTO_ID = D.DEV_FORMA where D.DEV_CONTROLE_CX = " +
      n + " group by F.PGTO_ESPECIE_NFCE, F.PGTO_NOME");
  persistence::TQuery& d = *devolucoes.qryReturn;
  for (d.first(); !d.eof(); d.next()) {
    const std::pair<int, std::string> forma{d.field(0).asInteger(), d.field(1).asString()};
    devolvido[forma] = emInteiros(d.field(2).asFloat());
    porForma[forma] -= devolvido[forma];
  }
  for (const auto& [forma, centavos] : porForma)
    resumo.formas.push_back({forma.second, static_cast<double>(centavos) / 100,
                             static_cast<double>(devolvido.count(forma) ? devolvido[forma] : 0) / 100});
  return resumo;
}

TContadoEmCaixaFechado contadoEmCaixaFechado(int venda, int consumo) {
  std::map<int, VendaDoCaixa> varejo, mesas;
  lerVendasDoCaixa(consumo > 0 ? std::set<int>{} : std::set<int>{venda},
                   consumo > 0 ? std::set<int>{consumo} : std::set<int>{}, varejo, mesas);
  TContadoEmCaixaFechado contado;
  auto& grupo = consumo > 0 ? mesas : varejo;
  const auto v = grupo.find(consumo > 0 ? consumo : venda);
  if (v == grupo.end() || v->second.status == 'C') return contado;
  TModelControleCaixa aberta;
  const int sessaoAberta = aberta.isCaixaAberto() ? aberta.CONT_ID : 0;
  tirarTroco(v->second);
  std::map<int, long long> porForma;
  long long soma = 0;
  for (const PagamentoDoCaixa& p : v->second.pagamentos) {
    const int sessao = sessaoDoPagamento(v->second, p);
    if (sessao <= 0 || sessao == sessaoAberta || p.centavos == 0) continue;
    porForma[p.forma] += p.centavos;
    soma += p.centavos;
    contado.sessao = std::max(contado.sessao, sessao);
  }
  for (const auto& [forma, centavos] : porForma) contado.formas.push_back({forma, static_cast<double>(centavos) / 100});
  contado.valor = static_cast<double>(soma) / 100;
  return contado;
}

}  // namespace talvora::sales
