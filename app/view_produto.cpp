/*
 * Builds the product form on top of TviewTemplate and carries a product between the form and
 * TModelProduto. Most fields are tied to their column by an entry in _lista. The lookup lists work
 * differently: each item carries its key as data, posicionarListas selects by that key and
 * btSalvarClick copies it back into the model before the base class saves. kListasProduto, the
 * Lista enum, the combos and contadores_ all share one order, so an index means the same list
 * everywhere. The side menu opens the related registries and reloads the list that each one feeds.
 */
#include "app/view_produto.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

#include "app/view_cadastros.h"
#include "app/view_grupos.h"
#include "persistence/facade.h"
#include "persistence/query.h"
#include "platform/datetime.h"
#include "platform/errors.h"
#include "platform/number_format.h"
#include "registry/controller_brivel.h"
#include "registry/model_produto.h"
#include "sales/consultas_estoque.h"
#include "ui/aberturas.h"
#include "ui/avisos_telas.h"

namespace talvora::app {
namespace {

// One lookup list: the combo's object name, the product's column holding the key, and the table
// with its key and text columns. carregarLista builds its query from these constants alone.
struct DescricaoLista {
  const char* nomeControle;
  const char* coluna;  // the product's column
  const char* tabela;
  const char* chave;
  const char* texto;
};

// In the order of TviewProduto::Lista.
constexpr DescricaoLista kListasProduto[] = {
    {"cbUnidade", "PROD_UNID_PK", "UNIDADES", "UNI_ID", "UNI_NOME"},
    {"cbGrupo", "PROD_GRUPO_PK", "GRUPOS", "GRP_ID", "GRP_NOME"},
    {"cbICMS", "PROD_IMP_EST_PK", "TRIBUTACAO", "TRIB_ID", "TRIB_NOME"},
    {"cbPIS", "PROD_IMP_PIS_PK", "TRIBUTACAO_PIS", "TRIB_PIS_ID", "TRIB_PIS_NOME"},
    {"cbCOFINS", "PROD_IMP_COFINS_PK", "TRIBUTACAO_COFINS", "TRIB_COFINS_ID", "TRIB_COFINS_NOME"},
    {"cbNCM", "PROD_NCM", "NCM", "NCM_CODIGO", "NCM_DESCRICAO"},
};

// With grouping, for display only: 1234.5 becomes "1.234,50". Fields that are read back use the
// plain format of mostrarValores.
QString numeroProduto(double v) { return QString::fromStdString(FormatFloat("#,##0.00", v)); }

// Dots are dropped as thousands marks, so "1.234,50" is read as 1234.5. Text that is no number
// gives 0, which precoPelaMargem takes as nothing to calculate.
double lerNumeroProduto(const QLineEdit* e) {
  double v = 0;
  QString t = e->text();
  t.remove('.');
  return TryStrToFloat(t.toStdString(), v) ? v : 0;
}

}  // namespace

int estoqueProduto(int produto) { return sales::getEstoqueProduto(produto); }

TviewProduto::TviewProduto(QWidget* AOwner, const persistence::TClassTabela* Classe) : TviewTemplate(AOwner, Classe) {
  setObjectName("viewProduto");
  setTitulo("Cadastro de Produtos");

  // The object name is how a binding and findChild reach the field, so it has to match the control
  // name passed to bind.
  auto linha = [this](const char* nome) {
    auto* e = new QLineEdit(this);
    e->setObjectName(nome);
    return e;
  };
  auto bind = [this](const char* coluna, const char* controle, TEnumVar tipo) {
    _lista.push_back(std::make_unique<TMyLiveBind>(coluna, controle, tipo));
  };
  // One string serves as object name, column and control name, so a check box needs no separate
  // bind call.
  auto marca = [this, &bind](const char* coluna, const QString& texto) {
    auto* c = new QCheckBox(texto, this);
    c->setObjectName(coluna);
    bind(coluna, coluna, TEnumVar::tvChecked);
    return c;
  };

  bind("PROD_ID", "cxTextID", TEnumVar::tvString);
  if (auto* rotulo = qobject_cast<QLabel*>(ficha()->labelForField(findChild<QWidget*>("cxTextID"))))
    rotulo->setText(QString::fromUtf8("Código interno"));
  nome_ = linha("PROD_NOME");
  bind("PROD_NOME", "PROD_NOME", TEnumVar::tvString);
  barras_ = linha("PROD_BARRAS");
  bind("PROD_BARRAS", "PROD_BARRAS", TEnumVar::tvString);
  // textEdited comes only from the user's typing, so the setText below does not start this handler
  // again. setText moves the cursor to the end, hence the saved position: without it, typing in
  // the middle of the code would jump after each letter.
  connect(barras_, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (t == t.toUpper()) return;
    const int cursor = barras_->cursorPosition();
    barras_->setText(t.toUpper());
    barras_->setCursorPosition(cursor);
  });
  connect(barras_, &QLineEdit::editingFinished, this, [this] { tipoBarras(); });
  cbTipoBarras_ = new QComboBox(this);
  cbTipoBarras_->setObjectName("PROD_TIPO_BARRAS");
  for (auto t : {TTipoBarras::EAN8, TTipoBarras::EAN13, TTipoBarras::GTIN, TTipoBarras::OUTROS})
    cbTipoBarras_->addItem(QString::fromStdString(tipoBarrasToString(t)));
  // Index 3 is OUTROS, the fourth item added above, and the type that tipoBarras gives to an empty
  // code.
  cbTipoBarras_->setCurrentIndex(3);
  bind("PROD_TIPO_BARRAS", "PROD_TIPO_BARRAS", TEnumVar::tvIndexCombo);
  auto* cest = linha("PROD_CEST");
  bind("PROD_CEST", "PROD_CEST", TEnumVar::tvString);
  custo_ = linha("PROD_CUSTO");
  bind("PROD_CUSTO", "PROD_CUSTO", TEnumVar::tvFloat);
  margem_ = linha("PROD_MARGEM");
  bind("PROD_MARGEM", "PROD_MARGEM", TEnumVar::tvFloat);
  // Only leaving the margin field recalculates the price. A change of cost alone leaves the sale
  // price as it is.
  connect(margem_, &QLineEdit::editingFinished, this, [this] { precoPelaMargem(); });
  preco_ = linha("PROD_PRECO");
  bind("PROD_PRECO", "PROD_PRECO", TEnumVar::tvFloat);
  quantidade_ = linha("edQuantidade");
  // Read-only and without a binding: the figure comes from estoqueProduto and is not saved with
  // the form.
  quantidade_->setReadOnly(true);
  auto* qtdMin = linha("PROD_QTD_MIN");
  bind("PROD_QTD_MIN", "PROD_QTD_MIN", TEnumVar::tvFloat);
  auto* qtdMax = linha("PROD_QTD_MAX");
  bind("PROD_QTD_MAX", "PROD_QTD_MAX", TEnumVar::tvFloat);

