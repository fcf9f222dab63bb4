// The users registry: name, password (stored as typed), whether the user is
// active, and the access profile that gives the user's rights.
#pragma once

#include "ui/view_template.h"

class QComboBox;

namespace talvora::app {

inline constexpr const char* kUsuarioSemPerfil = "Escolha o perfil de acesso do usuário!";

class TviewUsuarios : public TviewTemplate {
  Q_OBJECT

 public:
  TviewUsuarios(QWidget* AOwner, const persistence::TClassTabela* Classe);

 protected:
  void btInsertClick() override;
  void btEditClick() override;
  void btSalvarClick() override;

 private:
  void carregarPerfis();
  void mostrarPerfil(int perfil);

  QComboBox* cxPerfil_;
};

}  // namespace talvora::app
