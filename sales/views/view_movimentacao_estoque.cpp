/*
 * Collects stock movements in a list and writes them together on confirmation. A product is found
 * through the completer or Enter, which sets FProduto; the quantity then becomes a pending record,
 * on Enter or when its field loses the focus, and goes to the controller. The controller answers
 * through a callback that rebuilds FTabela and the grid, so the screen never edits the list
 * itself. Confirming shows the report from FTabela and then has the controller save. The event
 * filter ties the steps together: entering the product field drops the choice, and leaving the
 * quantity field takes what was typed.
 */
#include "sales/views/view_movimentacao_estoque.h"

#include <algorithm>

#include <QAbstractProxyModel>
#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "persistence/query.h"
#include "platform/number_format.h"
#include "registry/controller_brivel.h"
#include "registry/model_usuario.h"
#include "sales/consultas_estoque.h"
#include "sales/views/acao_tela.h"
#include "sales/views/relatorios_estoque_caixa.h"
#include "ui/avisos_telas.h"
#include "ui/moldura_dialogo.h"

namespace talvora::sales {
namespace {

// The one slot for the controller, returned by reference so that the constructor can replace it.
// Each screen also keeps its own shared_ptr, so a later screen taking the slot does not destroy
// the controller an earlier one still uses.
std::shared_ptr<iControllerMovimentacaoEstoque>& controllerDaTela() {
  static std::shared_ptr<iControllerMovimentacaoEstoque> c;
  return c;
}

QLineEdit* campo(const char* nome, QWidget* pai, bool somenteLeitura = false) {
  auto* e = new QLineEdit(pai);
  e->setObjectName(nome);
  e->setReadOnly(somenteLeitura);
  return e;
}

// Column numbers of produtos_, in the order its rows are filled: PROD_ID, PROD_BARRAS, PROD_NOME.
// The completer's column and the lookups use the same numbers, so the order must change in both
// places together.
enum ColunaProduto { kCodigo, kBarras, kDescricao };

// The completer makes its popup as tall as the first row's size hint times the
// rows shown, but the header never makes a row shorter than its minimum section:
// with a hint below that minimum the last row would be cut.
class TabelaDaBusca : public QTableView {
 protected:
  int sizeHintForRow(int row) const override {
    return std::max(QTableView::sizeHintForRow(row), verticalHeader()->minimumSectionSize());
  }
};

}  // namespace

// Null until the first adjustment screen is created.
std::shared_ptr<iControllerMovimentacaoEstoque> controllerMovimentacaoEstoque() { return controllerDaTela(); }

TviewMovimentacaoEstoque::TviewMovimentacaoEstoque(QWidget* AOwner) : QDialog(AOwner) {
  setObjectName("viewMovimentacaoEstoque");
  controllerDaTela() = TControllerMovimentacaoEstoque::New();
  FController = controllerDaTela();
  FController->getEventListMovimentacao([this](const TListaMovimentacao& l) { atualizarLista(l); });
  FTabela.columns = {"PRODUTO", "DESCRICAO_PROD", "QTD_MOV", "NOME_TIPO", "motivo"};
  montarTela();
}

TviewMovimentacaoEstoque::~TviewMovimentacaoEstoque() {
  // The controller outlives the screen: it must not call back into it.
  FController->getEventListMovimentacao({});
}

// Closing the dialog does not destroy the object, so the callback is dropped here as well as in
// the destructor. Only the constructor registers it.
void TviewMovimentacaoEstoque::done(int r) {
  FController->getEventListMovimentacao({});
  QDialog::done(r);
}

void TviewMovimentacaoEstoque::montarTela() {
  QVBoxLayout* corpo = app::montarTelaComTitulo(this, "Ajuste de Estoque");

  // The products are read once, as the screen is built, and both the completer and the Enter
  // lookup work on this copy. Stock is left out of it: escolherProduto asks for it at each choice.
  produtos_ = new QStandardItemModel(0, 3, this);
  produtos_->setHorizontalHeaderLabels({"Código", "Código de Barras", "Descrição do Produto"});
  const auto lista = pesquisarProdutos(0, "").qryReturn;
  for (lista->first(); !lista->eof(); lista->next()) {
    QList<QStandardItem*> linha;
    for (const char* coluna : {"PROD_ID", "PROD_BARRAS", "PROD_NOME"})
      linha << new QStandardItem(QString::fromStdString(lista->fieldByName(coluna).asString()));
    produtos_->appendRow(linha);
  }

  auto* busca = new QHBoxLayout;
  auto* metodo = new QGroupBox("Método da busca", this);
  auto* lm = new QHBoxLayout(metodo);
  rbCodigo_ = new QRadioButton("Código", metodo);
  rbBarras_ = new QRadioButton("Barras", metodo);
  rbDescricao_ = new QRadioButton("Descricao", metodo);
  for (auto* rb : {rbCodigo_, rbBarras_, rbDescricao_}) {
    lm->addWidget(rb);
    // A change of method toggles two buttons, one off and one on; only the one switched on sets
    // the search.
    connect(rb, &QRadioButton::toggled, this, [this](bool marcado) {
      if (marcado) metodoBuscaEscolhido();
    });
  }
  busca->addWidget(metodo);
  auto* tipo = new QFormLayout;
  cbTipo_ = new QComboBox(this);
  cbTipo_->setObjectName("cbTipo");
  // The position in this list is the movement's ordinal: adicionarQuantidade turns currentIndex()
  // back into a type with movimentacaoDoOrdinal, so the items must not be sorted or filtered.
  for (const auto& t : textosMovimentacao()) cbTipo_->addItem(QString::fromStdString(t));
  tipo->addRow("Tipo da Movimentação", cbTipo_);
  busca->addLayout(tipo);
  corpo->addLayout(busca);

  auto* form = new QFormLayout;
  edProduto_ = campo("edProduto", this);
  edProduto_->setPlaceholderText("Produto");
  completer_ = new QCompleter(produtos_, this);
  completer_->setCaseSensitivity(Qt::CaseInsensitive);
  auto* popup = new TabelaDaBusca;
  // The completer sizes its popup by the rows' size hints alone: no header, rows
  // as tall as their hint, or the matches would not fit.
  popup->verticalHeader()->hide();
  popup->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  popup->horizontalHeader()->hide();
  popup->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  popup->horizontalHeader()->setStretchLastSection(true);
  popup->setShowGrid(false);
  popup->setFrameShape(QFrame::NoFrame);
  popup->setSelectionBehavior(QAbstractItemView::SelectRows);
  popup->setMinimumWidth(520);
  // The completer takes ownership of the popup, which is why it was created without a parent.
  completer_->setPopup(popup);
  edProduto_->setCompleter(completer_);
  connect(completer_, qOverload<const QModelIndex&>(&QCompleter::activated), this, [this](const QModelIndex& i) {
    // The index counts rows of the filtered matches, while FProduto counts rows of produtos_. If
    // the text matches source rows 4 and 9, the second match arrives as row 1 and must be mapped
    // back to 9.
    const auto* proxy = qobject_cast<const QAbstractProxyModel*>(i.model());
    escolherProduto(proxy ? proxy->mapToSource(i).row() : i.row());
  });
  // The lookup is in upper case, as the products are registered.
  connect(edProduto_, &QLineEdit::textEdited, this, [this](const QString& t) {
    // setText moves the cursor to the end, so its position is put back; otherwise a letter typed
    // in the middle would send the next one to the end. setText does not emit textEdited, so this
    // handler does not call itself.
    const int cursor = edProduto_->cursorPosition();
    edProduto_->setText(t.toUpper());
    edProduto_->setCursorPosition(cursor);
  });
  connect(edProduto_, &QLineEdit::returnPressed, this, [this] { buscarProduto(); });
  // eventFilter sees the focus changes of this field and of the quantity field; the other widgets
  // are not watched.
  edProduto_->installEventFilter(this);
  form->addRow("Produto", edProduto_);
  auto* linha = new QHBoxLayout;
  edDescricao_ = campo("edDescricao", this, true);
  edQtdAtual_ = campo("edQtdAtual", this, true);
  edQtdAtual_->setMaximumWidth(110);
  edQtdAtual_->setAlignment(Qt::AlignRight);
  linha->addWidget(edDescricao_, 1);
  linha->addWidget(new QLabel("Quantidade Atual", this));
  linha->addWidget(edQtdAtual_);
  form->addRow("Descrição do Produto", linha);
  edQuantidade_ = campo("edQuantidade", this);
  edQuantidade_->setMaximumWidth(110);
  edQuantidade_->setAlignment(Qt::AlignRight);
  connect(edQuantidade_, &QLineEdit::returnPressed, this, [this] { validarQuantidade(); });
  edQuantidade_->installEventFilter(this);
  form->addRow("Quantidade", edQuantidade_);
  edObservacao_ = campo("edObservacao", this);
  edObservacao_->setMaxLength(50);  // the movement's MOTIVO holds 50
  form->addRow("Observação", edObservacao_);
  corpo->addLayout(form);

  grade_ = new QTableWidget(0, 5, this);
  grade_->setObjectName("grdMovimentacao");
  grade_->setHorizontalHeaderLabels({"Código", "Descrição do Produto", "Quantidade", "Tipo da Movimentação", "Motivo"});
  grade_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grade_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grade_->verticalHeader()->hide();
  grade_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  grade_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  grade_->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Stretch);
  corpo->addWidget(grade_, 1);

