// Stock from movements, the product searches, the stock listing, the manual
// adjustment written all at once, and the cash drawer.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "persistence/query.h"
#include "registry/aviso.h"
#include "registry/controller_brivel.h"
#include "sales/consultas_estoque.h"
#include "sales/controller_movimentacao_estoque.h"
#include "sales/controller_vendas.h"
#include "sales/servidor_impressao.h"
#include "tests/escpos/fakes.h"
#include "tests/sales/banco_vendas.h"

namespace talvora::sales::teste {
namespace {

using escpos::testing::ImpressoraTcpFalsa;
using escpos::testing::TempoFalso;

// Seeds products and movements with plain SQL, then compares what the stock functions return,
// store or send to the printer. The fixture collects notices in avisos_, so a test can assert that
// one came or that none did. item() and movimento() write rows directly, past the controller, and
// ids() reduces a result to a set of keys, so row order does not matter. The notice handler, the
// station instance and the printer factory outlive a single test, so whatever replaces them also
// has to put them back.
class Estoque : public BancoVendas {
 protected:
  void SetUp() override {
    BancoVendas::SetUp();
    anterior_ = app::SetAvisoHandler([this](const std::string& t) { avisos_.push_back(t); });
    // Kept as text because item() pastes it straight into its insert.
    unidade_ = valor("select min(UNI_ID) from UNIDADES");
  }
  void TearDown() override {
    // The handler holds this fixture's pointer, so it must be gone before the fixture is.
    app::SetAvisoHandler(anterior_);
    app::TControllerBrivel::DestroyInstance();
    BancoVendas::TearDown();
  }

  void item(int id, const std::string& barras, const std::string& nome, int status, const std::string& complemento,
            const std::string& ingrediente, double preco = 5) {
    // Only the name goes through aspas(); barcode, complement and ingredient are pasted as given
    // and must hold no quote.
    executar(
        "insert into PRODUTO (PROD_ID, PROD_BARRAS, PROD_NOME, PROD_PRECO, PROD_CUSTO, PROD_STATUS, PROD_GRUPO_PK, "
        "PROD_UNID_PK, PROD_COMPLEMENTO, PROD_INGREDIENTE) values (" +
        std::to_string(id) + ", '" + barras + "', '" + aspas(nome) + "', " + std::to_string(preco) + ", 2, " +
        std::to_string(status) + ", 1, " + unidade_ + ", '" + complemento + "', '" + ingrediente + "')");
  }
  static std::string aspas(std::string t) {
    // Doubles each quote for an SQL literal. In D'AGUA the quote at 1 becomes a pair at 1 and 2,
    // and the search resumes at 3; resuming any earlier would find the same quote again and never
    // end.
    for (size_t p = t.find('\''); p != std::string::npos; p = t.find('\'', p + 2)) t.insert(p, 1, '\'');
    return t;
  }
  static void movimento(int produto, double qtd) {
    // The type is 0 whatever the direction; here the sign of the quantity alone makes it an entry
    // or an exit.
    executar("insert into MOVIMENTACAO_ESTOQUE (PRODUTO, DATA, QTD_MOV, TIPO_MOVIM) values (" +
             std::to_string(produto) + ", current_date, " + std::to_string(qtd) + ", 0)");
  }
  static std::set<int> ids(const persistence::TResultORM& r, const char* campo) {
    std::set<int> s;
    // Being a set, the result hides duplicates: a product listed twice would still compare equal.
    for (r.qryReturn->first(); !r.qryReturn->eof(); r.qryReturn->next())
      s.insert(r.qryReturn->fieldByName(campo).asInteger());
    return s;
  }

