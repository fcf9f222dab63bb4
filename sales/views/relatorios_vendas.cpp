/*
 * Holds two dialogs that collect filters and print sales reports: one with a tab for each kind of
 * report, the other for NFC-e sales. Their print methods follow one path: load the template, run
 * the query with the values of the widgets, copy the result into data sets, add the columns the
 * query does not bring, and hand it to mostrarRelatorio. The tab builders assign the widget
 * members that the print methods read later, so a tab must be built before its report can run. The
 * data set keys must match the names the templates use.
 */
#include "sales/views/relatorios_vendas.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <initializer_list>

#include "persistence/facade.h"
#include "persistence/query.h"
#include "platform/datetime.h"
#include "registry/model_pessoas.h"
#include "sales/controller_vendas.h"
#include "sales/dinheiro.h"
#include "sales/model_venda.h"
#include "sales/views/acao_tela.h"
#include "sales/views/relatorios_estoque_caixa.h"
#include "ui/moldura_dialogo.h"

namespace talvora::sales {
namespace {

// Date fields start at today's date of the program's clock.
QDateEdit* campoData(const char* nome, QWidget* pai) {
  int a = 0, m = 0, d = 0;
  DecodeDate(Date(), a, m, d);
  auto* campo = new QDateEdit(QDate(a, m, d), pai);
  campo->setObjectName(nome);
  campo->setCalendarPopup(true);
  campo->setDisplayFormat("dd/MM/yyyy");
  return campo;
}

// Only year, month and day are passed on, so both ends of a period are plain dates without a time
// of day.
TDateTime dia(const QDateEdit* campo) {
  const QDate d = campo->date();
  return EncodeDate(d.year(), d.month(), d.day());
}

TPeriodo periodo(const QDateEdit* inicio, const QDateEdit* fim) { return {dia(inicio), dia(fim)}; }

std::string textoPeriodo(const TPeriodo& p) {
  return "Vendas entre " + FormatDateTime("dd/mm/yyyy", p.dtInicial) + " e " + FormatDateTime("dd/mm/yyyy", p.dtFinal);
}

// A titled group of radio buttons; the caller checks the default.
QGroupBox* grupoRadios(const QString& titulo, std::initializer_list<std::pair<QRadioButton**, const char*>> botoes,
                       QWidget* pai, Qt::Orientation orientacao = Qt::Vertical) {
  auto* grupo = new QGroupBox(titulo, pai);
  // The two layout types do not convert to each other, so both branches are cast to their common
  // base to give the conditional one type.
  QBoxLayout* l = orientacao == Qt::Vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(grupo))
                                             : static_cast<QBoxLayout*>(new QHBoxLayout(grupo));
  // Each entry carries the address of a dialog member, which is filled here; the caller may use
  // those members only after this function returns. The group box is the buttons' parent, so they
  // exclude each other without affecting other groups.
  for (const auto& [campo, texto] : botoes) {
    *campo = new QRadioButton(QString::fromUtf8(texto), grupo);
    l->addWidget(*campo);
  }
  return grupo;
}

// "Início" and "Fim" side by side.
QWidget* linhaPeriodo(QDateEdit*& inicio, QDateEdit*& fim, const char* prefixo, QWidget* pai) {
  auto* caixa = new QGroupBox("Período", pai);
  auto* l = new QHBoxLayout(caixa);
  // The prefix gives the fields their object names: "dtResumo" yields dtResumoInicio and
  // dtResumoFim. The temporary string lives until the end of the statement, and campoData has
  // copied the text by then.
  inicio = campoData((std::string(prefixo) + "Inicio").c_str(), caixa);
  fim = campoData((std::string(prefixo) + "Fim").c_str(), caixa);
  l->addWidget(new QLabel("Início", caixa));
  l->addWidget(inicio);
  l->addSpacing(12);
  l->addWidget(new QLabel("Fim", caixa));
  l->addWidget(fim);
  l->addStretch();
  return caixa;
}

// The tab's button row, at the bottom right.
QPushButton* botaoExibir(QVBoxLayout* aba, const char* nome, QWidget* pai) {
  // The stretch inside the row pushes the button to the right, and the one added to the tab pushes
  // the row down, so this must be called after the tab's other widgets are in place. The caller
  // connects the returned button.
  auto* linha = new QHBoxLayout;
  linha->addStretch();
  QPushButton* b = app::novoBotao("Exibir Relatório", nome, pai);
  // Enter in a date field of one tab must not run another tab's report.
  b->setAutoDefault(false);
  linha->addWidget(b);
  aba->addStretch();
  aba->addLayout(linha);
  return b;
}

// Name and values are added together so that the rows stay as wide as the column list. A data set
// without rows gains the column name alone, and the value then appears nowhere in it.
void acrescentarColuna(report::DataSet& d, const std::string& coluna, const Variant& valor) {
  d.columns.push_back(coluna);
  for (auto& linha : d.rows) linha.push_back(valor);
}

// An empty cell counts as zero, so the commission can be worked out for a row without a total.
double numero(const Variant& v) { return v.isEmpty() ? 0 : v.toDouble(); }

}  // namespace

