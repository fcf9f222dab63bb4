/*
 * Adapts a query to a Qt table. A list of visible field numbers, rebuilt whenever the query is set
 * or reopened, translates grid columns into query fields, and cells are read from the query on
 * demand instead of being kept here. Each change is wrapped in a model reset, so attached views
 * drop their old indexes and selection.
 */
#include "ui/modelo_grade.h"

#include "persistence/query.h"
#include "platform/text.h"

namespace talvora::app {

void TModeloGrade::setQuery(std::shared_ptr<persistence::TQuery> query) {
  beginResetModel();
  query_ = std::move(query);
  mapearColunas();
  endResetModel();
}

void TModeloGrade::reabrir() {
  beginResetModel();
  if (query_) {
    query_->close();
    query_->open();
  }
  mapearColunas();
  endResetModel();
}

void TModeloGrade::setTextoColuna(const std::string& campo, std::function<QString(const QString&)> texto) {
  beginResetModel();
  // Keys are stored in upper case because data() looks them up by the upper-cased field name.
  textos_[asciiUpper(campo)] = std::move(texto);
  endResetModel();
}

// With fields 0 to 3 and field 1 hidden, colunas_ becomes {0, 2, 3}, so grid column 1 shows field
// 2.
void TModeloGrade::mapearColunas() {
  colunas_.clear();
  if (!query_) return;
  for (int i = 0; i < query_->fieldCount(); ++i)
    if (query_->field(i).visible()) colunas_.push_back(i);
}

int TModeloGrade::rowCount(const QModelIndex& parent) const {
  // A valid parent asks for the children of a cell, and a flat table has none.
  return parent.isValid() || !query_ ? 0 : query_->recordCount();
}

int TModeloGrade::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(colunas_.size());
}

QVariant TModeloGrade::data(const QModelIndex& index, int role) const {
  if (!query_ || !index.isValid() || index.row() >= query_->recordCount() ||
      index.column() >= static_cast<int>(colunas_.size()))
    return {};
  const int campo = colunas_[index.column()];
  const auto texto = textos_.find(asciiUpper(query_->field(campo).fieldName()));
  if (role == Qt::DisplayRole) {
    const QString bruto = QString::fromStdString(query_->displayTextAt(index.row(), campo));
    return texto == textos_.end() ? bruto : texto->second(bruto);
  }
  if (role == Qt::TextAlignmentRole) {
    if (texto != textos_.end()) return {};  // a name reads from the left
    const auto tipo = query_->field(campo).dataType();
    using persistence::TFieldType;
    if (tipo == TFieldType::ftString || tipo == TFieldType::ftWideString || tipo == TFieldType::ftMemo) return {};
    return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  }
  return {};
}

QVariant TModeloGrade::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || !query_) return {};
  // For the vertical header `section` is a row, so it is answered before the column range check;
  // row 0 reads 1.
  if (orientation == Qt::Vertical) return section + 1;
  if (section < 0 || section >= static_cast<int>(colunas_.size())) return {};
  return QString::fromStdString(query_->field(colunas_[section]).displayLabel());
}

}  // namespace talvora::app
