// The Firebird driver over the client library's C API: the embedded engine
// opens the file when no server is named, TCP otherwise. Prepared statements
// are kept by text, so a statement the framework runs again is not prepared
// again. Reads outside a transaction run in a read-only, read-committed
// transaction of their own that stays open: it sees every commit at each
// statement as the connection's own transaction would, but a read no longer
// starts and commits a transaction (each writes pages of the database). The
// connection talks UTF-8; databases are created in WIN1252, so
// text that code page cannot hold becomes "?" before it is sent.
#include <ibase.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "persistence/errors.h"
#include "persistence/firebird_icu.h"
#include "persistence/sql_comando.h"
#include "persistence/sql_connection.h"
#include "platform/codepage.h"

namespace talvora::persistence {

namespace {

constexpr int kDialect = SQL_DIALECT_V6;
constexpr short kCharsetUtf8 = 4;
constexpr ISC_DATE kIscDateOfZero = 15018;  // 30 December 1899 counted from 17 November 1858
constexpr double kIscTimeUnitsPerDay = 864000000.0;
constexpr size_t kMaxCachedStatements = 128;
// A read transaction is renewed after this many statements, so none lives for
// ever on a connection that only reads.
constexpr int kLeiturasPorTransacao = 1000;

std::string statusText(const ISC_STATUS* status) {
  std::string msg;
  char buf[1024];
  const ISC_STATUS* p = status;
  while (fb_interpret(buf, sizeof buf, &p) > 0) {
    if (!msg.empty()) msg += '\n';
    msg += buf;
  }
  return msg;
}

bool failed(const ISC_STATUS* st) { return st[0] == 1 && st[1] != 0; }

// The codes by which the client library says the server no longer answers
// the attachment: the link broke or timed out, the server or the database
// was shut down, or the attachment was closed under us.
bool perdaDeConexao(const std::vector<long>& codes) {
  static constexpr long kPerda[] = {isc_network_error, isc_net_read_err,  isc_net_write_err, isc_net_connect_err,
                                    isc_conn_lost,     isc_lost_db_connection, isc_shutdown,  isc_shutinprog,
                                    isc_att_shutdown,  isc_net_server_shutdown, isc_connect_reject};
  return std::any_of(codes.begin(), codes.end(),
                     [](long c) { return std::find(std::begin(kPerda), std::end(kPerda), c) != std::end(kPerda); });
}

// The codes and the system's error number of the vector, read as the engine
// put them: the message text is in the system's language.
std::vector<long> codigosDe(const ISC_STATUS* st, int* systemError = nullptr) {
  std::vector<long> codes;
  for (int i = 0; i + 1 < ISC_STATUS_LENGTH && st[i] != isc_arg_end && st[i] != isc_arg_warning;) {
    const ISC_STATUS tipo = st[i];
    if (tipo == isc_arg_gds) codes.push_back(static_cast<long>(st[i + 1]));
    if (tipo == isc_arg_unix && systemError && *systemError == 0) *systemError = static_cast<int>(st[i + 1]);
    i += tipo == isc_arg_cstring ? 3 : 2;
  }
  return codes;
}

// `perda`: a lost connection raises EConexaoPerdida; a first attachment that
// fails is no loss, and its failure keeps the engine's words.
[[noreturn]] void raise(const ISC_STATUS* st, bool perda = true) {
  long code = static_cast<long>(st[1]);
  bool fk = code == isc_foreign_key || code == isc_foreign_key_references_present;
  int systemError = 0;
  std::vector<long> codes = codigosDe(st, &systemError);
  if (perda && perdaDeConexao(codes)) throw EConexaoPerdida(statusText(st), code, std::move(codes));
  throw EDatabaseError(statusText(st), code, {}, fk, std::move(codes), systemError);
}

void check(const ISC_STATUS* st) {
  if (failed(st)) raise(st);
}

// Windows-1252 can hold it; ASCII text skips the conversion.
std::string forDatabase(std::string_view text) {
  bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return ascii ? std::string(text) : keepWindows1252(text);
}

// An XSQLDA of n entries, its storage owned here.
class Sqlda {
 public:
  explicit Sqlda(int n) { resize(n); }
  void resize(int n) {
    n = std::max(n, 1);
    buf_.assign((XSQLDA_LENGTH(n) + sizeof(long long) - 1) / sizeof(long long), 0);
    get()->version = SQLDA_VERSION1;
    get()->sqln = static_cast<ISC_SHORT>(n);
  }
  XSQLDA* get() { return reinterpret_cast<XSQLDA*>(buf_.data()); }
  XSQLDA* operator->() { return get(); }

