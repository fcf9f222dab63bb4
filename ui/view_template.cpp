/*
 * Drives a registry screen with two stacked pages: a list over a search result and a form for one
 * record. Button clicks run inside executar(), where Abort() ends an action quietly and other
 * errors become messages. The actions share _factoryClasse, the entity being searched with, edited
 * or deleted, and the grid's query, whose current record follows the selected row. Editing and
 * deleting load the entity from that row by key; saving copies the form into it, writes it and
 * reopens the list.
 */
#include "ui/view_template.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "persistence/errors.h"
#include "persistence/facade.h"
#include "persistence/query.h"
#include "platform/errors.h"
#include "platform/show_message.h"
#include "platform/unicode.h"
#include "registry/controller_brivel.h"
#include "ui/avisos_telas.h"
#include "ui/busca_texto.h"
#include "ui/modelo_grade.h"
#include "ui/moldura_dialogo.h"

namespace talvora::app {
namespace {

QPushButton* botaoTemplate(const QString& texto, const char* nome, QWidget* pai) {
  auto* b = new QPushButton(texto, pai);
  b->setObjectName(nome);
  // Keeps QDialog from choosing one of these buttons as its default; Enter is handled in
  // keyPressEvent.
  b->setAutoDefault(false);
  b->setMinimumHeight(34);
  return b;
}

}  // namespace

// Two tables are checked under the permission of another: FORMA_PAGTO uses "CAIXA" and OBSERVACOES
// uses "GRUPOS". Any other table uses its own name.
std::string chavePermissao(const persistence::TClassTabela& classe) {
  const std::string& tabela = classe.nomeTabela();
  if (tabela == "FORMA_PAGTO") return "CAIXA";
  if (tabela == "OBSERVACOES") return "GRUPOS";
  return tabela;
}

// Reads the permission code from the profile of the current user; without a user the code is empty
// text.
std::string codigoPermissao(const std::string& chave) {
  auto usuario = TControllerBrivel::GetInstance().getUsuario();
  return usuario ? usuario->getPerfil().getPropertyByName(chave) : std::string();
}

// Checks access before building anything, then builds the pages, applies the permissions and loads
// the first list. The later steps use widgets and the entity made by the earlier ones, so their
// order matters.
TviewTemplate::TviewTemplate(QWidget* AOwner, const persistence::TClassTabela* Classe)
    : QDialog(AOwner), AClasse(Classe) {
  std::string codigo;
  if (AClasse) {
    codigo = codigoPermissao(chavePermissao(*AClasse));
    if (!TControllerBrivel::usuarioPodeAcessar(codigo)) {
      avisar(AOwner, kAcessoNaoPermitido);
      // Abort() leaves the constructor by exception, so no screen comes into being and the caller
      // has to expect EAbort. The warning goes to AOwner because this window has no content yet.
      Abort();
    }
    _factoryClasse = AClasse->criar();
  }

  setObjectName("viewTemplate");
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  resize(960, 620);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(montarTitulo());
  cxPageControl1_ = new QStackedWidget(this);
  cxPageControl1_->setObjectName("cxPageControl1");
  cxPageControl1_->addWidget(montarListagem());
  cxPageControl1_->addWidget(montarFicha());
  layout->addWidget(cxPageControl1_, 1);

  // The buttons exist only after both pages are built. The right to edit is applied to "Gravar";
  // "Alterar" gets no check of its own here.
  btnInserir_->setEnabled(TControllerBrivel::usuarioPodeIncluir(codigo));
  btnDeletar_->setEnabled(TControllerBrivel::usuarioPodeDeletar(codigo));
  btnGravar_->setEnabled(TControllerBrivel::usuarioPodeEditar(codigo));

  if (AClasse) {
    _BuscaCamposORM = persistence::getCamposBusca(*_factoryClasse);
    // Items go in the order of _BuscaCamposORM, because btBuscarClick uses the chosen position as
    // an index into that list.
    for (const auto& campo : _BuscaCamposORM) cxComboBusca_->addItem(QString::fromStdString(campo.displayField));
    // Nothing is preselected, so the placeholder shows and a search requires a choice first.
    cxComboBusca_->setCurrentIndex(-1);
    // Without conditions the first list holds every record the search returns, in ascending key
    // order.
    mostrarGrade(persistence::buscarObjeto(
        *_factoryClasse, {}, {{persistence::getCampoChave(*_factoryClasse), persistence::TOrderBy::Asc}}));
  }
  cxPageControl1_->setCurrentIndex(0);
  centralizar(this, AOwner);
}

TviewTemplate::~TviewTemplate() = default;

// Moves the pages from the vertical root layout into a row with the menu at their left, and adds a
// button to the title bar that opens and closes the menu. It finds the pages and the bar by object
// name, so those names must stay as they are. Each call adds another button, so one call per
// screen is expected.
void TviewTemplate::ancorarMenuLateral(QWidget* menu) {
  menu->hide();
  auto* paginas = findChild<QStackedWidget*>("cxPageControl1");
  auto* raiz = qobject_cast<QVBoxLayout*>(layout());
  if (paginas && raiz) {
    raiz->removeWidget(paginas);
    auto* corpo = new QHBoxLayout;
    corpo->setSpacing(0);
    corpo->addWidget(menu);
    corpo->addWidget(paginas, 1);
    // The stretch of 1 lets the row take the height the pages had below the title bar.
    raiz->addLayout(corpo, 1);
  }
  auto* abrir = new QPushButton(QString::fromUtf8("☰"), this);
  abrir->setObjectName("btnMenu");
  abrir->setAutoDefault(false);
  abrir->setFixedWidth(44);
  // isHidden() reports the menu's own state even while the screen itself is not shown, so passing
  // it to setVisible() flips that state.
  connect(abrir, &QPushButton::clicked, this, [menu] { menu->setVisible(menu->isHidden()); });
  if (auto* barra = findChild<QWidget*>("pnlTitulo"))
    if (auto* l = qobject_cast<QHBoxLayout*>(barra->layout())) l->insertWidget(0, abrir);
}

QWidget* TviewTemplate::montarTitulo() {
  auto* barra = new QFrame(this);
  barra->setObjectName("pnlTitulo");
  barra->setStyleSheet("#pnlTitulo { background: #1f3b57; } #pnlTitulo QLabel { color: white; font-size: 18px; }");
  auto* linha = new QHBoxLayout(barra);
  cxTitulo_ = new QLabel(barra);
  cxTitulo_->setObjectName("cxTitulo");
  btnSair_ = botaoTemplate("Sair[F12]", "btnSair", barra);
  connect(btnSair_, &QPushButton::clicked, this, &QDialog::reject);
  linha->addWidget(cxTitulo_, 1);
  linha->addWidget(btnSair_);
  return barra;
}

// Builds the search line, the action and navigation buttons, the grid and the record counter. It
// stores the widgets in members that the constructor and the actions use later, so it must run
// before either touches them.
QWidget* TviewTemplate::montarListagem() {
  auto* pagina = new QWidget(this);
  pagina->setObjectName("tabListagem");
  pagina->setAccessibleName(" Listagem ");
  auto* layout = new QVBoxLayout(pagina);

  auto* busca = new QHBoxLayout;
  busca->addWidget(new QLabel("Opções de Busca", pagina));
  cxComboBusca_ = new QComboBox(pagina);
  cxComboBusca_->setObjectName("cxComboBusca");
  cxComboBusca_->setPlaceholderText("Selecione");
  cxComboBusca_->setMinimumWidth(180);
  cxLocalizar_ = new QLineEdit(pagina);
  cxLocalizar_->setObjectName("cxLocalizar");
  // Letters typed become upper case, as the registries store them.
  connect(cxLocalizar_, &QLineEdit::textEdited, this, [this](const QString& texto) {
    // Typing "ação" leaves "AÇÃO" in the box. setText() does not emit textEdited, so this handler
    // does not call itself, but it does move the cursor to the end, hence the position saved and
    // put back.
    const QString maiusculo = QString::fromStdString(unicodeUpper(texto.toStdString()));
    if (maiusculo == texto) return;
    const int cursor = cxLocalizar_->cursorPosition();
    cxLocalizar_->setText(maiusculo);
    cxLocalizar_->setCursorPosition(cursor);
  });
  btnTipo_ = botaoTemplate("%", "btnTipo", pagina);
  btnTipo_->setFixedWidth(40);
  // The caption is itself the stored search mode: btBuscarClick reads "%" as like and "=" as
  // equality. Changing the captions means changing that test too.
  connect(btnTipo_, &QPushButton::clicked, this, [this] { btnTipo_->setText(btnTipo_->text() == "%" ? "=" : "%"); });
  btnBuscar_ = botaoTemplate("Buscar", "btnBuscar", pagina);
  // Actions go through executar() because an exception must not escape from a slot into Qt's event
  // loop.
  connect(btnBuscar_, &QPushButton::clicked, this, [this] { executar([this] { btBuscarClick(); }); });
  busca->addWidget(cxComboBusca_);
  busca->addWidget(cxLocalizar_, 1);
  busca->addWidget(btnTipo_);
  busca->addWidget(btnBuscar_);
  layout->addLayout(busca);

  auto* acoes = new QHBoxLayout;
  btnInserir_ = botaoTemplate("Inserir[F2]", "btnInserir", pagina);
  btnAlterar_ = botaoTemplate("Alterar[F3]", "btnAlterar", pagina);
  btnDeletar_ = botaoTemplate("Deletar[F6]", "btnDeletar", pagina);
  connect(btnInserir_, &QPushButton::clicked, this, [this] { executar([this] { btInsertClick(); }); });
  connect(btnAlterar_, &QPushButton::clicked, this, [this] {
    executar([this] {
      // Every screen's edit starts from a row: an empty list says where to go instead.
      persistence::TQuery* q = DSPrimario();
      if (!q || q->isEmpty()) {
        avisar(this, kNadaParaAlterar);
        Abort();
      }
      btEditClick();
    });
  });
  connect(btnDeletar_, &QPushButton::clicked, this, [this] { executar([this] { btDeletarClick(); }); });
  for (auto* b : {btnInserir_, btnAlterar_, btnDeletar_}) acoes->addWidget(b);
  acoes->addStretch();
  const std::pair<const char*, const char*> navegacao[] = {
      {"Primeiro", "btnPrimeiro"}, {"Anterior", "btnAnterior"}, {"Próximo", "btnProximo"}, {"Último", "btnUltimo"}};
  for (const auto& [texto, nome] : navegacao) {
    auto* b = botaoTemplate(QString::fromUtf8(texto), nome, pagina);
    const QString qual = nome;
    // The button's name is captured by value and decides the move. Steps are clamped to the list:
    // with 3 rows and row 2 selected, "Próximo" gives min(2, 3) = 2 and stays there, and at row 0
    // "Anterior" gives max(0, -1) = 0.
    connect(b, &QPushButton::clicked, this, [this, qual] {
      persistence::TQuery* q = DSPrimario();
      if (!q || q->isEmpty()) return;
      const int atual = JvDBGrid1_->currentIndex().isValid() ? JvDBGrid1_->currentIndex().row() : 0;
      const int ultimo = q->recordCount() - 1;
      if (qual == "btnPrimeiro") selecionarLinha(0);
      if (qual == "btnAnterior") selecionarLinha(std::max(0, atual - 1));
      if (qual == "btnProximo") selecionarLinha(std::min(ultimo, atual + 1));
      if (qual == "btnUltimo") selecionarLinha(ultimo);
    });
    acoes->addWidget(b);
  }
  layout->addLayout(acoes);

  JvDBGrid1_ = new QTableView(pagina);
  JvDBGrid1_->setObjectName("JvDBGrid1");
  // The grid is the model's parent, so both are freed together.
  DSPrimario_ = new TModeloGrade(JvDBGrid1_);
  JvDBGrid1_->setModel(DSPrimario_);
  JvDBGrid1_->setSelectionBehavior(QAbstractItemView::SelectRows);
  JvDBGrid1_->setSelectionMode(QAbstractItemView::SingleSelection);
  JvDBGrid1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  JvDBGrid1_->horizontalHeader()->setStretchLastSection(true);
  JvDBGrid1_->verticalHeader()->hide();
  // setModel() gives the view its selection model, so this connection has to come after it;
  // setting another model would need a new connection.
  connect(JvDBGrid1_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& atual) {
            // Keeps the query on the row the user sees, since editing and deleting read the key
            // from the query's current record.
            if (auto* q = DSPrimario(); q && atual.isValid()) q->moveTo(atual.row());
          });
  // click() does nothing on a disabled button, so a double click obeys the same conditions as
  // "Alterar".
  connect(JvDBGrid1_, &QTableView::doubleClicked, btnAlterar_, &QPushButton::click);
  layout->addWidget(JvDBGrid1_, 1);