  auto* botoes = new QHBoxLayout;
  botoes->addStretch();
  QPushButton* confirmar = app::novoBotao("Confirmar Movimentação", "btnConfirmar", this);
  // Enter belongs to the product and quantity fields, never to this button.
  confirmar->setAutoDefault(false);
  botoes->addWidget(confirmar);
  corpo->addLayout(botoes);
  connect(confirmar, &QPushButton::clicked, this, [this] { executarAcao([this] { confirmarMovimentacao(); }); });

  // Must come after the completer is created: checking the button fires toggled, and
  // metodoBuscaEscolhido sets the completer's column and filter at once.
  rbCodigo_->setChecked(true);
  resize(760, 520);
}

void TviewMovimentacaoEstoque::metodoBuscaEscolhido() {
  // The column set here is also the one buscarProduto searches and escolherProduto writes back to
  // the field. Codes and barcodes match from their start, descriptions anywhere: "COLA" finds
  // "REFRI COLA" by description, but "78" finds only barcodes that begin with 78.
  const int coluna = rbBarras_->isChecked() ? kBarras : rbDescricao_->isChecked() ? kDescricao : kCodigo;
  completer_->setCompletionColumn(coluna);
  completer_->setFilterMode(coluna == kDescricao ? Qt::MatchContains : Qt::MatchStartsWith);
}