 private:
  std::vector<long long> buf_;
};

struct Statement {
  isc_stmt_handle handle = 0;
  Sqlda in{1};
  Sqlda out{1};
  int type = 0;
  std::vector<std::vector<long long>> outData;  // 8-byte aligned buffers
  std::vector<short> outNull;
  std::vector<TColunaResultado> colunas;
  unsigned long long lastUse = 0;
};

TFieldType numericType(const XSQLVAR& v, TFieldType plain) { return v.sqlscale < 0 ? TFieldType::ftBCD : plain; }

TColunaResultado describeColumn(const XSQLVAR& v) {
  TColunaResultado c;
  c.nome =
      v.aliasname_length > 0 ? std::string(v.aliasname, v.aliasname_length) : std::string(v.sqlname, v.sqlname_length);
  int cs = v.sqlsubtype & 0xFF;
  int bytesPerChar = cs == kCharsetUtf8 ? 4 : cs == 3 ? 3 : 1;
  switch (v.sqltype & ~1) {
    case SQL_TEXT:
    case SQL_VARYING:
      c.tipo = TFieldType::ftString;
      c.size = v.sqllen / bytesPerChar;
      break;
    case SQL_SHORT: c.tipo = numericType(v, TFieldType::ftSmallint); break;
    case SQL_LONG: c.tipo = numericType(v, TFieldType::ftInteger); break;
    case SQL_INT64: c.tipo = numericType(v, TFieldType::ftLargeint); break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: c.tipo = TFieldType::ftFloat; break;
    case SQL_TYPE_DATE: c.tipo = TFieldType::ftDate; break;
    case SQL_TYPE_TIME: c.tipo = TFieldType::ftTime; break;
    case SQL_TIMESTAMP: c.tipo = TFieldType::ftTimeStamp; break;
    case SQL_BLOB: c.tipo = v.sqlsubtype == 1 ? TFieldType::ftMemo : TFieldType::ftBlob; break;
    case SQL_BOOLEAN: c.tipo = TFieldType::ftBoolean; break;
    default: c.tipo = TFieldType::ftUnknown;
  }
  return c;
}

double scaled(long long v, short scale) { return scale < 0 ? static_cast<double>(v) / std::pow(10.0, -scale) : v; }

TDateTime fromIscDate(ISC_DATE d) { return static_cast<double>(d - kIscDateOfZero); }
TDateTime fromIscTime(ISC_TIME t) { return t / kIscTimeUnitsPerDay; }

ISC_DATE toIscDate(TDateTime dt) { return static_cast<ISC_DATE>(std::trunc(dt)) + kIscDateOfZero; }
ISC_TIME toIscTime(TDateTime dt) {
  double frac = std::fabs(dt - std::trunc(dt));
  return static_cast<ISC_TIME>(std::llround(frac * kIscTimeUnitsPerDay)) % 864000000u;
}

// The value of one parameter, kept alive until the statement ran.
struct InValue {
  alignas(8) unsigned char num[8] = {};
  std::string text;
  short nullInd = 0;
};

constexpr size_t kMaxDpbValor = 255;

// A new attachment of the watch's question may take this many times the
// connection wait: a server that is only slow (busy, or a loaded machine)
// still answers it.
constexpr int kFolgaDaSonda = 3;

// Whether the machine of `servidor` ("host" or "host/port", Firebird's form)
// takes a TCP connection on the server's port within `espera`: a cut cable or
// a machine that is off takes none, a busy server's machine takes it at once.
bool portaResponde(const std::string& servidor, std::chrono::milliseconds espera) {
  std::string host = servidor;
  std::string porta = "3050";
  if (const auto barra = host.find('/'); barra != std::string::npos) {
    porta = host.substr(barra + 1);
    host.erase(barra);
  }
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  addrinfo dica{};
  dica.ai_socktype = SOCK_STREAM;
  addrinfo* enderecos = nullptr;
  if (getaddrinfo(host.c_str(), porta.c_str(), &dica, &enderecos) != 0) return false;
  bool aceita = false;
  for (const addrinfo* a = enderecos; a && !aceita; a = a->ai_next) {
    const int fd = socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      aceita = true;
    } else if (errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int erro = 0;
      socklen_t tamanho = sizeof erro;
      aceita = poll(&p, 1, static_cast<int>(espera.count())) == 1 &&
               getsockopt(fd, SOL_SOCKET, SO_ERROR, &erro, &tamanho) == 0 && erro == 0;
    }
    close(fd);
  }
  freeaddrinfo(enderecos);
  return aceita;
}

// Watches the calls a station makes to its server. A call that lasts past the
// wait while the server does not answer a new connection either (the link is
// cut, or the server went away without closing it: its machine takes no TCP
// connection within the wait, or the server no attachment within a longer
// one) is cut here: the station
// hears of it within seconds, not after the system's own time-outs (minutes,
// or TCP keep-alive's two hours). A slow statement on a server that answers
// is let run.
class Vigia {
 public:
  Vigia(std::chrono::milliseconds espera, std::function<bool()> servidorResponde)
      : espera_(espera), servidorResponde_(std::move(servidorResponde)), thread_([this] { vigiar(); }) {}
  ~Vigia() {
    {
      std::lock_guard l(m_);
      fim_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  Vigia(const Vigia&) = delete;
  Vigia& operator=(const Vigia&) = delete;

  // One call on the attachment `db`, watched while it lives.
  class Chamada {
   public:
    Chamada(Vigia* v, isc_db_handle db) : v_(v), numero_(v ? v->comecar(db) : 0) {}
    ~Chamada() {
      if (v_) v_->terminar();
    }
    Chamada(const Chamada&) = delete;
    Chamada& operator=(const Chamada&) = delete;
    bool cortada() const { return v_ && v_->cortada(numero_); }

   private:
    Vigia* v_;
    unsigned long numero_;
  };

 private:
  unsigned long comecar(isc_db_handle db) {
    {
      std::lock_guard l(m_);
      emCurso_ = ++serie_;
      inicio_ = std::chrono::steady_clock::now();
      db_ = db;
    }
    cv_.notify_all();
    return serie_;
  }
  void terminar() {
    {
      std::lock_guard l(m_);
      emCurso_ = 0;
    }
    cv_.notify_all();
  }
  bool cortada(unsigned long numero) {
    std::lock_guard l(m_);
    return cortada_ == numero;
  }

  void vigiar() {
    std::unique_lock l(m_);
    while (!fim_) {
      if (emCurso_ == 0) {
        cv_.wait(l);
        continue;
      }
      const unsigned long numero = emCurso_;
      if (cv_.wait_until(l, inicio_ + espera_, [&] { return fim_ || emCurso_ != numero; })) continue;
      l.unlock();
      const bool responde = servidorResponde_();
      l.lock();
      if (emCurso_ != numero) continue;
      if (responde) {
        inicio_ = std::chrono::steady_clock::now();  // busy, not gone: asked again after another wait
        continue;
      }
      // Closes the client's side of the link: the call returns at once with a
      // network error.
      ISC_STATUS_ARRAY st;
      isc_db_handle db = db_;
      fb_cancel_operation(st, &db, fb_cancel_abort);
      cortada_ = numero;
      cv_.wait(l, [&] { return fim_ || emCurso_ != numero; });
    }
  }

  const std::chrono::milliseconds espera_;
  const std::function<bool()> servidorResponde_;
  std::mutex m_;
  std::condition_variable cv_;
  bool fim_ = false;
  unsigned long serie_ = 0;
  unsigned long emCurso_ = 0;
  unsigned long cortada_ = 0;
  std::chrono::steady_clock::time_point inicio_;
  isc_db_handle db_ = 0;
  std::thread thread_;  // last: it starts once everything above is ready
};

class FirebirdConnection final : public SqlConnection {
 public:
  explicit FirebirdConnection(const TParametrosConexao& p)
      : dpb_(dpbFor(p)),  // refuses what it cannot hold before anything is created
        dpbSonda_(dpbFor(sondaDe(p))),
        servidor_(p.server),
        target_(p.server.empty() ? p.database : p.server + ":" + p.database),
        espera_(std::chrono::seconds(std::clamp(p.esperaConexaoSegundos, 1, 32767))) {
    const InicioDoMotor inicio;
    bool local = p.server.empty();
    if (p.criarSeFaltar && local && !std::filesystem::exists(p.database)) {
      std::error_code ec;
      auto parent = std::filesystem::path(p.database).parent_path();
      if (!parent.empty()) std::filesystem::create_directories(parent, ec);
      createDatabase(target_, p);
    }
    ISC_STATUS_ARRAY st;
    isc_attach_database(st, 0, target_.c_str(), &db_, static_cast<short>(dpb_.size()), dpb_.data());
    if (failed(st) && p.criarSeFaltar && !local && st[1] == isc_io_error) {
      createDatabase(target_, p);
      isc_attach_database(st, 0, target_.c_str(), &db_, static_cast<short>(dpb_.size()), dpb_.data());
    }
    if (failed(st)) raise(st, false);
    if (!local) vigia_ = std::make_unique<Vigia>(espera_, [this] { return servidorResponde(); });
    // Lock waits end after the time-out (the value is little-endian, 4 bytes).
    int espera = std::clamp(p.esperaBloqueioSegundos, 1, 32767);
    // The engine counts the time-out in whole seconds: a wait that ran out
    // lasted at least one second less than the time-out.
    esperaBloqueio_ = std::chrono::seconds(espera - 1);
    tpb_ = {isc_tpb_version3,
            isc_tpb_write,
            isc_tpb_read_committed,
            isc_tpb_rec_version,
            isc_tpb_wait,
            isc_tpb_lock_timeout,
            4};
    for (int i = 0; i < 4; ++i) tpb_.push_back(static_cast<char>((espera >> (8 * i)) & 0xFF));
    tpbLeitura_ = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait};
    tpbInstantanea_ = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait, isc_tpb_lock_timeout, 4};
    for (int i = 0; i < 4; ++i) tpbInstantanea_.push_back(static_cast<char>((espera >> (8 * i)) & 0xFF));
  }

