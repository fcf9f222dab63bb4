// Delivery orders in memory and stored with their lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/datetime.h"
#include "registry/model_pessoas.h"
#include "sales/model_delivery.h"
#include "tests/app/assistente/banco_assistente.h"

namespace talvora::app::teste {
namespace {

using sales::TModelDelivery;
using sales::TModelItemDelivery;

// The line's total is derived here from quantity and price, so 2 at 5 carries 10; ownership passes
// to the delivery with the returned pointer.
std::unique_ptr<TModelItemDelivery> linha(int produto, double qtd, double preco) {
  auto i = std::make_unique<TModelItemDelivery>();
  i->ITE_PROD_FK = produto;
  i->ITE_PROD_NOME = "PRODUTO " + std::to_string(produto);
  i->ITE_DEL_QTD = qtd;
  i->ITE_DEL_VUNI = preco;
  i->ITE_DEL_TOTAL = qtd * preco;
  return i;
}

TEST(DeliveryEmMemoria, LinhasDoMesmoProdutoSeSomamEDiminuem) {
  TModelDelivery d;
  EXPECT_EQ(d.getTotalDelivery(), 0);
  EXPECT_TRUE(d.addItem(linha(10, 2, 5)));
  EXPECT_TRUE(d.addItem(linha(11, 1, 7)));
  // Product 10 is already listed, so its line grows instead of a third one appearing: 2 + 1 = 3,
  // and 3 * 5 = 15.
  EXPECT_TRUE(d.addItem(linha(10, 1, 5)));
  ASSERT_EQ(d.getListaItem().size(), 2u);
  EXPECT_EQ(d.getListaItem()[0]->ITE_DEL_QTD, 3);
  EXPECT_EQ(d.getListaItem()[0]->ITE_DEL_TOTAL, 15);
  EXPECT_EQ(d.getTotalDelivery(), 22);
  EXPECT_EQ(d.DEL_TOTAL, 22);

  EXPECT_TRUE(d.diminuiQtdItem(10, 1));
  EXPECT_EQ(d.getListaItem()[0]->ITE_DEL_QTD, 2);
  EXPECT_EQ(d.getListaItem()[0]->ITE_DEL_TOTAL, 10);
  // Taking the whole remaining quantity removes the line rather than keeping it at 0: one line is
  // left, and deleting product 11 then empties the list.
  EXPECT_TRUE(d.diminuiQtdItem(10, 2));  // nothing would be left
  // An unknown product also answers true, so true does not mean that a line was found.
  EXPECT_TRUE(d.diminuiQtdItem(99, 1));
  EXPECT_TRUE(d.delItem(99));
  ASSERT_EQ(d.getListaItem().size(), 1u);
  EXPECT_TRUE(d.delItem(11));
  EXPECT_TRUE(d.getListaItem().empty());
}

class Delivery : public BancoAssistente {
 protected:
  void SetUp() override {
    BancoAssistente::SetUp();
    abrirBancoCompleto();
  }
};

TEST_F(Delivery, GravaADeliveryEDepoisSuasLinhasComANovaChave) {
  // The clock is fixed so that the stored date and time can be compared exactly.
  FixedClock relogio(EncodeDateTime(2024, 3, 5, 19, 30, 0, 0));
  TModelCliente cliente;
  cliente.CLI_ID = 42;
  TModelDelivery d(cliente);
  EXPECT_EQ(d.DEL_CLI_ID, 42);
  d.addItem(linha(10, 2, 5));
  d.addItem(linha(11, 1, 7));
  d.getTotalDelivery();
  ASSERT_TRUE(d.saveDelivery());
  EXPECT_GT(d.DEL_ID, 0);

  // Loading by key brings back the header alone, so the stored lines are checked with SQL below.
  TModelDelivery lida(d.DEL_ID);
  EXPECT_EQ(lida.DEL_STATUS, "P");
  EXPECT_EQ(lida.DEL_CLI_ID, 42);
  EXPECT_EQ(lida.DEL_TOTAL, 17);
  EXPECT_EQ(DateToStr(lida.DEL_DATA), "05/03/2024");
  EXPECT_EQ(TimeToStr(lida.DEL_HORA), "19:30:00");
  EXPECT_TRUE(lida.getListaItem().empty());
  // The inner order by makes the list follow the keys of the lines.
  EXPECT_EQ(valor("select list(ITE_DEL_FK || ':' || ITE_PROD_FK, ';') from (select * from ITEM_DELIVERY order by "
                  "ITE_DEL_ID)"),
            std::to_string(d.DEL_ID) + ":10;" + std::to_string(d.DEL_ID) + ":11");
}

TEST_F(Delivery, SemChaveGeradaAsLinhasNaoSaoGravadasEARespostaEFalsa) {
  // A table whose key the database does not fill.
  executar("DROP TRIGGER DELIVERY_BI");
  // The primary key has to go before NOT NULL, because Firebird refuses a nullable column in a
  // primary key.
  executar("ALTER TABLE DELIVERY DROP CONSTRAINT PK_DELIVERY");
  executar("ALTER TABLE DELIVERY ALTER DEL_ID DROP NOT NULL");
  TModelDelivery d;
  d.addItem(linha(10, 1, 5));
  // Without a key the lines would have no delivery to point to, so none may be stored.
  EXPECT_FALSE(d.saveDelivery());
  EXPECT_EQ(contar("ITEM_DELIVERY"), 0);
}

}  // namespace
}  // namespace talvora::app::teste
