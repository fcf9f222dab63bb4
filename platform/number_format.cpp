/*
 * Converts doubles to decimal digits and back, and rounds on those digits rather than on the
 * binary value, except in RoundTo. For output, ToDecimal extracts the digits, RoundDecimal
 * shortens them, and FormatFloat lays them out by a pattern parsed into a Layout, while FloatToStr
 * writes them directly. For input, TryStrToFloat checks the comma form, rewrites it with a point
 * and hands it to DecimalTextToDouble.
 */
#include "platform/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/errors.h"

namespace talvora {

DecimalValue ToDecimal(double value, int precision) {
  DecimalValue d;
  // NaN and infinity come back with no digits, just like zero, so a caller that must tell them
  // apart has to test first, as FloatToStr does.
  if (value == 0 || !std::isfinite(value)) return d;
  d.negative = value < 0;
  // to_chars, unlike printf, writes "." whatever the process' locale (a
  // desktop in pt_BR would give "3,5e+00").
  char buf[64];
  // One significant digit stands before the point, hence precision - 1 after it.
  const auto fim = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, precision - 1).ptr;
  // buf: D.DDDDDDe[+-]XX
  std::string s(buf, fim);
  const size_t e = s.find('e');
  std::string mant = s.substr(0, e);
  int exp10 = std::atoi(s.c_str() + e + 1);
  for (char c : mant)
    if (c != '.') d.digits += c;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  // Scientific form has the point after the first digit, DecimalValue before it, hence the + 1:
  // 1234.5 is written 1.2345e+03 and becomes "12345" with exponent 4.
  d.exponent = exp10 + 1;
  if (d.digits.empty()) d.exponent = 0;
  return d;
}

void RoundDecimal(DecimalValue& d, int decimals) {
  if (d.digits.empty()) return;
  // How many leading digits survive. 1.005 is "1005" with exponent 1, so two decimals keep 3, and
  // the dropped '5' lifts "100" to "101". A negative count means the value is under a tenth of the
  // last place and cannot round up to it.
  const int keep = d.exponent + decimals;
  if (keep < 0) {
    d.digits.clear();
    d.exponent = 0;
    return;
  }
  if (keep >= static_cast<int>(d.digits.size())) return;
  const bool up = d.digits[keep] >= '5';
  d.digits.resize(keep);
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[i] == '9') {
      d.digits[i] = '0';
      --i;
    }
    if (i >= 0) {
      ++d.digits[i];
    } else {
      // The carry ran past the first digit, or no digit was kept: 9.99 to one decimal becomes
      // "100" with exponent 2, and 0.5 to none becomes "1" with exponent 1.
      d.digits.insert(d.digits.begin(), '1');
      ++d.exponent;
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.exponent = 0;
}

namespace {

// Splits at each ';' outside quotes. The quotes stay in the text because parseLayout still has to
// read them, and even an empty pattern yields one section, so secs[0] exists.
std::vector<std::string> sections(std::string_view p) {
  std::vector<std::string> out(1);
  char quote = 0;
  for (char c : p) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      out.emplace_back();
      continue;
    }
    out.back() += c;
  }
  return out;
}

struct Layout {
  std::string prefix, suffix;
  int intZeros = 0;
  int decZeros = 0;
  int decOptional = 0;
  bool thousands = false;
  bool hasPlaceholders = false;
};

bool isPlaceholder(char c) { return c == '0' || c == '#' || c == '.' || c == ','; }

Layout parseLayout(std::string_view sec) {
  Layout l;
  bool afterPoint = false, seenPlaceholder = false;
  char quote = 0;
  for (char c : sec) {
    if (quote) {
      if (c == quote) quote = 0;
      else (seenPlaceholder ? l.suffix : l.prefix) += c;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    // Once suffix text has begun, placeholder characters are literal too: the '.' in "0 un." is
    // printed as it stands.
    if (isPlaceholder(c) && !(seenPlaceholder && !l.suffix.empty())) {
      seenPlaceholder = true;
      l.hasPlaceholders = true;
      if (c == '.') {
        if (afterPoint) continue;
        afterPoint = true;
      } else if (c == ',') {
        if (!afterPoint) l.thousands = true;
      } else if (c == '0') {
        (afterPoint ? l.decZeros : l.intZeros)++;
        if (afterPoint) {
          l.decZeros += l.decOptional;  // a '0' after '#' makes the '#' before it fixed
          l.decOptional = 0;
        }
      } else if (afterPoint) {
        l.decOptional++;
      }
      continue;
    }
    (seenPlaceholder ? l.suffix : l.prefix) += c;
  }
  return l;
}

// Expects the sign to be dealt with by the caller, as it ignores d.negative. The integer part may
// be empty: 0.5 under "#.##" gives ",5".
std::string formatWith(const Layout& l, DecimalValue d) {
  RoundDecimal(d, l.decZeros + l.decOptional);
  std::string intPart, decPart;
  for (int i = 0; i < d.exponent; ++i) intPart += i < static_cast<int>(d.digits.size()) ? d.digits[i] : '0';
  for (int i = d.exponent; i < static_cast<int>(d.digits.size()); ++i) {
    if (i < 0) continue;
    decPart += d.digits[i];
  }
  // A negative exponent counts the zeros between the point and the first digit: "5" with exponent
  // -2 is 0.005, so the decimals become "005".
  if (d.exponent < 0) decPart.insert(0, -d.exponent, '0');
  while (static_cast<int>(decPart.size()) < l.decZeros) decPart += '0';
  while (static_cast<int>(decPart.size()) > l.decZeros && decPart.back() == '0') decPart.pop_back();
  while (static_cast<int>(intPart.size()) < l.intZeros) intPart.insert(0, 1, '0');
  if (l.thousands && intPart.size() > 3) {
    std::string grouped;
    int n = static_cast<int>(intPart.size());
    for (int i = 0; i < n; ++i) {
      grouped += intPart[i];
      // Grouping counts the digits still to come, so the groups align from the right: "1234567"
      // gives "1.234.567".
      int left = n - 1 - i;
      if (left > 0 && left % 3 == 0) grouped += '.';
    }
    intPart = grouped;
  }
  std::string out = l.prefix + intPart;
  if (!decPart.empty()) out += "," + decPart;
  return out + l.suffix;
}

}  // namespace

