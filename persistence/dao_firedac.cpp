/*
 * Turns entity descriptions into SQL, runs it on a connection and hands rows back as queries. A
 * call finds its object through getInstancia, which prefers the one installed for the current
 * thread over the program-wide one. The SQL builder makes a TSqlComando, executar sends it, and
 * reads load the result into a TQuery that is given a weak reference to this object. Inserir,
 * Salvar and the deletes leave their change for a later Commit, while Inserir2_0 calls Commit
 * itself. The counter escopo_ links the transaction methods: while it is above zero Commit does
 * nothing, and the commit is left to executarEscopo.
 */
#include "persistence/dao_firedac.h"

#include <stdexcept>

#include "persistence/errors.h"
#include "persistence/sql_builder.h"
#include "platform/paths.h"
#include "platform/show_message.h"
#include "platform/text.h"

namespace talvora::persistence {

namespace {

std::shared_ptr<TDaoFiredac>& instancia() {
  static std::shared_ptr<TDaoFiredac> dao;
  return dao;
}

// One slot per thread, so an object installed here is invisible to other threads. Empty means the
// thread uses the program-wide instance.
std::shared_ptr<TDaoFiredac>& daoDaThread() {
  thread_local std::shared_ptr<TDaoFiredac> dao;
  return dao;
}

bool& modoCriacao() {
  static bool on = false;
  return on;
}

}  // namespace

TDaoFiredac::TDaoFiredac(std::unique_ptr<SqlConnection> conn, bool postgres)
    : conn_(std::move(conn)), FSGDB_Postgresql(postgres) {}

TDaoFiredac::~TDaoFiredac() = default;

std::shared_ptr<TDaoFiredac> TDaoFiredac::conectar(const TIniOptions& o, bool criarSeFaltar, int esperaBloqueio,
                                                   int esperaConexao) {
  TParametrosConexao p;
  p.esperaBloqueioSegundos = esperaBloqueio;
  p.esperaConexaoSegundos = esperaConexao;
  p.server = o.ConexaoServer;
  p.database = o.ConexaoDatabase;
  p.userName = o.ConexaoUser_Name;
  p.password = o.ConexaoPassword;
  p.criarSeFaltar = criarSeFaltar;
  // The driver name picks both the connector and the SQL dialect flag kept in the object. An
  // unknown name raises before any connection is tried.
  bool pg = equalsIgnoreCase(o.ConexaoDriverID, "PG");
  if (pg)
    p.porta = o.ConexaoPorta;  // Firebird takes no port from the file
  else if (!equalsIgnoreCase(o.ConexaoDriverID, "FB"))
    throw EDatabaseError("Driver de banco de dados desconhecido: " + o.ConexaoDriverID);
  auto conn = pg ? conectarPostgres(p) : conectarFirebird(p);
  // The constructor is private, which rules out make_shared. The object must be owned by a
  // shared_ptr, since queries are created from weak_from_this.
  return std::shared_ptr<TDaoFiredac>(new TDaoFiredac(std::move(conn), pg));
}

// The previous object is moved into anterior_ before the new one takes the slot, so nested guards
// unwind in reverse order. Create and destroy a guard on the same thread, because the slot is
// thread_local.
TDaoDaThread::TDaoDaThread(std::shared_ptr<TDaoFiredac> dao) : anterior_(std::move(daoDaThread())) {
  daoDaThread() = std::move(dao);
}

TDaoDaThread::~TDaoDaThread() { daoDaThread() = std::move(anterior_); }

TDaoFiredac& TDaoFiredac::getInstancia() {
  if (const auto& dao = daoDaThread()) return *dao;
  if (!instancia()) throw EDatabaseError(kDaoNaoInicializado);
  return *instancia();
}

TDaoFiredac& TDaoFiredac::getInstancia(const std::filesystem::path& pathArquivo) {
  // The file name is matched without regard to case inside its folder. A bare name such as
  // "config.ini" has an empty parent, so "." is searched.
  std::filesystem::path arquivo =
      pathArquivo.has_filename()
          ? findCaseInsensitive(pathArquivo.parent_path().empty() ? "." : pathArquivo.parent_path(),
                                pathArquivo.filename().string())
          : pathArquivo;
  bool existe = std::filesystem::exists(arquivo);
  if (!modoCriacao() && !existe) throw EDatabaseError(kArquivoConfiguracaoNaoEncontrado);
  if (!instancia()) {
    // In create mode with no file, the options keep their initial values. If conectar raises, the
    // instance stays empty and a later call can try again.
    TIniOptions opcoes;
    if (existe) opcoes.LoadFromFile(arquivo);
    instancia() = conectar(opcoes, modoCriacao());
  }
  return *instancia();
}

void TDaoFiredac::DestroyInstancia() {
  // The instance leaves the global slot before the rollback, so existeInstancia already answers
  // false while the connection is being wound up. Uncommitted work is discarded. Objects installed
  // by TDaoDaThread are not touched.
  auto dao = std::move(instancia());
  instancia().reset();
  if (dao && dao->conn_) {
    try {
      dao->conn_->rollback();
    } catch (...) {
      // The connection goes anyway.
    }
  }
}

bool TDaoFiredac::existeInstancia() { return instancia() != nullptr; }
void TDaoFiredac::OnOpenMode() { modoCriacao() = true; }
void TDaoFiredac::OFFOpenMode() { modoCriacao() = false; }

TResultadoSQL TDaoFiredac::executar(const TSqlComando& c) {
  return conn_->executar(c.textoExecutavel(), c.parametros());
}

std::shared_ptr<TQuery> TDaoFiredac::novaQuery(std::string_view sql) {
  auto q = TQuery::criar(weak_from_this());
  if (!sql.empty()) q->setSql(sql);
  return q;
}

TResultORM TDaoFiredac::buscar(const TClassTabela& classe, TSqlComando sql) {
  auto q = TQuery::criar(weak_from_this());
  q->setFieldDefs(camposDaClasseCompartilhados(classe, FSGDB_Postgresql));
  // The statement runs before setComando, which takes sql by move. Changing that order would send
  // an emptied command.
  TResultadoSQL result = executar(sql);
  q->setComando(std::move(sql));
  q->carregar(std::move(result));
  return {q->recordCount(), 0, q};
}

TResultORM TDaoFiredac::Buscar(const TTabela& e, const TListaCondicoes& c, const TListaOrdem& o) {
  return Buscar2_0(e.classe(), c, o);
}

TResultORM TDaoFiredac::Buscar2_0(const TClassTabela& classe, const TListaCondicoes& c, const TListaOrdem& o) {
  return buscar(classe, montarBusca(classe, c, o, FSGDB_Postgresql));
}

TResultORM TDaoFiredac::BuscarDetail(const std::shared_ptr<TQuery>&, const TClassTabela& detalhe,
                                     const std::shared_ptr<TQuery>& masterSource) {
  // The detail class must declare a master-detail link, because its two field names are read from
  // it. The link is set before open, so the first run can already take its value from the master.
  const auto& md = detalhe.masterDetail();
  auto q = TQuery::criar(weak_from_this());
  q->setFieldDefs(camposDaClasseCompartilhados(detalhe, FSGDB_Postgresql));
  q->setComando(montarDetalhe(detalhe));
  q->setMasterLink(masterSource, md->FFieldMasterDetail, md->FFieldDetail);
  q->open();
  return {q->recordCount(), 0, q};
}

TResultORM TDaoFiredac::Inserir(const TTabela& e) {
  TResultORM r;
  r.rowReturn = static_cast<int>(executar(montarInsert(e)).linhasAfetadas);
  return r;
}

int TDaoFiredac::Inserir2_0(const TTabela& e) {
  TResultadoSQL r = executar(montarInsertRetornandoChave(e));
  Commit();
  // The key is the first column of the first returned row, or 0 when no row came back. Inside a
  // scope the key is returned although the insert is not yet committed.
  return r.linhas.empty() || r.linhas[0].empty() ? 0 : static_cast<int>(valueAsInteger(r.linhas[0][0]));
}

TResultORM TDaoFiredac::Salvar(const TTabela& e) {
  TResultORM r;
  r.rowReturn = static_cast<int>(executar(montarUpdate(e)).linhasAfetadas);
  return r;
}

TResultORM TDaoFiredac::Excluir(const TTabela& e, const TListaCondicoes& c) {
  TResultORM r;
  r.rowReturn = static_cast<int>(executar(montarDeleteCondicoes(e.classe(), c)).linhasAfetadas);
  return r;
}

bool TDaoFiredac::Excluir2_0(const iTabela& e) {
  try {
    // False means that no row, or more than one, was deleted.
    return executar(montarDelete(e)).linhasAfetadas == 1;
  } catch (const EDatabaseError& err) {
    std::string msg = err.what();
    // The error's own flag is tried first, then the text "FK" in the message. The new error
    // carries the foreign-key flag as true, so callers can test it in both cases.
    if (err.isForeignKeyViolation() || msg.find("FK") != std::string::npos)
      throw EDatabaseError(kRegistroComRelacionamento, err.code(), err.sqlState(), true);
    throw;
  }
}

TResultORM TDaoFiredac::ComandSQL(const std::string& sql) {
  auto q = TQuery::criar(weak_from_this());
  auto c = TSqlComando::bruto(sql);
  q->setComando(c);
  q->carregar(executar(c));
  return {q->recordCount(), 0, q};
}

// A statement that runs well but affects no row also answers false.
bool TDaoFiredac::ExecSQL(const std::string& sql) { return executar(TSqlComando::bruto(sql)).linhasAfetadas > 0; }

bool TDaoFiredac::VerificaNotNull(const TTabela& e) {
  auto msgs = camposObrigatoriosFaltando(e);
  for (const auto& m : msgs) ShowMessage(m);
  return msgs.empty();
}

void TDaoFiredac::configuraFields2_0(const TClassTabela& classe, TQuery& query) {
  query.setFieldDefs(camposDaClasseCompartilhados(classe, FSGDB_Postgresql));
}

void TDaoFiredac::showLookupDisplay(TQuery& main, const std::shared_ptr<TQuery>& lookupQuery,
                                    const TClassTabela& classe, const TClassTabela& lookupClasse) {
  for (const auto& p : classe.propriedades()) {
    // Only properties whose lookup names the table of lookupClasse are taken, so one call serves
    // one lookup table.
    if (!p.lookup || p.lookup->FnomeTabelaLookup != lookupClasse.nomeTabela()) continue;
    const TLookupField& l = *p.lookup;
    // The field is added while the query is closed, and opening it again runs its statement. With
    // two matching properties the query is reopened twice.
    main.close();
    TFieldDef def{p.nome,
                  FSGDB_Postgresql ? TFieldType::ftWideString : TFieldType::ftString,
                  l.FSize > 0 ? l.FSize : 0,
                  l.FDisplayLabel,
                  "",
                  true};
    main.addLookupField(def, l.FkeyField, lookupQuery, l.FLookupKey, l.FResultField, l.FColunaIndex);
    main.open();
  }
}

void TDaoFiredac::Commit() {
  // Lets methods that commit on their own, such as Inserir2_0, take part in a larger scope without
  // splitting it.
  if (escopo_ > 0) return;
  conn_->commit();
}

// Does not look at escopo_: it takes effect at once, even inside a scope.
void TDaoFiredac::RollBack() { conn_->rollback(); }

void TDaoFiredac::emTransacao(const std::function<void()>& trabalho) {
  // A joined scope neither commits nor rolls back. Its exception reaches the outer scope, which
  // undoes the whole work unless it is caught on the way.
  if (escopo_ > 0) {
    trabalho();
    return;
  }
  executarEscopo(trabalho);
}

void TDaoFiredac::emTransacaoInstantanea(const std::function<void()>& trabalho) {
  // Refused before the commit below, which would otherwise store half of the outer scope's work.
  if (escopo_ > 0) throw std::logic_error("transação instantânea pedida dentro de outra transação");
  conn_->commit();
  conn_->iniciarTransacaoInstantanea();
  executarEscopo(trabalho);
}

void TDaoFiredac::executarEscopo(const std::function<void()>& trabalho) {
  escopo_ = 1;
  try {
    trabalho();
    escopo_ = 0;
    // Calls the connection directly and stays inside the try, so a commit that fails is rolled
    // back and reported like a failure of the work itself.
    conn_->commit();
  } catch (...) {
    escopo_ = 0;
    try {
      conn_->rollback();
    } catch (...) {
      // The first error is the one to report.
    }
    throw;
  }
}

}  // namespace talvora::persistence
