// The splash screen of the start-up: it runs the database assistant's schema
// check (without repair) one timer tick after it shows, with the check's
// progress, and reports whether the database matches the entity classes.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "app/assistente_db.h"
#include "ui/tick_timer.h"

class QLabel;
class QProgressBar;

namespace talvora::app {

inline constexpr const char* kAtualizarBanco = "Necessário atualizar banco de dados!";

class TviewSplash : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kLargura = 599;
  static constexpr int kAltura = 348;

  // Takes the assistant; null means there is nothing to check.
  TviewSplash(QWidget* AOwner, std::unique_ptr<iAssistenteDB> assistente);
  ~TviewSplash() override;

  // The assistant's progress: bar at its index, `Value` in the message label.
  void update(const std::string& Value);
  bool resultado() const { return resultado_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void aoTique();

  std::unique_ptr<iAssistenteDB> assistente_;
  QProgressBar* cxProgressBar1_;
  QLabel* cxMensagem_;
  std::unique_ptr<TickTimer> JvThreadTimer1_;
  bool resultado_ = true;
};

// Shows the splash modal and answers the check's result.
bool abrirSplash(QWidget* AOwner, std::unique_ptr<iAssistenteDB> assistente);

}  // namespace talvora::app
