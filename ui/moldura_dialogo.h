// The look both message windows share: a borderless window with a title bar
// holding the caption and "Sair[F12]", an image beside the centred,
// word-wrapped text (a word wider than the window wraps inside it), and a row
// for the window's own buttons. The window is as tall as its text needs, never
// less than its designed size nor more than the screen it shows on; a text
// taller than that scrolls.
#pragma once

#include <QString>
#include <QStyle>

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace talvora::app {

struct MolduraDialogo {
  QLabel* msgTexto;
  QPushButton* btnSair;
  QHBoxLayout* botoes;
  QScrollArea* areaTexto;  // "areaTexto": scrolls a text taller than the screen allows
};

MolduraDialogo montarMoldura(QDialog* janela, const QString& titulo, QStyle::StandardPixmap imagem,
                             const QString& texto);

// Fixes the window's size once its buttons are in: `minimo` (the designed
// size) or, for a longer text, the height the text needs, within the screen of
// `referencia` (or the primary screen). Call before centralizar.
void ajustarAoTexto(QDialog* janela, const MolduraDialogo& moldura, QSize minimo, const QWidget* referencia);

// Puts a message window that has just been shown above every other window of
// the program (the main window's menus included) and gives it the keyboard.
void trazerParaFrente(QDialog* janela);

// Centres `janela` on `referencia`'s window, or on the desktop when there is none.
void centralizar(QWidget* janela, const QWidget* referencia);

// A button of the row, in the windows' common style.
QPushButton* novoBotao(const QString& texto, const char* nome, QWidget* pai);

// The information windows' one button: "OK", named `nome`, centred in the
// row and the default; it accepts the window, and "Sair[F12]" rejects it.
QPushButton* botaoOK(QDialog* janela, const MolduraDialogo& moldura, const char* nome);

// A borderless screen with the dark title bar of the registry screens: `titulo`
// and, at the right, "Sair[F12]" closing `janela`. Returns the layout of the
// screen's body, below the bar.
QVBoxLayout* montarTelaComTitulo(QDialog* janela, const QString& titulo);

}  // namespace talvora::app
