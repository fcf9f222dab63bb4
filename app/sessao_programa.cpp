#include "app/sessao_programa.h"

#include "app/controller_brivel.h"
#include "app/model_usuario.h"

namespace talvora::app {

void criarSessaoPrograma() { TControllerBrivel::GetInstance(); }

std::optional<int> numeroCaixaPrograma() {
  const TControllerBrivel& sessao = TControllerBrivel::GetInstance();
  if (!sessao.isCaixa()) return std::nullopt;
  return sessao.getNumeroCaixa();
}

void definirUsuarioSessao(int usuId) {
  TControllerBrivel::GetInstance().setUsuario(std::make_shared<TModelUsuario>(usuId));
}

// The database assistant joins the program here; until it does, the start-up
// runs without a schema check.
std::unique_ptr<iAssistenteDB> novoAssistentePrograma() { return nullptr; }

}  // namespace talvora::app
