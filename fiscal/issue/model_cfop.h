// The CFOP registry: operation codes with their descriptions.
#pragma once

#include <string>

#include "persistence/result_orm.h"
#include "persistence/tabela.h"

namespace talvora::fiscal {

class TModelCFOP : public persistence::TTabela {
 public:
  int ID = 0;
  std::string CFOP;
  std::string DESCRICAO;

  TModelCFOP() = default;
  explicit TModelCFOP(int ACod) { carregar(ACod); }
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }
};

// Every CFOP row, by ID.
persistence::TResultORM listarCFOP();

}  // namespace talvora::fiscal
