/*
 * Puts process-wide state in place for a test and takes it back afterwards: the home folder
 * variable, the database connection, the message handlers and the timer factory. The objects that
 * replace handlers save the old ones on construction and restore them on destruction, so nested
 * ones must end in reverse order. A modal window holds its caller in an event loop of its own, so
 * quandoModal has to be called before the code that opens the window; its timers then run inside
 * that loop.
 */
#include "tests/app/inicio/inicio_teste.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "persistence/dao_firedac.h"
#include "tests/support/limites.h"

namespace talvora::testing {

PastaTalvora::PastaTalvora() : env_("TALVORA_HOME", dir_.path().string()) {}

// The body runs before the members are destroyed, so the connection closes while the folder and
// TALVORA_HOME are still there.
PastaTalvora::~PastaTalvora() { persistence::TDaoFiredac::DestroyInstancia(); }

std::filesystem::path PastaTalvora::escreverConexao(const std::filesystem::path& banco, const std::string& nome,
                                                    const std::string& servidor) const {
  return dir_.write(nome, "[Conexao]\nDriverID=FB\nServer=" + servidor + "\nDatabase=" + banco.string() +
                              "\nUser_Name=SYSDBA\nPassword=pondercat\n");
}

// The login tests rely on these rows: ids 1 and 2 are what the session receives, and status 0
// keeps id 3 out of the list.
BancoComUsuarios::BancoComUsuarios() {
  db.execute(
      "create table USUARIOS (USU_ID integer not null primary key, USU_NOME varchar(50), USU_SENHA varchar(50), "
      "USU_STATUS integer, USU_PERFIL integer)");
  db.execute("insert into USUARIOS values (1, 'USER', '947', 1, 1)");
  db.execute("insert into USUARIOS values (2, 'maria', 'abc9', 1, 1)");  // stored before upper-casing
  db.execute("insert into USUARIOS values (3, 'ANTIGO', '111', 0, 1)");  // inactive
}

// The whole set is copied before the body replaces two handlers. Both capture this object, so the
// destructor must put the old set back.
AvisosGravados::AvisosGravados() : anterior_(app::avisosTelas()) {
  app::avisosTelas().mensagem = [this](QWidget*, const QString& t) { mensagens << t; };
  app::avisosTelas().confirmacao = [this](QWidget*, const QString& t) {
    perguntas << t;
    // With respostas = {false}, the first question gets no and the second gets yes, since the list
    // is then empty.
    if (respostas.empty()) return true;
    const bool r = respostas.front();
    respostas.erase(respostas.begin());
    return r;
  };
}

AvisosGravados::~AvisosGravados() { app::avisosTelas() = anterior_; }

namespace {

// Ignores the interval and chains zero-delay single shots, each queued after the tick before it,
// so other events get their turn between ticks.
class TimerImediato : public app::TickTimer {
 public:
  explicit TimerImediato(std::shared_ptr<bool> parado) : parado_(std::move(parado)) {}
  // A queued shot cannot be called back, so it holds its own copy of this flag and learns from it
  // that the timer is gone.
  ~TimerImediato() override { *vivo_ = false; }
  void start(int, std::function<void()> onTick) override {
    aoTique_ = std::move(onTick);
    ativo_ = true;
    agendar();
  }
  void stop() override { ativo_ = false; }
  bool isActive() const override { return ativo_; }