  app::AvisoHandler anterior_;
  std::vector<std::string> avisos_;
  std::string unidade_;
};

TEST_F(Estoque, StockIsTheSumOfTheMovements) {
  item(100, "111", "COPO", 1, "N", "N");
  // A product without movements has stock 0, not an error.
  EXPECT_EQ(getEstoqueProduto(100), 0);
  movimento(100, 10);
  movimento(100, -3);
  EXPECT_EQ(getEstoqueProduto(100), 7);
}

TEST_F(Estoque, ProductSearchBindsWhatIsTyped) {
  item(101, "7891234567895", "COPO D'AGUA", 1, "N", "N", 3);
  item(102, "555", "GARRAFA", 0, "N", "N", 2);  // inactive
  item(103, "1", "MOLHO", 1, "S", "N");         // a complement whose barcode is "1"
  item(104, "104", "SAL", 1, "N", "S");         // an ingredient
  struct Caso {
    const char* nome;
    int modo;
    std::string texto;
    std::set<int> esperados;
  };
  // Mode 0 ignores the text and leaves out the inactive product, the complement and the
  // ingredient. Mode 1 tries a code but also matches barcodes: 7891234567895 is beyond a 32-bit
  // integer and must still find 101. Text such as "1 OR 1=1" stays one value, equal to no barcode,
  // so nothing comes back.
  const Caso casos[] = {
      {"all lists active plain products", 0, "ignored", {101}},
      {"by name with a quote", 2, "D'AGUA", {101}},
      {"by name also finds an inactive product by barcode", 2, "555", {102}},
      {"by code", 1, "101", {101}},
      {"a 13-digit barcode is no code", 1, "7891234567895", {101}},
      {"crafted text finds only its barcode match", 1, "1 OR 1=1", {}},
      {"a code text that is also a barcode", 1, "1", {103}},
      {"a quote alone", 2, "'", {101}},
      {"a name part typed in lower case", 2, "copo", {101}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    persistence::TResultORM r;
    // The result is declared outside the macro, whose statement has its own scope; a quote that
    // broke the query would be reported under its case name.
    ASSERT_NO_THROW(r = pesquisarProdutos(c.modo, c.texto));
    EXPECT_EQ(ids(r, "PROD_ID"), c.esperados);
  }
  movimento(101, 4);
  const auto r = pesquisarProdutos(1, "101");
  EXPECT_EQ(r.qryReturn->fieldByName("PROD_QTD").asInteger(), 4);
}

TEST_F(Estoque, StockListingByStatusAndKindsOfStock) {
  // Starting from an empty table lets the expected sets be complete: only the five products below
  // can appear.
  executar("delete from PRODUTO");
  item(201, "a", "ZERADO", 1, "N", "N");  // no movements at all
  item(202, "b", "POSITIVO", 1, "N", "N");
  item(203, "c", "NEGATIVO", 1, "N", "N");
  item(204, "d", "INATIVO POSITIVO", 0, "N", "N");
  item(205, "e", "ZERADO COM MOVIMENTOS", 1, "N", "N");
  movimento(202, 5);
  movimento(203, -2);
  movimento(204, 1);
  movimento(205, 3);
  movimento(205, -3);
  const std::set<int> ativos{201, 202, 203, 205}, inativos{204};
  // Status 0 lists active products, 1 inactive ones and 2 both; the three low bits of caixas are
  // the zero, positive and negative boxes. No box ticked means no stock filter. For example,
  // status 0 with caixas 5 expects 201 and 205 for zero and 203 for negative.
  for (int status = 0; status <= 2; ++status)
    for (int caixas = 0; caixas < 8; ++caixas) {
      const bool zerado = caixas & 1, positivo = caixas & 2, negativo = caixas & 4;
      SCOPED_TRACE("status " + std::to_string(status) + ", boxes " + std::to_string(caixas));
      std::set<int> esperados;
      for (int p : {201, 202, 203, 204, 205}) {
        const bool ativo = ativos.count(p);
        if ((status == 0 && !ativo) || (status == 1 && ativo)) continue;
        // 201 has no movements and 205 has 3 and -3; both count as zero stock.
        const bool z = p == 201 || p == 205, pos = p == 202 || p == 204, neg = p == 203;
        if (caixas == 0 || (zerado && z) || (positivo && pos) || (negativo && neg)) esperados.insert(p);
      }
      EXPECT_EQ(ids(getRelatorioEstoque(status, zerado, positivo, negativo, 0, 0), "PROD_ID"), esperados);
    }
  // The filters combine: 202 is found with 1 as the last argument and not with 2. In the loop
  // above both arguments are 0 and limit nothing.
  EXPECT_EQ(ids(getRelatorioEstoque(2, false, false, false, 202, 1), "PROD_ID"), std::set<int>{202});
  EXPECT_TRUE(ids(getRelatorioEstoque(2, false, false, false, 202, 2), "PROD_ID").empty());
}

// The quantity is given positive even for an exit; saving turns it negative. The caller hands
// ownership of the record to the controller.
std::unique_ptr<TRecMovEstoque> pendente(int produto, double qtd, TTypeMovimentacao tipo) {
  auto r = std::make_unique<TRecMovEstoque>();
  r->Produto = produto;
  r->QtdMovimentada = qtd;
  r->TipoMov = tipo;
  return r;
}

TEST_F(Estoque, AdjustmentWritesAllRowsOrNone) {
  auto controller = TControllerMovimentacaoEstoque::New();
  // 99 is a size the list never reaches here, so it tells a listener that was not called from one
  // called with an empty list.
  size_t listaVista = 99;
  controller->getEventListMovimentacao([&](const TListaMovimentacao& l) { listaVista = l.size(); });
  controller->adicionarEstoque(pendente(7, 0, TTypeMovimentacao::tEntradaCompra));
  EXPECT_EQ(avisos_, std::vector<std::string>{"Quantidade inválida!"});
  EXPECT_EQ(listaVista, 99u);
  controller->adicionarEstoque(pendente(7, 10, TTypeMovimentacao::tEntradaCompra))
      .adicionarEstoque(pendente(8, 5, TTypeMovimentacao::tSaidaVenda))
      .adicionarEstoque(pendente(9, 2, TTypeMovimentacao::tEntradaCancelamentoVenda));
  EXPECT_EQ(listaVista, 3u);

  // The database refuses the second row: nothing is stored and the list stays.
  executar(
      "create exception TESTE_RECUSA 'recusado pelo teste'");
  // Only the exit of product 8 is stored negative, so the trigger lets row 7 in and stops the
  // second. An empty table afterwards therefore proves that the first insert was undone too.
  executar(
      "create trigger TESTE_RECUSA_SAIDA for MOVIMENTACAO_ESTOQUE before insert as begin if (new.QTD_MOV < 0) "
      "then exception TESTE_RECUSA; end");
  EXPECT_ANY_THROW(controller->salvarMovimentacaoEstoque(4, "INVENTARIO"));
  EXPECT_EQ(valor("select count(*) from MOVIMENTACAO_ESTOQUE"), "0");
  // The purchase date on the product belongs to the same unit of work and must be undone with the
  // rows.
  EXPECT_EQ(valor("select count(*) from PRODUTO where PROD_DT_ULT_COMPRA is not null"), "0");
  EXPECT_EQ(controller->pendentes().size(), 3u);

  executar("drop trigger TESTE_RECUSA_SAIDA");
  // The same controller saves again without the rows being added anew, which works only because
  // the failed attempt kept them pending.
  controller->salvarMovimentacaoEstoque(4, "INVENTARIO");
  // One text per row in ID order: the 5 leaving product 8 is stored as -5, and each type brings
  // its own number and name.
  EXPECT_EQ(valor("select list(PRODUTO || ':' || cast(QTD_MOV as integer) || ':' || TIPO_MOVIM || ':' || NOME_TIPO "
                  "|| ':' || MOTIVO || ':' || FUNCIONARIO, ';') from (select * from MOVIMENTACAO_ESTOQUE order by ID)"),
            "7:10:0:(+) Compra:INVENTARIO:4;8:-5:2:(-) Saida:INVENTARIO:4;9:2:1:(+) Devolução de "
            "Venda:INVENTARIO:4");
  EXPECT_EQ(valor("select count(*) from PRODUTO where PROD_DT_ULT_COMPRA is not null"), "3");
  EXPECT_EQ(getEstoqueProduto(8), -5);
  EXPECT_TRUE(controller->pendentes().empty());
  EXPECT_EQ(listaVista, 0u);
}

TEST_F(Estoque, DrawerOpensOnlyWhereThePrinterMayOpenIt) {
  ImpressoraTcpFalsa gaveta;
  TempoFalso tempo;
  tempo.esperaRealMs = TempoFalso::kEsperaResposta;  // the printer confirms the pulse from its own thread
  // The factory captures the local clock by reference, so it has to be reset before this test
  // returns.
  TControllerServidorImpressao::setFabricaPosPrinter([&] {
    auto p = std::make_unique<escpos::TOrvaPosPrinter>();
    p->Device().Tempo = tempo.relogio();
    return p;
  });
  executar("insert into IMPRESSORAS (IMP_ID, IMP_NOME, IMP_LINGUAGEM, IMP_PORTA, IMP_COLUNAS, IMP_ABREGAVETA) "
           "values (61, 'Caixa', 1, '" + gaveta.Porta() + "', 40, 1)");
  executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA, IMPRESSORA) values ('Frente', 1, 0, 'PDV-GAVETA', 61)");
  app::TControllerBrivel::DestroyInstance();
  // The host name equals the IPCAIXA of the row just inserted, which ties this process to that
  // station and its printer.
  app::TControllerBrivel::GetInstance(std::make_unique<FixedHostInfo>("PDV-GAVETA", "10.9.9.8"));

  abrirGavetaCaixa();
  // ESC p 0 is the drawer pulse. The length 3 is given because the last byte is NUL and would
  // otherwise end the string early.
  EXPECT_NE(gaveta.RecebidoAposFechar(1).find(std::string("\x1bp\x00", 3)), std::string::npos);
  EXPECT_TRUE(avisos_.empty());

  executar("update IMPRESSORAS set IMP_ABREGAVETA = 0");
  abrirGavetaCaixa();
  EXPECT_EQ(avisos_, std::vector<std::string>{"Acesso não autorizado!"});
  // The refusal comes before any connection: the count is still the one from the first opening.
  EXPECT_EQ(gaveta.Conexoes(), 1);

  // With no printer bound, the call does nothing and says nothing: notices and connections both
  // stay at 1.
  executar("update CAIXA set IMPRESSORA = 0 where IPCAIXA = 'PDV-GAVETA'");
  app::TControllerBrivel::GetInstance();
  abrirGavetaCaixa();
  EXPECT_EQ(avisos_.size(), 1u);
  EXPECT_EQ(gaveta.Conexoes(), 1);
  TControllerServidorImpressao::setFabricaPosPrinter({});
}

}  // namespace
}  // namespace talvora::sales::teste
