/*
 * Lists the sales of a date range in a grid and cancels or reprints the one on the current row.
 * Showing the dialog or pressing Listar runs listar, which puts a new query behind the grid; a
 * double click or Enter runs executarLinha, which acts by MinhaOPCAO. That method moves the cursor
 * of the same query the grid displays, so the row number is its link between screen and data.
 * After a cancellation, mensagemVendaCancelada words the outcome from the fields of the sale
 * object, and the list is loaded again.
 */
#include "sales/views/view_lista_vendas.h"

#include <QColor>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <iterator>
#include <stdexcept>
#include <string>

#include "persistence/query.h"
#include "persistence/value.h"
#include "platform/datetime.h"
#include "platform/number_format.h"
#include "registry/controller_brivel.h"
#include "sales/controller_vendas.h"
#include "sales/estado_nfce.h"
#include "sales/integracao_fiscal.h"
#include "sales/model_venda.h"
#include "sales/tickets_40col.h"
#include "sales/views/acao_tela.h"
#include "ui/avisos_telas.h"
#include "ui/modelo_grade.h"

namespace talvora::sales {

// The sales grid: a cancelled sale's row is white on red.
class TModeloListaVendas : public app::TModeloGrade {
 public:
  using TModeloGrade::TModeloGrade;

  // Answers only the two colour roles and leaves text, alignment and the rest to the base model.
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::ForegroundRole && role != Qt::BackgroundRole) return TModeloGrade::data(index, role);
    // The view may ask before a query is set; an empty answer then means its default colours.
    if (!query() || !index.isValid() || index.row() >= query()->recordCount()) return {};
    const persistence::TQuery& q = *query();
    bool cancelada = false;
    // The colour belongs to the whole row, so the status is looked up by field name and not taken
    // from the cell's column. VEN_STATUS is itself hidden by colunasListaVendas, which is why it
    // is read from the query.
    for (int i = 0; i < q.fieldCount(); ++i)
      if (q.field(i).fieldName() == "VEN_STATUS")
        cancelada = persistence::valueAsString(q.valueAt(index.row(), i), persistence::TFieldType::ftString) == "C";
    if (role == Qt::ForegroundRole) return QColor(cancelada ? Qt::white : Qt::black);
    // An empty value leaves the normal background for a sale that is not cancelled.
    return cancelada ? QVariant(QColor(Qt::red)) : QVariant();
  }
};

namespace {

// Day 0 of a TDateTime is 30 December 1899, and the cast drops the time of day: 45292.75 becomes 1
// January 2024.
QDate paraQDateLista(TDateTime d) { return QDate(1899, 12, 30).addDays(static_cast<qint64>(d)); }
// The way back gives a whole number, midnight of that day: 1 January 2024 becomes 45292.0.
TDateTime deQDateLista(const QDate& d) { return static_cast<double>(QDate(1899, 12, 30).daysTo(d)); }

void colunasListaVendas(persistence::TQuery& q) {
  // These labels are also the keys by which listar finds and orders the columns, so a label
  // changed here must be changed in its `ordem` list as well.
  const std::pair<const char*, const char*> colunas[] = {{"VEN_ID", "Código"},
                                                         {"VEN_CAIXA", "Caixa"},
                                                         {"VEN_DATA", "Data"},
                                                         {"VEN_HORA", "Hora"},
                                                         {"VEN_SUBTOTAL", "Subtotal"},
                                                         {"VEN_DESC", "Desconto"},
                                                         {"VEN_ACRES", "Acrescimo"},
                                                         {"VEN_TOTAL", "Total"},
                                                         {"VEN_NFCE_STATUS", "Status NFCe"},
                                                         {"VEN_NFCE_CHAVE", "Chave NFCe"}};
  // Hiding everything first means a column added to the query stays out of the grid until it is
  // named above. A named column the query lacks is skipped.
  for (int i = 0; i < q.fieldCount(); ++i) q.field(i).setVisible(false);
  for (const auto& [nome, rotulo] : colunas)
    if (auto* f = q.findField(nome)) {
      f->setVisible(true);
      f->setDisplayLabel(rotulo);
    }
  if (auto* f = q.findField("VEN_TOTAL")) f->setDisplayFormat("R$ #,##0.00");
}

}  // namespace

