// Saves a 20-line table order with one observation per line through the
// shared open order and reads it back, beside a plain loop of prepared
// statements of the client library doing the same work in one transaction
// (lock of the table's row, look-up of its open order, inserts, commit, read
// back); prints both rates and their ratio.
// Usage: sales_bench [orders] (default 300).
#include <ibase.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "persistence/facade.h"
#include "persistence/ini_options.h"
#include "sales/model_consumo.h"
#include "sales/sql_consumo.h"

namespace {

using talvora::sales::TModelConsumo;

// Times the same table order saved and read back in two ways: through TModelConsumo and through
// Plain, a thin layer over the Firebird C API. main builds a temporary database, connects the
// persistence layer to it by way of an ini file, creates the tables and only then lets Plain
// attach and prepare its statements, which need those tables. The two sides work on the same
// database but on separate restaurant tables, so neither finds or locks the other's order. Between
// rounds all open orders are closed outside the timing. preencher and the direto lambda must keep
// producing the same lines, or the ratio loses its meaning.
constexpr int kLinhas = 20;
// Restaurant tables per side: 1 to 10 for the model, 11 to 20 for the plain statements.
constexpr int kMesas = 10;

// A status vector reports an error when its first element is 1 and its second is not zero; a
// vector holding only a warning has 0 there and passes. fb_interpret is called once, so the
// exception carries the first message of the chain.
void check(const ISC_STATUS* st, const std::string& what) {
  if (st[0] == 1 && st[1]) {
    char buf[512];
    const ISC_STATUS* p = st;
    fb_interpret(buf, sizeof buf, &p);
    throw std::runtime_error(what + ": " + buf);
  }
}

using Valor = std::variant<int, double, std::string>;

// The plain side: one attachment, each statement prepared once, values bound in place.
class Plain {
 public:
  explicit Plain(const std::string& path) {
    // After the version byte, each entry is a tag, a length byte and that many bytes: 6 for the
    // user name, 4 for the character set. The lengths must be changed together with the texts.
    char dpb[] = {
        isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A', isc_dpb_lc_ctype, 4, 'U', 'T', 'F', '8'};
    isc_attach_database(st_, 0, path.c_str(), &db_, sizeof dpb, dpb);
    check(st_, "attach");
    start();
  }
  // Statements are dropped and the transaction ended before the detach, since both belong to the
  // attachment. The status is not checked because an exception leaving a destructor would end the
  // program.
  ~Plain() {
    for (auto& s : stmts_) isc_dsql_free_statement(st_, &s->h, DSQL_drop);
    if (tr_) isc_commit_transaction(st_, &tr_);
    isc_detach_database(st_, &db_);
  }
  // Prepares the statement in the current transaction, binds a buffer to each output column and
  // returns the index that exec takes. The statement may return at most 20 columns, the room given
  // in sqln, because the loop runs up to the real count in sqld.
  int prepare(const std::string& sql) {
    auto s = std::make_unique<Stmt>();
    isc_dsql_allocate_statement(st_, &db_, &s->h);
    check(st_, "allocate");
    // Held as eight-byte words so that the descriptor laid over it is suitably aligned; the + 1
    // makes up for the division rounding down.
    s->out.assign(XSQLDA_LENGTH(20) / 8 + 1, 0);
    auto* o = da(s->out);
    o->version = SQLDA_VERSION1, o->sqln = 20;
    isc_dsql_prepare(st_, &tr_, &s->h, 0, sql.c_str(), SQL_DIALECT_V6, o);
    check(st_, sql);
    for (int i = 0; i < o->sqld; ++i) {
      // The extra bytes hold the two-byte length in front of a VARCHAR, which sqllen leaves out,
      // and keep even a one-character column large enough for exec's four-byte copy. Growing bufs
      // moves the inner vectors but not their contents, so the sqldata pointers stay valid.
      s->bufs.emplace_back(o->sqlvar[i].sqllen + 8);
      o->sqlvar[i].sqldata = s->bufs.back().data();
      // The columns share one null indicator. That is enough here because the results main uses,
      // from aberto and novo, have a single column.
      o->sqlvar[i].sqlind = &s->ind;
    }
    // The descriptor points at ind inside the Stmt, so the Stmt must not move when this vector
    // grows; the unique_ptr sees to that.
    stmts_.push_back(std::move(s));
    return static_cast<int>(stmts_.size()) - 1;
  }
  // How a result comes back: none at all, as rows to fetch from a cursor, or as the single row of
  // a RETURNING clause delivered by the execute call itself.
  enum class Saida { nenhuma, cursor, retorno };
  // Runs a statement; the first column of the last row, as an integer.
  int exec(int id, const std::vector<Valor>& vals, Saida saida = Saida::nenhuma) {
    Stmt& s = *stmts_[static_cast<size_t>(id)];
    // Room for 8 parameters; the longest list passed below has 5.
    std::vector<long long> inBuf(XSQLDA_LENGTH(8) / 8 + 1, 0);
    auto* in = da(inBuf);
    in->version = SQLDA_VERSION1, in->sqln = in->sqld = static_cast<short>(vals.size());
    // One eight-byte slot for each value, sized in advance because sqldata keeps the address of
    // the slot until the statement has run.
    std::vector<long long> nums(vals.size());
    static short zero = 0;
    for (size_t i = 0; i < vals.size(); ++i) {
      XSQLVAR& v = in->sqlvar[i];
      // The + 1 on the types below marks a parameter as nullable, which makes the library read
      // this indicator; 0 means the value is not null.
      v.sqlind = &zero;
      if (auto* n = std::get_if<int>(&vals[i])) {
        std::memcpy(&nums[i], n, sizeof *n);
        v.sqltype = SQL_LONG + 1, v.sqllen = 4;
      } else if (auto* d = std::get_if<double>(&vals[i])) {
        std::memcpy(&nums[i], d, sizeof *d);
        v.sqltype = SQL_DOUBLE + 1, v.sqllen = 8;
      } else {
        const auto& t = std::get<std::string>(vals[i]);
        // Text is passed without a copy and without a terminator, its length in bytes. The
        // caller's string outlives the call, and as an input it is only read, which allows the
        // const_cast below.
        v.sqltype = SQL_TEXT + 1, v.sqllen = static_cast<short>(t.size());
        v.sqldata = const_cast<char*>(t.data());
        continue;
      }
      v.sqldata = reinterpret_cast<char*>(&nums[i]);
    }
    auto* o = da(s.out);
    isc_dsql_execute2(st_, &tr_, &s.h, SQL_DIALECT_V6, vals.empty() ? nullptr : in,
                      saida == Saida::retorno ? o : nullptr);
    check(st_, "execute");
    int last = 0;
    if (saida == Saida::cursor) {
      // Fetches to the end of the result, so a read-back brings over all its rows although only
      // one integer is kept. With no rows last stays 0, which direto takes to mean that the table
      // has no open order.
      while (isc_dsql_fetch(st_, &s.h, SQL_DIALECT_V6, o) == 0)
        if (s.ind == 0) std::memcpy(&last, o->sqlvar[0].sqldata, sizeof last);
      // Closes the cursor but keeps the statement prepared; with the cursor left open, the next
      // exec of the same statement would fail.
      isc_dsql_free_statement(st_, &s.h, DSQL_close);
    } else if (saida == Saida::retorno) {
      std::memcpy(&last, o->sqlvar[0].sqldata, sizeof last);
    }
    return last;
  }
  // The library clears tr_ on commit and start() fills it again, so there is a transaction ready
  // for the next exec. Prepared statements belong to the attachment and survive this.
  void commit() {
    isc_commit_transaction(st_, &tr_);
    check(st_, "commit");
    start();
  }

 private:
  struct Stmt {
    isc_stmt_handle h = 0;
    std::vector<long long> out;
    std::vector<std::vector<char>> bufs;
    short ind = 0;
  };
  static XSQLDA* da(std::vector<long long>& buf) { return reinterpret_cast<XSQLDA*>(buf.data()); }
  void start() {
    // Read committed matters here: the transaction opened at the end of one order is still the
    // current one after fechar has closed that order on the other connection. A snapshot would go
    // on showing the order as open. With wait, a locked row blocks instead of raising an error.
    static char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};
    isc_start_transaction(st_, &tr_, 1, &db_, sizeof tpb, tpb);
    check(st_, "start");
  }

