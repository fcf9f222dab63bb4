// The product and stock queries the point of sale and the registries share. A
// product's stock is the sum of its stock movements, read from the balance the
// database keeps of them (sales/saldo_estoque.h).
#pragma once

#include <string>

#include "persistence/result_orm.h"

namespace talvora::sales {

// Products with their computed stock (PROD_QTD, null without movements).
// Mode 0 lists the active products that are neither complements nor
// ingredients, newest first; 1 finds by code or barcode, 2 by a part of the
// name or the barcode (a barcode match is found whatever the product's status).
// The typed text is always bound, never spliced into the statement; in mode 1
// a text that is no code matches by barcode only.
persistence::TResultORM pesquisarProdutos(int modo, const std::string& texto);
// Code and name (PROD_ID, PROD_NOME) of at most `limite` of the products mode
// 0 lists whose code or barcode is the text or whose name holds it, by name
// (the code's or barcode's own product first), without their stock: for a
// filter that looks products up as the operator types.
persistence::TResultORM pesquisarNomesProdutos(const std::string& texto, int limite);
// The sum of the product's movements as a whole number; 0 without movements.
int getEstoqueProduto(int produto);
// The stock listing: status 0 active, 1 inactive, 2 both; the three kinds of
// stock chosen are joined by OR (none chosen: every product of the status);
// a product or group above 0 narrows it.
persistence::TResultORM getRelatorioEstoque(int status, bool zerado, bool positivo, bool negativo, int produto,
                                            int grupo);
persistence::TResultORM getListaGrupos();

}  // namespace talvora::sales