// Building the tabs already reads the database, because the seller tab fills its list at that
// point.
TPrinterVendas::TPrinterVendas(QWidget* AOwner) : QDialog(AOwner) {
  setObjectName("PrinterVendas");
  QVBoxLayout* corpo = app::montarTelaComTitulo(this, "Relatório de Vendas");
  auto* abas = new QTabWidget(this);
  abas->setObjectName("pgcRelatorios");
  abas->addTab(abaResumo(), "Resumo de Vendas");
  abas->addTab(abaCurvaABC(), "Curva ABC de Vendas");
  abas->addTab(abaVendedor(), "Vendas por Vendedor");
  abas->addTab(abaMesa(), "Vendas por Mesa");
  corpo->addWidget(abas);
  resize(640, 420);
}

QWidget* TPrinterVendas::abaResumo() {
  auto* aba = new QWidget(this);
  auto* l = new QVBoxLayout(aba);
  l->addWidget(linhaPeriodo(dtResumoIni_, dtResumoFim_, "dtResumo", aba));
  auto* linha = new QHBoxLayout;
  linha->addWidget(grupoRadios(
      "Origem da Venda", {{&rbRestaurante_, "Restaurante"}, {&rbVarejo_, "Varejo"}, {&rbAmbosOrigem_, "Ambos"}}, aba));
  auto* filtro = new QGroupBox("Filtro", aba);
  auto* lf = new QVBoxLayout(filtro);
  ckCanceladas_ = new QCheckBox("Apenas Canceladas", filtro);
  lf->addWidget(ckCanceladas_);
  lf->addStretch();
  linha->addWidget(filtro);
  gbDetalhamento_ = grupoRadios("Detalhamento", {{&rbResumido_, "Resumido"}, {&rbDetalhado_, "Detalhado"}}, aba);
  linha->addWidget(gbDetalhamento_);
  linha->addWidget(grupoRadios(
      "Forma de Venda", {{&rbFiscal_, "Fiscal"}, {&rbNaoFiscal_, "Não Fiscal"}, {&rbAmbosForma_, "Ambos"}}, aba));
  l->addLayout(linha);
  rbAmbosOrigem_->setChecked(true);
  rbResumido_->setChecked(true);
  rbAmbosForma_->setChecked(true);
  // toggled fires both for the button that loses the mark and for the one that gains it. Testing
  // marcado makes a change of origin act once, after the new choice is set.
  for (auto* rb : {rbRestaurante_, rbVarejo_, rbAmbosOrigem_})
    connect(rb, &QRadioButton::toggled, this, [this](bool marcado) {
      if (marcado) origemEscolhida();
    });
  // The defaults were checked before the signals were connected, so the handler is called by hand
  // to disable the detail group for the starting choice.
  origemEscolhida();
  connect(botaoExibir(l, "btnExibirResumo", aba), &QPushButton::clicked, this,
          [this] { executarAcao([this] { exibirResumoVendas(); }); });
  return aba;
}

// Both origins together have no detailed layout: the summary is forced.
void TPrinterVendas::origemEscolhida() {
  if (rbAmbosOrigem_->isChecked()) rbResumido_->setChecked(true);
  // Choosing a single origin enables the group again but leaves "Resumido" checked, so the
  // detailed report has to be picked anew.
  gbDetalhamento_->setEnabled(!rbAmbosOrigem_->isChecked());
}

QWidget* TPrinterVendas::abaCurvaABC() {
  auto* aba = new QWidget(this);
  auto* l = new QVBoxLayout(aba);
  l->addWidget(linhaPeriodo(dtCurvaIni_, dtCurvaFim_, "dtCurva", aba));
  l->addWidget(
      grupoRadios("Ordem da Curva", {{&rbPreco_, "Preço"}, {&rbQuantidade_, "Quantidade"}}, aba, Qt::Horizontal));
  // This button alone decides the order: exibirCurvaABC passes its state on, true for price and
  // false for quantity.
  rbPreco_->setChecked(true);
  connect(botaoExibir(l, "btnExibirCurva", aba), &QPushButton::clicked, this,
          [this] { executarAcao([this] { exibirCurvaABC(); }); });
  return aba;
}