// Enter in the product field: the row whose column of the search method holds
// the text, an exact match before one that only contains it.
void TviewMovimentacaoEstoque::buscarProduto() {
  const QString texto = edProduto_->text().trimmed();
  if (texto.isEmpty()) return;
  const int coluna = completer_->completionColumn();
  int achado = -1;
  // The loop stops at the first hit, so of two products with equal text the earlier row is chosen.
  for (int r = 0; r < produtos_->rowCount() && achado < 0; ++r)
    if (produtos_->item(r, coluna)->text().compare(texto, Qt::CaseInsensitive) == 0) achado = r;
  // A partial match is accepted for descriptions only; with codes, "1" could otherwise select
  // product 10. The loop does not run when the exact search has already found a row, and if
  // nothing matches, the choice and the focus stay as they are.
  if (coluna == kDescricao)
    for (int r = 0; r < produtos_->rowCount() && achado < 0; ++r)
      if (produtos_->item(r, coluna)->text().contains(texto, Qt::CaseInsensitive)) achado = r;
  if (achado >= 0) escolherProduto(achado);
}

// Expects a row of produtos_, not of the popup. The row is recorded before the focus moves to the
// quantity, because both ways of accepting a quantity need FProduto to be 0 or more.
void TviewMovimentacaoEstoque::escolherProduto(int linha) {
  FProduto = linha;
  const int produto = produtos_->item(linha, kCodigo)->text().toInt();
  edProduto_->setText(produtos_->item(linha, completer_->completionColumn())->text());
  edDescricao_->setText(produtos_->item(linha, kDescricao)->text());
  edQtdAtual_->setText(QString::number(getEstoqueProduto(produto)));
  edQuantidade_->setFocus(Qt::OtherFocusReason);
}

void TviewMovimentacaoEstoque::validarQuantidade() {
  if (FProduto < 0) return;
  adicionarQuantidade();
  // Moving the focus sends the quantity field a FocusOut, but adicionarQuantidade has already
  // emptied it, so the filter does not add the movement a second time. The product field's FocusIn
  // then resets FProduto to -1 for the next product.
  edProduto_->setFocus(Qt::OtherFocusReason);
}

// Needs a chosen product; both callers check FProduto first. The quantity is stored as typed,
// without a sign for the direction, which TipoMov carries. Text that is not a number becomes 0.
// The record's ownership passes to the controller.
void TviewMovimentacaoEstoque::adicionarQuantidade() {
  auto pendente = std::make_unique<TRecMovEstoque>();
  pendente->Produto = produtos_->item(FProduto, kCodigo)->text().toInt();
  pendente->descricaoProduto = produtos_->item(FProduto, kDescricao)->text().toStdString();
  pendente->QtdMovimentada = StrToFloatDef(edQuantidade_->text().trimmed().toStdString(), 0);
  pendente->TipoMov = movimentacaoDoOrdinal(cbTipo_->currentIndex());
  pendente->observacao = edObservacao_->text().toStdString();
  // Taken: leaving the field from here on adds nothing more.
  limparQuantidade();
  FController->adicionarEstoque(std::move(pendente));
}

