// A product's stock is the sum of its stock movements (MOVIMENTACAO_ESTOQUE);
// the database keeps that sum at hand in ESTOQUE_SALDO, so that a screen reads
// a product's stock at the cost of one product, whatever the years behind it.
//
// The table holds, per product, rows whose quantities add up to the product's
// stock. A trigger of the movements' table (created by the database assistant)
// writes one row for each movement stored, changed or deleted, in the
// movement's own transaction: no writer of movements can pass it by, and since
// it only inserts, two stations selling one product never meet on a row. The
// rows of a product are folded into one from time to time (at the cash
// closing and in the repair), which keeps them few.
#pragma once

#include <functional>
#include <string>

namespace talvora::sales {

inline constexpr const char* kTabelaSaldoEstoque = "ESTOQUE_SALDO";
inline constexpr const char* kGatilhoSaldoEstoque = "MOVIMENTACAO_ESTOQUE_SALDO";

// One product's stock (null when it has no movements), for a statement over
// PRODUTO whose product key is `produto` ("PROD_ID", "P.PROD_ID").
std::string estoqueDoProdutoSQL(const std::string& produto);
// Every product's stock: a derived table (PRODUTO, QTD) of the products that
// have one.
std::string estoquePorProdutoSQL();

// Folds each product's rows into one, in one transaction of its own. Rows that
// other stations store meanwhile are either folded or left as they are, never
// lost; another fold at the same moment makes one of the two fail, having
// changed nothing.
void consolidarSaldoEstoque();

// Compares every product's balance with the sum of its movements, both read as
// of one moment, and rebuilds from the movements the balance of each product
// that differs, saying so through `reportar` (with its progress when there are
// many); then folds the rows. Answers how many products were rebuilt.
int acertarSaldoEstoque(const std::function<void(const std::string&)>& reportar);

}  // namespace talvora::sales
