#include "fiscal/issue/views/view_monitor_nfce.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "fiscal/common/chave_acesso.h"
#include "persistence/query.h"
#include "platform/datetime.h"
#include "platform/errors.h"
#include "platform/show_message.h"
#include "sales/estado_nfce.h"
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

// The grid shows this many rows at least, whatever the screen leaves it.
constexpr int kLinhasVisiveis = 8;

// The NFC-e of a sale that is cancelled (VEN_STATUS "C", or its NFC-e
// cancellation registered) is never sent: sent anew it would be a second
// document for the order, or overwrite the stored answer of its cancellation.
bool cancelada(const std::string& venStatus, int status) {
  return venStatus == "C" || sales::isStatusNFCeCancelada(status);
}

// Which NFC-e a send authorised, as the cashier finds it on the receipt.
std::string notaAutorizada(const sales::TModelVenda& venda) {
  const std::string& chave = venda.VEN_NFCE_CHAVE;
  std::string texto = "NFC-e nº " + std::to_string(venda.VEN_NFCE_NSU);
  if (chave.size() == 44) texto += ", série " + std::to_string(LerChaveAcesso(chave).serie);
  texto += " (venda " + std::to_string(venda.VEN_ID) + ")";
  if (!chave.empty()) texto += "\nChave: " + chave;
  if (!venda.VEN_NFCE_PROTOCOLO.empty()) texto += "\nProtocolo: " + venda.VEN_NFCE_PROTOCOLO;
  return texto;
}

// The online copy of an offline NFC-e, authorised while its answer was lost,
// goes in the offline one's place on the send: the same number under the key
// of normal emission. A send builds nothing online, so only that copy turns
// an offline key into its online twin.
bool copiaOnlineAdotada(const std::string& chaveEmitida, const std::string& chaveAutorizada) {
  return chaveEmitida.size() == 44 && chaveAutorizada.size() == 44 && chaveEmitida[34] == '9' &&
         chaveAutorizada[34] == '1' && chaveEmitida.compare(0, 34, chaveAutorizada, 0, 34) == 0;
}

// The receipt the customer took names a key the authority will never see.
std::string textoAdotada(const sales::TModelVenda& venda, const std::string& chaveContingencia) {
  return "A venda " + std::to_string(venda.VEN_ID) +
         " já tinha a NFC-e autorizada: a emissão online, cuja resposta se perdeu, chegou à SEFAZ e fica no lugar da "
         "emitida em contingência.\nO DANFCE de contingência entregue ao cliente traz a chave " +
         chaveContingencia +
         ", que nunca será enviada: entregue ao cliente o DANFCE da NFC-e autorizada, impresso agora.\n" +
         notaAutorizada(venda);
}

// A row the monitor did not send, for the cashier: the sale, its number and why.
std::string naoEnviada(const sales::TModelVenda& venda, const std::string& motivo) {
  const std::string numero =
      venda.VEN_NFCE_NSU > 0 ? "NFC-e nº " + std::to_string(venda.VEN_NFCE_NSU) : std::string("NFC-e sem número");
  return "Venda " + std::to_string(venda.VEN_ID) + ", " + numero + ": " + motivo;
}

// Why a send failed; a contingency NFC-e the authority refused is never
// authorised, and the cashier reads the way out.
std::string motivoDoEnvio(const sales::TModelVenda& venda) {
  if (sales::isNumeroAInutilizar(venda.VEN_NFCE_STATUS) || !venda.textoDaResposta().empty())
    return venda.textoDaResposta();
  if (!venda.desfechoDoEnvio().documentoRecusado()) return venda.falhaDoEnvio();
  return venda.falhaDoEnvio() +
         "\nA SEFAZ rejeitou esta NFC-e: ela nunca será autorizada. Cancele a venda (Cancelamento de Venda, F6 no "
         "caixa): nada foi autorizado, e o número dela é inutilizado na SEFAZ.";
}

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

  // Several rows, whatever size the window manager gives a frameless window.
  // A row's height more for the titles and one for the horizontal scroll bar.
  grade_->setMinimumHeight((kLinhasVisiveis + 2) * grade_->verticalHeader()->defaultSectionSize() +
                           2 * grade_->frameWidth());

  corpo->addLayout(filtro);
  corpo->addLayout(acoes);
  corpo->addWidget(grade_, 1);

  // Maximised is a wish a frameless window may not get: the window takes the
  // screen's free area itself.
  if (const QScreen* tela = AOwner ? AOwner->screen() : QGuiApplication::primaryScreen())
    resize(tela->availableGeometry().size());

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
  rotularColunas();
  modelo_->setQuery(lista_.qryReturn);
  grade_->resizeColumnsToContents();
  // Nothing is picked for the cashier: a send goes to the row they choose.
  grade_->clearSelection();
  grade_->setCurrentIndex({});
}

