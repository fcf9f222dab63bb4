#include "ui/moldura_dialogo.h"

#include <QApplication>
#include <algorithm>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>
#include <cmath>

namespace talvora::app {
namespace {
constexpr int kLadoFigura = 96;
constexpr int kPontosMensagem = 14;
// The longest text a window shows.
constexpr int kMaximoCaracteres = 20000;
// What the window leaves free around it on its screen.
constexpr int kFolgaTela = 24;

// The message: plain text, centred, wrapped at word boundaries and, inside a
// word wider than the window (a file's path, an address), wherever it must, so
// that no part of it falls outside the window.
class TextoDaMensagem : public QLabel {
 public:
  using QLabel::QLabel;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int largura) const override {
    const QMargins m = contentsMargins();
    return static_cast<int>(std::ceil(documento(largura - m.left() - m.right()).size().height())) + m.top() +
           m.bottom();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QRect r = contentsRect();
    const QTextDocument& doc = documento(r.width());
    QPainter p(this);
    p.translate(r.left(), r.top() + std::max(0.0, (r.height() - doc.size().height()) / 2));
    QAbstractTextDocumentLayout::PaintContext contexto;
    contexto.palette = palette();
    contexto.palette.setColor(QPalette::Text, palette().color(foregroundRole()));
    doc.documentLayout()->draw(&p, contexto);
  }

 private:
  // Laid out again only when the text, the font or the width changed.
  const QTextDocument& documento(int largura) const {
    largura = std::max(largura, 1);
    if (texto_ != text() || doc_.defaultFont() != font() || largura_ != largura) {
      texto_ = text();
      largura_ = largura;
      doc_.setDocumentMargin(0);
      doc_.setDefaultFont(font());
      QTextOption opcao(Qt::AlignHCenter);
      opcao.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
      doc_.setDefaultTextOption(opcao);
      doc_.setPlainText(text());
      doc_.setTextWidth(largura);
    }
    return doc_;
  }
  mutable QTextDocument doc_;
  mutable QString texto_;
  mutable int largura_ = 0;
};

const QScreen* telaDe(const QWidget* referencia) {
  if (referencia && referencia->window()->screen()) return referencia->window()->screen();
  return QGuiApplication::primaryScreen();
}
}  // namespace

MolduraDialogo montarMoldura(QDialog* janela, const QString& titulo, QStyle::StandardPixmap imagem,
                             const QString& texto) {
  janela->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  janela->setWindowTitle(titulo);
  // The window's own style sheet wins over any its owner cascades, so its
  // texts keep the application's font whatever window lies behind.
  const QFont fonteApp = QApplication::font();
  const int pontos = fonteApp.pointSize() > 0 ? fonteApp.pointSize() : 10;
  janela->setFont(fonteApp);
  janela->setStyleSheet(QString("QLabel, QPushButton { font-family: \"%1\"; font-size: %2pt; }"
                                " QLabel#msgTexto { font-size: %3pt; }")
                            .arg(fonteApp.family())
                            .arg(pontos)
                            .arg(kPontosMensagem));

  auto* barra = new QWidget(janela);
  barra->setObjectName("barraTitulo");
  barra->setStyleSheet("#barraTitulo { background: #1f3b5a; } QLabel { color: white; font-weight: bold; }");
  auto* linhaTitulo = new QHBoxLayout(barra);
  auto* legenda = new QLabel(titulo, barra);
  legenda->setObjectName("lblTitulo");
  auto* sair = novoBotao("Sair[F12]", "btnSair", barra);
  linhaTitulo->addWidget(legenda);
  linhaTitulo->addStretch();
  linhaTitulo->addWidget(sair);

  auto* figura = new QLabel(janela);
  figura->setObjectName("imgFigura");
  figura->setPixmap(janela->style()->standardIcon(imagem).pixmap(kLadoFigura, kLadoFigura));
  figura->setFixedSize(kLadoFigura, kLadoFigura);
  figura->setAlignment(Qt::AlignCenter);
  // Messages may carry text from the database or from a server: never read it as markup.
  // No one reads a message of megabytes (a server's whole answer, say): its
  // beginning is shown, and how much was left out.
  QString mostrado = texto;
  if (texto.size() > kMaximoCaracteres)
    mostrado = texto.left(kMaximoCaracteres) + QString::fromUtf8("\n[…] (mais %1 caracteres)").arg(texto.size() - kMaximoCaracteres);
  auto* msg = new TextoDaMensagem(mostrado, janela);
  msg->setObjectName("msgTexto");
  msg->setTextFormat(Qt::PlainText);
  msg->setAlignment(Qt::AlignCenter);
  msg->setWordWrap(true);
  // As wide as the window lets it be, even for a word longer than that,
  // which wraps inside it.
  msg->setMinimumWidth(1);
  // The text scrolls inside the window when the screen cannot hold all of it.
  auto* area = new QScrollArea(janela);
  area->setObjectName("areaTexto");
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setStyleSheet("QScrollArea#areaTexto, QScrollArea#areaTexto > QWidget > QWidget { background: transparent; }");
  area->setWidget(msg);
  auto* meio = new QHBoxLayout;
  meio->setContentsMargins(24, 12, 24, 12);
  meio->setSpacing(24);
  meio->addWidget(figura, 0, Qt::AlignVCenter);
  meio->addWidget(area, 1);

  auto* botoes = new QHBoxLayout;
  auto* tudo = new QVBoxLayout(janela);
  tudo->setContentsMargins(0, 0, 0, 16);
  tudo->addWidget(barra);
  tudo->addLayout(meio, 1);
  tudo->addLayout(botoes);
  return {msg, sair, botoes, area};
}

