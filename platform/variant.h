// A value of one of a few kinds, as the platform's variants carry it: the field
// writer takes one and the field reader answers one, the field type saying how
// it is to be read. Dates travel as numbers (a TDateTime is a double).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/currency.h"

namespace talvora {

class Variant {
 public:
  enum class Kind { Empty, Text, Integer, Float, Money, Boolean };

  Variant() = default;
  Variant(std::string v) : kind_(Kind::Text), text_(std::move(v)) {}  // NOLINT: implicit on purpose
  Variant(std::string_view v) : kind_(Kind::Text), text_(v) {}        // NOLINT
  Variant(const char* v) : kind_(Kind::Text), text_(v ? v : "") {}    // NOLINT
  Variant(int v) : kind_(Kind::Integer), int_(v) {}                   // NOLINT
  Variant(long v) : kind_(Kind::Integer), int_(v) {}                  // NOLINT
  Variant(long long v) : kind_(Kind::Integer), int_(v) {}             // NOLINT
  Variant(unsigned v) : kind_(Kind::Integer), int_(v) {}              // NOLINT
  // Counts and sizes; values beyond the signed range are not expected.
  Variant(unsigned long v) : kind_(Kind::Integer), int_(static_cast<long long>(v)) {}       // NOLINT
  Variant(unsigned long long v) : kind_(Kind::Integer), int_(static_cast<long long>(v)) {}  // NOLINT
  Variant(double v) : kind_(Kind::Float), float_(v) {}                                      // NOLINT
  Variant(Currency v) : kind_(Kind::Money), money_(v) {}                                    // NOLINT
  Variant(bool v) : kind_(Kind::Boolean), int_(v ? 1 : 0) {}                                // NOLINT

  Kind kind() const { return kind_; }
  bool isEmpty() const { return kind_ == Kind::Empty; }

  // The text the platform shows for the value: numbers in pt-BR ("10,5"),
  // booleans as "True"/"False", an empty value as "".
  std::string toString() const;
  // False when a text is not a number (pt-BR for fractions) or a float is out of
  // range; fractions round to the nearest integer.
  bool tryToInt(long long& out) const;
  bool tryToDouble(double& out) const;
  // The conversions that fail raise EConvertError.
  long long toInt() const;
  double toDouble() const;
  Currency toCurrency() const;

 private:
  Kind kind_ = Kind::Empty;
  std::string text_;
  long long int_ = 0;
  double float_ = 0;
  Currency money_;
};

}  // namespace talvora
