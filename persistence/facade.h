// The entry points through which the rest of the program reaches the database
// without handling the data-access object: queries and commands written by
// hand, searches built from entity classes, deletes, and the connection.
// Each raises "DAO não inicializado!" before the connection is opened.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "persistence/dao_firedac.h"
#include "persistence/errors.h"
#include "persistence/query.h"
#include "persistence/result_orm.h"
#include "persistence/tabela.h"

namespace talvora::persistence {

using TParametrosSQL = std::initializer_list<std::pair<std::string_view, TParamValue>>;

// All rows fetched, floating-point fields shown as ",0.00"; commits.
TResultORM consultarSQL(const std::string& sql);
// The same with ":NAME" parameters bound to values.
TResultORM consultarSQL(const std::string& sql, TParametrosSQL params);
// Commits; true when a row was affected.
bool executarSQL(const std::string& sql);
bool executarSQL(const std::string& sql, TParametrosSQL params);

TResultORM buscarTodos(const TClassTabela& classe);  // ordered by key
TResultORM buscarPorChave(const TClassTabela& classe, int chave);
TResultORM buscarObjeto(const TTabela& entidade, const TListaCondicoes& condicoes, const TListaOrdem& ordem);
TResultORM buscarClasse(const TClassTabela& classe, const TListaCondicoes& condicoes, const TListaOrdem& ordem);
TResultORM buscarDetalhe(const std::shared_ptr<TQuery>& masterQuery, const TClassTabela& detalhe,
                         const std::shared_ptr<TQuery>& masterSource);
bool excluirRegistro(const iTabela& entidade);  // commits
// Shapes the query's fields from the class and opens it again.
void abrirQueryModelo(const TClassTabela& classe, TQuery& query);
// consultarSQL shaped by the class's fields: the statement runs once, already
// shaped (a query run and then shaped with abrirQueryModelo runs twice).
TResultORM consultarModelo(const TClassTabela& classe, const std::string& sql, TParametrosSQL params = {});
bool verificarObrigatorios(const TTabela& entidade);
void exibirLookup(TQuery& mainQuery, const std::shared_ptr<TQuery>& lookupQuery, const TClassTabela& classe,
                  const TClassTabela& lookupClasse);
std::string getNomeTabela(const TTabela& entidade);
std::string getCampoChave(const TTabela& entidade);  // the last key column
std::string getCampoChaveClasse(const TClassTabela& classe);
TListaBuscaORM getCamposBusca(const TTabela& entidade);
bool conectarBanco(const std::filesystem::path& pathArquivo);
void fecharConexao();

// The embedded engine's client library shuts its engine down when the process
// gets SIGINT or SIGTERM and leaves the program running on a closed database.
// From this call on it keeps the engine: the program ends itself on those
// signals and closes its database first.
void manterMotorNosSinais();

// The transaction scope of the data-access object (see TDaoFiredac::emTransacao).
void emTransacao(const std::function<void()>& trabalho);
// Its snapshot twin (see TDaoFiredac::emTransacaoInstantanea).
void emTransacaoInstantanea(const std::function<void()>& trabalho);

// How long a work may go on meeting update conflicts before the last one
// passes on to its caller.
inline constexpr std::chrono::milliseconds kPrazoConflitos{10000};

// The pause before running a work again after its `conflitos`-th conflict in a
// row: random, so stations that met on one row do not meet again at once, and
// growing (up to 4 ms, 8 ms, ... at most 256 ms) while the conflicts last.
std::chrono::milliseconds pausaAposConflito(int conflitos);

// Runs `trabalho` (which opens its own transaction scope) again when it ends in
// an update conflict with another station, after `pausaAposConflito`, for as
// long as `prazo` lasts; the conflict met after that, and any other error at
// once, passes on.
template <class F>
auto repetirEmConflito(F&& trabalho, std::chrono::milliseconds prazo = kPrazoConflitos) {
  const auto fim = std::chrono::steady_clock::now() + prazo;
  for (int conflitos = 1;; ++conflitos) {
    try {
      return trabalho();
    } catch (const EDatabaseError& e) {
      if (!e.isUpdateConflict()) throw;
      const std::chrono::milliseconds pausa = pausaAposConflito(conflitos);
      if (std::chrono::steady_clock::now() + pausa >= fim) throw;
      std::this_thread::sleep_for(pausa);
    }
  }
}

}  // namespace talvora::persistence
