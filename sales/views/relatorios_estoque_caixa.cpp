/*
 * Turns query results and cash-register figures into data sets, pairs them with a layout and sends
 * the report to an output. The closing and stock reports use layouts embedded here, parsed anew
 * for each run and adjusted in memory before printing; a layout can also come from a file. Layout
 * and data are linked by name: the key given to mostrarRelatorio must equal the data= name in the
 * layout, and the column names must match too. The stock dialog reads its filters from its
 * widgets, runs the query and prints the result.
 */
#include "sales/views/relatorios_estoque_caixa.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <utility>

#include "persistence/query.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/report/preview_dialog.h"
#include "platform/report/report_template.h"
#include "platform/show_message.h"
#include "sales/consultas_estoque.h"
#include "sales/model_controle_caixa.h"
#include "sales/views/acao_tela.h"
#include "ui/moldura_dialogo.h"

namespace talvora::sales {
namespace {

// The factory sits in a function-local static, so it exists from the first use on, and the
// reference returned lets setSaidaRelatorios replace it in place.
TFabricaSaidaRelatorio& fabricaSaida() {
  static TFabricaSaidaRelatorio f;
  return f;
}

// Integers, doubles and strings keep their type, so the layout can still format and sum the
// numbers. A value of another kind becomes an empty Variant.
Variant paraVariant(const persistence::DbValue& v) {
  if (const auto* i = std::get_if<long long>(&v)) return Variant(*i);
  if (const auto* d = std::get_if<double>(&v)) return Variant(*d);
  if (const auto* s = std::get_if<std::string>(&v)) return Variant(*s);
  return Variant();
}

// Three data sets feed this layout: caixa with a single row, formas and abertas. The name= marks
// and the position of the title band as the first band are used by imprimirFechamentoCaixa to fill
// or remove boxes, so a change to either must be made there as well.
constexpr const char* kLayoutFechamento = R"(report "Fechamento de Caixa"
page A4 margins=10,10,10,10
font "Arial" 10
band title height=318
  label 0 0 718 26 "FECHAMENTO DE CAIXA" size=16 bold align=center
  line 0 30 718 0
  label 0 40 130 16 "Data Abertura:" bold
  field 130 40 120 16 data=caixa column=CONT_DT_ABERTURA date="dd/mm/yyyy"
  label 360 40 130 16 "Hora Abertura:" bold
  field 490 40 120 16 data=caixa column=CONT_HR_ABERTURA date="hh:mm:ss"
  label 0 58 130 16 "Data Fechamento:" bold
  field 130 58 120 16 data=caixa column=CONT_DT_FECHAMENTO date="dd/mm/yyyy"
  label 360 58 130 16 "Hora Fechamento:" bold
  field 490 58 120 16 data=caixa column=CONT_HR_FECHAMENTO date="hh:mm:ss"
  line 0 80 718 0 dotted
  label 0 88 130 16 "Venda Bruta :" bold
  field 130 88 150 16 data=caixa column=CONT_VLOR_BRUTO format="R$ #,##0.00" align=right
  label 360 88 130 16 "Sangrias : " bold
  field 490 88 150 16 data=caixa column=CONT_VLOR_SANGRIA format="R$ #,##0.00" align=right
  label 0 106 130 16 "Cancelamentos :" bold
  field 130 106 150 16 data=caixa column=CONT_VLOR_CANCELADO format="R$ #,##0.00" align=right
  label 360 106 130 16 "Reforço :" bold
  field 490 106 150 16 data=caixa column=CONT_VLOR_REFORCO format="R$ #,##0.00" align=right
  label 0 124 130 16 "Descontos :" bold
  field 130 124 150 16 data=caixa column=CONT_VLOR_DESCONTO format="R$ #,##0.00" align=right
  label 360 124 130 16 "Venda Liquida :" bold
  field 490 124 150 16 data=caixa column=CONT_VLOR_LIQUIDO format="R$ #,##0.00" align=right
  label 0 142 480 16 "Devolução de venda de caixa anterior :" bold name=rotuloDevolucao
  field 490 142 150 16 data=caixa column=DEVOLVIDO format="R$ #,##0.00" align=right name=devolucao
  strip 0 170 718 20 color=#E6E6E6
  label 4 172 300 16 "Conferência de Caixa" bold
  label 414 172 300 16 "Dados do Fechamento" bold align=right
  label 150 196 180 16 "Calculado " bold align=right
  label 340 196 180 16 "Declarado" bold align=right
  label 530 196 180 16 "Diferença" bold align=right
  label 4 214 140 16 "Totais" bold
  field 150 214 180 16 data=caixa column=CONT_VLOR_CALCULADO format="R$ #,##0.00" align=right
  field 340 214 180 16 data=caixa column=CONT_VLOR_DECLARADO format="R$ #,##0.00" align=right
  field 530 214 180 16 data=caixa column=CONT_VLOR_DIFERENCA format="R$ #,##0.00" align=right
  label 150 230 560 14 "" size=8 italic align=right name=legendaDiferenca
  strip 0 248 718 20 color=#E6E6E6
  label 4 250 400 16 "Formas de Pagamento" bold
  label 4 274 400 16 "Descrição" bold
  label 300 274 220 16 "Devolução de caixa anterior" bold align=right name=rotuloDevolvidoForma
  label 530 274 180 16 "Valor" bold align=right
  line 0 294 718 0
band subdetail data=formas
  band detail height=18
    field 4 1 290 16 column=formaNome
    field 300 1 220 16 column=formaDevolvido format="R$ #,##0.00" align=right name=devolvidoForma
    field 530 1 180 16 column=formaValor format="R$ #,##0.00" align=right
end
band subdetail data=abertas
  band header height=46
    strip 0 8 718 20 color=#E6E6E6
    label 4 10 700 16 "Vendas em aberto e pagas em caixa anterior" bold
    label 4 30 290 16 "Venda" bold
    label 300 30 220 16 "Forma" bold
    label 530 30 180 16 "Valor" bold align=right
  band detail height=18
    field 4 1 290 16 column=abertaTexto
    field 300 1 220 16 column=abertaForma
    field 530 1 180 16 column=abertaValor format="R$ #,##0.00" align=right
end
)";

// exibirRelatorio finds the filter text by position, as the third box of the first band, and the
// detail band by its name linha. A box inserted before the filtro label would receive the filter
// text in its place.
constexpr const char* kLayoutEstoque = R"(report "Relatório de Estoque"
page A4 landscape margins=8,8,8,8
font "Arial" 9
band title height=42
  label 0 0 1062 22 "Relatório de Estoque" size=14 bold align=center
  label 0 24 60 14 "Filtro :" bold name=rotuloFiltro
  label 60 24 1000 14 "" name=filtro italic
band columnheader height=18 background=#E6E6E6
  label 4 2 56 14 "Código" bold
  label 60 2 300 14 "Descrição" bold
  label 360 2 60 14 "Unidade" bold
  label 420 2 90 14 "Estoque" bold align=right
  label 510 2 90 14 "Custo" bold align=right
  label 600 2 90 14 "Venda" bold align=right
  label 690 2 110 14 "Total Custo" bold align=right
  label 800 2 110 14 "Total Venda" bold align=right
  label 916 2 146 14 "Grupo" bold
band detail data=frxDBDataset1 height=16 name=linha
  field 4 1 56 14 column=PROD_ID
  field 60 1 300 14 column=PROD_NOME nowrap
  field 360 1 60 14 column=UNI_SIGLA
  field 420 1 90 14 column=PROD_QTD format="#,##0.00" align=right
  field 510 1 90 14 column=PROD_CUSTO format="#,##0.00" align=right
  field 600 1 90 14 column=PROD_PRECO format="#,##0.00" align=right
  field 690 1 110 14 column=TOTCUSTO format="#,##0.00" align=right
  field 800 1 110 14 column=TOTVENDA format="#,##0.00" align=right
  field 916 1 146 14 column=GRP_NOME nowrap
band summary height=26
  line 0 2 1062 0
  label 4 6 70 14 "Registros:" bold
  count 74 6 100 14 bold
  sum 420 6 90 14 column=PROD_QTD format="#,##0.00" align=right bold
  sum 690 6 110 14 column=TOTCUSTO format="#,##0.00" align=right bold
  sum 800 6 110 14 column=TOTVENDA format="#,##0.00" align=right bold
band pagefooter height=16
  label 0 2 1062 12 "Página {page} de {pages}" size=8 align=right
)";

