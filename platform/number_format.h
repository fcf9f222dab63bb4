// Numbers as the point of sale shows and reads them, under pt-BR settings
// (decimal comma, "." thousands), without the C or C++ locale.
#pragma once

#include <string>
#include <string_view>

namespace talvora {

// The platform's format patterns: '0' digit, '#' optional digit, '.' decimal
// point, ',' thousands grouping, "quoted" or other literal text before and after
// ("R$ #,##0.00"), and up to three ';' sections (positive;negative;zero).
// Halves round away from zero on the 15-digit decimal value, so 1.005 gives "1,01".
std::string FormatFloat(std::string_view pattern, double value);

// 15 significant digits, decimal comma, no trailing zeros, "1E20" style for large
// or tiny magnitudes.
std::string FloatToStr(double value);

// Reads "3,50", "-2", "1,5E3" (blanks around allowed). "3.50" is not a number
// under pt-BR settings.
bool TryStrToFloat(std::string_view text, double& out);
double StrToFloat(std::string_view text);  // raises EConvertError
double StrToFloatDef(std::string_view text, double def);

// Round to 10^digit (digit -2 is cents) with halves to even, as the platform's RoundTo.
double RoundTo(double value, int digit);
// Round to 10^digit with halves away from zero on the decimal value.
double RoundHalfUp(double value, int digit);

// The decimal digits of a double at 15 significant digits: digits without
// trailing zeros ("" for zero) and the position of the decimal point.
struct DecimalValue {
  bool negative = false;
  std::string digits;
  int exponent = 0;  // value = 0.d1d2d3... * 10^exponent
};
DecimalValue ToDecimal(double value, int precision = 15);
// Rounds to `decimals` places after the point, halves away from zero.
void RoundDecimal(DecimalValue& d, int decimals);
// The double a DecimalValue stands for.
double FromDecimal(const DecimalValue& d);
// Reads a number written with "." as the decimal point ("-3.5", "1e-2"),
// whatever the process' locale; the whole text must be the number.
bool DecimalTextToDouble(std::string_view text, double& out);

}  // namespace talvora
