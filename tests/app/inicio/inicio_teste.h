// What the start-up tests share: a Talvora folder of their own with the
// connection settings file and an embedded database, the messages and
// questions of the screens recorded and answered, a stand-in database
// assistant, timers that tick at once, and a way to act on a modal window.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/assistente_db.h"
#include "tests/support/firebird_db.h"
#include "tests/support/temp_dir.h"
#include "ui/avisos_telas.h"
#include "ui/tick_timer.h"

namespace talvora::testing {

// TALVORA_HOME points at a temporary folder for the test's lifetime; the
// program's connection is closed at the end.
class PastaTalvora {
 public:
  PastaTalvora();
  ~PastaTalvora();
  const std::filesystem::path& path() const { return dir_.path(); }
  // Writes the connection settings file under `nome` naming `banco` (on `servidor`).
  std::filesystem::path escreverConexao(const std::filesystem::path& banco,
                                        const std::string& nome = "connFirebird.ini",
                                        const std::string& servidor = "") const;

 private:
  TempDir dir_;
  ScopedEnv env_;
};

// An embedded database with the users table and a few users.
struct BancoComUsuarios {
  BancoComUsuarios();
  FirebirdTestDb db;
};

// Records every message and answers every question with the next of `respostas`
// ("SIM" when they run out).
class AvisosGravados {
 public:
  AvisosGravados();
  ~AvisosGravados();
  QStringList mensagens;
  QStringList perguntas;
  std::vector<bool> respostas;

 private:
  app::AvisosTelas anterior_;
};

// Every timer made while it lives ticks as soon as the event loop runs.
class TimersImediatos {
 public:
  TimersImediatos();
  ~TimersImediatos();
  // The timer made last never ticks again: a screen's own countdown (the
  // table map's refresh) that a test reads step by step instead.
  void pararUltimo() { *ultimoParado_ = true; }

 private:
  app::TickTimerFactory anterior_;
  std::shared_ptr<bool> ultimoParado_ = std::make_shared<bool>(false);
};

// A database assistant that does what the test says and records what it was asked.
struct AssistenteFalso : app::iAssistenteDB {
  struct Registro {
    std::vector<std::string> chamadas;
    bool resultado = true;
    std::function<void(const std::string&)> aoCriar;  // criarDB
    std::function<void()> aoAnalisar;
  };
  explicit AssistenteFalso(std::shared_ptr<Registro> r) : registro(std::move(r)) {}
  void setProgresso(std::function<void(const std::string&)> p) override { progresso = std::move(p); }
  int getTotalDeModels() const override { return 3; }
  int getIndexProgress() const override { return indice; }
  bool analisaBanco(bool corrigir) override;
  void criarDB(const std::string& arquivo) override;
  void popularBancoVazio() override;

  std::shared_ptr<Registro> registro;
  std::function<void(const std::string&)> progresso;
  int indice = 0;
};
app::FabricaAssistenteDB fabricaFalsa(std::shared_ptr<AssistenteFalso::Registro> registro);

// With TALVORA_CAPTURAS naming a folder, the screen as it is now is saved
// there as <width>x<height>-<nome>.png: the windows as they lie on the
// screen, each dialog over the window it opened from.
void capturarJanelas(const std::string& nome);

// Types `texto` into `campo` in place of what it held, as a user would, and
// leaves the field.
void digitar(QLineEdit* campo, const QString& texto);

// Runs `acao` on the next modal window of type T once it is shown (checked on
// every pass of the event loop); a window the action leaves open is closed, so
// a broken screen fails the test instead of hanging it.
void quandoModal(const char* classe, std::function<void(QWidget*)> acao);

}  // namespace talvora::testing
