#include "sales/views/view_pagamento_pdv.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "fiscal/document/validador.h"
#include "persistence/query.h"
#include "platform/encerramento.h"
#include "platform/number_format.h"
#include "platform/show_message.h"
#include "platform/text.h"
#include "registry/aviso.h"
#include "registry/controller_brivel.h"
#include "sales/controller_consumo.h"
#include "sales/controller_vendas.h"
#include "sales/desfecho_envio.h"
#include "sales/dinheiro.h"
#include "sales/estado_nfce.h"
#include "sales/model_consumo.h"
#include "sales/model_controle_caixa.h"
#include "sales/model_venda.h"
#include "sales/posse_do_pedido.h"
#include "sales/tickets_40col.h"
#include "sales/views/acao_tela.h"
#include "sales/views/edit_calculadora.h"
#include "sales/views/view_alteracao_preco.h"
#include "sales/views/view_cartoes_doc.h"
#include "sales/views/view_lista_vendedores.h"
#include "ui/avisos_telas.h"
#include "ui/modelo_grade.h"

namespace talvora::sales {

namespace {

QString& modoDaUnidade() {
  static QString modo = "NFISCAL";
  return modo;
}

QString dinheiro(double v) { return QString::fromStdString(FormatFloat("0.00", v)); }

// The most change an NFC-e may declare: the authorities refuse a document
// whose vTroco is above it.
constexpr double kTrocoMaximoNFCe = 1000.0;

QLabel* rotuloPagamento(const QString& texto, const char* nome, int pontos, QWidget* pai) {
  auto* l = new QLabel(texto, pai);
  l->setObjectName(nome);
  QFont f = l->font();
  f.setPointSize(pontos);
  f.setBold(true);
  l->setFont(f);
  return l;
}

// A printer that fails after the sale is finished is a message, never a
// reason to leave the screen with the sale half shown.
void semFalhaDeImpressao(const std::function<void()>& acao) {
  try {
    acao();
  } catch (const std::exception& e) {
    ShowMessage(e.what());
  }
}

}  // namespace

QString TviewPagamentoPDV::modo() { return modoDaUnidade(); }

TviewPagamentoPDV::TviewPagamentoPDV(QWidget* AOwner, TModelVenda& venda) : QDialog(AOwner), modelVenda_(venda) {
  setObjectName("viewPagamentoPDV");
  resize(900, 620);
  montar();
  auto& brivel = app::TControllerBrivel::GetInstance();
  const bool fiscal = brivel.getConfigModoVenda() == app::TModoVenda::FISCAL;
  modoDaUnidade() = fiscal ? "NFISCAL" : "FISCAL";
  alternarModo();
  lblContingencia_->setVisible(brivel.getConfigFormaEmissao() == app::TFormaEmissao::CONTINGENCIA && fiscal);
  btnAbonar_->setVisible(brivel.getConfigRamoAtuacao() == app::TRamoAtuacao::RAMO_RESTAURANTE &&
                         modelVenda_.VEN_TIPO == TTipoVenda::CONSUMO &&
                         !(modelVenda_.CONSUMO && modelVenda_.CONSUMO->modoBALCAO));
  carregarFormas();
  // Payments stored earlier for this sale or order count again, each as it
  // was taken.
  modelVenda_.limparListaPagamentos();
  modelVenda_.carregarPagamentos();
  semFormas_ = formas_->query()->isEmpty();
  selecionarForma(0);
  atualizar();
  edCPFCNPJ_->clear();
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  // While the screen is open the order stays this station's, however long
  // the customer takes; a renewal that fails is said at the next payment.
  auto* posse = new QTimer(this);
  posse->setInterval(kSegundosPosseDoPedido * 1000 / 4);
  connect(posse, &QTimer::timeout, this, [this] {
    try {
      modelVenda_.renovarPedido();
    } catch (...) {
    }
  });
  posse->start();
}

TviewPagamentoPDV::~TviewPagamentoPDV() = default;

void TviewPagamentoPDV::montar() {
  auto* tudo = new QVBoxLayout(this);
  tudo->setContentsMargins(0, 0, 0, 0);
  cabecalho_ = new QWidget(this);
  cabecalho_->setObjectName("pnlCabecalho");
  cabecalho_->setAutoFillBackground(true);
  auto* cab = new QHBoxLayout(cabecalho_);
  auto* esquerda = new QVBoxLayout;
  lblTitulo_ = rotuloPagamento("Fechamento PDV", "lblTitulo", 20, cabecalho_);
  esquerda->addWidget(lblTitulo_);
  lblVendedor_ = rotuloPagamento("", "lblVendedor", 11, cabecalho_);
  esquerda->addWidget(lblVendedor_);
  cab->addLayout(esquerda, 1);
  auto* direita = new QVBoxLayout;
  lblTotal_ = rotuloPagamento("0,00", "lblTotal", 22, cabecalho_);
  auto* linhaTotal = new QHBoxLayout;
  linhaTotal->addWidget(rotuloPagamento("TOTAL  :", "lblTotalTitulo", 16, cabecalho_));
  linhaTotal->addWidget(lblTotal_);
  direita->addLayout(linhaTotal);
  lblContingencia_ = rotuloPagamento("Em Contingência", "lblContingencia", 11, cabecalho_);
  lblContingencia_->hide();
  direita->addWidget(lblContingencia_);
  cab->addLayout(direita);
  tudo->addWidget(cabecalho_);

  auto* corpo = new QHBoxLayout;
  corpo->setContentsMargins(12, 8, 12, 12);
  auto* totais = new QVBoxLayout;
  const std::pair<const char*, QLabel**> linhas[] = {{"FALTA PAGAR :", &lblFaltaPagar_},
                                                     {" SUBTOTAL :", &lblSubtotal_},
                                                     {" DESCONTO :", &lblDesconto_},
                                                     {" ACRESCIMO :", &lblAcrescimo_}};
  const char* nomes[] = {"lblFaltaPagar", "lblSubtotal", "lblDesconto", "lblAcrescimo"};
  int n = 0;
  for (const auto& [texto, alvo] : linhas) {
    totais->addWidget(rotuloPagamento(QString::fromUtf8(texto), "", n == 0 ? 16 : 11, this));
    *alvo = rotuloPagamento("0,00", nomes[n], n == 0 ? 24 : 13, this);
    if (n == 0) (*alvo)->setStyleSheet("color: #c00000;");
    totais->addWidget(*alvo);
    ++n;
  }
  totais->addStretch();
  totais->addWidget(rotuloPagamento("CPF/CNPJ do Consumidor :", "lblDocumento", 10, this));
  edCPFCNPJ_ = new QLineEdit(this);
  edCPFCNPJ_->setObjectName("edCPFCNPJ");
  edCPFCNPJ_->setMaxLength(14);
  connect(edCPFCNPJ_, &QLineEdit::textEdited, this, [this](const QString& t) {
    const int cursor = edCPFCNPJ_->cursorPosition();
    edCPFCNPJ_->setText(t.toUpper());
    edCPFCNPJ_->setCursorPosition(cursor);
  });
  totais->addWidget(edCPFCNPJ_);
  corpo->addLayout(totais, 2);

  auto* meio = new QVBoxLayout;
  auto* linhaFormas = new QHBoxLayout;
  linhaFormas->addWidget(rotuloPagamento("FORMAS DE PAGAMENTO", "lblFormas", 13, this), 1);
  auto* alterar = new QPushButton("Alteração de Preço", this);
  alterar->setObjectName("btnAlteracaoPreco");
  alterar->setAutoDefault(false);
  connect(alterar, &QPushButton::clicked, this, [this] {
    executarAcao([this] {
      if (vendaRecusaMudanca()) return;
      TViewAlteracaoPreco tela(this, modelVenda_);
      tela.exec();
      atualizar();
    });
  });
  linhaFormas->addWidget(alterar);
  meio->addLayout(linhaFormas);
  grade_ = new QTableView(this);
  grade_->setObjectName("gridFormas");
  grade_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grade_->setSelectionMode(QAbstractItemView::SingleSelection);
  grade_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grade_->verticalHeader()->hide();
  grade_->horizontalHeader()->setStretchLastSection(true);
  grade_->setStyleSheet("QTableView#gridFormas:focus { background: #ffd6d6; border: 2px solid red; }");
  formas_ = std::make_unique<app::TModeloGrade>();
  grade_->setModel(formas_.get());
  connect(grade_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& atual) { selecionarForma(atual.row()); });
  meio->addWidget(grade_, 1);

