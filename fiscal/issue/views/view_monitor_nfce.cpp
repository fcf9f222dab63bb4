#include "fiscal/issue/views/view_monitor_nfce.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "persistence/query.h"
#include "platform/datetime.h"
#include "platform/errors.h"
#include "platform/show_message.h"
#include "sales/consultas_estoque.h"
#include "sales/model_venda.h"
#include "ui/avisos_telas.h"
#include "ui/modelo_grade.h"
#include "ui/moldura_dialogo.h"

namespace talvora::fiscal {

namespace {

// The positions of the "Status" list and the lists they ask for.
constexpr sales::TFiltroNFCE kFiltros[] = {sales::TFiltroNFCE::PENDENTES, sales::TFiltroNFCE::CANCELADAS,
                                           sales::TFiltroNFCE::AUTORIZADAS};

// The filter's fields as tall as its button.
constexpr int kAlturaFiltro = 40;

TDateTime diaDe(const QDate& d) { return EncodeDate(d.year(), d.month(), d.day()); }

// An authorised NFC-e is never sent again, and neither is a cancelled one:
// sent anew it would overwrite the stored answer of its cancellation.
bool podeReenviar(int status) { return status != 100 && status != 150 && !sales::isStatusNFCeCancelada(status); }

QDateEdit* campoData(const char* nome, QWidget* pai) {
  auto* campo = new QDateEdit(QDate::currentDate(), pai);
  campo->setObjectName(nome);
  campo->setCalendarPopup(true);
  campo->setDisplayFormat("dd/MM/yyyy");
  campo->setMinimumHeight(kAlturaFiltro);
  return campo;
}

}  // namespace

TviewMonitorNFCe::TviewMonitorNFCe(QWidget* AOwner) : QDialog(AOwner) {
  setObjectName("viewMonitorNFCe");
  QVBoxLayout* corpo = app::montarTelaComTitulo(this, "Monitor de NFCe");
  setWindowState(Qt::WindowMaximized);

  dtInicial_ = campoData("dtInicial", this);
  dtFinal_ = campoData("dtFinal", this);
  cbStatus_ = new QComboBox(this);
  cbStatus_->setObjectName("cbStatus");
  cbStatus_->addItems({"Contingência", "Canceladas", "Autorizadas"});
  cbStatus_->setMinimumHeight(kAlturaFiltro);
  auto* btnFiltrar = app::novoBotao("Filtrar", "btnFiltrar", this);

  auto* filtro = new QHBoxLayout;
  filtro->addWidget(new QLabel("Data Inicial", this));
  filtro->addWidget(dtInicial_);
  filtro->addSpacing(12);
  filtro->addWidget(new QLabel("Data Final", this));
  filtro->addWidget(dtFinal_);
  filtro->addSpacing(12);
  filtro->addWidget(new QLabel("Status", this));
  filtro->addWidget(cbStatus_);
  filtro->addWidget(btnFiltrar);
  filtro->addStretch();

  auto* btnEnviar = app::novoBotao("Enviar NFCe", "btnEnviarNFCe", this);
  auto* btnConsultar = app::novoBotao("Consultar NFCe", "btnConsultarNFCe", this);
  auto* btnEnviarTodas = app::novoBotao("Enviar todas NFCe", "btnEnviarTodasNFCe", this);
  auto* acoes = new QHBoxLayout;
  acoes->addWidget(btnEnviar);
  acoes->addWidget(btnConsultar);
  acoes->addWidget(btnEnviarTodas);
  acoes->addStretch();

  modelo_ = new app::TModeloGrade(this);
  grade_ = new QTableView(this);
  grade_->setObjectName("grid");
  grade_->setModel(modelo_);
  grade_->setAlternatingRowColors(true);
  grade_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grade_->setSelectionMode(QAbstractItemView::SingleSelection);
  grade_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grade_->horizontalHeader()->setStretchLastSection(true);

  corpo->addLayout(filtro);
  corpo->addLayout(acoes);
  corpo->addWidget(grade_, 1);

  connect(btnFiltrar, &QPushButton::clicked, this, [this] { executar([this] { filtrar(); }); });
  connect(btnEnviar, &QPushButton::clicked, this, [this] { executar([this] { enviarNFCe(); }); });
  connect(btnConsultar, &QPushButton::clicked, this, [this] { executar([this] { consultarNFCe(); }); });
  connect(btnEnviarTodas, &QPushButton::clicked, this, [this] { executar([this] { enviarTodasNFCe(); }); });
}

TviewMonitorNFCe::~TviewMonitorNFCe() = default;

template <class F>
void TviewMonitorNFCe::executar(F&& acao) {
  try {
    acao();
  } catch (const EAbort&) {
    // Silent by design.
  } catch (const std::exception& e) {
    ShowMessage(e.what());
  }
}

void TviewMonitorNFCe::filtrar() {
  const sales::TPeriodo periodo{diaDe(dtInicial_->date()), diaDe(dtFinal_->date())};
  const int posicao = cbStatus_->currentIndex() < 0 ? 0 : cbStatus_->currentIndex();
  lista_ = sales::TControllerVendas().getListaNFCe(periodo, kFiltros[posicao]);
  modelo_->setQuery(lista_.qryReturn);
  grade_->resizeColumnsToContents();
  if (modelo_->rowCount() > 0) grade_->selectRow(0);
}

void TviewMonitorNFCe::atualizarGrade() {
  if (!modelo_->query()) return;
  const int linha = linhaAtual();
  modelo_->reabrir();
  if (modelo_->rowCount() > 0) grade_->selectRow(std::min(std::max(linha, 0), modelo_->rowCount() - 1));
}

int TviewMonitorNFCe::linhaAtual() const {
  if (modelo_->rowCount() == 0) return -1;
  const int linha = grade_->currentIndex().row();
  return linha < 0 || linha >= modelo_->rowCount() ? 0 : linha;
}

int TviewMonitorNFCe::campoDaLinha(int linha, const char* campo) const {
  persistence::TQuery& q = *modelo_->query();
  q.moveTo(linha);
  return q.fieldByName(campo).asInteger();
}

int TviewMonitorNFCe::vendaDaLinha(int linha) const { return campoDaLinha(linha, "VEN_ID"); }

int TviewMonitorNFCe::statusDaLinha(int linha) const { return campoDaLinha(linha, "VEN_NFCE_STATUS"); }

bool TviewMonitorNFCe::reenviar(int venda) {
  sales::TModelVenda nota(venda);
  return nota.enviarNFCe(this, sales::TFormaEnvio::CONTINGENCIA, false);
}

void TviewMonitorNFCe::enviarNFCe() {
  if (!app::confirmar(this, "Deseja transmitir a nota eletrônica?")) return;
  // With no row there is no sale to send.
  const int linha = linhaAtual();
  if (linha < 0 || !podeReenviar(statusDaLinha(linha))) return;
  const bool enviado = reenviar(vendaDaLinha(linha));
  app::avisar(this, enviado ? "Cupom enviado com sucesso!" : "Erro ao enviar cupom!");
  atualizarGrade();
}

void TviewMonitorNFCe::enviarTodasNFCe() {
  if (!app::confirmar(this, "Deseja transmitir todas as notas eletrônicas?")) return;
  int enviados = 0;
  // The rows stay as they were until the grid is refreshed at the end.
  const int linhas = modelo_->rowCount();
  for (int linha = 0; linha < linhas; ++linha) {
    grade_->selectRow(linha);
    if (podeReenviar(statusDaLinha(linha)) && reenviar(vendaDaLinha(linha))) ++enviados;
  }
  app::avisar(this, "Quantidade de cupons enviados: " + QString::number(enviados));
  atualizarGrade();
}

void TviewMonitorNFCe::consultarNFCe() {
  const int linha = linhaAtual();
  if (linha < 0) return;
  sales::TModelVenda nota(vendaDaLinha(linha));
  nota.consultarNFCe(this);
  atualizarGrade();
}

}  // namespace talvora::fiscal
