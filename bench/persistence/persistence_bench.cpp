// Inserts, loads by key and searches N rows of a small entity on embedded
// Firebird through the framework, and does the same work with a plain loop of
// prepared statements of the client library; prints both rates and their ratio.
// Usage: persistence_bench [rows] (default 10000).
#include <ibase.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "persistence/dao_firedac.h"
#include "persistence/facade.h"
#include "persistence/tabela.h"

using namespace talvora::persistence;

namespace {

// The entity measured on the framework side. Classe ties its fields to the columns of ITEM_ORM,
// which main creates by hand, so a column added here must be added to that table too, and to
// ITEM_RAW to keep the work equal.
class TItem : public TTabela {
 public:
  int ID = 0;
  std::string NOME;
  int QTD = 0;
  double VALOR = 0;
  TItem() = default;
  explicit TItem(int ACod) { carregar(ACod); }
  static const TClassTabela& Classe() {
    static const TClassTabela c = TDescricao<TItem>("ITEM_ORM")
                                      .chave("ID", &TItem::ID, IsSearch, {"Id"})
                                      .coluna("NOME", &TItem::NOME, Required | IsSearch, {"Nome", 50})
                                      .coluna("QTD", &TItem::QTD, {}, {"Qtd"})
                                      .coluna("VALOR", &TItem::VALOR, {}, {"Valor", 0, "#,##0.00"});
    return c;
  }
  const TClassTabela& classe() const override { return Classe(); }
};

void check(const ISC_STATUS* st, const char* what) {
  if (st[0] == 1 && st[1]) {
    char buf[512];
    const ISC_STATUS* p = st;
    fb_interpret(buf, sizeof buf, &p);
    throw std::runtime_error(std::string(what) + ": " + buf);
  }
}

// The plain loop: one attachment, statements prepared once, values bound in place.
class Plain {
 public:
  explicit Plain(const std::string& path) {
    char dpb[] = {
        isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A', isc_dpb_lc_ctype, 4, 'U', 'T', 'F', '8'};
    isc_attach_database(st_, 0, path.c_str(), &db_, sizeof dpb, dpb);
    check(st_, "attach");
    // From here to the destructor a transaction is kept open, because commit starts the next one
    // at once; prep and exec rely on it.
    start();
  }
  ~Plain() {
    for (auto* s : {&ins_, &byKey_, &byName_})
      if (*s) isc_dsql_free_statement(st_, s, DSQL_drop);
    if (tr_) isc_commit_transaction(st_, &tr_);
    isc_detach_database(st_, &db_);
  }
  void start() {
    static char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};
    isc_start_transaction(st_, &tr_, 1, &db_, sizeof tpb, tpb);
    check(st_, "start");
  }
  // The prepared statements outlive the commit, so only the transaction has to be renewed.
  void commit() {
    isc_commit_transaction(st_, &tr_);
    check(st_, "commit");
    start();
  }
  void prepare() {
    prep(ins_, "insert into ITEM_RAW (NOME, QTD, VALOR) values (?, ?, ?)", nullptr);
    // This order is fixed: the key query's output descriptor becomes outs_[0] and the name query's
    // outs_[1], which exec picks from. The insert returns no rows and adds none.
    prep(byKey_, "select ID, NOME, QTD, VALOR from ITEM_RAW where ID = ?", out());
    prep(byName_, "select ID, NOME, QTD, VALOR from ITEM_RAW where NOME = ?", out());
  }
  // ID is left out, so the table's trigger numbers the rows. qtd and valor are copies whose
  // addresses go into v, and they live until exec returns.
  void insert(const std::string& nome, int qtd, double valor) {
    XSQLVAR v[3];
    in(v, nome, qtd, valor);
    exec(ins_, v, 3, false);
  }
  int loadByKey(int id) {
    XSQLVAR v[1];
    ISC_LONG key = id;
    short ind = 0;
    std::memset(v, 0, sizeof v);
    // Adding 1 to the type says that an indicator is present; its value 0 means not null.
    v[0].sqltype = SQL_LONG + 1, v[0].sqllen = 4, v[0].sqldata = reinterpret_cast<char*>(&key), v[0].sqlind = &ind;
    return exec(byKey_, v, 1, true);
  }
  int search(const std::string& nome) {
    XSQLVAR v[1];
    short ind = 0;
    std::memset(v, 0, sizeof v);
    v[0].sqltype = SQL_TEXT + 1, v[0].sqllen = static_cast<short>(nome.size());
    v[0].sqldata = const_cast<char*>(nome.data()), v[0].sqlind = &ind;
    return exec(byName_, v, 1, true);
  }