  auto* valor = new QWidget(this);
  valor->setObjectName("pnlValor");
  auto* lv = new QVBoxLayout(valor);
  lblForma_ = rotuloPagamento("", "lblForma", 13, valor);
  lv->addWidget(lblForma_);
  edValor_ = new EditCalculadora(valor);
  edValor_->setObjectName("edValor");
  QFont fv = edValor_->font();
  fv.setPointSize(18);
  edValor_->setFont(fv);
  edValor_->setMinimumHeight(40);
  lv->addWidget(edValor_);
  auto* botoes = new QHBoxLayout;
  // The screen's buttons, each acting through the screen's action wrapper.
  const auto botao = [&](const char* texto, const char* nome, std::function<void()> acao) {
    auto* b = new QPushButton(texto, valor);
    b->setObjectName(nome);
    b->setAutoDefault(false);
    b->setMinimumHeight(40);
    connect(b, &QPushButton::clicked, this, [this, acao = std::move(acao)] { executarAcao(acao); });
    botoes->addWidget(b);
    return b;
  };
  btnAdicionar_ = botao("Adicionar Pagamento", "btnAdicionarPagamento", [this] { adicionarPagamentoClick(); });
  btnAbonar_ = botao("Abonar Taxa de Serviço", "btnAbonarTaxa", [this] {
    if (vendaRecusaMudanca()) return;
    if (!app::confirmar(this, "Desesa abonar a taxa de serviço?")) return;
    const std::string recusa = modelVenda_.mudarTotal([this] { modelVenda_.abonaTaxaServico(); });
    atualizar();
    if (!recusa.empty()) app::avisar(this, QString::fromStdString(recusa));
  });
  btnRemover_ = botao("Remover Pagamento", "btnRemoverPagamento", [this] { removerPagamentoClick(); });
  lv->addLayout(botoes);
  meio->addWidget(valor);
  corpo->addLayout(meio, 3);
  tudo->addLayout(corpo, 1);
}

