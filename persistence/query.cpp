/*
 * Runs a statement through the data-access object and keeps the whole result in memory as rows,
 * fields and a cursor. open binds the master's current values and hands the result to carregar,
 * which builds the fields, appends the calculated cells, drops rows that do not belong to the
 * master's row and places the cursor. Cursor moves go through moveTo and end in moved, which
 * reopens the detail queries, so one move runs down a chain of links. Fields hold no data: they
 * read their query's rows by column index, or search another query for a lookup.
 */
#include "persistence/query.h"

#include <algorithm>

#include "persistence/dao_firedac.h"
#include "persistence/errors.h"
#include "platform/number_format.h"
#include "platform/text.h"

namespace talvora::persistence {

namespace {

// Blank pieces are dropped, so "ID; NOME;" gives ID and NOME.
std::vector<std::string> fieldList(std::string_view names) {
  std::vector<std::string> out;
  for (auto& n : split(names, ';'))
    if (auto t = trim(n); !t.empty()) out.push_back(t);
  return out;
}

// Null equals nothing here, not even another null, so a row without a key finds no lookup row and
// no detail rows. If either side is text both are compared as text; otherwise both go through
// double, so integer 5 matches float 5.0.
bool sameValue(const DbValue& a, const DbValue& b) {
  if (isNull(a) || isNull(b)) return false;
  bool aText = std::holds_alternative<std::string>(a), bText = std::holds_alternative<std::string>(b);
  if (aText || bText) return valueAsString(a, TFieldType::ftString) == valueAsString(b, TFieldType::ftString);
  return valueAsFloat(a) == valueAsFloat(b);
}

}  // namespace

// ---- TField ----

DbValue TField::valueAt(int row) const {
  // A field without a query, row -1 of an empty query and a row past the end all read as null
  // instead of failing.
  if (!owner_ || row < 0 || row >= owner_->recordCount()) return {};
  if (lookup_) {
    // The lookup query is held weakly: once its owners release it, the column reads null. While it
    // lives it must be open, because close clears its fields and fieldByName then throws.
    auto ds = lookup_->dataSet.lock();
    if (!ds) return {};
    auto keys = fieldList(lookup_->keyFields), lkeys = fieldList(lookup_->lookupKeyFields);
    if (keys.empty() || keys.size() != lkeys.size()) return {};
    std::vector<DbValue> mine;
    for (auto& k : keys) mine.push_back(owner_->fieldByName(k).valueAt(row));
    const TField& result = ds->fieldByName(lookup_->resultField);
    // The first row whose key pairs all match wins. Rows are passed by number, so a grid can read
    // any row without moving either cursor.
    for (int r = 0; r < ds->recordCount(); ++r) {
      bool match = true;
      for (size_t i = 0; i < lkeys.size() && match; ++i)
        match = sameValue(mine[i], ds->fieldByName(lkeys[i]).valueAt(r));
      if (match) return result.valueAt(r);
    }
    return {};
  }
  // coluna_ is a cell index only for fields that are not lookups; in a lookup it holds the display
  // position.
  return owner_->rows_[row][coluna_];
}

DbValue TField::value() const { return owner_ ? valueAt(owner_->cursor_) : DbValue{}; }

std::string TField::asString() const { return valueAsString(value(), def_.tipo); }

std::string TField::displayTextOf(const DbValue& v) const {
  // Qualified because the member isNull(), which tests the current row, hides the free function.
  if (persistence::isNull(v)) return "";
  if (!def_.displayFormat.empty()) {
    if (isFloatType(def_.tipo)) return FormatFloat(def_.displayFormat, valueAsFloat(v));
    if (isDateTimeType(def_.tipo)) return FormatDateTime(def_.displayFormat, valueAsFloat(v));
  }
  return valueAsString(v, def_.tipo);
}

std::string TField::displayText() const { return displayTextOf(value()); }

void TField::setValue(DbValue v) {
  // Checked before the row, so writing a result column throws even on an empty query, while a
  // calculated field without a current row ignores the write.
  if (!calc_) throw EDatabaseError("Field '" + def_.nome + "' cannot be modified");
  if (!owner_ || owner_->cursor_ < 0 || owner_->cursor_ >= owner_->recordCount()) return;
  owner_->rows_[owner_->cursor_][coluna_] = std::move(v);
}

// ---- TQuery ----

std::shared_ptr<TQuery> TQuery::criar(std::weak_ptr<TDaoFiredac> dao) {
  // The constructor is private, so std::make_shared cannot call it. Shared ownership is needed
  // because setMasterLink uses weak_from_this.
  return std::shared_ptr<TQuery>(new TQuery(std::move(dao)));
}

const std::vector<TFieldDef>& TQuery::fieldDefs() const {
  static const std::vector<TFieldDef> none;
  return fieldDefs_ ? *fieldDefs_ : none;
}

// The old parameter values go with the old statement, so setParam has to come after this call.
void TQuery::setSql(std::string_view text) {
  close();
  comando_ = TSqlComando::deTexto(text);
}

void TQuery::setParam(std::string_view name, TParamValue value) {
  auto& names = comando_.nomesParametros();
  // There is no break after a hit: a name used twice in the statement gets the value in both
  // places. An unknown name changes nothing.
  for (size_t i = 0; i < names.size(); ++i)
    if (equalsIgnoreCase(names[i], name)) comando_.parametros()[i] = value;
}

void TQuery::open() {
  if (active_) return;
  auto dao = dao_.lock();
  if (!dao) throw EDatabaseError(kDaoNaoInicializado);
  // Parameters are matched by the master's field names: master field ID fills :ID. A missing field
  // or a master without a row gives null.
  if (auto master = master_.lock()) {
    for (size_t i = 0; i < masterFields_.size(); ++i) {
      const TField* mf = master->findField(masterFields_[i]);
      DbValue v = mf ? mf->value() : DbValue{};
      setParam(masterFields_[i], TParamValue{mf ? mf->dataType() : TFieldType::ftUnknown, v, false});
    }
  }
  carregar(dao->executar(comando_));
}

// Statement, definitions and links survive, so open can run again. Pointers and references to
// fields taken earlier are no longer valid.
void TQuery::close() {
  active_ = false;
  rows_.clear();
  fields_.clear();
  cursor_ = -1;
  eof_ = bof_ = true;
}

void TQuery::carregar(TResultadoSQL result) {
  close();
  // A missing column throws here, which leaves the query closed and without rows.
  buildFields(result.colunas);
  rows_ = std::move(result.linhas);
  // Adds one cell per calculated field, in the order buildFields numbers them: with 3 result
  // columns and 2 calculated fields, cells 3 and 4.
  if (!calcDefs_.empty())
    for (auto& row : rows_)
      for (const auto& c : calcDefs_) {
        if (isIntegerType(c.tipo))
          row.emplace_back(0LL);
        else
          row.emplace_back();
      }
  active_ = true;
  // Needs the fields for their column indexes, and must precede the cursor, since it may remove
  // row 0 or every row.
  applyMasterFilter();
  cursor_ = rows_.empty() ? -1 : 0;
  eof_ = bof_ = true;
  if (!rows_.empty()) eof_ = false;
  // Last, because the details read this query's fields and current row while they reopen.
  moved();
}

void TQuery::buildFields(const std::vector<TColunaResultado>& cols) {
  std::vector<TField> fields;
  fields.reserve((fieldDefs_ && !fieldDefs_->empty() ? fieldDefs_->size() : cols.size()) + calcDefs_.size() +
                 lookupDefs_.size());
  auto columnOf = [&](std::string_view name) {
    for (size_t i = 0; i < cols.size(); ++i)
      if (equalsIgnoreCase(cols[i].nome, name)) return static_cast<int>(i);
    return -1;
  };
  if (!fieldDefs_ || fieldDefs_->empty()) {
    std::vector<std::string> used;
    auto taken = [&](const std::string& n) {
      return std::any_of(used.begin(), used.end(), [&](auto& u) { return equalsIgnoreCase(u, n); });
    };
    for (size_t i = 0; i < cols.size(); ++i) {
      std::string name = cols[i].nome;
      // Makes repeated names unique without regard to case: three columns ID become ID, ID_1 and
      // ID_2.
      for (int k = 1; taken(name); ++k) name = cols[i].nome + "_" + std::to_string(k);
      used.push_back(name);
      TField f;
      f.def_ = {name, cols[i].tipo, cols[i].size, "", "", true};
      f.coluna_ = static_cast<int>(i);
      fields.push_back(std::move(f));
    }
  } else {
    for (const auto& def : *fieldDefs_) {
      int col = columnOf(def.nome);
      if (col < 0) throw EDatabaseError("Field '" + def.nome + "' not found");
      TField f;
      f.def_ = def;
      f.coluna_ = col;
      fields.push_back(std::move(f));
    }
  }
  for (size_t k = 0; k < calcDefs_.size(); ++k) {
    TField f;
    f.def_ = calcDefs_[k];
    f.coluna_ = static_cast<int>(cols.size() + k);
    f.calc_ = true;
    fields.push_back(std::move(f));
  }
  for (const auto& l : lookupDefs_) {
    // Positions are clamped to the list as it stands, earlier lookups included: with 4 fields,
    // position 9 appends and -1 goes first.
    size_t pos = std::min<size_t>(static_cast<size_t>(std::max(l.coluna_, 0)), fields.size());
    fields.insert(fields.begin() + static_cast<std::ptrdiff_t>(pos), l);
  }
  // The stored definitions have no owner, so it is set on the finished list, covering the copied
  // lookups too.
  for (auto& f : fields) f.owner_ = this;
  fields_ = std::move(fields);
}

void TQuery::applyMasterFilter() {
  auto master = master_.lock();
  if (!master) return;
  std::vector<DbValue> want;
  for (auto& mf : masterFields_) {
    const TField* f = master->findField(mf);
    want.push_back(f ? f->value() : DbValue{});
  }
  std::vector<int> cols;
  for (auto& df : detailFields_) {
    const TField* f = findField(df);
    if (!f || f->isLookup()) throw EDatabaseError("Field '" + df + "' not found");
    cols.push_back(f->coluna_);
  }
  // A null master value matches no row, so a master without a current row leaves a linked detail
  // empty. If the lists differ in length, the surplus names are not compared.
  std::erase_if(rows_, [&](const std::vector<DbValue>& row) {
    for (size_t i = 0; i < cols.size() && i < want.size(); ++i)
      if (!sameValue(row[cols[i]], want[i])) return true;
    return false;
  });
}

void TQuery::moved() {
  std::erase_if(details_, [](auto& w) { return w.expired(); });
  // Works on a copy, so a change to details_ during a reopen cannot upset the loop. Links must not
  // form a circle, as each reopened detail calls its own moved.
  for (auto& w : std::vector<std::weak_ptr<TQuery>>(details_)) {
    if (auto d = w.lock()) {
      // open returns at once on an active query, so it must be closed first.
      d->close();
      d->open();
    }
  }
}

void TQuery::first() { moveTo(0); }
void TQuery::last() { moveTo(recordCount() - 1); }

void TQuery::next() {
  // On the last row the cursor stays and only eof_ changes: with 3 rows, the third next() sets it
  // while the cursor remains at 2.
  if (cursor_ + 1 >= recordCount()) {
    eof_ = true;
    return;
  }
  moveTo(cursor_ + 1);
}

void TQuery::prior() {
  if (cursor_ <= 0) {
    bof_ = true;
    return;
  }
  moveTo(cursor_ - 1);
}

void TQuery::moveTo(int row) {
  if (rows_.empty()) return;
  cursor_ = std::clamp(row, 0, recordCount() - 1);
  eof_ = false;
  bof_ = cursor_ == 0;
  moved();
}

TField* TQuery::findField(std::string_view name) {
  for (auto& f : fields_)
    if (equalsIgnoreCase(f.fieldName(), name)) return &f;
  return nullptr;
}

const TField* TQuery::findField(std::string_view name) const { return const_cast<TQuery*>(this)->findField(name); }

TField& TQuery::fieldByName(std::string_view name) {
  if (TField* f = findField(name)) return *f;
  throw EDatabaseError("Field '" + std::string(name) + "' not found");
}

const TField& TQuery::fieldByName(std::string_view name) const { return const_cast<TQuery*>(this)->fieldByName(name); }

std::string TQuery::displayTextAt(int row, int field) const {
  // A bad field index throws std::out_of_range, while a bad row gives an empty text.
  const TField& f = fields_.at(field);
  return f.displayTextOf(f.valueAt(row));
}

void TQuery::setMasterLink(const std::shared_ptr<TQuery>& master, std::string masterFields, std::string detailFields) {
  masterFields_ = fieldList(masterFields);
  detailFields_ = fieldList(detailFields);
  master_ = master;
  // The master keeps only a weak reference, which moved discards once this query is gone. Nothing
  // is opened here; the link acts at the next open or master move.
  if (master) master->details_.push_back(weak_from_this());
}

void TQuery::addLookupField(TFieldDef def, std::string keyFields, const std::shared_ptr<TQuery>& lookupDataSet,
                            std::string lookupKeyFields, std::string resultField, int position) {
  TField f;
  f.def_ = std::move(def);
  // Borrowed to carry the display position until buildFields inserts the field at the next open.
  f.coluna_ = position;
  f.lookup_ = TField::Lookup{std::move(keyFields), lookupDataSet, std::move(lookupKeyFields), std::move(resultField)};
  lookupDefs_.push_back(std::move(f));
}

void TQuery::addInternalCalcField(TFieldDef def) { calcDefs_.push_back(std::move(def)); }

}  // namespace talvora::persistence
