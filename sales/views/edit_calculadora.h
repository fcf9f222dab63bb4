// The value field of the point of sale: a line edit that shows its number in a
// display pattern ("#,##0.00", pt-BR) while it is not being typed in, and opens
// a pocket calculator from its button whose result becomes the value.
#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QString>

#include "sales/views/calculadora.h"

class QLabel;

namespace talvora::sales {

class EditCalculadora : public QLineEdit {
  Q_OBJECT

 public:
  explicit EditCalculadora(QWidget* pai = nullptr, const QString& formato = "#,##0.00");

  // The number typed or shown; text that is not a number gives the last value.
  double value() const;
  void setValue(double v);

  // Opens the calculator below the field, starting from the field's value.
  void abrirCalculadora();

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void mostrarFormatado();

  QString formato_;
  double valor_ = 0;
};

// The calculator's window: a display and its keys; Enter or "=" hands the
// result to the field, Esc leaves it as it was.
class CalculadoraPopup : public QFrame {
  Q_OBJECT

 public:
  CalculadoraPopup(EditCalculadora* edit, double valor);

  // Presses key `t` (see Calculadora::tecla) as a click on its button would.
  void tecla(char t);

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void concluir();

  EditCalculadora* edit_;
  Calculadora calc_;
  QLabel* visor_;
};

}  // namespace talvora::sales