void TviewPagamentoPDV::carregarFormas() {
  const int linha = grade_->currentIndex().isValid() ? grade_->currentIndex().row() : 0;
  persistence::TResultORM r = modelVenda_.VEN_TIPO == TTipoVenda::VAREJO
                                  ? getFormasPorVendaVarejo(modelVenda_.VEN_ID)
                                  : TControllerConsumo().getFormasPorVenda(
                                        modelVenda_.CONSUMO ? modelVenda_.CONSUMO->CON_ID : modelVenda_.VEN_CONSUMO);
  persistence::TQuery& q = *r.qryReturn;
  for (int i = 0; i < q.fieldCount(); ++i) q.field(i).setVisible(false);
  if (auto* f = q.findField("PGTO_NOME")) {
    f->setVisible(true);
    f->setDisplayLabel("Forma de Pagamento");
  }
  if (auto* f = q.findField("TOTAL")) {
    f->setVisible(true);
    f->setDisplayLabel("Valor Pago:");
    f->setDisplayFormat("#,##0.00");
  }
  formas_->setQuery(r.qryReturn);
  grade_->setColumnWidth(0, 300);
  if (!q.isEmpty()) selecionarForma(std::min(linha, q.recordCount() - 1));
}

void TviewPagamentoPDV::selecionarForma(int linha) {
  persistence::TQuery* q = formas_->query().get();
  if (!q || q->isEmpty() || linha < 0 || linha >= q->recordCount()) return;
  q->moveTo(linha);
  if (grade_->currentIndex().row() != linha) grade_->selectRow(linha);
  lblForma_->setText(QString::fromStdString(q->fieldByName("PGTO_NOME").asString()));
}

void TviewPagamentoPDV::atualizar() {
  modelVenda_.totalizarVenda();
  const double falta = modelVenda_.retornaTotalPagar();
  lblFaltaPagar_->setText(dinheiro(falta));
  lblTotal_->setText(dinheiro(modelVenda_.VEN_TOTAL));
  lblSubtotal_->setText(dinheiro(modelVenda_.VEN_SUBTOTAL));
  lblDesconto_->setText(dinheiro(modelVenda_.VEN_DESC));
  lblAcrescimo_->setText(dinheiro(modelVenda_.VEN_ACRES));
  edValor_->setValue(falta);
  lblVendedor_->setText(QString::fromStdString(modelVenda_.getVendedor()));
}

void TviewPagamentoPDV::alternarModo() {
  const bool paraNaoFiscal = modoDaUnidade() == "FISCAL";
  modoDaUnidade() = paraNaoFiscal ? "NFISCAL" : "FISCAL";
  const QString titulo = paraNaoFiscal ? "Fechamento PDV - Não Fiscal" : "Fechamento PDV";
  setWindowTitle(titulo);
  lblTitulo_->setText(titulo);
  const QColor cor = paraNaoFiscal ? QColor(145, 164, 11) : QColor(4, 133, 170);
  QPalette p = cabecalho_->palette();
  p.setColor(QPalette::Window, cor);
  p.setColor(QPalette::WindowText, Qt::white);
  cabecalho_->setPalette(p);
  for (QLabel* l : cabecalho_->findChildren<QLabel*>()) l->setPalette(p);
}

