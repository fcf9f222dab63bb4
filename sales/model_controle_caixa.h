// The cash-register session: one open session for the whole database, opened
// with a float, reinforced, bled and closed against the declared amount.
#pragma once

#include <string>

#include "persistence/tabela.h"

namespace talvora::sales {

class TModelControleCaixa : public persistence::TTabela {
 public:
  int CONT_ID = 0;
  std::string CONT_STATUS;  // "A" open, "F" closed
  double CONT_VLOR_REFORCO = 0;
  double CONT_VLOR_SANGRIA = 0;
  double CONT_VLOR_BRUTO = 0;
  double CONT_VLOR_CANCELADO = 0;
  double CONT_VLOR_DESCONTO = 0;
  double CONT_VLOR_LIQUIDO = 0;
  double CONT_VLOR_DECLARADO = 0;
  double CONT_VLOR_DIFERENCA = 0;
  double CONT_VLOR_CALCULADO = 0;
  persistence::TDate CONT_DT_ABERTURA;
  persistence::TTime CONT_HR_ABERTURA;
  persistence::TDate CONT_DT_FECHAMENTO;
  persistence::TTime CONT_HR_FECHAMENTO;

  TModelControleCaixa() = default;
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }
};

}  // namespace talvora::sales
