/*
 * Builds a frameless dialog with one page per cash-register operation and runs the operation of
 * the page shown. The tab bar is hidden, so the constructor's `tipo` settles the page and the user
 * cannot switch. A button click passes through executar, which turns exceptions into a message,
 * and then reaches the page's handler. The handler reads that page's value field, builds a fresh
 * TModelControleCaixa, checks that the session is in the state the operation needs, and closes the
 * dialog once the operation is stored. A refused amount leaves the dialog open for another try.
 */
#include "sales/views/view_controle_caixa.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>

#include "platform/errors.h"
#include "platform/show_message.h"
#include "registry/controller_brivel.h"
#include "sales/impressao_controle_caixa.h"
#include "sales/model_consumo.h"
#include "sales/model_controle_caixa.h"
#include "sales/views/edit_calculadora.h"
#include "ui/avisos_telas.h"
#include "ui/mensagens.h"

namespace talvora::sales {

namespace {

// Passed only by mensagem; the "Valor não permitido!" warnings call app::exibirMensagem directly
// and take its defaults.
constexpr int kSegundosMensagem = 5;

QLabel* rotuloCaixa(const QString& texto, const char* nome, int pontos, QWidget* pai) {
  auto* l = new QLabel(texto, pai);
  l->setObjectName(nome);
  l->setAlignment(Qt::AlignCenter);
  QFont f = l->font();
  f.setPointSize(pontos);
  f.setBold(true);
  l->setFont(f);
  return l;
}

}  // namespace

TviewControleCaixa::TviewControleCaixa(QWidget* AOwner, TOperacao tipo) : QDialog(AOwner) {
  setObjectName("viewControleCaixa");
  setWindowTitle("Controle de Caixa");
  // Without the system's frame there is no title bar or close button, so the panel built below
  // supplies both.
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setFixedSize(460, 330);

  auto* tudo = new QVBoxLayout(this);
  tudo->setContentsMargins(0, 0, 0, 0);
  tudo->setSpacing(0);
  auto* barra = new QWidget(this);
  barra->setObjectName("pnlTitulo");
  barra->setStyleSheet(
      "#pnlTitulo { background: #1f3b57; } #pnlTitulo QLabel { color: white; font-weight: bold; }"
      " #pnlTitulo QPushButton { color: white; background: transparent; border: none; font-weight: bold; }");
  auto* linha = new QHBoxLayout(barra);
  auto* legenda = new QLabel("Controle de Caixa", barra);
  legenda->setObjectName("lblTitulo");
  linha->addWidget(legenda, 1);
  auto* fechar = new QPushButton("X", barra);
  fechar->setObjectName("btnSair");
  // Keeps the X out of the Tab and Enter walk, so the focus goes from the amount to the
  // operation's button and not to the exit.
  fechar->setFocusPolicy(Qt::NoFocus);
  fechar->setAutoDefault(false);
  fechar->setFixedSize(32, 28);
  connect(fechar, &QPushButton::clicked, this, &QDialog::reject);
  linha->addWidget(fechar);
  tudo->addWidget(barra);

  paginas_ = new QTabWidget(this);
  paginas_->setObjectName("pgControle");
  // The pages are only a stack here: with the tabs out of reach, an operator sent to one operation
  // cannot wander into another.
  paginas_->tabBar()->hide();
  paginas_->setDocumentMode(true);
  tudo->addWidget(paginas_, 1);

  abertura_ = novaPagina("tsAbertura", "Abertura do Caixa", "ABERTURA DE CAIXA", "Dinheiro", "btnAbrirCaixa",
                         "ABRIR CAIXA", false, &TviewControleCaixa::abrirClick);
  fechamento_ = novaPagina("tsFechamento", "Fechamento do Caixa  ", "FECHAMENTO DO CAIXA", "Total do CAIXA",
                           "btnFecharCaixa", "FECHAR CAIXA", true, &TviewControleCaixa::fecharClick);
  // "Calculado" is the session's takings in every payment method, so the
  // declared total must be too: a cashier who typed the drawer's cash alone
  // would read the card takings as money missing.
  auto* dica = new QLabel(kDicaFechamento, fechamento_.pagina);
  dica->setObjectName("lblDica");
  dica->setWordWrap(true);
  dica->setAlignment(Qt::AlignCenter);
  // The cast relies on novaPagina giving every page a QVBoxLayout. The items there are title 0,
  // stretch 1, label 2, field 3, stretch 4 and button 5, so the hint goes in at 4, right under the
  // field.
  auto* colunaFechamento = static_cast<QVBoxLayout*>(fechamento_.pagina->layout());
  colunaFechamento->insertWidget(colunaFechamento->indexOf(fechamento_.valor) + 1, dica);
  sangria_ = novaPagina("tsSangria", "Sangria", "SANGRIA DE CAIXA", "DINHEIRO", "btnSangria", "SANGRIA DE CAIXA", true,
                        &TviewControleCaixa::sangriaClick);
  reforco_ = novaPagina("tsReforco", "Reforço", "REFORÇO DE CAIXA", "DINHEIRO", "btnReforco", "REFORÇAR CAIXA", true,
                        &TviewControleCaixa::reforcoClick);

  // Starting from the opening page keeps the pointer valid even for a value that matches no case.
  const Pagina* mostrada = &abertura_;
  switch (tipo) {
    case TOperacao::Abertura: mostrada = &abertura_; break;
    case TOperacao::Fechamento: mostrada = &fechamento_; break;
    case TOperacao::Reforco: mostrada = &reforco_; break;
    case TOperacao::Sangria: mostrada = &sangria_; break;
  }
  paginas_->setCurrentWidget(mostrada->pagina);
  mostrada->valor->setFocus();

  // Enter walks the fields like Tab; on a button it presses the button, so
  // the operator can type the amount and press Enter twice.
  for (QWidget* w : findChildren<QWidget*>())
    if (!qobject_cast<QPushButton*>(w)) w->installEventFilter(this);
}

// Builds one page and hooks its button to `acao`, returning the two widgets the rest of the class
// needs. The pages reuse the object names lblTitulo, lblValor and edValor, so a search by name
// must start from the page and not from the dialog.
TviewControleCaixa::Pagina TviewControleCaixa::novaPagina(const char* nome, const QString& aba, const QString& titulo,
                                                          const QString& rotulo, const char* nomeBotao,
                                                          const QString& botao, bool centrado,
                                                          void (TviewControleCaixa::*acao)()) {
  auto* pagina = new QWidget(paginas_);
  pagina->setObjectName(nome);
  auto* layout = new QVBoxLayout(pagina);
  layout->setContentsMargins(40, 16, 40, 20);
  layout->addWidget(rotuloCaixa(titulo, "lblTitulo", 18, pagina));
  layout->addStretch();
  layout->addWidget(rotuloCaixa(rotulo, "lblValor", 12, pagina));
  auto* valor = new EditCalculadora(pagina);
  valor->setObjectName("edValor");
  QFont f = valor->font();
  f.setPointSize(18);
  valor->setFont(f);
  valor->setMinimumHeight(44);
  if (centrado) valor->setAlignment(Qt::AlignCenter);
  // An untouched field therefore reads as zero, which opening and closing accept and movimentar
  // refuses.
  valor->setValue(0);
  layout->addWidget(valor);
  layout->addStretch();
  auto* b = new QPushButton(botao, pagina);
  b->setObjectName(nomeBotao);
  b->setMinimumHeight(48);
  b->setAutoDefault(true);  // Enter on the focused button presses it
  QFont fb = b->font();
  fb.setPointSize(12);
  fb.setBold(true);
  b->setFont(fb);
  // `acao` is captured by copy because the click comes long after this function has returned.
  // Going through executar here covers all four operations, so the handlers need no catch of their
  // own for database failures.
  connect(b, &QPushButton::clicked, this, [this, acao] { executar([this, acao] { (this->*acao)(); }); });
  layout->addWidget(b);
  paginas_->addTab(pagina, aba);
  return {pagina, valor};
}

// Finds the page by comparing widgets, not tab indexes, so the order of the addTab calls does not
// matter. Gives null if the current widget is none of the four.
EditCalculadora* TviewControleCaixa::campoValor() const {
  for (const Pagina* p : {&abertura_, &fechamento_, &reforco_, &sangria_})
    if (paginas_->currentWidget() == p->pagina) return p->valor;
  return nullptr;
}

bool TviewControleCaixa::eventFilter(QObject* alvo, QEvent* evento) {
  if (evento->type() == QEvent::KeyPress) {
    const int tecla = static_cast<QKeyEvent*>(evento)->key();
    // Qt reports the main Enter as Key_Return and the keypad's as Key_Enter; both must move the
    // focus.
    if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
      focusNextChild();
      // The key is consumed here; passed on, it could also reach the dialog, which presses a
      // default button on Enter.
      return true;
    }
  }
  return QDialog::eventFilter(alvo, evento);
}

