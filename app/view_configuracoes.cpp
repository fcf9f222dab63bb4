/*
 * Draws an on/off switch and uses it in the settings dialog. The dialog's constructor builds the
 * controls, loads the stored values into them, sets the first colours and visibility, and then
 * connects the click handlers that keep these in step. Nothing is stored until gravar reads the
 * controls back and passes them to the model in a single call. In a switch the first caption
 * belongs to the checked state, so checked means retail, fiscal or online, and the loading and
 * saving code must agree on that.
 */
#include "app/view_configuracoes.h"

#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/number_format.h"
#include "registry/model_configuracoes.h"
#include "ui/avisos_telas.h"
#include "ui/moldura_dialogo.h"

namespace talvora::app {

TInterruptor::TInterruptor(const QString& ligado, const QString& desligado, QWidget* pai)
    : QAbstractButton(pai), ligado_(ligado), desligado_(desligado) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  // toggled fires for clicks and for setChecked() alike, so a change made by code is repainted
  // too.
  connect(this, &QAbstractButton::toggled, this, [this] { update(); });
}

void TInterruptor::setCorPolegar(const QColor& cor) {
  polegar_ = cor;
  update();
}

QSize TInterruptor::sizeHint() const {
  // Measures both captions so that the switch keeps its width when toggled. The 60 covers the 58
  // pixels before the text plus a small margin: a 100-pixel caption asks for 160 and gets 102 to
  // draw in.
  const int texto = std::max(fontMetrics().horizontalAdvance(ligado_), fontMetrics().horizontalAdvance(desligado_));
  return {60 + texto, 28};
}

void TInterruptor::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The track is 48 by 20 pixels, and the corner radius of 10, half its height, gives it round
  // ends.
  const QRectF trilho(2, 4, 48, 20);
  p.setPen(Qt::NoPen);
  p.setBrush(isChecked() ? QColor("#1f3b57") : QColor("#9aa5b1"));
  p.drawRoundedRect(trilho, 10, 10);
  // Leaves a 2-pixel gap at either end for the 16-pixel thumb: the track runs from 2 to 50, so the
  // thumb covers 32 to 48 when on and 4 to 20 when off.
  const qreal x = isChecked() ? trilho.right() - 18 : trilho.left() + 2;
  p.setBrush(polegar_);
  p.setPen(QPen(QColor("#555555"), 1));
  p.drawEllipse(QRectF(x, trilho.top() + 2, 16, 16));
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(QRectF(58, 0, width() - 58, height()), Qt::AlignVCenter | Qt::AlignLeft, legenda());
}