  auto* status = new QHBoxLayout;
  status->addWidget(new QLabel("Registros Encontrados :", pagina));
  lblRegistros_ = new QLabel("0", pagina);
  lblRegistros_->setObjectName("lblRegistros");
  status->addWidget(lblRegistros_);
  status->addStretch();
  layout->addLayout(status);
  return pagina;
}

QWidget* TviewTemplate::montarFicha() {
  auto* pagina = new QWidget(this);
  pagina->setObjectName("tabFicha");
  pagina->setAccessibleName("Ficha do Cadastro");
  auto* layout = new QVBoxLayout(pagina);
  auto* acoes = new QHBoxLayout;
  btnGravar_ = botaoTemplate("Gravar[F5]", "btnGravar", pagina);
  btnCancelar_ = botaoTemplate("Cancelar[F8]", "btnCancelar", pagina);
  connect(btnGravar_, &QPushButton::clicked, this, [this] { executar([this] { btSalvarClick(); }); });
  connect(btnCancelar_, &QPushButton::clicked, this, [this] { executar([this] { btCancelarClick(); }); });
  acoes->addWidget(btnGravar_);
  acoes->addWidget(btnCancelar_);
  acoes->addStretch();
  layout->addLayout(acoes);
  ficha_ = new QFormLayout;
  cxTextID_ = new QLineEdit(pagina);
  cxTextID_->setObjectName("cxTextID");
  // The key is shown but cannot be typed; btSalvarClick reads this box to choose between inserting
  // and updating.
  cxTextID_->setEnabled(false);
  cxTextID_->setMaximumWidth(120);
  ficha_->addRow("Código", cxTextID_);
  layout->addLayout(ficha_);
  layout->addStretch();
  return pagina;
}

