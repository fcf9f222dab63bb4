// The refresh of the order screen's table map: the map query over 100 tables
// and the counter (40 open orders of 6 items, 1,000 item rows of closed
// orders) plus the reset of the grid model that shows it, without painting,
// beside a bare prepared statement of the client library fetching the same
// rows, in the same run. Prints both medians and their ratio.
// Usage: map_refresh_bench [refreshes] (default 200). Target: ratio <= 2, under 50 ms.
#include <ibase.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "bench/support/bench_comum.h"
#include "persistence/facade.h"
#include "persistence/query.h"
#include "sales/model_consumo.h"
#include "sales/sql_consumo.h"
#include "ui/modelo_grade.h"

using namespace talvora;

namespace {

// An open order i sits on table i, so kAbertos must stay within kMesas. The map should return
// kMesas + 1 rows, the extra one being the counter, table 0.
constexpr int kMesas = 100;
constexpr int kAbertos = 40;
constexpr int kItensPorPedido = 6;
// Split into orders of ten items, so keep it a multiple of 10: 1,005 would still make 100 orders
// and 1,000 rows.
constexpr int kItensFechados = 1000;

// Firebird reports an error as 1 in the first status entry and a nonzero code in the second.
// fb_interpret moves the pointer it is given, so it gets a copy, and only the first message is
// read.
void verificar(const ISC_STATUS* st, const std::string& o_que) {
  if (st[0] == 1 && st[1]) {
    char buf[512];
    const ISC_STATUS* p = st;
    fb_interpret(buf, sizeof buf, &p);
    throw std::runtime_error(o_que + ": " + buf);
  }
}

// One attachment and the map's statement prepared once; each run executes it
// in a read-committed transaction and copies every value out of its row.
class ConsultaNua {
 public:
  ConsultaNua(const std::string& banco, const std::string& sql) {
    char dpb[] = {
        isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A', isc_dpb_lc_ctype, 4, 'U', 'T', 'F', '8'};
    isc_attach_database(st_, 0, banco.c_str(), &db_, sizeof dpb, dpb);
    verificar(st_, "attach");
    // Preparing needs an open transaction. The commit at the end of the constructor leaves the
    // prepared statement usable, because it belongs to the attachment.
    iniciar();
    isc_dsql_allocate_statement(st_, &db_, &stmt_);
    verificar(st_, "allocate");
    // A vector of 8-byte integers gives the descriptor its alignment, and the + 1 rounds the byte
    // length up. There is room for 20 columns; the loop below walks sqld entries, so the query
    // must not return more.
    saida_.assign(XSQLDA_LENGTH(20) / 8 + 1, 0);
    XSQLDA* o = da();
    o->version = SQLDA_VERSION1, o->sqln = 20;
    isc_dsql_prepare(st_, &tr_, &stmt_, 0, sql.c_str(), SQL_DIALECT_V6, o);
    verificar(st_, "prepare");
    indicadores_.resize(static_cast<size_t>(o->sqld));
    for (int i = 0; i < o->sqld; ++i) {
      // sqllen leaves out the two-byte length in front of a VARCHAR, and the spare 8 bytes cover
      // it. When buffers_ grows, the inner vectors move but their storage stays put, so sqldata
      // remains valid.
      buffers_.emplace_back(static_cast<size_t>(o->sqlvar[i].sqllen) + 8);
      o->sqlvar[i].sqldata = buffers_.back().data();
      o->sqlvar[i].sqlind = &indicadores_[static_cast<size_t>(i)];
    }
    isc_commit_transaction(st_, &tr_);
  }
  ~ConsultaNua() {
    isc_dsql_free_statement(st_, &stmt_, DSQL_drop);
    isc_detach_database(st_, &db_);
  }

  using Valor = std::variant<std::monostate, long long, double, std::string>;

  // The rows of one run.
  std::vector<std::vector<Valor>> buscar() {
    iniciar();
    XSQLDA* o = da();
    isc_dsql_execute(st_, &tr_, &stmt_, SQL_DIALECT_V6, nullptr);
    verificar(st_, "execute");
    std::vector<std::vector<Valor>> linhas;
    // Fetch returns 0 for a row and 100 after the last one. Every row lands in the same buffers,
    // so its values are copied out before the next fetch.
    while (isc_dsql_fetch(st_, &stmt_, SQL_DIALECT_V6, o) == 0) {
      std::vector<Valor>& linha = linhas.emplace_back();
      for (int i = 0; i < o->sqld; ++i) linha.push_back(valor(o->sqlvar[i]));
    }
    // DSQL_close ends the cursor and keeps the prepared statement for the next run; DSQL_drop in
    // the destructor discards it.
    isc_dsql_free_statement(st_, &stmt_, DSQL_close);
    isc_commit_transaction(st_, &tr_);
    verificar(st_, "commit");
    return linhas;
  }

 private:
  static Valor valor(const XSQLVAR& v) {
    // The low bit of sqltype marks a column that may be null, and a negative indicator marks a
    // null value, returned as monostate. The switch masks that bit off.
    if ((v.sqltype & 1) && *v.sqlind < 0) return {};
    switch (v.sqltype & ~1) {
      case SQL_VARYING: {
        short n = 0;
        std::memcpy(&n, v.sqldata, sizeof n);
        return std::string(v.sqldata + 2, static_cast<size_t>(n));
      }
      case SQL_TEXT: return std::string(v.sqldata, static_cast<size_t>(v.sqllen));
      case SQL_DOUBLE: {
        double d = 0;
        std::memcpy(&d, v.sqldata, sizeof d);
        return d;
      }
      // The stored integer is returned without applying sqlscale: a NUMERIC of 12.50 with two
      // decimals comes out as 1250.
      case SQL_INT64: {
        long long n = 0;
        std::memcpy(&n, v.sqldata, sizeof n);
        return n;
      }
      default: {  // integers, dates and times: four bytes
        int n = 0;
        std::memcpy(&n, v.sqldata, sizeof n);
        return static_cast<long long>(n);
      }
    }
  }
  void iniciar() {
    static char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};
    isc_start_transaction(st_, &tr_, 1, &db_, sizeof tpb, tpb);
    verificar(st_, "start");
  }
  XSQLDA* da() { return reinterpret_cast<XSQLDA*>(saida_.data()); }

