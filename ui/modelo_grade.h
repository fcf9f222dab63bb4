// The grid of a screen over a search result: the query's visible fields are the
// columns, headed by their labels, and every cell shows the field's display
// text (floats and dates through their display format).
#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace talvora::persistence {
class TQuery;
}

namespace talvora::app {

class TModeloGrade : public QAbstractTableModel {
 public:
  explicit TModeloGrade(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  // Shows another result (none: an empty grid).
  void setQuery(std::shared_ptr<persistence::TQuery> query);
  const std::shared_ptr<persistence::TQuery>& query() const { return query_; }
  // Opens the query again and shows what it holds now.
  void reabrir();
  // The field `campo` (its name, any case) shows `texto` of its display text:
  // a name or code where the row stores a key or a list position.
  void setTextoColuna(const std::string& campo, std::function<QString(const QString&)> texto);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  void mapearColunas();

  std::shared_ptr<persistence::TQuery> query_;
  std::vector<int> colunas_;  // the query's field of each grid column
  std::map<std::string, std::function<QString(const QString&)>> textos_;  // by upper-case field name
};

}  // namespace talvora::app
