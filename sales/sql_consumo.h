// The statements of table orders, built in one place so that the guards that
// keep items inside open orders are visible together. Only integers go into
// the text, in decimal; dates travel as parameters.
#pragma once

#include <string>
#include <vector>

namespace talvora::sales::sql {

// The open order of a table ("con_id"), the map's question.
std::string mesaAberta(int mesa);
// The open order of a table as the save looks it up (first row's CON_ID).
std::string pedidoAbertoDaMesa(int mesa);
// Rewrites a row with itself: the row stays locked until the transaction
// ends, on Firebird and PostgreSQL alike. The order is locked only while open.
std::string bloqueiaMesa(int mesa);
std::string bloqueiaPedidoAberto(int consumo);

// Closing into a sale, only an order still open (the caller counts the rows
// changed): parameters CON_DATA_FECHA and CON_HORA_FECHA.
std::string encerraConsumo(int consumo);
// Closing an order left empty on the map.
std::string encerraConsumoVazio(int consumo);
std::string cancelaConsumo(int consumo);
// The same for a counter order left short of payment at station `caixa`,
// whose sale there is `venda`: only while no other station holds an open sale
// of it and it has no more than the `pagamentos` payment rows that station took.
std::string cancelaConsumoSoDesteCaixa(int consumo, int venda, int caixa, int pagamentos);
std::string cancelaItensConsumo(int consumo);
std::string transfereConsumo(int origem, int destino);
std::string transfereItem(int produto, int origem, int destino);
std::string excluiItem(int produto, int consumo);

std::string mapaMesas(bool apenasAbertas);
// The active items of order :ITE_CON_FK, one line per product, price and tax
// values. Read for every sale and ticket: the number is bound, so the
// statement is prepared once and not once per order.
std::string itensAtivos();

// The active items of order :ITE_CON_FK whose order ticket has not reached
// its printer, in the order they were stored, and their observations' texts.
std::string itensNaoImpressos();
std::string observacoesNaoImpressas();
// Rewrites the mark of those items unchanged: they stay locked until the
// transaction ends, so one station at a time prints them.
std::string bloqueiaNaoImpressos(int consumo);
// Marks the items (keys) as printed.
std::string marcaImpressos(const std::vector<int>& itens);

}  // namespace talvora::sales::sql
