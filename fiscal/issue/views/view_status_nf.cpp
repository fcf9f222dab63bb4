/*
 * Draws a small fixed window with a heading, a picture and one line of status text, and lets the
 * fiscal integration drive it through the IStatusNF interface. The nested Status object stands
 * between the two: instalar registers it, its calls are forwarded to the window, and the
 * destructor takes it out again. Showing text and painting it are separate steps, so a caller
 * holding the main thread follows mostrar with processarEventos.
 */
#include "fiscal/issue/views/view_status_nf.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include "fiscal/issue/controller_orva.h"
#include "ui/moldura_dialogo.h"

namespace talvora::fiscal {

// Keeps the interface out of the window's public base classes. The window owns this object through
// status_, so the reference cannot outlive what it refers to.
class TviewStatusNF::Status : public IStatusNF {
 public:
  explicit Status(TviewStatusNF& janela) : janela_(janela) {}
  void esconder() override { janela_.esconder(); }
  void mostrar(const std::string& texto) override { janela_.mostrar(texto); }
  void processarEventos() override { janela_.processarEventos(); }

 private:
  TviewStatusNF& janela_;
};

namespace {

// A station and a server joined by arrows: the picture of the window.
QPixmap figuraComunicacao() {
  // The shapes are placed by hand for this size: the lowest drawer starts at 8 + 2 × 25 = 58 and
  // ends at 78, inside the height of 90.
  QPixmap figura(220, 90);
  figura.fill(Qt::transparent);
  QPainter p(&figura);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor azul("#1f5f8b");
  p.setPen(QPen(azul, 3));
  // The station: a screen on a stand.
  p.drawRoundedRect(QRectF(10, 14, 60, 42), 4, 4);
  p.drawLine(QPointF(40, 56), QPointF(40, 70));
  p.drawLine(QPointF(24, 72), QPointF(56, 72));
  // The server: three stacked drawers.
  for (int i = 0; i < 3; ++i) p.drawRoundedRect(QRectF(160, 8 + i * 25, 50, 20), 3, 3);
  // Both ways between them.
  p.setPen(QPen(QColor("#2e8b57"), 3));
  // The upper arrow points right, its head strokes running back from x 148 to 140; the lower one
  // points left, from 82 to 90.
  p.drawLine(QPointF(82, 30), QPointF(148, 30));
  p.drawLine(QPointF(148, 30), QPointF(140, 24));
  p.drawLine(QPointF(148, 30), QPointF(140, 36));
  p.drawLine(QPointF(82, 52), QPointF(148, 52));
  p.drawLine(QPointF(82, 52), QPointF(90, 46));
  p.drawLine(QPointF(82, 52), QPointF(90, 58));
  return figura;
}

}  // namespace

TviewStatusNF::TviewStatusNF(QWidget* AOwner) : QDialog(AOwner), status_(std::make_unique<Status>(*this)) {
  setObjectName("viewStatusNF");
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setFixedSize(kLargura, kAltura);
  // The selector names the dialog's object name, so the border is not repeated on the labels;
  // renaming the object would lose the style.
  setStyleSheet("#viewStatusNF { background: white; border: 1px solid #1f3b57; }");

  auto* cabecalho = new QLabel("Comunicação com os servidores da SEFAZ", this);
  cabecalho->setObjectName("pnlCabecalho");
  cabecalho->setAlignment(Qt::AlignCenter);
  cabecalho->setMinimumHeight(48);
  cabecalho->setStyleSheet("background: #1f3b57; color: white; font-weight: bold; font-size: 13pt;");

  auto* figura = new QLabel(this);
  figura->setObjectName("imgFigura");
  figura->setPixmap(figuraComunicacao());
  figura->setAlignment(Qt::AlignCenter);

  lblStatus_ = new QLabel(this);
  lblStatus_->setObjectName("lblStatus");
  lblStatus_->setAlignment(Qt::AlignCenter);
  // Plain text keeps Qt from reading markup in a message that contains tags.
  lblStatus_->setTextFormat(Qt::PlainText);
  lblStatus_->setStyleSheet("color: #1f3b57; font-size: 12pt;");

  auto* grade = new QGridLayout(this);
  // The one-pixel margins leave the border of the style sheet uncovered.
  grade->setContentsMargins(1, 1, 1, 12);
  grade->addWidget(cabecalho, 0, 0);
  grade->addWidget(figura, 1, 0);
  grade->addWidget(lblStatus_, 2, 0);
  grade->setRowStretch(1, 1);
  app::centralizar(this, nullptr);
}

// Swapping in null reveals which object was installed; if it belongs to someone else, it is put
// back. status_ is still alive here, because members are destroyed after this body.
TviewStatusNF::~TviewStatusNF() {
  // The integration must never call a window that is gone.
  if (IStatusNF* atual = SetStatusNF(nullptr); atual != status_.get()) SetStatusNF(atual);
}

void TviewStatusNF::mostrar(const std::string& texto) {
  show();
  lblStatus_->setText(QString::fromStdString(texto));
  raise();
}

void TviewStatusNF::esconder() { hide(); }

// Input excluded here is not lost: it stays queued until events are processed without this flag,
// as operacaoFiscal of the NF-e list does under its discarding filter.
void TviewStatusNF::processarEventos() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

void TviewStatusNF::instalar() { SetStatusNF(status_.get()); }

}  // namespace talvora::fiscal