QWidget* TPrinterVendas::abaVendedor() {
  auto* aba = new QWidget(this);
  auto* l = new QVBoxLayout(aba);
  l->addWidget(linhaPeriodo(dtVendedorIni_, dtVendedorFim_, "dtVendedor", aba));
  auto* form = new QFormLayout;
  cbVendedor_ = new QComboBox(aba);
  cbVendedor_->setObjectName("cbVendedor");
  cbVendedor_->setToolTip("Nome Vendedor");
  // The list is read once, while the dialog is built, so a seller registered later shows up only
  // in a new dialog. The id stored with each name is what the report uses.
  const auto vendedores = persistence::consultarSQL("Select * from VENDEDOR").qryReturn;
  for (vendedores->first(); !vendedores->eof(); vendedores->next())
    cbVendedor_->addItem(QString::fromStdString(vendedores->fieldByName("VENDEDOR_NOME").asString()),
                         vendedores->fieldByName("VENDEDOR_ID").asInteger());
  form->addRow("Vendedor", cbVendedor_);
  l->addLayout(form);
  connect(botaoExibir(l, "btnExibirVendedor", aba), &QPushButton::clicked, this,
          [this] { executarAcao([this] { exibirVendasVendedor(); }); });
  return aba;
}

QWidget* TPrinterVendas::abaMesa() {
  auto* aba = new QWidget(this);
  auto* l = new QVBoxLayout(aba);
  l->addWidget(linhaPeriodo(dtMesaIni_, dtMesaFim_, "dtMesa", aba));
  auto* form = new QFormLayout;
  edMesa_ = new QSpinBox(aba);
  edMesa_->setObjectName("edMesa");
  // The range has to admit the value set next: a spin box starts with 0 to 99 and would clamp a
  // larger number.
  edMesa_->setRange(1, 100);
  edMesa_->setValue(1);
  edMesa_->setMaximumWidth(90);
  form->addRow("Número da mesa", edMesa_);
  l->addLayout(form);
  connect(botaoExibir(l, "btnExibirMesa", aba), &QPushButton::clicked, this,
          [this] { executarAcao([this] { exibirVendasMesa(); }); });
  return aba;
}

void TPrinterVendas::exibirResumoVendas() {
  const TPeriodo p = periodo(dtResumoIni_, dtResumoFim_);
  // The last branch covers the "Ambos" button, so no separate test is needed for it. The sales
  // form below is chosen in the same way.
  const TOrigem origem = rbRestaurante_->isChecked() ? TOrigem::ORESTAURANTE
                         : rbVarejo_->isChecked()    ? TOrigem::OVAREJO
                                                     : TOrigem::OAMBOS;
  const TVendaStatus status = ckCanceladas_->isChecked() ? TVendaStatus::OCANCELADO : TVendaStatus::OTODOS;
  const TFormaVenda forma = rbFiscal_->isChecked()      ? TFormaVenda::FISCAL
                            : rbNaoFiscal_->isChecked() ? TFormaVenda::NAOFISCAL
                                                        : TFormaVenda::AMBOS;
  const bool detalhado = rbDetalhado_->isChecked();
  // The description is built from the same values that go to the query, so the printed filter line
  // agrees with the rows. "Ambos" and the unchecked box add no text.
  FDescricao = textoPeriodo(p);
  if (origem == TOrigem::ORESTAURANTE) FDescricao += " | Apenas vendas no módulo RESTAURANTE ";
  if (origem == TOrigem::OVAREJO) FDescricao += " | Apenas vendas no módulo VAREJO ";
  if (status == TVendaStatus::OCANCELADO) FDescricao += " | Apenas vendas CANCELADAS ";
  if (forma == TFormaVenda::FISCAL) FDescricao += " | FISCAL";
  if (forma == TFormaVenda::NAOFISCAL) FDescricao += " | NÃO FISCAL";

  // The template comes first, so a missing one costs no query.
  const report::Report layout = carregarModeloRelatorio(detalhado ? "vendasAnalitico.fr3" : "vendasSintetico.fr3");
  const auto vendas = TModelVenda::getRelatorioVendas(p, origem, status, forma).qryReturn;
  report::DataSet resumo = paraDataSet(*vendas);
  // The filter text becomes a column repeated in each row, which lets a template show it like a
  // field of the sale.
  acrescentarColuna(resumo, "filtro", FDescricao);
  report::DataSet itens;
  itens.columns = {"ite_id", "ite_nome", "ite_qtd", "ite_valor", "ite_valor_total"};
  // Item rows are read only for a detailed retail report. In the other cases the data set still
  // goes out under its key, with its columns and no rows.
  if (detalhado && origem == TOrigem::OVAREJO) {
    const auto linhas = TModelVenda::getRelatorioItemVendas(p).qryReturn;
    for (linhas->first(); !linhas->eof(); linhas->next()) {
      const double qtd = linhas->fieldByName("ITE_VEN_QTD").asFloat();
      const double preco = linhas->fieldByName("ITE_VEN_PRECO").asFloat();
      // ite_id receives ITE_VEN_FK, the key of the sale the item belongs to, and not an id of the
      // item. The line total is worked out by valorDaLinha, since it is not read from the query.
      itens.rows.push_back({Variant(static_cast<long long>(linhas->fieldByName("ITE_VEN_FK").asInteger())),
                            Variant(linhas->fieldByName("ITE_PROD_NOME").asString()), Variant(qtd), Variant(preco),
                            Variant(valorDaLinha(qtd, preco))});
    }
  }
  mostrarRelatorio(layout, {{"frxDBDataset1", resumo}, {"frxDBDataset2", itens}}, "Relatório de Vendas");
}

