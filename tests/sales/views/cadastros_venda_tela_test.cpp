// The payment-method and seller registries: what their record pages store.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "sales/views/view_formas_pgto.h"
#include "sales/views/view_vendedor.h"
#include "tests/sales/views/telas_venda.h"

namespace talvora::sales::teste {
namespace {

class CadastrosVenda : public TelasVenda {
 protected:
  void SetUp() override {
    TelasVenda::SetUp();
    executar("update PERFIL_ACESSO set CAIXA = '1111', VENDEDOR = '1111'");
  }
  template <class T = QWidget>
  static T* campo(QWidget& t, const char* nome) {
    T* w = t.findChild<T*>(nome);
    EXPECT_NE(w, nullptr) << nome;
    return w;
  }
};

TEST_F(CadastrosVenda, FormaDePagamentoIntegradaGuardaCNPJEBandeira) {
  TviewFormasPgto t(nullptr, &app::TModelFormaPagamento::Classe());
  t.show();
  EXPECT_EQ(t.windowTitle(), "Cadastro das Formas de Pagamento");
  campo<QPushButton>(t, "btnInserir")->click();
  auto* cnpj = campo<QLineEdit>(t, "PGTO_CNPJ");
  auto* bandeira = campo<QComboBox>(t, "PGTO_BANDEIRA");
  EXPECT_FALSE(cnpj->isEnabled());
  EXPECT_FALSE(bandeira->isEnabled());
  campo<QLineEdit>(t, "PGTO_NOME")->setText("Visa Crédito");
  campo<QComboBox>(t, "PGTO_ESPECIE_NFCE")->setCurrentText("Cartão de Crédito");
  campo<QCheckBox>(t, "PGTO_INTEGRADO")->setChecked(true);
  EXPECT_TRUE(cnpj->isEnabled());
  EXPECT_TRUE(bandeira->isEnabled());
  cnpj->setText("01425787000104");
  bandeira->setCurrentText("Visa");
  campo<QPushButton>(t, "btnGravar")->click();
  EXPECT_EQ(valor("select PGTO_NOME || ':' || PGTO_ESPECIE_NFCE || ':' || PGTO_INTEGRADO || ':' || PGTO_CNPJ || ':' || "
                  "PGTO_BANDEIRA from FORMA_PAGTO where PGTO_ID not in (91, 92, 93)"),
            "Visa Crédito:2:1:01425787000104:1");
}

TEST_F(CadastrosVenda, VendedorGuardaNomeEComissao) {
  TviewVendedor t(nullptr, &app::TModelVendedor::Classe());
  t.show();
  EXPECT_EQ(t.windowTitle(), "Cadastro de Vendedores");
  campo<QPushButton>(t, "btnInserir")->click();
  campo<QLineEdit>(t, "VENDEDOR_NOME")->setText("CARLA");
  campo<QLineEdit>(t, "VENDEDOR_COMISSAO")->setText("2,5");
  campo<QPushButton>(t, "btnGravar")->click();
  EXPECT_EQ(valor("select VENDEDOR_NOME || ':' || cast(VENDEDOR_COMISSAO * 10 as integer) from VENDEDOR"), "CARLA:25");
}

}  // namespace
}  // namespace talvora::sales::teste
