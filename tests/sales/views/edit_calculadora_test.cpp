// The value field and its calculator.
#include "sales/views/edit_calculadora.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "sales/views/calculadora.h"

namespace talvora::sales {
namespace {

TEST(Calculadora, TeclasDeUmaContaDeMesa) {
  struct Caso {
    const char* nome;
    double inicial;
    const char* teclas;
    const char* visor;
    double valor;
  };
  // Operations run from left to right without precedence: "10+5*2=" is 15 * 2 = 30. In "8+-3=" the
  // minus takes the plus's place and gives 5. After a division by zero, digits are ignored until
  // C, so "5/0=7C3" ends at 3.
  const Caso casos[] = {
      {"typing replaces the start", 7, "12,5", "12,5", 12.5},
      {"chained operations", 0, "10+5*2=", "30", 30},
      {"starts from the field's value", 100, "-30=", "70", 70},
      {"second operator replaces the first", 0, "8+-3=", "5", 5},
      {"equals repeats nothing", 0, "2+3==", "5", 5},
      {"comma first", 0, ",5+1=", "1,5", 1.5},
      {"one comma only", 0, "1,,2", "1,2", 1.2},
      {"leading zeros", 0, "007", "7", 7},
      {"backspace", 0, "123<", "12", 12},
      {"clear", 50, "9C", "0", 0},
      {"division", 0, "10/4=", "2,5", 2.5},
      {"division by zero", 0, "5/0=", "Erro", 0},
      {"error waits for clear", 0, "5/0=7C3", "3", 3},
      {"unknown keys ignored", 0, "4x%2", "42", 42},
  };
  for (const Caso& c : casos) {
    Calculadora calc(c.inicial);
    for (const char* t = c.teclas; *t; ++t) calc.tecla(*t);
    EXPECT_EQ(calc.visor(), c.visor) << c.nome;
    EXPECT_DOUBLE_EQ(calc.valor(), c.valor) << c.nome;
  }
}

TEST(EditCalculadora, MostraOPadraoForaDaDigitacao) {
  QWidget janela;
  EditCalculadora campo(&janela);
  QLineEdit outro(&janela);
  janela.show();
  QApplication::setActiveWindow(&janela);
  // The formatted text appears only without focus, so another field has to take it.
  outro.setFocus();
  EXPECT_EQ(campo.text(), "0,00");
  campo.setValue(1234.5);
  EXPECT_EQ(campo.text(), "1.234,50");
  EXPECT_DOUBLE_EQ(campo.value(), 1234.5);

  struct Caso {
    const char* digitado;
    double valor;
    const char* mostrado;
  };
  const Caso casos[] = {
      {"42", 42, "42,00"}, {"1.500,75", 1500.75, "1.500,75"}, {"-3,5", -3.5, "-3,50"},
      {"", 0, "0,00"},     {"0,005", 0.005, "0,01"},
  };
  for (const Caso& c : casos) {
    campo.setValue(0);
    campo.setFocus();
    EXPECT_EQ(campo.text(), "0") << "typing starts from the bare number: " << c.digitado;
    campo.selectAll();
    // The content is deleted by key because the empty case types nothing: the field must then
    // really be empty and count as 0.
    QTest::keyClick(&campo, Qt::Key_Delete);
    QTest::keyClicks(&campo, c.digitado);
    // Read while still typing, before any formatting: 0,005 is worth 0.005 here, although it is
    // shown rounded as "0,01" once focus leaves.
    EXPECT_DOUBLE_EQ(campo.value(), c.valor) << c.digitado;
    outro.setFocus();
    EXPECT_EQ(campo.text().toStdString(), c.mostrado) << c.digitado;
  }
  // Letters never get in.
  campo.setFocus();
  campo.selectAll();
  QTest::keyClicks(&campo, "a1b");
  EXPECT_DOUBLE_EQ(campo.value(), 1);
}

// The calculator starts from the field's 20. Typing "*3+1,5" leaves 60 pending and shows only the
// operand "1,5"; Enter completes 60 + 1,5, closes the popup and puts 61,5 in the field.
TEST(EditCalculadora, ResultadoDaCalculadoraViraOValor) {
  QWidget janela;
  EditCalculadora campo(&janela);
  QLineEdit outro(&janela);
  janela.show();
  QApplication::setActiveWindow(&janela);
  campo.setValue(20);
  campo.abrirCalculadora();
  auto* calc = campo.findChild<CalculadoraPopup*>("calculadora");
  ASSERT_NE(calc, nullptr);
  EXPECT_EQ(calc->findChild<QLabel*>("visor")->text(), "20");
  QTest::keyClicks(calc, "*3+1,5");
  EXPECT_EQ(calc->findChild<QLabel*>("visor")->text(), "1,5");
  QTest::keyClick(calc, Qt::Key_Return);
  EXPECT_FALSE(calc->isVisible());
  EXPECT_DOUBLE_EQ(campo.value(), 61.5);
  outro.setFocus();
  EXPECT_EQ(campo.text(), "61,50");
}

}  // namespace
}  // namespace talvora::sales
