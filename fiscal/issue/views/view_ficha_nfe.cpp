/*
 * Edits one electronic invoice in a modal dialog: importaRecord fills the header from a record,
 * and gravar collects it again with exportaRecord and hands it to the controller. The items are
 * not part of that record: the dialog sends additions and removals to the controller and redraws
 * the grid and the total from the list that comes back through a callback. The CFOP and product
 * lists come from two queries whose row numbers match the positions in their combo boxes, so a
 * field is read only after moving the query to the chosen row. Button actions that can fail run
 * through executar, which turns exceptions into messages.
 */
#include "fiscal/issue/views/view_ficha_nfe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "fiscal/issue/controller_nota_fiscal_eletronica.h"
#include "fiscal/issue/model_nota_fiscal.h"
#include "persistence/facade.h"
#include "persistence/query.h"
#include "platform/datetime.h"
#include "platform/errors.h"
#include "platform/number_format.h"
#include "platform/show_message.h"
#include "registry/model_pessoas.h"
#include "sales/dinheiro.h"
#include "ui/avisos_telas.h"
#include "ui/modelo_grade.h"
#include "ui/moldura_dialogo.h"

namespace talvora::fiscal {
namespace {

// Holds the function that lets the user choose a customer; it is empty until
// SetSelecionarClienteNFe installs one.
TSelecionarClienteNFe& seletorCliente() {
  static TSelecionarClienteNFe s;
  return s;
}

// Keeps only year, month and day; the time of day is dropped.
QDate dataDe(TDateTime dt) {
  int a = 0, m = 0, d = 0;
  DecodeDate(dt, a, m, d);
  return QDate(a, m, d);
}

QString texto(const std::string& s) { return QString::fromStdString(s); }

// Blank or non-numeric text gives 0 and " 12 " gives 12, so a label never filled in is exported as
// 0 instead of failing.
int numero(const QString& s) {
  bool ok = false;
  const int n = s.trimmed().toInt(&ok);
  return ok ? n : 0;
}

QPushButton* botaoFicha(const QString& rotulo, const char* nome, QWidget* pai) {
  auto* b = new QPushButton(rotulo, pai);
  b->setObjectName(nome);
  // In a QDialog an auto-default button is pressed by Enter; turning that off keeps Enter in a
  // field from setting off a button such as "Gravar OS".
  b->setAutoDefault(false);
  b->setMinimumHeight(34);
  return b;
}

QLabel* rotuloDado(const char* nome, QWidget* pai) {
  auto* l = new QLabel(pai);
  l->setObjectName(nome);
  return l;
}

// A lookup over a query: the popup shows the columns named, with their
// captions; the others are hidden. The box shows `mostrar`.
QComboBox* lookup(const char* nome, const std::shared_ptr<persistence::TQuery>& q,
                  const std::vector<std::pair<const char*, const char*>>& colunas, const char* mostrar, QWidget* pai) {
  auto* c = new QComboBox(pai);
  c->setObjectName(nome);
  // Hides each field first and shows it again only if it is named in `colunas`. The setting is
  // made on the query's own fields, before the model is attached, and so holds for whatever else
  // reads the same query.
  for (int i = 0; i < q->fieldCount(); ++i) {
    persistence::TField& f = q->field(i);
    f.setVisible(false);
    for (const auto& [campo, titulo] : colunas)
      if (f.fieldName() == campo) {
        f.setVisible(true);
        f.setDisplayLabel(titulo);
      }
  }
  auto* modelo = new app::TModeloGrade(c);
  modelo->setQuery(q);
  auto* vista = new QTableView(c);
  vista->verticalHeader()->hide();
  vista->setSelectionBehavior(QAbstractItemView::SelectRows);
  vista->horizontalHeader()->setStretchLastSection(true);
  vista->setMinimumWidth(420);
  c->setModel(modelo);
  c->setView(vista);
  // The column is found by its caption and not by its field name, so `mostrar` has to equal one of
  // the titles given in `colunas`; without a match the box keeps its default column.
  for (int col = 0; col < modelo->columnCount(); ++col)
    if (modelo->headerData(col, Qt::Horizontal).toString() == QString::fromUtf8(mostrar)) c->setModelColumn(col);
  // QComboBox selects the first row when it gets a filled model; -1 takes that back, so that no
  // CFOP or product is chosen by accident.
  c->setCurrentIndex(-1);
  return c;
}

}  // namespace

// Returns the function installed before, so a caller can restore it afterwards.
TSelecionarClienteNFe SetSelecionarClienteNFe(TSelecionarClienteNFe seletor) {
  TSelecionarClienteNFe anterior = std::move(seletorCliente());
  seletorCliente() = std::move(seletor);
  return anterior;
}

TviewFichaNFE::TviewFichaNFE(QWidget* AOwner, iControllerNotaFiscalEletronica& AController)
    : QDialog(AOwner), FController(AController) {
  setObjectName("viewFichaNFE");
  setWindowTitle("Ficha da Nota Fiscal Eletrônica");
  // The window has no system frame, so the title bar and its close button are built by hand below.
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  resize(1000, 700);
  // Both queries must be open before the tabs are built, because the lookups read their fields and
  // rows.
  cfop_ = persistence::consultarSQL("Select * from CFOP").qryReturn;
  produtos_ = persistence::consultarSQL("Select * from PRODUTO").qryReturn;

  auto* raiz = new QVBoxLayout(this);
  raiz->setContentsMargins(0, 0, 0, 0);
  auto* barra = new QFrame(this);
  barra->setObjectName("pnlTitulo");
  barra->setStyleSheet("#pnlTitulo { background: #1f3b57; } #pnlTitulo QLabel { color: white; font-size: 18px; }");
  auto* linhaTitulo = new QHBoxLayout(barra);
  linhaTitulo->addWidget(new QLabel("Ficha da Nota Fiscal Eletrônica", barra), 1);
  auto* fechar = new QPushButton(QString::fromUtf8("✖"), barra);
  fechar->setObjectName("btnFechar");
  fechar->setFlat(true);
  fechar->setStyleSheet("color: white; font-size: 18px;");
  fechar->setFixedSize(40, 34);
  // Closing counts as rejecting the dialog: what was typed in the header is not sent to the
  // controller.
  connect(fechar, &QPushButton::clicked, this, &QDialog::reject);
  linhaTitulo->addWidget(fechar);
  raiz->addWidget(barra);

  auto* cabecalho = new QHBoxLayout;
  cabecalho->setContentsMargins(9, 6, 9, 0);
  cabecalho->addWidget(new QLabel("Número NFe :", this));
  lblNumero_ = rotuloDado("lblNumero", this);
  lblNumero_->setStyleSheet("font-weight: bold;");
  cabecalho->addWidget(lblNumero_);
  cabecalho->addSpacing(20);
  cabecalho->addWidget(new QLabel("ID :", this));
  lblID_ = rotuloDado("lblID", this);
  cabecalho->addWidget(lblID_);
  cabecalho->addStretch();
  auto* gravarBt = botaoFicha("Gravar OS", "btnGravar", this);
  connect(gravarBt, &QPushButton::clicked, this, [this] { executar([this] { gravar(); }); });
  cabecalho->addWidget(gravarBt);
  cabecalho->addWidget(botaoFicha("Cancelar Alteração", "btnCancelarAlteracao", this));
  raiz->addLayout(cabecalho);

  auto* abas = new QTabWidget(this);
  abas->setObjectName("pgFicha");
  abas->addTab(montarDados(), "Dados da Ordem de Serviço   ");
  abas->addTab(montarItens(), "Itens da Nota Fiscal                   ");
  raiz->addWidget(abas, 1);

  auto* rodape = new QHBoxLayout;
  rodape->setContentsMargins(9, 0, 9, 9);
  rodape->addStretch();
  auto* rotuloTotal = new QLabel("Total R$ :", this);
  rotuloTotal->setStyleSheet("font-size: 18px;");
  rodape->addWidget(rotuloTotal);
  lblTotal_ = rotuloDado("lblTotal", this);
  lblTotal_->setStyleSheet("font-size: 18px; font-weight: bold;");
  rodape->addWidget(lblTotal_);
  raiz->addLayout(rodape);

  // Registered after the tabs and the footer exist, since exibirItens writes to the grid and to
  // the total label.
  FController.setEventoItemNFe([this](const std::vector<TRecordItemNFe>& itens) { exibirItens(itens); });
  app::centralizar(this, AOwner);
}

// The callback holds a pointer to this window and the controller is only borrowed, so it must be
// taken out before the window goes; a later change to the items would otherwise call into a
// destroyed object.
TviewFichaNFE::~TviewFichaNFE() { FController.setEventoItemNFe(nullptr); }

QWidget* TviewFichaNFE::montarDados() {
  auto* pagina = new QWidget;
  pagina->setObjectName("tabDados");
  auto* col = new QVBoxLayout(pagina);
  auto* grpNota = new QGroupBox("Dados da Nota Fiscal", pagina);
  auto* nota = new QFormLayout(grpNota);
  dtEmissao_ = new QDateEdit(grpNota);
  dtEmissao_->setObjectName("dtEmissao");
  dtEmissao_->setCalendarPopup(true);
  dtEmissao_->setDisplayFormat("dd/MM/yyyy");
  cbFormaPagamento_ = new QComboBox(grpNota);
  cbFormaPagamento_->setObjectName("cbFormaPagamento");
  // The position in the list is the value stored in recIndFormaPgto (0, 1 or 2), so the order must
  // not change.
  cbFormaPagamento_->addItems({"A vista", "A prazo", "Outras"});
  cbCFOP_ = lookup("cbCFOP", cfop_, {{"CFOP", "CFOP"}, {"DESCRICAO", "Descrição"}}, "Descrição", grpNota);
  cbCSOSN_ = new QComboBox(grpNota);
  cbCSOSN_->setObjectName("cbCSOSN");
  cbCSOSN_->addItems({"101", "102", "103", "201", "202", "203", "300", "400", "500", "900"});
  // The starting value, which importaRecord keeps when the record brings no CSOSN.
  cbCSOSN_->setCurrentText("102");
  chkConsumidorFinal_ = new QCheckBox("Consumidor FINAL(Construtoras e Outras)", grpNota);
  chkConsumidorFinal_->setObjectName("chkConsumidorFinal");
  nota->addRow("Data Emissão:", dtEmissao_);
  nota->addRow("Forma de Pagamento:", cbFormaPagamento_);
  nota->addRow("CFOP:", cbCFOP_);
  nota->addRow("CSOSN:", cbCSOSN_);
  nota->addRow(chkConsumidorFinal_);
  col->addWidget(grpNota);

  auto* grpObs = new QGroupBox("Observação", pagina);
  auto* obs = new QVBoxLayout(grpObs);
  edObservacao_ = new QPlainTextEdit(grpObs);
  edObservacao_->setObjectName("edObservacao");
  edObservacao_->setMaximumHeight(90);
  obs->addWidget(edObservacao_);
  // The column's limit is shown as the user types; a longer text is kept in
  // the box (nothing typed or pasted is lost) and saving says what to cut.
  lblObservacaoLimite_ = rotuloDado("lblObservacaoLimite", grpObs);
  lblObservacaoLimite_->setAlignment(Qt::AlignRight);
  obs->addWidget(lblObservacaoLimite_);
  connect(edObservacao_, &QPlainTextEdit::textChanged, this, [this] { mostrarLimiteObservacao(); });
  // Called once by hand, because textChanged does not fire for a box that starts empty.
  mostrarLimiteObservacao();
  col->addWidget(grpObs);

  auto* grpCliente = new QGroupBox("Dados do Cliente", pagina);
  auto* cli = new QGridLayout(grpCliente);
  edCodigoCliente_ = new QLineEdit(grpCliente);
  edCodigoCliente_->setObjectName("edCodigoCliente");
  // Code and name can't be typed: they come from the loaded record or from the customer search,
  // which keeps the two in step.
  edCodigoCliente_->setReadOnly(true);
  edCodigoCliente_->setMaximumWidth(90);
  edNomeCliente_ = new QLineEdit(grpCliente);
  edNomeCliente_->setObjectName("edNomeCliente");
  edNomeCliente_->setReadOnly(true);
  auto* pesquisar = botaoFicha("Pesquisar", "btnPesquisar", grpCliente);
  connect(pesquisar, &QPushButton::clicked, this, [this] { executar([this] { pesquisarCliente(); }); });
  cli->addWidget(edCodigoCliente_, 0, 0);
  cli->addWidget(edNomeCliente_, 0, 1, 1, 3);
  cli->addWidget(pesquisar, 0, 4);
  lblEndereco_ = rotuloDado("lblEndereco", grpCliente);
  lblBairro_ = rotuloDado("lblBairro", grpCliente);
  lblCidade_ = rotuloDado("lblCidade", grpCliente);
  lblUF_ = rotuloDado("lblUF", grpCliente);
  lblCNPJ_ = rotuloDado("lblCNPJ", grpCliente);
  lblCPF_ = rotuloDado("lblCPF", grpCliente);
  const std::pair<const char*, QLabel*> dados[] = {{"Endereço:", lblEndereco_}, {"Bairro:", lblBairro_},
                                                   {"Cidade:", lblCidade_},     {"UF:", lblUF_},
                                                   {"CNPJ:", lblCNPJ_},         {"CPF:", lblCPF_}};
  int linha = 1;
  // Lays out two pairs of caption and value in each grid row: i = 0 puts address and district in
  // row 1, i = 2 city and state in row 2, i = 4 CNPJ and CPF in row 3.
  for (int i = 0; i < 6; i += 2, ++linha) {
    cli->addWidget(new QLabel(QString::fromUtf8(dados[i].first), grpCliente), linha, 0);
    cli->addWidget(dados[i].second, linha, 1);
    cli->addWidget(new QLabel(QString::fromUtf8(dados[i + 1].first), grpCliente), linha, 2);
    cli->addWidget(dados[i + 1].second, linha, 3);
  }
  cli->setColumnStretch(1, 1);
  cli->setColumnStretch(3, 1);
  col->addWidget(grpCliente);
  col->addStretch();
  return pagina;
}

QWidget* TviewFichaNFE::montarItens() {
  auto* pagina = new QWidget;
  pagina->setObjectName("tabItens");
  auto* col = new QVBoxLayout(pagina);
  auto* grpProdutos = new QGroupBox("Produtos    ", pagina);
  auto* linha = new QHBoxLayout(grpProdutos);
  cbProduto_ =
      lookup("cbProduto", produtos_, {{"PROD_NOME", "Descrição"}, {"PROD_PRECO", "Preço"}}, "Descrição", grpProdutos);
  cbProduto_->setMinimumWidth(300);
  // Choosing a product brings its price into the unit value field, where it can still be typed
  // over.
  connect(cbProduto_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int l) { produtoMudou(l); });
  spQuantidade_ = new QDoubleSpinBox(grpProdutos);
  spQuantidade_->setObjectName("spQuantidade");
  spQuantidade_->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
  spQuantidade_->setDecimals(3);
  // The range lets 0 through, so adicionarProduto has to refuse it.
  spQuantidade_->setRange(0, 999999);
  spQuantidade_->setValue(1);
  // Lets eventFilter see the Enter key in this field.
  spQuantidade_->installEventFilter(this);
  edValorUnitario_ = new QLineEdit(grpProdutos);
  edValorUnitario_->setObjectName("edValorUnitario");
  edValorUnitario_->setMaximumWidth(120);
  auto* adicionar = botaoFicha("Adicionar Produto", "btnAdicionar", grpProdutos);
  connect(adicionar, &QPushButton::clicked, this, [this] { executar([this] { adicionarProduto(); }); });
  linha->addWidget(cbProduto_, 1);
  linha->addWidget(new QLabel("Quantidade", grpProdutos));
  linha->addWidget(spQuantidade_);
  linha->addWidget(new QLabel("Valor Unitário", grpProdutos));
  linha->addWidget(edValorUnitario_);
  linha->addWidget(adicionar);
  col->addWidget(grpProdutos);

