// Stock movements: a product's stock is the sum of its movements' quantities.
// Most rows come from the database's triggers on sale and order items.
#pragma once

#include <string>

#include "persistence/tabela.h"

namespace talvora::sales {

class TModelMovimentacaoEstoque : public persistence::TTabela {
 public:
  int ID = 0;
  int PRODUTO = 0;
  persistence::TDate DATA;
  double QTD_MOV = 0;  // positive entries, negative exits
  int TIPO_MOVIM = 0;  // 0 purchase, 1 return of a sale, 2 exit
  std::string NOME_TIPO;
  std::string MOTIVO;
  int FUNCIONARIO = 0;

  TModelMovimentacaoEstoque() = default;
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }
};

}  // namespace talvora::sales
