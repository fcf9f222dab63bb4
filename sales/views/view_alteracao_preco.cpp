/*
 * Shows a sale's subtotal, discount, addition, total and amount due, and applies one typed value
 * to it as a discount or an addition. The constructor builds the fields and fills them through
 * atualizar. Enter in the value field and the confirm button both lead to confirmarAlteracao,
 * which checks the value against the amount due, asks the user and changes the sale through
 * mudarTotal. The dialog works directly on the caller's sale by reference, so that sale must
 * outlive it.
 */
#include "sales/views/view_alteracao_preco.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/number_format.h"
#include "sales/model_venda.h"
#include "sales/views/acao_tela.h"
#include "sales/views/edit_calculadora.h"
#include "ui/avisos_telas.h"

namespace talvora::sales {

namespace {

QString reaisAlteracao(double v) { return QString::fromStdString(FormatFloat("R$ #,##0.00", v)); }

}  // namespace

TViewAlteracaoPreco::TViewAlteracaoPreco(QWidget* AOwner, TModelVenda& venda) : QDialog(AOwner), venda_(venda) {
  setObjectName("viewAlteracaoPreco");
  setWindowTitle("Alteração de Preço");
  resize(420, 360);
  auto* col = new QVBoxLayout(this);
  auto* titulo = new QLabel("Alteração de Preço", this);
  titulo->setStyleSheet("font-size: 18px; font-weight: bold;");
  col->addWidget(titulo);
  auto* grade = new QGridLayout;
  // Pairs a caption with the address of a member pointer, so that the loop below can create the
  // value labels and store them in the members. atualizar writes through those pointers, so it
  // must not run before this loop.
  const std::pair<const char*, QLabel**> linhas[] = {{"SUBTOTAL", &subtotal_},
                                                     {"DESCONTO", &desconto_},
                                                     {"ACRÉSCIMO", &acrescimo_},
                                                     {"TOTAL", &total_},
                                                     {"FALTA PAGAR", &faltaPagar_}};
  int n = 0;
  for (const auto& [rotulo, alvo] : linhas) {
    grade->addWidget(new QLabel(QString::fromUtf8(rotulo), this), n, 0);
    *alvo = new QLabel(this);
    (*alvo)->setObjectName(QString("lbl") + rotulo);
    (*alvo)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grade->addWidget(*alvo, n++, 1);
  }
  col->addLayout(grade);
  col->addWidget(new QLabel("Valor do Desconto/Acréscimo", this));
  valor_ = new EditCalculadora(this);
  valor_->setObjectName("edValor");
  valor_->setValue(0);
  col->addWidget(valor_);
  // Two choices, each named for what it gives.
  auto* tipo = new QHBoxLayout;
  opcaoDesconto_ = new QRadioButton("Desconto", this);
  opcaoDesconto_->setObjectName("rbDesconto");
  opcaoAcrescimo_ = new QRadioButton("Acréscimo", this);
  opcaoAcrescimo_->setObjectName("rbAcrescimo");
  // The group is exclusive and the discount starts checked, so one of the two is in force at any
  // time. confirmarAlteracao relies on this: it reads the addition button alone and takes
  // unchecked to mean a discount.
  auto* grupo = new QButtonGroup(this);
  grupo->addButton(opcaoDesconto_);
  grupo->addButton(opcaoAcrescimo_);
  opcaoDesconto_->setChecked(true);
  tipo->addWidget(opcaoDesconto_);
  tipo->addWidget(opcaoAcrescimo_);
  tipo->addStretch();
  col->addLayout(tipo);
  auto* botoes = new QHBoxLayout;
  auto* confirmar = new QPushButton("Confirmar Alteração", this);
  confirmar->setObjectName("btnConfirmar");
  // In a dialog, Enter also clicks an auto-default button. Left on, Enter in the value field would
  // reach confirmarAlteracao twice, once here and once through returnPressed.
  confirmar->setAutoDefault(false);
  connect(confirmar, &QPushButton::clicked, this, [this] { executarAcao([this] { confirmarAlteracao(); }); });
  botoes->addWidget(confirmar);
  auto* sair = new QPushButton("Sair[F12]", this);
  sair->setObjectName("btnSair");
  sair->setAutoDefault(false);
  connect(sair, &QPushButton::clicked, this, &QDialog::reject);
  botoes->addWidget(sair);
  col->addLayout(botoes);
  connect(valor_, &QLineEdit::returnPressed, this, [this] { executarAcao([this] { confirmarAlteracao(); }); });
  atualizar();
  valor_->setFocus();
}

void TViewAlteracaoPreco::atualizar() {
  subtotal_->setText(reaisAlteracao(venda_.VEN_SUBTOTAL));
  desconto_->setText(reaisAlteracao(venda_.VEN_DESC));
  acrescimo_->setText(reaisAlteracao(venda_.VEN_ACRES));
  total_->setText(reaisAlteracao(venda_.VEN_TOTAL));
  faltaPagar_->setText(reaisAlteracao(venda_.retornaTotalPagar()));
}

void TViewAlteracaoPreco::confirmarAlteracao() {
  const double valor = valor_->value();
  const bool acrescimo = opcaoAcrescimo_->isChecked();
  if (valor < 0) {
    app::avisar(this, "Valor não permitido!");
    return;
  }
  // The limit is exclusive and the same for both kinds of change: with 50,00 due, 49,99 passes and
  // 50,00 is refused. Zero passes while something is still due.
  if (valor >= venda_.retornaTotalPagar()) {
    app::avisar(this, acrescimo ? "Valor do acréscimo não permitido!" : "Valor do desconto não permitido!");
    return;
  }
  if (app::confirmar(this, "Deseja aplicar a alteração de preço?")) {
    // The setter runs inside mudarTotal, which answers with the text of a refusal, or an empty
    // text when there is none.
    const std::string recusa = venda_.mudarTotal([&] {
      if (acrescimo)
        venda_.setAcrescimo(valor);
      else
        venda_.setDesconto(valor);
    });
    // Refreshed before the refusal is shown, so the figures behind the warning are the sale's
    // current ones. A refusal keeps the dialog open for another value.
    atualizar();
    if (!recusa.empty()) {
      app::avisar(this, QString::fromStdString(recusa));
      return;
    }
  }
  accept();
}

void TViewAlteracaoPreco::keyPressEvent(QKeyEvent* evento) {
  // F12 leaves as the exit button does; other keys keep the dialog's usual handling, Esc included.
  if (evento->key() == Qt::Key_F12) {
    reject();
    return;
  }
  QDialog::keyPressEvent(evento);
}

}  // namespace talvora::sales
