#include "sales/controller_calculo_tributacao.h"

#include "app/model/model_empresa.h"
#include "app/model/model_produto.h"

namespace talvora::sales {

TTributosItens TControllerCalculoTributacao::getCalculaItem(const app::TModelProduto&, double) const {
  // The regime is read, but every regime, and a value outside the three,
  // carries no ICMS on the line.
  if (!FCRT) FCRT = app::TModelEmpresa().CRT;
  return {};
}

}  // namespace talvora::sales