  // Pointers to the members let one loop create the six combos and assign them. The order must be
  // that of kListasProduto, or a combo would get the name and the rows of another list.
  QComboBox** combos[] = {&cbUnidade_, &cbGrupo_, &cbICMS_, &cbPIS_, &cbCOFINS_, &cbNCM_};
  for (int i = 0; i < 6; ++i) {
    *combos[i] = new QComboBox(this);
    (*combos[i])->setObjectName(kListasProduto[i].nomeControle);
    (*combos[i])->setMinimumWidth(260);
    contadores_[i] = new QLabel(this);
    contadores_[i]->setObjectName(QString(kListasProduto[i].nomeControle) + "Registros");
  }

  auto* ingrediente = marca("PROD_INGREDIENTE", QString::fromUtf8("É um ingrediente ?"));
  auto* complemento = marca("PROD_COMPLEMENTO", QString::fromUtf8("É um complemento ?"));
  // Lets eventFilter see when the focus leaves this box.
  complemento->installEventFilter(this);
  auto* comanda = marca("PROD_IMPR_COMANDA", "Imprime na comanda ?");
  auto* taxa = marca("PROD_PAGA_TAXA", "Paga taxa  ?");
  status_ = marca("PROD_STATUS", QString::fromUtf8("Status(Padrão \"ATIVO\")"));
  QLineEdit* datas[3];
  const char* colunasData[] = {"PROD_DT_CADASTRO", "PROD_DT_ULT_COMPRA", "PROD_DT_ULT_VENDA"};
  // The dates are only shown: they have no binding, and mostrarDatas finds the fields by these
  // same names.
  for (int i = 0; i < 3; ++i) {
    datas[i] = linha(colunasData[i]);
    datas[i]->setReadOnly(true);
    datas[i]->setMaximumWidth(160);
  }
  auto* obs = new QPlainTextEdit(this);
  obs->setObjectName("PROD_OBSERVACAO");
  obs->setMaximumHeight(60);
  bind("PROD_OBSERVACAO", "PROD_OBSERVACAO", TEnumVar::tvString);

