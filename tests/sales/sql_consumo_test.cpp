// The exact statements of orders, with the conditions that keep items inside
// open orders: the screens, tickets and other stations rely on these texts.
#include "sales/sql_consumo.h"

#include <gtest/gtest.h>

#include <string>

namespace talvora::sales::teste {
namespace {

// Rows are filled by position, so the member order matters: label, built text, expected text. The
// first and last members share a type, so a row with those two exchanged still compiles and shows
// up only as a failed comparison labelled with a whole statement.
struct CasoSql {
  // Used only in the failure message. It has to tell rows apart, not match a function name:
  // mapaTodos and mapaAbertos are both mapaMesas, called with false and true, and negativo is
  // transferePagamentos with a negative id.
  const char* nome;
  // Owns the text, so nothing depends on how long a builder's result lives. Being a std::string,
  // it also makes the comparison go by characters; with two const char* members EXPECT_EQ would
  // compare addresses.
  std::string sql;
  // The compiler joins adjacent literals with nothing between them, so a blank at a break must be
  // typed inside one of the pieces. Doubled and trailing blanks count too: the mesaAberta text
  // ends in a blank after 'A', while the bloqueiaMesa text ends right at the 5.
  const char* esperado;
};

TEST(SqlConsumo, TextosDosComandos) {
  // Distinct arguments expose exchanged ones: in transfereItem 7 is the product, 31 the source
  // order, 40 the destination and 2 the register. The register test passes when
  // CON_CAIXA_FECHAMENTO is null, 0 or 2, or when CON_FECHAMENTO_ATE is null or past; register 5
  // with a later time blocks the change. In transfereConsumo, CON_ID <> 40 makes moving an order
  // onto itself match no row. The bloqueia rows assign a column to itself: values stay as they
  // were, and the update serves to lock the row.
  const CasoSql casos[] = {
      {"mesaAberta", sql::mesaAberta(12), "select con_id from consumo where con_mesa_fk = 12 and con_status = 'A' "},
      {"pedidoAbertoDaMesa", sql::pedidoAbertoDaMesa(5),
       "SELECT M.MESA_ID ,C.CON_ID, C.CON_MESA_FK ,  C.CON_FUNC_FK , C.CON_DATA_ABERT ,C.CON_HORA_ABERT , C.CON_STATUS "
       "FROM MESAS AS M  join CONSUMO AS C ON M.MESA_ID = C.CON_MESA_FK AND C.CON_STATUS = 'A' AND C.CON_MESA_FK = 5 "},
      {"bloqueiaMesa", sql::bloqueiaMesa(5), "update MESAS set MESA_ID = MESA_ID where MESA_ID = 5"},
      {"bloqueiaPedidoAberto", sql::bloqueiaPedidoAberto(31),
       "update CONSUMO set CON_STATUS = CON_STATUS where CON_ID = 31 and CON_STATUS = 'A'"},
      {"encerraConsumo", sql::encerraConsumo(31),
       "update CONSUMO set CON_DATA_FECHA = :CON_DATA_FECHA, CON_HORA_FECHA = :CON_HORA_FECHA, CON_STATUS = 'F', "
       "CON_CAIXA_FECHAMENTO = null, CON_FECHAMENTO_ATE = null where CON_ID = 31 and CON_STATUS = 'A'"},
      {"encerraConsumoVazio", sql::encerraConsumoVazio(31, 2),
       "update CONSUMO set CON_STATUS = 'F', CON_CAIXA_FECHAMENTO = null, CON_FECHAMENTO_ATE = null where CON_ID =31 "
       "and CON_STATUS = 'A' and (coalesce(CON_CAIXA_FECHAMENTO, 0) in (0, 2) or CON_FECHAMENTO_ATE is null or "
       "CON_FECHAMENTO_ATE < current_timestamp) and not exists (select ITE_CON_ID "
       "from ITEM_CONSUMO where ITE_CON_FK = 31) and not exists (select VEN_PG_ID from VENDAS_PGTOS where "
       "VEN_PG_CONSUMO = 31)"},
      {"cancelaConsumo", sql::cancelaConsumo(31),
       "update CONSUMO set CON_STATUS = 'C', CON_CAIXA_FECHAMENTO = null, CON_FECHAMENTO_ATE = null where CON_ID=31 "
       "and CON_STATUS = 'A'"},
      {"cancelaItensConsumo", sql::cancelaItensConsumo(31),
       "update ITEM_CONSUMO set ITE_CON_STATUS = 1 where ITE_CON_FK = 31 and ITE_CON_STATUS = 0"},
      {"transfereConsumo", sql::transfereConsumo(31, 40, 2),
       "update CONSUMO set CON_STATUS = 'T' , CON_TRANSF_DESTINO = 40, CON_CAIXA_FECHAMENTO = null, "
       "CON_FECHAMENTO_ATE = null where CON_ID = 31 and CON_STATUS = 'A' and CON_ID <> 40 and "
       "(coalesce(CON_CAIXA_FECHAMENTO, 0) in (0, 2) or CON_FECHAMENTO_ATE is null or CON_FECHAMENTO_ATE < "
       "current_timestamp) and not exists (select VEN_ID from VENDAS where VEN_CONSUMO = 31 and VEN_STATUS = 'A' and "
       "coalesce(VEN_NFCE_NSU, 0) > 0) and exists (select P.CON_ID from CONSUMO P where P.CON_ID = 40 and "
       "P.CON_STATUS = 'A' and (coalesce(P.CON_CAIXA_FECHAMENTO, 0) in (0, 2) or P.CON_FECHAMENTO_ATE is null or "
       "P.CON_FECHAMENTO_ATE < current_timestamp))"
       " and not exists (select S.VEN_ID from VENDAS S where S.VEN_CONSUMO = 40 and S.VEN_STATUS = 'A' and "
       "S.VEN_NFCE_STATUS = 1)"},
      {"transfereItem", sql::transfereItem(7, 31, 40, 2),
       "UPDATE item_consumo set ITE_TRANSF_ORIG = ite_con_fk ,ITE_CON_FK = 40 ,ITE_TRANSF = 'S' WHERE ITE_CON_FK = 31 "
       "AND ITE_PROD_FK = 7 and ITE_CON_FK <> 40 and exists (select P.CON_ID from CONSUMO P where P.CON_ID = 31 and "
       "P.CON_STATUS = 'A' and (coalesce(P.CON_CAIXA_FECHAMENTO, 0) in (0, 2) or P.CON_FECHAMENTO_ATE is null or "
       "P.CON_FECHAMENTO_ATE < current_timestamp))"
       " and not exists (select S.VEN_ID from VENDAS S where S.VEN_CONSUMO = 31 and S.VEN_STATUS = 'A' and "
       "S.VEN_NFCE_STATUS = 1)"
       " and exists (select P.CON_ID from CONSUMO P where P.CON_ID = 40 and "
       "P.CON_STATUS = 'A' and (coalesce(P.CON_CAIXA_FECHAMENTO, 0) in (0, 2) or P.CON_FECHAMENTO_ATE is null or "
       "P.CON_FECHAMENTO_ATE < current_timestamp))"
       " and not exists (select S.VEN_ID from VENDAS S where S.VEN_CONSUMO = 40 and S.VEN_STATUS = 'A' and "
       "S.VEN_NFCE_STATUS = 1)"
       " and (select coalesce(sum(G.VEN_PG_VALOR), 0) from VENDAS_PGTOS G where G.VEN_PG_CONSUMO = 31) <= "
       "(select coalesce(sum(R.ITE_CON_PRECO * R.ITE_CON_QTD), 0) from ITEM_CONSUMO R where R.ITE_CON_FK = 31 and "
       "R.ITE_CON_STATUS = 0 and R.ITE_PROD_FK <> 7) + 0.005"},
      {"excluiItem", sql::excluiItem(7, 31, 2),
       "DELETE from ITEM_CONSUMO where ITE_CON_FK = 31 AND ITE_PROD_FK = 7 and exists (select P.CON_ID from CONSUMO P "
       "where P.CON_ID = 31 and P.CON_STATUS = 'A' and (coalesce(P.CON_CAIXA_FECHAMENTO, 0) in (0, 2) or "
       "P.CON_FECHAMENTO_ATE is null or P.CON_FECHAMENTO_ATE < current_timestamp))"
       " and not exists (select S.VEN_ID from VENDAS S where S.VEN_CONSUMO = 31 and S.VEN_STATUS = 'A' and "
       "S.VEN_NFCE_STATUS = 1)"
       " and (select coalesce(sum(G.VEN_PG_VALOR), 0) from VENDAS_PGTOS G where G.VEN_PG_CONSUMO = 31) <= "
       "(select coalesce(sum(R.ITE_CON_PRECO * R.ITE_CON_QTD), 0) from ITEM_CONSUMO R where R.ITE_CON_FK = 31 and "
       "R.ITE_CON_STATUS = 0 and R.ITE_PROD_FK <> 7) + 0.005"},
      {"mapaTodos", sql::mapaMesas(false),
       "SELECT M.MESA_ID ,C.CON_GARCON ,C.CON_ID, C.CON_MESA_FK ,  C.CON_FUNC_FK , C.CON_DATA_ABERT ,C.CON_HORA_ABERT "
       ", "
       "C.CON_STATUS , (select sum(ITE_CON_PRECO*ITE_CON_QTD) from item_consumo where ITE_CON_FK = C.CON_ID ) as "
       "VLORCON FROM MESAS AS M  left join CONSUMO AS C ON M.MESA_ID = C.CON_MESA_FK AND C.CON_STATUS = 'A' ORDER BY "
       "M.MESA_ID ASC "},
      {"mapaAbertos", sql::mapaMesas(true),
       "SELECT M.MESA_ID ,C.CON_GARCON ,C.CON_ID, C.CON_MESA_FK ,  C.CON_FUNC_FK , C.CON_DATA_ABERT ,C.CON_HORA_ABERT "
       ", "
       "C.CON_STATUS , (select sum(ITE_CON_PRECO*ITE_CON_QTD) from item_consumo where ITE_CON_FK = C.CON_ID ) as "
       "VLORCON FROM MESAS AS M  join CONSUMO AS C ON M.MESA_ID = C.CON_MESA_FK AND C.CON_STATUS = 'A' ORDER BY "
       "M.MESA_ID ASC "},
      {"itensAtivos", sql::itensAtivos(),
       "Select  ITE_PROD_FK, ITE_PROD_NOME,ITE_BC_ICMS,ITE_ALIQ_ICMS,ITE_TOT_ICMS,ITE_BC_ICMSST,ITE_MVA_ST , "
       "ITE_ALIQ_ICMSST,ITE_TOT_ICMSST,ITE_REDUCAO_BCICMS,ITE_REDUCAO_BCICMSST ,ITE_CON_PRECO as preco , "
       "sum(ITE_CON_QTD) as qtd from item_consumo where ITE_CON_FK = :ITE_CON_FK and ITE_CON_STATUS = 0 group by "
       "ITE_PROD_FK "
       ",ITE_prod_nome,ITE_BC_ICMS,ITE_ALIQ_ICMS,ITE_TOT_ICMS,ITE_BC_ICMSST,ITE_MVA_ST, "
       "ITE_ALIQ_ICMSST,ITE_TOT_ICMSST,ITE_REDUCAO_BCICMS,ITE_REDUCAO_BCICMSST,ITE_CON_PRECO"},
      {"negativo", sql::transferePagamentos(-7, 31),
       "update VENDAS_PGTOS set VEN_PG_CONSUMO = 31 where VEN_PG_CONSUMO = -7"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each text that differs,
  // with its label. The comparison is case-sensitive: "select con_id" and "SELECT CON_ID" are the
  // same to the database but not here. A deliberate change to a statement therefore needs its
  // literal changed with it.
  for (const auto& c : casos) EXPECT_EQ(c.sql, c.esperado) << c.nome;
}

}  // namespace
}  // namespace talvora::sales::teste