  ~FirebirdConnection() override {
    vigia_.reset();
    ISC_STATUS_ARRAY st;
    freeAll();
    encerrarLeitura();
    if (tr_) isc_rollback_transaction(st, &tr_);
    if (db_) isc_detach_database(st, &db_);
  }

  // A lost attachment is not taken for live, nor one the server no longer
  // answers (asked with the cheapest question it takes).
  bool conectado() const override {
    if (!db_ || perdida_) return false;
    const char item = isc_info_ods_version;
    char buf[16];
    ISC_STATUS_ARRAY st;
    isc_db_handle db = db_;
    const Vigia::Chamada chamada(vigia_.get(), db_);
    isc_database_info(st, &db, 1, &item, sizeof buf, buf);
    return !failed(st);
  }
  bool emTransacao() const override { return tr_ != 0; }
  bool postgres() const override { return false; }

  void iniciarTransacao() override {
    if (tr_) return;
    iniciarCom(tpb_);
  }

  void iniciarTransacaoInstantanea() override {
    if (tr_) throw std::logic_error("transação instantânea pedida com outra transação aberta");
    iniciarCom(tpbInstantanea_);
  }

  // A commit cut off by a lost connection may or may not have reached the
  // server: the error says so and the step is repeated (the guarded writes
  // tell what was already stored).
  void commit() override {
    if (!tr_) return;
    try {
      vigiado([&] {
        ISC_STATUS_ARRAY st;
        isc_commit_transaction(st, &tr_);
        check(st);
      });
    } catch (const EConexaoPerdida& e) {
      abandonar(e);
      throw;
    }
    encerrarLeitura();
  }

