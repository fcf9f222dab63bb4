/*
 * Edits the product groups and, on an extra page of the same stack, the observations linked to a
 * group. The name and order travel through _lista, while the printer combo is copied by hand on
 * edit and save. abrirObservacoes loads the group of the current grid row into grupoObs_, and
 * adding, removing and reloading links work on that object, not on _factoryClasse. It must
 * therefore run before the other two, which abort without a group.
 */
#include "app/view_grupos.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "persistence/facade.h"
#include "persistence/query.h"
#include "platform/errors.h"
#include "registry/model_catalogo.h"

namespace talvora::app {

TviewGrupos::TviewGrupos(QWidget* AOwner, const persistence::TClassTabela* Classe) : TviewTemplate(AOwner, Classe) {
  setObjectName("viewGrupos");
  setTitulo("Cadastro de Grupos");
  // The widgets named here are created further down; the link between them is the object name, so
  // the second name must equal the one given to setObjectName.
  _lista.push_back(std::make_unique<TMyLiveBind>("GRP_ID", "cxTextID", TEnumVar::tvString));
  _lista.push_back(std::make_unique<TMyLiveBind>("GRP_NOME", "GRP_NOME", TEnumVar::tvString));
  _lista.push_back(std::make_unique<TMyLiveBind>("GRP_ORDENACAO", "GRP_ORDENACAO", TEnumVar::tvString));
  auto* nome = new QLineEdit(this);
  nome->setObjectName("GRP_NOME");
  auto* ordem = new QLineEdit(this);
  ordem->setObjectName("GRP_ORDENACAO");
  ordem->setMaximumWidth(120);
  cbImpressora_ = new QComboBox(this);
  cbImpressora_->setObjectName("cbImpressora");
  cbImpressora_->setMinimumWidth(250);
  ficha()->addRow("Nome do Grupo", nome);
  ficha()->addRow("Ordem", ordem);
  ficha()->addRow("Impressora", cbImpressora_);

  paginaObs_ = new QWidget(this);
  paginaObs_->setObjectName("tabObservacoes");
  auto* col = new QVBoxLayout(paginaObs_);
  // The trailing space is kept because abrirObservacoes sets this same text with the group's name
  // after it.
  auto* titulo = new QLabel(QString::fromUtf8("Observações do Grupo "), paginaObs_);
  titulo->setObjectName("lblGrupoObs");
  titulo->setStyleSheet("font-size: 16px; font-weight: bold;");
  col->addWidget(titulo);
  auto* escolha = new QHBoxLayout;
  escolha->addWidget(new QLabel(QString::fromUtf8("Selecione uma observação :"), paginaObs_));
  cbObservacao_ = new QComboBox(paginaObs_);
  cbObservacao_->setObjectName("cbObservacao");
  cbObservacao_->setMinimumWidth(250);
  escolha->addWidget(cbObservacao_);
  auto* adicionar = new QPushButton("Adicionar", paginaObs_);
  adicionar->setObjectName("btnAdicionarObs");
  adicionar->setAutoDefault(false);
  connect(adicionar, &QPushButton::clicked, this, [this] { executar([this] { adicionarObservacao(); }); });
  escolha->addWidget(adicionar);
  auto* voltar = new QPushButton("Voltar", paginaObs_);
  voltar->setObjectName("btnVoltarObs");
  voltar->setAutoDefault(false);
  escolha->addStretch();
  escolha->addWidget(voltar);
  col->addLayout(escolha);
  // Column 0 holds the delete mark and, as hidden data, the link's ID; column 1 holds the text.
  // The double-click handler and removerObservacao depend on that order.
  links_ = new QTableWidget(0, 2, paginaObs_);
  links_->setObjectName("gridObservacoes");
  links_->setHorizontalHeaderLabels({QString::fromUtf8("Excluir"), QString::fromUtf8("Observação")});
  links_->horizontalHeader()->setStretchLastSection(true);
  links_->verticalHeader()->hide();
  // Cells would otherwise open for editing on a double click, the gesture that deletes a link
  // here.
  links_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  links_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // A double click on the delete column removes that link.
  connect(links_, &QTableWidget::cellDoubleClicked, this, [this](int linha, int coluna) {
    if (coluna == 0) executar([this, linha] { removerObservacao(linha); });
  });
  col->addWidget(links_, 1);

  // The page goes to the end of the template's stack, so the existing page indexes do not shift
  // and "Voltar" can return to index 0.
  auto* paginas = findChild<QStackedWidget*>("cxPageControl1");
  if (paginas) {
    paginas->addWidget(paginaObs_);
    connect(voltar, &QPushButton::clicked, this, [paginas] { paginas->setCurrentIndex(0); });
  }
  auto* obs = new QPushButton(QString::fromUtf8("Observações"), this);
  obs->setObjectName("btnObservacoes");
  obs->setAutoDefault(false);
  obs->setMinimumHeight(34);
  connect(obs, &QPushButton::clicked, this, [this] { executar([this] { abrirObservacoes(); }); });
  // Position 2 puts the button third in the listing's layout, after the two items at 0 and 1. If
  // the page or its box layout is not found, the button is left out of that layout.
  if (auto* listagem = findChild<QWidget*>("tabListagem"))
    if (auto* l = qobject_cast<QVBoxLayout*>(listagem->layout())) l->insertWidget(2, obs, 0, Qt::AlignLeft);

  if (AClasse) {
    persistence::TResultORM r = persistence::buscarTodos(TModelImpressoras::Classe());
    for (r.qryReturn->first(); !r.qryReturn->eof(); r.qryReturn->next())
      cbImpressora_->addItem(QString::fromStdString(r.qryReturn->fieldByName("IMP_NOME").asString()),
                             r.qryReturn->fieldByName("IMP_ID").asInteger());
    cbImpressora_->setCurrentIndex(-1);
  }
}

// Defined here because the header only forward-declares TModelGrupos, and unique_ptr needs the
// complete type to delete it.
TviewGrupos::~TviewGrupos() = default;

void TviewGrupos::btEditClick() {
  TviewTemplate::btEditClick();
  auto* g = dynamic_cast<TModelGrupos*>(_factoryClasse.get());
  // The combo shows no choice for a missing record, for a stored 0 and for an ID not in the list.
  // A printer with ID 7 in third place gives index 2.
  cbImpressora_->setCurrentIndex(g && g->GRP_IMPRESSORA_PK >= 1 ? cbImpressora_->findData(g->GRP_IMPRESSORA_PK) : -1);
}

void TviewGrupos::btSalvarClick() {
  auto* g = dynamic_cast<TModelGrupos*>(_factoryClasse.get());
  if (!g) Abort();
  // No choice is stored as 0, which btEditClick turns back into an empty combo.
  g->GRP_IMPRESSORA_PK = cbImpressora_->currentIndex() >= 0 ? cbImpressora_->currentData().toInt() : 0;
  TviewTemplate::btSalvarClick();
}

// The group is read by its ID into an object of its own, so the page does not need the group to be
// open for editing. Without a query or a current row there is nothing to show and the method
// aborts.
void TviewGrupos::abrirObservacoes() {
  persistence::TQuery* q = DSPrimario();
  if (!q || q->isEmpty()) Abort();
  grupoObs_ = std::make_unique<TModelGrupos>(q->fieldByName("GRP_ID").asInteger());
  if (auto* t = paginaObs_->findChild<QLabel*>("lblGrupoObs"))
    t->setText(QString::fromUtf8("Observações do Grupo ") + QString::fromStdString(grupoObs_->GRP_NOME));
  // The page can be opened many times; without this clear the observations would be listed again
  // on each visit.
  cbObservacao_->clear();
  persistence::TResultORM r = persistence::buscarTodos(TModelObservacoes::Classe());
  for (r.qryReturn->first(); !r.qryReturn->eof(); r.qryReturn->next())
    cbObservacao_->addItem(QString::fromStdString(r.qryReturn->fieldByName("OBS_NOME").asString()),
                           r.qryReturn->fieldByName("OBS_ID").asInteger());
  cbObservacao_->setCurrentIndex(-1);
  // Needs grupoObs_ already set, as it filters by that group's ID.
  carregarLinks();
  if (auto* paginas = findChild<QStackedWidget*>("cxPageControl1")) paginas->setCurrentWidget(paginaObs_);
}

// Rebuilds the whole grid from the database, so rows and link IDs agree after each change. The
// left join keeps a link whose observation is gone: it appears with an empty name and can still be
// deleted.
void TviewGrupos::carregarLinks() {
  links_->setRowCount(0);
  if (!grupoObs_) return;
  persistence::TResultORM r = persistence::consultarSQL(
      "select L.GRP_OBS_ID, O.OBS_NOME from GRUPOS_OBSERV L left join OBSERVACOES O on O.OBS_ID = L.GRP_PK_OBS "
      "where L.GRP_PK_ID = " +
      std::to_string(grupoObs_->GRP_ID) + " order by L.GRP_OBS_ID");
  persistence::TQuery& q = *r.qryReturn;
  for (q.first(); !q.eof(); q.next()) {
    const int linha = links_->rowCount();
    links_->insertRow(linha);
    auto* excluir = new QTableWidgetItem(QString::fromUtf8("✖"));
    // The ID kept is that of the link row, GRP_OBS_ID, not that of the observation;
    // removerObservacao passes it to delObservacao.
    excluir->setData(Qt::UserRole, q.fieldByName("GRP_OBS_ID").asInteger());
    links_->setItem(linha, 0, excluir);
    // Only the display is cut: a name of 60 characters shows its first 50.
    links_->setItem(linha, 1,
                    new QTableWidgetItem(QString::fromStdString(q.fieldByName("OBS_NOME").asString()).left(50)));
  }
}

void TviewGrupos::adicionarObservacao() {
  if (!grupoObs_ || cbObservacao_->currentIndex() < 0) Abort();
  grupoObs_->addObservacao(cbObservacao_->currentData().toInt());
  carregarLinks();
}

void TviewGrupos::removerObservacao(int linha) {
  // The row is checked before item() is used, since item() gives null outside the grid. With 3
  // rows, 0 to 2 are accepted.
  if (!grupoObs_ || linha < 0 || linha >= links_->rowCount()) Abort();
  grupoObs_->delObservacao(links_->item(linha, 0)->data(Qt::UserRole).toInt());
  carregarLinks();
}

}  // namespace talvora::app