 private:
  XSQLDA* out() {
    // Scratch space for one descriptor, reused by the next call, so prep must copy it before that.
    // It has room for four columns, as many as the selects name.
    outDa_.assign(XSQLDA_LENGTH(4) / 8 + 1, 0);
    auto* da = reinterpret_cast<XSQLDA*>(outDa_.data());
    da->version = SQLDA_VERSION1, da->sqln = 4;
    return da;
  }
  void prep(isc_stmt_handle& h, const char* sql, XSQLDA* o) {
    isc_dsql_allocate_statement(st_, &db_, &h);
    check(st_, "allocate");
    isc_dsql_prepare(st_, &tr_, &h, 0, sql, SQL_DIALECT_V6, o);
    check(st_, sql);
    if (o) {
      for (int i = 0; i < o->sqld; ++i) {
        auto& v = o->sqlvar[i];
        // The 2 is for the length in front of a VARCHAR, which sqllen does not count: a sqllen of
        // 50 gets 60 bytes.
        bufs_.emplace_back(v.sqllen + 2 + 8);
        v.sqldata = bufs_.back().data();
        inds_.push_back(0);
      }
      for (int i = 0; i < o->sqld; ++i) o->sqlvar[i].sqlind = &inds_[static_cast<size_t>(i)];
      // The copy carries the addresses of the column buffers, not the buffers; these stay in
      // bufs_, whose growth moves the inner vectors but not their storage.
      outs_.push_back(std::vector<long long>(outDa_));
    }
  }
  void in(XSQLVAR* v, const std::string& nome, int& qtd, double& valor) {
    static short ind = 0;
    std::memset(v, 0, sizeof(XSQLVAR) * 3);
    v[0].sqltype = SQL_TEXT + 1, v[0].sqllen = static_cast<short>(nome.size());
    v[0].sqldata = const_cast<char*>(nome.data()), v[0].sqlind = &ind;
    v[1].sqltype = SQL_LONG + 1, v[1].sqllen = 4, v[1].sqldata = reinterpret_cast<char*>(&qtd), v[1].sqlind = &ind;
    v[2].sqltype = SQL_DOUBLE + 1, v[2].sqllen = 8, v[2].sqldata = reinterpret_cast<char*>(&valor), v[2].sqlind = &ind;
  }
  int exec(isc_stmt_handle& h, XSQLVAR* vars, int n, bool fetch) {
    // Room for three parameters, the most that any caller here passes. The 8-byte elements give
    // alignment and the + 1 rounds the length up.
    std::vector<long long> da(XSQLDA_LENGTH(3) / 8 + 1, 0);
    auto* in = reinterpret_cast<XSQLDA*>(da.data());
    in->version = SQLDA_VERSION1, in->sqln = in->sqld = static_cast<short>(n);
    std::memcpy(in->sqlvar, vars, sizeof(XSQLVAR) * static_cast<size_t>(n));
    isc_dsql_execute(st_, &tr_, &h, SQL_DIALECT_V6, in);
    check(st_, "execute");
    if (!fetch) return 0;
    auto& o = h == byKey_ ? outs_[0] : outs_[1];
    int rows = 0;
    while (isc_dsql_fetch(st_, &h, SQL_DIALECT_V6, reinterpret_cast<XSQLDA*>(o.data())) == 0) ++rows;
    // Closes the cursor but keeps the statement prepared; it could not be executed again with the
    // cursor open.
    isc_dsql_free_statement(st_, &h, DSQL_close);
    return rows;
  }

