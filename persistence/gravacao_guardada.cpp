/*
 * Builds a guarded UPDATE, whose setters only collect pieces until comando() joins them, and runs
 * prepared statements, whose SQL text is fixed once while later runs replace only the parameter
 * values. The UPDATE goes through the data-access object's executar, the prepared ones straight to
 * its connection. Prepared runs depend on names and values sharing the same positions.
 */
#include "persistence/gravacao_guardada.h"

#include <algorithm>
#include <stdexcept>

#include "persistence/dao_firedac.h"
#include "persistence/errors.h"
#include "persistence/sql_builder.h"

namespace talvora::persistence {

namespace {

SqlConnection& conexao() {
  SqlConnection* c = TDaoFiredac::getInstancia().getFDConnection();
  if (!c) throw EDatabaseError("Sem conexão com o banco de dados.");
  return *c;
}

}  // namespace

// Only a reference is kept: the entity must outlive this object, and its values are read when
// comando() runs, not here.
TUpdateGuardado::TUpdateGuardado(const TTabela& entidade) : entidade_(entidade) {}

TUpdateGuardado& TUpdateGuardado::calculada(std::string_view coluna, std::string sql) {
  calculadas_.emplace_back(std::string(coluna), std::move(sql));
  return *this;
}

TUpdateGuardado& TUpdateGuardado::lido(std::string_view coluna, TParamValue lido) {
  lidos_.push_back({std::string(coluna), std::move(lido)});
  return *this;
}

TUpdateGuardado& TUpdateGuardado::condicao(std::string sql) {
  condicoes_.push_back(std::move(sql));
  return *this;
}

TUpdateGuardado& TUpdateGuardado::retornando(std::string colunas) {
  retornando_ = std::move(colunas);
  return *this;
}

TSqlComando TUpdateGuardado::comando() const {
  const TClassTabela& c = entidade_.classe();
  const auto& colunas = c.propriedades();
  if (std::none_of(colunas.begin(), colunas.end(), [](const TPropriedade& p) { return p.pk; }))
    throw EDatabaseError("A tabela " + c.nomeTabela() + " não tem chave");
  TSqlComando sql = montarUpdate(entidade_, calculadas_);
  for (const Lido& l : lidos_) {
    const bool texto = l.valor.tipo == TFieldType::ftString;
    // With 5 read from QTD this adds "and coalesce(QTD, 0) = " and the parameter QTD_LIDO; if
    // another station has since stored 4, no row matches and linhasAfetadas is 0.
    sql.linha(" and coalesce(" + l.coluna + (texto ? ", '')" : ", 0)") + " = ").parametro(l.coluna + "_LIDO", l.valor);
  }
  for (const std::string& condicao : condicoes_) sql.linha(" and " + condicao);
  if (!retornando_.empty()) sql.linha("returning " + retornando_);
  return sql;
}

TResultadoSQL TUpdateGuardado::executar() const { return TDaoFiredac::getInstancia().executar(comando()); }

int TInsercaoPreparada::inserir(const TTabela& entidade) {
  if (colunas_.empty()) {
    comando_ = montarInsertRetornandoChave(entidade);
    texto_ = comando_.textoExecutavel();
    // Entry i of colunas_ is the property behind parameter i, so later rows overwrite values by
    // position; a name without a property would shift the rest, hence the count check.
    for (const std::string& nome : comando_.nomesParametros())
      if (const TPropriedade* p = classe_.propriedade(nome)) colunas_.push_back(p);
    if (colunas_.size() != comando_.parametros().size())
      throw EDatabaseError("Inserção de " + classe_.nomeTabela() + " com parâmetros inesperados.");
  } else {
    for (size_t i = 0; i < colunas_.size(); ++i) comando_.parametros()[i] = valorCursor(*colunas_[i], entidade);
  }
  const TResultadoSQL inserida = conexao().executar(texto_, comando_.parametros());
  if (inserida.linhas.empty() || inserida.linhas[0].empty())
    throw EDatabaseError("Inserção de " + classe_.nomeTabela() + " sem chave.");
  return static_cast<int>(valueAsInteger(inserida.linhas[0][0]));
}

// texto_ is built from the member, not the moved-from argument, so comando_ must stay declared
// before it.
TComandoPreparado::TComandoPreparado(TSqlComando comando)
    : comando_(std::move(comando)), texto_(comando_.textoExecutavel()) {}

TComandoPreparado& TComandoPreparado::definir(std::string_view nome, TParamValue valor) {
  // Goes on past the first match because a name may occur several times, so valor is copied, not
  // moved; an unknown name changes nothing.
  for (size_t i = 0; i < comando_.nomesParametros().size(); ++i)
    if (comando_.nomesParametros()[i] == nome) comando_.parametros()[i] = valor;
  return *this;
}

TResultadoSQL TComandoPreparado::executar() const { return conexao().executar(texto_, comando_.parametros()); }

}  // namespace talvora::persistence