  // Two columns of fields keep the page within the window.
  auto* colunas = new QHBoxLayout;
  auto* esquerda = new QFormLayout;
  auto* direita = new QFormLayout;
  colunas->addLayout(esquerda, 1);
  colunas->addLayout(direita, 1);
  esquerda->addRow("Nome do Produto", nome_);
  esquerda->addRow(QString::fromUtf8("Código Barras"), barras_);
  esquerda->addRow("Tipo Barras", cbTipoBarras_);
  esquerda->addRow("CEST", cest);
  esquerda->addRow(QString::fromUtf8("Preço de Custo"), custo_);
  esquerda->addRow("<< Margem % >>", margem_);
  esquerda->addRow(QString::fromUtf8("Preço de Venda"), preco_);
  esquerda->addRow("Quantidade", quantidade_);
  esquerda->addRow(QString::fromUtf8("Quantidade Mínima"), qtdMin);
  esquerda->addRow(QString::fromUtf8("Quantidade Máxima"), qtdMax);
  const char* rotulos[] = {"Unidade de Medida",           "Grupo", "Tributação Estadual", "Tributação Federal (PIS)",
                           "Tributação Federal (COFINS)", "NCM"};
  for (int i = 0; i < 6; ++i) {
    auto* l = new QHBoxLayout;
    l->addWidget(*combos[i], 1);
    l->addWidget(contadores_[i]);
    direita->addRow(QString::fromUtf8(rotulos[i]), l);
  }
  for (auto* c : {ingrediente, complemento, comanda, taxa, status_}) direita->addRow("", c);
  direita->addRow("Data Cadastro", datas[0]);
  direita->addRow("Ultima Compra", datas[1]);
  direita->addRow("Ultima Venda", datas[2]);
  ficha()->addRow(colunas);
  ficha()->addRow(QString::fromUtf8("Observação"), obs);

  auto* clonar = new QPushButton("Clonar Produto Selecionado", this);
  clonar->setObjectName("btnClonar");
  // In a dialog, Enter may press an auto-default button; this keeps it from starting a clone.
  clonar->setAutoDefault(false);
  clonar->setMinimumHeight(34);
  // Cloning begins with an insert, so the button takes the state that the insert button has at
  // this moment.
  clonar->setEnabled(findChild<QPushButton*>("btnInserir")->isEnabled());
  connect(clonar, &QPushButton::clicked, this, [this] { executar([this] { btClonarClick(); }); });
  if (auto* listagem = findChild<QWidget*>("tabListagem"))
    if (auto* l = qobject_cast<QVBoxLayout*>(listagem->layout())) l->insertWidget(2, clonar, 0, Qt::AlignLeft);

  montarMenu();
  // Without a table class no query runs, and the combos stay empty.
  if (AClasse)
    for (int i = 0; i < 6; ++i) carregarLista(static_cast<Lista>(i));
  // The grid names the unit, group and tax rules where the row keeps their keys.
  for (int i = 0; i < 5; ++i) {
    QComboBox* cb = *combos[i];
    mostrarColunaComo(kListasProduto[i].coluna, [cb](const QString& chave) {
      const int item = cb->findData(chave.toInt());
      return item >= 0 ? cb->itemText(item) : chave;
    });
  }
}

QComboBox* TviewProduto::lista(Lista qual) const {
  QComboBox* const todas[] = {cbUnidade_, cbGrupo_, cbICMS_, cbPIS_, cbCOFINS_, cbNCM_};
  return todas[static_cast<int>(qual)];
}