  auto* barra = new QHBoxLayout;
  barra->addWidget(new QLabel("Serviços da Ordem de Serviço", pagina));
  barra->addStretch();
  auto* deletar = botaoFicha("Deletar Item", "btnDeletarItem", pagina);
  connect(deletar, &QPushButton::clicked, this, [this] { executar([this] { deletarItem(); }); });
  barra->addWidget(deletar);
  col->addLayout(barra);

  // Both headers are hidden and row 0 holds the captions instead, so the items start at row 1.
  // Column 0 is a narrow empty margin, which is why the data starts at column 1.
  gridItens_ = new QTableWidget(1, 10, pagina);
  gridItens_->setObjectName("gridItens");
  gridItens_->horizontalHeader()->hide();
  gridItens_->verticalHeader()->hide();
  gridItens_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gridItens_->setSelectionBehavior(QAbstractItemView::SelectRows);
  gridItens_->setSelectionMode(QAbstractItemView::SingleSelection);
  gridItens_->horizontalHeader()->setStretchLastSection(true);
  for (int c = 1; c < 10; ++c) gridItens_->setColumnWidth(c, 78);
  gridItens_->setColumnWidth(0, 10);
  gridItens_->setColumnWidth(2, 350);
  col->addWidget(gridItens_, 1);
  return pagina;
}

