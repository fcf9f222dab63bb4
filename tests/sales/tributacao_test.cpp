// The item tax calculation: zero line values in every regime, totals of the
// products' value and the document total for both kinds of lists.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "registry/model_produto.h"
#include "sales/controller_calculo_tributacao.h"
#include "tests/sales/banco_vendas.h"

namespace talvora::sales::teste {
namespace {

// Compares tax results as whole arrays, so a stray value in any copied field fails a test. The
// totals tests build consumption and retail lines from a quantity and a price, sum them and
// flatten the result here; the item test sets the company's CRT in the database and expects zeros.
// The order below matters: index 4 is vProd and index 13 is vNF, and a test clears them by
// position.
std::array<double, 14> valores(const TTributosTotais& t) {
  return {t.vBC,   t.vICMS, t.vBCST, t.vST,  t.vProd,   t.vFrete, t.vSeg,
          t.vDesc, t.vII,   t.vIPI,  t.vPIS, t.vCOFINS, t.vOutro, t.vNF};
}

// Sets only quantity and price; a test that needs tax on the line fills those fields afterwards.
std::unique_ptr<TModelItemConsumo> itemConsumo(double qtd, double preco) {
  auto i = std::make_unique<TModelItemConsumo>();
  i->ITE_CON_QTD = qtd;
  i->ITE_CON_PRECO = preco;
  return i;
}

TItemVendaVarejo linhaVarejo(double qtd, double preco) {
  TItemVendaVarejo l;
  l.ITE_VEN_QTD = qtd;
  l.ITE_VEN_PRECO = preco;
  return l;
}

TEST(Tributacao, TotaisDasDuasListas) {
  const TControllerCalculoTributacao calc;
  std::array<double, 14> zeros{};
  EXPECT_EQ(valores(calc.getCalculaTotais(TListaItensConsumo{})), zeros);
  EXPECT_EQ(valores(calc.getCalculaTotais(std::vector<TItemVendaVarejo>{})), zeros);

  TListaItensConsumo consumo;
  consumo.push_back(itemConsumo(2, 12.5));
  consumo.push_back(itemConsumo(1, 4.9));
  // The same lines as the tab, so both overloads must reach 2 x 12.50 + 1 x 4.90 = 29.90.
  std::vector<TItemVendaVarejo> varejo{linhaVarejo(2, 12.5), linhaVarejo(1, 4.9)};
  for (const auto& [nome, t] :
       {std::pair{"consumo", calc.getCalculaTotais(consumo)}, std::pair{"varejo", calc.getCalculaTotais(varejo)}}) {
    SCOPED_TRACE(nome);
    // Compared with floating-point tolerance, since 4.9 has no exact binary form.
    EXPECT_DOUBLE_EQ(t.vProd, 29.9);
    EXPECT_DOUBLE_EQ(t.vNF, 29.9);
    auto v = valores(t);
    // With the two totals checked above cleared, the other twelve must be exactly zero.
    v[4] = v[13] = 0;
    EXPECT_EQ(v, zeros);
  }
}

TEST(Tributacao, ValorDoDocumentoSomaOST) {
  TListaItensConsumo consumo;
  consumo.push_back(itemConsumo(2, 10));
  consumo.back()->ITE_TOT_ICMSST = 1.5;
  // The ICMS base is reported in vBC but adds nothing to the document: 20 of products + 1.50 of ST
  // = 21.50.
  consumo.back()->ITE_BC_ICMS = 20;
  const TTributosTotais t = TControllerCalculoTributacao().getCalculaTotais(consumo);
  EXPECT_DOUBLE_EQ(t.vST, 1.5);
  EXPECT_DOUBLE_EQ(t.vBC, 20);
  EXPECT_DOUBLE_EQ(t.vNF, 21.5);
}

class TributacaoItem : public BancoVendas {};

TEST_F(TributacaoItem, QualquerRegimeDaValoresZero) {
  const app::TModelProduto produto(7);
  for (int crt : {0, 1, 2, 9}) {
    SCOPED_TRACE("CRT " + std::to_string(crt));
    // Leaves one EMPRESA row per pass, so no earlier CRT can be read.
    executar("delete from EMPRESA");
    executar("insert into EMPRESA (RAZAO, CRT) values ('CASA', " + std::to_string(crt) + ")");
    const TTributosItens t = TControllerCalculoTributacao().getCalculaItem(produto, 3);
    const std::array<double, 9> v{t.BaseICMS,   t.AliqICMS,    t.TotalICMS,     t.BaseICMSST,     t.MVA_ICMSST,
                                  t.AliqICMSST, t.TotalICMSST, t.ReducaoBCICMS, t.ReducaoBCICMSST};
    EXPECT_EQ(v, (std::array<double, 9>{}));
  }
}

}  // namespace
}  // namespace talvora::sales::teste
