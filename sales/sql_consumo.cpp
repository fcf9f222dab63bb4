/*
 * Builds the text of the SQL statements on orders, their items, payments and sales; running them
 * is left to the caller. The rules on when an order may change stand in the WHERE conditions, so
 * check and change are one statement, and the count of changed rows tells whether the rule held.
 * The helpers at the top supply the conditions that several statements share: the hold is free,
 * the order is open, no NFC-e is waiting, the payments stay covered. Integers are written into the
 * text, while names with a colon are parameters the caller must bind.
 */
#include "sales/sql_consumo.h"

#include "sales/estado_nfce.h"

namespace talvora::sales::sql {

namespace {

std::string n(int v) { return std::to_string(v); }

// Begins with "and", so it can only follow another condition. Only open sales count: one that is
// no longer open does not block the order.
std::string semNFCeAguardando(int consumo) {
  return " and not exists (select S.VEN_ID from VENDAS S where S.VEN_CONSUMO = " + n(consumo) +
         " and S.VEN_STATUS = 'A' and S.VEN_NFCE_STATUS = " + n(kStatusNFCeAguardandoResposta) + ")";
}

// The hold condition of pedidoLivreParaCaixa on the order row named `p`.
std::string livreEm(const std::string& p, int caixa) {
  // Free means that no station is recorded, this station is, no end time is stored, or the end has
  // passed. If station 3 holds the order until 10:02:00, station 5 is refused up to and including
  // that instant, while station 3 passes at any time and so can renew. The server's clock decides,
  // so the stations' clocks need not agree. The outer parentheses keep the "or" parts together
  // when callers add "and". `p` includes its dot, or is empty.
  return "(coalesce(" + p + "CON_CAIXA_FECHAMENTO, 0) in (0, " + n(caixa) + ") or " + p +
         "CON_FECHAMENTO_ATE is null or " + p + "CON_FECHAMENTO_ATE < current_timestamp)";
}

// Extra condition of every statement that takes items out of or puts items
// into order `consumo`: it is open, no other station is finishing it, and
// no NFC-e of its sale awaits the authority's word (the document that left
// lists the order as it was).
std::string pedidoAbertoLivre(int consumo, int caixa) {
  // The order is read under its own alias, so the condition fits an update of items as well as one
  // of CONSUMO itself, and can appear twice in one statement, for origin and destination.
  return " and exists (select P.CON_ID from CONSUMO P where P.CON_ID = " + n(consumo) + " and P.CON_STATUS = 'A' and " +
         livreEm("P.", caixa) + ")" + semNFCeAguardando(consumo);
}

// Extra condition of every statement that takes items out of order
// `consumo`: what was paid for it stays within what it still holds, the rows
// of product `produto` left out (their price, with no service charge, as the
// least the order's bill can be; a cent's tolerance for the sums' rounding).
std::string pagamentosCobertos(int consumo, int produto) {
  // Say product 7 adds up to 30.00, product 9 to 20.00, and 25.00 was paid. Taking out product 7
  // leaves 20.00 and is refused; taking out product 9 leaves 30.00 and goes through. The coalesce
  // turns the null sum of no rows into 0, so an order without payments can be emptied.
  return " and (select coalesce(sum(G.VEN_PG_VALOR), 0) from VENDAS_PGTOS G where G.VEN_PG_CONSUMO = " + n(consumo) +
         ") <= (select coalesce(sum(R.ITE_CON_PRECO * R.ITE_CON_QTD), 0) from ITEM_CONSUMO R where R.ITE_CON_FK = " +
         n(consumo) + " and R.ITE_CON_STATUS = 0 and R.ITE_PROD_FK <> " + n(produto) + ") + 0.005";
}

}  // namespace

std::string mesaAberta(int mesa) {
  return "select con_id from consumo where con_mesa_fk = " + n(mesa) + " and con_status = 'A' ";
}

std::string pedidoAbertoDaMesa(int mesa) {
  return "SELECT M.MESA_ID ,C.CON_ID, C.CON_MESA_FK ,  C.CON_FUNC_FK , C.CON_DATA_ABERT ,C.CON_HORA_ABERT , "
         "C.CON_STATUS FROM MESAS AS M  join CONSUMO AS C ON M.MESA_ID = C.CON_MESA_FK AND C.CON_STATUS = 'A' AND "
         "C.CON_MESA_FK = " +
         n(mesa) + " ";
}

// Writes the key back unchanged: the point is the lock on the row, which lasts until the caller's
// transaction ends, so it serves only inside one.
std::string bloqueiaMesa(int mesa) { return "update MESAS set MESA_ID = MESA_ID where MESA_ID = " + n(mesa); }

// Locks the row the same way, and a count of zero rows also tells the caller that the order is no
// longer open.
std::string bloqueiaPedidoAberto(int consumo) {
  return "update CONSUMO set CON_STATUS = CON_STATUS where CON_ID = " + n(consumo) + " and CON_STATUS = 'A'";
}

std::string encerraConsumo(int consumo) {
  // The text has to end inside its WHERE condition, because encerraConsumoDoCaixa appends to it.
  // The status test makes a second close change no row, so the first closing date and time stay.
  return "update CONSUMO set CON_DATA_FECHA = :CON_DATA_FECHA, CON_HORA_FECHA = :CON_HORA_FECHA, CON_STATUS = 'F', "
         "CON_CAIXA_FECHAMENTO = null, CON_FECHAMENTO_ATE = null where CON_ID = " +
         n(consumo) + " and CON_STATUS = 'A'";
}

// An item of any status keeps the order from counting as empty, a cancelled one too, and so does a
// payment.
std::string encerraConsumoVazio(int consumo, int caixa) {
  return "update CONSUMO set CON_STATUS = 'F', CON_CAIXA_FECHAMENTO = null, CON_FECHAMENTO_ATE = null where CON_ID =" +
         n(consumo) + " and CON_STATUS = 'A' and " + livreEm("", caixa) +
         " and not exists (select ITE_CON_ID from ITEM_CONSUMO where ITE_CON_FK = " + n(consumo) +
         ") and not exists (select VEN_PG_ID from VENDAS_PGTOS where VEN_PG_CONSUMO = " + n(consumo) + ")";
}

// Stricter than encerraConsumoVazio, since the row itself goes: a sale of any status, even a
// cancelled one, keeps the order, or it would point to an order that no longer exists.
std::string apagaPedidoVazio(int consumo) {
  return "delete from CONSUMO where CON_ID = " + n(consumo) +
         " and CON_STATUS = 'A' and not exists (select ITE_CON_ID from ITEM_CONSUMO where ITE_CON_FK = " +
         n(consumo) + ") and not exists (select VEN_PG_ID from VENDAS_PGTOS where VEN_PG_CONSUMO = " + n(consumo) +
         ") and not exists (select VEN_ID from VENDAS where VEN_CONSUMO = " + n(consumo) + ")";
}

std::string cancelaConsumo(int consumo) {
  // cancelaConsumoSoDesteCaixa appends to this text, so it too must end inside the WHERE
  // condition.
  return "update CONSUMO set CON_STATUS = 'C', CON_CAIXA_FECHAMENTO = null, CON_FECHAMENTO_ATE = null where CON_ID=" +
         n(consumo) + " and CON_STATUS = 'A'";
}

// `pagamentos` is how many payments the caller knows of. If it knows of 2 and a third has been
// stored since, 3 <= 2 fails and the order stays open. An open sale other than `venda` blocks the
// cancelling when it belongs to another station. One without a station counts as station 0,
// because comparing null would give unknown and let it slip through.
std::string cancelaConsumoSoDesteCaixa(int consumo, int venda, int caixa, int pagamentos) {
  return cancelaConsumo(consumo) + " and (select count(*) from VENDAS_PGTOS where VEN_PG_CONSUMO = " + n(consumo) +
         ") <= " + n(pagamentos) + " and not exists (select 1 from VENDAS where VEN_CONSUMO = " + n(consumo) +
         " and VEN_STATUS = 'A' and VEN_ID <> " + n(venda) + " and coalesce(VEN_CAIXA, 0) <> " + n(caixa) + ")";
}

// The rows stay in the table with status 1, which the queries that ask for status 0 leave out.
std::string cancelaItensConsumo(int consumo) {
  return "update ITEM_CONSUMO set ITE_CON_STATUS = 1 where ITE_CON_FK = " + n(consumo) + " and ITE_CON_STATUS = 0";
}

// Checks both ends at once: the origin must be open, free for this station and without an open
// sale that has an NFC-e number, and the destination must be open, free and not waiting for an
// answer. An order cannot be transferred to itself.
std::string transfereConsumo(int origem, int destino, int caixa) {
  return "update CONSUMO set CON_STATUS = 'T' , CON_TRANSF_DESTINO = " + n(destino) +
         ", CON_CAIXA_FECHAMENTO = null, CON_FECHAMENTO_ATE = null where CON_ID = " + n(origem) +
         " and CON_STATUS = 'A' and CON_ID <> " + n(destino) + " and " + livreEm("", caixa) +
         " and not exists (select VEN_ID from VENDAS where VEN_CONSUMO = " + n(origem) +
         " and VEN_STATUS = 'A' and coalesce(VEN_NFCE_NSU, 0) > 0)" + pedidoAbertoLivre(destino, caixa);
}

// Carries no check of its own, so it belongs in the same transaction as transfereConsumo, after
// that one has changed its row.
std::string transferePagamentos(int origem, int destino) {
  return "update VENDAS_PGTOS set VEN_PG_CONSUMO = " + n(destino) + " where VEN_PG_CONSUMO = " + n(origem);
}

// The counterpart of the sale test in transfereConsumo: a numbered open sale stops the transfer
// there, so what is left to cancel here has no number, stored as null or 0.
std::string cancelaVendasDoTransferido(int origem) {
  return "update VENDAS set VEN_STATUS = 'C' where VEN_CONSUMO = " + n(origem) +
         " and VEN_STATUS = 'A' and coalesce(VEN_NFCE_NSU, 0) = 0";
}

// Moves all the order's rows of the product, not a quantity of it. The origin is saved from
// ITE_CON_FK before that column takes the new order. Only the origin needs its payments covered,
// as the destination gains items.
std::string transfereItem(int produto, int origem, int destino, int caixa) {
  return "UPDATE item_consumo set ITE_TRANSF_ORIG = ite_con_fk ,ITE_CON_FK = " + n(destino) + " ," +
         "ITE_TRANSF = 'S' " + "WHERE ITE_CON_FK = " + n(origem) + " AND ITE_PROD_FK = " + n(produto) +
         " and ITE_CON_FK <> " + n(destino) + pedidoAbertoLivre(origem, caixa) + pedidoAbertoLivre(destino, caixa) +
         pagamentosCobertos(origem, produto);
}

// Deletes all the order's rows of the product, under the same conditions that transfereItem sets
// for its origin.
std::string excluiItem(int produto, int consumo, int caixa) {
  return "DELETE from ITEM_CONSUMO where ITE_CON_FK = " + n(consumo) + " AND ITE_PROD_FK = " + n(produto) +
         pedidoAbertoLivre(consumo, caixa) + pagamentosCobertos(consumo, produto);
}

// The left join keeps tables without an open order, with nulls in the order's columns; the plain
// join drops them.
std::string mapaMesas(bool apenasAbertas) {
  return std::string(
             "SELECT M.MESA_ID ,C.CON_GARCON ,C.CON_ID, C.CON_MESA_FK ,  C.CON_FUNC_FK , C.CON_DATA_ABERT ,"
             "C.CON_HORA_ABERT , C.CON_STATUS , (select sum(ITE_CON_PRECO*ITE_CON_QTD) from item_consumo "
             "where ITE_CON_FK = C.CON_ID ) as VLORCON FROM MESAS AS M  ") +
         (apenasAbertas ? "join" : "left join") +
         " CONSUMO AS C ON M.MESA_ID = C.CON_MESA_FK AND C.CON_STATUS = 'A' ORDER BY M.MESA_ID ASC ";
}

// The station's name comes only while its hold runs. With no end time stored the comparison is
// unknown, the case has no other branch, and the name is null.
std::string pedidosAbertos() {
  return "select C.CON_ID, C.CON_MESA_FK, (select sum(I.ITE_CON_PRECO * I.ITE_CON_QTD) from ITEM_CONSUMO I where "
         "I.ITE_CON_FK = C.CON_ID and I.ITE_CON_STATUS = 0) as TOTAL, case when C.CON_FECHAMENTO_ATE >= "
         "current_timestamp then (select NOMECX from CAIXA where ID = C.CON_CAIXA_FECHAMENTO) end as NOMECX from "
         "CONSUMO C where C.CON_STATUS = 'A' order by C.CON_MESA_FK, C.CON_ID";
}

// A sale with no station recorded counts as station 0, so it is listed for the numbered stations
// instead of being lost in a comparison with null.
std::string vendasAbertasDeOutrosCaixas(int caixa) {
  return "select V.VEN_ID, V.VEN_CONSUMO, V.VEN_CAIXA, (select NOMECX from CAIXA where ID = V.VEN_CAIXA) as NOMECX "
         "from VENDAS V where V.VEN_STATUS = 'A' and coalesce(V.VEN_CAIXA, 0) <> " +
         n(caixa) + " order by V.VEN_ID";
}

std::string pedidoLivreParaCaixa(int caixa) { return livreEm("", caixa); }

// The new end counts from now and not from the old end: a hold of 120 seconds renewed at 10:01:00
// runs to 10:03:00, whatever was left of it.
std::string reservaPedido(int consumo, int caixa, int segundos) {
  return "update CONSUMO set CON_CAIXA_FECHAMENTO = " + n(caixa) + ", CON_FECHAMENTO_ATE = dateadd(" + n(segundos) +
         " second to current_timestamp) where CON_ID = " + n(consumo) + " and CON_STATUS = 'A' and " +
         pedidoLivreParaCaixa(caixa);
}

// Naming the station in the condition makes a late release harmless to a station that has taken
// the order over since: no row matches.
std::string liberaPedido(int consumo, int caixa) {
  return "update CONSUMO set CON_CAIXA_FECHAMENTO = null, CON_FECHAMENTO_ATE = null where CON_ID = " + n(consumo) +
         " and CON_CAIXA_FECHAMENTO = " + n(caixa);
}

// Reads the whole state in one statement. CON_CAIXA_FECHAMENTO may still name a station whose hold
// has run out, so OCUPADO is what tells whether it counts; it negates the very condition
// reservaPedido uses, so the two agree. No row comes back for an order that does not exist.
std::string quemFinalizaOPedido(int consumo, int caixa) {
  return "select CON_STATUS, CON_MESA_FK, CON_CAIXA_FECHAMENTO, (select NOMECX from CAIXA where ID = "
         "CONSUMO.CON_CAIXA_FECHAMENTO) "
         "as NOMECX, CON_FECHAMENTO_ATE, CON_TRANSF_DESTINO, (select D.CON_MESA_FK from CONSUMO D where D.CON_ID = "
         "CONSUMO.CON_TRANSF_DESTINO) as MESA_DESTINO, case when " +
         pedidoLivreParaCaixa(caixa) +
         " then 0 else 1 end as OCUPADO, (select first 1 S.VEN_ID from VENDAS S where S.VEN_CONSUMO = CONSUMO.CON_ID "
         "and S.VEN_STATUS = 'A' and S.VEN_NFCE_STATUS = " +
         n(kStatusNFCeAguardandoResposta) +
         ") as VENDA_AGUARDANDO, (select first 1 S.VEN_NFCE_NSU from VENDAS S where S.VEN_CONSUMO = CONSUMO.CON_ID "
         "and S.VEN_STATUS = 'A' and S.VEN_NFCE_STATUS = " +
         n(kStatusNFCeAguardandoResposta) + ") as NSU_AGUARDANDO from CONSUMO where CON_ID = " + n(consumo);
}

// While another station's hold runs, the close changes no row.
std::string encerraConsumoDoCaixa(int consumo, int caixa) {
  return encerraConsumo(consumo) + " and " + pedidoLivreParaCaixa(caixa);
}

// Rows of a product are added up only when name, price and tax values also match: 2 and 1 units at
// 5.00 give one line of 3, while a unit at 4.00 stays on its own line.
std::string itensAtivos() {
  return std::string(
             "Select  ITE_PROD_FK, ITE_PROD_NOME,ITE_BC_ICMS,ITE_ALIQ_ICMS,ITE_TOT_ICMS,ITE_BC_ICMSST,ITE_MVA_ST , "
             "ITE_ALIQ_ICMSST,ITE_TOT_ICMSST,ITE_REDUCAO_BCICMS,ITE_REDUCAO_BCICMSST ,ITE_CON_PRECO as preco , "
             "sum(ITE_CON_QTD) as qtd from item_consumo where ITE_CON_FK = :ITE_CON_FK") +
         " and ITE_CON_STATUS = 0 " +
         "group by ITE_PROD_FK ,ITE_prod_nome,ITE_BC_ICMS,ITE_ALIQ_ICMS,ITE_TOT_ICMS,ITE_BC_ICMSST,ITE_MVA_ST, " +
         "ITE_ALIQ_ICMSST,ITE_TOT_ICMSST,ITE_REDUCAO_BCICMS,ITE_REDUCAO_BCICMSST,ITE_CON_PRECO";
}

std::string itensNaoImpressos() {
  return "select ITE_CON_ID, ITE_PROD_FK, ITE_PROD_NOME, ITE_CON_QTD, ITE_CON_IMPRESSO from ITEM_CONSUMO "
         "where ITE_CON_FK = :ITE_CON_FK and ITE_CON_STATUS = 0 and ITE_CON_IMPRESSO <> 'S' order by ITE_CON_ID";
}

// The notes carry their item's key, by which a caller matches them to the rows of
// itensNaoImpressos.
std::string observacoesNaoImpressas() {
  return "select O.ITE_CON_OBS_ITEM, B.OBS_NOME from ITEM_CONSUMO_OBSERV O "
         "join ITEM_CONSUMO I on I.ITE_CON_ID = O.ITE_CON_OBS_ITEM "
         "join OBSERVACOES B on B.OBS_ID = O.ITE_CON_OBS_OBS "
         "where I.ITE_CON_FK = :ITE_CON_FK and I.ITE_CON_IMPRESSO <> 'S' order by O.ITE_CON_OBS_ID";
}

// Locks the pending rows by writing their mark back unchanged. The condition is that of
// itensNaoImpressos and must stay so, or rows could be listed without being locked.
std::string bloqueiaNaoImpressos(int consumo) {
  return "update ITEM_CONSUMO set ITE_CON_IMPRESSO = ITE_CON_IMPRESSO where ITE_CON_FK = " + n(consumo) +
         " and ITE_CON_STATUS = 0 and ITE_CON_IMPRESSO <> 'S'";
}

// Needs at least one key, since an empty list would give "in ()", which is not valid SQL; keys 4
// and 9 give "in (4, 9)". An item already marked 'S' keeps its mark, and one given another mark is
// still listed as not printed.
std::string marcaImpressos(const std::vector<int>& itens, char marca) {
  std::string lista;
  for (int i : itens) lista += (lista.empty() ? "" : ", ") + n(i);
  return "update ITEM_CONSUMO set ITE_CON_IMPRESSO = '" + std::string(1, marca) + "' where ITE_CON_ID in (" + lista +
         ") and ITE_CON_IMPRESSO <> 'S'";
}

// The distinct matters for the count: an order with two sales in the period and 3 pending items
// would otherwise be joined twice and show 6.
std::string pedidosEncerradosComPendentes() {
  // From the sales of the period (by their date's index) to their orders
  // and items (by their keys): the map asks at each refresh.
  return "select C.CON_ID, C.CON_MESA_FK, count(*) as PENDENTES "
         "from (select distinct VEN_CONSUMO from VENDAS where VEN_DATA >= :DESDE and VEN_CONSUMO > 0) V "
         "join CONSUMO C on C.CON_ID = V.VEN_CONSUMO "
         "join ITEM_CONSUMO I on I.ITE_CON_FK = C.CON_ID "
         "where C.CON_STATUS <> 'A' and I.ITE_CON_STATUS = 0 and I.ITE_CON_IMPRESSO <> 'S' "
         "group by C.CON_ID, C.CON_MESA_FK order by C.CON_ID";
}

}  // namespace talvora::sales::sql
