/*
 * Describes the CFOP table to the persistence layer and reads it whole through that description.
 * The description is built once, on first use, and serves each load and the full listing.
 */
#include "fiscal/issue/model_cfop.h"

#include "persistence/facade.h"

namespace talvora::fiscal {

using namespace persistence;

const TClassTabela& TModelCFOP::Classe() {
  static const TClassTabela c = TDescricao<TModelCFOP>("CFOP")
                                    .chave("ID", &TModelCFOP::ID, IsSearch, {"ID"})
                                    .coluna("CFOP", &TModelCFOP::CFOP, IsSearch, {"CFOP", 4})
                                    .coluna("DESCRICAO", &TModelCFOP::DESCRICAO, IsSearch, {"DESCRICAO", 50});
  return c;
}

TResultORM listarCFOP() { return buscarTodos(TModelCFOP::Classe()); }

}  // namespace talvora::fiscal