// The stock rows alternate white and button face; the count lives for the run.
int& linhaDoEstoque() {
  static int n = 0;
  return n;
}

}  // namespace

// Returns the factory that was in force, so a caller can put it back afterwards. Passing an empty
// function restores the preview.
TFabricaSaidaRelatorio setSaidaRelatorios(TFabricaSaidaRelatorio fabrica) {
  return std::exchange(fabricaSaida(), std::move(fabrica));
}

std::unique_ptr<report::ReportOutput> novaSaidaRelatorio() {
  // An empty std::function tests false, and calling it would throw, so the check must come before
  // the call.
  if (fabricaSaida()) return fabricaSaida()();
  return std::make_unique<report::PreviewOutput>();
}

// Cells are read by row and column index, so the result does not depend on where the query's
// cursor stands. Values go in field order, which keeps each row aligned with the column names
// gathered first.
report::DataSet paraDataSet(const persistence::TQuery& query) {
  report::DataSet d;
  for (int c = 0; c < query.fieldCount(); ++c) d.columns.push_back(query.field(c).fieldName());
  for (int r = 0; r < query.recordCount(); ++r) {
    std::vector<Variant> linha;
    for (int c = 0; c < query.fieldCount(); ++c) linha.push_back(paraVariant(query.valueAt(r, c)));
    d.rows.push_back(std::move(linha));
  }
  return d;
}

