// The payment-method and seller registries: what their record pages store.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "sales/views/view_formas_pgto.h"
#include "sales/views/view_vendedor.h"
#include "ui/form_binding.h"
#include "tests/sales/views/telas_venda.h"

namespace talvora::sales::teste {
namespace {

// Fixture for the registry screens. Tests drive the widgets by object name, as an operator would,
// and then read the stored row with SQL.
class CadastrosVenda : public TelasVenda {
 protected:
  void SetUp() override {
    // The base set-up comes first because the update below needs its database. The profile is
    // changed before a test builds its screen.
    TelasVenda::SetUp();
    executar("update PERFIL_ACESSO set CAIXA = '1111', VENDEDOR = '1111'");
  }
  // Finds a widget by object name and type. A missing one is reported by name with EXPECT, since
  // ASSERT cannot be used in a function that returns a value; null is then returned to the caller.
  template <class T = QWidget>
  static T* campo(QWidget& t, const char* nome) {
    T* w = t.findChild<T*>(nome);
    EXPECT_NE(w, nullptr) << nome;
    return w;
  }
};

// The registry's screen with its bindings in reach, to show a stored row.
struct TelaFormasPgto : TviewFormasPgto {
  // Built with the same arguments as the plain screen in the other tests, so it behaves the same
  // and differs only in the access below.
  TelaFormasPgto() : TviewFormasPgto(nullptr, &app::TModelFormaPagamento::Classe()) {}
  const app::TListaBind& ligacoes() const { return _lista; }
};

TEST_F(CadastrosVenda, FormaDePagamentoIntegradaGuardaCNPJEBandeira) {
  TviewFormasPgto t(nullptr, &app::TModelFormaPagamento::Classe());
  t.show();
  EXPECT_EQ(t.windowTitle(), "Cadastro das Formas de Pagamento");
  campo<QPushButton>(t, "btnInserir")->click();
  auto* cnpj = campo<QLineEdit>(t, "PGTO_CNPJ");
  auto* bandeira = campo<QComboBox>(t, "PGTO_BANDEIRA");
  // The operator's CNPJ and the brand belong to integrated methods only: both fields stay disabled
  // until the box is ticked, which is why it is ticked before they are filled.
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
  // The methods 91, 92 and 93 are left out, so the query gives the one row just recorded: kind 2,
  // integrated 1 and brand 1 for Visa.
  EXPECT_EQ(valor("select PGTO_NOME || ':' || PGTO_ESPECIE_NFCE || ':' || PGTO_INTEGRADO || ':' || PGTO_CNPJ || ':' || "
                  "PGTO_BANDEIRA from FORMA_PAGTO where PGTO_ID not in (91, 92, 93)"),
            "Visa Crédito:2:1:01425787000104:1");
}

// The kinds and brands are the authority's, each stored by what it is (the
// kind's ordinal, the brand's code); a stored brand shows again by its name.
TEST_F(CadastrosVenda, FormaDePagamentoGuardaEspecieEBandeiraDaTabelaDaAutoridade) {
  struct Caso {
    const char* especie;
    const char* bandeira;  // "" for a method not integrated
    const char* guardado;  // PGTO_ESPECIE_NFCE:PGTO_BANDEIRA
  };
  // The stored numbers are not positions in the brand list: Outros is stored as 99 and Ticket as
  // 27. A method that is not integrated stores brand 0.
  const Caso casos[] = {
      {"Cartão de Débito", "Mastercard", "3:2"},
      {"Cartão de Crédito", "American Express", "2:3"},
      {"Cartão de Crédito", "Outros", "2:99"},
      {"Cartão de Crédito", "Ticket", "2:27"},
      {"PIX Dinâmico", "", "14:0"},
      {"PIX Estático", "", "17:0"},
      {"Crédito em Loja", "", "18:0"},
      {"Pagamento Posterior", "", "20:0"},
      {"Outros", "", "12:0"},
  };
  TelaFormasPgto t;
  t.show();
  int n = 0;
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.guardado);
    campo<QPushButton>(t, "btnInserir")->click();
    const std::string nome = "FORMA " + std::to_string(++n);
    campo<QLineEdit>(t, "PGTO_NOME")->setText(QString::fromStdString(nome));
    auto* especie = campo<QComboBox>(t, "PGTO_ESPECIE_NFCE");
    especie->setCurrentText(QString::fromUtf8(caso.especie));
    // A combo box that is not editable ignores a text it does not have and keeps its selection.
    // Checking here stops a misspelt kind from being recorded as another one.
    ASSERT_EQ(especie->currentText().toStdString(), caso.especie);
    // The same screen records every case, so the box is set both ways and does not rely on how the
    // previous case left it.
    campo<QCheckBox>(t, "PGTO_INTEGRADO")->setChecked(*caso.bandeira != '\0');
    if (*caso.bandeira) {
      campo<QLineEdit>(t, "PGTO_CNPJ")->setText("11222333000181");
      campo<QComboBox>(t, "PGTO_BANDEIRA")->setCurrentText(caso.bandeira);
    }
    campo<QPushButton>(t, "btnGravar")->click();
    EXPECT_EQ(valor("select PGTO_ESPECIE_NFCE || ':' || PGTO_BANDEIRA from FORMA_PAGTO where PGTO_NOME = '" + nome +
                    "'"),
              caso.guardado);
  }