  ISC_STATUS_ARRAY st_{};
  isc_db_handle db_ = 0;
  isc_tr_handle tr_ = 0;
  isc_stmt_handle ins_ = 0, byKey_ = 0, byName_ = 0;
  std::vector<long long> outDa_;
  std::vector<std::vector<long long>> outs_;
  std::vector<std::vector<char>> bufs_;
  std::vector<short> inds_;
};

double seconds(const std::function<void()>& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void report(const char* what, int n, double framework, double plain) {
  // Rates are rows per second, but the ratio is of times, so above 1 means the framework is
  // slower: 10,000 rows in 2 s against 1 s print 5000/s, 10000/s and 2.00.
  std::printf("%-34s framework %9.0f/s   plain %9.0f/s   ratio %.2f\n", what, n / framework, n / plain,
              framework / plain);
}

}  // namespace

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 10000;
  std::string tmpl = (std::filesystem::temp_directory_path() / "talvora-bench-XXXXXX").string();
  // mkdtemp replaces the X characters inside tmpl itself, so dir can be set only afterwards.
  if (!mkdtemp(tmpl.data())) return 1;
  std::filesystem::path dir = tmpl;
  std::string db = (dir / "bench.fdb").string();
  {
    // The database writes asynchronously, as a benchmark of our code, not of the disk, needs.
    ISC_STATUS_ARRAY st;
    isc_db_handle h = 0;
    isc_tr_handle tr = 0;
    std::string sql = "CREATE DATABASE '" + db + "' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1252";
    // CREATE DATABASE runs without an existing attachment: both handles start at zero and h comes
    // back attached to the new file.
    isc_dsql_execute_immediate(st, &h, &tr, 0, sql.c_str(), SQL_DIALECT_V6, nullptr);
    check(st, "create");
    isc_detach_database(st, &h);
    char dpb[] = {isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A', isc_dpb_force_write, 1, 0};
    // Firebird stores this setting in the database file, so the connections opened later inherit
    // it.
    isc_attach_database(st, 0, db.c_str(), &h, sizeof dpb, dpb);
    check(st, "forced writes off");
    isc_detach_database(st, &h);
  }
  std::string ini = (dir / "connFirebird.ini").string();
  {
    TIniOptions o;
    o.ConexaoServer = "";
    o.ConexaoDatabase = db;
    o.SaveToFile(ini);
  }
  conectarBanco(ini);
  for (const char* t : {"ITEM_ORM", "ITEM_RAW"}) {
    std::string T = t;
    executarSQL("CREATE TABLE " + T + " (ID INTEGER NOT NULL, NOME VARCHAR(50), QTD INTEGER, VALOR DOUBLE PRECISION)");
    executarSQL("ALTER TABLE " + T + " ADD CONSTRAINT PK_" + T + " PRIMARY KEY (ID)");
    executarSQL("CREATE INDEX IX_" + T + "_NOME ON " + T + " (NOME)");
    executarSQL("CREATE SEQUENCE GEN_" + T);
    executarSQL("create trigger " + T + "_bi for " + T +
                " active before insert position 0 as begin if (new.ID is null) then new.ID = gen_id(gen_" + T +
                ",1); end");
  }
  auto nome = [](int i) { return "Item " + std::to_string(i); };
  Plain plain(db);
  plain.prepare();

  // The machine is shared: both sides run in alternating slices of the same
  // operation, so a busy moment costs both alike.
  constexpr int kSlices = 20;
  struct Par {
    double framework = 0, plain = 0;
  };
  auto alternate = [&](const std::function<void(int, int)>& fw, const std::function<void(int, int)>& pl) {
    Par t;
    for (int s = 0; s < kSlices; ++s) {
      // Integer bounds that cover 1 to n with no gap or overlap: 10,000 rows give 1 to 500, then
      // 501 to 1000; 30 rows give 1 to 1, then 2 to 3. Below 20 rows some slices are empty, with
      // from above to, and their loops do nothing.
      int from = s * n / kSlices + 1, to = (s + 1) * n / kSlices;
      // The side that goes first changes with each slice, so neither always profits from what the
      // other has warmed up.
      if (s % 2) {
        t.framework += seconds([&] { fw(from, to); });
        t.plain += seconds([&] { pl(from, to); });
      } else {
        t.plain += seconds([&] { pl(from, to); });
        t.framework += seconds([&] { fw(from, to); });
      }
    }
    return t;
  };
  auto inserirOrm = [&](int i, int qtd) {
    TItem it;
    it.NOME = nome(i);
    it.QTD = qtd;
    it.VALOR = i * 1.25;
    if (!it._insert()) throw std::runtime_error("insert");
  };

  long long sum = 0;
  // Must run first: rows go in by ascending i, so the trigger of ITEM_RAW gives row i the ID i,
  // which the load by key below asks for. Row 10 has QTD 3 and VALOR 12.5.
  Par ins = alternate(
      [&](int a, int b) {
        for (int i = a; i <= b; ++i) inserirOrm(i, i % 7);
      },
      [&](int a, int b) {
        for (int i = a; i <= b; ++i) {
          plain.insert(nome(i), i % 7, i * 1.25);
          plain.commit();
        }
      });
  Par key = alternate(
      [&](int a, int b) {
        for (int i = a; i <= b; ++i) sum += TItem(i).QTD;
      },
      [&](int a, int b) {
        for (int i = a; i <= b; ++i) sum += plain.loadByKey(i);
      });
  TItem modelo;
  // Has to come before the batch, which stores the same names a second time; until then each name
  // matches one row.
  Par find = alternate(
      [&](int a, int b) {
        for (int i = a; i <= b; ++i)
          sum += buscarObjeto(modelo, {{"NOME", nome(i), TOperatorSQL::igual}}, {}).rowReturn;
      },
      [&](int a, int b) {
        for (int i = a; i <= b; ++i) sum += plain.search(nome(i));
      });
  // The same inserts stored together: one commit per slice on both sides.
  Par batch = alternate(
      [&](int a, int b) {
        // With 10,000 rows a slice is 500 inserts under one commit.
        emTransacao([&] {
          for (int i = a; i <= b; ++i) inserirOrm(i, 1);
        });
      },
      [&](int a, int b) {
        for (int i = a; i <= b; ++i) plain.insert(nome(i), 1, i * 1.25);
        plain.commit();
      });

  std::printf("%d rows of a four-column entity on embedded Firebird (checksum %lld)\n", n, sum);
  report("insert, commit each", n, ins.framework, ins.plain);
  report("load by key", n, key.framework, key.plain);
  report("search by name", n, find.framework, find.plain);
  report("insert, one commit per slice", n, batch.framework, batch.plain);
  // The batch is left out of this total, so it covers three operations a row.
  report("insert + load + search", 3 * n, ins.framework + key.framework + find.framework,
         ins.plain + key.plain + find.plain);
  fecharConexao();
  std::filesystem::remove_all(dir);
  return 0;
}
