// A scanned barcode at the checkout: the product search by code or barcode,
// whose stock column reads the product's stock balance (the figure the checkout
// compares with the product's minimum), over 20,000 products and 500,000
// movements, their balance folded as the cash closing leaves it, on a database
// the assistant built (with its indexes), beside a
// primary-key read of one product in the same run. Prints both and their
// ratio, and the search followed by the stock query of its own (as the stock
// adjustment screen asks it) and that query alone. Usage: estoque_bench
// [reads] (default 500). Target: at most 10.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "bench/support/bench_comum.h"
#include "registry/model_produto.h"
#include "persistence/dao_firedac.h"
#include "persistence/facade.h"
#include "sales/consultas_estoque.h"
#include "sales/saldo_estoque.h"

using namespace talvora;

namespace {

constexpr int kProdutos = 20000;
constexpr int kMovimentosPorProduto = 25;

std::string barras(int produto) { return std::to_string(7890000000000LL + produto); }

double microssegundosPorLeitura(int leituras, const std::function<void(int)>& ler) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < leituras; ++i) ler(1 + (i * 7919) % kProdutos);
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / leituras;
}

}  // namespace

int main(int argc, char** argv) {
  const int leituras = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
  const auto dir = bench::pastaDoBench("estoque_bench");
  int rc = 0;
  try {
    const auto ini = bench::criarBancoDoBench(dir);
    persistence::executarSQL(
        "execute block as declare i integer = 1; begin while (i <= " + std::to_string(kProdutos) +
        ") do begin insert into PRODUTO (PROD_ID, PROD_BARRAS, PROD_NOME, PROD_PRECO, PROD_STATUS, "
        "PROD_COMPLEMENTO, PROD_INGREDIENTE) values (:i, 7890000000000 + :i, 'PRODUTO ' || :i, 9.9, 1, 'N', 'N'); "
        "i = i + 1; end end");
    persistence::executarSQL(
        "execute block as declare i integer = 0; begin while (i < " +
        std::to_string(kProdutos * kMovimentosPorProduto) +
        ") do begin insert into MOVIMENTACAO_ESTOQUE (PRODUTO, DATA, QTD_MOV, TIPO_MOVIM) values (1 + mod(:i, " +
        std::to_string(kProdutos) + "), current_date, 1, 0); i = i + 1; end end");
    sales::consolidarSaldoEstoque();
    persistence::executarSQL("set statistics index IDX_MOVIMENTACAO_PRODUTO");
    persistence::executarSQL("set statistics index IDX_ESTOQUE_SALDO_PRODUTO");
    persistence::executarSQL("set statistics index IDX_PRODUTO_BARRAS");

    int encontrados = 0;
    const double leitura = microssegundosPorLeitura(leituras, [&](int p) {
      const auto r = sales::pesquisarProdutos(1, barras(p));
      encontrados += r.qryReturn->recordCount();
      encontrados += r.qryReturn->fieldByName("PROD_QTD").asInteger() == kMovimentosPorProduto ? 0 : -1000000;
    });
    const double buscaEEstoque = microssegundosPorLeitura(leituras, [&](int p) {
      sales::pesquisarProdutos(1, barras(p));
      sales::getEstoqueProduto(p);
    });
    const double estoque = microssegundosPorLeitura(leituras, [&](int p) { sales::getEstoqueProduto(p); });
    const double chave = microssegundosPorLeitura(
        leituras, [](int p) { persistence::buscarPorChave(app::TModelProduto::Classe(), p); });
    if (encontrados != leituras) throw std::runtime_error("a scanned barcode found the wrong product or stock");
    std::printf(
        "scanned barcode (search + stock) over %d products and %d movements: %.1f us; primary-key read: %.1f us; "
        "ratio %.2f (target <= 10)\n",
        kProdutos, kProdutos * kMovimentosPorProduto, leitura, chave, leitura / chave);
    std::printf("  the search followed by the stock query %.1f us (ratio %.2f); the stock query alone %.1f us\n",
                buscaEEstoque, buscaEEstoque / chave, estoque);
    persistence::fecharConexao();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "estoque_bench: %s\n", e.what());
    rc = 1;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return rc;
}
