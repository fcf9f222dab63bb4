// The one connection and its one transaction, as the data-access object sees a
// database driver. Each driver (Firebird's client library, libpq) sits behind
// one implementation of this interface; nothing else includes their headers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "persistence/value.h"

namespace talvora::persistence {

struct TColunaResultado {
  std::string nome;
  TFieldType tipo = TFieldType::ftUnknown;
  int size = 0;  // characters of text columns, else 0
};

// The whole outcome of one statement: its columns and every row (statements
// without a result set have none), and the rows it inserted, changed or deleted.
struct TResultadoSQL {
  std::vector<TColunaResultado> colunas;
  std::vector<std::vector<DbValue>> linhas;
  long long linhasAfetadas = 0;
};

struct TParametrosConexao {
  std::string server;    // empty: the local (embedded) engine opens the file
  std::string database;  // file path (Firebird) or database name
  std::string userName;
  std::string password;
  int porta = 0;  // PostgreSQL only; 0 = the default
  bool criarSeFaltar = false;
  // How long a statement waits for a row another transaction holds before it
  // fails: a station behind a stuck one gets an error instead of hanging.
  int esperaBloqueioSegundos = kEsperaBloqueioPadrao;
  static constexpr int kEsperaBloqueioPadrao = 10;
  // How long a server may take to answer a new connection (Firebird server
  // and PostgreSQL): a station whose link to it is cut is told so at once.
  int esperaConexaoSegundos = kEsperaConexaoPadrao;
  static constexpr int kEsperaConexaoPadrao = 3;
};

class SqlConnection {
 public:
  virtual ~SqlConnection() = default;

  // Runs a statement whose parameters are marked by kParamMarker, starting the
  // transaction when none is active. Raises EDatabaseError with the database's
  // message on failure; the transaction stays open.
  virtual TResultadoSQL executar(const std::string& textoExecutavel, const std::vector<TParamValue>& params) = 0;

  // False once the server stopped answering. The connection attaches again
  // by itself at its next statement; a loss raises EConexaoPerdida.
  virtual bool conectado() const = 0;
  virtual bool emTransacao() const = 0;
  virtual void iniciarTransacao() = 0;
  // A transaction whose reads all see the database as it was at its start
  // (snapshot): work that reads one table and writes another from it misses
  // nothing and counts nothing twice while other stations commit. None may be
  // active.
  virtual void iniciarTransacaoInstantanea() = 0;
  virtual void commit() = 0;    // nothing when no transaction is active
  virtual void rollback() = 0;  // nothing when no transaction is active
  virtual bool postgres() const = 0;
};

std::unique_ptr<SqlConnection> conectarFirebird(const TParametrosConexao& p);
std::unique_ptr<SqlConnection> conectarPostgres(const TParametrosConexao& p);

}  // namespace talvora::persistence
