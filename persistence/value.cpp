/*
 * Reads a DbValue as the kind the caller needs, whichever kind it holds, and sorts field types
 * into families. A null falls through every conversion to 0 or empty text, so callers that must
 * tell it from a real zero ask isNull first.
 */
#include "persistence/value.h"

#include <cmath>

#include "platform/number_format.h"
#include "platform/text.h"

namespace talvora::persistence {

bool isNull(const DbValue& v) { return std::holds_alternative<std::monostate>(v); }

bool isIntegerType(TFieldType t) {
  return t == TFieldType::ftSmallint || t == TFieldType::ftInteger || t == TFieldType::ftLargeint ||
         t == TFieldType::ftBoolean;
}
bool isFloatType(TFieldType t) { return t == TFieldType::ftFloat || t == TFieldType::ftBCD; }
bool isTextType(TFieldType t) {
  return t == TFieldType::ftString || t == TFieldType::ftWideString || t == TFieldType::ftMemo;
}
bool isDateTimeType(TFieldType t) {
  return t == TFieldType::ftDate || t == TFieldType::ftTime || t == TFieldType::ftTimeStamp;
}

long long valueAsInteger(const DbValue& v) {
  if (auto p = std::get_if<long long>(&v)) return *p;
  // Rounds to the nearest integer, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
  if (auto p = std::get_if<double>(&v)) return static_cast<long long>(std::llround(*p));
  if (auto p = std::get_if<std::string>(&v)) return strToInt(*p);
  return 0;
}

double valueAsFloat(const DbValue& v) {
  if (auto p = std::get_if<double>(&v)) return *p;
  if (auto p = std::get_if<long long>(&v)) return static_cast<double>(*p);
  if (auto p = std::get_if<std::string>(&v)) {
    double d = 0;
    // The text is tried as it stands first; only if that fails does "12.5" get a second try as
    // "12,5".
    if (TryStrToFloat(*p, d)) return d;
    // Numbers that come as text from a server are written with a point.
    if (TryStrToFloat(replaceAll(*p, ".", ","), d)) return d;
    return StrToFloat(*p);
  }
  return 0;
}

std::string valueAsString(const DbValue& v, TFieldType type) {
  if (auto p = std::get_if<std::string>(&v)) return *p;
  if (auto p = std::get_if<long long>(&v)) return std::to_string(*p);
  if (auto p = std::get_if<double>(&v)) {
    // The type matters only for a double, which may be a day count or a plain number; text and
    // integers have already returned.
    switch (type) {
      case TFieldType::ftDate: return DateToStr(*p);
      case TFieldType::ftTime: return TimeToStr(*p);
      case TFieldType::ftTimeStamp: return DateTimeToStr(*p);
      default: return FloatToStr(*p);
    }
  }
  return "";
}

}  // namespace talvora::persistence