// EAbort ends the operation silently, while any other standard exception has its text shown.
// Either way the handler is cut short before its close(), which is what keeps the dialog up.
template <class F>
void TviewControleCaixa::executar(F&& acao) {
  // No error crosses the event loop: a database failure is shown and the
  // dialog stays, as the operation did not happen.
  try {
    acao();
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    ShowMessage(e.what());
  }
}

void TviewControleCaixa::mensagem(const QString& texto) { app::exibirMensagem(this, texto, true, kSegundosMensagem); }

void TviewControleCaixa::avisarImpressao(const std::string& erro) {
  if (!erro.empty()) mensagem(QString::fromStdString(erro));
}

// Only a negative amount is refused, so a register may open with zero in the drawer. The
// isCaixaAberto test comes first and spares the abrirCaixa call when a session is already open.
void TviewControleCaixa::abrirClick() {
  const double valor = abertura_.valor->value();
  if (valor < 0) {
    app::exibirMensagem(this, "Valor não permitido!");
    return;
  }
  TModelControleCaixa caixa;
  // A station that loses the race to another one's opening is told the same.
  if (caixa.isCaixaAberto() || !caixa.abrirCaixa(valor)) {
    mensagem("Caixa já está aberto.");
  } else {
    avisarImpressao(caixa.erroImpressao());
    mensagem("Caixa aberto com sucesso!");
  }
  // Runs for both outcomes: an already open register leaves nothing to retry on this page.
  close();
}