  // On a lost connection the server has rolled the transaction back already.
  void rollback() override {
    if (!tr_) return;
    try {
      vigiado([&] {
        ISC_STATUS_ARRAY st;
        isc_rollback_transaction(st, &tr_);
        check(st);
      });
    } catch (const EConexaoPerdida& e) {
      abandonar(e);
      return;
    }
    encerrarLeitura();
  }

  // A statement that meets a lost connection runs again on a new attachment
  // when it was the first of its transaction (nothing of it was stored, and
  // a read is only read again); met later in a transaction, the loss passes
  // on, since the transaction's earlier writes are gone with it.
  TResultadoSQL executar(const std::string& exec, const std::vector<TParamValue>& params) override {
    religarSePerdida();
    const bool primeira = tr_ == 0;
    try {
      return vigiado([&] { return executarUmaVez(exec, params); });
    } catch (const EConexaoPerdida& e) {
      abandonar(e);
      // A link the watch cut would keep a new attachment waiting as long.
      if (!primeira || cortadaPeloVigia_) throw;
    }
    religar();
    try {
      return vigiado([&] { return executarUmaVez(exec, params); });
    } catch (const EConexaoPerdida& e) {
      abandonar(e);
      throw;
    }
  }

 private:
  // Runs one call of the client library under the watch; a call it cut
  // fails as a lost connection, whatever the library made of it.
  template <class F>
  auto vigiado(F&& chamar) -> decltype(chamar()) {
    cortadaPeloVigia_ = false;
    const Vigia::Chamada chamada(vigia_.get(), db_);
    try {
      return chamar();
    } catch (const EConexaoPerdida&) {
      cortadaPeloVigia_ = chamada.cortada();
      throw;
    } catch (const EDatabaseError& e) {
      if (!chamada.cortada()) throw;
      cortadaPeloVigia_ = true;
      throw EConexaoPerdida(e.what(), e.code(), e.codes());
    }
  }

  // The server's machine takes a connection within the wait, and the server
  // answers a new attachment (or refuses it: it is there) within a longer
  // one. Asked by the watch, on its own thread.
  bool servidorResponde() const {
    if (!portaResponde(servidor_, espera_)) return false;
    ISC_STATUS_ARRAY st;
    isc_db_handle db = 0;
    isc_attach_database(st, 0, target_.c_str(), &db, static_cast<short>(dpbSonda_.size()), dpbSonda_.data());
    if (!failed(st)) {
      isc_detach_database(st, &db);
      return true;
    }
    return !perdaDeConexao(codigosDe(st));
  }

  void iniciarCom(const std::vector<char>& tpb) {
    religarSePerdida();
    try {
      vigiado([&] { iniciarTransacaoUmaVez(tpb); });
    } catch (const EConexaoPerdida& e) {
      // Nothing was in the transaction yet: a new attachment loses nothing.
      abandonar(e);
      if (cortadaPeloVigia_) throw;
      religar();
      vigiado([&] { iniciarTransacaoUmaVez(tpb); });
    }
  }

  void iniciarTransacaoUmaVez(const std::vector<char>& tpb) {
    ISC_STATUS_ARRAY st;
    isc_start_transaction(st, &tr_, 1, &db_, static_cast<unsigned short>(tpb.size()), tpb.data());
    check(st);
  }

  // Lets go of every handle of a lost attachment: the server keeps nothing
  // of it, and the client library frees them on a network error. The
  // engine's words go to the log.
  void abandonar(const EConexaoPerdida& e) {
    if (!perdida_) std::fprintf(stderr, "Conexão com o banco de dados perdida: %s\n", e.textoMotor().c_str());
    perdida_ = true;
    ISC_STATUS_ARRAY st;
    for (auto& [sql, stmt] : cache_)
      if (stmt->handle) isc_dsql_free_statement(st, &stmt->handle, DSQL_drop);
    cache_.clear();
    if (tr_) isc_rollback_transaction(st, &tr_);
    if (leitura_) isc_rollback_transaction(st, &leitura_);
    if (db_) isc_detach_database(st, &db_);
    tr_ = 0;
    leitura_ = 0;
    db_ = 0;
  }

  void religarSePerdida() {
    if (perdida_) religar();
  }

