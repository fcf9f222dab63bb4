// The access-profile editor: a record-maintenance screen over the profiles
// whose record page shows, for each of the 26 protected screens, a combo of
// access levels instead of the raw 4-character code.
#pragma once

#include <string>

#include "ui/view_template.h"

class QComboBox;

namespace talvora::app {

class TModelPerfilAcesso;

// One combo of the record page: its name, label, profile column and tab.
struct TComboPerfil {
  const char* combo;
  const char* rotulo;
  const char* coluna;
  bool cadastros;  // tab "Cadastros"; otherwise "Movimentações"
};
extern const TComboPerfil kCombosPerfil[26];

// The levels the combos offer: "Acesso Total", "Acesso Negado", "Leitura".
void preencherNiveisAcesso(QComboBox* combo);
// Shows the level of a stored code. A code that no offered level stands for
// leaves the combo with no level shown, never the level of another profile.
void selecionarNivelAcesso(QComboBox* combo, const std::string& code);
// The code of the level shown; empty with none.
std::string codigoNivelAcesso(const QComboBox* combo);

class TviewPerfilAcesso : public TviewTemplate {
  Q_OBJECT

 public:
  // Without a class: the hidden instance of the program's start.
  TviewPerfilAcesso(QWidget* AOwner, const persistence::TClassTabela* Classe);

  void importar(const TModelPerfilAcesso& model);
  // A combo showing no level keeps the column's stored code.
  void exportar();

 protected:
  void btInsertClick() override;
  void btEditClick() override;
  void btSalvarClick() override;

 private:
  void todos(const char* codigo);
  QComboBox* combo(const char* nome) const;
};

}  // namespace talvora::app