bool TviewPagamentoPDV::valorAceito() {
  persistence::TQuery* q = formas_->query().get();
  if (!q || q->isEmpty()) return true;
  return q->fieldByName("PGTO_ESPECIE_NFCE").asInteger() == 0 || edValor_->value() <= modelVenda_.retornaTotalPagar();
}

bool TviewPagamentoPDV::documentoAceito() {
  std::string doc = edCPFCNPJ_->text().toStdString();
  doc.erase(std::remove_if(doc.begin(), doc.end(), [](char c) { return c == '.' || c == '/' || c == '-'; }), doc.end());
  if (doc.empty()) return true;
  return doc.size() > 11 ? fiscal::ValidarCNPJ(doc).empty() : fiscal::ValidarCPF(doc).empty();
}

bool TviewPagamentoPDV::eventFilter(QObject* alvo, QEvent* evento) {
  switch (evento->type()) {
    case QEvent::KeyPress: {
      auto* tecla = static_cast<QKeyEvent*>(evento);
      switch (tecla->key()) {
        case Qt::Key_F1:
          // A sale whose NFC-e left is finished only with that document.
          executarAcao([this] {
            if (!vendaRecusaMudanca()) alternarModo();
          });
          return true;
        case Qt::Key_F4: executarAcao([this] { escolherVendedor(); }); return true;
        case Qt::Key_Delete:
          if (alvo != grade_) break;
          executarAcao([this] { removerPagamentoClick(); });
          return true;
        case Qt::Key_Escape:
          executarAcao([this] {
            // A sale whose NFC-e left keeps what the document declares.
            if ((modelVenda_.VEN_DESC > 0 || modelVenda_.VEN_ACRES > 0) && modelVenda_.recusaPorNFCeEnviada().empty()) {
              app::avisar(this, "Valor de Acréscimo ou Desconto serão zerados!");
              // An addition undone lowers the total as a discount would.
              if (const std::string recusa = modelVenda_.mudarTotal([this] { modelVenda_.cancelarDescAcres(); });
                  !recusa.empty()) {
                atualizar();
                app::avisar(this, QString::fromStdString(recusa));
                return;
              }
            }
            close();
          });
          return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
          if (auto* b = qobject_cast<QPushButton*>(alvo)) {
            b->click();
          } else {
            focusNextChild();
          }
          return true;
        default: break;
      }
      break;
    }
    case QEvent::FocusIn:
      if (alvo == edValor_) edValor_->setValue(StrToFloatDef(lblFaltaPagar_->text().toStdString(), 0));
      break;
    case QEvent::FocusOut:
      if (alvo == edValor_ || alvo == edCPFCNPJ_) {
        // The popup of the value field's calculator takes the focus for the field.
        if (static_cast<QFocusEvent*>(evento)->reason() == Qt::PopupFocusReason) break;
        const bool valor = alvo == edValor_;
        recusado_ = !(valor ? valorAceito() : documentoAceito());
        if (recusado_) {
          const bool cnpj = edCPFCNPJ_->text().size() > 11;
          app::avisar(this, valor ? "Forma de pagamento não permite troco!" : cnpj ? "CNPJ inválido" : "CPF inválido");
          static_cast<QWidget*>(alvo)->setFocus();
        }
      }
      break;
    default: break;
  }
  return QDialog::eventFilter(alvo, evento);
}

void TviewPagamentoPDV::showEvent(QShowEvent* evento) {
  QDialog::showEvent(evento);
  // After the modal loop has started: closing from inside show() would leave
  // the caller's loop waiting for a window that is gone.
  grade_->setFocus();
  QTimer::singleShot(0, this, [this] {
    executarAcao([this] {
      if (semFormas_) {
        app::avisar(this, "Sem forma de pagamento para efetuar fechamento!");
        close();
        return;
      }
      if (app::TControllerBrivel::GetInstance().getSolicitaAtendente() && modelVenda_.VEN_TIPO == TTipoVenda::VAREJO) {
        escolherVendedor();
      }
    });
  });
}

void TviewPagamentoPDV::escolherVendedor() {
  if (const auto vendedor = selecionarVendedor(this)) modelVenda_.setVendedor(*vendedor);
  atualizar();
}