bool TviewTemplate::naListagem() const { return cxPageControl1_->currentIndex() == 0; }

int TviewTemplate::registrosEncontrados() const { return DSPrimario_->rowCount(); }

// The model keeps ownership. The pointer is null before a result is set and may dangle after
// mostrarGrade replaces it, so fetch it again for each use.
persistence::TQuery* TviewTemplate::DSPrimario() const { return DSPrimario_->query().get(); }

void TviewTemplate::setTitulo(const QString& titulo) {
  cxTitulo_->setText(titulo);
  setWindowTitle(titulo);
}

void TviewTemplate::mostrarColunaComo(const std::string& campo, std::function<QString(const QString&)> texto) {
  DSPrimario_->setTextoColuna(campo, std::move(texto));
  // The replaced texts can be longer or shorter than the stored ones, so the widths are measured
  // again.
  JvDBGrid1_->resizeColumnsToContents();
}

// Runs an action and ends its errors here: EAbort silently, a failed conversion as a warning on
// this screen, other standard exceptions through ShowMessage. The general catch stands last so
// that it does not take the two special cases.
void TviewTemplate::executar(const std::function<void()>& acao) {
  try {
    acao();
  } catch (const EAbort&) {
    // The action's message, if any, has been shown.
  } catch (const EConvertError& e) {
    avisar(this, QString::fromUtf8(e.what()));
  } catch (const std::exception& e) {
    ShowMessage(e.what());
  }
}