report::Report carregarModeloRelatorio(const std::string& arquivo) {
  return report::loadTemplate(talvoraPath("Relatorios/" + arquivo));
}

// A fresh output is made for each report. It is a local of this function and is destroyed on
// return, so nothing may keep a reference to it.
void mostrarRelatorio(const report::Report& layout, const report::DataSets& dados, const std::string& titulo) {
  auto saida = novaSaidaRelatorio();
  report::runReport({report::ReportRun(layout, dados)}, *saida, {titulo, "TalvoraPDV", "", 1, false});
}

// Builds the session from its number and then takes the same path as a caller that already holds
// one.
void TPrinterFechamentoCXRelatorio::imprimirFechamentoCX(int numControle) {
  imprimirFechamentoCaixa(TModelControleCaixa(numControle));
}

void TPrinterFechamentoCXRelatorio::imprimirFechamentoCaixa(const TModelControleCaixa& cx) {
  report::DataSet caixa;
  caixa.columns = {
      "CONT_DT_ABERTURA",    "CONT_HR_ABERTURA",    "CONT_DT_FECHAMENTO",  "CONT_HR_FECHAMENTO", "CONT_VLOR_BRUTO",
      "CONT_VLOR_CANCELADO", "CONT_VLOR_DESCONTO",  "CONT_VLOR_SANGRIA",   "CONT_VLOR_REFORCO",  "CONT_VLOR_LIQUIDO",
      "CONT_VLOR_CALCULADO", "CONT_VLOR_DECLARADO", "CONT_VLOR_DIFERENCA", "DEVOLVIDO"};
  // One row, filled by position: each value must stand at the same place as its name in the
  // columns above. A new field has to be added to both lists at the same point.
  caixa.rows = {{cx.CONT_DT_ABERTURA.valor, cx.CONT_HR_ABERTURA.valor, cx.CONT_DT_FECHAMENTO.valor,
                 cx.CONT_HR_FECHAMENTO.valor, cx.CONT_VLOR_BRUTO, cx.CONT_VLOR_CANCELADO, cx.CONT_VLOR_DESCONTO,
                 cx.CONT_VLOR_SANGRIA, cx.CONT_VLOR_REFORCO, cx.CONT_VLOR_LIQUIDO, cx.CONT_VLOR_CALCULADO,
                 cx.CONT_VLOR_DECLARADO, cx.CONT_VLOR_DIFERENCA, cx.devolvidoDeCaixasAnteriores()}};
  const TModelControleCaixa::TResumoFechamento resumo = cx.resumoDoFechamento();
  report::DataSet formas;
  formas.columns = {"formaNome", "formaValor", "formaDevolvido"};
  bool devolvidoPorForma = false;
  for (const auto& forma : resumo.formas) {
    // A method with nothing handed back gets an empty value instead of a zero. The flag below
    // records whether at least one method has an amount, which decides later if the column stays
    // in the layout.
    formas.rows.push_back({forma.nome, forma.valor, forma.devolvido > 0 ? Variant(forma.devolvido) : Variant()});
    devolvidoPorForma = devolvidoPorForma || forma.devolvido > 0;
  }
  // Payments taken here for sales still open, counted in "Calculado", each
  // sale with its methods; and those of sales finished here that an earlier
  // closing counted, out of it. The section is there only when one is.
  report::DataSet abertas;
  abertas.columns = {"abertaTexto", "abertaForma", "abertaValor"};
  // A heading row carries the total, then each sale adds one row per payment method. The sale's
  // text goes on the first of them only: a sale paid in two methods gives two rows, the second
  // with an empty first cell. A sale without methods adds no row.
  if (!resumo.abertas.empty()) {
    abertas.rows.push_back({std::string("(+) Vendas em aberto"), Variant(), resumo.emAberto});
    for (const auto& aberta : resumo.abertas)
      for (size_t i = 0; i < aberta.formas.size(); ++i)
        abertas.rows.push_back({i == 0 ? Variant("    " + aberta.situacao) : Variant(), aberta.formas[i].nome,
                                aberta.formas[i].valor});
  }
  // These rows share the data set and the columns of the open sales, so both groups print in the
  // same section, one after the other. The method column stays empty here, since just the sale
  // number and its amount are given.
  if (!resumo.anteriores.empty()) {
    abertas.rows.push_back({std::string("(-) Pago em caixa anterior"), Variant(), resumo.recebidoAntes});
    for (const auto& antes : resumo.anteriores)
      abertas.rows.push_back({"    Venda " + std::to_string(antes.venda), Variant(), antes.valor});
  }
  // The layout is parsed on each call, so the boxes and bands removed below are gone from this
  // copy only and the next closing starts from the full layout.
  report::Report layout = report::parseTemplate(kLayoutFechamento, "fechamento de caixa");
  // Removing the whole subdetail band takes its header with it, so no section title is left
  // standing without lines.
  if (abertas.rows.empty())
    std::erase_if(layout.bands, [](const report::Band& banda) { return banda.dataSet == "abertas"; });
  for (report::Box& box : layout.bands[0].boxes)
    if (box.name == "legendaDiferenca")
      box.text = std::string(kLegendaDiferenca[0]) + " " + kLegendaDiferenca[1];
  // Money handed back here for a sale an earlier closing counted has a line
  // of its own, only when there is some, and beside each payment method the
  // part of it that left in that method (its "Valor" is net of it).
  if (cx.devolvidoDeCaixasAnteriores() <= 0)
    std::erase_if(layout.bands[0].boxes,
                  [](const report::Box& box) { return box.name == "rotuloDevolucao" || box.name == "devolucao"; });
  // The column has two parts in different places: its heading is a box of the title band, while
  // its field lies in a detail band nested inside a subdetail band. That is why the second removal
  // goes one level deeper, through banda.bands.
  if (!devolvidoPorForma) {
    std::erase_if(layout.bands[0].boxes, [](const report::Box& box) { return box.name == "rotuloDevolvidoForma"; });
    for (report::Band& banda : layout.bands)
      for (report::Band& detalhe : banda.bands)
        std::erase_if(detalhe.boxes, [](const report::Box& box) { return box.name == "devolvidoForma"; });
  }
  mostrarRelatorio(layout, {{"caixa", caixa}, {"formas", formas}, {"abertas", abertas}}, "Fechamento de Caixa");
}

