/*
 * Builds the window around a grid of notes and turns each button press into a controller call for
 * the grid's current row. Data comes back through two callbacks given to the controller: one swaps
 * the query behind the grid, the other opens the editing form on a record. Button actions run
 * inside executar, which stops exceptions at the slot; sending, cancelling and printing also pass
 * through operacaoFiscal, which bars a second run while one is active. The colour model, idAtual,
 * statusAtual and chaveAtual read the query by field name, so they do not depend on which columns
 * are visible.
 */
#include "fiscal/issue/views/view_nota_fiscal_eletronica.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "fiscal/issue/controller_nota_fiscal_eletronica.h"
#include "fiscal/issue/model_cfop.h"
#include "fiscal/issue/model_nota_fiscal.h"
#include "fiscal/issue/views/view_ficha_nfe.h"
#include "persistence/query.h"
#include "platform/errors.h"
#include "platform/number_format.h"
#include "platform/show_message.h"
#include "ui/avisos_telas.h"
#include "ui/modelo_grade.h"

namespace talvora::fiscal {

namespace {

// The value of `campo` on row `linha`, null when the query lacks the field.
persistence::DbValue valorNaLinha(const persistence::TQuery& q, int linha, std::string_view campo) {
  for (int i = 0; i < q.fieldCount(); ++i)
    if (q.field(i).fieldName() == campo) return q.valueAt(linha, i);
  return {};
}

// Null and a missing field both read as 0, which idAtual hands on as "no record".
int inteiroNaLinha(const persistence::TQuery& q, int linha, std::string_view campo) {
  const persistence::DbValue v = valorNaLinha(q, linha, campo);
  return persistence::isNull(v) ? 0 : static_cast<int>(persistence::valueAsInteger(v));
}

}  // namespace

// The NF-e grid: each row's text in the colour of its state.
class ModeloNotas : public app::TModeloGrade {
 public:
  using TModeloGrade::TModeloGrade;
  // Only two roles are handled here: the display text of masked integer columns and the text
  // colour. Everything else, including the display of a null or unmasked value, falls through to
  // the base model.
  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::DisplayRole && query() && index.isValid()) {
      // The number's mask pads it with zeros, as the printed documents show
      // it; the query keeps the masks of decimal columns only.
      const persistence::TField* f = campoDaColuna(index.column());
      const std::string mascara = f ? mascaraInteira(f->fieldName()) : std::string();
      if (!mascara.empty()) {
        const persistence::DbValue v = valorNaLinha(*query(), index.row(), f->fieldName());
        if (!persistence::isNull(v))
          return QString::fromStdString(FormatFloat(mascara, static_cast<double>(persistence::valueAsInteger(v))));
      }
    }
    if (role != Qt::ForegroundRole || !query() || !index.isValid()) return TModeloGrade::data(index, role);
    // The state is taken from the row, not from the cell being painted, so every column of a row
    // gets the same colour.
    const int valor = inteiroNaLinha(*query(), index.row(), "NFE_STATUS");
    if (notaAutorizada(valor)) return QBrush(Qt::darkGreen);
    if (notaCancelada(valor)) return QBrush(Qt::blue);
    // Red is the remainder: any state that is neither authorised nor cancelled, with a null state
    // judged as 0.
    return QBrush(Qt::red);
  }

 private:
  // Looks the mask up in the model class's property list, by field name. An empty result means "no
  // mask" to data(), and covers unknown fields, properties that are not integers and those without
  // info.
  static std::string mascaraInteira(const std::string& campo) {
    for (const persistence::TPropriedade& p : TModelNotaFiscalEletonica::Classe().propriedades())
      if (p.nome == campo && p.tipo == persistence::TTipoPropriedade::Integer && p.info) return p.info->Mask;
    return {};
  }
  // Grid columns count visible fields only, so hidden ones must not advance the counter. With
  // fields A, hidden B and C, column 1 is C: A moves the counter to 1, B is skipped by the short
  // circuit, C matches. The caller must have checked that there is a query.
  const persistence::TField* campoDaColuna(int coluna) const {
    for (int i = 0, visivel = 0; i < query()->fieldCount(); ++i)
      if (query()->field(i).visible() && visivel++ == coluna) return &query()->field(i);
    return nullptr;
  }
};

namespace {

QPushButton* botaoLista(const QString& texto, const char* nome, QWidget* pai) {
  auto* b = new QPushButton(texto, pai);
  b->setObjectName(nome);
  // A push button inside a QDialog is auto-default unless told otherwise, and Enter could then
  // press it.
  b->setAutoDefault(false);
  b->setMinimumHeight(40);
  return b;
}

// Swallows the user's input that reached the screen while it was busy.
class DescartarEntradas : public QObject {
 protected:
  // Returning true stops the event before its target sees it. Painting, timers and the rest pass,
  // so the screen can still redraw while the queue is drained.
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::TouchBegin:
      case QEvent::TouchEnd:
      case QEvent::Wheel: return true;
      default: return false;
    }
  }
};

}  // namespace