void TviewPagamentoPDV::adicionarPagamentoClick() {
  if (recusado_) {
    // The field this click left has just refused its value.
    recusado_ = false;
    return;
  }
  for (QWidget* campo : {static_cast<QWidget*>(edValor_), static_cast<QWidget*>(edCPFCNPJ_)}) {
    const bool valor = campo == edValor_;
    if (valor ? valorAceito() : documentoAceito()) continue;
    app::avisar(this, valor                            ? "Forma de pagamento não permite troco!"
                      : edCPFCNPJ_->text().size() > 11 ? "CNPJ inválido"
                                                       : "CPF inválido");
    campo->setFocus();
    recusado_ = false;
    return;
  }
  if (edValor_->value() > 0 || modelVenda_.retornaTotalPagar() <= 0) adicionarPagamento();
  if (!isVisible()) return;
  edValor_->setValue(0);
  grade_->setFocus();
}

void TviewPagamentoPDV::adicionarPagamento() {
  // Once the program is asked to end, no payment, finish or send begins.
  if (fimDoProgramaPedido()) return;
  if (modelVenda_.verificaPagamentos()) {
    if (finalizarVenda()) close();
    return;
  }
  if (vendaRecusaMudanca()) return;
  persistence::TQuery* q = formas_->query().get();
  if (!q || q->isEmpty()) return;
  const double valor = emCentavos(edValor_->value());
  TFormaPagto linha;
  linha.forma.PGTO_ID = q->fieldByName("PGTO_ID").asInteger();
  linha.forma.PGTO_NOME = q->fieldByName("PGTO_NOME").asString();
  linha.valor = valor;
  // A sale another station finished, cancelled or took over while this screen
  // was open, or whose order is no longer open, takes no payment: stored
  // against it, the money would count where no one took it.
  if (const std::string recusa = modelVenda_.impedimentoDeFinalizar("."); !recusa.empty()) {
    std::string texto = recusa + "\nEste pagamento não foi registrado: " + textoDevolucao({linha});
    // On a cancelled order, what this screen stored before counts nowhere either.
    if (!recebidosAqui_.empty() && modelVenda_.pedidoCancelado())
      texto += "\nOs pagamentos recebidos antes nesta tela não contam em nenhum fechamento: " +
               textoDevolucao(recebidosAqui_);
    app::avisar(this, QString::fromStdString(texto));
    // Told already; the order is no longer this screen's to cancel.
    recusada_ = true;
    close();
    return;
  }
  // After a closing at another station no payment is taken (it would count in
  // no closing): said before anything is stored, and the screen stays, to
  // take it once a session is open again.
  if (!modelVenda_.impedimentoDoCaixa().empty()) {
    app::avisar(this, QString::fromStdString(textoPagamentoSemCaixa() + "\nEste pagamento não foi registrado: " +
                                             textoDevolucao({linha})));
    return;
  }
  // An order another station changed while this screen was open is totalled
  // again first: the value typed was for what it held before.
  if (const std::string mudou = modelVenda_.recarregarItensDoPedido(); !mudou.empty()) {
    atualizar();
    app::avisar(this, QString::fromStdString(mudou + "\nEste pagamento não foi registrado: confira o que falta pagar "
                                                     "e adicione-o de novo."));
    return;
  }
  // Change the NFC-e could not declare is refused before anything is stored.
  if (modoDaUnidade() == "FISCAL") {
    if (const double troco = emCentavos(valor - modelVenda_.retornaTotalPagar()); troco > kTrocoMaximoNFCe) {
      app::avisar(
          this, QString::fromStdString("Pagamento não registrado: ele deixaria " + FormatFloat("R$ #,##0.00", troco) +
                                       " de troco, acima do limite de " + FormatFloat("R$ #,##0.00", kTrocoMaximoNFCe) +
                                       " que a SEFAZ aceita numa NFC-e. Informe um valor que deixe até " +
                                       FormatFloat("R$ #,##0.00", kTrocoMaximoNFCe) + " de troco."));
      return;
    }
  }
  linha.forma.PGTO_ESPECIE_NFCE = q->fieldByName("PGTO_ESPECIE_NFCE").asInteger();
  if (q->fieldByName("PGTO_INTEGRADO").asInteger() > 0) {
    linha.forma.PGTO_INTEGRADO = q->fieldByName("PGTO_INTEGRADO").asInteger();
    linha.forma.PGTO_CNPJ = q->fieldByName("PGTO_CNPJ").asString();
    linha.forma.PGTO_BANDEIRA = q->fieldByName("PGTO_BANDEIRA").asInteger();
    if (modoDaUnidade() == "FISCAL") {
      linha.autorizacaoDOC = trim(informarDocumentoCartao(this));
      // The window closed by the program's end answers nothing anyone typed
      // or confirmed: nothing is stored.
      if (fimDoProgramaPedido()) return;
      // The NFC-e of an integrated card payment carries its code: without
      // one the payment is not taken.
      if (linha.autorizacaoDOC.empty()) {
        app::avisar(this, "Pagamento não registrado: o cartão autorizado pela administradora exige o código de "
                          "autorização.");
        return;
      }
    }
  }
  TModelVendasPagamento pagamento;
  if (modelVenda_.VEN_TIPO == TTipoVenda::CONSUMO)
    pagamento.VEN_PG_CONSUMO = modelVenda_.CONSUMO ? modelVenda_.CONSUMO->CON_ID : modelVenda_.VEN_CONSUMO;
  else
    pagamento.VEN_PG_VENDA = modelVenda_.VEN_ID;
  pagamento.VEN_PG_FORMA = linha.forma.PGTO_ID;
  pagamento.VEN_PG_VALOR = valor;
  pagamento.VEN_PG_AUTORIZACAO = linha.autorizacaoDOC;
  TModelControleCaixa sessao;
  if (sessao.isCaixaAberto()) pagamento.VEN_PG_CONTROLE_CX = sessao.CONT_ID;
  // Stored only while this station still holds the order: one that another
  // station took over since is said, with the money to hand back.
  if (const std::string perdido = modelVenda_.registrarPagamento(pagamento); !perdido.empty()) {
    app::avisar(this, QString::fromStdString(perdido + "\nEste pagamento não foi registrado: " + textoDevolucao({linha})));
    recusada_ = true;
    close();
    return;
  }
  carregarFormas();
  // The line holds what was handed over, as its stored row does: cash beyond
  // what was due is the change, which the NFC-e declares beside the payment
  // (only cash may exceed it; other forms were refused above).
  recebidosAqui_.push_back(linha);
  // What counts is every payment stored for the sale or order, this
  // station's and any other's taken meanwhile, as the grid shows them.
  if (!modelVenda_.carregarPagamentos()) modelVenda_.addPagamento(linha);
  atualizar();
  if (modelVenda_.verificaPagamentos() && finalizarVenda()) close();
}

