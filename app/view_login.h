// The login dialog: the user is picked among the active users and types the
// password (on the keyboard or the on-screen numeric pad); a match makes that
// user the session user. F12 leaves without a login; F1 opens the database
// maintenance screen after a warning.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "app/inicializacao.h"
#include "persistence/result_orm.h"
#include "ui/tick_timer.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace talvora::app {

inline constexpr const char* kNenhumUsuario = "Nenhum usuário selecionado!";
inline constexpr const char* kSenhaNaoConfere = "Senha não confere com o usuário!";
inline constexpr const char* kAvisoBackup =
    "ATENÇÃO! Antes de verificar o banco de dados faça um backup. Deseja continuar?";

// The active users (USU_STATUS 1).
persistence::TResultORM getUsuariosAtivos();

struct AcoesLogin {
  // Makes the user of this key the session user.
  std::function<void(int)> definirUsuario;
  // Opens the database maintenance screen, which ends the program once it closes.
  std::function<void()> abrirManutencao;
};

class TviewLogin : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kLargura = 637;
  static constexpr int kAltura = 474;

  TviewLogin(QWidget* AOwner, AcoesLogin acoes);
  ~TviewLogin() override;

  void acessar();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* montarTeclado();
  void abrirManutencao();
  void aoTique();

  AcoesLogin acoes_;
  std::shared_ptr<persistence::TQuery> usuarios_;
  QComboBox* cxLookupComboBox1_;
  QLineEdit* cxTextEdit1_;
  QPushButton* cxButton1_;
  QPushButton* cxButton2_;
  QPushButton* btnSair_;
  std::unique_ptr<TickTimer> Timer1_;
  int opacidade_ = 150;
};

// Shows the login modal and answers what the run's logins came to: the flag
// stays set once any login succeeded, and the name is the last user's.
TSaidaLOGIN abrirLogin(QWidget* AOwner, AcoesLogin acoes);
// Starts the run's login state over, as a new run of the program has it.
void reiniciarEstadoLogin();

}  // namespace talvora::app