// Refills one combo and its counter. A reload leaves nothing selected, and saving then keeps the
// key the model already has.
void TviewProduto::carregarLista(Lista qual) {
  const auto& d = kListasProduto[static_cast<int>(qual)];
  QComboBox* cb = lista(qual);
  cb->clear();
  persistence::TResultORM r =
      persistence::consultarSQL(std::string("select * from ") + d.tabela + " order by " +
                                (qual == Lista::NCM ? std::string("NCM_ID") : std::string(d.chave)));
  // The query belongs to r, which therefore has to stay alive through the whole loop.
  persistence::TQuery& q = *r.qryReturn;
  for (q.first(); !q.eof(); q.next()) {
    const QString texto = QString::fromStdString(q.fieldByName(d.texto).asString());
    // The NCM key is kept as text, so leading zeros survive, while the other keys are integers.
    // posicionarListas has to search with the same type, or findData would not match.
    if (qual == Lista::NCM) {
      const QString codigo = QString::fromStdString(q.fieldByName(d.chave).asString());
      cb->addItem(codigo + " - " + texto, codigo);
    } else {
      cb->addItem(texto, q.fieldByName(d.chave).asInteger());
    }
  }
  // Qt selects the first item added to an empty combo by itself. Left so, that row would look
  // chosen, and btSalvarClick would store its key.
  cb->setCurrentIndex(-1);
  contadores_[static_cast<int>(qual)]->setText(QString("%1 registros").arg(cb->count()));
}

// The unit and the group are required: the first one not found is reported, and the method returns
// false with the remaining lists untouched. The tax lists and NCM may end with nothing selected.
// Both callers abort on false.
bool TviewProduto::posicionarListas(const TModelProduto& p) {
  cbUnidade_->setCurrentIndex(cbUnidade_->findData(p.PROD_UNID_PK));
  if (cbUnidade_->currentIndex() < 0) {
    avisar(this, kFalhaUnidade);
    return false;
  }
  cbGrupo_->setCurrentIndex(cbGrupo_->findData(p.PROD_GRUPO_PK));
  if (cbGrupo_->currentIndex() < 0) {
    avisar(this, kFalhaGrupo);
    return false;
  }
  cbICMS_->setCurrentIndex(cbICMS_->findData(p.PROD_IMP_EST_PK));
  cbPIS_->setCurrentIndex(cbPIS_->findData(p.PROD_IMP_PIS_PK));
  cbCOFINS_->setCurrentIndex(cbCOFINS_->findData(p.PROD_IMP_COFINS_PK));
  cbNCM_->setCurrentIndex(cbNCM_->findData(QString::fromStdString(p.PROD_NCM)));
  return true;
}

void TviewProduto::btInsertClick() {
  TviewTemplate::btInsertClick();
  // A new product starts active, with no stock and with nothing picked in these lists;
  // btSalvarClick skips a list without a selection.
  status_->setChecked(true);
  for (auto* cb : {cbUnidade_, cbGrupo_, cbICMS_, cbPIS_, cbCOFINS_}) cb->setCurrentIndex(-1);
  quantidade_->setText("0");
  menu_->hide();
  nome_->setFocus();
}

void TviewProduto::btEditClick() {
  persistence::TQuery* q = DSPrimario();
  // With no table or no row there is nothing to edit, and the click ends without a message.
  if (!q || q->isEmpty()) return;
  auto p = std::make_unique<TModelProduto>(q->fieldByName("PROD_ID").asInteger());
  quantidade_->setText(numeroProduto(estoqueProduto(p->PROD_ID)));
  // Runs before the base class starts the edit, so a product whose unit or group is not in the
  // lists never gets that far. Abort does not return.
  if (!posicionarListas(*p)) Abort();
  TviewTemplate::btEditClick();
  // The dates and values are written after the base call, so their text is the one that stays in
  // the fields.
  mostrarDatas(*p);
  mostrarValores(*p);
  menu_->hide();
  nome_->setFocus();
}

void TviewProduto::mostrarDatas(const TModelProduto& p) {
  // The two arrays run in parallel: the date at position i goes to the field named at position i.
  // A value of 0 means no date and shows as an empty field.
  const persistence::TDate datas[] = {p.PROD_DT_CADASTRO, p.PROD_DT_ULT_COMPRA, p.PROD_DT_ULT_VENDA};
  const char* nomes[] = {"PROD_DT_CADASTRO", "PROD_DT_ULT_COMPRA", "PROD_DT_ULT_VENDA"};
  for (int i = 0; i < 3; ++i)
    if (auto* e = findChild<QLineEdit*>(nomes[i]))
      e->setText(datas[i].valor == 0 ? QString() : QString::fromStdString(DateToStr(datas[i].valor)));
}