TviewNotaFiscalEletronica2_0::TviewNotaFiscalEletronica2_0(QWidget* AOwner) : QDialog(AOwner) {
  setObjectName("viewNotaFiscalEletronica2_0");
  setWindowTitle("Nota Fiscal Eletrônica");
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  auto* raiz = new QVBoxLayout(this);
  raiz->setContentsMargins(0, 0, 0, 0);
  raiz->setSpacing(0);

  auto* barra = new QFrame(this);
  barra->setObjectName("pnlTitulo");
  barra->setStyleSheet("#pnlTitulo { background: #1f3b57; } #pnlTitulo QLabel { color: white; font-size: 18px; }");
  auto* linhaTitulo = new QHBoxLayout(barra);
  auto* titulo = new QLabel("Nota Fiscal Eletrônica", barra);
  titulo->setObjectName("lblTitulo");
  auto* fechar = new QPushButton(QString::fromUtf8("✖"), barra);
  fechar->setObjectName("imgFechar");
  fechar->setFlat(true);
  fechar->setStyleSheet("color: white; font-size: 18px;");
  fechar->setFixedSize(40, 34);
  // The explicit this-> is needed because the local button has the same name as the method and
  // would hide it.
  connect(fechar, &QPushButton::clicked, this, [this] { executar([this] { this->fechar(); }); });
  linhaTitulo->addWidget(titulo, 1);
  linhaTitulo->addWidget(fechar);
  raiz->addWidget(barra);

  auto* abas = new QTabWidget(this);
  abas->setObjectName("pgNFe");
  auto* pagina = new QWidget(abas);
  pagina->setObjectName("tabListagem");
  auto* col = new QVBoxLayout(pagina);
  auto* acoes = new QHBoxLayout;
  auto* nova = botaoLista("Nova(NFe)", "btnNova", pagina);
  auto* editar = botaoLista("Editar(NFe)", "btnEditar", pagina);
  auto* filtro = botaoLista("Abrir Filtro", "btnFiltro", pagina);
  filtro->setEnabled(false);
  auto* cancelar = botaoLista("Cancelar(NFe)", "btnCancelar", pagina);
  auto* imprimir = botaoLista("Imprimir DANFE", "btnImprimir", pagina);
  auto* transmitir = botaoLista("Transmitir (NFe)", "btnTransmitir", pagina);
  for (auto* b : {nova, editar, filtro, cancelar, imprimir, transmitir}) acoes->addWidget(b);
  acoes->addStretch();
  col->addLayout(acoes);
  grade_ = new QTableView(pagina);
  grade_->setObjectName("gridNFe");
  // The grid is the model's parent, so Qt deletes the two together.
  modelo_ = new ModeloNotas(grade_);
  grade_->setModel(modelo_);
  grade_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grade_->setSelectionMode(QAbstractItemView::SingleSelection);
  // With in-place editing off, a double click is free to open the record's form.
  grade_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grade_->verticalHeader()->hide();
  grade_->horizontalHeader()->setStretchLastSection(true);
  col->addWidget(grade_, 1);
  abas->addTab(pagina, "Listagem de NFe");
  raiz->addWidget(abas, 1);

  connect(nova, &QPushButton::clicked, this, [this] { executar([this] { controller_->NovaNFe(); }); });
  connect(editar, &QPushButton::clicked, this, [this] {
    executar([this] {
      // No current row gives 0, and the press is then ignored.
      if (idAtual() > 0) controller_->editarNFe(idAtual());
    });
  });
  // A double click presses the edit button, so both ways in share one path and its error handling.
  connect(grade_, &QTableView::doubleClicked, editar, &QPushButton::click);
  connect(cancelar, &QPushButton::clicked, this,
          [this] { operacaoFiscal([this] { controller_->cancelarNFe(this, idAtual()); }); });
  connect(transmitir, &QPushButton::clicked, this,
          [this] { operacaoFiscal([this] { controller_->enviarNFe(this, idAtual()); }); });
  connect(imprimir, &QPushButton::clicked, this, [this] { operacaoFiscal([this] { imprimirDANFE(); }); });

  // The callbacks use grade_ and modelo_, so the controller is created only after both exist.
  controller_ = TControllerNotaFiscalEletronica::New(
      [this](const std::shared_ptr<persistence::TQuery>& q) {
        // The row must be read before setQuery, since replacing the rows can lose the current
        // index. It is then clamped: from row 9, a new result of 5 rows selects row 4. An empty
        // result selects nothing.
        const int linha = grade_->currentIndex().isValid() ? grade_->currentIndex().row() : 0;
        modelo_->setQuery(q);
        if (modelo_->rowCount() > 0) grade_->selectRow(std::min(linha, modelo_->rowCount() - 1));
      },
      [this](iControllerNotaFiscalEletronica& c, const TRecordNFe& r) { abrirFicha(c, r); });
  controller_->readNFe();
  cfop_ = listarCFOP().qryReturn;
  setWindowState(Qt::WindowMaximized);
}

