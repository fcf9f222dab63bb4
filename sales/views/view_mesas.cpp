/*
 * Shows the rows of MESAS in a grid with their count and inserts as many new ones as the spin box
 * asks for. The constructor builds the widgets and runs the first listing; the button goes through
 * executarAcao to executarClick, which inserts the records and then lists again. The grid and the
 * label are filled from one query result, so they agree after each listing.
 */
#include "sales/views/view_mesas.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include "persistence/facade.h"
#include "persistence/query.h"
#include "sales/model_mesa.h"
#include "sales/views/acao_tela.h"
#include "ui/avisos_telas.h"
#include "ui/modelo_grade.h"

namespace talvora::sales {

TviewMesas::TviewMesas(QWidget* AOwner) : QDialog(AOwner), mesas_(std::make_unique<app::TModeloGrade>()) {
  setWindowTitle("Cadastro de Mesas - Em Construção");
  resize(520, 480);
  auto* layout = new QVBoxLayout(this);
  auto* grade = new QTableView(this);
  grade->setObjectName("gridMesas");
  grade->setModel(mesas_.get());
  grade->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(grade, 1);
  lblTotal_ = new QLabel(this);
  lblTotal_->setObjectName("lblTotal");
  layout->addWidget(lblTotal_);
  auto* linha = new QHBoxLayout;
  swAdicionar_ = new QCheckBox("Adicionar Mesas", this);
  swAdicionar_->setObjectName("swAdicionar");
  swAdicionar_->setChecked(true);
  // The signal is connected after setChecked(true), so the caption given to the constructor stands
  // until the user first toggles the box.
  connect(swAdicionar_, &QCheckBox::toggled, this,
          [this](bool on) { swAdicionar_->setText(on ? "Adicionar Mesas" : "Remover Mesas"); });
  edQuantidade_ = new QSpinBox(this);
  edQuantidade_->setObjectName("edQuantidade");
  edQuantidade_->setRange(1, 100);
  edQuantidade_->setValue(1);
  auto* executar = new QPushButton("Executar", this);
  executar->setObjectName("btnExecutar");
  auto* sair = new QPushButton("Sair[F12]", this);
  sair->setObjectName("btnSair");
  sair->setShortcut(Qt::Key_F12);
  linha->addWidget(swAdicionar_);
  linha->addWidget(edQuantidade_);
  linha->addWidget(executar);
  linha->addStretch();
  linha->addWidget(sair);
  layout->addLayout(linha);
  connect(executar, &QPushButton::clicked, this, [this] { executarAcao([this] { executarClick(); }); });
  connect(sair, &QPushButton::clicked, this, &QDialog::reject);
  listar();
}

// Defined here because the header only forward-declares TModeloGrade, and the unique_ptr needs the
// complete type to delete it.
TviewMesas::~TviewMesas() = default;

void TviewMesas::listar() {
  const persistence::TResultORM r = persistence::consultarSQL("Select * from MESAS order by MESA_ID ASC");
  mesas_->setQuery(r.qryReturn);
  lblTotal_->setText(QString("Existe(m) %1 mesas cadastradas no sistema").arg(r.qryReturn->recordCount()));
}

void TviewMesas::executarClick() {
  if (!swAdicionar_->isChecked()) return;
  // Takes in a number typed but not yet committed, so value() below is what the field shows.
  edQuantidade_->interpretText();
  // A new TModelMesa for each pass: a quantity of 3 makes three separate inserts.
  for (int i = 0; i < edQuantidade_->value(); ++i) {
    TModelMesa mesa;
    mesa.MESA_TIPO = "M";
    mesa._insert();
  }
  listar();
  app::avisar(this, "Mesas cadastradas com sucesso!");
}

}  // namespace talvora::sales