// Until this has run, the session's factory does not produce this report. Each call of the
// installed factory makes a new printer, owned by whoever asked for it.
void instalarRelatorioFechamentoCX() {
  setFabricaPrinterFechamentoCX([] { return std::make_unique<TPrinterFechamentoCXRelatorio>(); });
}

// Builds the filters and loads the groups at once, while products are fetched during typing. The
// first entry of both lists carries the id 0, which exibirRelatorio passes on when no product or
// group is chosen.
TPrinterEstoque::TPrinterEstoque(QWidget* AOwner) : QDialog(AOwner) {
  setObjectName("PrinterEstoque");
  QVBoxLayout* corpo = app::montarTelaComTitulo(this, "Relatório de Estoque");

  auto* filtros = new QHBoxLayout;
  auto* colunaLookups = new QVBoxLayout;
  colunaLookups->addWidget(new QLabel("Filtro por PRODUTO :", this));
  cbProduto_ = new QComboBox(this);
  cbProduto_->setObjectName("cbProduto");
  cbProduto_->setEditable(true);
  // Without this policy an editable combo box would add the typed text to its list on Enter, as an
  // item with no product id.
  cbProduto_->setInsertPolicy(QComboBox::NoInsert);
  cbProduto_->setToolTip("Todos os Produtos");
  cbProduto_->addItem("Todos os Produtos", 0);
  // The products are looked up as the operator types a part of the name, a
  // code or a barcode: the screen opens without reading every product.
  connect(cbProduto_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& texto) { buscarProdutos(texto); });
  colunaLookups->addWidget(cbProduto_);
  colunaLookups->addWidget(new QLabel("Filtro por GRUPO :", this));
  cbGrupo_ = new QComboBox(this);
  cbGrupo_->setObjectName("cbGrupo");
  cbGrupo_->addItem("", 0);
  const auto grupos = getListaGrupos().qryReturn;
  for (grupos->first(); !grupos->eof(); grupos->next())
    cbGrupo_->addItem(QString::fromStdString(grupos->fieldByName("GRP_NOME").asString()),
                      grupos->fieldByName("GRP_ID").asInteger());
  colunaLookups->addWidget(cbGrupo_);
  filtros->addLayout(colunaLookups, 2);

  auto* status = new QGroupBox("Status dos Produtos", this);
  auto* ls = new QVBoxLayout(status);
  rbAtivos_ = new QRadioButton("Ativos", status);
  rbInativos_ = new QRadioButton("Inativos", status);
  rbAmbos_ = new QRadioButton("Ambos", status);
  rbAmbos_->setChecked(true);
  // Radio buttons with the same parent exclude each other, so the group box is what makes these
  // three a single choice. The check boxes further down are independent and can be combined.
  for (auto* r : {rbAtivos_, rbInativos_, rbAmbos_}) ls->addWidget(r);
  filtros->addWidget(status, 1);

  auto* quantidade = new QGroupBox("Filtro por Quantidade", this);
  auto* lq = new QVBoxLayout(quantidade);
  ckZerado_ = new QCheckBox("Estoque Zerado", quantidade);
  ckPositivo_ = new QCheckBox("Estoque Positivo", quantidade);
  ckNegativo_ = new QCheckBox("Estoque Negativo", quantidade);
  for (auto* c : {ckZerado_, ckPositivo_, ckNegativo_}) lq->addWidget(c);
  filtros->addWidget(quantidade, 1);
  corpo->addLayout(filtros);

  auto* botoes = new QHBoxLayout;
  botoes->addStretch();
  QPushButton* exibir = app::novoBotao("Exibir Relatório", "btnExibir", this);
  botoes->addWidget(exibir);
  corpo->addLayout(botoes);
  connect(exibir, &QPushButton::clicked, this, [this] { executarAcao([this] { exibirRelatorio(); }); });
}

