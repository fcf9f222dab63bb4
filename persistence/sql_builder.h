// The SQL the framework builds from entity descriptions, line by line, and the
// rules that turn an entity's property into a statement parameter.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "persistence/query.h"
#include "persistence/result_orm.h"
#include "persistence/sql_comando.h"
#include "persistence/tabela.h"

namespace talvora::persistence {

// Select * from T [ Where <conditions>] [Order BY <item>]; condition values are
// written as quoted literals (bound when run).
// On PostgreSQL a like compares the column's text, as Firebird does for any column.
TSqlComando montarBusca(const TClassTabela& classe, const TListaCondicoes& condicoes, const TListaOrdem& ordem,
                        bool postgres = false);
// Select * from D where <detail column> = :<master column>.
TSqlComando montarDetalhe(const TClassTabela& detalhe);
// INSERT of the mapped columns but the generated key.
TSqlComando montarInsert(const TTabela& entidade);
// The same columns but the first key, returning the first key's new value.
TSqlComando montarInsertRetornandoChave(const TTabela& entidade);
// UPDATE of every mapped column, the key included, WHERE key. A column named
// in `calculadas` takes that SQL expression instead of the entity's value.
TSqlComando montarUpdate(const TTabela& entidade,
                         const std::vector<std::pair<std::string, std::string>>& calculadas = {});
// DELETE by the first key column and the entity's _getID.
TSqlComando montarDelete(const TTabela& entidade);
// DELETE with conditions joined by " and ".
TSqlComando montarDeleteCondicoes(const TClassTabela& classe, const TListaCondicoes& condicoes);

// Binding of a property for INSERT and UPDATE: dates as "dd.mm.yyyy" text (the
// empty date as null), date-times as "dd.mm.yyyy h:n", times as "hh:nn:ss".
TParamValue valorParametro(const TPropriedade& p, const TTabela& entidade);
// Binding for the insert that returns the key: dates and times as typed values.
TParamValue valorCursor(const TPropriedade& p, const TTabela& entidade);

// The fields of a search result as the entity class shapes them for grids.
std::vector<TFieldDef> camposDaClasse(const TClassTabela& classe, bool postgres);
// The same, computed once per class and driver.
std::shared_ptr<const std::vector<TFieldDef>> camposDaClasseCompartilhados(const TClassTabela& classe, bool postgres);

// The messages of the required-field check, one per missing column.
std::vector<std::string> camposObrigatoriosFaltando(const TTabela& entidade);
// The same check's missing columns themselves, for a screen that names them by its labels.
std::vector<const TPropriedade*> propriedadesObrigatoriasFaltando(const TTabela& entidade);

}  // namespace talvora::persistence
