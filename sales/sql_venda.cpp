/*
 * Builds the SQL text for sales, their payments and the sales reports; nothing is run here, the
 * callers execute the strings. Values are written into the text, except in dataUltimaVenda, whose
 * named parameters the caller binds. Two private conditions are shared, so that the open sales
 * listed are chosen as the ones cancelled are, and the payments read as the ones deleted.
 * Statements that change an open sale repeat its expected state in their WHERE, so a row that
 * changed since it was read is not matched.
 */
#include "sales/sql_venda.h"

#include "platform/datetime.h"
#include "sales/estado_nfce.h"

namespace talvora::sales::sql {

namespace {

// Drops the time of day, so both ends of a period are compared as whole days.
std::string diaSql(TDateTime d) { return FormatDateTime("dd.mm.yyyy", d); }
std::string numero(int v) { return std::to_string(v); }

}  // namespace

std::string vendaAberta(int caixa) {
  return "SELECT VEN_ID FROM VENDAS WHERE VEN_CAIXA = " + numero(caixa) + " AND VEN_STATUS = 'A' ";
}

namespace {

// Picks the open sales of a station that may be cancelled. It names VENDAS inside its subqueries,
// so it fits only statements on that table without an alias. The closing space matters: callers
// append "AND ..." directly.
std::string condicaoVendaPendente(int caixa) {
  // COALESCE keeps sales with null columns in play, since a bare comparison with null would drop
  // them. The last two retail tests need VEN_CONSUMO null or 0: an open retail sale with no status
  // and no active line matches, but one active line spares it. nfceAutorizadaSQL() follows a NOT,
  // so its text must stand as a single condition.
  return "VEN_CAIXA = " + numero(caixa) +
         " AND VEN_STATUS = 'A' AND NOT (COALESCE(VEN_NFCE_NSU, 0) > 0 AND EXISTS (SELECT 1 FROM CONSUMO WHERE "
         "CON_ID = VENDAS.VEN_CONSUMO AND CON_STATUS = 'A')) AND COALESCE(VEN_NFCE_STATUS, 0) <> " +
         numero(kStatusNFCeAguardandoResposta) +
         " AND NOT (COALESCE(VEN_CONSUMO, 0) = 0 AND COALESCE(VEN_NFCE_STATUS, "
         "0) = " +
         numero(kStatusNFCeAguardandoCorrecao) + ") AND NOT " + nfceAutorizadaSQL() +
         " AND NOT (COALESCE(VEN_CONSUMO, 0) = 0 AND EXISTS (SELECT 1 FROM ITEM_VENDA WHERE ITE_VEN_FK = VENDAS.VEN_ID "
         "AND COALESCE(ITE_VEN_STATUS, 0) <> 1)) ";
}

}  // namespace

std::string vendaAguardandoCorrecao(int caixa) {
  return "SELECT FIRST 1 VEN_ID FROM VENDAS WHERE VEN_CAIXA = " + numero(caixa) +
         " AND VEN_STATUS = 'A' AND COALESCE(VEN_CONSUMO, 0) = 0 AND VEN_NFCE_STATUS = " +
         numero(kStatusNFCeAguardandoCorrecao) + " ORDER BY VEN_ID";
}

// A null status counts as 0 and so passes NOT IN. The EXISTS tells a sale left with lines from an
// empty one, which condicaoVendaPendente lets go.
std::string vendaDeixadaParaOCaixa(int caixa) {
  return "SELECT FIRST 1 VEN_ID FROM VENDAS WHERE VEN_CAIXA = " + numero(caixa) +
         " AND VEN_STATUS = 'A' AND COALESCE(VEN_CONSUMO, 0) = 0 AND COALESCE(VEN_NFCE_STATUS, 0) NOT IN (" +
         numero(kStatusNFCeAguardandoCorrecao) + ", " + numero(kStatusNFCeAguardandoResposta) + ") AND NOT " +
         nfceAutorizadaSQL() +
         " AND EXISTS (SELECT 1 FROM ITEM_VENDA WHERE ITE_VEN_FK = VENDAS.VEN_ID AND COALESCE(ITE_VEN_STATUS, 0) <> 1) "
         "ORDER BY VEN_ID";
}

// Status 1 marks a cancelled line; a null status counts as active.
std::string itensAtivosDaVenda(int venda) {
  return "SELECT ITE_VEN_ID FROM ITEM_VENDA WHERE ITE_VEN_FK = " + numero(venda) +
         " AND COALESCE(ITE_VEN_STATUS, 0) <> 1";
}

// The status test makes a repeat change no row, so the count of rows tells whether this call did
// the cancelling.
std::string cancelaItemVenda(int item) {
  return "UPDATE ITEM_VENDA SET ITE_VEN_STATUS = 1 WHERE ITE_VEN_ID = " + numero(item) +
         " AND COALESCE(ITE_VEN_STATUS, 0) <> 1";
}

std::string cancelaItensDaVenda(int venda) {
  return "UPDATE ITEM_VENDA SET ITE_VEN_STATUS = 1 WHERE ITE_VEN_FK = " + numero(venda) +
         " AND COALESCE(ITE_VEN_STATUS, 0) <> 1";
}

namespace {

// An order above 0 wins and the sale number is then ignored: order 12, sale 40, method 3 gives
// VEN_PG_CONSUMO = 12 AND VEN_PG_FORMA = 3. The parentheses around the choice are needed: without
// them the method filter would join only the retail branch, and removePagamentosDaForma would
// delete all payments of an order.
std::string condicaoPagamentosDaForma(int venda, int consumo, int forma) {
  return (consumo > 0 ? "VEN_PG_CONSUMO = " + numero(consumo) : "VEN_PG_VENDA = " + numero(venda)) +
         " AND VEN_PG_FORMA = " + numero(forma);
}

}  // namespace

std::string pagamentosDaForma(int venda, int consumo, int forma) {
  return "Select * from VENDAS_PGTOS where " + condicaoPagamentosDaForma(venda, consumo, forma);
}

std::string removePagamentosDaForma(int venda, int consumo, int forma) {
  return "DELETE FROM VENDAS_PGTOS WHERE " + condicaoPagamentosDaForma(venda, consumo, forma);
}

std::string cancelaVendaAberta(int caixa) {
  return "UPDATE VENDAS SET VEN_STATUS = 'C' WHERE " + condicaoVendaPendente(caixa);
}

std::string vendasPendentes(int caixa, int manter) {
  // The station's open sales through their index, sorted: "+ 0" keeps the
  // engine from walking the key of every sale ever stored to give their order.
  return "SELECT VEN_ID, VEN_CONSUMO FROM VENDAS WHERE " + condicaoVendaPendente(caixa) + "AND VEN_ID <> " +
         numero(manter) + " ORDER BY VEN_ID + 0";
}

// condicaoVendaPendente excludes this status, so no sale is in this list and in vendasPendentes at
// once.
std::string vendasAguardandoResposta(int caixa, int manter) {
  return "SELECT VEN_ID FROM VENDAS WHERE VEN_CAIXA = " + numero(caixa) + " AND VEN_STATUS = 'A' AND VEN_NFCE_STATUS = " +
         numero(kStatusNFCeAguardandoResposta) + " AND VEN_ID <> " + numero(manter) + " ORDER BY VEN_ID";
}

// The whole pending condition is tested again at the moment of the update, so a sale listed
// earlier that has since been authorised or finished stays as it is.
std::string cancelaVendaPendente(int caixa, int venda) {
  return cancelaVendaAberta(caixa) + "AND VEN_ID = " + numero(venda) + " ";
}

// With `anterior` 0 it takes a sale that has no station. Once numeraVenda has given a number, this
// changes no row.
std::string passaVendaAbertaAoCaixa(int venda, int caixa, int anterior) {
  return "UPDATE VENDAS SET VEN_CAIXA = " + numero(caixa) + " WHERE VEN_ID = " + numero(venda) +
         " AND VEN_STATUS = 'A' AND COALESCE(VEN_CAIXA, 0) = " + numero(anterior) +
         " AND COALESCE(VEN_NFCE_NSU, 0) = 0 ";
}

std::string numeraVenda(int venda, int caixa, int nsu) {
  return "UPDATE VENDAS SET VEN_NFCE_NSU = " + numero(nsu) + " WHERE VEN_ID = " + numero(venda) +
         " AND VEN_STATUS = 'A' AND COALESCE(VEN_CAIXA, 0) = " + numero(caixa) + " AND COALESCE(VEN_NFCE_NSU, 0) = 0 ";
}

std::string cancelaVendaAbertaExceto(int caixa, int manter) {
  return cancelaVendaAberta(caixa) + "AND VEN_ID <> " + numero(manter) + " ";
}

// Null numbers sort as 0, and ties go to the newest sale: 10 and 12 without a number and 11 with
// number 500 come out as 11, 12, 10.
std::string vendasAbertasDoPedido(int consumo) {
  return "SELECT VEN_ID FROM VENDAS WHERE VEN_CONSUMO = " + numero(consumo) +
         " AND VEN_STATUS = 'A' ORDER BY COALESCE(VEN_NFCE_NSU, 0) DESC, VEN_ID DESC";
}

// The tests on the sale sit in the join, not in WHERE, where they would remove the order's row
// when it has no finished sale. Several finished sales give several rows.
std::string situacaoDoPedido(int consumo, int venda) {
  return "SELECT C.CON_STATUS, V.VEN_ID, V.VEN_CAIXA, V.VEN_NFCE_AMBIENTE, V.VEN_NFCE_NSU, V.VEN_NFCE_CHAVE, (SELECT "
         "NOMECX FROM CAIXA WHERE ID = V.VEN_CAIXA) AS NOMECX FROM CONSUMO C LEFT JOIN VENDAS V ON V.VEN_CONSUMO = "
         "C.CON_ID AND V.VEN_STATUS = 'F' AND V.VEN_ID <> " +
         numero(venda) + " WHERE C.CON_ID = " + numero(consumo) + " ORDER BY V.VEN_ID";
}

// An open sale without a station counts as station 0, so it is reported to any other station, with
// a null NOMECX.
std::string quemMaisTemOPedido(int consumo, int venda, int caixa) {
  // The order's sales through their order's index, sorted: "+ 0" keeps the
  // engine from walking the key of every sale ever stored for the first one.
  return "SELECT FIRST 1 VEN_ID, VEN_CAIXA, (SELECT NOMECX FROM CAIXA WHERE ID = VENDAS.VEN_CAIXA) AS NOMECX FROM "
         "VENDAS WHERE VEN_CONSUMO = " +
         numero(consumo) + " AND VEN_STATUS = 'A' AND VEN_ID <> " + numero(venda) + " AND COALESCE(VEN_CAIXA, 0) <> " +
         numero(caixa) + " ORDER BY VEN_ID + 0";
}

std::string situacaoDaVenda(int venda) {
  return "SELECT VEN_STATUS, VEN_CAIXA, VEN_NFCE_AMBIENTE, VEN_NFCE_NSU, VEN_NFCE_CHAVE, VEN_NFCE_STATUS, "
         "VEN_NFCE_PROTOCOLO, (SELECT NOMECX FROM CAIXA "
         "WHERE ID = VENDAS.VEN_CAIXA) AS NOMECX FROM VENDAS WHERE VEN_ID = " +
         numero(venda);
}

// Without payments the sum still returns one row, whose TOT is null and not 0.
std::string totalPagoVenda(int venda) {
  return "SELECT SUM(VEN_PG_VALOR) AS TOT FROM VENDAS_PGTOS WHERE VEN_PG_VENDA = " + numero(venda) + " ";
}

std::string totalPagoConsumo(int consumo) {
  return "SELECT SUM(VEN_PG_VALOR) AS TOT FROM VENDAS_PGTOS WHERE VEN_PG_CONSUMO = " + numero(consumo) + " ";
}

std::string pagamentosVenda(int venda) { return "Select * from VENDAS_PGTOS where VEN_PG_VENDA = " + numero(venda); }

std::string pagamentosConsumo(int consumo) {
  return "Select * from VENDAS_PGTOS where VEN_PG_CONSUMO = " + numero(consumo);
}

// The left join keeps a payment whose method is no longer registered, with a null PGTO_NOME.
std::string pagamentosDoPedidoPorCaixa(int consumo) {
  return "SELECT P.VEN_PG_VALOR, F.PGTO_NOME, (SELECT NOMECX FROM CAIXA WHERE ID = P.VEN_PG_CAIXA) AS NOMECX, "
         "P.VEN_PG_CAIXA FROM VENDAS_PGTOS P LEFT JOIN FORMA_PAGTO F ON F.PGTO_ID = P.VEN_PG_FORMA WHERE "
         "P.VEN_PG_CONSUMO = " +
         numero(consumo) + " ORDER BY P.VEN_PG_ID";
}

// No row changed means that the stored day is the same or later, or that the product does not
// exist.
std::string dataUltimaVenda() {
  return "update PRODUTO set PROD_DT_ULT_VENDA = :PROD_DT_ULT_VENDA where PROD_ID = :PROD_ID and "
         "(PROD_DT_ULT_VENDA is null or PROD_DT_ULT_VENDA < :PROD_DT_ULT_VENDA)";
}

std::string cancelaPedidoDaVenda(int consumo) {
  return "update CONSUMO set CON_STATUS = 'C' where CON_ID = " + numero(consumo);
}

// Cancelled lines come too, unlike in itensAtivosDaVenda.
std::string itensVenda(int venda) { return " SELECT * FROM ITEM_VENDA WHERE ITE_VEN_FK = " + numero(venda); }

// Neither the sale's nor the line's status is tested, so cancelled ones are included.
std::string itensVendaPeriodo(const TPeriodo& p) {
  return "select * from item_venda,vendas where item_venda.ite_ven_fk = vendas.ven_id  AND (vendas.ven_data >= '" +
         diaSql(p.dtInicial) + "' AND vendas.ven_data <= '" + diaSql(p.dtFinal) + "')";
}

// A sale lacking its key, protocol or receipt number is left out even with status 100.
std::string relatorioNFCe(const TPeriodo& p) {
  return " select * from VENDAS   where     VEN_DATA >= '" + diaSql(p.dtInicial) + "' AND " + "    VEN_DATA <= '" +
         diaSql(p.dtFinal) + "' AND " + "    VEN_STATUS = 'F'             AND " +
         "    VEN_NFCE_STATUS = 100          AND " + "    VEN_NFCE_CHAVE     IS NOT NULL AND " +
         "    VEN_NFCE_PROTOCOLO IS NOT NULL AND " + "    VEN_NFCE_RECIBO    IS NOT NULL " +
         " ORDER BY ven_caixa,ven_data,ven_hora ASC ";
}

std::string relatorioVendas(const TPeriodo& p, TOrigem origem, TVendaStatus status, TFormaVenda forma) {
  std::string s = "SELECT * FROM vendas WHERE VEN_DATA >= '" + diaSql(p.dtInicial) + "'  " + " AND VEN_DATA <= '" +
                  diaSql(p.dtFinal) + "' ";
  switch (origem) {
    case TOrigem::ORESTAURANTE: s += " AND VEN_CONSUMO > 0  "; break;
    case TOrigem::OVAREJO: s += " AND VEN_CONSUMO = 0  "; break;
    case TOrigem::OAMBOS: break;
  }
  // Either choice adds a status, so open sales do not appear in this report; OTODOS gives the
  // finished ones, without the cancelled.
  switch (status) {
    case TVendaStatus::OCANCELADO: s += " AND VEN_STATUS = 'C' "; break;
    case TVendaStatus::OTODOS: s += " AND VEN_STATUS = 'F'"; break;
  }
  switch (forma) {
    case TFormaVenda::FISCAL: s += " AND VEN_NFCE_AMBIENTE = 1 "; break;
    case TFormaVenda::NAOFISCAL: s += " AND VEN_NFCE_AMBIENTE = 0 "; break;
    // No condition is added, so sales with a null VEN_NFCE_AMBIENTE are kept as well.
    case TFormaVenda::AMBOS: break;
  }
  return s;
}

std::string vendasVendedor(const TPeriodo& p, int vendedor) {
  return "select * from VENDAS where VEN_DATA >= '" + diaSql(p.dtInicial) + "' and VEN_DATA <= '" + diaSql(p.dtFinal) +
         "' and VEN_STATUS = 'F' and VEN_VENDEDOR = " + numero(vendedor) + " ORDER BY VEN_ID ASC";
}

// The period applies to the day the order was opened, not to the sale's date. A finished order
// without a sale still gives a row, with null sale columns.
std::string vendasMesa(const TPeriodo& p, int mesa) {
  return "select * from consumo left join vendas on consumo.con_id = vendas.ven_consumo where con_data_abert >= '" +
         diaSql(p.dtInicial) + "' and  " + "con_data_abert <= '" + diaSql(p.dtFinal) + "' and  " +
         "con_status = 'F' and con_mesa_fk = " + numero(mesa);
}

std::string itensVendasMesa() { return "select * from item_consumo"; }

// The sale number belongs to the join, so every payment method gets a line, with a null total when
// this sale did not use it; in WHERE it would drop the unused ones. Each selected column that is
// not summed must also be in the GROUP BY.
std::string formasPorVendaVarejo(int venda) {
  return "select forma_pagto.pgto_id, forma_pagto.pgto_nome, forma_pagto.pgto_especie_nfce, "
         "forma_pagto.PGTO_INTEGRADO ,forma_pagto.PGTO_CNPJ , forma_pagto.PGTO_BANDEIRA , "
         "sum(vendas_pgtos.ven_pg_valor) as total from forma_pagto left join VENDAS_PGTOS  ON (forma_pagto.pgto_id "
         "= vendas_pgtos.ven_pg_forma AND VEN_PG_VENDA=" +
         numero(venda) + ") " + "group BY forma_pagto.pgto_nome,forma_pagto.pgto_especie_nfce,forma_pagto.pgto_id, " +
         "forma_pagto.PGTO_INTEGRADO, forma_pagto.PGTO_CNPJ, forma_pagto.PGTO_BANDEIRA   " +
         "order by forma_pagto.pgto_id ";
}

}  // namespace talvora::sales::sql