void TviewTemplate::mostrarGrade(persistence::TResultORM resultado) {
  DSPrimario_->setQuery(std::move(resultado.qryReturn));
  // The rows must be loaded before the widths are measured below.
  atualizar();
  // Each column as wide as its title and the rows shown, so no title is cut;
  // a long text stops short of pushing the others out of sight.
  constexpr int kLarguraMaxima = 320;
  JvDBGrid1_->resizeColumnsToContents();
  for (int c = 0; c < DSPrimario_->columnCount(); ++c)
    if (JvDBGrid1_->columnWidth(c) > kLarguraMaxima) JvDBGrid1_->setColumnWidth(c, kLarguraMaxima);
}

// Reopens the query, so inserted, changed and deleted records show up. The model reset clears the
// selection, hence the return to the first row; with an empty result selecionarLinha(0) does
// nothing.
void TviewTemplate::atualizar() {
  DSPrimario_->reabrir();
  lblRegistros_->setText(QString::number(DSPrimario_->rowCount()));
  selecionarLinha(0);
}

void TviewTemplate::selecionarLinha(int linha) {
  if (linha < 0 || linha >= DSPrimario_->rowCount()) return;
  JvDBGrid1_->setCurrentIndex(DSPrimario_->index(linha, 0));
  // The grid signals only a change of row, so the query is also moved directly in case the row was
  // already the current one.
  if (auto* q = DSPrimario()) q->moveTo(linha);
}

