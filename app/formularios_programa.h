// The forms the program creates once, hidden, right after the main window:
// the record-maintenance template and the access-profile editor (the fiscal
// status window takes its place between them). They are bound to no entity
// class, so they run no access check and no search, and a user without the
// profile right sees nothing of them at start.
#pragma once

#include <memory>

namespace talvora::app {

class TviewTemplate;
class TviewPerfilAcesso;

struct FormulariosPrograma {
  FormulariosPrograma();
  FormulariosPrograma(FormulariosPrograma&&) noexcept;
  ~FormulariosPrograma();
  std::unique_ptr<TviewTemplate> viewTemplate;
  std::unique_ptr<TviewPerfilAcesso> viewPerfilAcesso;
};

FormulariosPrograma criarFormulariosPrograma();

}  // namespace talvora::app