// Runs the action of a button or key and keeps exceptions from leaving a Qt slot, where they must
// not escape. The EAbort handler has to stay ahead of the general one, or a silent stop could show
// up as a message.
void TviewFichaNFE::executar(const std::function<void()>& acao) {
  try {
    acao();
  } catch (const EAbort&) {
    // The action's message, if any, has been shown.
  } catch (const std::exception& e) {
    ShowMessage(e.what());
  }
}

bool TviewFichaNFE::eventFilter(QObject* objeto, QEvent* evento) {
  // Enter, on the main keyboard or the keypad, adds the item as the button does. Acting on the
  // release gives one item for one press, and returning true ends the event here; all others go on
  // to QDialog.
  if (objeto == spQuantidade_ && evento->type() == QEvent::KeyRelease) {
    const int tecla = static_cast<QKeyEvent*>(evento)->key();
    if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
      executar([this] { adicionarProduto(); });
      return true;
    }
  }
  return QDialog::eventFilter(objeto, evento);
}

void TviewFichaNFE::mostrarLimiteObservacao() {
  // Asked for once and kept, as the width of the column does not change while the program runs.
  static const int limite = TModelNotaFiscalEletonica::tamanhoDaColuna("OBSERVACOES");
  // Characters as the column counts them: code points, not UTF-16 units.
  const int tamanho = static_cast<int>(edObservacao_->toPlainText().toUcs4().size());
  // An emoji takes two units in a QString but counts as 1 here. A text of exactly the limit keeps
  // the normal colour; one character more turns the label red.
  lblObservacaoLimite_->setText(QString("%1 de %2 caracteres").arg(tamanho).arg(limite));
  lblObservacaoLimite_->setStyleSheet(tamanho > limite ? "color: red; font-weight: bold;" : "");
}

