// The tables of the house. The row whose key is 0 is the counter ("B").
#pragma once

#include <string>

#include "persistence/tabela.h"

namespace talvora::sales {

class TModelMesa : public persistence::TTabela {
 public:
  int MESA_ID = 0;
  std::string MESA_TIPO = "M";  // "M" table, "B" counter

  TModelMesa() = default;
  explicit TModelMesa(int ACodigo) { carregar(ACodigo); }
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }
};

}  // namespace talvora::sales