// The option is fixed for the dialog's life and decides the title here and the action in
// executarLinha. No sale is read yet; that waits for showEvent.
TViewListaVendas::TViewListaVendas(QWidget* AOwner, TOpcao opcao) : QDialog(AOwner), MinhaOPCAO(opcao) {
  setObjectName("viewListaVendas");
  setWindowTitle(opcao == TOpcao::CANCELAMENTO ? "Cancelamento de Venda" : "Reimpressão de Venda");
  resize(1000, 600);
  auto* col = new QVBoxLayout(this);
  auto* topo = new QHBoxLayout;
  auto* titulo = new QLabel(windowTitle(), this);
  titulo->setObjectName("lblTitulo");
  titulo->setStyleSheet("font-size: 18px; font-weight: bold;");
  topo->addWidget(titulo, 1);
  auto* sair = new QPushButton("X", this);
  sair->setObjectName("btnSair");
  // Inside a dialog, push buttons become default candidates for Enter unless told otherwise; this
  // keeps Enter from closing the window.
  sair->setAutoDefault(false);
  sair->setFocusPolicy(Qt::NoFocus);
  sair->setFixedSize(32, 28);
  connect(sair, &QPushButton::clicked, this, &QDialog::reject);
  topo->addWidget(sair);
  col->addLayout(topo);

  auto* filtro = new QHBoxLayout;
  // Both ends start at today, so the first listing shows the current day alone.
  const QDate hoje = paraQDateLista(Date());
  filtro->addWidget(new QLabel("Data Inicial", this));
  dtInicial_ = new QDateEdit(hoje, this);
  dtInicial_->setObjectName("dtInicial");
  dtInicial_->setDisplayFormat("dd/MM/yyyy");
  dtInicial_->setCalendarPopup(true);
  filtro->addWidget(dtInicial_);
  filtro->addWidget(new QLabel("Data Final", this));
  dtFinal_ = new QDateEdit(hoje, this);
  dtFinal_->setObjectName("dtFinal");
  dtFinal_->setDisplayFormat("dd/MM/yyyy");
  dtFinal_->setCalendarPopup(true);
  filtro->addWidget(dtFinal_);
  auto* listarBotao = new QPushButton("Listar", this);
  listarBotao->setObjectName("btnListar");
  listarBotao->setAutoDefault(false);
  connect(listarBotao, &QPushButton::clicked, this, [this] { executarAcao([this] { listar(); }); });
  filtro->addWidget(listarBotao);
  filtro->addStretch();
  col->addLayout(filtro);

  grade_ = new QTableView(this);
  grade_->setObjectName("gridVendas");
  grade_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grade_->setSelectionMode(QAbstractItemView::SingleSelection);
  grade_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grade_->verticalHeader()->hide();
  grade_->horizontalHeader()->setStretchLastSection(true);
  // Owned by the dialog, as a view does not take ownership of the model set on it.
  modelo_ = new TModeloListaVendas(this);
  grade_->setModel(modelo_);
  // Lets the dialog see Enter before the table does; see eventFilter.
  grade_->installEventFilter(this);
  connect(grade_, &QTableView::doubleClicked, this, [this] { executarAcao([this] { executarLinha(); }); });
  col->addWidget(grade_, 1);
  lblRegistros_ = new QLabel("Nenhum registro encontrado", this);
  lblRegistros_->setObjectName("lblRegistros");
  col->addWidget(lblRegistros_);
}