void TPrinterVendas::exibirCurvaABC() {
  const report::Report layout = carregarModeloRelatorio("curvaABCvendas_produto.fr3");
  const auto ranking = getRankingProdutos(periodo(dtCurvaIni_, dtCurvaFim_), rbPreco_->isChecked()).qryReturn;
  report::DataSet d = paraDataSet(*ranking);
  acrescentarColuna(d, "filtro", std::string());
  mostrarRelatorio(layout, {{"frxDBDataset3", d}}, "Curva ABC de Vendas");
}

void TPrinterVendas::exibirVendasVendedor() {
  const report::Report layout = carregarModeloRelatorio("vendasVendedores.fr3");
  // The seller at the list's current row: the first while none was chosen.
  app::TModelVendedor vendedor;
  // An empty list has the index -1; the seller then stays as default-constructed, and its id is
  // what the query receives.
  if (cbVendedor_->currentIndex() >= 0) vendedor = app::TModelVendedor(cbVendedor_->currentData().toInt());
  const auto vendas =
      TModelVenda::getVendasVendedor(periodo(dtVendedorIni_, dtVendedorFim_), vendedor.VENDEDOR_ID).qryReturn;
  report::DataSet d = paraDataSet(*vendas);
  // Name and rate are the same for the whole report and are repeated in each row, next to the
  // figures of the sale.
  acrescentarColuna(d, "NOME_VENDEDOR", vendedor.VENDEDOR_NOME);
  acrescentarColuna(d, "COMISSAO", vendedor.VENDEDOR_COMISSAO);
  // This column differs per row, so acrescentarColuna does not fit and the rows are completed in
  // the loop. A sale of 200 at a rate of 5 gives 200 * 5 / 100 = 10.
  d.columns.push_back("COMISSAO_IND");
  for (size_t r = 0; r < d.rows.size(); ++r)
    d.rows[r].push_back(numero(d.value(r, "VEN_TOTAL")) * vendedor.VENDEDOR_COMISSAO / 100);
  mostrarRelatorio(layout, {{"frxDBDataset4", d}}, "Vendas por Vendedor");
}

// Prints the orders of one table with status F that were opened in the period, both end dates
// included. The left join keeps an order that has no sale, with the sale's fields empty.
void TPrinterVendas::exibirVendasMesa() {
  const report::Report layout = carregarModeloRelatorio("vendasMesa.fr3");
  const auto pedidos = persistence::consultarSQL(
                           "select * from consumo left join vendas on consumo.con_id = vendas.ven_consumo \n"
                           "where \n"
                           "con_data_abert >= :dataAbertura   and  \n"
                           "con_data_abert <= :dataFechamento and\n"
                           "con_status  = 'F'                 and \n"
                           "con_mesa_fk = :numMesa",
                           {{"dataAbertura", persistence::TParamValue::data(dia(dtMesaIni_))},
                            {"dataFechamento", persistence::TParamValue::data(dia(dtMesaFim_))},
                            {"numMesa", persistence::TParamValue::inteiro(edMesa_->value())}})
                           .qryReturn;
  report::DataSet itens;
  itens.columns = {"ITE_CON_ID", "ITE_CON_FK", "ITE_PROD_FK", "ITE_PROD_NOME", "ITE_CON_QTD", "ITE_CON_PRECO"};
  // The detail follows each order in turn, as the items of the order at hand.
  for (pedidos->first(); !pedidos->eof(); pedidos->next()) {
    // One query runs per order, so 20 orders cost 21 queries with the one above. Their rows are
    // joined in a single data set, where ITE_CON_FK still tells which order an item belongs to.
    const auto doPedido =
        persistence::consultarSQL(
            "select * from ITEM_CONSUMO where \nITE_CON_FK = :CON_ID ",
            {{"CON_ID", persistence::TParamValue::inteiro(pedidos->fieldByName("CON_ID").asInteger())}})
            .qryReturn;
    const report::DataSet linhas = paraDataSet(*doPedido);
    for (size_t r = 0; r < linhas.rows.size(); ++r) {
      std::vector<Variant> linha;
      // Cells are fetched by column name, so the order and the number of fields that "select *"
      // returns do not matter; fields outside the six listed are left out.
      for (const auto& coluna : itens.columns) linha.push_back(linhas.value(r, coluna));
      itens.rows.push_back(std::move(linha));
    }
  }
  // The loop has left the cursor of pedidos at the end. That does no harm, because paraDataSet
  // reads the rows by index.
  mostrarRelatorio(layout, {{"frxDBDataset5", paraDataSet(*pedidos)}, {"frxDBDataset6", itens}}, "Vendas por Mesa");
}

