// Fixed point with four decimals (a 64-bit count of ten-thousandths), the type
// of money, quantities and rates in the fiscal document tree.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace talvora {

class Currency {
 public:
  constexpr Currency() = default;
  // From a double, halves to even on the ten-thousandth. Raises EConvertError
  // for a value beyond the range of the type, an infinity or NaN.
  Currency(double v);  // NOLINT: implicit on purpose, as the platform converts
  static constexpr Currency fromRaw(int64_t raw) {
    Currency c;
    c.raw_ = raw;
    return c;
  }
  // Exact decimal text: "12.34", "12,34", "-0.0005", blanks around allowed;
  // decimals beyond the fourth round half away from zero. False, leaving `out`
  // as it was, for any other text or a value beyond the range of the type.
  static bool tryParse(std::string_view text, Currency& out);

  constexpr int64_t raw() const { return raw_; }
  double toDouble() const { return static_cast<double>(raw_) / 10000.0; }
  explicit operator double() const { return toDouble(); }

  // Fixed decimals with the given separator and no grouping, halves away from
  // zero when fewer than four decimals are asked for: format(2) of 1.005 -> "1.01".
  std::string format(int decimals, char separator = '.') const;
  // Shortest text with '.' ("10", "10.5", "0.0001").
  std::string toString() const;

  Currency operator-() const { return fromRaw(-raw_); }
  Currency& operator+=(Currency o) {
    raw_ += o.raw_;
    return *this;
  }
  Currency& operator-=(Currency o) {
    raw_ -= o.raw_;
    return *this;
  }
  friend Currency operator+(Currency a, Currency b) { return fromRaw(a.raw_ + b.raw_); }
  friend Currency operator-(Currency a, Currency b) { return fromRaw(a.raw_ - b.raw_); }
  friend Currency operator*(Currency a, Currency b);
  friend double operator/(Currency a, Currency b) { return static_cast<double>(a.raw_) / static_cast<double>(b.raw_); }
  friend constexpr bool operator==(Currency a, Currency b) { return a.raw_ == b.raw_; }
  friend constexpr auto operator<=>(Currency a, Currency b) { return a.raw_ <=> b.raw_; }

 private:
  int64_t raw_ = 0;
};

}  // namespace talvora