void TviewMovimentacaoEstoque::limparQuantidade() {
  edDescricao_->clear();
  edQuantidade_->clear();
  edQtdAtual_->clear();
}

bool TviewMovimentacaoEstoque::eventFilter(QObject* alvo, QEvent* evento) {
  // Each entry into the product field starts a new choice: the old text goes, and with it the row
  // a quantity would be booked on.
  if (alvo == edProduto_ && evento->type() == QEvent::FocusIn) {
    edProduto_->clear();
    FProduto = -1;
  } else if (alvo == edQuantidade_ && evento->type() == QEvent::FocusOut) {
    const Qt::FocusReason razao = static_cast<QFocusEvent*>(evento)->reason();
    // A message box or another program only borrows the focus: the field
    // keeps what was typed.
    if (razao == Qt::ActiveWindowFocusReason || razao == Qt::PopupFocusReason) return QDialog::eventFilter(alvo, evento);
    // A typed quantity counts wherever the focus goes next (the observation,
    // the grid, a button, the product), as Enter would.
    if (FProduto >= 0 && !edQuantidade_->text().trimmed().isEmpty()) adicionarQuantidade();
    // Also runs when nothing was typed, so the description and stock of a product left without a
    // quantity do not stay on show.
    limparQuantidade();
    // Back to the product for the next one; a click elsewhere (the observation,
    // the grid, a button) keeps where the user clicked.
    if (razao != Qt::MouseFocusReason && isVisible())
      edProduto_->setFocus(Qt::OtherFocusReason);
  }
  return QDialog::eventFilter(alvo, evento);
}

// Rebuilds the table and the grid from the whole list at each call. The values follow the order of
// FTabela.columns and of the grid's headers. The reason is read from the observation field at this
// moment and is the same on every row.
void TviewMovimentacaoEstoque::atualizarLista(const TListaMovimentacao& lista) {
  FTabela.rows.clear();
  const std::string motivo = edObservacao_->text().toStdString();
  for (const auto& p : lista) {
    // The list holds quantities without direction; the sign is given here. A quantity of 3 stays 3
    // for an entry and becomes -3 for any other type.
    const double qtd = isEntrada(p->TipoMov) ? p->QtdMovimentada : -p->QtdMovimentada;
    FTabela.rows.push_back({Variant(p->Produto), Variant(p->descricaoProduto), Variant(qtd),
                            Variant(textoMovimentacao(p->TipoMov)), Variant(motivo)});
  }
  grade_->setRowCount(static_cast<int>(FTabela.rows.size()));
  for (int r = 0; r < grade_->rowCount(); ++r) {
    const auto& linha = FTabela.rows[static_cast<size_t>(r)];
    for (int c = 0; c < 5; ++c) {
      // Only the grid's text is formatted; FTabela keeps the number itself, which is what the
      // report receives.
      const QString texto = c == 2 ? QString::fromStdString(FormatFloat("#,##0.00", linha[2].toDouble()))
                                   : QString::fromStdString(linha[static_cast<size_t>(c)].toString());
      auto* item = new QTableWidgetItem(texto);
      if (c == 2) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      grade_->setItem(r, c, item);
    }
  }
}

void TviewMovimentacaoEstoque::confirmarMovimentacao() {
  if (FTabela.rows.empty()) return;
  if (!app::confirmar(this, "Deseja efetuar a alteração no estoque?")) return;
  // A missing template stops here, before anything is written.
  const report::Report layout = carregarModeloRelatorio("movimentacaoEstoque.fr3");
  // The report comes before the save, so an exception thrown while showing it leaves the stock
  // unwritten.
  mostrarRelatorio(layout, {{"frxDBDataset1", FTabela}}, "Movimentação de Estoque");
  const auto usuario = app::TControllerBrivel::GetInstance().getUsuario();
  // With no user logged in, the movement is saved under user 0. The observation is read here, so
  // its field may be cleared only afterwards.
  FController->salvarMovimentacaoEstoque(usuario ? usuario->USU_ID : 0, edObservacao_->text().toStdString());
  app::avisar(this, "Movimentação efetuada com sucesso!");
  edDescricao_->clear();
  edObservacao_->clear();
  edProduto_->clear();
  edQuantidade_->clear();
  // The fields no longer show a product, so none may stay chosen; otherwise the next quantity
  // typed would be booked on the previous one.
  FProduto = -1;
}

}  // namespace talvora::sales
