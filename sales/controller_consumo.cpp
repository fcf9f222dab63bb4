/*
 * Runs the queries behind order taking: product groups, products, observations, the items and
 * totals of orders, and the payments of a sale by payment method. Several results are details that
 * follow the current row of a master dataset the caller passes in. For items and totals,
 * soDosPedidos() first narrows the statement to the master's orders, then comoDetalhe() links the
 * result to its current row. The overloads that take a number read one order directly and need no
 * master.
 */
#include "sales/controller_consumo.h"

#include <set>
#include <string>

#include "persistence/facade.h"
#include "persistence/query.h"
#include "registry/model_catalogo.h"
#include "registry/model_produto.h"

namespace talvora::sales {

using persistence::TResultORM;

namespace {

// Closes the query, makes it follow the master's row and opens it again.
TResultORM comoDetalhe(TResultORM r, const TDataSource& master, const char* campoMestre, const char* campoDetalhe) {
  // The link is set while the query is closed, so that opening it applies the master's row. The
  // count is taken again because the one from the first opening covered the unlinked rows.
  r.qryReturn->close();
  r.qryReturn->setMasterLink(master, campoMestre, campoDetalhe);
  r.qryReturn->open();
  r.rowReturn = r.qryReturn->recordCount();
  return r;
}

// The condition that keeps a detail query of the orders to those `master`
// holds ("ITE_CON_FK in (...)", through the items' order index): the table
// map's items and totals read the open tables' items, not every item of the
// shop's years. A master of more orders than one statement may list reads
// every item, as the binding filters them anyway.
std::string soDosPedidos(const TDataSource& master) {
  constexpr size_t kMaximoDaLista = 1000;
  int campo = -1;
  for (int i = 0; master && i < master->fieldCount(); ++i)
    if (master->field(i).fieldName() == "CON_ID") campo = i;
  // Without a master or without a CON_ID field there is nothing to narrow by, and the statement
  // reads every order. The blank still separates the table name from the "group by" that callers
  // append directly.
  if (campo < 0) return " ";
  // The set drops repeated orders before the limit is checked: rows with 7, 3 and 7 give " where
  // ITE_CON_FK in (3, 7) ". The list reflects the master's rows at this moment, so orders it gains
  // later are not in the statement.
  std::set<long long> pedidos;
  for (int l = 0; l < master->recordCount(); ++l)
    if (const auto v = master->valueAt(l, campo); !persistence::isNull(v))
      pedidos.insert(persistence::valueAsInteger(v));
  if (pedidos.size() > kMaximoDaLista) return " ";
  // An empty "in ()" is not valid SQL, so a master without orders gets a condition that no row
  // meets.
  if (pedidos.empty()) return " where 1 = 0 ";
  std::string lista;
  for (long long p : pedidos) lista += (lista.empty() ? "" : ", ") + std::to_string(p);
  return " where ITE_CON_FK in (" + lista + ") ";
}

}  // namespace

TResultORM TControllerConsumo::getGrupos() const {
  // Groups that no product points to are left out; the status of the products plays no part.
  return persistence::consultarSQL("SELECT * FROM GRUPOS WHERE GRP_ID IN (select PROD_GRUPO_PK FROM produto)");
}

TResultORM TControllerConsumo::getProdutosConsumo(const TDataSource& DataSource, bool MasterSource) const {
  const app::TModelProduto produto;
  TResultORM r = persistence::buscarObjeto(produto,
                                           {{"PROD_STATUS", 1, persistence::TOperatorSQL::igual},
                                            {"PROD_INGREDIENTE", std::string("N"), persistence::TOperatorSQL::igual}},
                                           {});
  persistence::TDaoFiredac::getInstancia().Commit();
  // Without MasterSource the DataSource is ignored and the products of all groups are listed.
  if (MasterSource) r.qryReturn->setMasterLink(DataSource, "GRP_ID", "PROD_GRUPO_PK");
  r.qryReturn->close();
  // The calculated field is added between close and open, as the field list is fixed while the
  // query is open. The reopening also applies the master link set above, hence the new count.
  r.qryReturn->addInternalCalcField({"QTD", persistence::TFieldType::ftInteger, 0, "", "", true});
  r.qryReturn->open();
  r.rowReturn = r.qryReturn->recordCount();
  return r;
}

TResultORM TControllerConsumo::getObservacoes() const {
  TResultORM r = persistence::buscarClasse(app::TModelObservacoes::Classe(), {}, {});
  persistence::TDaoFiredac::getInstancia().Commit();
  return r;
}

TResultORM TControllerConsumo::getDetailObservacoes(const TDataSource& DataSource) const {
  TResultORM r = persistence::buscarClasse(app::TModelGruposObserv::Classe(), {}, {});
  persistence::TDaoFiredac::getInstancia().Commit();
  // The rows of all groups are fetched first; the link then shows those whose GRP_PK_ID equals the
  // master's GRP_ID.
  return comoDetalhe(std::move(r), DataSource, "GRP_ID", "GRP_PK_ID");
}

TResultORM TControllerConsumo::getItemConsumo(const TDataSource& DataSource) const {
  // Price is not part of the grouping here: 2 units at 5.00 and 1 at 6.00 of the same product
  // become one row with quantity 3. ITE_CON_FK has to stay in the select list, because the link
  // compares it with the master's CON_ID.
  return comoDetalhe(
      persistence::consultarSQL(
          "Select ITE_PROD_FK, ITE_PROD_NOME,sum(ITE_CON_QTD) as ITE_CON_QTD ,ITE_CON_FK,ITE_TRANSF from "
          "item_consumo" +
          soDosPedidos(DataSource) + "group by ITE_PROD_FK,ITE_PROD_NOME,ITE_CON_FK,ITE_TRANSF Order by ITE_TRANSF DESC "),
      DataSource, "CON_ID", "ITE_CON_FK");
}

TResultORM TControllerConsumo::getItemConsumo(int ANumConsumo) const {
  // Unlike the overload for a master, this one also groups by price, so 2 units at 5.00 and 1 at
  // 6.00 stay two rows and each quantity can be multiplied by its own price.
  return persistence::consultarSQL(
      " Select ITE_PROD_FK, ITE_PROD_NOME,sum(ITE_CON_QTD) as ITE_CON_QTD ,ITE_CON_FK,ITE_TRANSF,ITE_CON_PRECO from "
      "item_consumo  where ITE_CON_FK = " +
      std::to_string(ANumConsumo) + " group by ITE_PROD_FK,ITE_PROD_NOME,ITE_CON_FK,ITE_TRANSF,ITE_CON_PRECO " +
      " Order by ITE_TRANSF DESC ");
}

TResultORM TControllerConsumo::getTotalItemConsumo(const TDataSource& DataSource) const {
  return comoDetalhe(
      persistence::consultarSQL(
          "SELECT SUM(ITE_CON_QTD*ITE_CON_PRECO) as TOTAL, ITE_CON_FK FROM ITEM_CONSUMO" + soDosPedidos(DataSource) +
              "GROUP BY ITE_CON_FK"),
      DataSource, "CON_ID", "ITE_CON_FK");
}

double TControllerConsumo::getTotalConsumo(int numConsumo) const {
  TResultORM r = persistence::consultarSQL(
      " SELECT SUM(ITE_CON_QTD*ITE_CON_PRECO) as TOTAL, ITE_CON_FK FROM ITEM_CONSUMO "
      "where ITE_CON_FK = " +
      std::to_string(numConsumo) + " GROUP BY ITE_CON_FK");
  // Because of the GROUP BY, an order without items gives no row at all rather than a null sum,
  // and the empty check turns that into 0. Lines of 2 at 5.00 and 1 at 6.00 give 16.00.
  return r.qryReturn->isEmpty() ? 0 : r.qryReturn->fieldByName("TOTAL").asFloat();
}

int TControllerConsumo::getTotalMesas() const {
  // One row of the table is left out of the count: 21 rows give 20.
  return persistence::consultarSQL("Select * from MESAS").qryReturn->recordCount() - 1;
}

TResultORM TControllerConsumo::getFormasPorVenda(int numVenda) const {
  // The sale's number is tested in the join condition, not in a WHERE, so payment methods the sale
  // did not use stay in the list with a null total. Two payments of 10.00 and 15.00 by one method
  // give a single row of 25.00.
  return persistence::consultarSQL(
      "select forma_pagto.pgto_id, forma_pagto.pgto_nome, forma_pagto.pgto_especie_nfce, forma_pagto.PGTO_INTEGRADO "
      ",forma_pagto.PGTO_CNPJ , forma_pagto.PGTO_BANDEIRA , sum(vendas_pgtos.ven_pg_valor) as total from forma_pagto "
      "left join VENDAS_PGTOS  ON (forma_pagto.pgto_id = vendas_pgtos.ven_pg_forma AND VEN_PG_CONSUMO=" +
      std::to_string(numVenda) + ") " +
      "group BY forma_pagto.pgto_nome,forma_pagto.pgto_especie_nfce,forma_pagto.pgto_id, " +
      "forma_pagto.PGTO_INTEGRADO, forma_pagto.PGTO_CNPJ, forma_pagto.PGTO_BANDEIRA   " +
      "order by forma_pagto.pgto_id ");
}

}  // namespace talvora::sales
