#include "ui/moldura_dialogo.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace talvora::app {
namespace {
constexpr int kLadoFigura = 96;
constexpr int kPontosMensagem = 14;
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
  auto* msg = new QLabel(texto, janela);
  msg->setObjectName("msgTexto");
  msg->setTextFormat(Qt::PlainText);
  msg->setAlignment(Qt::AlignCenter);
  msg->setWordWrap(true);
  auto* meio = new QHBoxLayout;
  meio->setContentsMargins(24, 12, 24, 12);
  meio->setSpacing(24);
  meio->addWidget(figura, 0, Qt::AlignVCenter);
  meio->addWidget(msg, 1);

  auto* botoes = new QHBoxLayout;
  auto* tudo = new QVBoxLayout(janela);
  tudo->setContentsMargins(0, 0, 0, 16);
  tudo->addWidget(barra);
  tudo->addLayout(meio, 1);
  tudo->addLayout(botoes);
  return {msg, sair, botoes};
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