  // A brand stored as Outros shows as Outros when the method is edited.
  executar("insert into FORMA_PAGTO (PGTO_ID, PGTO_NOME, PGTO_ESPECIE_NFCE, PGTO_INTEGRADO, PGTO_CNPJ, PGTO_BANDEIRA) "
           "values (80, 'REDE', 2, 1, '', 99)");
  app::TModelFormaPagamento rede(80);
  // With recebe the bindings carry the values from the model to the widgets, the opposite of
  // recording. The stored 99 must be turned back into its entry in the list.
  app::gerenciamentoFORM(&t, rede, t.ligacoes(), app::TInOut::recebe);
  EXPECT_EQ(campo<QComboBox>(t, "PGTO_BANDEIRA")->currentText().toStdString(), "Outros");
  EXPECT_EQ(campo<QComboBox>(t, "PGTO_ESPECIE_NFCE")->currentText().toStdString(), "Cartão de Crédito");
}

// The operator's CNPJ is checked before it is stored, the cashier told which
// part is wrong; a method that is not integrated is not held to it.
TEST_F(CadastrosVenda, CNPJDaAdministradoraErradoNaoEGuardado) {
  struct Caso {
    const char* cnpj;
    const char* aviso;  // "" when it is stored
  };
  // One case for each rule: wrong check digits, 13 digits in place of 14, and all zeros. The zeros
  // need a refusal of their own, since their check digits work out to 00 and match. The last
  // number is accepted.
  const Caso casos[] = {
      {"34568830116657", "CNPJ da Administradora inválido: os dígitos verificadores de 34568830116657 são 57, o certo é"},
      {"1122233300018", "CNPJ da Administradora inválido: 1122233300018 deve ter 14 dígitos, apenas números."},
      {"00000000000000", "CNPJ da Administradora inválido: 00000000000000."},
      {"11222333000181", ""},
  };
  TviewFormasPgto t(nullptr, &app::TModelFormaPagamento::Classe());
  t.show();
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.cnpj);
    log_.clear();
    const std::string antes = valor("select count(*) from FORMA_PAGTO");
    campo<QPushButton>(t, "btnInserir")->click();
    campo<QLineEdit>(t, "PGTO_NOME")->setText("TEF");
    campo<QComboBox>(t, "PGTO_ESPECIE_NFCE")->setCurrentText("Cartão de Crédito");
    campo<QCheckBox>(t, "PGTO_INTEGRADO")->setChecked(true);
    campo<QLineEdit>(t, "PGTO_CNPJ")->setText(caso.cnpj);
    campo<QPushButton>(t, "btnGravar")->click();
    if (*caso.aviso) {
      ASSERT_FALSE(log_.empty());
      // Only the start of the last message is compared, so the text after the expected part may
      // vary.
      EXPECT_EQ(log_.back().rfind(std::string("msg:") + caso.aviso, 0), 0u) << log_.back();
      EXPECT_EQ(valor("select count(*) from FORMA_PAGTO"), antes);
      // Leaves the refused insertion, so that the next case starts a new record and not from this
      // one's fields.
      campo<QPushButton>(t, "btnCancelar")->click();
    } else {
      EXPECT_EQ(valor("select count(*) from FORMA_PAGTO"), std::to_string(std::stoi(antes) + 1));
    }
  }
}

TEST_F(CadastrosVenda, VendedorGuardaNomeEComissao) {
  TviewVendedor t(nullptr, &app::TModelVendedor::Classe());
  t.show();
  EXPECT_EQ(t.windowTitle(), "Cadastro de Vendedores");
  campo<QPushButton>(t, "btnInserir")->click();
  campo<QLineEdit>(t, "VENDEDOR_NOME")->setText("CARLA");
  campo<QLineEdit>(t, "VENDEDOR_COMISSAO")->setText("2,5");
  campo<QPushButton>(t, "btnGravar")->click();
  // The commission is typed with a decimal comma; 2,5 times 10 is read as the whole number 25,
  // which also shows that the fraction was kept.
  EXPECT_EQ(valor("select VENDEDOR_NOME || ':' || cast(VENDEDOR_COMISSAO * 10 as integer) from VENDEDOR"), "CARLA:25");
}

}  // namespace
}  // namespace talvora::sales::teste
