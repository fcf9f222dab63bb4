/*
 * Runs the modal login: the constructor loads the active users into a combo, acessar checks the
 * typed password against the chosen user's record, and abrirLogin returns the outcome. The combo
 * and the query share one order, so a combo index is also a record number. A match writes the
 * file-level flag and name, which outlive the dialog, and hands the user's key to the caller's
 * definirUsuario before the dialog closes. Typed keys and the on-screen pad feed the same password
 * field.
 */
#include "app/view_login.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "persistence/facade.h"
#include "persistence/query.h"
#include "ui/avisos_telas.h"
#include "ui/moldura_dialogo.h"

namespace talvora::app {
namespace {

// A successful login is never undone during the run.
bool gLoginSucesso = false;
// Written beside the flag and only on a match, so a refused password leaves the earlier name in
// place.
std::string gLoginNome;

}  // namespace

persistence::TResultORM getUsuariosAtivos() {
  return persistence::consultarSQL("select * from USUARIOS where USU_STATUS = 1");
}

// The steps depend on their order: the combo is filled before its change signal is connected, and
// the fade timer starts last, once the widgets it shows exist.
TviewLogin::TviewLogin(QWidget* AOwner, AcoesLogin acoes)
    : QDialog(AOwner), acoes_(std::move(acoes)), Timer1_(newTickTimer()) {
  setObjectName("viewLogin");
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setWindowTitle("Acesso - Sistema TalvoraPDV");  // what the window list and the desktop show
  setFixedSize(kLargura, kAltura);
  setStyleSheet(
      "QLineEdit, QComboBox { border: 1px solid #9a9a9a; padding: 4px; font-size: 16px; }"
      "QLineEdit:focus, QComboBox:focus { border: 2px solid red; }"
      "QPushButton { font-size: 15px; padding: 6px; }");

  auto* barra = new QHBoxLayout;
  auto* titulo = new QLabel("Acesso - Sistema TalvoraPDV", this);
  titulo->setObjectName("lblTitulo");
  btnSair_ = new QPushButton("Sair[F12]", this);
  btnSair_->setObjectName("btnSair");
  // The button cannot take focus, so a click on it leaves the cursor where it was and Enter can
  // never land on it through focusWidget.
  btnSair_->setFocusPolicy(Qt::NoFocus);
  barra->addWidget(titulo, 1);
  barra->addWidget(btnSair_);

  cxLookupComboBox1_ = new QComboBox(this);
  cxLookupComboBox1_->setObjectName("cxLookupComboBox1");
  cxTextEdit1_ = new QLineEdit(this);
  cxTextEdit1_->setObjectName("cxTextEdit1");
  cxTextEdit1_->setEchoMode(QLineEdit::Password);
  cxButton1_ = new QPushButton("Acessar", this);
  cxButton1_->setObjectName("cxButton1");
  cxButton2_ = new QPushButton("Atualizador DB", this);
  cxButton2_->setObjectName("cxButton2");
  cxButton2_->hide();
  // Auto-default buttons would let QDialog press one on Enter; keyPressEvent decides what Enter
  // does here.
  for (auto* b : {cxButton1_, cxButton2_, btnSair_}) b->setAutoDefault(false);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(barra);
  layout->addWidget(new QLabel("Usuário", this));
  layout->addWidget(cxLookupComboBox1_);
  layout->addWidget(new QLabel("Senha", this));
  layout->addWidget(cxTextEdit1_);
  layout->addWidget(montarTeclado());
  layout->addWidget(cxButton1_);
  layout->addWidget(cxButton2_);
  setTabOrder(cxLookupComboBox1_, cxTextEdit1_);
  setTabOrder(cxTextEdit1_, cxButton1_);

  // Letters are typed in upper case, as the passwords were always stored.
  connect(cxTextEdit1_, &QLineEdit::textEdited, this, [this](const QString& t) {
    // setText moves the cursor to the end, so the position is saved and restored to keep edits in
    // the middle of the text working. setText does not emit textEdited, so this handler does not
    // call itself.
    const int pos = cxTextEdit1_->cursorPosition();
    cxTextEdit1_->setText(t.toUpper());
    cxTextEdit1_->setCursorPosition(pos);
  });
  connect(cxButton1_, &QPushButton::clicked, this, [this] { acessar(); });
  connect(cxButton2_, &QPushButton::clicked, this, [this] { abrirManutencao(); });
  connect(btnSair_, &QPushButton::clicked, this, &QDialog::reject);

  usuarios_ = getUsuariosAtivos().qryReturn;
  if (usuarios_) {
    for (int i = 0; i < usuarios_->recordCount(); ++i) {
      usuarios_->moveTo(i);
      cxLookupComboBox1_->addItem(QString::fromStdString(usuarios_->fieldByName("USU_NOME").asString()));
    }
    // The loop leaves the query on the last user while the combo shows index 0; going back to the
    // first record lines them up again.
    if (!usuarios_->isEmpty()) usuarios_->first();
  }
  connect(cxLookupComboBox1_, &QComboBox::currentIndexChanged, this, [this](int i) {
    // The index is -1 when nothing is selected, which is no record to move to.
    if (usuarios_ && i >= 0) usuarios_->moveTo(i);
  });

  centralizar(this, nullptr);
  setWindowOpacity(opacidade_ / 255.0);
  Timer1_->start(10, [this] { aoTique(); });
}

// The tick callback captures this, so the timer is stopped before the members are destroyed.
TviewLogin::~TviewLogin() {
  if (Timer1_) Timer1_->stop();
}

QWidget* TviewLogin::montarTeclado() {
  auto* teclado = new QWidget(this);
  teclado->setObjectName("TouchKeyboard1");
  auto* grade = new QGridLayout(teclado);
  const char* teclas[] = {"7", "8", "9", "4", "5", "6", "1", "2", "3", "⌫", "0", "Limpar"};
  for (int i = 0; i < 12; ++i) {
    auto* b = new QPushButton(QString::fromUtf8(teclas[i]), teclado);
    b->setObjectName(QString("tecla_%1").arg(i));
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoDefault(false);
    // Three keys to a row: the key "0" is item 10, so it lands in row 10 / 3 = 3, column 10 % 3 =
    // 1.
    grade->addWidget(b, i / 3, i % 3);
    const QString tecla = b->text();
    connect(b, &QPushButton::clicked, this, [this, tecla] {
      // The captured caption selects the action: "Limpar" empties the field, a single digit is
      // inserted at the cursor, and the one remaining key deletes backwards.
      if (tecla == "Limpar")
        cxTextEdit1_->clear();
      else if (tecla.size() == 1 && tecla[0].isDigit())
        cxTextEdit1_->insert(tecla);
      else
        cxTextEdit1_->backspace();
      cxTextEdit1_->setFocus();
    });
  }
  return teclado;
}

void TviewLogin::abrirManutencao() {
  if (!acoes_.abrirManutencao) return;
  acoes_.abrirManutencao();
  // Closing the maintenance screen ends the program: no login follows it.
  reject();
}

// Opacity starts at 150 and gains 5 per tick, so it reaches 255 after 21 ticks and the timer stops
// itself; min keeps it from passing 255.
void TviewLogin::aoTique() {
  opacidade_ = std::min(255, opacidade_ + 5);
  setWindowOpacity(opacidade_ / 255.0);
  if (opacidade_ >= 255) Timer1_->stop();
}

// Refuses when the query is missing or empty or no user is selected. A wrong password keeps the
// dialog open with the field focused for another try.
void TviewLogin::acessar() {
  if (!usuarios_ || usuarios_->isEmpty() || cxLookupComboBox1_->currentIndex() < 0) {
    avisar(this, kNenhumUsuario);
    return;
  }
  // The fields are read from the current record, so the query is placed on the chosen user first.
  usuarios_->moveTo(cxLookupComboBox1_->currentIndex());
  // Rows stored before the login upper-cased what is typed may hold lower-case
  // letters; comparing without regard to case lets both kinds log in.
  const QString digitada = cxTextEdit1_->text().trimmed();
  const QString gravada = QString::fromStdString(usuarios_->fieldByName("USU_SENHA").asString());
  if (digitada.compare(gravada, Qt::CaseInsensitive) != 0) {
    avisar(this, kSenhaNaoConfere);
    cxTextEdit1_->setFocus();
    return;
  }
  gLoginSucesso = true;
  if (acoes_.definirUsuario) acoes_.definirUsuario(usuarios_->fieldByName("USU_ID").asInteger());
  gLoginNome = usuarios_->fieldByName("USU_NOME").asString();
  accept();
}

void TviewLogin::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_F12: btnSair_->click(); return;
    case Qt::Key_F1:
      if (confirmar(this, kAvisoBackup)) abrirManutencao();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // On a focused button Enter presses it; elsewhere it moves on. From the combo it goes to the
      // password, then to "Acessar", and one more Enter logs in.
      if (auto* botao = qobject_cast<QPushButton*>(focusWidget()))
        botao->click();
      else
        focusNextChild();
      return;
    case Qt::Key_Escape: return;  // only F12 leaves
    default: QDialog::keyPressEvent(event);
  }
}

TSaidaLOGIN abrirLogin(QWidget* AOwner, AcoesLogin acoes) {
  {
    // The inner block destroys the dialog before the result is built from the file-level state.
    // Leaving with F12 after an earlier successful login therefore still returns true and that
    // login's name.
    TviewLogin tela(AOwner, std::move(acoes));
    tela.exec();
  }
  return {gLoginSucesso, gLoginNome};
}

void reiniciarEstadoLogin() {
  gLoginSucesso = false;
  gLoginNome.clear();
}

}  // namespace talvora::app