void TviewProduto::mostrarValores(const TModelProduto& p) {
  // Without grouping: the binding reads the text back as typed, where "1.234,50"
  // is no number.
  const std::pair<QLineEdit*, double> valores[] = {
      {custo_, p.PROD_CUSTO}, {margem_, p.PROD_MARGEM}, {preco_, p.PROD_PRECO}};
  // Always two decimals: 1234.5 is shown as "1234,50".
  for (const auto& [caixa, valor] : valores) caixa->setText(QString::fromStdString(FormatFloat("0.00", valor)));
}

void TviewProduto::btClonarClick() {
  persistence::TQuery* q = DSPrimario();
  if (!q || q->isEmpty()) return;
  // The key is read while the table still stands on the chosen row, before the insert begins.
  const int origem = q->fieldByName("PROD_ID").asInteger();
  btInsertClick();
  TModelProduto copia(origem);
  // The copy is a new product, so it must not carry the source's key, stock or bar code.
  copia.PROD_ID = 0;
  copia.PROD_QTD = 0;
  copia.PROD_BARRAS.clear();
  // Fills the bound fields from the copy. The copy serves only to fill the form; saving works on
  // _factoryClasse.
  gerenciamentoFORM(this, copia, _lista, TInOut::recebe);
  mostrarValores(copia);
  // The result is kept and tested at the end, so the quantity already shows 0 when a list fails.
  // By then the form is in insert mode with the bound fields filled, and the user can pick the
  // unit or group.
  const bool ok = posicionarListas(copia);
  quantidade_->setText("0");
  if (!ok) Abort();
}

void TviewProduto::btSalvarClick() {
  // The object to be saved has to be a product. For anything else, null included, the cast gives
  // null and the save is aborted.
  auto* p = dynamic_cast<TModelProduto*>(_factoryClasse.get());
  if (!p) Abort();
  // The combos are not in _lista, so their keys are copied here, before the base class saves. An
  // empty list changes nothing: the model keeps the key it had.
  if (!cbUnidade_->currentText().isEmpty()) p->PROD_UNID_PK = cbUnidade_->currentData().toInt();
  if (!cbGrupo_->currentText().isEmpty()) p->PROD_GRUPO_PK = cbGrupo_->currentData().toInt();
  if (!cbICMS_->currentText().isEmpty()) p->PROD_IMP_EST_PK = cbICMS_->currentData().toInt();
  if (!cbPIS_->currentText().isEmpty()) p->PROD_IMP_PIS_PK = cbPIS_->currentData().toInt();
  if (!cbCOFINS_->currentText().isEmpty()) p->PROD_IMP_COFINS_PK = cbCOFINS_->currentData().toInt();
  if (!cbNCM_->currentText().isEmpty()) p->PROD_NCM = cbNCM_->currentData().toString().toStdString();
  TviewTemplate::btSalvarClick();
}

// Goes by length alone: 13 characters give EAN13, 12 give OUTROS, and so does an empty field. The
// content is not checked. The type is selected by its text, which has to come from the same
// tipoBarrasToString that filled the combo.
void TviewProduto::tipoBarras() {
  TTipoBarras tipo = TTipoBarras::OUTROS;
  switch (barras_->text().size()) {
    case 8: tipo = TTipoBarras::EAN8; break;
    case 13: tipo = TTipoBarras::EAN13; break;
    case 14: tipo = TTipoBarras::GTIN; break;
    default: break;
  }
  cbTipoBarras_->setCurrentText(QString::fromStdString(tipoBarrasToString(tipo)));
}

// The margin is a percentage added to the cost: a cost of 10 with a margin of 25 gives 10 * 25 /
// 100 + 10 = 12.50. If either is zero, negative or unreadable, the price already in the field
// stays.
void TviewProduto::precoPelaMargem() {
  const double margem = lerNumeroProduto(margem_);
  const double custo = lerNumeroProduto(custo_);
  if (margem > 0 && custo > 0)
    preco_->setText(QString::fromStdString(FormatFloat("0.00", custo * margem / 100 + custo)));
}

