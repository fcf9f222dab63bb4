#include "sales/controller_calculo_tributacao.h"

#include "registry/model_empresa.h"
#include "registry/model_produto.h"

namespace talvora::sales {

TTributosItens TControllerCalculoTributacao::getCalculaItem(const app::TModelProduto&, double) const {
  // The regime is read, but every regime, and a value outside the three,
  // carries no ICMS on the line.
  if (!FCRT) FCRT = app::TModelEmpresa().CRT;
  return {};
}

}  // namespace talvora::sales
