// The stock balance the database keeps beside the movements: every writer of
// movements keeps it equal to their sum, two stations selling one product at
// once neither wait nor lose a unit, and folding keeps it to one row a product.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "persistence/dao_firedac.h"
#include "persistence/facade.h"
#include "persistence/ini_options.h"
#include "sales/consultas_estoque.h"
#include "sales/controller_movimentacao_estoque.h"
#include "sales/saldo_estoque.h"
#include "tests/sales/banco_vendas.h"

namespace talvora::sales::teste {
namespace {

class SaldoEstoque : public BancoVendas {
 protected:
  // The products whose balance is not the sum of their movements, as
  // "product:balance:movements"; empty when every one agrees.
  static std::string diferencas() {
    return valor(
        "select coalesce(list(PRODUTO || ':' || coalesce(S, 'null') || ':' || coalesce(M, 'null'), ';'), '') from "
        "(select P.PROD_ID as PRODUTO, (select sum(QTD) from ESTOQUE_SALDO where PRODUTO = P.PROD_ID) as S, "
        "(select sum(QTD_MOV) from MOVIMENTACAO_ESTOQUE where PRODUTO = P.PROD_ID) as M from PRODUTO P) "
        "where S is distinct from M");
  }
  static void venderNoVarejo(int venda, int produto, double qtd) {
    executar("insert into ITEM_VENDA (ITE_VEN_FK, ITE_PROD_FK, ITE_PROD_NOME, ITE_VEN_QTD, ITE_VEN_PRECO, "
             "ITE_VEN_STATUS) values (" +
             std::to_string(venda) + ", " + std::to_string(produto) + ", 'X', " + std::to_string(qtd) + ", 1, 0)");
  }
  // A station of its own: its thread and its connection.
  std::future<void> estacao(std::function<void()> trabalho) {
    persistence::TIniOptions o;
    o.LoadFromFile(home_ / "connFirebird.ini");
    return std::async(std::launch::async, [o, trabalho = std::move(trabalho)] {
      // A wait on another station's row would end in an error within a second.
      persistence::TDaoDaThread dao(persistence::TDaoFiredac::conectar(o, false, 1));
      trabalho();
    });
  }
};

// Each writer of movements in turn: the triggers of retail and order items,
// their cancellation and deletion, the stock adjustment, and rows changed or
// deleted by hand.
TEST_F(SaldoEstoque, SaldoSegueOsMovimentosDeCadaEscritor) {
  struct Passo {
    const char* nome;
    std::function<void()> fazer;
  };
  const Passo passos[] = {
      {"retail sale",
       [] {
         executar("insert into VENDAS (VEN_ID, VEN_CONSUMO, VEN_CAIXA, VEN_STATUS) values (500, 0, 1, 'F')");
         venderNoVarejo(500, 7, 2);
         venderNoVarejo(500, 8, 0.75);
       }},
      {"retail sale cancelled", [] { executar("update VENDAS set VEN_STATUS = 'C' where VEN_ID = 500"); }},
      {"order items", [] {
         TModelConsumo pedido;
         pedido.CON_MESA_FK = 2;
         pedido.addItensConsumo(7, 3);
         pedido.addItensConsumo(9, 1);
         EXPECT_TRUE(pedido.saveConsumo());
       }},
      {"order item deleted",
       [] { executar("delete from ITEM_CONSUMO where ITE_PROD_FK = 9"); }},
      {"order's sale cancelled",
       [] {
         executar("insert into VENDAS (VEN_ID, VEN_CONSUMO, VEN_CAIXA, VEN_STATUS) select 501, max(CON_ID), 1, 'F' "
                  "from CONSUMO");
         executar("update VENDAS set VEN_STATUS = 'C' where VEN_ID = 501");
       }},
      {"adjustment",
       [] {
         auto c = TControllerMovimentacaoEstoque::New();
         for (auto [produto, qtd, tipo] : {std::tuple{7, 40.0, TTypeMovimentacao::tEntradaCompra},
                                           std::tuple{9, 4.5, TTypeMovimentacao::tSaidaVenda}}) {
           auto r = std::make_unique<TRecMovEstoque>();
           r->Produto = produto;
           r->QtdMovimentada = qtd;
           r->TipoMov = tipo;
           c->adicionarEstoque(std::move(r));
         }
         c->salvarMovimentacaoEstoque(1, "INVENTARIO");
       }},
      {"movement moved to another product and changed",
       [] { executar("update MOVIMENTACAO_ESTOQUE set PRODUTO = 8, QTD_MOV = 6 where QTD_MOV = 40"); }},
      {"movement's reason changed", [] { executar("update MOVIMENTACAO_ESTOQUE set MOTIVO = 'REVISTO'"); }},
      {"movement without quantity",
       [] {
         executar("insert into MOVIMENTACAO_ESTOQUE (PRODUTO, QTD_MOV) values (9, null)");
         executar("update MOVIMENTACAO_ESTOQUE set QTD_MOV = 2 where QTD_MOV is null");
       }},
      {"movement deleted", [] { executar("delete from MOVIMENTACAO_ESTOQUE where QTD_MOV = -4.5"); }},
  };
  for (const auto& passo : passos) {
    SCOPED_TRACE(passo.nome);
    passo.fazer();
    EXPECT_EQ(diferencas(), "");
  }
  EXPECT_EQ(getEstoqueProduto(7), 0);  // 2 sold and returned, 3 on the order and returned
  EXPECT_EQ(getEstoqueProduto(8), 6);  // 0.75 sold and returned, the entry of 40 moved here as 6

  // Folded, each product keeps one row and its stock.
  EXPECT_GT(contar("ESTOQUE_SALDO"), 3);
  consolidarSaldoEstoque();
  EXPECT_EQ(contar("ESTOQUE_SALDO"), 3);
  EXPECT_EQ(diferencas(), "");
  EXPECT_EQ(acertarSaldoEstoque({}), 0);
}

// Both stations sell product 7 while the other's sale is not committed yet;
// neither waits (each would fail after a second of waiting), and a fold in the
// middle neither waits nor takes what is not committed.
TEST_F(SaldoEstoque, DuasEstacoesVendemOMesmoProdutoSemEsperar) {
  executar("insert into VENDAS (VEN_ID, VEN_CONSUMO, VEN_CAIXA, VEN_STATUS) values (600, 0, 1, 'A')");
  executar("insert into VENDAS (VEN_ID, VEN_CONSUMO, VEN_CAIXA, VEN_STATUS) values (601, 0, 2, 'A')");
  venderNoVarejo(600, 7, 10);  // a row to fold
  std::promise<void> vendeu, podeTerminar;
  auto primeira = estacao([&] {
    try {
      persistence::emTransacao([&] {
        venderNoVarejo(600, 7, 1);
        vendeu.set_value();
        podeTerminar.get_future().wait();
      });
    } catch (...) {
      try {
        vendeu.set_exception(std::current_exception());
      } catch (const std::future_error&) {
        // It had sold: the error shows when the station is waited for.
      }
      throw;
    }
  });
  // The first station is let go however this test ends, before it is waited for.
  struct Liberar {
    std::promise<void>& p;
    bool feito = false;
    void operator()() {
      if (!std::exchange(feito, true)) p.set_value();
    }
    ~Liberar() { (*this)(); }
  } liberar{podeTerminar};
  vendeu.get_future().get();
  auto segunda = estacao([] {
    persistence::emTransacao([] {
      venderNoVarejo(601, 7, 2);
      venderNoVarejo(601, 7, 3);
    });
  });
  EXPECT_NO_THROW(segunda.get());
  EXPECT_NO_THROW(consolidarSaldoEstoque());
  EXPECT_EQ(getEstoqueProduto(7), -15);  // the first station's unit is not committed
  liberar();
  EXPECT_NO_THROW(primeira.get());
  EXPECT_EQ(getEstoqueProduto(7), -16);
  EXPECT_EQ(diferencas(), "");
}

}  // namespace
}  // namespace talvora::sales::teste
