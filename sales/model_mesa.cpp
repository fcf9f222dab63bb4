/*
 * Maps the tables of the house to MESAS through one descriptor, built on the first call and shared
 * by later ones.
 */
#include "sales/model_mesa.h"

namespace talvora::sales {

using namespace persistence;

const TClassTabela& TModelMesa::Classe() {
  static const TClassTabela c = TDescricao<TModelMesa>("MESAS")
                                    .chave("MESA_ID", &TModelMesa::MESA_ID, IsSearch, {"ID"})
                                    .coluna("MESA_TIPO", &TModelMesa::MESA_TIPO, IsSearch, {"TIPO", 1});
  return c;
}

}  // namespace talvora::sales
