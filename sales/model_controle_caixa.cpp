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
#include <string>
#include <utility>
#include <vector>

#include "persistence/errors.h"
#include "persistence/facade.h"
#include "persistence/query.h"
#include "platform/datetime.h"
#include "sales/dinheiro.h"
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
  std::vector<TFormaFechamento> formas;
  emTransacaoCaixa([&] {
    fechado = false;
    // The totals are read again under the row's lock: a reinforcement or bleed
    // another station stored after this one loaded the session still counts,
    // and one that comes later waits for this closing and then finds it closed.
    if (!persistence::executarSQL("update CONTROLE_CAIXA set CONT_STATUS = CONT_STATUS where CONT_ID = " + n +
                                  " and CONT_STATUS = 'A'"))
      return;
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
    CONT_VLOR_CANCELADO = emCentavos(devolvido + somaEmCentavos(q, "CANCELADO"));
    CONT_VLOR_DESCONTO = somaEmCentavos(q, "DESCONTO");
    const double liquido = somaEmCentavos(q, "LIQUIDO");
    CONT_VLOR_BRUTO = emCentavos(liquido + CONT_VLOR_CANCELADO + CONT_VLOR_DESCONTO);
    CONT_VLOR_LIQUIDO = liquido;
    CONT_VLOR_DECLARADO = emCentavos(ValorFechamento);
    CONT_VLOR_CALCULADO = emCentavos(CONT_VLOR_LIQUIDO + CONT_VLOR_REFORCO - CONT_VLOR_SANGRIA - devolvido);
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
    // The payment lines as this closing counts them, worked out once for its
    // ticket and its report, which are given this object.
    if (fechado) formas = getFormasFechamento(CONT_ID);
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
  formasFechadas_ = std::move(formas);
  fechadoAqui_ = true;
  imprimir([&] { newPrinterControleCaixa()->setPrintFechamentoCaixa(*this); });
  return true;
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
  return std::max(0.0, emCentavos(CONT_VLOR_LIQUIDO + CONT_VLOR_REFORCO - CONT_VLOR_SANGRIA - CONT_VLOR_CALCULADO));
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

std::vector<TModelControleCaixa::TFormaFechamento> TModelControleCaixa::formasDoFechamento() const {
  if (fechadoAqui_) return formasFechadas_;
  return TModelControleCaixa().getFormasFechamento(CONT_ID);
}

std::vector<TModelControleCaixa::TFormaFechamento> TModelControleCaixa::getFormasFechamento(int codigo) {
  const std::string n = std::to_string(codigo);
  // Every payment of the session's finished sales, whatever session took it
  // (a tab may have been paid in part before), sale by sale in the order the
  // payments came: a restaurant sale's are its order's, a retail sale's its own.
  const std::string campos =
      "select V.VEN_ID, V.VEN_TOTAL, P.VEN_PG_ID, P.VEN_PG_VALOR, F.PGTO_NOME, F.PGTO_ESPECIE_NFCE from VENDAS V ";
  const std::string daSessao = " join FORMA_PAGTO F on F.PGTO_ID = P.VEN_PG_FORMA where V.VEN_CONTROLE_CX = " + n +
                               " and V.VEN_STATUS = 'F' ";
  // The sales are read through their session's index and each one's payments
  // through theirs: "+ 0" keeps the engine from starting at the payments and
  // reading every payment ever stored.
  TResultORM pagamentos = persistence::consultarSQL(
      campos + "join VENDAS_PGTOS P on P.VEN_PG_CONSUMO = V.VEN_CONSUMO + 0" + daSessao + "and V.VEN_CONSUMO > 0 " +
      "union all " + campos + "join VENDAS_PGTOS P on P.VEN_PG_VENDA = V.VEN_ID + 0" + daSessao +
      "and coalesce(V.VEN_CONSUMO, 0) <= 0 order by 1, 3");

  struct Pagamento {
    std::string nome;
    int especie = 0;
    long long centavos = 0;
  };
  const auto emInteiros = [](double v) { return std::llround(emCentavos(v) * 100); };
  std::map<std::pair<int, std::string>, long long> porForma;  // (NFC-e kind, name) -> cents
  // What a sale's payments leave in the session: the change it handed back
  // comes out of its own cash payments, the last handed over first (the one
  // that went past the total); a change no cash payment covers (a row typed
  // by hand) out of its other payments, so the sale still adds up to its total.
  const auto fecharVenda = [&](std::vector<Pagamento>& linhas, long long total) {
    long long troco = -total;
    for (const Pagamento& p : linhas) troco += p.centavos;
    for (const bool dinheiro : {true, false})
      for (auto it = linhas.rbegin(); it != linhas.rend() && troco > 0; ++it) {
        if ((it->especie == 0) != dinheiro) continue;
        const long long tirado = std::min(troco, std::max(0LL, it->centavos));
        it->centavos -= tirado;
        troco -= tirado;
      }
    for (const Pagamento& p : linhas) porForma[{p.especie, p.nome}] += p.centavos;
    linhas.clear();
  };
  std::vector<Pagamento> daVenda;
  int venda = 0;
  long long total = 0;
  persistence::TQuery& q = *pagamentos.qryReturn;
  for (q.first(); !q.eof(); q.next()) {
    const int esta = q.fieldByName("VEN_ID").asInteger();
    if (esta != venda) {
      fecharVenda(daVenda, total);
      venda = esta;
      total = emInteiros(q.fieldByName("VEN_TOTAL").asFloat());
    }
    daVenda.push_back({q.fieldByName("PGTO_NOME").asString(), q.fieldByName("PGTO_ESPECIE_NFCE").asInteger(),
                       emInteiros(q.fieldByName("VEN_PG_VALOR").asFloat())});
  }
  fecharVenda(daVenda, total);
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
  std::vector<TFormaFechamento> linhas;
  for (const auto& [forma, centavos] : porForma)
    linhas.push_back({forma.second, static_cast<double>(centavos) / 100,
                      static_cast<double>(devolvido.count(forma) ? devolvido[forma] : 0) / 100});
  return linhas;
}

}  // namespace talvora::sales
