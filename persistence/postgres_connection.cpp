// The PostgreSQL driver over libpq. Dates are exchanged in ISO form and read in
// day-month order, so the framework's "dd.mm.yyyy" texts mean what they mean
// on Firebird. PostgreSQL aborts a transaction at its first failed statement;
// to keep Firebird's behaviour (a failed statement leaves the transaction and
// its earlier work usable), statements after a write run under a savepoint.
#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "persistence/errors.h"
#include "persistence/sql_comando.h"
#include "persistence/sql_connection.h"

namespace talvora::persistence {

namespace {

// Type OIDs of the built-in types we read.
enum : Oid {
  kBool = 16,
  kBytea = 17,
  kInt8 = 20,
  kInt2 = 21,
  kInt4 = 23,
  kText = 25,
  kFloat4 = 700,
  kFloat8 = 701,
  kBpchar = 1042,
  kVarchar = 1043,
  kDate = 1082,
  kTime = 1083,
  kTimestamp = 1114,
  kTimestampTz = 1184,
  kNumeric = 1700,
};

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

std::string formatDouble(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

std::string isoDate(TDateTime dt) {
  int y, m, d;
  DecodeDate(dt, y, m, d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return buf;
}

std::string isoTime(TDateTime dt) {
  int h, n, s, z;
  DecodeTime(dt, h, n, s, z);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", h, n, s, z);
  return buf;
}

std::string paramText(const TParamValue& p) {
  switch (p.tipo) {
    case TFieldType::ftDate: return isoDate(valueAsFloat(p.valor));
    case TFieldType::ftTime: return isoTime(valueAsFloat(p.valor));
    case TFieldType::ftTimeStamp: return isoDate(valueAsFloat(p.valor)) + " " + isoTime(valueAsFloat(p.valor));
    default: break;
  }
  if (auto i = std::get_if<long long>(&p.valor)) return std::to_string(*i);
  if (auto d = std::get_if<double>(&p.valor)) return formatDouble(*d);
  return std::get<std::string>(p.valor);
}

TFieldType typeOf(Oid oid) {
  switch (oid) {
    case kBool: return TFieldType::ftBoolean;
    case kInt2: return TFieldType::ftSmallint;
    case kInt4: return TFieldType::ftInteger;
    case kInt8: return TFieldType::ftLargeint;
    case kFloat4:
    case kFloat8: return TFieldType::ftFloat;
    case kNumeric: return TFieldType::ftBCD;
    case kDate: return TFieldType::ftDate;
    case kTime: return TFieldType::ftTime;
    case kTimestamp:
    case kTimestampTz: return TFieldType::ftTimeStamp;
    case kBytea: return TFieldType::ftBlob;
    case kText: return TFieldType::ftMemo;
    default: return TFieldType::ftWideString;
  }
}

double parseDouble(const char* s) {
  double v = 0;
  std::from_chars(s, s + std::strlen(s), v);
  return v;
}

TDateTime parseDate(const char* s) {
  int y = 0, m = 0, d = 0;
  if (std::sscanf(s, "%d-%d-%d", &y, &m, &d) != 3) return 0;
  TDateTime out = 0;
  return TryEncodeDate(y, m, d, out) ? out : 0;
}

TDateTime parseTime(const char* s) {
  int h = 0, n = 0;
  double sec = 0;
  if (std::sscanf(s, "%d:%d:%lf", &h, &n, &sec) < 2) return 0;
  return (h * 3600.0 + n * 60.0 + sec) / 86400.0;
}

std::string unhex(const char* s) {
  std::string out;
  if (std::strncmp(s, "\\x", 2) != 0) return s;
  for (const char* p = s + 2; p[0] && p[1]; p += 2) {
    unsigned v = 0;
    std::from_chars(p, p + 2, v, 16);
    out += static_cast<char>(v);
  }
  return out;
}

DbValue readValue(const char* s, TFieldType t) {
  switch (t) {
    case TFieldType::ftBoolean: return static_cast<long long>(s[0] == 't');
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint: return std::atoll(s);
    case TFieldType::ftFloat:
    case TFieldType::ftBCD: return parseDouble(s);
    case TFieldType::ftDate: return parseDate(s);
    case TFieldType::ftTime: return parseTime(s);
    case TFieldType::ftTimeStamp: {
      const char* space = std::strchr(s, ' ');
      return parseDate(s) + (space ? parseTime(space + 1) : 0);
    }
    case TFieldType::ftBlob: return unhex(s);
    default: return std::string(s);
  }
}

class PostgresConnection final : public SqlConnection {
 public:
  explicit PostgresConnection(const TParametrosConexao& p) {
    std::string port = p.porta > 0 ? std::to_string(p.porta) : "";
    // lock_timeout: a station behind a stuck one gets an error instead of hanging.
    std::string options = "-c datestyle=ISO,DMY -c lock_timeout=" + std::to_string(p.esperaBloqueioSegundos) + "s";
    // A server that does not answer is given up after these waits, not after
    // the system's own (hours on a cut link): the connection, the keep-alive
    // probes of an idle link, and data sent and never acknowledged.
    const int espera = std::max(p.esperaConexaoSegundos, 1);
    const std::string conexao = std::to_string(espera);
    const std::string semResposta = std::to_string(espera * 1000);
    const char* keys[] = {"host",           "port", "dbname", "user", "password", "client_encoding", "options",
                          "connect_timeout", "keepalives_idle", "keepalives_interval", "keepalives_count",
                          "tcp_user_timeout", nullptr};
    const char* vals[] = {p.server.c_str(), port.c_str(), p.database.c_str(), p.userName.c_str(), p.password.c_str(),
                          "UTF8",           options.c_str(), conexao.c_str(),  conexao.c_str(),    "1",
                          "3",              semResposta.c_str(), nullptr};
    conn_ = PQconnectdbParams(keys, vals, 0);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      std::string msg = conn_ ? PQerrorMessage(conn_) : "PQconnectdbParams failed";
      if (conn_) PQfinish(conn_);
      conn_ = nullptr;
      throw EDatabaseError(trimmed(msg));
    }
  }

  ~PostgresConnection() override {
    if (inTx_) PQclear(PQexec(conn_, "ROLLBACK"));
    PQfinish(conn_);
  }

  bool conectado() const override { return conn_ && !perdida_ && PQstatus(conn_) == CONNECTION_OK; }
  bool emTransacao() const override { return inTx_; }
  bool postgres() const override { return true; }

  void iniciarTransacao() override {
    if (inTx_) return;
    iniciarCom("BEGIN");
  }

  void iniciarTransacaoInstantanea() override {
    if (inTx_) throw std::logic_error("transação instantânea pedida com outra transação aberta");
    iniciarCom("BEGIN ISOLATION LEVEL REPEATABLE READ");
  }

  // A commit cut off by a lost connection may or may not have reached the
  // server: the error says so and the step is repeated.
  void commit() override {
    if (!inTx_) return;
    inTx_ = false;
    try {
      command("COMMIT");
    } catch (const EConexaoPerdida& e) {
      abandonar(e);
      throw;
    }
  }

  // On a lost connection the server has rolled the transaction back already.
  void rollback() override {
    if (!inTx_) return;
    inTx_ = false;
    try {
      command("ROLLBACK");
    } catch (const EConexaoPerdida& e) {
      abandonar(e);
    }
  }

  // A statement that meets a lost connection runs again on a new connection
  // when its transaction had written nothing before it; otherwise the loss
  // passes on, since those writes are gone with the transaction.
  TResultadoSQL executar(const std::string& exec, const std::vector<TParamValue>& params) override {
    if (perdida_) religar();
    const bool semEscritas = !inTx_ || !writes_;
    try {
      return executarUmaVez(exec, params);
    } catch (const EConexaoPerdida& e) {
      abandonar(e);
      if (!semEscritas) throw;
    }
    religar();
    try {
      return executarUmaVez(exec, params);
    } catch (const EConexaoPerdida& e) {
      abandonar(e);
      throw;
    }
  }

 private:
  void iniciarCom(const char* inicio) {
    if (perdida_) religar();
    try {
      command(inicio);
    } catch (const EConexaoPerdida& e) {
      // Nothing was in the transaction yet: a new connection loses nothing.
      abandonar(e);
      religar();
      command(inicio);
    }
    inTx_ = true;
    writes_ = false;
  }

  TResultadoSQL executarUmaVez(const std::string& exec, const std::vector<TParamValue>& params) {
    std::string sql = renderPlaceholders(exec, [](size_t i) { return "$" + std::to_string(i + 1); });
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    for (size_t i = 0; i < params.size(); ++i) {
      if (isNull(params[i].valor)) continue;
      texts[i] = paramText(params[i]);
      values[i] = texts[i].c_str();
    }
    iniciarTransacao();
    bool savepoint = writes_;
    if (savepoint) command("SAVEPOINT talvora_stmt");
    Result r(
        PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(), nullptr, nullptr, 0));
    ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
      if (perdaDeConexao(r.get())) throw perdaDe(r.get());
      EDatabaseError err = errorOf(r.get());
      if (savepoint) {
        command("ROLLBACK TO SAVEPOINT talvora_stmt");
      } else {
        // Nothing was written in this transaction yet: ending it loses nothing.
        inTx_ = false;
        PQclear(PQexec(conn_, "ROLLBACK"));
      }
      throw err;
    }
    if (savepoint) command("RELEASE SAVEPOINT talvora_stmt");
    TResultadoSQL out;
    if (status == PGRES_TUPLES_OK) readRows(r.get(), out);
    const char* tuples = PQcmdTuples(r.get());
    out.linhasAfetadas = tuples && *tuples ? std::atoll(tuples) : 0;
    if (std::strncmp(PQcmdStatus(r.get()), "SELECT", 6) != 0) writes_ = true;
    return out;
  }

