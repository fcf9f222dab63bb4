#include "sales/model_controle_caixa.h"

namespace talvora::sales {

using namespace persistence;

const TClassTabela& TModelControleCaixa::Classe() {
  using C = TModelControleCaixa;
  static const TClassTabela c = TDescricao<C>("CONTROLE_CAIXA")
                                    .chave("CONT_ID", &C::CONT_ID)
                                    .coluna("CONT_STATUS", &C::CONT_STATUS, {}, {"", 1})
                                    .coluna("CONT_VLOR_REFORCO", &C::CONT_VLOR_REFORCO)
                                    .coluna("CONT_VLOR_SANGRIA", &C::CONT_VLOR_SANGRIA)
                                    .coluna("CONT_VLOR_BRUTO", &C::CONT_VLOR_BRUTO)
                                    .coluna("CONT_VLOR_CANCELADO", &C::CONT_VLOR_CANCELADO)
                                    .coluna("CONT_VLOR_DESCONTO", &C::CONT_VLOR_DESCONTO)
                                    .coluna("CONT_VLOR_LIQUIDO", &C::CONT_VLOR_LIQUIDO)
                                    .coluna("CONT_VLOR_DECLARADO", &C::CONT_VLOR_DECLARADO)
                                    .coluna("CONT_VLOR_DIFERENCA", &C::CONT_VLOR_DIFERENCA)
                                    .coluna("CONT_VLOR_CALCULADO", &C::CONT_VLOR_CALCULADO)
                                    .coluna("CONT_DT_ABERTURA", &C::CONT_DT_ABERTURA)
                                    .coluna("CONT_HR_ABERTURA", &C::CONT_HR_ABERTURA)
                                    .coluna("CONT_DT_FECHAMENTO", &C::CONT_DT_FECHAMENTO)
                                    .coluna("CONT_HR_FECHAMENTO", &C::CONT_HR_FECHAMENTO);
  return c;
}

}  // namespace talvora::sales