  ISC_STATUS_ARRAY st_{};
  isc_db_handle db_ = 0;
  isc_tr_handle tr_ = 0;
  isc_stmt_handle stmt_ = 0;
  std::vector<long long> saida_;
  std::vector<std::vector<char>> buffers_;
  std::vector<short> indicadores_;
};

// Median of `n` runs of f, in microseconds.
double mediana(int n, const std::function<void()>& f) {
  std::vector<double> tempos;
  for (int i = 0; i < n; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    tempos.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  // Only the middle element is put in its sorted place. For 200 runs that is index 100, the upper
  // of the two middle values; n must be at least 1, which main ensures.
  std::nth_element(tempos.begin(), tempos.begin() + n / 2, tempos.end());
  return tempos[static_cast<size_t>(n / 2)];
}

// Parents go in before the rows that refer to them. Open orders take keys 1 to 40 with items of
// products 1 to 6, 240 rows in all; closed orders take keys 1001 to 1100, and mod(i, 100) + 1 puts
// order 1 on table 2 and order 100 on table 1, one per table.
void povoar() {
  // Each body must advance i itself, since the wrapper only declares it and starts it at 1.
  const auto bloco = [](const std::string& corpo) {
    persistence::executarSQL("execute block as declare i integer = 1; declare j integer; begin " + corpo + " end");
  };
  persistence::executarSQL("update or insert into MESAS (MESA_ID, MESA_TIPO) values (0, 'B') matching (MESA_ID)");
  persistence::executarSQL("insert into GRUPOS (GRP_ID, GRP_NOME) values (1, 'GERAL')");
  bloco(
      "while (i <= 20) do begin insert into PRODUTO (PROD_ID, PROD_NOME, PROD_PRECO, PROD_GRUPO_PK, "
      "PROD_STATUS, PROD_INGREDIENTE) values (:i, 'PRODUTO ' || :i, 5 + :i, 1, 1, 'N'); i = i + 1; end");
  bloco("while (i <= " + std::to_string(kMesas) +
        ") do begin insert into MESAS (MESA_ID, MESA_TIPO) values (:i, 'M'); i = i + 1; end");
  // The open orders, one on each of the first tables, each with its items.
  bloco("while (i <= " + std::to_string(kAbertos) +
        ") do begin insert into CONSUMO (CON_ID, CON_MESA_FK, CON_STATUS, CON_GARCON, CON_DATA_ABERT, "
        "CON_HORA_ABERT) values (:i, :i, 'A', 'GARCOM ' || :i, current_date, current_time); j = 1; while (j <= " +
        std::to_string(kItensPorPedido) +
        ") do begin insert into ITEM_CONSUMO (ITE_CON_FK, ITE_PROD_FK, ITE_PROD_NOME, ITE_CON_QTD, ITE_CON_PRECO, "
        "ITE_CON_STATUS) values (:i, :j, 'PRODUTO ' || :j, 1, 5 + :j, 0); j = j + 1; end i = i + 1; end");
  // Closed orders spread over the tables, with their item rows.
  bloco("while (i <= " + std::to_string(kItensFechados / 10) +
        ") do begin insert into CONSUMO (CON_ID, "
        "CON_MESA_FK, CON_STATUS) values (1000 + :i, mod(:i, " +
        std::to_string(kMesas) +
        ") + 1, 'F'); j = 1; while (j <= 10) do begin insert into ITEM_CONSUMO (ITE_CON_FK, ITE_PROD_FK, "
        "ITE_PROD_NOME, ITE_CON_QTD, ITE_CON_PRECO, ITE_CON_STATUS) values (1000 + :i, :j, 'PRODUTO ' || :j, 2, "
        "5 + :j, 0); j = j + 1; end i = i + 1; end");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication qt(argc, argv);
  const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const auto dir = bench::pastaDoBench("map_refresh");
  int rc = 0;
  try {
    bench::criarBancoDoBench(dir);
    povoar();
    app::TModeloGrade modelo;
    int linhasMapa = 0;
    const double mapa = mediana(n, [&] {
      const auto r = sales::TModelConsumo::getMapaMesaConsumo(sales::TFetch::Todos);
      modelo.setQuery(r.qryReturn);
      linhasMapa = modelo.rowCount();
    });
    ConsultaNua nua((dir / "Banco.fdb").string(), sales::sql::mapaMesas(false));
    size_t linhasNua = 0;
    const double bare = mediana(n, [&] { linhasNua = nua.buscar().size(); });
    // Both sides must return 101 rows, 100 tables and the counter, or the ratio would compare
    // different work.
    if (linhasMapa != kMesas + 1 || linhasNua != static_cast<size_t>(linhasMapa))
      throw std::runtime_error("the map read " + std::to_string(linhasMapa) + " rows, the bare query " +
                               std::to_string(linhasNua) + ", for " + std::to_string(kMesas + 1) + " tables");
    std::printf(
        "map refresh (%d tables and the counter, %d open orders of %d items, %d closed item rows), median of %d: "
        "%.0f us; bare prepared query: %.0f us; ratio %.2f (target <= 2, under 50 ms)\n",
        kMesas, kAbertos, kItensPorPedido, kItensFechados, n, mapa, bare, mapa / bare);
    persistence::fecharConexao();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "map_refresh_bench: %s\n", e.what());
    rc = 1;
  }
  // Success and failure both come through here. nua has already detached at the end of the try
  // block, and the error_code overload keeps a failed removal from throwing or changing rc.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return rc;
}