// The checks run from the amount to the session to the other stations, all before fecharCaixa, so
// answering no to the question leaves the session open and the typed total in place.
void TviewControleCaixa::fecharClick() {
  const double valor = fechamento_.valor->value();
  if (valor < 0) {
    app::exibirMensagem(this, "Valor não permitido!");
    return;
  }
  TModelControleCaixa caixa;
  if (!caixa.isCaixaAberto()) {
    mensagem("Caixa não está aberto!");
    close();
    return;
  }
  // What other stations still have open stays out of this closing: the
  // closing goes on only once the cashier knows it.
  if (const std::string abertos = abertosNoFechamento(app::TControllerBrivel::GetInstance().getNumeroCaixa());
      !abertos.empty() && !app::confirmar(this, QString::fromStdString(abertos + "\n\nFechar o caixa assim mesmo?")))
    return;
  if (!caixa.fecharCaixa(valor)) return;
  avisarImpressao(caixa.erroImpressao());
  // The session is closed whatever the printer does: a failed report is a
  // printing problem to show, not a reason to leave the closing unannounced.
  try {
    newPrinterFechamentoCX()->imprimirFechamentoCaixa(caixa);
  } catch (const std::exception& e) {
    // An exception with no text gets a fallback, because avisarImpressao shows nothing for an
    // empty string.
    avisarImpressao(*e.what() ? e.what() : "Erro ao imprimir.");
  }
  mensagem("Caixa fechado com sucesso!");
  close();
}

void TviewControleCaixa::reforcoClick() { movimentar(true); }
void TviewControleCaixa::sangriaClick() { movimentar(false); }

// The flag selects the page's field, the model's call and the closing message together, so the two
// operations share the same checks.
void TviewControleCaixa::movimentar(bool reforco) {
  const double valor = (reforco ? reforco_ : sangria_).valor->value();
  // Zero is refused here, unlike in opening and closing: a movement of nothing has no meaning.
  if (valor <= 0) {
    mensagem("Valor não informado!");
    return;
  }
  TModelControleCaixa caixa;
  if (!caixa.isCaixaAberto()) return;
  if (!(reforco ? caixa.reforcoCaixa(valor) : caixa.sangriaCaixa(valor))) return;
  // The movement is already stored at this point, so a printing failure is shown first and the
  // success message still follows.
  avisarImpressao(caixa.erroImpressao());
  mensagem(reforco ? "Reforço realizado com sucesso!" : "Sangria realizada com sucesso!");
  close();
}

}  // namespace talvora::sales