  // A new attachment in place of the lost one; while the server does not
  // answer it raises the loss again.
  void religar() {
    ISC_STATUS_ARRAY st;
    isc_db_handle db = 0;
    isc_attach_database(st, 0, target_.c_str(), &db, static_cast<short>(dpb_.size()), dpb_.data());
    if (failed(st)) {
      std::fprintf(stderr, "Conexão com o banco de dados não refeita: %s\n", statusText(st).c_str());
      try {
        raise(st);
      } catch (const EConexaoPerdida&) {
        throw;
      } catch (const EDatabaseError& e) {
        // The server answers but refuses the database (shut down, say): for
        // the station it is the same, the database is not there.
        throw EConexaoPerdida(e.what(), e.code(), e.codes());
      }
    }
    db_ = db;
    perdida_ = false;
    std::fprintf(stderr, "Conexão com o banco de dados refeita.\n");
  }

  TResultadoSQL executarUmaVez(const std::string& exec, const std::vector<TParamValue>& params) {
    std::vector<TParamValue> sent;
    std::string sql = forDatabase(renderPlaceholders(exec, [&](size_t i) { return placeholder(params.at(i), sent); }));
    auto it = cache_.find(sql);
    Statement* stmt = nullptr;
    std::unique_ptr<Statement> once;
    if (it != cache_.end()) {
      stmt = it->second.get();
    } else {
      auto fresh = prepare(sql);
      if (cacheable(fresh->type)) {
        evictIfFull();
        stmt = fresh.get();
        cache_.emplace(sql, std::move(fresh));
      } else {
        // Prepared statements hold their tables; DDL must not find them in use.
        freeAll();
        encerrarLeitura();
        once = std::move(fresh);
        stmt = once.get();
      }
    }
    stmt->lastUse = ++clock_;
    const auto inicio = std::chrono::steady_clock::now();
    TResultadoSQL r;
    try {
      // A read outside a transaction goes in the read transaction. One that
      // turns out to write (a selectable procedure that stores rows) is
      // refused there having changed nothing, and runs in a transaction of
      // the connection's own.
      bool lido = false;
      if (!tr_ && stmt->type == isc_info_sql_stmt_select) {
        try {
          r = run(*stmt, sent, *leitura());
          lido = true;
        } catch (const EDatabaseError& e) {
          if (e.code() != isc_read_only_trans) throw;
        }
      }
      if (!lido) {
        iniciarTransacao();
        r = run(*stmt, sent, tr_);
      }
    } catch (const EDatabaseError& e) {
      // A wait that ran out reads like a conflict with a transaction that
      // ended; only the time waited tells them apart. Running the statement
      // again would wait once more, so the error must not invite it.
      if (e.code() != isc_deadlock || std::chrono::steady_clock::now() - inicio < esperaBloqueio_) throw;
      throw EDatabaseError(std::string("lock time-out on wait transaction\n") + e.what(), isc_lock_timeout);
    }
    if (once) drop(*once);
    return r;
  }

  // The parameters of the watch's new attachment: the longer wait.
  static TParametrosConexao sondaDe(TParametrosConexao p) {
    p.esperaConexaoSegundos = std::clamp(p.esperaConexaoSegundos, 1, 32767) * kFolgaDaSonda;
    return p;
  }

  static std::string dpbFor(const TParametrosConexao& p) {
    std::string dpb(1, static_cast<char>(isc_dpb_version1));
    // Each value is preceded by its length in one byte: a longer value would
    // have its length cut and its tail read as further parameters (another user
    // name, say), so it is refused with the setting's name instead.
    auto add = [&](char tag, const std::string& v, const char* chave) {
      if (v.size() > kMaxDpbValor)
        throw EDatabaseError("A configuração \"" + std::string(chave) + "\" da conexão tem " + std::to_string(v.size()) +
                             " bytes; o Firebird aceita no máximo " + std::to_string(kMaxDpbValor) + ".");
      dpb += tag;
      dpb += static_cast<char>(v.size());
      dpb += v;
    };
    if (!p.userName.empty()) add(isc_dpb_user_name, p.userName, "User_Name");
    if (!p.password.empty()) add(isc_dpb_password, p.password, "Password");
    add(isc_dpb_lc_ctype, "UTF8", "Encoding");
    // The page cache of the embedded engine, for a database whose header sets
    // none (a number set there by hand is kept). The engine's default, 2,048
    // pages (16 MB), is smaller than the stock movements of a shop that has
    // sold for a while (500,000 movements fill about 3,800 pages), and each
    // product's stock sums its movements, which lie on pages all over the
    // table: every scan at the checkout would read them from the file again.
    // Given with the attachment, the number changes nothing in the file; a
    // server keeps its own settings.
    if (p.server.empty()) add(isc_dpb_config, "DefaultDbCachePages=16384", "DefaultDbCachePages");
    // A server that does not answer the connection is given up after the
    // wait, not after the system's own (minutes on a cut link).
    if (!p.server.empty()) {
      const int espera = std::clamp(p.esperaConexaoSegundos, 1, 32767);
      dpb += static_cast<char>(isc_dpb_connect_timeout);
      dpb += static_cast<char>(4);
      for (int i = 0; i < 4; ++i) dpb += static_cast<char>((espera >> (8 * i)) & 0xFF);
    }
    return dpb;
  }

