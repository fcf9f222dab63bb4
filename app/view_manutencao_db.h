// The database maintenance screen: edits the connection settings file,
// creates a new database with its first data, or backs up the database and
// repairs its schema. Closing it ends the program, so every change takes
// effect at the next start.
#pragma once

#include <QDialog>
#include <filesystem>
#include <string>

#include "app/assistente_db.h"
#include "app/controller_ini_file.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace talvora::app {

inline constexpr const char* kCriarBanco = "Criar banco de dados.";
inline constexpr const char* kAnalisarBanco = "Analisar banco de dados.";
inline constexpr const char* kProcessoConcluido = "Processo concluido com sucesso!";
inline constexpr const char* kProgramaSeraFechado = "O programa será fechado para que as alterações sejam efetuadas.";
inline constexpr const char* kGraveAntes = "Grave a configuração antes de continuar.";
inline constexpr const char* kSemAssistente = "O assistente de banco de dados não está disponível.";

class TviewAtualizaBanco : public QDialog {
  Q_OBJECT

 public:
  TviewAtualizaBanco(QWidget* AOwner, FabricaAssistenteDB fabrica, std::filesystem::path arquivo = arquivoConexao());

  const TIniOptions& opcoes() const { return opcoes_; }

  // A database on a server, or a local file that exists, is analysed;
  // otherwise a new one is created.
  bool modoAnalise() const;
  void gravarConfiguracao();
  void executarAcao();
  // The assistant's progress sink.
  void progresso(const std::string& texto);
  // The backup file of a backup made now: "Dados/ddmmyy-hhnnss.backup".
  static std::filesystem::path arquivoBackup();

 private:
  void log(const QString& linha);
  void pintarAgora();
  bool camposAlterados() const;
  void fazerBackup();
  void analisar();
  void criar();
  std::unique_ptr<iAssistenteDB> novoAssistente();

  FabricaAssistenteDB fabrica_;
  std::filesystem::path arquivo_;
  TIniOptions opcoes_;
  QTabWidget* abas_;
  QLineEdit* edtServidor_;
  QLineEdit* edtBanco_;
  QLineEdit* edtUsuario_;
  QLineEdit* edtSenha_;
  QPushButton* btnGravar_;
  QPlainTextEdit* memoLog_;
  QLabel* lblStatus_;
  QPushButton* btnAcao_;
};

// Shows the screen modal. The caller ends the program once it returns.
void abrirAssistenteBanco(QWidget* AOwner, FabricaAssistenteDB fabrica);

}  // namespace talvora::app