bool TviewPagamentoPDV::vendaRecusaMudanca() {
  const std::string recusa = modelVenda_.recusaPorNFCeEnviada();
  if (recusa.empty()) return false;
  app::avisar(this, QString::fromStdString(recusa));
  return true;
}

void TviewPagamentoPDV::removerPagamentoClick() {
  persistence::TQuery* q = formas_->query().get();
  if (!q || q->isEmpty() || fimDoProgramaPedido()) return;
  const int forma = q->fieldByName("PGTO_ID").asInteger();
  const std::string nome = q->fieldByName("PGTO_NOME").asString();
  if (q->fieldByName("TOTAL").asFloat() <= 0) {
    app::avisar(this, QString::fromStdString("Nenhum pagamento em " + nome + " nesta venda."));
    return;
  }
  if (!app::confirmar(this, QString::fromStdString("Remover os pagamentos em " + nome +
                                                   " desta venda? O valor deles é devolvido ao cliente.")))
    return;
  std::vector<TFormaPagto> removidos;
  if (const std::string recusa = modelVenda_.removerPagamentos(forma, removidos); !recusa.empty()) {
    app::avisar(this, QString::fromStdString(recusa));
    return;
  }
  // Handed back now: no longer money this screen took.
  std::erase_if(recebidosAqui_, [forma](const TFormaPagto& p) { return p.forma.PGTO_ID == forma; });
  carregarFormas();
  atualizar();
  app::avisar(this, QString::fromStdString(textoPagamentoRemovido(removidos, modelVenda_.sessaoDoPagamentoDevolvido(),
                                                                  modelVenda_.sessaoDaDevolucao())));
}