  static void createDatabase(const std::string& target, const TParametrosConexao& p) {
    std::string sql = "CREATE DATABASE " + QuotedStr(target);
    if (!p.userName.empty()) sql += " USER " + QuotedStr(p.userName);
    if (!p.password.empty()) sql += " PASSWORD " + QuotedStr(p.password);
    sql += " PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1252";
    ISC_STATUS_ARRAY st;
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    isc_dsql_execute_immediate(st, &db, &tr, 0, sql.c_str(), kDialect, nullptr);
    if (failed(st)) raise(st, false);
    isc_detach_database(st, &db);
  }

  static bool cacheable(int type) {
    return type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_insert || type == isc_info_sql_stmt_update ||
           type == isc_info_sql_stmt_delete || type == isc_info_sql_stmt_exec_procedure ||
           type == isc_info_sql_stmt_select_for_upd;
  }

  // A text value that stands for a quoted literal is cast to a text of its own
  // length, so it compares like the literal would (no truncation error when it
  // is longer than the column); a very long one is written as the literal.
  static std::string placeholder(const TParamValue& p, std::vector<TParamValue>& sent) {
    if (!p.literal) {
      sent.push_back(p);
      return "?";
    }
    const auto* text = std::get_if<std::string>(&p.valor);
    size_t n = text ? text->size() : 0;
    for (size_t bucket : {32u, 255u, 1000u, 4000u}) {
      if (n <= bucket) {
        sent.push_back(p);
        return "CAST(? AS VARCHAR(" + std::to_string(bucket) + "))";
      }
    }
    return QuotedStr(*text);
  }

  // The read transaction, started when none is open.
  isc_tr_handle* leitura() {
    if (leitura_ && ++leituras_ > kLeiturasPorTransacao) encerrarLeitura();
    if (!leitura_) {
      ISC_STATUS_ARRAY st;
      isc_start_transaction(st, &leitura_, 1, &db_, static_cast<unsigned short>(tpbLeitura_.size()),
                            tpbLeitura_.data());
      check(st);
      leituras_ = 0;
    }
    return &leitura_;
  }

  void encerrarLeitura() {
    if (!leitura_) return;
    ISC_STATUS_ARRAY st;
    isc_commit_transaction(st, &leitura_);
    if (failed(st)) isc_rollback_transaction(st, &leitura_);
    leitura_ = 0;
  }

  std::unique_ptr<Statement> prepare(const std::string& sql) {
    auto s = std::make_unique<Statement>();
    ISC_STATUS_ARRAY st;
    isc_dsql_allocate_statement(st, &db_, &s->handle);
    check(st);
    isc_dsql_prepare(st, tr_ ? &tr_ : leitura(), &s->handle, 0, sql.c_str(), kDialect, s->out.get());
    if (failed(st)) {
      ISC_STATUS_ARRAY st2;
      isc_dsql_free_statement(st2, &s->handle, DSQL_drop);
      raise(st);
    }
    if (s->out->sqld > s->out->sqln) {
      s->out.resize(s->out->sqld);
      isc_dsql_describe(st, &s->handle, kDialect, s->out.get());
      check(st);
    }
    isc_dsql_describe_bind(st, &s->handle, kDialect, s->in.get());
    check(st);
    if (s->in->sqld > s->in->sqln) {
      s->in.resize(s->in->sqld);
      isc_dsql_describe_bind(st, &s->handle, kDialect, s->in.get());
      check(st);
    }
    s->type = statementType(*s);
    int n = s->out->sqld;
    s->outData.resize(n);
    s->outNull.assign(n, 0);
    for (int i = 0; i < n; ++i) {
      XSQLVAR& v = s->out->sqlvar[i];
      size_t bytes = static_cast<size_t>(v.sqllen) + ((v.sqltype & ~1) == SQL_VARYING ? 2 : 0);
      s->outData[i].assign(bytes / 8 + 1, 0);
      v.sqldata = reinterpret_cast<char*>(s->outData[i].data());
      v.sqlind = &s->outNull[i];
      v.sqltype |= 1;
      s->colunas.push_back(describeColumn(v));
    }
    return s;
  }

  int statementType(Statement& s) {
    char item = isc_info_sql_stmt_type;
    char buf[16];
    ISC_STATUS_ARRAY st;
    isc_dsql_sql_info(st, &s.handle, 1, &item, sizeof buf, buf);
    check(st);
    if (buf[0] != isc_info_sql_stmt_type) return 0;
    short len = static_cast<short>(isc_vax_integer(buf + 1, 2));
    return static_cast<int>(isc_vax_integer(buf + 3, len));
  }

  long long rowsAffected(Statement& s) {
    char item = isc_info_sql_records;
    char buf[64];
    ISC_STATUS_ARRAY st;
    isc_dsql_sql_info(st, &s.handle, 1, &item, sizeof buf, buf);
    check(st);
    if (buf[0] != isc_info_sql_records) return 0;
    long long total = 0;
    const char* p = buf + 3;
    while (*p != isc_info_end && p < buf + sizeof buf) {
      char code = *p++;
      short len = static_cast<short>(isc_vax_integer(p, 2));
      p += 2;
      long long count = isc_vax_integer(p, len);
      p += len;
      if (code == isc_info_req_insert_count || code == isc_info_req_update_count || code == isc_info_req_delete_count)
        total += count;
    }
    return total;
  }

