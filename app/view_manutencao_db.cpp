/*
 * Edits the connection settings and runs the database work behind one action button. executarAcao
 * refuses to start while the fields differ from the loaded settings, then modoAnalise selects
 * between analisar, which backs up before touching the schema, and criar, which creates the
 * database and then fills it. The work comes from assistants built by the caller's factory, and
 * their progress flows through progresso into log. All of it runs on the interface thread, so the
 * screen repaints itself between the reported lines.
 */
#include "app/view_manutencao_db.h"

#include <QApplication>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "persistence/dao_firedac.h"
#include "persistence/firebird_backup.h"
#include "platform/datetime.h"
#include "platform/paths.h"
#include "ui/avisos_telas.h"
#include "ui/moldura_dialogo.h"

namespace talvora::app {
namespace {

// Both helpers convert through UTF-8, so accented letters in paths and messages survive the trip
// between Qt and std::string.
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QLineEdit* e) { return e->text().toStdString(); }

}  // namespace

// The settings are loaded before any widget is made, because the fields take their first text from
// them and the action button's caption depends on modoAnalise.
TviewAtualizaBanco::TviewAtualizaBanco(QWidget* AOwner, FabricaAssistenteDB fabrica, std::filesystem::path arquivo)
    : QDialog(AOwner), fabrica_(std::move(fabrica)), arquivo_(std::move(arquivo)) {
  setObjectName("viewAtualizaBanco");
  setWindowTitle("Assistente ExecuteSQL | Sistema TalvoraPDV");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  opcoes_.LoadFromFile(arquivo_);

  abas_ = new QTabWidget(this);
  abas_->setObjectName("abas");

  auto* config = new QWidget;
  auto* form = new QFormLayout(config);
  edtServidor_ = new QLineEdit(q(opcoes_.ConexaoServer));
  edtServidor_->setObjectName("edtServidor");
  edtBanco_ = new QLineEdit(q(opcoes_.ConexaoDatabase));
  edtBanco_->setObjectName("edtBanco");
  auto* procurar = new QPushButton("...");
  procurar->setObjectName("btnProcurar");
  auto* linhaBanco = new QHBoxLayout;
  linhaBanco->addWidget(edtBanco_, 1);
  linhaBanco->addWidget(procurar);
  edtUsuario_ = new QLineEdit(q(opcoes_.ConexaoUser_Name));
  edtUsuario_->setObjectName("edtUsuario");
  edtSenha_ = new QLineEdit(q(opcoes_.ConexaoPassword));
  edtSenha_->setObjectName("edtSenha");
  edtSenha_->setEchoMode(QLineEdit::Password);
  btnGravar_ = new QPushButton("Gravar Configuração");
  btnGravar_->setObjectName("btnGravar");
  form->addRow("Servidor DB", edtServidor_);
  form->addRow("Arquivo do banco de dados", linhaBanco);
  form->addRow("Username Firebird", edtUsuario_);
  form->addRow("Password Firebird", edtSenha_);
  form->addRow(btnGravar_);

  auto* atualizador = new QWidget;
  auto* coluna = new QVBoxLayout(atualizador);
  coluna->addWidget(new QLabel("Monitor de processos"));
  memoLog_ = new QPlainTextEdit;
  memoLog_->setObjectName("memoLog");
  memoLog_->setReadOnly(true);
  lblStatus_ = new QLabel;
  lblStatus_->setObjectName("lblStatus");
  // The caption is set once. Saving new settings closes the screen, so the caption does not have
  // to follow them.
  btnAcao_ = new QPushButton(modoAnalise() ? kAnalisarBanco : kCriarBanco);
  btnAcao_->setObjectName("btnAcao");
  coluna->addWidget(memoLog_, 1);
  coluna->addWidget(lblStatus_);
  coluna->addWidget(btnAcao_);

  abas_->addTab(config, "Arquivo de Configuração");
  abas_->addTab(atualizador, "Atualizador de Banco de Dados");
  abas_->setCurrentIndex(1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(abas_);
  setFixedSize(720, 480);
  centralizar(this, nullptr);

  // Without this, Enter in one of the fields could press a button of the dialog and start saving
  // or the database work.
  for (auto* b : {btnGravar_, btnAcao_, procurar}) b->setAutoDefault(false);
  connect(procurar, &QPushButton::clicked, this, [this] {
    const QString nome = QFileDialog::getOpenFileName(this, "Arquivo do banco de dados", edtBanco_->text(),
                                                      "Firebird (*.fdb *.FDB);;Todos (*)");
    // An empty name means the file dialog was cancelled. A chosen file changes just the field; it
    // still has to be saved before executarAcao accepts it.
    if (!nome.isEmpty()) edtBanco_->setText(nome);
  });
  connect(btnGravar_, &QPushButton::clicked, this, [this] { gravarConfiguracao(); });
  connect(btnAcao_, &QPushButton::clicked, this, [this] { executarAcao(); });
}

bool TviewAtualizaBanco::modoAnalise() const {
  // A database on a server is not a file of this computer: whether it exists
  // cannot be seen from here, and creating one over it would be wrong.
  if (!opcoes_.ConexaoServer.empty()) return true;
  // The error_code overload answers false when the path cannot be queried, instead of throwing;
  // the constructor calls this method too, outside any try block. An empty path also gives false
  // and so selects creation.
  std::error_code erro;
  return std::filesystem::exists(opcoes_.ConexaoDatabase, erro);
}

// The stamp goes down to the second, which tells apart backups made on the same day. It begins
// with the day, so sorting by name does not give the order in time.
std::filesystem::path TviewAtualizaBanco::arquivoBackup() {
  return talvoraPath("Dados") / (FormatDateTime("ddmmyy-hhnnss", Now()) + ".backup");
}

// The program-will-close message and accept come only after the write succeeds; a write that
// throws is shown and leaves the screen open.
void TviewAtualizaBanco::gravarConfiguracao() {
  opcoes_.ConexaoServer = s(edtServidor_);
  opcoes_.ConexaoDatabase = s(edtBanco_);
  opcoes_.ConexaoUser_Name = s(edtUsuario_);
  opcoes_.ConexaoPassword = s(edtSenha_);
  try {
    opcoes_.SaveToFile(arquivo_);
  } catch (const std::exception& e) {
    avisar(this, q(e.what()));
    return;
  }
  avisar(this, kProgramaSeraFechado);
  accept();
}

// Compares the texts exactly as typed, so even a trailing space counts as a change.
bool TviewAtualizaBanco::camposAlterados() const {
  return s(edtServidor_) != opcoes_.ConexaoServer || s(edtBanco_) != opcoes_.ConexaoDatabase ||
         s(edtUsuario_) != opcoes_.ConexaoUser_Name || s(edtSenha_) != opcoes_.ConexaoPassword;
}

void TviewAtualizaBanco::executarAcao() {
  // The data-access object connects to what the settings file names, so the
  // fields and the file must agree before anything is created or repaired.
  if (camposAlterados()) {
    avisar(this, kGraveAntes);
    return;
  }
  // The mode is worked out again at the click, not taken from the button's caption.
  if (modoAnalise())
    analisar();
  else
    criar();
}

// The label holds the latest step and the memo keeps the whole sequence. The label is set first
// because log repaints it as well.
void TviewAtualizaBanco::progresso(const std::string& texto) {
  lblStatus_->setText(q(texto));
  log(q(texto));
  log("-------------------------");
}

void TviewAtualizaBanco::log(const QString& linha) {
  memoLog_->appendPlainText(linha);
  // The work runs on this thread between the lines it reports: paint the new
  // line now, and let the window system's own repaints through.
  memoLog_->viewport()->repaint();
  lblStatus_->repaint();
  // Clicks and keys are held back while the work runs; otherwise a second press of the action
  // button could start another run inside the current one.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TviewAtualizaBanco::pintarAgora() {
  // The question just closed over this window: paint all of it before the
  // work holds the thread, or the half-closed question stays on it.
  repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// An empty factory and a factory that returns null both end in the same exception, which analisar
// and criar catch and show. The progress callback captures this, so an assistant must not outlive
// the screen; the callers use each one as a temporary.
std::unique_ptr<iAssistenteDB> TviewAtualizaBanco::novoAssistente() {
  auto assistente = fabrica_ ? fabrica_() : nullptr;
  if (!assistente) throw std::runtime_error(kSemAssistente);
  assistente->setProgresso([this](const std::string& t) { progresso(t); });
  return assistente;
}

// Takes the connection from the fields, which executarAcao has already found equal to the loaded
// settings. The erro event just writes a log line; what stops analisar from going on is an
// exception leaving this method.
void TviewAtualizaBanco::fazerBackup() {
  std::error_code erro;
  std::filesystem::create_directories(talvoraPath("Dados"), erro);
  persistence::TParametrosBackup p;
  p.host = s(edtServidor_);
  p.usuario = s(edtUsuario_);
  p.senha = s(edtSenha_);
  p.banco = s(edtBanco_);
  p.arquivo = arquivoBackup().string();
  persistence::TEventosBackup eventos;
  eventos.antes = [this] { log(">>>>>>>>>>>> Inicio do backup"); };
  eventos.progresso = [this](const std::string& m) { log(">>>>>>>>>>>> Backup em progresso : " + q(m)); };
  eventos.depois = [this] { log(">>>>>>>>>>>> Fim do backup"); };
  eventos.erro = [this](const std::string& m) { log(">>>>>>>>>>>> Falha no processo de backup :" + q(m)); };
  persistence::executarBackupFirebird(p, eventos);
}

void TviewAtualizaBanco::analisar() {
  if (!confirmar(this, "Deseja analisar banco de dados?")) return;
  pintarAgora();
  try {
    fazerBackup();  // a failed backup leaves the schema alone
    // An instance that already exists is kept; otherwise one is requested with this screen's
    // settings file before the assistant starts.
    if (!persistence::TDaoFiredac::existeInstancia()) persistence::TDaoFiredac::getInstancia(arquivo_);
    if (novoAssistente()->analisaBanco(true)) avisar(this, kProcessoConcluido);
  } catch (const std::exception& e) {
    avisar(this, q(e.what()));
  }
}

// Declining the question leaves the screen open. Once confirmed, the screen closes whatever the
// outcome, after the success or error message.
void TviewAtualizaBanco::criar() {
  if (!confirmar(this, "Deseja criar um novo banco de dados?")) return;
  pintarAgora();
  try {
    novoAssistente()->criarDB(opcoes_.ConexaoDatabase);
    // The data-access object is requested only after the file is seen on disk, since it connects
    // to the database the settings name. This overload of exists throws on a failed query, and the
    // catch below shows the error.
    if (std::filesystem::exists(opcoes_.ConexaoDatabase)) {
      persistence::TDaoFiredac::getInstancia(arquivo_);
      novoAssistente()->popularBancoVazio();
      avisar(this, kProcessoConcluido);
    } else {
      avisar(this, q(std::string(kBancoNaoCriado) + "\nO arquivo " + opcoes_.ConexaoDatabase + " não existe."));
    }
  } catch (const std::exception& e) {
    avisar(this, q(e.what()));
  }
  accept();
}

// Passes no settings path, so the screen works on the default one from arquivoConexao.
void abrirAssistenteBanco(QWidget* AOwner, FabricaAssistenteDB fabrica) {
  TviewAtualizaBanco tela(AOwner, std::move(fabrica));
  tela.exec();
}

}  // namespace talvora::app