  // The server went away: the connection broke, or the server is shutting
  // down (SQLSTATE class 08, or 57P01..57P03).
  bool perdaDeConexao(PGresult* r) const {
    if (PQstatus(conn_) != CONNECTION_OK) return true;
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const std::string s = state ? state : "";
    return s.rfind("08", 0) == 0 || s == "57P01" || s == "57P02" || s == "57P03";
  }

  EConexaoPerdida perdaDe(PGresult* r) {
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    return EConexaoPerdida(trimmed(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_)), 0, {}, state ? state : "");
  }

  // The engine's words go to the log; the next statement connects again.
  void abandonar(const EConexaoPerdida& e) {
    if (!perdida_) std::fprintf(stderr, "Conexão com o banco de dados perdida: %s\n", e.textoMotor().c_str());
    perdida_ = true;
    inTx_ = false;
    writes_ = false;
  }

  // The same connection made again; while the server does not answer it
  // raises the loss again.
  void religar() {
    PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK) throw EConexaoPerdida(trimmed(PQerrorMessage(conn_)), 0);
    perdida_ = false;
    std::fprintf(stderr, "Conexão com o banco de dados refeita.\n");
  }

  static std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }

  EDatabaseError errorOf(PGresult* r) {
    std::string msg = trimmed(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_));
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    std::string sqlState = state ? state : "";
    return EDatabaseError(msg, 0, sqlState, sqlState == "23503");
  }

  void command(const char* sql) {
    Result r(PQexec(conn_, sql));
    if (r && PQresultStatus(r.get()) == PGRES_COMMAND_OK) return;
    if (perdaDeConexao(r.get())) throw perdaDe(r.get());
    throw errorOf(r.get());
  }

  static void readRows(PGresult* r, TResultadoSQL& out) {
    int cols = PQnfields(r), rows = PQntuples(r);
    for (int c = 0; c < cols; ++c) {
      TColunaResultado col{PQfname(r, c), typeOf(PQftype(r, c)), 0};
      Oid oid = PQftype(r, c);
      if ((oid == kVarchar || oid == kBpchar) && PQfmod(r, c) > 4) col.size = PQfmod(r, c) - 4;
      out.colunas.push_back(std::move(col));
    }
    out.linhas.reserve(rows);
    for (int i = 0; i < rows; ++i) {
      std::vector<DbValue> row;
      row.reserve(cols);
      for (int c = 0; c < cols; ++c) {
        if (PQgetisnull(r, i, c))
          row.emplace_back();
        else {
          DbValue v = readValue(PQgetvalue(r, i, c), out.colunas[c].tipo);
          if (PQftype(r, c) == kBpchar) {
            auto& s = std::get<std::string>(v);
            s.erase(s.find_last_not_of(' ') + 1);
          }
          row.push_back(std::move(v));
        }
      }
      out.linhas.push_back(std::move(row));
    }
  }

  PGconn* conn_ = nullptr;
  bool inTx_ = false;
  bool writes_ = false;
  bool perdida_ = false;
};

}  // namespace

std::unique_ptr<SqlConnection> conectarPostgres(const TParametrosConexao& p) {
  return std::make_unique<PostgresConnection>(p);
}

}  // namespace talvora::persistence