  void bind(Statement& s, const std::vector<TParamValue>& params, std::vector<InValue>& values) {
    if (static_cast<size_t>(s.in->sqld) != params.size())
      throw EDatabaseError("Parâmetros do comando: " + std::to_string(s.in->sqld) + " esperados, " +
                           std::to_string(params.size()) + " dados");
    values.resize(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
      XSQLVAR& v = s.in->sqlvar[i];
      InValue& val = values[i];
      const TParamValue& p = params[i];
      v.sqlind = &val.nullInd;
      v.sqlscale = 0;
      v.sqldata = reinterpret_cast<char*>(val.num);
      if (isNull(p.valor)) {
        val.nullInd = -1;
        v.sqltype = SQL_TEXT | 1;
        v.sqllen = 0;
        continue;
      }
      switch (p.tipo) {
        case TFieldType::ftDate: {
          ISC_DATE d = toIscDate(valueAsFloat(p.valor));
          std::memcpy(val.num, &d, sizeof d);
          v.sqltype = SQL_TYPE_DATE | 1;
          v.sqllen = sizeof d;
          continue;
        }
        case TFieldType::ftTime: {
          ISC_TIME t = toIscTime(valueAsFloat(p.valor));
          std::memcpy(val.num, &t, sizeof t);
          v.sqltype = SQL_TYPE_TIME | 1;
          v.sqllen = sizeof t;
          continue;
        }
        case TFieldType::ftTimeStamp: {
          double dt = valueAsFloat(p.valor);
          ISC_TIMESTAMP ts{toIscDate(dt), toIscTime(dt)};
          std::memcpy(val.num, &ts, sizeof ts);
          v.sqltype = SQL_TIMESTAMP | 1;
          v.sqllen = sizeof ts;
          continue;
        }
        default: break;
      }
      if (auto iv = std::get_if<long long>(&p.valor)) {
        ISC_INT64 x = *iv;
        std::memcpy(val.num, &x, sizeof x);
        v.sqltype = SQL_INT64 | 1;
        v.sqllen = sizeof x;
      } else if (auto dv = std::get_if<double>(&p.valor)) {
        std::memcpy(val.num, dv, sizeof(double));
        v.sqltype = SQL_DOUBLE | 1;
        v.sqllen = sizeof(double);
      } else {
        val.text = forDatabase(std::get<std::string>(p.valor));
        if (val.text.size() > 32767) throw EDatabaseError("Texto longo demais para um parâmetro");
        v.sqltype = SQL_TEXT | 1;
        v.sqlsubtype = kCharsetUtf8;
        v.sqllen = static_cast<ISC_SHORT>(val.text.size());
        v.sqldata = val.text.data();
      }
    }
  }

  TResultadoSQL run(Statement& s, const std::vector<TParamValue>& params, isc_tr_handle& tr) {
    emUso_ = &tr;
    std::vector<InValue> values;
    bind(s, params, values);
    XSQLDA* in = s.in->sqld > 0 ? s.in.get() : nullptr;
    ISC_STATUS_ARRAY st;
    TResultadoSQL r;
    bool cursor = s.type == isc_info_sql_stmt_select || s.type == isc_info_sql_stmt_select_for_upd;
    if (cursor) {
      r.colunas = s.colunas;
      isc_dsql_execute(st, &tr, &s.handle, kDialect, in);
      check(st);
      ISC_STATUS fetch;
      while ((fetch = isc_dsql_fetch(st, &s.handle, kDialect, s.out.get())) == 0) {
        try {
          r.linhas.push_back(readRow(s));
        } catch (...) {
          closeCursor(s);
          throw;
        }
      }
      if (fetch != 100) {
        ISC_STATUS_ARRAY copy;
        std::memcpy(copy, st, sizeof copy);
        closeCursor(s);
        raise(copy);
      }
      closeCursor(s);
    } else if (s.out->sqld > 0) {  // EXECUTE PROCEDURE or INSERT ... RETURNING: one row
      r.colunas = s.colunas;
      isc_dsql_execute2(st, &tr, &s.handle, kDialect, in, s.out.get());
      check(st);
      r.linhas.push_back(readRow(s));
      r.linhasAfetadas = rowsAffected(s);
    } else {
      isc_dsql_execute(st, &tr, &s.handle, kDialect, in);
      check(st);
      if (cacheable(s.type)) r.linhasAfetadas = rowsAffected(s);
    }
    return r;
  }

  void closeCursor(Statement& s) {
    ISC_STATUS_ARRAY st;
    isc_dsql_free_statement(st, &s.handle, DSQL_close);
  }

  std::vector<DbValue> readRow(Statement& s) {
    std::vector<DbValue> row;
    row.reserve(s.out->sqld);
    for (int i = 0; i < s.out->sqld; ++i) row.push_back(readValue(s.out->sqlvar[i]));
    return row;
  }