// Works through the outcomes in order, and the first that fits returns its text; only the last
// part reports a registered cancellation. Each return ends with `devolucao`, so money to hand back
// is mentioned whatever happened to the NFC-e.
std::string mensagemVendaCancelada(const TModelVenda& venda) {
  std::string texto = "VENDA CANCELADA COM SUCESSO!";
  // The money of a sale an earlier closing counted goes back from today's drawer.
  if (venda.FCaixaDaDevolucao > 0) {
    // With payments to list, the sentence ends in a colon and their text; with none, a full stop
    // closes it after the session number.
    const std::vector<TFormaPagto> devolvidos = venda.pagamentosSemTroco();
    texto += "\nA venda era de um caixa anterior, já fechado (sessão " + std::to_string(venda.VEN_CONTROLE_CX) +
             "): a devolução de " + FormatFloat("R$ #,##0.00", venda.VEN_TOTAL) +
             " conta no fechamento do caixa aberto (sessão " + std::to_string(venda.FCaixaDaDevolucao) + ")" +
             (devolvidos.empty() ? "." : ": " + textoDevolucao(devolvidos));
  }
  // What a sale still open had taken counts in no closing: it goes back.
  const std::string devolucao =
      venda.FDevolucao.empty() ? std::string() : "\n" + textoDevolucao(venda.FDevolucao, venda.VEN_ID);
  // Tested before any status, so a sale outside environment 1 is reported as non-fiscal whatever
  // its other NFC-e fields hold.
  if (venda.VEN_NFCE_AMBIENTE != 1) return texto + "\nVenda não fiscal: não havia NFC-e a cancelar." + devolucao;
  const std::string numero = "A NFC-e nº " + std::to_string(venda.VEN_NFCE_NSU);
  // No NFC-e was authorised: its number was voided instead, or waits in the
  // monitor to be voided; no cancellation was registered.
  if (venda.VEN_NFCE_STATUS == 102 || venda.VEN_NFCE_STATUS == 563)
    return texto + "\n" + numero +
           " não foi autorizada pela SEFAZ: não havia NFC-e a cancelar, e o número dela foi inutilizado (" +
           venda.VEN_NFCE_MSG + ")." +
           (venda.FProtocoloCancelamento.empty()
                ? ""
                : "\nProtocolo da inutilização: " + venda.FProtocoloCancelamento + ".") +
           devolucao;
  // Comes before the general case below, whose text would not tell the operator that the number
  // still has to be voided.
  if (isNumeroAInutilizar(venda.VEN_NFCE_STATUS))
    return texto + "\n" + numero +
           " não foi autorizada pela SEFAZ: não havia NFC-e a cancelar. O número dela não foi inutilizado na SEFAZ "
           "agora e fica no Monitor de NFCe, de onde é inutilizado (" +
           venda.VEN_NFCE_MSG + ")." + devolucao;
  if (!isStatusNFCeCancelada(venda.VEN_NFCE_STATUS)) {
    // A number above zero was at least assigned: 57 gives "A NFC-e nº 57 não foi autorizada pela
    // SEFAZ", while 0 gives "Nenhuma NFC-e foi emitida".
    const std::string semNFCe =
        venda.VEN_NFCE_NSU > 0 ? numero + " não foi autorizada pela SEFAZ" : std::string("Nenhuma NFC-e foi emitida");
    return texto + "\n" + semNFCe + ": não havia NFC-e a cancelar." + devolucao;
  }
  texto += "\nO cancelamento da NFC-e nº " + std::to_string(venda.VEN_NFCE_NSU) + " foi registrado pela SEFAZ";
  // The status is put in parentheses, followed by its message if there is one: "(101 - text)" or
  // just "(101)". A status of zero adds nothing.
  if (venda.VEN_NFCE_STATUS > 0)
    texto += " (" + std::to_string(venda.VEN_NFCE_STATUS) + (venda.VEN_NFCE_MSG.empty() ? "" : " - " + venda.VEN_NFCE_MSG) + ")";
  texto += ".";
  if (!venda.FProtocoloCancelamento.empty())
    texto += "\nProtocolo do cancelamento: " + venda.FProtocoloCancelamento + ".";
  // The authorisation's protocol, as the sale held it before the
  // cancellation (a consultation stores the cancellation's in its place).
  const std::string autorizacao = !venda.FProtocoloAutorizacao.empty() ? venda.FProtocoloAutorizacao
                                  : venda.VEN_NFCE_PROTOCOLO != venda.FProtocoloCancelamento ? venda.VEN_NFCE_PROTOCOLO
                                                                                              : std::string();
  // Empty when the only protocol on the sale is the cancellation's, so one number is not shown
  // under both names.
  if (!autorizacao.empty()) texto += "\nProtocolo da autorização da NFC-e: " + autorizacao + ".";
  return texto + devolucao;
}

// Replaces the grid's query with a new one for the chosen period, keeping the operator as near as
// possible to the row they were on.
void TViewListaVendas::listar() {
  const TPeriodo periodo{deQDateLista(dtInicial_->date()), deQDateLista(dtFinal_->date())};
  auto q = TControllerVendas().getListaVendas(periodo).qryReturn;
  // Visibility and labels are set before the model receives the query, since the ordering loop
  // below looks for those labels in its headers.
  colunasListaVendas(*q);
  // Read before setQuery, as changing the model's data can lose the current index. If row 7 was
  // current and 5 sales remain, the selection below falls on min(7, 4) = 4, the last one.
  const int linha = grade_->currentIndex().isValid() ? grade_->currentIndex().row() : 0;
  modelo_->setQuery(q);
  // The columns in the order the operator reads them, whatever the query's.
  auto* cabecalho = grade_->horizontalHeader();
  const char* ordem[] = {"Código",   "Caixa",     "Data",  "Hora",        "Subtotal",
                         "Desconto", "Acrescimo", "Total", "Status NFCe", "Chave NFCe"};
  // moveSection works on visual positions, which shift with each move, so the logical index is
  // translated anew every time. Positions are filled from the left: a column at 3 moved to 1
  // pushes those at 1 and 2 one to the right and leaves 0 alone. A repeated listing finds the
  // columns in place and changes nothing.
  for (int destino = 0; destino < static_cast<int>(std::size(ordem)); ++destino)
    for (int logica = 0; logica < modelo_->columnCount(); ++logica)
      if (modelo_->headerData(logica, Qt::Horizontal).toString() == QString::fromUtf8(ordem[destino]))
        cabecalho->moveSection(cabecalho->visualIndex(logica), destino);
  lblRegistros_->setText(QString::number(q->recordCount()) + " registros encontrados");
  if (q->recordCount() > 0) grade_->selectRow(std::min(linha, q->recordCount() - 1));
  // With the grid focused, Enter acts on the selected row straight away.
  grade_->setFocus();
}

