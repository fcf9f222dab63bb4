/*
 * Builds the fixed-point count of ten-thousandths from doubles and decimal text, writes it back as
 * text and multiplies two such counts. Ties round differently by path: doubles and products go to
 * the even neighbour, while parsed and formatted text goes away from zero. A value out of range
 * raises an error when it comes from a double and gives false when it comes from text.
 */
#include "platform/currency.h"

#include <charconv>
#include <cmath>

#include "platform/errors.h"

namespace talvora {

namespace {

int64_t paraDezMilesimos(double v) {
  // nearbyint follows the current floating-point rounding mode, which by default sends ties to
  // even.
  const double r = std::nearbyint(v * 10000.0);
  // 2^63 as a double; a count at or beyond it (or not a number at all) has no
  // 64-bit form, and converting it anyway is undefined.
  constexpr double kLimite = 9223372036854775808.0;
  // Written as a negated range test so that NaN, which fails every comparison, is refused too. The
  // lower bound is included because -2^63 does fit.
  if (!(r >= -kLimite && r < kLimite)) {
    char texto[32];
    const auto fim = std::to_chars(texto, texto + sizeof texto, v).ptr;
    throw EConvertError("Could not convert " + std::string(texto, fim) + " to currency");
  }
  return static_cast<int64_t>(r);
}

}  // namespace

Currency::Currency(double v) : raw_(paraDezMilesimos(v)) {}

bool Currency::tryParse(std::string_view text, Currency& out) {
  size_t i = 0, e = text.size();
  while (i < e && text[i] == ' ') ++i;
  while (e > i && text[e - 1] == ' ') --e;
  if (i == e) return false;
  bool neg = false;
  if (text[i] == '-' || text[i] == '+') neg = text[i++] == '-';
  __int128 whole = 0;
  int64_t frac = 0;
  int fracDigits = 0;
  bool digits = false, point = false, roundUp = false;
  for (; i < e; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      if (!point) {
        whole = whole * 10 + (c - '0');
        // Checking after each digit keeps `whole` small, so a very long run of digits cannot
        // overflow even the 128-bit value.
        if (whole > INT64_MAX / 10000) return false;
      } else if (fracDigits < 4) {
        frac = frac * 10 + (c - '0');
        ++fracDigits;
      } else if (fracDigits == 4) {
        roundUp = c >= '5';  // the fifth decimal decides, halves away from zero
        ++fracDigits;
      }
    } else if ((c == '.' || c == ',') && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (!digits) return false;
  // Scales short decimals to ten-thousandths: "12.3" has frac 3, which becomes 3000, giving raw
  // 123000.
  while (fracDigits < 4) {
    frac *= 10;
    ++fracDigits;
  }
  // Just under the limit the decimals and their rounding may still carry past it.
  __int128 raw = whole * 10000 + frac + (roundUp ? 1 : 0);
  if (neg) raw = -raw;
  if (raw > INT64_MAX || raw < INT64_MIN) return false;
  out = fromRaw(static_cast<int64_t>(raw));
  return true;
}

std::string Currency::format(int decimals, char separator) const {
  if (decimals < 0) decimals = 0;
  if (decimals > 4) decimals = 4;
  static const int64_t pow10[] = {1, 10, 100, 1000, 10000};
  const int64_t unit = pow10[4 - decimals];
  const bool neg = raw_ < 0;
  // Adding 1 before negating avoids overflow for the lowest 64-bit value, whose magnitude has no
  // signed form.
  uint64_t mag = neg ? static_cast<uint64_t>(-(raw_ + 1)) + 1 : static_cast<uint64_t>(raw_);
  uint64_t q = mag / unit, r = mag % unit;
  // 1.005 with two decimals is raw 10050 and unit 100: q is 100 and r is 50, so q becomes 101 and
  // the text "1.01".
  if (r * 2 >= static_cast<uint64_t>(unit) && unit > 1) ++q;
  const uint64_t whole = q / pow10[decimals];
  const uint64_t frac = q % pow10[decimals];
  std::string s = std::to_string(whole);
  if (decimals > 0) {
    std::string f = std::to_string(frac);
    s += separator + std::string(decimals - f.size(), '0') + f;
  }
  // A negative value that rounds to zero loses its sign: -0.004 with two decimals gives "0.00".
  return (neg && q != 0) ? "-" + s : s;
}

std::string Currency::toString() const {
  std::string s = format(4);
  while (s.back() == '0') s.pop_back();
  // The point stopped the removal of zeros, so "10.0000" is "10." here and ends as "10".
  if (s.back() == '.') s.pop_back();
  return s;
}

Currency operator*(Currency a, Currency b) {
  __int128 p = static_cast<__int128>(a.raw_) * b.raw_;
  // Divide by 10000 with halves to even.
  __int128 q = p / 10000, r = p % 10000;
  // The remainder takes the sign of the product, so negative results step down and positive ones
  // up. Raw 1 times 5000 ties at 0, which is even and stays; 3 times 5000 ties at 1 and becomes 2.
  if (r < 0) {
    r = -r;
    if (r > 5000 || (r == 5000 && (q & 1))) --q;
  } else if (r > 5000 || (r == 5000 && (q & 1))) {
    ++q;
  }
  return Currency::fromRaw(static_cast<int64_t>(q));
}

}  // namespace talvora