// The position in the box is also the row of the query. With nothing chosen (-1) the price field
// is left as it is.
void TviewFichaNFE::produtoMudou(int linha) {
  if (linha < 0 || linha >= produtos_->recordCount()) return;
  produtos_->moveTo(linha);
  edValorUnitario_->setText(texto(FormatFloat("0.00", produtos_->fieldByName("PROD_PRECO").asFloat())));
}

void TviewFichaNFE::importaRecord(const TRecordNFe& r) {
  lblID_->setText(QString::number(r.recID));
  lblNumero_->setText(QString::number(r.recNumNFE));
  // A new NF-e is dated today: an empty date would be refused by the authority.
  dtEmissao_->setDate(dataDe(r.recDataEmissao > 0 ? r.recDataEmissao : Date()));
  cbFormaPagamento_->setCurrentIndex(r.recIndFormaPgto);
  // The CFOP is looked for by its code first, as several rows could share a description; the loop
  // ends at the first match and does not run at all when the record has no code.
  int cfop = -1;
  for (int i = 0; i < cfop_->recordCount() && cfop < 0 && !r.recCFOP.empty(); ++i) {
    cfop_->moveTo(i);
    if (cfop_->fieldByName("CFOP").asString() == r.recCFOP) cfop = i;
  }
  // Without a match by code the description is tried, and findText gives -1 when that fails too,
  // leaving the box without a choice.
  if (cfop < 0) cfop = cbCFOP_->findText(texto(r.recXCFOP));
  // With neither code nor description the box is cleared outright, because a search for an empty
  // text could hit a row with an empty description.
  cbCFOP_->setCurrentIndex(r.recXCFOP.empty() && r.recCFOP.empty() ? -1 : cfop);
  // A record without a CSOSN leaves the box at its present value, which is 102 in a newly opened
  // form.
  if (!r.recCSOSN.empty()) cbCSOSN_->setCurrentText(texto(r.recCSOSN));
  edCodigoCliente_->setText(QString::number(r.recCodigoCliente));
  edNomeCliente_->setText(texto(r.recDescricaoCliente));
  edObservacao_->setPlainText(texto(r.recObservacao));
  chkConsumidorFinal_->setChecked(r.recConsumidorFinal == 1);
  lblEndereco_->setText(texto(r.recEnderecoCliente + ", nº:" + r.recNumeroCliente));
  lblCidade_->setText(texto(r.recCidadeCliente));
  lblBairro_->setText(texto(r.recBairroCliente));
  lblUF_->setText(texto(r.recUFCliente));
  lblCNPJ_->setText(texto(r.recCNPJ));
  lblCPF_->setText(texto(r.recCPF));
}