void TViewListaVendas::executarLinha() {
  auto* q = modelo_->query().get();
  if (!q || q->isEmpty()) return;
  const QModelIndex atual = grade_->currentIndex();
  // Brings the query's cursor to the grid's row, because fieldByName reads the record under the
  // cursor. With no current row the first record is taken.
  q->moveTo(atual.isValid() ? atual.row() : 0);
  const int venId = q->fieldByName("VEN_ID").asInteger();
  const bool cancelada = q->fieldByName("VEN_STATUS").asString() == "C";
  if (MinhaOPCAO == TOpcao::CANCELAMENTO) {
    // A sale the list shows cancelled is said so at once, without a question first.
    if (cancelada) {
      app::avisar(this, "VENDA JÁ CANCELADA!");
      return;
    }
    if (!app::confirmar(this, "Deseja cancelar a venda selecionada?")) return;
    // Loaded after the question is answered, so the status tested next is newer than the list and
    // covers the time the question stood open.
    TModelVenda venda(venId);
    if (venda.VEN_STATUS == "C") {  // cancelled on another station meanwhile
      app::avisar(this, "VENDA JÁ CANCELADA!");
      listar();
      return;
    }
    try {
      venda.cancelarVenda(this);
    } catch (const std::exception&) {
      // Another station cancelled it while this one was asking the authority:
      // that cancellation stands, and this one stored nothing.
      if (TModelVenda(venId).VEN_STATUS == "C") {
        app::avisar(this, "VENDA JÁ CANCELADA!");
        listar();
        return;
      }
      // Any other failure goes on to the executarAcao around this call, and neither the success
      // message nor the listing below runs.
      throw;
    }
    // Looks at the sale's status again, so a cancelarVenda that returned without cancelling
    // announces no success.
    if (venda.VEN_STATUS == "C") app::avisar(this, QString::fromStdString(mensagemVendaCancelada(venda)));
  } else {
    if (!app::confirmar(this, "Deseja reimprimir a venda selecionda?")) return;
    if (cancelada) {
      app::avisar(this, "REIMPRESSAO NAO REALIZADA.CUPOM CANCELADO!");
    } else {
      auto& brivel = app::TControllerBrivel::GetInstance();
      TModelVenda venda(venId);
      // An authorised NFC-e is handed again as its DANFCE; any other sale as
      // its receipt on the station's printer.
      if (venda.nfceAutorizada()) {
        // The dialog goes along as the parent widget, as in cancelarVenda above.
        novoControllerOrva()->imprimirNFCe(this, venda);
      } else if (brivel.hasImpressora()) {
        novoPrinterVendaNaoFiscal()->impressaoVendaNaoFiscal(venda, brivel.getCodigoImpressora());
      } else {
        app::avisar(this, QString::fromStdString("Reimpressão não realizada. " + brivel.motivoSemImpressora()));
      }
    }
  }
  // Reached after a cancellation attempt that returned and after every reprint answer but no;
  // declining either question has already left the method.
  listar();
}

bool TViewListaVendas::eventFilter(QObject* alvo, QEvent* evento) {
  if (alvo == grade_ && evento->type() == QEvent::KeyPress) {
    const int tecla = static_cast<QKeyEvent*>(evento)->key();
    if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
      executarAcao([this] { executarLinha(); });
      // Consumed, so the dialog does not also treat the key as a press of a default button.
      return true;
    }
  }
  return QDialog::eventFilter(alvo, evento);
}

void TViewListaVendas::showEvent(QShowEvent* evento) {
  QDialog::showEvent(evento);
  // Done on showing and not in the constructor, so each showing of the dialog reads the sales
  // afresh.
  executarAcao([this] { listar(); });
}

}  // namespace talvora::sales