void TviewMonitorNFCe::rotularColunas() {
  if (!lista_.qryReturn) return;
  // The sale's total and its document's total both read "Total" in the sale.
  lista_.qryReturn->fieldByName("VEN_VALOR_NF").setDisplayLabel("Total NF");
}

void TviewMonitorNFCe::atualizarGrade() {
  if (!modelo_->query()) return;
  const int linha = linhaAtual();
  modelo_->reabrir();
  rotularColunas();
  // The row the cashier picked stays picked, as far as the list still reaches.
  if (linha >= 0 && modelo_->rowCount() > 0) grade_->selectRow(std::min(linha, modelo_->rowCount() - 1));
}

int TviewMonitorNFCe::linhaAtual() const {
  if (modelo_->rowCount() == 0 || !grade_->selectionModel()->hasSelection()) return -1;
  const int linha = grade_->currentIndex().row();
  return linha < 0 || linha >= modelo_->rowCount() ? -1 : linha;
}

int TviewMonitorNFCe::campoDaLinha(int linha, const char* campo) const {
  persistence::TQuery& q = *modelo_->query();
  q.moveTo(linha);
  return q.fieldByName(campo).asInteger();
}

int TviewMonitorNFCe::vendaDaLinha(int linha) const { return campoDaLinha(linha, "VEN_ID"); }

int TviewMonitorNFCe::statusDaLinha(int linha) const { return campoDaLinha(linha, "VEN_NFCE_STATUS"); }

bool TviewMonitorNFCe::canceladaNaLinha(int linha) const {
  persistence::TQuery& q = *modelo_->query();
  q.moveTo(linha);
  return cancelada(q.fieldByName("VEN_STATUS").asString(), q.fieldByName("VEN_NFCE_STATUS").asInteger());
}

bool TviewMonitorNFCe::autorizadaNaLinha(int linha) const {
  persistence::TQuery& q = *modelo_->query();
  q.moveTo(linha);
  return sales::isNFCeAutorizada(q.fieldByName("VEN_NFCE_STATUS").asInteger(),
                                 q.fieldByName("VEN_NFCE_PROTOCOLO").asString());
}

TviewMonitorNFCe::TEnvio TviewMonitorNFCe::reenviar(sales::TModelVenda& nota) {
  // A number its sale gave up, whose voiding had no answer, is voided.
  if (sales::isNumeroAInutilizar(nota.VEN_NFCE_STATUS))
    return nota.inutilizarNumeroDeixado(this) ? TEnvio::inutilizada : TEnvio::falhou;
  // An open retail sale has no lines here while its NFC-e awaits an answer:
  // nothing is built from it; unknown to the authority, it is settled as the
  // next sale settles it (its number voided, the sale cancelled, the money named).
  if (nota.VEN_TIPO == sales::TTipoVenda::VAREJO && nota.VEN_STATUS == "A" && nota.LISTA_PRODUTOS.empty()) {
    if (!nota.acertarVendaSemItens(this)) return TEnvio::falhou;
    return nota.VEN_STATUS == "F" ? TEnvio::consultada : TEnvio::inutilizada;
  }
  const std::string emitida = nota.VEN_NFCE_CHAVE;
  if (!nota.enviarNFCe(this, sales::TFormaEnvio::CONTINGENCIA, false)) return TEnvio::falhou;
  // Only what the authority authorised from this send was sent.
  if (nota.desfechoDoEnvio().pelaConsulta) return TEnvio::consultada;
  return copiaOnlineAdotada(emitida, nota.VEN_NFCE_CHAVE) ? TEnvio::adotada : TEnvio::enviada;
}