// Collects only the header fields that can be edited, together with the ID, the number and the
// customer's code and name. Address, CNPJ and CPF are shown for reading and are not sent back, and
// the items are already with the controller. Although const, it moves the CFOP query to the chosen
// row.
TRecordNFe TviewFichaNFE::exportaRecord() const {
  TRecordNFe r;
  r.recID = numero(lblID_->text());
  r.recNumNFE = numero(lblNumero_->text());
  r.recCodigoCliente = numero(edCodigoCliente_->text());
  r.recDescricaoCliente = edNomeCliente_->text().toStdString();
  const int cfop = cbCFOP_->currentIndex();
  // Without a CFOP chosen, both code and description stay empty in the record, which importaRecord
  // reads back as no choice.
  if (cfop >= 0 && cfop < cfop_->recordCount()) {
    cfop_->moveTo(cfop);
    r.recCFOP = cfop_->fieldByName("CFOP").asString();
    r.recXCFOP = cfop_->fieldByName("DESCRICAO").asString();
  }
  r.recIndFormaPgto = cbFormaPagamento_->currentIndex();
  r.recConsumidorFinal = chkConsumidorFinal_->isChecked() ? 1 : 0;
  r.recObservacao = edObservacao_->toPlainText().toStdString();
  const QDate d = dtEmissao_->date();
  r.recDataEmissao = EncodeDate(d.year(), d.month(), d.day());
  r.recCSOSN = cbCSOSN_->currentText().toStdString();
  return r;
}