// Replaces _factoryClasse with the full record behind the selected row, looked up by its integer
// key. Aborts when there is no row or no entity class.
void TviewTemplate::carregarLinhaAtual() {
  persistence::TQuery* q = DSPrimario();
  if (!q || q->isEmpty() || !_factoryClasse) Abort();
  const int chave = q->fieldByName(persistence::getCampoChave(*_factoryClasse)).asInteger();
  auto novo = AClasse->criar();
  novo->_fillFromResult(persistence::buscarPorChave(*AClasse, chave));
  // The swap comes last, so a lookup that throws leaves the previous entity in place.
  _factoryClasse = std::move(novo);
}

// Fills the controls from the entity before turning to the page, so the previous record's values
// are not shown.
void TviewTemplate::mostrarFicha() {
  gerenciamentoFORM(this, *_factoryClasse, _lista, TInOut::recebe);
  cxPageControl1_->setCurrentIndex(1);
}

// Searches one chosen column for the typed text. A text that cannot match, or that the database
// refuses, leads to an empty list instead of an error.
void TviewTemplate::btBuscarClick() {
  if (!_factoryClasse) return;
  const int escolhido = cxComboBusca_->currentIndex();
  if (escolhido < 0 || escolhido >= static_cast<int>(_BuscaCamposORM.size())) {
    avisar(this, kNenhumParametroBusca);
    Abort();
  }
  persistence::TConditionSQL condicao;
  condicao.campo = _BuscaCamposORM[escolhido].field;
  condicao.valor = Variant(cxLocalizar_->text().toStdString());
  condicao.tipo = btnTipo_->text() == "%" ? persistence::TOperatorSQL::like : persistence::TOperatorSQL::igual;
  const std::string chave = persistence::getCampoChave(*_factoryClasse);
  const persistence::TListaOrdem ordem = {{chave, persistence::TOrderBy::Asc}};
  // No row has two keys at once: the list of what a text finds when it can
  // find nothing.
  const persistence::TListaCondicoes nenhuma = {{chave, 0, persistence::TOperatorSQL::igual},
                                                {chave, 1, persistence::TOperatorSQL::igual}};
  if (!textoPodeAchar(_factoryClasse->classe(), condicao.campo, condicao.valor.toString(), condicao.tipo)) {
    // Still a real query: key = 0 and key = 1 together return no rows, yet the grid keeps its
    // columns and the counter shows 0.
    mostrarGrade(persistence::buscarObjeto(*_factoryClasse, nenhuma, ordem));
    return;
  }
  persistence::TResultORM achados;
  try {
    achados = persistence::buscarObjeto(*_factoryClasse, {condicao}, ordem);
  } catch (const persistence::EDatabaseError&) {
    // A text the column's type still refuses (a date that is no date) finds
    // nothing: the engine's own words are no answer for the user.
    achados = persistence::buscarObjeto(*_factoryClasse, nenhuma, ordem);
  }
  mostrarGrade(std::move(achados));
}