void ajustarAoTexto(QDialog* janela, const MolduraDialogo& moldura, QSize minimo, const QWidget* referencia) {
  QRect livre(0, 0, minimo.width(), minimo.height());
  if (const QScreen* tela = telaDe(referencia)) livre = tela->availableGeometry();
  const int largura = std::min(minimo.width(), std::max(livre.width() - 2 * kFolgaTela, 1));
  const int alturaMaxima = std::max(livre.height() - 2 * kFolgaTela, 1);
  // The text's own width: the window's less the image, the margins and the scroll bar it may need.
  janela->layout()->activate();
  const int resto = std::max(janela->layout()->sizeHint().height() - moldura.areaTexto->sizeHint().height(), 0);
  const int larguraTexto = std::max(largura - (janela->layout()->sizeHint().width() - moldura.areaTexto->sizeHint().width()) -
                                        moldura.areaTexto->verticalScrollBar()->sizeHint().width(),
                                    1);
  const int alturaTexto = moldura.msgTexto->heightForWidth(larguraTexto);
  const int altura = std::min(std::max(minimo.height(), resto + alturaTexto + 8), alturaMaxima);
  janela->setFixedSize(largura, std::max(altura, std::min(minimo.height(), alturaMaxima)));
}

void trazerParaFrente(QDialog* janela) {
  janela->raise();
  janela->activateWindow();
}

void centralizar(QWidget* janela, const QWidget* referencia) {
  QRect area;
  if (referencia) {
    area = referencia->window()->frameGeometry();
  } else if (const QScreen* tela = QGuiApplication::primaryScreen()) {
    area = tela->availableGeometry();
  }
  if (!area.isValid()) return;
  QRect r(QPoint(), janela->size());
  r.moveCenter(area.center());
  janela->move(r.topLeft());
}

QPushButton* novoBotao(const QString& texto, const char* nome, QWidget* pai) {
  auto* botao = new QPushButton(texto, pai);
  botao->setObjectName(nome);
  botao->setMinimumSize(120, 40);
  return botao;
}

QPushButton* botaoOK(QDialog* janela, const MolduraDialogo& moldura, const char* nome) {
  auto* ok = novoBotao("OK", nome, janela);
  moldura.botoes->addStretch();
  moldura.botoes->addWidget(ok);
  moldura.botoes->addStretch();
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, janela, &QDialog::accept);
  QObject::connect(moldura.btnSair, &QPushButton::clicked, janela, &QDialog::reject);
  return ok;
}

QVBoxLayout* montarTelaComTitulo(QDialog* janela, const QString& titulo) {
  janela->setWindowTitle(titulo);
  janela->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  auto* layout = new QVBoxLayout(janela);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* barra = new QFrame(janela);
  barra->setObjectName("pnlTitulo");
  barra->setStyleSheet("#pnlTitulo { background: #1f3b57; } #pnlTitulo QLabel { color: white; font-size: 18px; }");
  auto* linha = new QHBoxLayout(barra);
  linha->addWidget(new QLabel(titulo, barra), 1);
  auto* sair = new QPushButton("Sair[F12]", barra);
  sair->setObjectName("btnSair");
  sair->setShortcut(Qt::Key_F12);
  sair->setAutoDefault(false);
  QObject::connect(sair, &QPushButton::clicked, janela, &QDialog::reject);
  linha->addWidget(sair);
  layout->addWidget(barra);

  auto* corpo = new QVBoxLayout;
  corpo->setContentsMargins(16, 12, 16, 12);
  layout->addLayout(corpo, 1);
  return corpo;
}

}  // namespace talvora::app
