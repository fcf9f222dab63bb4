/*
 * Joins a line edit with a popup calculator. Out of focus, the field shows valor_ in its pattern;
 * gaining focus turns the text into the bare number, and losing it reads the text back into
 * valor_. The button opens a popup with a Calculadora of its own, which changes the field only
 * through setValue(), once "=" ends without an error.
 */
#include "sales/views/edit_calculadora.h"

#include <QAction>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "platform/number_format.h"

namespace talvora::sales {

namespace {

// A small drawn calculator: no image files to ship with the program.
QIcon iconeCalculadora() {
  QPixmap p(16, 16);
  p.fill(Qt::transparent);
  QPainter pintor(&p);
  pintor.setPen(QColor(60, 60, 60));
  pintor.drawRect(2, 0, 11, 15);
  pintor.fillRect(4, 2, 8, 3, QColor(60, 60, 60));
  for (int linha = 0; linha < 3; ++linha)
    for (int coluna = 0; coluna < 3; ++coluna) pintor.fillRect(4 + coluna * 3, 7 + linha * 3, 2, 2, QColor(60, 60, 60));
  return QIcon(p);
}

// The group points go first, so "1.234,50" is read as 1234,50. An empty field counts as zero, not
// as a failure.
bool lerValorEdit(QString texto, double& v) {
  texto.remove('.');
  texto = texto.trimmed();
  if (texto.isEmpty()) {
    v = 0;
    return true;
  }
  return TryStrToFloat(texto.toStdString(), v);
}

}  // namespace

EditCalculadora::EditCalculadora(QWidget* pai, const QString& formato) : QLineEdit(pai), formato_(formato) {
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Digits, a sign, the "." groups of the shown pattern and one decimal comma.
  setValidator(new QRegularExpressionValidator(QRegularExpression("-?[0-9.]*,?[0-9]*"), this));
  QAction* botao = addAction(iconeCalculadora(), QLineEdit::TrailingPosition);
  botao->setObjectName("acaoCalculadora");
  botao->setToolTip("Calculadora");
  connect(botao, &QAction::triggered, this, &EditCalculadora::abrirCalculadora);
  mostrarFormatado();
}

double EditCalculadora::value() const {
  double v = 0;
  // Text the validator accepts but that is no number, such as a lone "-", keeps the last value.
  return lerValorEdit(text(), v) ? v : valor_;
}

void EditCalculadora::setValue(double v) {
  valor_ = v;
  // A focused field gets the bare number, the same form focusInEvent gives it, so that typing can
  // go on.
  if (hasFocus())
    setText(QString::fromStdString(FloatToStr(v)));
  else
    mostrarFormatado();
}

void EditCalculadora::mostrarFormatado() {
  setText(QString::fromStdString(FormatFloat(formato_.toStdString(), valor_)));
}

void EditCalculadora::focusInEvent(QFocusEvent* e) {
  // Typing starts from the bare number, without the groups of the pattern.
  valor_ = value();
  setText(QString::fromStdString(FloatToStr(valor_)));
  QLineEdit::focusInEvent(e);
  // Comes after the base handler so that the selection is the last word and typing replaces the
  // whole number.
  selectAll();
}

void EditCalculadora::focusOutEvent(QFocusEvent* e) {
  valor_ = value();
  mostrarFormatado();
  QLineEdit::focusOutEvent(e);
}

void EditCalculadora::abrirCalculadora() {
  // No pointer is kept: the popup deletes itself on closing, and the field is its parent in case
  // it goes first.
  auto* popup = new CalculadoraPopup(this, value());
  // A popup is a window of its own, so the field's lower left corner is converted to screen
  // coordinates.
  popup->move(mapToGlobal(QPoint(0, height())));
  popup->show();
}

CalculadoraPopup::CalculadoraPopup(EditCalculadora* edit, double valor)
    : QFrame(edit, Qt::Popup), edit_(edit), calc_(valor) {
  setObjectName("calculadora");
  setAttribute(Qt::WA_DeleteOnClose);
  setFrameShape(QFrame::Box);
  auto* layout = new QVBoxLayout(this);
  visor_ = new QLabel(this);
  visor_->setObjectName("visor");
  visor_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  visor_->setFrameShape(QFrame::Panel);
  visor_->setMinimumHeight(36);
  QFont fonte = visor_->font();
  fonte.setPointSize(14);
  visor_->setFont(fonte);
  layout->addWidget(visor_);
  auto* grade = new QGridLayout;
  layout->addLayout(grade);
  static constexpr const char* kTeclas[5][4] = {
      {"C", "<", "/", "*"}, {"7", "8", "9", "-"}, {"4", "5", "6", "+"}, {"1", "2", "3", "="}, {"0", ",", "", ""}};
  for (int linha = 0; linha < 5; ++linha) {
    for (int coluna = 0; coluna < 4; ++coluna) {
      const char* rotulo = kTeclas[linha][coluna];
      if (!*rotulo) continue;
      auto* b = new QPushButton(QString::fromLatin1(rotulo), this);
      b->setObjectName(QString("tecla") + rotulo);
      // The buttons refuse focus so that, after a click, typed keys still reach the popup's
      // keyPressEvent.
      b->setFocusPolicy(Qt::NoFocus);
      b->setMinimumSize(40, 36);
      const char t = rotulo[0];
      connect(b, &QPushButton::clicked, this, [this, t] { tecla(t); });
      grade->addWidget(b, linha, coluna);
    }
  }
  visor_->setText(QString::fromStdString(calc_.visor()));
}

void CalculadoraPopup::tecla(char t) {
  calc_.tecla(t);
  visor_->setText(QString::fromStdString(calc_.visor()));
  // After a division by zero the window stays open showing "Erro", and the field keeps its value.
  if (t == '=' && !calc_.erro()) concluir();
}

void CalculadoraPopup::concluir() {
  // The value is handed over before close(), which sets off the deletion of this popup.
  edit_->setValue(calc_.valor());
  close();
}

void CalculadoraPopup::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: tecla('='); return;
    case Qt::Key_Backspace: tecla('<'); return;
    case Qt::Key_Delete: tecla('C'); return;
    case Qt::Key_Period:  // the keypad's decimal key on a pt-BR keyboard types "."
      tecla(',');
      return;
    default: break;
  }
  const QString texto = e->text();
  if (texto.size() == 1 && QString("0123456789,+-*/=").contains(texto[0])) {
    tecla(texto[0].toLatin1());
    return;
  }
  // Esc ends up here, and Qt's own handler closes a popup on it without going through concluir().
  QFrame::keyPressEvent(e);
}

}  // namespace talvora::sales