void TviewMonitorNFCe::enviarNFCe() {
  // With no row picked there is no sale to send.
  const int linha = linhaAtual();
  if (linha < 0) {
    app::avisar(this, "Nenhuma NFC-e selecionada: escolha na lista a NFC-e a transmitir.");
    return;
  }
  if (!app::confirmar(this, "Deseja transmitir a nota eletrônica?")) return;
  if (autorizadaNaLinha(linha)) return;
  sales::TModelVenda nota(vendaDaLinha(linha));
  // Read again: the list may be older than the sale's cancellation.
  if ((canceladaNaLinha(linha) || nota.VEN_STATUS == "C") && !sales::isNumeroAInutilizar(nota.VEN_NFCE_STATUS)) {
    app::avisar(this, QString::fromStdString(sales::textoVendaCancelada(nota.VEN_ID)));
    return;
  }
  const std::string emitida = nota.VEN_NFCE_CHAVE;
  switch (reenviar(nota)) {
    case TEnvio::enviada:
      app::avisar(this, QString::fromStdString("Cupom enviado com sucesso!\n" + notaAutorizada(nota)));
      break;
    case TEnvio::adotada: app::avisar(this, QString::fromStdString(textoAdotada(nota, emitida))); break;
    case TEnvio::consultada:
      app::avisar(this, QString::fromStdString(sales::textoFinalizadaPelaConsulta(nota) + "\n" + notaAutorizada(nota)));
      break;
    case TEnvio::inutilizada: app::avisar(this, QString::fromStdString(nota.textoDaResposta())); break;
    case TEnvio::falhou:
      app::avisar(this, QString::fromStdString("Erro ao enviar cupom!\n" + naoEnviada(nota, motivoDoEnvio(nota))));
      break;
  }
  atualizarGrade();
}

void TviewMonitorNFCe::enviarTodasNFCe() {
  if (!app::confirmar(this, "Deseja transmitir todas as notas eletrônicas?")) return;
  int enviados = 0;
  // Named apart, never counted as sent: authorised before this send.
  std::string adotadas, consultadas;
  // Every row not sent, with its reason.
  std::vector<std::string> naoEnviadas, inutilizadas;
  // The rows stay as they were until the grid is refreshed at the end.
  const int linhas = modelo_->rowCount();
  for (int linha = 0; linha < linhas; ++linha) {
    grade_->selectRow(linha);
    const bool jaAutorizada = autorizadaNaLinha(linha), canceladaAntes = canceladaNaLinha(linha);
    sales::TModelVenda nota(vendaDaLinha(linha));
    if (jaAutorizada) {
      naoEnviadas.push_back(naoEnviada(nota, "já autorizada."));
      continue;
    }
    if ((canceladaAntes || nota.VEN_STATUS == "C") && !sales::isNumeroAInutilizar(nota.VEN_NFCE_STATUS)) {
      naoEnviadas.push_back(naoEnviada(nota, "venda cancelada."));
      continue;
    }
    switch (reenviar(nota)) {
      case TEnvio::enviada: ++enviados; break;
      case TEnvio::inutilizada: inutilizadas.push_back(nota.textoDaResposta()); break;
      case TEnvio::adotada:
        adotadas += (adotadas.empty() ? "" : ", ") + std::string("NFC-e nº ") + std::to_string(nota.VEN_NFCE_NSU) +
                    " (venda " + std::to_string(nota.VEN_ID) + ")";
        break;
      case TEnvio::consultada:
        consultadas += (consultadas.empty() ? "" : ", ") + std::string("NFC-e nº ") +
                       std::to_string(nota.VEN_NFCE_NSU) + " (venda " + std::to_string(nota.VEN_ID) + ")";
        break;
      case TEnvio::falhou: naoEnviadas.push_back(naoEnviada(nota, motivoDoEnvio(nota))); break;
    }
  }
  QString texto = "Quantidade de cupons enviados: " + QString::number(enviados);
  if (!adotadas.empty())
    texto += QString::fromStdString(
        "\nJá autorizadas online, adotadas sem novo envio: " + adotadas +
        ".\nO DANFCE de contingência que o cliente levou traz uma chave que nunca será enviada: entregue a ele o "
        "DANFCE da NFC-e autorizada, impresso agora.");
  if (!consultadas.empty())
    texto += QString::fromStdString(
        "\nJá estavam autorizadas na SEFAZ pelo envio anterior, cuja resposta se perdeu (nada foi enviado de novo; "
        "as vendas foram finalizadas com elas): " +
        consultadas + ".");
  for (const std::string& linha : inutilizadas) texto += "\n" + QString::fromStdString(linha);
  if (!naoEnviadas.empty()) {
    texto += "\nNão enviadas:";
    for (const std::string& linha : naoEnviadas) texto += "\n" + QString::fromStdString(linha);
  }
  app::avisar(this, texto);
  atualizarGrade();
}

void TviewMonitorNFCe::consultarNFCe() {
  const int linha = linhaAtual();
  if (linha < 0) {
    app::avisar(this, "Nenhuma NFC-e selecionada: escolha na lista a NFC-e a consultar.");
    return;
  }
  sales::TModelVenda nota(vendaDaLinha(linha));
  nota.consultarNFCe(this);
  atualizarGrade();
  app::avisar(this, QString::fromStdString(nota.textoDaResposta()));
}

}  // namespace talvora::fiscal