 private:
  void agendar() {
    QTimer::singleShot(0, [this, vivo = vivo_, parado = parado_] {
      // vivo comes first: ativo_ is a member and may be read only while the timer exists.
      if (!*vivo || !ativo_ || *parado) return;
      aoTique_();
      // The tick itself may have stopped or destroyed the timer, so both are checked again before
      // queueing another.
      if (*vivo && ativo_) agendar();
    });
  }
  std::shared_ptr<bool> vivo_ = std::make_shared<bool>(true);
  std::shared_ptr<bool> parado_;
  std::function<void()> aoTique_;
  bool ativo_ = false;
};

}  // namespace

TimersImediatos::TimersImediatos()
    : anterior_(app::setTickTimerFactory([this] {
        // A new flag for each timer, so pararUltimo silences the last one made and leaves earlier
        // ones ticking.
        ultimoParado_ = std::make_shared<bool>(false);
        return std::make_unique<TimerImediato>(ultimoParado_);
      })) {}

TimersImediatos::~TimersImediatos() { app::setTickTimerFactory(anterior_); }

bool AssistenteFalso::analisaBanco(bool corrigir) {
  registro->chamadas.push_back(corrigir ? "analisaBanco(true)" : "analisaBanco(false)");
  if (registro->aoAnalisar) registro->aoAnalisar();
  // Uses the member as the counter, so a progress callback that asks getIndexProgress sees 1, 2
  // and 3 out of getTotalDeModels.
  for (indice = 1; indice <= 3; ++indice)
    if (progresso) progresso("Verificando tabela " + std::to_string(indice));
  return registro->resultado;
}

void AssistenteFalso::criarDB(const std::string& arquivo) {
  registro->chamadas.push_back("criarDB(" + arquivo + ")");
  if (registro->aoCriar) registro->aoCriar(arquivo);
}

void AssistenteFalso::popularBancoVazio() {
  // The suffix records whether the program had a connection at the moment of the call, which could
  // not be told afterwards.
  registro->chamadas.push_back(std::string("popularBancoVazio") +
                               (persistence::TDaoFiredac::existeInstancia() ? " connected" : ""));
  if (progresso) progresso("Dados iniciais");
}

app::FabricaAssistenteDB fabricaFalsa(std::shared_ptr<AssistenteFalso::Registro> registro) {
  // Every assistant made shares one record, so a test can read the calls after the screen has
  // destroyed its assistant.
  return [registro] { return std::make_unique<AssistenteFalso>(registro); };
}

namespace {

// Looks again every millisecond until the window opens, for as long as no
// loaded machine takes to open one.
void verificarModal(const char* classe, const std::function<void(QWidget*)>& acao,
                    std::chrono::steady_clock::time_point limite) {
  QWidget* modal = QApplication::activeModalWidget();
  // Another modal window counts as not yet open until the limit passes; then it is named in the
  // failure and closed, so the code waiting on it can return.
  if (!modal || !modal->inherits(classe)) {
    if (std::chrono::steady_clock::now() > limite) {
      ADD_FAILURE() << classe << " never opened"
                    << (modal ? std::string("; open instead: ") + modal->metaObject()->className() + " \"" +
                                    modal->windowTitle().toStdString() + "\""
                              : std::string());
      if (modal) modal->close();
      return;
    }
    // Captured by value because this call returns before the timer fires. Only the pointer of
    // classe is copied, so it should be a string literal.
    QTimer::singleShot(1, [=] { verificarModal(classe, acao, limite); });
    return;
  }
  acao(modal);
  // The window is used again after the action, so acao may close it but must not delete it.
  if (modal->isVisible()) {
    ADD_FAILURE() << classe << " stayed open";
    modal->close();
  }
}

}  // namespace

void capturarJanelas(const std::string& nome) {
  const char* pasta = std::getenv("TALVORA_CAPTURAS");
  if (!pasta || !*pasta) return;
  QApplication::processEvents();
  const QScreen* tela = QGuiApplication::primaryScreen();
  QPixmap quadro(tela->size());
  quadro.fill(QColor(40, 40, 40));
  QPainter pintor(&quadro);
  // A window opened over another is its child: the deeper, the later it is drawn.
  auto profundidade = [](const QWidget* w) {
    // A main window gives 0, a dialog over it 1, a dialog over that 2. The stable sort keeps
    // windows of equal depth in Qt's order.
    int n = 0;
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) ++n;
    return n;
  };
  std::vector<QWidget*> janelas;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && !w->inherits("QMenu")) janelas.push_back(w);
  std::stable_sort(janelas.begin(), janelas.end(),
                   [&](const QWidget* a, const QWidget* b) { return profundidade(a) < profundidade(b); });
  for (QWidget* w : janelas) pintor.drawPixmap(w->geometry().topLeft(), w->grab());
  // The painter must let go of the pixmap before it is saved.
  pintor.end();
  const std::filesystem::path arquivo =
      std::filesystem::path(pasta) /
      (std::to_string(tela->size().width()) + "x" + std::to_string(tela->size().height()) + "-" + nome + ".png");
  EXPECT_TRUE(quadro.save(QString::fromStdString(arquivo.string()))) << arquivo;
}

void digitar(QLineEdit* campo, const QString& texto) {
  campo->setFocus();
  campo->selectAll();
  QTest::keyClick(campo, Qt::Key_Backspace);
  QTest::keyClicks(campo, texto);
  // Focus stays in the field, so the signal that leaving it would bring is sent by hand.
  Q_EMIT campo->editingFinished();
}

void quandoModal(const char* classe, std::function<void(QWidget*)> acao) {
  // Fixed once here, so all the retries share one deadline.
  const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFolgaMs);
  QTimer::singleShot(0, [=] { verificarModal(classe, acao, limite); });
}

}  // namespace talvora::testing
