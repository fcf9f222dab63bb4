#include "sales/saldo_estoque.h"

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "persistence/facade.h"
#include "persistence/query.h"
#include "platform/number_format.h"

namespace talvora::sales {
namespace {

// Sums of quantities with fractions may differ in their last bits by the order
// they were added in; a difference below this is none.
constexpr double kTolerancia = 0.000001;
// Products named one by one in the repair's log; the rest are counted.
constexpr int kProdutosNomeados = 10;
// How often a long rebuild says how far it went.
constexpr int kPassoDoProgresso = 500;

// Each product with more than one row: its rows are added up and deleted as
// they are read, one by one, and their sum stored as its one row. A row is
// thus either in the sum or left as it was, whatever other stations commit
// meanwhile.
constexpr const char* kConsolidar =
    "execute block as declare p integer; declare s double precision; begin "
    "for select PRODUTO from ESTOQUE_SALDO group by PRODUTO having count(*) > 1 into :p do begin s = 0; "
    "for select QTD from ESTOQUE_SALDO where PRODUTO = :p as cursor c do begin s = s + c.QTD; "
    "delete from ESTOQUE_SALDO where current of c; end "
    "insert into ESTOQUE_SALDO (PRODUTO, QTD) values (:p, :s); end end";

struct TSomas {
  bool temMovimentos = false, temSaldo = false;
  double movimentos = 0, saldo = 0;
};

void lerSomas(const std::string& sql, bool TSomas::*tem, double TSomas::*soma, std::map<int, TSomas>& somas) {
  const auto r = persistence::consultarSQL(sql);
  for (r.qryReturn->first(); !r.qryReturn->eof(); r.qryReturn->next()) {
    TSomas& s = somas[r.qryReturn->field(0).asInteger()];
    s.*tem = true;
    s.*soma = r.qryReturn->field(1).asFloat();
  }
}

}  // namespace

std::string estoqueDoProdutoSQL(const std::string& produto) {
  return "(select sum(QTD) from ESTOQUE_SALDO where PRODUTO = " + produto + ")";
}

std::string estoquePorProdutoSQL() { return "(select PRODUTO, sum(QTD) as QTD from ESTOQUE_SALDO group by PRODUTO)"; }

void consolidarSaldoEstoque() {
  persistence::emTransacao([] { persistence::executarSQL(kConsolidar); });
}

int acertarSaldoEstoque(const std::function<void(const std::string&)>& reportar) {
  const auto dizer = [&](const std::string& t) {
    if (reportar) reportar(t);
  };
  int refeitos = 0;
  persistence::emTransacaoInstantanea([&] {
    dizer("Conferindo o saldo de estoque com os movimentos.");
    std::map<int, TSomas> somas;
    // One pass over the movements in their stored order: "+ 0" keeps the
    // engine from walking the product index, which would fetch them one by
    // one, scattered over the whole table.
    lerSomas("select PRODUTO + 0, sum(QTD_MOV) from MOVIMENTACAO_ESTOQUE where PRODUTO is not null and QTD_MOV is "
             "not null group by 1",
             &TSomas::temMovimentos, &TSomas::movimentos, somas);
    lerSomas("select PRODUTO, sum(QTD) from ESTOQUE_SALDO group by PRODUTO", &TSomas::temSaldo, &TSomas::saldo,
             somas);
    bool saldoVazio = true;
    for (const auto& [produto, s] : somas) saldoVazio = saldoVazio && !s.temSaldo;
    std::vector<std::pair<int, TSomas>> diferentes;
    for (const auto& [produto, s] : somas)
      if (s.temMovimentos != s.temSaldo || std::fabs(s.movimentos - s.saldo) > kTolerancia)
        diferentes.emplace_back(produto, s);
    if (diferentes.empty()) return;
    // A balance never built (a database older than it) is built whole;
    // otherwise each product whose stock differs is named (one whose rows
    // only add up to nothing where it has no movements left is just mended).
    if (!saldoVazio) {
      int nomeados = 0, outros = 0;
      for (const auto& [produto, s] : diferentes) {
        if (std::fabs(s.movimentos - s.saldo) <= kTolerancia) continue;
        if (nomeados++ < kProdutosNomeados)
          dizer("Saldo de estoque do produto " + std::to_string(produto) + " (" + FloatToStr(s.saldo) +
                ") diferente da soma dos seus movimentos (" + FloatToStr(s.movimentos) + ").");
        else
          ++outros;
      }
      if (outros > 0) dizer("... e de mais " + std::to_string(outros) + " produtos.");
    }
    const int total = static_cast<int>(diferentes.size());
    for (const auto& [produto, s] : diferentes) {
      persistence::executarSQL("delete from ESTOQUE_SALDO where PRODUTO = :PRODUTO",
                               {{"PRODUTO", persistence::TParamValue::inteiro(produto)}});
      if (s.temMovimentos)
        persistence::executarSQL("insert into ESTOQUE_SALDO (PRODUTO, QTD) values (:PRODUTO, :QTD)",
                                 {{"PRODUTO", persistence::TParamValue::inteiro(produto)},
                                  {"QTD", persistence::TParamValue::real(s.movimentos)}});
      if (++refeitos % kPassoDoProgresso == 0 && refeitos < total)
        dizer("Refazendo o saldo de estoque: " + std::to_string(refeitos) + " de " + std::to_string(total) +
              " produtos.");
    }
  });
  if (refeitos > 0)
    dizer("Saldo de estoque refeito pela soma dos movimentos em " + std::to_string(refeitos) +
          (refeitos == 1 ? " produto." : " produtos."));
  consolidarSaldoEstoque();
  return refeitos;
}

}  // namespace talvora::sales
