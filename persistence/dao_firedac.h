// The single data-access object: the one connection (Firebird, or PostgreSQL
// when the settings file's DriverID is "PG") with its one transaction, the SQL
// built from entity descriptions, and the transaction scope for work that must
// store several rows or none.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "persistence/ini_options.h"
#include "persistence/query.h"
#include "persistence/result_orm.h"
#include "persistence/sql_comando.h"
#include "persistence/sql_connection.h"
#include "persistence/tabela.h"

namespace talvora::persistence {

class TDaoFiredac : public std::enable_shared_from_this<TDaoFiredac> {
 public:
  // The program's instance; "DAO não inicializado!" when there is none.
  static TDaoFiredac& getInstancia();
  // Creates the instance from the settings file when none exists (an existing
  // one is returned whatever the path). Outside the create mode a missing file
  // raises "Arquivo de configuração não encontrado".
  static TDaoFiredac& getInstancia(const std::filesystem::path& pathArquivo);
  static void DestroyInstancia();
  static bool existeInstancia();
  // The create mode: the settings file becomes optional and a missing database file is created.
  static void OnOpenMode();
  static void OFFOpenMode();

  // A connection of its own beside the program's instance; lock waits end
  // after `esperaBloqueioSegundos`, and a server that does not answer is
  // given up after `esperaConexaoSegundos`.
  static std::shared_ptr<TDaoFiredac> conectar(const TIniOptions& opcoes, bool criarSeFaltar = false,
                                               int esperaBloqueioSegundos = TParametrosConexao::kEsperaBloqueioPadrao,
                                               int esperaConexaoSegundos = TParametrosConexao::kEsperaConexaoPadrao);

  ~TDaoFiredac();
  TDaoFiredac(const TDaoFiredac&) = delete;
  TDaoFiredac& operator=(const TDaoFiredac&) = delete;

  TResultORM Buscar(const TTabela& entidade, const TListaCondicoes& condicoes, const TListaOrdem& ordem);
  TResultORM Buscar2_0(const TClassTabela& classe, const TListaCondicoes& condicoes, const TListaOrdem& ordem);
  // The rows of the detail class that belong to the master's current row; the
  // result follows the master as its cursor moves.
  TResultORM BuscarDetail(const std::shared_ptr<TQuery>& masterQuery, const TClassTabela& detalhe,
                          const std::shared_ptr<TQuery>& masterSource);
  TResultORM Inserir(const TTabela& entidade);
  int Inserir2_0(const TTabela& entidade);  // commits; the generated key
  TResultORM Salvar(const TTabela& entidade);
  TResultORM Excluir(const TTabela& entidade, const TListaCondicoes& condicoes);
  // Exactly one row deleted. A refused foreign key raises the framework's
  // message; any other failure raises the database's message.
  bool Excluir2_0(const iTabela& entidade);
  TResultORM ComandSQL(const std::string& sql);
  bool ExecSQL(const std::string& sql);
  // Shows one message box per missing required column; false when any.
  bool VerificaNotNull(const TTabela& entidade);
  void configuraFields2_0(const TClassTabela& classe, TQuery& query);
  void showLookupDisplay(TQuery& mainQuery, const std::shared_ptr<TQuery>& lookupQuery, const TClassTabela& classe,
                         const TClassTabela& lookupClasse);

  // Runs any statement on the connection (parameters bound).
  TResultadoSQL executar(const TSqlComando& comando);
  // A query bound to this connection, for statements written by hand.
  std::shared_ptr<TQuery> novaQuery(std::string_view sql = {});

  // The connection, also while its server does not answer: it attaches
  // again by itself at its next statement.
  SqlConnection* getFDConnection() { return conn_.get(); }
  bool isConnection() const { return conn_ && conn_->conectado(); }
  bool isPostgres() const { return FSGDB_Postgresql; }

  bool InTransaction() const { return conn_->emTransacao(); }
  void StartTransaction() { conn_->iniciarTransacao(); }
  // Inside a transaction scope commits wait for the scope's end.
  void Commit();
  void RollBack();

  // Runs `trabalho` so that what it stores is committed once at its end, or
  // rolled back when it raises (the exception passes on). Commits inside it
  // wait; a scope opened inside another joins it.
  void emTransacao(const std::function<void()>& trabalho);
  // The same scope in a snapshot transaction (iniciarTransacaoInstantanea),
  // for work that must read several tables as of one moment. What an earlier
  // statement left open is committed first; it cannot join an open scope.
  void emTransacaoInstantanea(const std::function<void()>& trabalho);
  bool emEscopo() const { return escopo_ > 0; }

 private:
  TDaoFiredac(std::unique_ptr<SqlConnection> conn, bool postgres);
  TResultORM buscar(const TClassTabela& classe, TSqlComando sql);
  void executarEscopo(const std::function<void()>& trabalho);  // commits or rolls back

  std::unique_ptr<SqlConnection> conn_;
  bool FSGDB_Postgresql = false;
  int escopo_ = 0;
};

// While it lives, getInstancia on this thread answers `dao` instead of the
// program's instance, so every facade call and entity operation of the thread
// runs on that connection: a second station beside the first in one process.
class TDaoDaThread {
 public:
  explicit TDaoDaThread(std::shared_ptr<TDaoFiredac> dao);
  ~TDaoDaThread();
  TDaoDaThread(const TDaoDaThread&) = delete;
  TDaoDaThread& operator=(const TDaoDaThread&) = delete;

 private:
  std::shared_ptr<TDaoFiredac> anterior_;
};

}  // namespace talvora::persistence