  // Overwritten by each library call, so check has to follow a call before the next one is made.
  ISC_STATUS_ARRAY st_{};
  isc_db_handle db_ = 0;
  isc_tr_handle tr_ = 0;
  std::vector<std::unique_ptr<Stmt>> stmts_;
};

double seconds(const std::function<void()>& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void criarBanco(const std::string& db) {
  ISC_STATUS_ARRAY st;
  isc_db_handle h = 0;
  isc_tr_handle tr = 0;
  std::string sql = "CREATE DATABASE '" + db + "' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1252";
  isc_dsql_execute_immediate(st, &h, &tr, 0, sql.c_str(), SQL_DIALECT_V6, nullptr);
  check(st, "create");
  // Detaching also resets h to zero, as the attach below requires. The write mode is stored in the
  // database itself and so holds for both sides' later connections.
  isc_detach_database(st, &h);
  // Asynchronous writes: a benchmark of our code, not of the disk.
  char dpb[] = {isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A', isc_dpb_force_write, 1, 0};
  isc_attach_database(st, 0, db.c_str(), &h, sizeof dpb, dpb);
  check(st, "forced writes off");
  isc_detach_database(st, &h);
}

// The order tables as the schema check creates them, with the stock trigger.
void criarTabelas(int mesas) {
  using talvora::persistence::executarSQL;
  executarSQL(
      "CREATE TABLE CONFIGURACOES (MODO_VENDA VARCHAR(1), RAMO_ATUACAO VARCHAR(1), FORMA_EMISSAO_NFCE VARCHAR(1), "
      "TAXA_SERVICO DOUBLE PRECISION, BALCAO_IMPRIME_PEDIDO INTEGER, SOLICITA_ATENDENTE INTEGER, "
      "QUANTIDADE_DIGITOS_BAL INTEGER)");
  executarSQL("CREATE TABLE MESAS (MESA_ID INTEGER NOT NULL PRIMARY KEY, MESA_TIPO VARCHAR(1))");
  executarSQL(
      "CREATE TABLE CONSUMO (CON_ID INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, CON_MESA_FK INTEGER, "
      "CON_FUNC_FK INTEGER, CON_DATA_ABERT DATE, CON_HORA_ABERT TIME, CON_DATA_FECHA DATE, CON_HORA_FECHA TIME, "
      "CON_STATUS VARCHAR(1), CON_OBSERV VARCHAR(100), CON_TRANSF_DESTINO INTEGER, CON_GARCON VARCHAR(45), "
      "CON_COD_GARCON INTEGER)");
  executarSQL(
      "CREATE TABLE ITEM_CONSUMO (ITE_CON_ID INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, ITE_CON_FK "
      "INTEGER, ITE_PROD_FK INTEGER, ITE_PROD_NOME VARCHAR(50), ITE_CON_QTD DOUBLE PRECISION, ITE_CON_PRECO DOUBLE "
      "PRECISION, ITE_CON_STATUS INTEGER, ITE_BC_ICMS DOUBLE PRECISION, ITE_ALIQ_ICMS DOUBLE PRECISION, ITE_TOT_ICMS "
      "DOUBLE PRECISION, ITE_BC_ICMSST DOUBLE PRECISION, ITE_MVA_ST DOUBLE PRECISION, ITE_ALIQ_ICMSST DOUBLE "
      "PRECISION, ITE_TOT_ICMSST DOUBLE PRECISION, ITE_REDUCAO_BCICMS DOUBLE PRECISION, ITE_REDUCAO_BCICMSST DOUBLE "
      "PRECISION, ITE_VLOR_PIS DOUBLE PRECISION, ITE_VLOR_COFINS DOUBLE PRECISION, ITE_TRANSF VARCHAR(1), "
      "ITE_TRANSF_ORIG INTEGER, ITE_CON_HORA_LAN TIME, ITE_CON_IMPRESSO VARCHAR(1))");
  // The read-back selects by this column. Without the index it would scan a table that gains 40
  // lines each round, and the times would grow with the number of orders.
  executarSQL("CREATE INDEX IX_ITEM_CONSUMO_FK ON ITEM_CONSUMO (ITE_CON_FK)");
  executarSQL(
      "CREATE TABLE ITEM_CONSUMO_OBSERV (ITE_CON_OBS_ID INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
      "ITE_CON_OBS_PK INTEGER, ITE_CON_OBS_OBS INTEGER, ITE_CON_OBS_ITEM INTEGER)");
  executarSQL(
      "CREATE TABLE MOVIMENTACAO_ESTOQUE (ID INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, PRODUTO INTEGER, "
      "DATA DATE, QTD_MOV DOUBLE PRECISION, TIPO_MOVIM INTEGER, MOTIVO VARCHAR(50), NOME_TIPO VARCHAR(20))");
  // Fires for the inserts of both sides, so each pays for one stock movement per line; a sale of 2
  // is recorded as -2.
  executarSQL(
      "CREATE TRIGGER ITEM_CONSUMO_AI0 FOR ITEM_CONSUMO ACTIVE AFTER INSERT POSITION 0 AS begin insert into "
      "movimentacao_estoque (produto,data,qtd_mov,tipo_movim,motivo,nome_tipo) values (new.ite_prod_fk, CURRENT_DATE "
      ",new.ite_con_qtd*-1,2,'VENDA PDV CONSUMO','Saida'); end");
  for (int m = 0; m <= 2 * mesas; ++m)
    executarSQL("insert into MESAS (MESA_ID, MESA_TIPO) values (" + std::to_string(m) + ", 'M')");
}

void preencher(TModelConsumo& c, int mesa) {
  c.CON_MESA_FK = mesa;
  for (int l = 1; l <= kLinhas; ++l) {
    auto item = std::make_unique<talvora::sales::TModelItemConsumo>();
    item->ITE_PROD_FK = l;
    item->ITE_PROD_NOME = "PRODUTO " + std::to_string(l);
    item->ITE_CON_QTD = 1 + l % 3;
    item->ITE_CON_PRECO = 2.5 * l;
    auto obs = std::make_unique<talvora::sales::TModelItemConsumoObserv>();
    obs->ITE_CON_OBS_PK = l;
    obs->ITE_CON_OBS_OBS = 100 + l;
    item->ITEM_OBSERVACOES.push_back(std::move(obs));
    c.ITENS_CONSUMO.push_back(std::move(item));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 300;
  // mkdtemp writes the name it chose over the six X characters, so the string must be modifiable
  // and holds the real directory afterwards.
  std::string tmpl = (std::filesystem::temp_directory_path() / "talvora-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  const std::filesystem::path dir = tmpl;
  const std::string db = (dir / "bench.fdb").string();
  criarBanco(db);
  const std::string ini = (dir / "connFirebird.ini").string();
  {
    talvora::persistence::TIniOptions o;
    o.ConexaoServer = "";
    o.ConexaoDatabase = db;
    o.SaveToFile(ini);
  }
  talvora::persistence::conectarBanco(ini);
  criarTabelas(kMesas);

  Plain plain(db);
  // Sets the key to itself: nothing changes, but the row stays locked until the commit. Another
  // transaction doing the same waits, so two of them cannot both find no open order and insert one
  // each.
  const int lockMesa = plain.prepare("update MESAS set MESA_ID = MESA_ID where MESA_ID = ?");
  const int aberto = plain.prepare(
      "SELECT C.CON_ID FROM MESAS AS M join CONSUMO AS C ON M.MESA_ID = C.CON_MESA_FK AND C.CON_STATUS = 'A' AND "
      "C.CON_MESA_FK = ?");
  const int novo = plain.prepare(
      "insert into CONSUMO (CON_MESA_FK, CON_FUNC_FK, CON_DATA_ABERT, CON_HORA_ABERT, CON_STATUS, CON_OBSERV, "
      "CON_TRANSF_DESTINO, CON_GARCON, CON_COD_GARCON) values (?, 0, CURRENT_DATE, CURRENT_TIME, 'A', '', 0, '', 0) "
      "returning CON_ID");
  const int item = plain.prepare(
      "insert into ITEM_CONSUMO (ITE_CON_FK, ITE_PROD_FK, ITE_PROD_NOME, ITE_CON_QTD, ITE_CON_PRECO, ITE_CON_STATUS, "
      "ITE_BC_ICMS, ITE_ALIQ_ICMS, ITE_TOT_ICMS, ITE_BC_ICMSST, ITE_MVA_ST, ITE_ALIQ_ICMSST, ITE_TOT_ICMSST, "
      "ITE_REDUCAO_BCICMS, ITE_REDUCAO_BCICMSST, ITE_VLOR_PIS, ITE_VLOR_COFINS, ITE_TRANSF, ITE_TRANSF_ORIG, "
      "ITE_CON_HORA_LAN) values (?, ?, ?, ?, ?, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '', 0, CURRENT_TIME)");
  const int obs = plain.prepare("insert into ITEM_CONSUMO_OBSERV (ITE_CON_OBS_PK, ITE_CON_OBS_OBS) values (?, ?)");
  // The read back is the order's own item query.
  std::string sqlLeitura = talvora::sales::sql::itensAtivos();
  // The C API knows only positional parameters. The 11 is the length of the name with its colon;
  // only the first occurrence is replaced, and if the name were absent replace would throw.
  sqlLeitura.replace(sqlLeitura.find(":ITE_CON_FK"), 11, "?");
  const int leitura = plain.prepare(sqlLeitura);
  const int config = plain.prepare("select * from CONFIGURACOES");

  // Line count over both sides: the model adds the number of lines it read back, the plain side
  // the constant. With every line present it is 40 for each round, 12000 for 300.
  long long soma = 0;
  auto viaPedido = [&](int mesa) {
    TModelConsumo c;
    preencher(c, mesa);
    if (!c.saveConsumo()) throw std::runtime_error("saveConsumo");
    soma += static_cast<long long>(TModelConsumo::getObjectListaItensConsumo(c.CON_ID).size());
  };
  auto direto = [&](int mesa) {
    plain.exec(config, {}, Plain::Saida::cursor);
    // The lock comes before the look-up, so that the answer cannot go stale before the insert that
    // depends on it.
    plain.exec(lockMesa, {mesa});
    int id = plain.exec(aberto, {mesa}, Plain::Saida::cursor);
    if (id == 0) id = plain.exec(novo, {mesa}, Plain::Saida::retorno);
    for (int l = 1; l <= kLinhas; ++l) {
      plain.exec(item, {id, l, "PRODUTO " + std::to_string(l), 1.0 + l % 3, 2.5 * l});
      plain.exec(obs, {l, 100 + l});
    }
    plain.commit();
    // Reads after the commit, in the transaction that commit() has just opened; the second commit
    // ends it, so both fall within the measured time.
    plain.exec(leitura, {id}, Plain::Saida::cursor);
    plain.commit();
    soma += kLinhas;
  };

  // A house of ten tables on each side: each order is closed (untimed) once
  // read back, so the next save on that table opens a new one. The machine
  // is shared: both sides alternate, so a busy moment costs both alike.
  auto fechar = [] { talvora::persistence::executarSQL("update CONSUMO set CON_STATUS = 'F' where CON_STATUS = 'A'"); };
  double tPedido = 0, tDireto = 0;
  for (int i = 1; i <= n; ++i) {
    // Goes round the ten tables: 9 gives table 10, 10 gives table 1. The plain side adds kMesas
    // and uses 20 and 11.
    const int mesa = 1 + i % kMesas;
    if (i % 2) {
      tPedido += seconds([&] { viaPedido(mesa); });
      tDireto += seconds([&] { direto(kMesas + mesa); });
    } else {
      tDireto += seconds([&] { direto(kMesas + mesa); });
      tPedido += seconds([&] { viaPedido(mesa); });
    }
    fechar();
  }
  std::printf("%d orders of %d lines with one observation each, saved and read back (checksum %lld)\n", n, kLinhas,
              soma);
  std::printf("%-34s %9.1f orders/s\n", "shared open order (saveConsumo)", n / tPedido);
  std::printf("%-34s %9.1f orders/s\n", "plain prepared statements", n / tDireto);
  // A ratio of times, not of the rates above: 3.0 s against 2.4 s gives 1.25, and a value over 1
  // means the model is slower.
  std::printf("ratio %.2f (target at most 1.5)\n", tPedido / tDireto);
  talvora::persistence::fecharConexao();
  std::filesystem::remove_all(dir);
  return 0;
}