// Redraws the whole grid from the list received, so nothing in the grid has to be kept in step
// line by line.
void TviewFichaNFE::exibirItens(const std::vector<TRecordItemNFe>& itens) {
  gridItens_->clearContents();
  // One row more than the items, for the captions: three items make four rows, and an empty list
  // leaves only the captions.
  gridItens_->setRowCount(static_cast<int>(itens.size()) + 1);
  const char* titulos[] = {"Codigo", "Descricao", "NCM", "CFOP", "Medida", "Valor Unit.", "Qtd", "Total", "CSOSN"};
  // Written again on each redraw, because clearContents has wiped row 0 as well.
  for (int c = 0; c < 9; ++c) gridItens_->setItem(0, c + 1, new QTableWidgetItem(titulos[c]));
  double total = 0;
  int linha = 1;
  for (const TRecordItemNFe& i : itens) {
    const QString valores[] = {QString::number(i.recItemPROD_FK),
                               texto(i.recItemNOME),
                               texto(i.recItemNCM),
                               texto(i.recItemCFOP),
                               texto(i.recItemUND),
                               texto(FormatFloat("R$ #,##0.00", i.recItemPRECO)),
                               texto(FloatToStr(i.recItemQTD)),
                               texto(FormatFloat("R$ #,##0.00", i.recItemTOTAL)),
                               texto(i.recItemCSOSN)};
    for (int c = 0; c < 9; ++c) gridItens_->setItem(linha, c + 1, new QTableWidgetItem(valores[c]));
    // Adds up the totals of the items instead of multiplying quantity by price again, so that the
    // sum agrees with the lines shown.
    total += i.recItemTOTAL;
    ++linha;
  }
  lblTotal_->setText(texto(FormatFloat("R$ #,##0.00", sales::emCentavos(total))));
}

