// The exact statements of sales, their report queries and the payment
// summary of a retail sale: the report layouts, the payment screen and the
// receipts read their columns by these texts.
#include "sales/sql_venda.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/datetime.h"

namespace talvora::sales::teste {
namespace {

// The same positional layout as the orders' table. The unnamed namespace keeps the type local to
// this source file, so its members can change without touching other tests.
struct CasoSqlVenda {
  // For relatorioVendas, which has three rows, the label spells out the filters, since the
  // function name alone would not say which combination failed.
  const char* nome;
  // Filled while the table is being built, so the builders have already run before the first
  // comparison; an exception from one of them ends the test with no row checked.
  std::string sql;
  // Also fixes what a reader gets when there are no rows: both totalPago texts use SUM without
  // coalesce, so a sale with no payments gives one row whose TOT is null, not 0.
  const char* esperado;
};

// The cancelaVendaAberta conditions decide which open sales survive. Coalesce matters there: a
// null VEN_NFCE_STATUS becomes 0 and passes "<> 1", whereas a bare null would make the test
// unknown and skip the row. With VEN_CONSUMO 0, one item whose status is null counts as 0, differs
// from 1 and keeps the sale open; with VEN_CONSUMO 15 that last condition does not apply.
TEST(SqlVenda, TextosDasConsultasEComandos) {
  // Dates with one-digit days and months show that both are written with two.
  const TPeriodo p{EncodeDate(2026, 3, 1), EncodeDate(2026, 11, 9)};
  // Both ends of the period are included, written day first. In relatorioVendas, OTODOS still
  // filters on status 'F', while OAMBOS and AMBOS add no condition at all. In formasPorVendaVarejo
  // the sale number belongs in the ON clause: the left join then returns payment methods the sale
  // did not use, with a null total, and a WHERE on it would drop them.
  const CasoSqlVenda casos[] = {
      {"vendaAberta", sql::vendaAberta(3), "SELECT VEN_ID FROM VENDAS WHERE VEN_CAIXA = 3 AND VEN_STATUS = 'A' "},
      {"cancelaVendaAberta", sql::cancelaVendaAberta(12),
       "UPDATE VENDAS SET VEN_STATUS = 'C' WHERE VEN_CAIXA = 12 AND VEN_STATUS = 'A' AND NOT (COALESCE(VEN_NFCE_NSU, "
       "0) > 0 AND EXISTS (SELECT 1 FROM CONSUMO WHERE CON_ID = VENDAS.VEN_CONSUMO AND CON_STATUS = 'A')) AND "
       "COALESCE(VEN_NFCE_STATUS, 0) <> 1 AND NOT (COALESCE(VEN_CONSUMO, 0) = 0 AND COALESCE(VEN_NFCE_STATUS, 0) = 3) "
       "AND NOT (coalesce(VEN_NFCE_STATUS, 0) in (100,150) or "
       "(coalesce(VEN_NFCE_STATUS, 0) not in (101,128,135,136,155,110,205,301,302,303) and "
       "coalesce(trim(VEN_NFCE_PROTOCOLO), '') <> '')) AND NOT (COALESCE(VEN_CONSUMO, 0) = 0 AND EXISTS (SELECT 1 "
       "FROM ITEM_VENDA WHERE ITE_VEN_FK = VENDAS.VEN_ID AND COALESCE(ITE_VEN_STATUS, 0) <> 1)) "},
      {"totalPagoVenda", sql::totalPagoVenda(41),
       "SELECT SUM(VEN_PG_VALOR) AS TOT FROM VENDAS_PGTOS WHERE VEN_PG_VENDA = 41 "},
      {"totalPagoConsumo", sql::totalPagoConsumo(7),
       "SELECT SUM(VEN_PG_VALOR) AS TOT FROM VENDAS_PGTOS WHERE VEN_PG_CONSUMO = 7 "},
      {"pagamentosVenda", sql::pagamentosVenda(41), "Select * from VENDAS_PGTOS where VEN_PG_VENDA = 41"},
      {"pagamentosConsumo", sql::pagamentosConsumo(7), "Select * from VENDAS_PGTOS where VEN_PG_CONSUMO = 7"},
      {"itensVenda", sql::itensVenda(41), " SELECT * FROM ITEM_VENDA WHERE ITE_VEN_FK = 41"},
      {"itensVendaPeriodo", sql::itensVendaPeriodo(p),
       "select * from item_venda,vendas where item_venda.ite_ven_fk = vendas.ven_id  AND (vendas.ven_data >= "
       "'01.03.2026' AND vendas.ven_data <= '09.11.2026')"},
      {"relatorioNFCe", sql::relatorioNFCe(p),
       " select * from VENDAS   where     VEN_DATA >= '01.03.2026' AND     VEN_DATA <= '09.11.2026' AND     "
       "VEN_STATUS = 'F'             AND     VEN_NFCE_STATUS = 100          AND     VEN_NFCE_CHAVE     IS NOT NULL "
       "AND     VEN_NFCE_PROTOCOLO IS NOT NULL AND     VEN_NFCE_RECIBO    IS NOT NULL  ORDER BY "
       "ven_caixa,ven_data,ven_hora ASC "},
      {"relatorioVendas restaurante cancelado fiscal",
       sql::relatorioVendas(p, TOrigem::ORESTAURANTE, TVendaStatus::OCANCELADO, TFormaVenda::FISCAL),
       "SELECT * FROM vendas WHERE VEN_DATA >= '01.03.2026'   AND VEN_DATA <= '09.11.2026'  AND VEN_CONSUMO > 0   "
       "AND VEN_STATUS = 'C'  AND VEN_NFCE_AMBIENTE = 1 "},
      {"relatorioVendas varejo todos nao fiscal",
       sql::relatorioVendas(p, TOrigem::OVAREJO, TVendaStatus::OTODOS, TFormaVenda::NAOFISCAL),
       "SELECT * FROM vendas WHERE VEN_DATA >= '01.03.2026'   AND VEN_DATA <= '09.11.2026'  AND VEN_CONSUMO = 0   "
       "AND VEN_STATUS = 'F' AND VEN_NFCE_AMBIENTE = 0 "},
      {"relatorioVendas ambos todos ambos",
       sql::relatorioVendas(p, TOrigem::OAMBOS, TVendaStatus::OTODOS, TFormaVenda::AMBOS),
       "SELECT * FROM vendas WHERE VEN_DATA >= '01.03.2026'   AND VEN_DATA <= '09.11.2026'  AND VEN_STATUS = 'F'"},
      {"vendasVendedor", sql::vendasVendedor(p, 4),
       "select * from VENDAS where VEN_DATA >= '01.03.2026' and VEN_DATA <= '09.11.2026' and VEN_STATUS = 'F' and "
       "VEN_VENDEDOR = 4 ORDER BY VEN_ID ASC"},
      {"vendasMesa", sql::vendasMesa(p, 15),
       "select * from consumo left join vendas on consumo.con_id = vendas.ven_consumo where con_data_abert >= "
       "'01.03.2026' and  con_data_abert <= '09.11.2026' and  con_status = 'F' and con_mesa_fk = 15"},
      {"itensVendasMesa", sql::itensVendasMesa(), "select * from item_consumo"},
      {"formasPorVendaVarejo", sql::formasPorVendaVarejo(41),
       "select forma_pagto.pgto_id, forma_pagto.pgto_nome, forma_pagto.pgto_especie_nfce, forma_pagto.PGTO_INTEGRADO "
       ",forma_pagto.PGTO_CNPJ , forma_pagto.PGTO_BANDEIRA , sum(vendas_pgtos.ven_pg_valor) as total from "
       "forma_pagto left join VENDAS_PGTOS  ON (forma_pagto.pgto_id = vendas_pgtos.ven_pg_forma AND "
       "VEN_PG_VENDA=41) group BY forma_pagto.pgto_nome,forma_pagto.pgto_especie_nfce,forma_pagto.pgto_id, "
       "forma_pagto.PGTO_INTEGRADO, forma_pagto.PGTO_CNPJ, forma_pagto.PGTO_BANDEIRA   order by "
       "forma_pagto.pgto_id "},
      {"negative numbers stay decimal", sql::vendaAberta(-2),
       "SELECT VEN_ID FROM VENDAS WHERE VEN_CAIXA = -2 AND VEN_STATUS = 'A' "},
  };
  // Blanks left by optional filters are compared as well: the NAOFISCAL text ends in a blank after
  // the 0, and the one with AMBOS stops right after 'F'.
  for (const auto& c : casos) EXPECT_EQ(c.sql, c.esperado) << c.nome;
}

}  // namespace
}  // namespace talvora::sales::teste