TviewNotaFiscalEletronica2_0::~TviewNotaFiscalEletronica2_0() = default;

// The row is checked against the query as well as the index, so a stale index beyond the last
// record gives 0 instead of a read out of range.
int TviewNotaFiscalEletronica2_0::idAtual() const {
  const persistence::TQuery* q = modelo_->query().get();
  const QModelIndex atual = grade_->currentIndex();
  if (!q || !atual.isValid() || atual.row() >= q->recordCount()) return 0;
  return inteiroNaLinha(*q, atual.row(), "ID");
}

int TviewNotaFiscalEletronica2_0::statusAtual() const {
  const persistence::TQuery* q = modelo_->query().get();
  const QModelIndex atual = grade_->currentIndex();
  if (!q || !atual.isValid() || atual.row() >= q->recordCount()) return 0;
  return inteiroNaLinha(*q, atual.row(), "NFE_STATUS");
}

std::string TviewNotaFiscalEletronica2_0::chaveAtual() const {
  const persistence::TQuery* q = modelo_->query().get();
  const QModelIndex atual = grade_->currentIndex();
  if (!q || !atual.isValid() || atual.row() >= q->recordCount()) return {};
  const persistence::DbValue v = valorNaLinha(*q, atual.row(), "NFE_CHAVE");
  // A note without a key yet gives an empty string, the same answer as no row at all.
  return persistence::isNull(v) ? std::string() : persistence::valueAsString(v, persistence::TFieldType::ftString);
}

// The items are refreshed before the record is loaded into the form. The form lives on the stack
// and exec() blocks, so the references to the controller and the record need to last only until it
// closes.
void TviewNotaFiscalEletronica2_0::abrirFicha(iControllerNotaFiscalEletronica& c, const TRecordNFe& r) {
  TviewFichaNFE ficha(nullptr, c);
  c.atualizarItens();
  ficha.importaRecord(r);
  ficha.exec();
}

// Exceptions must not travel up into Qt's event loop, so slots run their work through here. EAbort
// is caught first and stays silent; the second handler would show a message.
void TviewNotaFiscalEletronica2_0::executar(const std::function<void()>& acao) {
  try {
    acao();
  } catch (const EAbort&) {
    // The action's message, if any, has been shown.
  } catch (const std::exception& e) {
    ShowMessage(e.what());
  }
}

void TviewNotaFiscalEletronica2_0::operacaoFiscal(const std::function<void()>& acao) {
  // An action that processes events can bring control back here before it ends; the flag turns
  // that nested call away.
  if (emOperacao_) return;
  emOperacao_ = true;
  setEnabled(false);
  // executar absorbs the action's exceptions, so the lines that drain the queue and enable the
  // window again are still reached after a failure.
  executar(acao);
  // What was clicked or typed while the call held the screen is delivered now,
  // into the filter, so that no second send or cancellation follows the first.
  DescartarEntradas filtro;
  // The filter sits on the application, not on this dialog, so input aimed at other windows is
  // dropped too.
  qApp->installEventFilter(&filtro);
  QCoreApplication::processEvents();
  qApp->removeEventFilter(&filtro);
  // Enabling comes after the queue is drained and the filter removed; done earlier, the waiting
  // clicks would reach live buttons.
  setEnabled(true);
  emOperacao_ = false;
}

void TviewNotaFiscalEletronica2_0::imprimirDANFE() {
  if (!notaAutorizada(statusAtual())) {
    app::avisar(this, "Nota não está autorizada!");
    // Abort leaves through executar's silent handler, so the user sees only the notice above and
    // the print call is not reached.
    Abort();
  }
  controller_->imprimirNFe(chaveAtual());
}

// Declining the question leaves the window open; accept() ends the dialog with the accepted
// result.
void TviewNotaFiscalEletronica2_0::fechar() {
  if (app::confirmar(this, "Deseja sair da Nota Fiscal Eletrônica?")) accept();
}

}  // namespace talvora::fiscal
