// What searches and commands hand back, and the condition and ordering items
// of an entity search.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/variant.h"

namespace talvora::persistence {

class TQuery;

struct TResultORM {
  int rowReturn = 0;  // rows of the result, or rows affected by a command
  int genReturn = 0;  // reserved; every operation leaves it 0
  // The open query of a search, all rows in memory; the caller keeps it as
  // long as it needs it. Empty for commands and inserts.
  std::shared_ptr<TQuery> qryReturn;
};

enum class TOperatorSQL { igual, like };
enum class TOrderBy { Asc, Desc };

struct TConditionSQL {
  std::string campo;
  Variant valor;
  TOperatorSQL tipo = TOperatorSQL::igual;
};

struct TOrderBySQL {
  std::string campo;
  TOrderBy order = TOrderBy::Asc;
};

using TListaCondicoes = std::vector<TConditionSQL>;
using TListaOrdem = std::vector<TOrderBySQL>;

// The searchable columns of an entity: column, label, operator.
struct TItemBuscaORM {
  std::string field;
  std::string displayField;
  TOperatorSQL operador = TOperatorSQL::like;
};
using TListaBuscaORM = std::vector<TItemBuscaORM>;

// Column names.
using TResultArray = std::vector<std::string>;

}  // namespace talvora::persistence
