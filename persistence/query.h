// A query with its whole result in memory: the columns as fields (name, type,
// label, size, display format, visibility) and a cursor over the rows. It keeps
// its statement, so it can be opened again, follow a master query's current
// row, or show a column looked up in another query. It knows nothing of Qt; a
// table model reads it through recordCount, fieldCount, field and valueAt.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "persistence/sql_comando.h"
#include "persistence/sql_connection.h"
#include "persistence/value.h"

namespace talvora::persistence {

class TQuery;
class TDaoFiredac;

// How a field is to be shaped when the query opens.
struct TFieldDef {
  std::string nome;
  TFieldType tipo = TFieldType::ftUnknown;
  int size = 0;
  std::string label;  // empty: the field name
  std::string displayFormat;
  bool visible = true;
};

class TField {
 public:
  const std::string& fieldName() const { return def_.nome; }
  TFieldType dataType() const { return def_.tipo; }
  int size() const { return def_.size; }
  const std::string& displayLabel() const { return def_.label.empty() ? def_.nome : def_.label; }
  void setDisplayLabel(std::string label) { def_.label = std::move(label); }
  const std::string& displayFormat() const { return def_.displayFormat; }
  void setDisplayFormat(std::string format) { def_.displayFormat = std::move(format); }
  bool visible() const { return def_.visible; }
  void setVisible(bool v) { def_.visible = v; }
  bool isLookup() const { return lookup_.has_value(); }
  bool isInternalCalc() const { return calc_; }

  // The value in the current row (null when there is none).
  DbValue value() const;
  bool isNull() const { return persistence::isNull(value()); }
  std::string asString() const;
  long long asLargeInt() const { return valueAsInteger(value()); }
  int asInteger() const { return static_cast<int>(asLargeInt()); }
  double asFloat() const { return valueAsFloat(value()); }
  TDateTime asDateTime() const { return valueAsFloat(value()); }
  // The text a grid shows: floats and dates through the display format.
  std::string displayText() const;
  // Writes the current row's value of an internally calculated field; any
  // other field is read-only.
  void setValue(DbValue v);
  void setAsInteger(int v) { setValue(static_cast<long long>(v)); }

 private:
  friend class TQuery;
  struct Lookup {
    std::string keyFields;
    std::weak_ptr<TQuery> dataSet;
    std::string lookupKeyFields;
    std::string resultField;
  };
  DbValue valueAt(int row) const;
  std::string displayTextOf(const DbValue& v) const;

  TQuery* owner_ = nullptr;
  int coluna_ = -1;
  TFieldDef def_;
  std::optional<Lookup> lookup_;
  bool calc_ = false;
};

class TQuery : public std::enable_shared_from_this<TQuery> {
 public:
  // Queries that reopen need the data-access object they came from.
  static std::shared_ptr<TQuery> criar(std::weak_ptr<TDaoFiredac> dao = {});
  TQuery(const TQuery&) = delete;
  TQuery& operator=(const TQuery&) = delete;

  // The statement; ":NAME" in the text are parameters (setParam).
  void setSql(std::string_view text);
  void setComando(TSqlComando comando) { comando_ = std::move(comando); }
  const TSqlComando& comando() const { return comando_; }
  std::string sql() const { return comando_.texto(); }
  void setParam(std::string_view name, TParamValue value);

  // Persistent fields: when set, opening defines exactly these fields, in this
  // order, and a field the result lacks makes the open fail.
  void setFieldDefs(std::vector<TFieldDef> defs) {
    fieldDefs_ = std::make_shared<const std::vector<TFieldDef>>(std::move(defs));
  }
  // Definitions shared by every search of one entity class.
  void setFieldDefs(std::shared_ptr<const std::vector<TFieldDef>> defs) { fieldDefs_ = std::move(defs); }
  const std::vector<TFieldDef>& fieldDefs() const;

  void open();
  void close();
  bool active() const { return active_; }
  // Takes a result that the data-access object ran; the cursor goes to the first row.
  void carregar(TResultadoSQL result);

  int recordCount() const { return static_cast<int>(rows_.size()); }
  bool isEmpty() const { return rows_.empty(); }
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  int row() const { return cursor_; }  // 0-based; -1 when empty
  void first();
  void next();
  void prior();
  void last();
  void moveTo(int row);

  int fieldCount() const { return static_cast<int>(fields_.size()); }
  TField& field(int i) { return fields_.at(i); }
  const TField& field(int i) const { return fields_.at(i); }
  TField* findField(std::string_view name);
  const TField* findField(std::string_view name) const;
  // Raises EDatabaseError "Field 'X' not found" for a name the query lacks.
  TField& fieldByName(std::string_view name);
  const TField& fieldByName(std::string_view name) const;

  DbValue valueAt(int row, int field) const { return fields_.at(field).valueAt(row); }
  std::string displayTextAt(int row, int field) const;

  // Makes this query follow `master`: on every move of the master's cursor it
  // opens again with the parameters named after the master's fields and keeps
  // the rows whose detail fields equal the master's (";"-separated lists).
  void setMasterLink(const std::shared_ptr<TQuery>& master, std::string masterFields, std::string detailFields);
  // A display column whose value is `resultField` of the row of `lookupDataSet`
  // whose `lookupKeyFields` equal this row's `keyFields`; it joins at `position`.
  void addLookupField(TFieldDef def, std::string keyFields, const std::shared_ptr<TQuery>& lookupDataSet,
                      std::string lookupKeyFields, std::string resultField, int position);
  // A field of the query's own, after the result's fields: every row starts
  // with 0 (integers) or null, a written value stays with its row until the
  // query opens again. Takes effect at the next open.
  void addInternalCalcField(TFieldDef def);

 private:
  explicit TQuery(std::weak_ptr<TDaoFiredac> dao) : dao_(std::move(dao)) {}
  void buildFields(const std::vector<TColunaResultado>& cols);
  void applyMasterFilter();
  void moved();
  friend class TField;

  std::weak_ptr<TDaoFiredac> dao_;
  TSqlComando comando_;
  std::shared_ptr<const std::vector<TFieldDef>> fieldDefs_;
  std::vector<TField> fields_;
  std::vector<TField> lookupDefs_;
  std::vector<TFieldDef> calcDefs_;
  std::vector<std::vector<DbValue>> rows_;
  int cursor_ = -1;
  bool eof_ = true;
  bool bof_ = true;
  bool active_ = false;

  std::weak_ptr<TQuery> master_;
  std::vector<std::string> masterFields_;
  std::vector<std::string> detailFields_;
  std::vector<std::weak_ptr<TQuery>> details_;
};

}  // namespace talvora::persistence