// Rebuilds the list from the first entry at each edit. Blank text runs no search and leaves just
// that entry; otherwise the search is given a limit of 100 products.
void TPrinterEstoque::buscarProdutos(const QString& texto) {
  constexpr int kLimite = 100;
  // Clearing and filling the list changes the current index several times; the blocker keeps the
  // combo box from announcing those passing states.
  const QSignalBlocker bloqueio(cbProduto_);
  cbProduto_->clear();
  cbProduto_->addItem("Todos os Produtos", 0);
  if (!texto.trimmed().isEmpty()) {
    const auto produtos = pesquisarNomesProdutos(texto.trimmed().toStdString(), kLimite).qryReturn;
    for (produtos->first(); !produtos->eof(); produtos->next())
      cbProduto_->addItem(QString::fromStdString(produtos->fieldByName("PROD_NOME").asString()),
                          produtos->fieldByName("PROD_ID").asInteger());
  }
  // What was typed stays as it was, to go on typing or to pick from the list.
  cbProduto_->setCurrentIndex(-1);
  // Setting the index to -1 empties the edit field, so the text must be put back after it. This
  // does not start another search, because textEdited is emitted for the user's edits and not for
  // text set by code.
  cbProduto_->setEditText(texto);
}

void TPrinterEstoque::exibirRelatorio() {
  FDescricao.clear();
  int produto = 0, grupo = 0;
  // A name typed whole counts as the product picked from the list.
  int escolhido = cbProduto_->currentIndex();
  // The current index counts only while its text is still the one in the field. Otherwise the text
  // is looked up in the list, and the lookup gives -1 when no item equals it.
  if (escolhido < 0 || cbProduto_->itemText(escolhido) != cbProduto_->currentText())
    escolhido = cbProduto_->findText(cbProduto_->currentText());
  // Index 0 is the entry for the whole stock, so a product filter starts at index 1; for 0 and -1
  // produto stays 0.
  if (escolhido > 0) {
    produto = cbProduto_->itemData(escolhido).toInt();
    FDescricao += cbProduto_->itemText(escolhido).toStdString() + " | ";
  }
  if (cbGrupo_->currentIndex() > 0) {
    grupo = cbGrupo_->currentData().toInt();
    FDescricao += cbGrupo_->currentText().toStdString() + " | ";
  }
  // The query takes 0 for active, 1 for inactive and 2 for both. The last is the starting value
  // and adds nothing to the description.
  int status = 2;
  if (rbAtivos_->isChecked()) {
    FDescricao += "Produtos ativos | ";
    status = 0;
  } else if (rbInativos_->isChecked()) {
    FDescricao += "Produtos inativos | ";
    status = 1;
  }
  const auto lista = getRelatorioEstoque(status, ckZerado_->isChecked(), ckPositivo_->isChecked(),
                                         ckNegativo_->isChecked(), produto, grupo)
                         .qryReturn;
  // Each part ends with its own separator, so active products with zero stock give "Produtos
  // ativos | Estoque Zerado | ".
  if (ckZerado_->isChecked()) FDescricao += "Estoque Zerado | ";
  if (ckPositivo_->isChecked()) FDescricao += "Estoque Positivo | ";
  if (ckNegativo_->isChecked()) FDescricao += "Estoque Negativo | ";

  report::Report layout = report::parseTemplate(kLayoutEstoque, "relatório de estoque");
  layout.bands[0].boxes[2].text = FDescricao;
  // rgb() carries the alpha in its top byte; the mask removes it, so an opaque 0xFFF0F0F0 becomes
  // 0xF0F0F0, the same form as the white used below.
  const uint32_t faceDeBotao = palette().color(QPalette::Button).rgb() & 0xFFFFFF;
  layout.band("linha")->beforePrint = [faceDeBotao](report::BandEvent& e) {
    // The counter is not reset between reports: after one that advanced it to 3, the next report
    // opens with the button face instead of white.
    e.band.background = (linhaDoEstoque()++ % 2 == 0) ? 0xFFFFFF : faceDeBotao;
  };
  mostrarRelatorio(layout, {{"frxDBDataset1", paraDataSet(*lista)}}, "Relatório de Estoque");
}

}  // namespace talvora::sales
