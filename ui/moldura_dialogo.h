// The look both message windows share: a borderless window with a title bar
// holding the caption and "Sair[F12]", an image beside the centred,
// word-wrapped text, and a row for the window's own buttons.
#pragma once

#include <QString>
#include <QStyle>

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace talvora::app {

struct MolduraDialogo {
  QLabel* msgTexto;
  QPushButton* btnSair;
  QHBoxLayout* botoes;
};

MolduraDialogo montarMoldura(QDialog* janela, const QString& titulo, QStyle::StandardPixmap imagem,
                             const QString& texto);

// Centres `janela` on `referencia`'s window, or on the desktop when there is none.
void centralizar(QWidget* janela, const QWidget* referencia);

// A button of the row, in the windows' common style.
QPushButton* novoBotao(const QString& texto, const char* nome, QWidget* pai);

// A borderless screen with the dark title bar of the registry screens: `titulo`
// and, at the right, "Sair[F12]" closing `janela`. Returns the layout of the
// screen's body, below the bar.
QVBoxLayout* montarTelaComTitulo(QDialog* janela, const QString& titulo);

}  // namespace talvora::app
