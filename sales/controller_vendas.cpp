#include "sales/controller_vendas.h"

#include "app/model/aviso.h"
#include "app/model/controller_brivel.h"
#include "app/model/model_caixa.h"
#include "sales/servidor_impressao.h"

namespace talvora::sales {

void abrirGavetaCaixa() {
  auto& brivel = app::TControllerBrivel::GetInstance();
  if (!brivel.hasImpressora()) return;
  const app::TModelImpressoras impressora(brivel.getCodigoImpressora());
  if (impressora.IMP_ABREGAVETA != 1) {
    app::avisar("Acesso não autorizado!");
    return;
  }
  TControllerServidorImpressao servidor;
  servidor.abrirGaveta(impressora);
}

}  // namespace talvora::sales
