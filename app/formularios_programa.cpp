#include "app/formularios_programa.h"

#include "app/ui/view_template.h"
#include "app/view_perfil_acesso.h"

namespace talvora::app {

FormulariosPrograma::FormulariosPrograma() = default;
FormulariosPrograma::FormulariosPrograma(FormulariosPrograma&&) noexcept = default;
FormulariosPrograma::~FormulariosPrograma() = default;

FormulariosPrograma criarFormulariosPrograma() {
  FormulariosPrograma f;
  f.viewTemplate = std::make_unique<TviewTemplate>(nullptr, nullptr);
  f.viewPerfilAcesso = std::make_unique<TviewPerfilAcesso>(nullptr, nullptr);
  return f;
}

}  // namespace talvora::app
