/*
 * Builds the program's hidden forms and hands them to the caller in one movable struct that owns
 * them.
 */
#include "app/formularios_programa.h"

#include "app/view_perfil_acesso.h"
#include "fiscal/issue/views/view_status_nf.h"
#include "ui/view_template.h"

namespace talvora::app {

// Defined here because unique_ptr needs each form class complete to destroy it, and the header
// only declares them.
FormulariosPrograma::FormulariosPrograma() = default;
FormulariosPrograma::FormulariosPrograma(FormulariosPrograma&&) noexcept = default;
FormulariosPrograma::~FormulariosPrograma() = default;

FormulariosPrograma criarFormulariosPrograma() {
  FormulariosPrograma f;
  f.viewTemplate = std::make_unique<TviewTemplate>(nullptr, nullptr);
  f.viewStatusNF = std::make_unique<fiscal::TviewStatusNF>();
  f.viewStatusNF->instalar();
  f.viewPerfilAcesso = std::make_unique<TviewPerfilAcesso>(nullptr, nullptr);
  return f;
}

}  // namespace talvora::app