  DbValue readValue(const XSQLVAR& v) {
    if ((v.sqltype & 1) && *v.sqlind < 0) return {};
    const char* d = v.sqldata;
    switch (v.sqltype & ~1) {
      case SQL_TEXT: {
        std::string s(d, v.sqllen);
        if ((v.sqlsubtype & 0xFF) != 1) s.erase(s.find_last_not_of(' ') + 1);  // CHAR comes padded
        return s;
      }
      case SQL_VARYING: {
        short len;
        std::memcpy(&len, d, sizeof len);
        return std::string(d + 2, len);
      }
      case SQL_SHORT: {
        short x;
        std::memcpy(&x, d, sizeof x);
        return v.sqlscale < 0 ? DbValue(scaled(x, v.sqlscale)) : DbValue(static_cast<long long>(x));
      }
      case SQL_LONG: {
        ISC_LONG x;
        std::memcpy(&x, d, sizeof x);
        return v.sqlscale < 0 ? DbValue(scaled(x, v.sqlscale)) : DbValue(static_cast<long long>(x));
      }
      case SQL_INT64: {
        ISC_INT64 x;
        std::memcpy(&x, d, sizeof x);
        return v.sqlscale < 0 ? DbValue(scaled(x, v.sqlscale)) : DbValue(static_cast<long long>(x));
      }
      case SQL_FLOAT: {
        float x;
        std::memcpy(&x, d, sizeof x);
        return static_cast<double>(x);
      }
      case SQL_DOUBLE:
      case SQL_D_FLOAT: {
        double x;
        std::memcpy(&x, d, sizeof x);
        return x;
      }
      case SQL_TYPE_DATE: {
        ISC_DATE x;
        std::memcpy(&x, d, sizeof x);
        return fromIscDate(x);
      }
      case SQL_TYPE_TIME: {
        ISC_TIME x;
        std::memcpy(&x, d, sizeof x);
        return fromIscTime(x);
      }
      case SQL_TIMESTAMP: {
        ISC_TIMESTAMP x;
        std::memcpy(&x, d, sizeof x);
        return fromIscDate(x.timestamp_date) + fromIscTime(x.timestamp_time);
      }
      case SQL_BOOLEAN: return static_cast<long long>(*reinterpret_cast<const unsigned char*>(d) != 0);
      case SQL_BLOB: {
        ISC_QUAD id;
        std::memcpy(&id, d, sizeof id);
        return readBlob(id);
      }
      default: return {};
    }
  }

  std::string readBlob(ISC_QUAD id) {
    ISC_STATUS_ARRAY st;
    isc_blob_handle blob = 0;
    isc_open_blob2(st, &db_, emUso_, &blob, &id, 0, nullptr);
    check(st);
    std::string out;
    char buf[8192];
    unsigned short got = 0;
    for (;;) {
      ISC_STATUS r = isc_get_segment(st, &blob, &got, sizeof buf, buf);
      if (r != 0 && r != isc_segment) break;
      out.append(buf, got);
    }
    ISC_STATUS_ARRAY st2;
    isc_close_blob(st2, &blob);
    if (st[1] != isc_segstr_eof) check(st);
    return out;
  }

  void evictIfFull() {
    if (cache_.size() < kMaxCachedStatements) return;
    auto oldest = std::min_element(cache_.begin(), cache_.end(),
                                   [](auto& a, auto& b) { return a.second->lastUse < b.second->lastUse; });
    drop(*oldest->second);
    cache_.erase(oldest);
  }

  void drop(Statement& s) {
    ISC_STATUS_ARRAY st;
    if (s.handle) isc_dsql_free_statement(st, &s.handle, DSQL_drop);
  }

  void freeAll() {
    for (auto& [sql, s] : cache_) drop(*s);
    cache_.clear();
  }

  const std::string dpb_;
  const std::string dpbSonda_;
  const std::string servidor_;
  const std::string target_;
  const std::chrono::milliseconds espera_;
  isc_db_handle db_ = 0;
  // The server stopped answering: every handle was let go, and the next
  // statement attaches again.
  bool perdida_ = false;
  isc_tr_handle tr_ = 0;
  isc_tr_handle leitura_ = 0;
  int leituras_ = 0;
  // The transaction of the statement running: its blobs are read in it.
  isc_tr_handle* emUso_ = &tr_;
  std::vector<char> tpb_;
  std::vector<char> tpbLeitura_;
  std::vector<char> tpbInstantanea_;  // as tpb_, with snapshot reads
  std::chrono::seconds esperaBloqueio_{0};
  std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
  unsigned long long clock_ = 0;
  // Only on a server: an embedded attachment has no link to lose.
  std::unique_ptr<Vigia> vigia_;
  bool cortadaPeloVigia_ = false;
};

}  // namespace

std::unique_ptr<SqlConnection> conectarFirebird(const TParametrosConexao& p) {
  return std::make_unique<FirebirdConnection>(p);
}

void manterMotorNosSinais() {
  // The library asks every shutdown callback before it shuts down; an answer
  // other than 0 to a shutdown caused by a signal cancels it. Any other
  // shutdown (the process ending, a test stopping the engine) goes ahead.
  static const bool registrado = [] {
    ISC_STATUS_ARRAY st;
    fb_shutdown_callback(
        st, [](const int motivo, const int, void*) { return motivo == fb_shutrsn_signal ? 1 : 0; },
        fb_shut_confirmation, nullptr);
    return !failed(st);
  }();
  (void)registrado;
}

}  // namespace talvora::persistence
