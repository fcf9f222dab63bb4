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
// changed): parameters CON_DATA_FECHA and CON_HORA_FECHA. The close (and a
// cancellation, a transfer) ends the order's hold.
std::string encerraConsumo(int consumo);
// Closing an order left empty on the map, by station `caixa`: only while no
// other station holds it and nothing was paid for it (an order with payments
// stays open for its payment screen, where they go back to the customer).
std::string encerraConsumoVazio(int consumo, int caixa);
// Removes an open order that nothing ever reached: no items, payments or
// sales (the table opened for a transfer that was refused).
std::string apagaPedidoVazio(int consumo);
std::string cancelaConsumo(int consumo);
// The same for a counter order left short of payment at station `caixa`,
// whose sale there is `venda`: only while no other station holds an open sale
// of it and it has no more than the `pagamentos` payment rows that station took.
std::string cancelaConsumoSoDesteCaixa(int consumo, int venda, int caixa, int pagamentos);
std::string cancelaItensConsumo(int consumo);
// Changes station `caixa` makes to orders, each only while the orders it
// takes from and puts into are open and no other station is finishing them
// (pedidoLivreParaCaixa), named in the statement's own WHERE condition: the
// caller counts the rows changed. A transferred order takes no open sale
// with an NFC-e number along (that number stays with its sale and its
// series); its payments follow it (transferePagamentos, in the same
// transaction), and its open sales without a number are cancelled. An item
// moved or deleted takes nothing from an order whose payments would then be
// above what it still holds (its last item included): what was paid stays
// covered by the order that a screen finishes or hands it back from.
std::string transfereConsumo(int origem, int destino, int caixa);
std::string transferePagamentos(int origem, int destino);
std::string cancelaVendasDoTransferido(int origem);
std::string transfereItem(int produto, int origem, int destino, int caixa);
std::string excluiItem(int produto, int consumo, int caixa);

std::string mapaMesas(bool apenasAbertas);

// What a closing leaves open: the open orders (CON_ID, CON_MESA_FK, TOTAL of
// their active items, and NOMECX of the station finishing one whose hold has
// not run out), and the open sales of stations other than `caixa` (VEN_ID,
// VEN_CONSUMO, VEN_CAIXA and NOMECX).
std::string pedidosAbertos();
std::string vendasAbertasDeOutrosCaixas(int caixa);

// The station finishing an order holds it (CON_CAIXA_FECHAMENTO) until a
// moment of the server's clock (CON_FECHAMENTO_ATE) that each step of the
// finish moves on. The condition under which station `caixa` may act on the
// order: no station holds it, `caixa` does, or the hold has run out.
std::string pedidoLivreParaCaixa(int caixa);
// Takes or renews the hold of open order `consumo` for station `caixa` for
// `segundos`, only while the order is free for it: one statement, and the
// caller counts the rows changed.
std::string reservaPedido(int consumo, int caixa, int segundos);
// Lets the order go, when station `caixa` holds it.
std::string liberaPedido(int consumo, int caixa);
// Who holds order `consumo`: CON_STATUS, CON_MESA_FK, CON_CAIXA_FECHAMENTO, the station's
// NOMECX, CON_FECHAMENTO_ATE, CON_TRANSF_DESTINO and that order's table
// (MESA_DESTINO), and OCUPADO (1 while a station other than `caixa` holds it
// and its hold has not run out). No row without the order.
std::string quemFinalizaOPedido(int consumo, int caixa);
// encerraConsumo, only while the order is free for station `caixa`.
std::string encerraConsumoDoCaixa(int consumo, int caixa);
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
// Gives the items (keys) not yet printed the mark `marca`: 'S' printed (every copy
// its printer owes went out, or the waiter let it go), 'N' none yet; the
// other marks (tickets_40col.cpp) count copies printed and tell a ticket
// a printer holds. Any mark but 'S' is waiting.
std::string marcaImpressos(const std::vector<int>& itens, char marca = 'S');
// The orders no longer open, closed into a sale dated :DESDE or later, that
// have items waiting for their ticket: CON_ID, CON_MESA_FK, PENDENTES.
std::string pedidosEncerradosComPendentes();

}  // namespace talvora::sales::sql