// Saves by clicking the save button, so it takes the same path as the user's own click, and only
// while the form is on its edit page and the button is enabled. The control is told by its object
// name.
bool TviewProduto::eventFilter(QObject* alvo, QEvent* evento) {
  // Leaving "É um complemento ?" saves, as the registry has always done.
  if (evento->type() == QEvent::FocusOut && alvo->objectName() == "PROD_COMPLEMENTO" && !naListagem())
    if (auto* gravar = findChild<QPushButton*>("btnGravar"); gravar && gravar->isEnabled()) gravar->click();
  // The event is passed on in every case, so the focus change itself still takes place unless the
  // base class holds it back.
  return TviewTemplate::eventFilter(alvo, evento);
}

// Reads the explicit hide state, so the answer does not depend on the form being on screen.
bool TviewProduto::menuAberto() const { return !menu_->isHidden(); }

void TviewProduto::montarMenu() {
  menu_ = new QFrame(this);
  menu_->setObjectName("pnlMenu");
  menu_->setStyleSheet(
      "#pnlMenu { background: #2b4f73; } #pnlMenu QPushButton { color: white; text-align: left; "
      "background: transparent; border: none; padding: 8px; font-size: 14px; }");
  menu_->setFixedWidth(260);
  auto* col = new QVBoxLayout(menu_);
  auto* titulo = new QLabel("Cadastros de Estoque", menu_);
  titulo->setStyleSheet("color: white; font-weight: bold; padding: 8px;");
  col->addWidget(titulo);
  struct Entrada {
    const char* caption;
    const char* nome;
    std::function<void()> abrir;
  };
  // Makes the handler that opens one registry. The pointer passed as tipo is null and never used:
  // only its type matters, as it names the screen to create. The class description is captured by
  // reference, so Classe() must return an object that outlives the menu.
  auto cadastro = [this](auto* tipo, const persistence::TClassTabela& classe, int recarregar) {
    using Tela = std::remove_pointer_t<decltype(tipo)>;
    return [this, &classe, recarregar] {
      {
        // The inner block destroys the screen before the list is read again. exec() returns only
        // when the screen closes.
        Tela tela(this, &classe);
        tela.exec();
      }
      // The number is the list's position in Lista: 0 unit, 1 group, 2 ICMS, 3 PIS, 4 COFINS, 5
      // NCM. -1 stands for a registry that feeds none of them. The reload runs however the screen
      // was closed.
      if (recarregar >= 0) carregarLista(static_cast<Lista>(recarregar));
    };
  };
  const Entrada entradas[] = {
      {"   Cadastro de Unidades", "mnUnidades",
       cadastro(static_cast<TviewUnidade*>(nullptr), TModelUnidades::Classe(), 0)},
      {"   Cadastro de Tributação", "mnTributacao",
       cadastro(static_cast<TviewTributacao*>(nullptr), TModelTributacao::Classe(), 2)},
      {"   Cadastro de PIS", "mnPIS", cadastro(static_cast<TviewTribPIS*>(nullptr), TModelTributacaoPIS::Classe(), 3)},
      {"   Cadastro de COFINS", "mnCOFINS",
       cadastro(static_cast<TviewTribCOFINS*>(nullptr), TModelTributacaoCOFINS::Classe(), 4)},
      {"   Cadastro de NCM", "mnNCM", cadastro(static_cast<TviewNCM*>(nullptr), TModelNCM::Classe(), 5)},
      {"   Cadastro de Grupos", "mnGrupos", cadastro(static_cast<TviewGrupos*>(nullptr), TModelGrupos::Classe(), 1)},
      {"   Cadastro das Observações", "mnObservacoes",
       cadastro(static_cast<TviewObservacoes*>(nullptr), TModelObservacoes::Classe(), -1)},
      {"   Relatórios de Estoque", "mnRelatorioEstoque", [this] { abrirTela("abrirRelatorioEstoque", this); }},
  };
  for (const auto& e : entradas) {
    auto* b = new QPushButton(QString::fromUtf8(e.caption), menu_);
    b->setObjectName(e.nome);
    b->setAutoDefault(false);
    // The handler is copied into the lambda because entradas is local and is gone when the button
    // is clicked.
    connect(b, &QPushButton::clicked, this, [this, abrir = e.abrir] { executar(abrir); });
    col->addWidget(b);
  }
  // Takes the spare height, so the buttons stay together at the top.
  col->addStretch();
  // The menu sits beside the pages; the title bar's image opens and closes it.
  ancorarMenuLateral(menu_);
}

}  // namespace talvora::app