TPrinterNFCe::TPrinterNFCe(QWidget* AOwner) : QDialog(AOwner) {
  setObjectName("PrinterNFCe");
  QVBoxLayout* corpo = app::montarTelaComTitulo(this, "Relatório de NFCe");
  auto* linha = new QHBoxLayout;
  auto* datas = new QGroupBox("Período da venda :", this);
  auto* ld = new QHBoxLayout(datas);
  dtInicial_ = campoData("dtInicial", datas);
  dtFinal_ = campoData("dtFinal", datas);
  ld->addWidget(dtInicial_);
  ld->addWidget(new QLabel("a", datas));
  ld->addWidget(dtFinal_);
  linha->addWidget(datas);
  linha->addWidget(grupoRadios("Status ", {{&rbAutorizadas_, "Autorizadas"}}, this));
  rbAutorizadas_->setChecked(true);
  corpo->addLayout(linha);
  // The dialog's own body serves as the tab here, so the button row lands below the filters.
  connect(botaoExibir(corpo, "btnExibir", this), &QPushButton::clicked, this,
          [this] { executarAcao([this] { exibirRelatorio(); }); });
}

void TPrinterNFCe::exibirRelatorio() {
  const TPeriodo p = periodo(dtInicial_, dtFinal_);
  std::string descricao = textoPeriodo(p);
  // The button affects the description only; the query receives the period and nothing else.
  if (rbAutorizadas_->isChecked()) descricao += " | Apenas vendas AUTORIZADAS ";
  const report::Report layout = carregarModeloRelatorio("vendasNFCe.fr3");
  const auto vendas = TModelVenda::getRelatorioNFCe(p).qryReturn;
  report::DataSet d;
  // The report uses shorter names than the table, such as VEN_CHAVE for VEN_NFCE_CHAVE, so the
  // data set is built by hand instead of through paraDataSet.
  d.columns = {"VEN_ID",    "VEN_DATA",      "VEN_HORA",   "VEN_TOTAL", "filtro",
               "VEN_CHAVE", "VEN_PROTOCOLO", "VEN_RECIBO", "VEN_CAIXA"};
  for (vendas->first(); !vendas->eof(); vendas->next()) {
    // Reads from the query's current row, so its result changes with each step of the loop.
    auto campo = [&](const char* nome) { return vendas->fieldByName(nome).asString(); };
    // Values go by position and must follow the column list, with the filter text fifth. The
    // substr calls cap the text lengths: a VEN_CAIXA of "1234" is cut to "123", while shorter or
    // empty text passes unchanged.
    d.rows.push_back(
        {Variant(static_cast<long long>(vendas->fieldByName("VEN_ID").asInteger())),
         Variant(vendas->fieldByName("VEN_DATA").asFloat()), Variant(vendas->fieldByName("VEN_HORA").asFloat()),
         Variant(vendas->fieldByName("VEN_TOTAL").asFloat()), Variant(descricao),
         Variant(campo("VEN_NFCE_CHAVE").substr(0, 44)), Variant(campo("VEN_NFCE_PROTOCOLO").substr(0, 25)),
         Variant(campo("VEN_NFCE_RECIBO").substr(0, 25)), Variant(campo("VEN_CAIXA").substr(0, 3))});
  }
  mostrarRelatorio(layout, {{"frxDBDataset1", d}}, "Relatório de NFCe");
}

}  // namespace talvora::sales