std::string FormatFloat(std::string_view pattern, double value) {
  std::vector<std::string> secs = sections(pattern);
  DecimalValue d = ToDecimal(value);
  Layout pos = parseLayout(secs[0]);
  // The zero section and the sign look at the value as it will be shown.
  DecimalValue shown = d;
  RoundDecimal(shown, pos.decZeros + pos.decOptional);
  // A value that rounds away to nothing is treated as zero and loses its sign: -0.001 under "0.00"
  // gives "0,00".
  if (shown.digits.empty()) {
    if (secs.size() >= 3 && !secs[2].empty()) return formatWith(parseLayout(secs[2]), DecimalValue{});
    return formatWith(pos, DecimalValue{});
  }
  if (d.negative) {
    // A negative section supplies its own sign marking. Without one the "-" goes before the
    // prefix: -5 under "R$ 0.00" gives "-R$ 5,00".
    d.negative = false;
    if (secs.size() >= 2 && !secs[1].empty()) return formatWith(parseLayout(secs[1]), d);
    return "-" + formatWith(pos, d);
  }
  return formatWith(pos, d);
}

std::string FloatToStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  DecimalValue d = ToDecimal(value);
  if (d.digits.empty()) return "0";
  std::string out = d.negative ? "-" : "";
  // Plain notation covers magnitudes from 0.00001 up to, but not including, 1E15; 0.000001 has
  // exponent -5 and gives "1E-6".
  if (d.exponent > 15 || d.exponent < -4) {
    out += d.digits[0];
    if (d.digits.size() > 1) out += "," + d.digits.substr(1);
    out += "E" + std::to_string(d.exponent - 1);
    return out;
  }
  if (d.exponent <= 0) {
    out += "0," + std::string(-d.exponent, '0') + d.digits;
    return out;
  }
  std::string digits = d.digits;
  if (static_cast<int>(digits.size()) <= d.exponent) {
    out += digits + std::string(d.exponent - digits.size(), '0');
  } else {
    out += digits.substr(0, d.exponent) + "," + digits.substr(d.exponent);
  }
  return out;
}

bool TryStrToFloat(std::string_view text, double& out) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  std::string s(text.substr(b, e - b));
  if (s.empty()) return false;
  std::string c;
  size_t i = 0;
  if (s[i] == '+' || s[i] == '-') c += s[i++];
  bool digits = false, comma = false;
  for (; i < s.size(); ++i) {
    char ch = s[i];
    if (ch >= '0' && ch <= '9') {
      c += ch;
      digits = true;
    } else if (ch == ',' && !comma) {
      c += '.';
      comma = true;
    } else {
      break;
    }
  }
  if (!digits) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    c += 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) c += s[i++];
    bool expDigits = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      c += s[i];
      expDigits = true;
    }
    if (!expDigits) return false;
  }
  // Anything left over refuses the text: "3.50" stops the scan at the point and fails here.
  if (i != s.size()) return false;
  return DecimalTextToDouble(c, out) && std::isfinite(out);
}

bool DecimalTextToDouble(std::string_view text, double& out) {
  // from_chars reads "." whatever the process' locale, where strtod would
  // stop at it under pt_BR; it takes no "+" sign.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [fim, erro] = std::from_chars(text.data(), text.data() + text.size(), out);
  return erro == std::errc() && fim == text.data() + text.size();
}

double StrToFloat(std::string_view text) {
  double v;
  if (!TryStrToFloat(text, v)) throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  return v;
}

double StrToFloatDef(std::string_view text, double def) {
  double v;
  return TryStrToFloat(text, v) ? v : def;
}

// Scales in binary and uses nearbyint, which follows the current rounding mode, halves to even by
// default: 0.125 at digit -2 becomes 12.5, then 12, giving 0.12, where RoundHalfUp gives 0.13.
double RoundTo(double value, int digit) {
  const double factor = std::pow(10.0, -digit);
  return std::nearbyint(value * factor) / factor;
}

double RoundHalfUp(double value, int digit) {
  DecimalValue d = ToDecimal(value);
  // `digit` is a power of ten and RoundDecimal wants places after the point, so the sign flips:
  // digit 1 turns 15 into 20.
  RoundDecimal(d, -digit);
  if (d.digits.empty()) return 0;
  return FromDecimal(d);
}

double FromDecimal(const DecimalValue& d) {
  if (d.digits.empty()) return 0;
  const std::string s = (d.negative ? "-0." : "0.") + d.digits + "e" + std::to_string(d.exponent);
  double v = 0;
  DecimalTextToDouble(s, v);
  return v;
}

}  // namespace talvora