// Checks quantity and product, builds the item from the product's row and the header, hands it to
// the controller and then resets the fields. The grid is not touched here: drawing is left to
// exibirItens, which the controller was given as its callback.
void TviewFichaNFE::adicionarProduto() {
  const double quantidade = spQuantidade_->value();
  if (quantidade <= 0) {
    app::avisar(this, "Quantidade \"0\" não é permitido");
    Abort();
  }
  const int produto = cbProduto_->currentIndex();
  // No product chosen stops the action without a message.
  if (produto < 0 || produto >= produtos_->recordCount()) Abort();
  // The fields below are read from the query's current row, so it has to stand on the chosen
  // product first.
  produtos_->moveTo(produto);
  // The price typed over the product's stands for this item, as the product
  // lookup shows it.
  const double preco = StrToFloat(edValorUnitario_->text().trimmed().toStdString());
  TRecordItemNFe item;
  item.recItemPROD_FK = produtos_->fieldByName("PROD_ID").asInteger();
  item.recItemPRECO = preco;
  item.recItemNOME = produtos_->fieldByName("PROD_NOME").asString();
  item.recItemNCM = produtos_->fieldByName("PROD_NCM").asString();
  item.recItemQTD = quantidade;
  // The line total is fixed here once; the grid and the overall total use this value as it is.
  item.recItemTOTAL = sales::valorDaLinha(quantidade, preco);
  item.recItemUND = "UN";
  // The item takes the CFOP and CSOSN chosen in the header when it is added, so each item can
  // carry its own; without a CFOP chosen the item's stays empty.
  const int cfop = cbCFOP_->currentIndex();
  if (cfop >= 0 && cfop < cfop_->recordCount()) {
    cfop_->moveTo(cfop);
    item.recItemCFOP = cfop_->fieldByName("CFOP").asString();
  }
  item.recItemCSOSN = cbCSOSN_->currentText().toStdString();
  FController.addItem(item);
  // Ready for the next item, which usually comes as a single unit.
  spQuantidade_->setValue(1);
  // Back to the product's own price: the next item of the same product is
  // never added at the price typed for this one, nor at 0.
  produtoMudou(produto);
}

void TviewFichaNFE::deletarItem() {
  const int linha = gridItens_->currentRow();
  // Row 0 holds the captions and -1 means that no row is current; neither is an item.
  if (linha < 1) Abort();
  // Takes off the caption row: grid row 3 is the item at index 2 of the controller's list.
  FController.delItem(linha - 1);
}

void TviewFichaNFE::pesquisarCliente() {
  // Calling an empty std::function would throw, so the action stops silently when no customer
  // search is installed.
  if (!seletorCliente()) Abort();
  const std::unique_ptr<app::TModelCliente> c = seletorCliente()(this);
  // A null customer means that none was chosen, and the one already on the form stays.
  if (!c) return;
  // Only the form changes here; the new code and name reach the controller when the note is saved,
  // and the labels below are for display.
  edCodigoCliente_->setText(QString::number(c->CLI_ID));
  edNomeCliente_->setText(texto(c->NOME));
  lblCidade_->setText(texto(c->MUNICIPIO));
  lblEndereco_->setText(texto(c->LOGRADOURO + " ,nº: " + c->NUMERO));
  lblBairro_->setText(texto(c->BAIRRO));
  lblUF_->setText(texto(c->UF));
  lblCNPJ_->setText(texto(c->CNPJ));
  lblCPF_->setText(texto(c->CPF));
}

void TviewFichaNFE::gravar() {
  // Answering no goes back to the form, with the window still open and everything typed kept.
  if (!app::confirmar(this, "Deseja salvar as alterações?")) return;
  // The window closes only after this returns. If it throws, executar shows the message and the
  // form stays open with its data, so the user can correct it and try again.
  FController.create_updateNFe(exportaRecord());
  accept();
}

}  // namespace talvora::fiscal
