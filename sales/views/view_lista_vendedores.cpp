/*
 * Shows the sellers in a grid and hands back the one picked by double click or Enter. The choice
 * travels through a function-local static shared by every instance: the constructor clears it,
 * escolher fills it and getModelVendedor reads it. selecionarVendedor runs these steps in order
 * and gives an empty optional when the dialog is closed without a pick. A result must therefore be
 * read before another such dialog is built.
 */
#include "sales/views/view_lista_vendedores.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "persistence/query.h"
#include "sales/views/acao_tela.h"
#include "ui/modelo_grade.h"

namespace talvora::sales {

namespace {

// Lives outside the dialog, so the choice can still be read once the dialog is gone.
std::optional<app::TModelVendedor>& escolhido() {
  static std::optional<app::TModelVendedor> vendedor;
  return vendedor;
}

}  // namespace

TviewListaVendedores::TviewListaVendedores(QWidget* AOwner) : QDialog(AOwner) {
  // Without this, closing with the X would return the seller picked the time before.
  escolhido().reset();
  setObjectName("viewListaVendedores");
  setWindowTitle("Selecione o atendente ");
  resize(520, 420);
  auto* col = new QVBoxLayout(this);
  auto* topo = new QHBoxLayout;
  auto* titulo = new QLabel("Selecione o atendente ", this);
  titulo->setStyleSheet("font-size: 16px; font-weight: bold;");
  topo->addWidget(titulo, 1);
  auto* sair = new QPushButton("X", this);
  sair->setObjectName("btnSair");
  sair->setAutoDefault(false);
  sair->setFocusPolicy(Qt::NoFocus);
  sair->setFixedSize(32, 28);
  connect(sair, &QPushButton::clicked, this, &QDialog::reject);
  topo->addWidget(sair);
  col->addLayout(topo);
  grade_ = new QTableView(this);
  grade_->setObjectName("gridVendedores");
  grade_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grade_->setSelectionMode(QAbstractItemView::SingleSelection);
  grade_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grade_->horizontalHeader()->setStretchLastSection(true);
  grade_->verticalHeader()->hide();
  modelo_ = new app::TModeloGrade(this);
  auto lista = app::TModelVendedor::getListaVendedores().qryReturn;
  for (int i = 0; i < lista->fieldCount(); ++i) {
    auto& f = lista->field(i);
    // The other fields stay in the query and are only kept out of the grid.
    f.setVisible(f.fieldName() == "VENDEDOR_ID" || f.fieldName() == "VENDEDOR_NOME");
  }
  if (auto* f = lista->findField("VENDEDOR_ID")) f->setDisplayLabel("Código");
  if (auto* f = lista->findField("VENDEDOR_NOME")) f->setDisplayLabel("Nome do Vendedor");
  modelo_->setQuery(lista);
  grade_->setModel(modelo_);
  // Preselects the first seller, so Enter alone is enough to choose.
  if (modelo_->rowCount() > 0) grade_->selectRow(0);
  grade_->installEventFilter(this);
  connect(grade_, &QTableView::doubleClicked, this, [this] { executarAcao([this] { escolher(); }); });
  col->addWidget(grade_, 1);
  // A shop that registered no waiter reads where they come from, and that
  // the order goes without one.
  if (modelo_->rowCount() == 0) {
    auto* vazio = new QLabel(QString::fromUtf8(kSemAtendentes), this);
    vazio->setObjectName("lblSemAtendentes");
    vazio->setWordWrap(true);
    vazio->setStyleSheet("font-size: 14px; color: #b03020;");
    col->addWidget(vazio);
  }
}

// Returns a copy, which later dialogs do not touch.
std::optional<app::TModelVendedor> TviewListaVendedores::getModelVendedor() { return escolhido(); }

void TviewListaVendedores::escolher() {
  auto* q = modelo_->query().get();
  if (!q || q->isEmpty()) return;
  const QModelIndex atual = grade_->currentIndex();
  // Moves the query to the grid's row before the id is read; with no current row, the first seller
  // counts as chosen.
  q->moveTo(atual.isValid() ? atual.row() : 0);
  // Built before accept(), so if loading the seller throws, the dialog is not accepted and the
  // choice stays empty.
  escolhido().emplace(q->fieldByName("VENDEDOR_ID").asInteger());
  accept();
}

// Handles Enter only when it comes from the grid, and consumes it so the dialog does not act on it
// too.
bool TviewListaVendedores::eventFilter(QObject* alvo, QEvent* evento) {
  if (alvo == grade_ && evento->type() == QEvent::KeyPress) {
    const int tecla = static_cast<QKeyEvent*>(evento)->key();
    if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
      executarAcao([this] { escolher(); });
      return true;
    }
  }
  return QDialog::eventFilter(alvo, evento);
}

void TviewListaVendedores::showEvent(QShowEvent* evento) {
  QDialog::showEvent(evento);
  // Puts the keyboard on the grid from the start, where the event filter waits for Enter.
  grade_->setFocus();
}

std::optional<app::TModelVendedor> selecionarVendedor(QWidget* AOwner) {
  TviewListaVendedores tela(AOwner);
  // The result code is not needed: an empty optional already says that nobody was chosen.
  tela.exec();
  return TviewListaVendedores::getModelVendedor();
}

}  // namespace talvora::sales
