// The read-only queries of the order screen, the table check and the payment
// of a tab: groups and products offered, observations, the items and totals of
// the orders beside the table map, the number of tables and what each payment
// method has received. Queries bound to a master follow its current row.
#pragma once

#include <memory>

#include "persistence/result_orm.h"

namespace talvora::persistence {
class TQuery;
}

namespace talvora::sales {

// A screen's data source: the query whose current row a detail follows.
using TDataSource = std::shared_ptr<persistence::TQuery>;

class TControllerConsumo {
 public:
  persistence::TResultORM getGrupos() const;
  // Active products that are no ingredient, with a writable integer "QTD"
  // (0) per row; grouped by the master's GRP_ID when MasterSource is true.
  persistence::TResultORM getProdutosConsumo(const TDataSource& DataSource, bool MasterSource) const;
  persistence::TResultORM getObservacoes() const;
  persistence::TResultORM getDetailObservacoes(const TDataSource& DataSource) const;
  // The items and totals of the orders the master (the table map) holds, as
  // its detail: read for those orders only, whatever the years of others.
  persistence::TResultORM getItemConsumo(const TDataSource& DataSource) const;
  persistence::TResultORM getItemConsumo(int ANumConsumo) const;
  persistence::TResultORM getTotalItemConsumo(const TDataSource& DataSource) const;
  double getTotalConsumo(int numConsumo) const;
  // The tables, without the counter.
  int getTotalMesas() const;
  // Every payment method with the sum paid for the order (null when nothing).
  persistence::TResultORM getFormasPorVenda(int numVenda) const;
};

}  // namespace talvora::sales
