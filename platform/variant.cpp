/*
 * Converts a tagged value to text, integer, double or Currency. kind_ tells which member holds the
 * value, with booleans sharing int_ with integers. The throwing conversions rest on the try
 * versions, whose general route is the double.
 */
#include "platform/variant.h"

#include <cmath>

#include "platform/errors.h"
#include "platform/number_format.h"
#include "platform/text.h"

namespace talvora {

std::string Variant::toString() const {
  switch (kind_) {
    case Kind::Empty: return "";
    case Kind::Text: return text_;
    case Kind::Integer: return std::to_string(int_);
    case Kind::Float: return FloatToStr(float_);
    case Kind::Money: return replaceAll(money_.toString(), ".", ",");
    case Kind::Boolean: return int_ ? "True" : "False";
  }
  return "";
}

bool Variant::tryToDouble(double& out) const {
  switch (kind_) {
    // An empty value counts as 0, so the numeric conversions do not raise for it.
    case Kind::Empty: out = 0; return true;
    case Kind::Text: return TryStrToFloat(text_, out);
    case Kind::Integer:
    case Kind::Boolean: out = static_cast<double>(int_); return true;
    case Kind::Float: out = float_; return true;
    case Kind::Money: out = money_.toDouble(); return true;
  }
  return false;
}

bool Variant::tryToInt(long long& out) const {
  // Read directly, because a double cannot hold every integer beyond 2^53.
  if (kind_ == Kind::Integer || kind_ == Kind::Boolean) {
    out = int_;
    return true;
  }
  if (kind_ == Kind::Text && tryStrToInt(text_, out)) return true;
  double d = 0;
  if (!tryToDouble(d)) return false;
  // In the default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
  d = std::nearbyint(d);
  // 2^63 is exact as a double; anything at or beyond it does not fit.
  if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) return false;
  out = static_cast<long long>(d);
  return true;
}

long long Variant::toInt() const {
  long long v = 0;
  if (!tryToInt(v)) throw EConvertError("Could not convert variant '" + toString() + "' to integer");
  return v;
}

double Variant::toDouble() const {
  double v = 0;
  if (!tryToDouble(v)) throw EConvertError("Could not convert variant '" + toString() + "' to double");
  return v;
}

Currency Variant::toCurrency() const {
  if (kind_ == Kind::Money) return money_;
  // Beyond this an integer has no exact four-decimal form.
  constexpr long long kMaximo = 922337203685477;
  // The raw form counts ten-thousandths, so 5 becomes 50000; within this limit the product still
  // fits 64 bits.
  if ((kind_ == Kind::Integer || kind_ == Kind::Boolean) && int_ <= kMaximo && int_ >= -kMaximo)
    return Currency::fromRaw(int_ * 10000);
  return Currency(toDouble());
}

}  // namespace talvora
