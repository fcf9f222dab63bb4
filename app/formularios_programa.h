// The forms the program creates once, hidden, right after the main window:
// the record-maintenance template, the fiscal status window and the
// access-profile editor. The template and the editor are bound to no entity
// class, so they run no access check and no search, and a user without the
// profile right sees nothing of them at start. The status window is the one
// the fiscal integration shows while it talks to the tax authority.
#pragma once

#include <memory>

namespace talvora::fiscal {
class TviewStatusNF;
}

namespace talvora::app {

class TviewTemplate;
class TviewPerfilAcesso;

struct FormulariosPrograma {
  FormulariosPrograma();
  FormulariosPrograma(FormulariosPrograma&&) noexcept;
  ~FormulariosPrograma();
  std::unique_ptr<TviewTemplate> viewTemplate;
  std::unique_ptr<fiscal::TviewStatusNF> viewStatusNF;
  std::unique_ptr<TviewPerfilAcesso> viewPerfilAcesso;
};

FormulariosPrograma criarFormulariosPrograma();

}  // namespace talvora::app