bool TviewPagamentoPDV::finalizarVenda() {
  // The document, the change announced and the closing all count the payments
  // stored for the sale or order, whichever station took them: read once more
  // as the sale finishes.
  if (modelVenda_.carregarPagamentos()) {
    carregarFormas();
    atualizar();
  }
  // Nor does it finish an order another station changed without the
  // cashier seeing what it holds now: the screen stays with what is left.
  if (const std::string mudou = modelVenda_.recarregarItensDoPedido(); !mudou.empty()) {
    atualizar();
    app::avisar(this, QString::fromStdString(mudou));
    if (!modelVenda_.verificaPagamentos()) return false;
  }
  if (!modelVenda_.verificaPagamentos()) return true;
  if (fimDoProgramaPedido()) return false;
  if (modoDaUnidade() == "FISCAL") return finalizarFiscal();
  // An NFC-e that left without a stored answer is asked for first, as the
  // fiscal finish does: authorised, the sale is finished with it; unanswered,
  // it stays as it is. Only a number the authority does not hold is finished
  // without a document.
  if (modelVenda_.nfceAguardandoResposta()) {
    if (const std::string pendente = modelVenda_.acertarNFCeEnviada(this); !pendente.empty()) {
      app::avisar(this, QString::fromStdString(pendente));
      return false;
    }
    if (modelVenda_.nfceAutorizada()) {
      app::avisar(this, QString::fromStdString(textoFinalizadaPelaConsulta(modelVenda_)));
      return trocoFiscal();
    }
  }
  // A sale whose NFC-e failed goes without one only when the operator says so.
  if (modelVenda_.nfceNaoEmitida() &&
      !app::confirmar(this, QString::fromStdString("A NFC-e desta venda não foi emitida:\n" + modelVenda_.VEN_NFCE_MSG +
                                                   "\n\nFinalizar a venda sem NFC-e (não fiscal)?")))
    return false;
  return finalizarNaoFiscal();
}

bool TviewPagamentoPDV::finalizarFiscal() {
  const std::string documento = edCPFCNPJ_->text().toStdString();
  if (!documento.empty()) modelVenda_.VEN_CPFCNPJ_CONSUMIDOR = documento;
  modelVenda_.preFinalizaVenda(modelVenda_.VEN_CAIXA);
  // A sale finished or cancelled elsewhere is said so, and the screen stays
  // as it is: nothing here was finished. So is a closed cash register, before
  // an NFC-e is issued for a sale whose finish would be refused.
  std::string recusa = modelVenda_.recusaNFCe();
  if (recusa.empty()) recusa = modelVenda_.impedimentoDoCaixa();
  if (!recusa.empty()) {
    app::avisar(this, QString::fromStdString(recusa));
    return false;
  }
  // An NFC-e that left before without a stored answer is asked for first:
  // authorised, the sale was finished with it; unanswered, the sale stays as
  // it is, never issued under its number again nor in contingency.
  if (modelVenda_.nfceAguardandoResposta()) {
    if (const std::string pendente = modelVenda_.acertarNFCeEnviada(this); !pendente.empty()) {
      app::avisar(this, QString::fromStdString(pendente));
      return false;
    }
  }
  // An NFC-e authorised before, whose finish was not stored (another station
  // closed the register meanwhile, say), finishes the sale as it is: it is
  // never sent again.
  if (modelVenda_.nfceAutorizada()) return trocoFiscal();
  // What the shop has not set up is said before anything is built: offline
  // the document would fail for the same reason, so there is no contingency.
  if (!modelVenda_.conferirConfiguracaoNFCe()) return true;
  if (app::TControllerBrivel::GetInstance().getConfigFormaEmissao() == app::TFormaEmissao::ONLINE) {
    // Authorised, stored with the finish or not: never issued a second time
    // offline; a finish that failed is tried again by trocoFiscal.
    if (modelVenda_.enviarNFCe(this, TFormaEnvio::NORMAL, false) || modelVenda_.nfceAutorizada()) return trocoFiscal();
    // Asked to end while the document was out: the sale stays awaiting its
    // answer, for the next start to ask; nothing is issued offline.
    if (fimDoProgramaPedido()) return false;
    const TDesfechoEnvio& desfecho = modelVenda_.desfechoDoEnvio();
    // A denial spends the number for good: no document goes offline in its
    // place, and the sale stays open with its payments.
    if (modelVenda_.nfceDenegada()) {
      app::avisar(this, QString::fromStdString("A SEFAZ denegou o uso da NFC-e desta venda (" +
                                               std::to_string(modelVenda_.VEN_NFCE_STATUS) + " - " +
                                               modelVenda_.VEN_NFCE_MSG +
                                               "): ela não é emitida em contingência nem enviada de novo."));
      return true;
    }
    // Only an authority that did not answer (or could not be reached) sends
    // the sale to contingency; the cashier reads why first. Any other end
    // (nothing left, a refusal to correct, a document the authority took
    // and has not settled, a lost hold or database) is said once, and the
    // sale stays open with its payments: nothing goes offline.
    // An end the database did not store is no road to contingency either: the
    // offline document would be on no row.
    if (!desfecho.contingenciaCabe() || !desfecho.gravado) {
      app::avisar(this, QString::fromStdString(modelVenda_.textoDoEnvio()));
      // A refusal leaves the screen for the correction; otherwise it stays,
      // to finish again (asking the authority first for a document it may hold).
      return desfecho.documentoRecusado();
    }
    app::avisar(modelVenda_.textoDoEnvio());
    // The sale's row is read again before the offline issue is announced: a
    // database that stopped answering meanwhile is said as such (the screen's
    // action shows it), and nothing of contingency.
    if (const std::string recusa = modelVenda_.recusaNFCe(); !recusa.empty()) {
      app::avisar(this, QString::fromStdString(recusa));
      return false;
    }
    app::avisar("Aguarde... Emitindo em contingência.", 1);
  } else {
    app::avisar("Emitida em contingência.", 1);
  }
  modelVenda_.enviarNFCeOFF(this);
  // A document neither authorised nor issued offline leaves the sale open
  // with every payment taken, to be finished again; nothing is deleted.
  if (modelVenda_.VEN_NFCE_STATUS == 711) return trocoFiscal();
  return true;
}

