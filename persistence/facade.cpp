/*
 * Offers free functions that look up the data-access object at the moment of the call, so a
 * connection installed for the current thread is respected. Hand-written statements pass through
 * consultar or executar, which build the command, run it and then commit. Entity searches go
 * straight to the object and do not commit. Inside a transaction scope those commits have no
 * effect until the scope ends, so the same functions work alone or as steps of a larger work.
 */
#include "persistence/facade.h"

#include <algorithm>
#include <random>

#include "persistence/controller_model.h"

namespace talvora::persistence {

namespace {

// The statement in a query of its own: shaped by `classe`'s fields when one is
// given (the statement runs once, already shaped), else its fields as they
// come, decimals shown with two places.
TResultORM consultar(TSqlComando comando, const TClassTabela* classe = nullptr) {
  TDaoFiredac& dao = TDaoFiredac::getInstancia();
  auto q = dao.novaQuery();
  q->setComando(comando);
  if (classe) {
    // The open inside runs the command set above, so the statement must not also be executed here.
    abrirQueryModelo(*classe, *q);
  } else {
    q->carregar(dao.executar(comando));
    for (int i = 0; i < q->fieldCount(); ++i)
      if (q->field(i).dataType() == TFieldType::ftFloat) q->field(i).setDisplayFormat(",0.00");
  }
  TResultORM r{q->recordCount(), 0, q};
  dao.Commit();
  return r;
}

// Binds by position: the name list and the value list run in parallel, and each position whose
// name matches gets the value. With names ID, NOME, ID, a value for ID lands at positions 0 and 2.
// A given name that the statement lacks is ignored, and if a name is given twice the later value
// wins.
TSqlComando comParametros(const std::string& sql, TParametrosSQL params) {
  auto c = TSqlComando::deTexto(sql);
  auto& nomes = c.nomesParametros();
  for (const auto& [nome, valor] : params)
    for (size_t i = 0; i < nomes.size(); ++i)
      if (nomes[i] == nome) c.parametros()[i] = valor;
  return c;
}

bool executar(const TSqlComando& comando) {
  TDaoFiredac& dao = TDaoFiredac::getInstancia();
  bool ok = dao.executar(comando).linhasAfetadas > 0;
  dao.Commit();
  return ok;
}

}  // namespace

TResultORM consultarSQL(const std::string& sql) { return consultar(TSqlComando::bruto(sql)); }
TResultORM consultarSQL(const std::string& sql, TParametrosSQL params) { return consultar(comParametros(sql, params)); }
bool executarSQL(const std::string& sql) { return executar(TSqlComando::bruto(sql)); }
bool executarSQL(const std::string& sql, TParametrosSQL params) { return executar(comParametros(sql, params)); }

TResultORM buscarTodos(const TClassTabela& classe) {
  TListaOrdem ordem;
  // A class without a key is read with no ordering.
  if (auto chave = getCampoChaveClasse(classe); !chave.empty()) ordem.push_back({chave, TOrderBy::Asc});
  return TDaoFiredac::getInstancia().Buscar2_0(classe, {}, ordem);
}

// Compares just the column given by getCampoChaveClasse, so for a class with a composite key
// several rows may come back.
TResultORM buscarPorChave(const TClassTabela& classe, int chave) {
  return TDaoFiredac::getInstancia().Buscar2_0(classe, {{getCampoChaveClasse(classe), chave, TOperatorSQL::igual}}, {});
}

TResultORM buscarObjeto(const TTabela& e, const TListaCondicoes& c, const TListaOrdem& o) {
  return TDaoFiredac::getInstancia().Buscar(e, c, o);
}

TResultORM buscarClasse(const TClassTabela& classe, const TListaCondicoes& c, const TListaOrdem& o) {
  return TDaoFiredac::getInstancia().Buscar2_0(classe, c, o);
}

TResultORM buscarDetalhe(const std::shared_ptr<TQuery>& masterQuery, const TClassTabela& detalhe,
                         const std::shared_ptr<TQuery>& masterSource) {
  return TDaoFiredac::getInstancia().BuscarDetail(masterQuery, detalhe, masterSource);
}

bool excluirRegistro(const iTabela& e) {
  TDaoFiredac& dao = TDaoFiredac::getInstancia();
  // When the delete raises, the error passes on before the commit is reached. A false answer is
  // still committed.
  bool ok = dao.Excluir2_0(e);
  dao.Commit();
  return ok;
}

void abrirQueryModelo(const TClassTabela& classe, TQuery& query) {
  TDaoFiredac& dao = TDaoFiredac::getInstancia();
  // Closed first so that the new field definitions are in place when the rows are read again.
  query.close();
  dao.configuraFields2_0(classe, query);
  query.open();
}

TResultORM consultarModelo(const TClassTabela& classe, const std::string& sql, TParametrosSQL params) {
  return consultar(params.size() == 0 ? TSqlComando::bruto(sql) : comParametros(sql, params), &classe);
}

bool verificarObrigatorios(const TTabela& e) { return TDaoFiredac::getInstancia().VerificaNotNull(e); }

void exibirLookup(TQuery& mainQuery, const std::shared_ptr<TQuery>& lookupQuery, const TClassTabela& classe,
                  const TClassTabela& lookupClasse) {
  TDaoFiredac::getInstancia().showLookupDisplay(mainQuery, lookupQuery, classe, lookupClasse);
}

std::string getNomeTabela(const TTabela& e) {
  // The result is dropped on purpose: the call is made for the error it raises when there is no
  // data-access object. The name itself comes from the class description alone.
  TDaoFiredac::getInstancia();
  return TControllerModel::PegaNomeTab(e);
}

std::string getCampoChave(const TTabela& e) { return getCampoChaveClasse(e.classe()); }

std::string getCampoChaveClasse(const TClassTabela& classe) {
  TDaoFiredac::getInstancia();
  auto pks = TControllerModel::PegaPKs2(classe);
  // With key columns EMPRESA and ID, in that order, the answer is ID. A class without keys gives
  // an empty string, which buscarTodos tests for.
  return pks.empty() ? std::string() : pks.back();
}

TListaBuscaORM getCamposBusca(const TTabela& e) {
  TDaoFiredac::getInstancia();
  return TControllerModel::getFieldsSearch(e);
}

bool conectarBanco(const std::filesystem::path& pathArquivo) {
  // A missing settings file, outside create mode, or an unknown driver raises instead of answering
  // false.
  return TDaoFiredac::getInstancia(pathArquivo).isConnection();
}

void fecharConexao() { TDaoFiredac::DestroyInstancia(); }

void emTransacao(const std::function<void()>& trabalho) { TDaoFiredac::getInstancia().emTransacao(trabalho); }
void emTransacaoInstantanea(const std::function<void()>& trabalho) {
  TDaoFiredac::getInstancia().emTransacaoInstantanea(trabalho);
}

std::chrono::milliseconds pausaAposConflito(int conflitos) {
  // One generator per thread needs no lock, and seeding each from random_device makes their
  // sequences differ.
  thread_local std::minstd_rand sorteio(std::random_device{}());
  // The clamp bounds the pause and keeps the shift count valid: conflict 1 gives 4, conflict 3
  // gives 16, and conflict 9 counts as 7 and gives 256.
  const int teto = 2 << std::clamp(conflitos, 1, 7);  // 4 ms up to 256 ms
  // The remainder runs from 0 to teto - 1, so the added 1 gives a pause from 1 to teto and never
  // zero.
  return std::chrono::milliseconds(1 + static_cast<int>(sorteio() % static_cast<unsigned>(teto)));
}

}  // namespace talvora::persistence
