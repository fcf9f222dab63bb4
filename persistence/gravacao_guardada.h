// Writes of an entity's row for rows several stations share, and the insert
// run for many rows of one class.
//
// A guarded UPDATE writes every mapped column of the entity, as the
// framework's UPDATE does, but only over the row as the writer read it: each
// column it read is named in the statement's own WHERE condition, and the
// caller counts the rows changed. None changed means the row is gone or
// another writer changed what was read; only then need the row be read, to
// say what became of it. Checking costs the write no read.
//
// A prepared insert builds its statement once and then only binds each row's
// values, as a prepared statement is used: building the framework's insert
// anew for each of many rows costs more than running it.
//
// Both run on the data-access object's connection inside the caller's
// transaction and commit nothing themselves.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "persistence/sql_comando.h"
#include "persistence/sql_connection.h"
#include "persistence/tabela.h"

namespace talvora::persistence {

class TUpdateGuardado {
 public:
  // Every mapped, updatable column of `entidade` as it holds them, by its key.
  explicit TUpdateGuardado(const TTabela& entidade);

  // The column takes the SQL expression `sql` instead of the entity's value.
  TUpdateGuardado& calculada(std::string_view coluna, std::string sql);
  // The row must still hold `lido` in `coluna`; a null column reads as the
  // empty text, or zero.
  TUpdateGuardado& lido(std::string_view coluna, TParamValue lido);
  // A further condition, in SQL.
  TUpdateGuardado& condicao(std::string sql);
  // The changed row hands back these columns (a list in SQL).
  TUpdateGuardado& retornando(std::string colunas);

  TSqlComando comando() const;
  // Runs it; linhasAfetadas counts the rows changed.
  TResultadoSQL executar() const;

 private:
  struct Lido {
    std::string coluna;
    TParamValue valor;
  };
  const TTabela& entidade_;
  std::vector<std::pair<std::string, std::string>> calculadas_;
  std::vector<Lido> lidos_;
  std::vector<std::string> condicoes_;
  std::string retornando_;
};

class TInsercaoPreparada {
 public:
  // The INSERT of `classe`'s mapped columns but its generated key, returning the key.
  explicit TInsercaoPreparada(const TClassTabela& classe) : classe_(classe) {}

  // Inserts `entidade`'s row (of the class given); the key the database generated.
  int inserir(const TTabela& entidade);

 private:
  const TClassTabela& classe_;
  TSqlComando comando_;
  std::string texto_;
  std::vector<const TPropriedade*> colunas_;
};

// Any statement with parameters, its text built once: each run binds the
// values set since by name.
class TComandoPreparado {
 public:
  explicit TComandoPreparado(TSqlComando comando);
  // Every parameter called `nome` takes `valor`.
  TComandoPreparado& definir(std::string_view nome, TParamValue valor);
  TResultadoSQL executar() const;

 private:
  TSqlComando comando_;
  std::string texto_;
};

}  // namespace talvora::persistence
