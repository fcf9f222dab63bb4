// The discount and addition dialog of the payment screen: the choice the
// operator clicks is the change the sale gets.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "sales/views/edit_calculadora.h"
#include "sales/views/view_alteracao_preco.h"
#include "tests/sales/views/telas_venda.h"

namespace talvora::sales::teste {
namespace {

class TelaAlteracaoPreco : public TelasVenda {};

QAbstractButton* botaoComTexto(QWidget& tela, const QString& texto) {
  for (auto* b : tela.findChildren<QAbstractButton*>())
    if (b->text() == texto) return b;
  return nullptr;
}

TEST_F(TelaAlteracaoPreco, AEscolhaClicadaEOQueAVendaRecebe) {
  produtoVarejo(30, "CAMISA", 20.75);
  struct Caso {
    const char* clicado;  // the choice clicked before typing; "" clicks none
    double desconto, acrescimo, total;
  };
  for (const Caso& c : {Caso{"Desconto", 0.75, 0, 20}, Caso{"", 0.75, 0, 20}, Caso{"Acréscimo", 0, 0.75, 21.5}}) {
    SCOPED_TRACE(c.clicado);
    auto v = TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa_);
    v->venderItemVarejo(30, "CAMISA", 1, 20.75);
    TViewAlteracaoPreco tela(nullptr, *v);
    tela.show();
    QApplication::processEvents();
    if (*c.clicado) {
      QAbstractButton* escolha = botaoComTexto(tela, QString::fromUtf8(c.clicado));
      ASSERT_NE(escolha, nullptr);
      QTest::mouseClick(escolha, Qt::LeftButton, {}, QPoint(5, escolha->height() / 2));
      // It still says what it gives once chosen.
      EXPECT_TRUE(escolha->isChecked());
      EXPECT_EQ(escolha->text(), QString::fromUtf8(c.clicado));
    }
    tela.campoValor()->setFocus();
    tela.campoValor()->selectAll();
    QTest::keyClicks(tela.campoValor(), "0,75");
    QTest::mouseClick(tela.findChild<QPushButton*>("btnConfirmar"), Qt::LeftButton);
    EXPECT_EQ(log_, std::vector<std::string>{"?Deseja aplicar a alteração de preço?"});
    log_.clear();
    EXPECT_EQ(v->VEN_DESC, c.desconto);
    EXPECT_EQ(v->VEN_ACRES, c.acrescimo);
    EXPECT_EQ(v->VEN_TOTAL, c.total);
  }
}

}  // namespace
}  // namespace talvora::sales::teste
