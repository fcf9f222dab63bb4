// Values as they travel between entities, statements and result sets: null, an
// integer, a floating number (dates and times as the platform's day counts) or
// text (also the bytes of a blob). The field type says how to read them.
#pragma once

#include <string>
#include <variant>

#include "platform/datetime.h"

namespace talvora::persistence {

using DbValue = std::variant<std::monostate, long long, double, std::string>;

enum class TFieldType {
  ftUnknown,
  ftSmallint,
  ftInteger,
  ftLargeint,
  ftBoolean,
  ftFloat,
  ftBCD,  // fixed-point NUMERIC/DECIMAL, carried as a double
  ftString,
  ftWideString,
  ftDate,
  ftTime,
  ftTimeStamp,
  ftMemo,
  ftBlob,
};

bool isNull(const DbValue& v);
bool isIntegerType(TFieldType t);
bool isFloatType(TFieldType t);  // ftFloat and ftBCD
bool isTextType(TFieldType t);
bool isDateTimeType(TFieldType t);

// Conversions used by fields and by entity filling; null gives 0 or "".
long long valueAsInteger(const DbValue& v);
double valueAsFloat(const DbValue& v);
std::string valueAsString(const DbValue& v, TFieldType type);

// One parameter value. `literal` marks a value that stands where the SQL text
// shows a quoted literal (search conditions): drivers must compare it as text
// of any length, as they would the literal.
struct TParamValue {
  TFieldType tipo = TFieldType::ftUnknown;
  DbValue valor;
  bool literal = false;

  static TParamValue nulo() { return {}; }
  static TParamValue inteiro(long long v) { return {TFieldType::ftLargeint, v, false}; }
  static TParamValue real(double v) { return {TFieldType::ftFloat, v, false}; }
  static TParamValue texto(std::string v) { return {TFieldType::ftString, std::move(v), false}; }
  static TParamValue data(TDateTime v) { return {TFieldType::ftDate, v, false}; }
  static TParamValue hora(TDateTime v) { return {TFieldType::ftTime, v, false}; }
  static TParamValue dataHora(TDateTime v) { return {TFieldType::ftTimeStamp, v, false}; }
  bool operator==(const TParamValue&) const = default;
};

}  // namespace talvora::persistence