bool TviewPagamentoPDV::trocoFiscal() {
  if (!modelVenda_.finalizarVenda()) {
    app::avisar(this, QString::fromStdString(modelVenda_.motivoDaRecusa()));
    return false;
  }
  const double troco = modelVenda_.trocoDosPagamentos();
  if (troco <= 0) return true;
  app::avisar("TROCO  " + FormatFloat("R$ #,##0.00", troco), 5);
  semFalhaDeImpressao([] { abrirGavetaCaixa(); });
  return true;
}

bool TviewPagamentoPDV::finalizarNaoFiscal() {
  modelVenda_.preFinalizaVenda(modelVenda_.VEN_CAIXA);
  // The number its NFC-e took, which no document at the authority carries,
  // is voided there before the sale is finished without one; without an
  // answer it waits in the NFC-e monitor, and the cashier reads so.
  if (modelVenda_.VEN_STATUS != "F" && modelVenda_.numeroSemDocumento() &&
      !isNumeroAInutilizar(modelVenda_.VEN_NFCE_STATUS)) {
    if (!modelVenda_.inutilizarNumeroDeixado(this) || modelVenda_.nfceAutorizada())
      app::avisar(this, QString::fromStdString(modelVenda_.textoDaResposta()));
    // The authority held that number as this sale's document: the sale was
    // finished with it, or stays awaiting its answer. Nothing goes without one.
    if (modelVenda_.nfceAutorizada()) return trocoFiscal();
    if (modelVenda_.nfceAguardandoResposta()) return false;
  }
  // A sale whose fiscal issue failed and is now finished without a document
  // counts as non-fiscal in the reports and in its cancellation; a sale that
  // does not finish keeps what it was.
  const int ambiente = modelVenda_.VEN_NFCE_AMBIENTE;
  if (modelVenda_.VEN_STATUS != "F") modelVenda_.VEN_NFCE_AMBIENTE = 0;
  if (!modelVenda_.finalizarVenda()) {
    modelVenda_.VEN_NFCE_AMBIENTE = ambiente;
    app::avisar(this, QString::fromStdString(modelVenda_.motivoDaRecusa()));
    return false;
  }
  auto& brivel = app::TControllerBrivel::GetInstance();
  if (brivel.hasImpressora()) {
    semFalhaDeImpressao([this, &brivel] {
      novoPrinterVendaNaoFiscal()->impressaoVendaNaoFiscal(modelVenda_, brivel.getCodigoImpressora());
    });
  }
  const double troco = modelVenda_.trocoDosPagamentos();
  if (troco > 0) app::avisar("TROCO  " + FormatFloat("R$ 0.00", troco), 5);
  return true;
}

void TviewPagamentoPDV::done(int r) {
  executarAcao([this] {
    if (modelVenda_.VEN_TIPO == TTipoVenda::CONSUMO && modelVenda_.CONSUMO && modelVenda_.CONSUMO->modoBALCAO &&
        modelVenda_.VEN_STATUS != "F" && !modelVenda_.verificaPagamentos() && !recusada_) {
      // Only an order this screen alone has paid into: another station may be
      // paying it, or have paid into it.
      if (const std::string recusa = modelVenda_.cancelarPedidoNaoPago(static_cast<int>(recebidosAqui_.size()));
          !recusa.empty()) {
        ShowMessage(recusa);
      } else if (recebidosAqui_.empty()) {
        ShowMessage("Pagamento não foi suficiente, sendo assim essa venda será cancelada!");
      } else {
        // Stored against a cancelled order, the money counts in no closing.
        ShowMessage(
            "Pagamento não foi suficiente, sendo assim essa venda será cancelada!\nOs pagamentos recebidos "
            "não contam em nenhum fechamento: " +
            textoDevolucao(recebidosAqui_));
      }
    }
  });
  QDialog::done(r);
}

}  // namespace talvora::sales