void TviewTemplate::btInsertClick() {
  if (!AClasse) Abort();
  if (!confirmar(this, kDesejaInserir)) Abort();
  // A new entity carries nothing over from the record handled before.
  _factoryClasse = AClasse->criar();
  mostrarFicha();
}

void TviewTemplate::btEditClick() {
  if (!AClasse) Abort();
  // Loading the row by key keeps the columns the page does not show.
  carregarLinhaAtual();
  mostrarFicha();
}

// Confirms, copies the form into the entity, checks the required fields, writes and returns to the
// list. A failure at any step leaves by exception before the page changes, so the user stays on
// the form with the typed values.
void TviewTemplate::btSalvarClick() {
  if (!_factoryClasse) Abort();
  if (!confirmar(this, kDesejaGravar)) Abort();
  // Must precede the required-field check, which examines the entity and not the controls.
  gerenciamentoFORM(this, *_factoryClasse, _lista, TInOut::envia);
  // A required field left empty is named as the page shows it.
  if (const QStringList vazios = camposObrigatoriosVazios(this, *_factoryClasse, _lista); !vazios.isEmpty()) {
    QStringList linhas;
    for (const QString& campo : vazios)
      linhas << QString::fromUtf8("Preencha o campo \"%1\": ele não pode ficar vazio.").arg(campo);
    avisar(this, linhas.join('\n'));
    Abort();
  }
  const QString chave = cxTextID_->text().trimmed();
  // The key box decides: empty or "0" is a new record and is inserted, while "15" updates an
  // existing one.
  if (chave.isEmpty() || chave == "0")
    _factoryClasse->_insertORM();
  else
    _factoryClasse->_update();
  cxPageControl1_->setCurrentIndex(0);
  atualizar();
}

// Nothing is written or reopened, so the list keeps its selected row; the typed values are
// overwritten the next time the form is filled.
void TviewTemplate::btCancelarClick() { cxPageControl1_->setCurrentIndex(0); }

void TviewTemplate::btDeletarClick() {
  persistence::TQuery* q = DSPrimario();
  if (!q || q->isEmpty()) Abort();
  if (!confirmar(this, kDesejaDeletar)) return;
  // _delete() works on the entity, which may still hold another record, so the selected row is
  // loaded first.
  carregarLinhaAtual();
  _factoryClasse->_delete();
  atualizar();
}

// Maps function keys to the buttons of the visible page, so F6 cannot delete while the form is
// open and F5 cannot save from the list.
void TviewTemplate::keyPressEvent(QKeyEvent* event) {
  QPushButton* alvo = nullptr;
  if (naListagem()) {
    switch (event->key()) {
      case Qt::Key_F2: alvo = btnInserir_; break;
      case Qt::Key_F3: alvo = btnAlterar_; break;
      case Qt::Key_F6: alvo = btnDeletar_; break;
      case Qt::Key_F12: alvo = btnSair_; break;
      default: break;
    }
  } else {
    switch (event->key()) {
      case Qt::Key_F5: alvo = btnGravar_; break;
      case Qt::Key_F8: alvo = btnCancelar_; break;
      default: break;
    }
  }
  if (alvo) {
    // A disabled button ignores its key.
    if (alvo->isEnabled()) alvo->click();
    return;
  }
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter presses the focused button; in any other control it moves on to the next one, as Tab
      // does.
      if (auto* botao = qobject_cast<QPushButton*>(focusWidget()))
        botao->click();
      else
        focusNextChild();
      return;
    case Qt::Key_Escape: return;  // only "Sair[F12]" leaves
    default: QDialog::keyPressEvent(event);
  }
}

}  // namespace talvora::app