TviewConfiguracoes::TviewConfiguracoes(QWidget* AOwner) : QDialog(AOwner) {
  setObjectName("viewConfiguracoes");
  resize(620, 520);
  auto* corpo = montarTelaComTitulo(this, QString::fromUtf8("Configurações"));

  auto* basicas = new QGroupBox(QString::fromUtf8("1 -Configurações Básicas                   "), this);
  auto* fb = new QFormLayout(basicas);
  swRamo_ = new TInterruptor("Varejo em geral", "Restaurante", basicas);
  swRamo_->setObjectName("swRamo");
  fb->addRow(QString::fromUtf8("1.1 - Ramo de Atuação"), swRamo_);
  taxa_ = new QLineEdit(basicas);
  taxa_->setObjectName("edTaxaServico");
  taxa_->setMaximumWidth(120);
  // A number field: digits and one decimal comma, so a letter typed by mistake
  // never turns into a charge of 0 saved as a success.
  taxa_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9]{0,6}(,[0-9]{0,2})?$")), taxa_));
  lblTaxa_ = new QLabel(QString::fromUtf8("Taxa de Serviço"), basicas);
  fb->addRow(lblTaxa_, taxa_);
  corpo->addWidget(basicas);

  auto* venda = new QGroupBox(QString::fromUtf8("2 -Configurações de Venda"), this);
  auto* fv = new QFormLayout(venda);
  swModoVenda_ = new TInterruptor("Fiscal - NFCe", QString::fromUtf8("Não Fiscal"), venda);
  swModoVenda_->setObjectName("swModoVenda");
  fv->addRow("2.1 - Forma de Venda", swModoVenda_);
  swEmissao_ = new TInterruptor("Online", QString::fromUtf8("Offline - Contingência"), venda);
  swEmissao_->setObjectName("swEmissao");
  fv->addRow("", swEmissao_);
  swBalcao_ = new TInterruptor("Sim", QString::fromUtf8("Não"), venda);
  swBalcao_->setObjectName("swBalcao");
  fv->addRow(QString::fromUtf8("2.2 - Balcão imprime pedido"), swBalcao_);
  swAtendente_ = new TInterruptor("Sim", QString::fromUtf8("Não"), venda);
  swAtendente_->setObjectName("swAtendente");
  fv->addRow("2.3 - Solicita Atendente", swAtendente_);
  digitos_ = new QSpinBox(venda);
  digitos_->setObjectName("edDigitosBalanca");
  // The spin box also clamps what is loaded: a stored 6 would show as 5 and be saved as 5.
  digitos_->setRange(4, 5);
  digitos_->setMaximumWidth(80);
  fv->addRow(QString::fromUtf8("2.4 - Tamanho código balança"), digitos_);
  corpo->addWidget(venda);

  auto* gravar = new QPushButton(QString::fromUtf8("Gravar Alterações"), this);
  gravar->setObjectName("btnGravarConfig");
  gravar->setAutoDefault(false);
  gravar->setMinimumHeight(36);
  // The explicit this-> is needed because the local button has the same name and hides the method.
  connect(gravar, &QPushButton::clicked, this, [this] { this->gravar(); });
  corpo->addWidget(gravar, 0, Qt::AlignRight);
  corpo->addStretch();

  {
    const TModelConfiguracoes config;
    swModoVenda_->setChecked(config.getModoVenda() == TModoVenda::FISCAL);
    swRamo_->setChecked(config.getRamoAtuacao() == TRamoAtuacao::RAMO_VAREJO);
    swEmissao_->setChecked(config.getFormaEmissao() == TFormaEmissao::ONLINE);
    swBalcao_->setChecked(config.getBalcaoImprimePedido());
    swAtendente_->setChecked(config.getSolicitaAtendente());
    taxa_->setText(QString::fromStdString(FormatFloat("0.00", config.getTaxaServico())));
    digitos_->setValue(config.getQuantidadeDigitosBalanca());
  }
  // setChecked() does not emit clicked, so loading the values triggers none of the handlers below;
  // the first colours and visibility have to be set here.
  colorir(swModoVenda_);
  colorir(swEmissao_);
  swEmissao_->setVisible(swModoVenda_->isChecked());
  taxa_->setVisible(!swRamo_->isChecked());
  lblTaxa_->setVisible(!swRamo_->isChecked());

  connect(swModoVenda_, &QAbstractButton::clicked, this, [this] {
    colorir(swModoVenda_);
    aoMudarModoVenda();
  });
  connect(swEmissao_, &QAbstractButton::clicked, this, [this] {
    colorir(swEmissao_);
    aoMudarModoVenda();
  });
  // The service charge applies to restaurants, so its box and label are hidden while the switch is
  // on retail.
  connect(swRamo_, &QAbstractButton::clicked, this, [this] {
    taxa_->setVisible(!swRamo_->isChecked());
    lblTaxa_->setVisible(!swRamo_->isChecked());
  });
  centralizar(this, AOwner);
}

// Colours the thumb, while paintEvent picks the track colour itself. This is not tied to toggled,
// so code that changes one of these switches must call it afterwards.
void TviewConfiguracoes::colorir(TInterruptor* s) {
  s->setCorPolegar(s->isChecked() ? QColor("#2e9e44") : QColor("#d23c3c"));
}

void TviewConfiguracoes::aoMudarModoVenda() {
  if (swModoVenda_->isChecked()) {
    swEmissao_->show();
  } else {
    swEmissao_->hide();
    // Leaving fiscal mode also turns online emission off, so gravar then passes CONTINGENCIA
    // together with NAOFISCAL. On returning to fiscal the switch reappears as offline until the
    // user turns it on.
    swEmissao_->setChecked(false);
    colorir(swEmissao_);
  }
}

void TviewConfiguracoes::gravar() {
  double taxa = 0;
  // The box is read even while hidden, so a retail shop's rate is stored again as it was loaded.
  TryStrToFloat(taxa_->text().toStdString(), taxa);
  bool ok = false;
  // An exception while loading or storing the settings ends in the same failure message as a false
  // result, and the dialog stays open with the user's choices.
  try {
    TModelConfiguracoes config;
    ok = config.setUpdateConfig(swModoVenda_->isChecked() ? TModoVenda::FISCAL : TModoVenda::NAOFISCAL,
                                swRamo_->isChecked() ? TRamoAtuacao::RAMO_VAREJO : TRamoAtuacao::RAMO_RESTAURANTE,
                                swEmissao_->isChecked() ? TFormaEmissao::ONLINE : TFormaEmissao::CONTINGENCIA, taxa,
                                swBalcao_->isChecked(), swAtendente_->isChecked(), digitos_->value());
  } catch (const std::exception&) {
    ok = false;
  }
  avisar(this, QString::fromUtf8(ok ? kConfigAlterada : kConfigFalhou));
}

}  // namespace talvora::app
