/*
 * Checks how numbers become text and are read back in the Brazilian form, the two ways of
 * rounding, and Currency, which holds amounts as whole ten-thousandths. One test repeats a sample
 * of the conversions under a pt_BR locale, since C library calls that follow the locale would
 * change their decimal point there. FormatFloat and FloatToStr write a comma, while Currency
 * writes a point unless told otherwise.
 */
#include "platform/number_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "platform/currency.h"
#include "platform/errors.h"
#include "tests/support/temp_dir.h"

namespace talvora {
namespace {

struct FloatFormatCase {
  const char* pattern;
  double value;
  const char* expected;
};

TEST(FormatFloat, PatternsInUse) {
  // The double nearest 1.005 lies slightly below it, so rounding the binary value would give
  // "1,00"; the expected "1,01" needs the decimal digits first. A negative that rounds to zero
  // loses its sign, and sections after ";" serve negatives, then zero.
  const FloatFormatCase cases[] = {
      {"#,##0.00", 1234.5, "1.234,50"},
      {"R$ #,##0.00", 1234.5, "R$ 1.234,50"},
      {"R$ #,##0.00", -1234.5, "-R$ 1.234,50"},
      {"#,##0.00", 1234567.891, "1.234.567,89"},
      {",0.00", 1234.5, "1.234,50"},
      {"0.00", 0, "0,00"},
      {"0.00", 1.005, "1,01"},  // halves away from zero on the decimal value
      {"0.00", 2.675, "2,68"},
      {"0.00", -0.001, "0,00"},
      {"0.000", 3.5, "3,500"},
      {"###000", 7, "007"},
      {"###000", 12345, "12345"},
      {"########00000000", 4567, "00004567"},
      {"#,##0.###", 1.5, "1,5"},
      {"#,##0.###", 1, "1"},
      {"0", 2.5, "3"},
      {"#.##", 0.5, ",5"},
      {"0.00 'kg'", 1.25, "1,25 kg"},
      {"0.00;(0.00)", -3, "(3,00)"},
      {"0.00;-0.00;'zero'", 0, "zero"},
      {"#,##0.00", 999.995, "1.000,00"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.pattern, c.value), c.expected) << c.pattern << " " << c.value;
}

TEST(FloatToStr, FifteenDigitsAndDecimalComma) {
  // The sum 0.1 + 0.2 is 0.30000000000000004 as a double; cut to fifteen digits it reads "0,3".
  // Very large and very small values go to exponent form.
  const std::pair<double, const char*> cases[] = {
      {3.5, "3,5"},
      {0, "0"},
      {-2, "-2"},
      {0.1 + 0.2, "0,3"},
      {1234567.25, "1234567,25"},
      {1e20, "1E20"},
      {1.5e-7, "1,5E-7"},
      {0.0001, "0,0001"},
      {123456789012345678.0, "1,23456789012346E17"},
  };
  for (const auto& [v, s] : cases) EXPECT_EQ(FloatToStr(v), s) << v;
}

TEST(StrToFloat, ReadsPtBrTexts) {
  EXPECT_DOUBLE_EQ(StrToFloat("3,50"), 3.5);
  EXPECT_DOUBLE_EQ(StrToFloat(" -2 "), -2);
  EXPECT_DOUBLE_EQ(StrToFloat("1,5E3"), 1500);
  // A point is refused, not read as a decimal or thousands mark, and so is an exponent without
  // digits.
  for (const char* bad : {"", "3.50", "abc", "1,2,3", "1E", "--1"}) {
    double v;
    EXPECT_FALSE(TryStrToFloat(bad, v)) << bad;
  }
  EXPECT_THROW(StrToFloat("3.50"), EConvertError);
  EXPECT_DOUBLE_EQ(StrToFloatDef("x", 7), 7);
}

TEST(Rounding, HalvesToEvenAndAwayFromZero) {
  EXPECT_DOUBLE_EQ(RoundTo(2.5, 0), 2);
  EXPECT_DOUBLE_EQ(RoundTo(3.5, 0), 4);
  // The second argument is a power of ten, so -2 keeps two decimals. 10.125 is exact in binary, a
  // true tie: to even gives 10.12, away from zero 10.13.
  EXPECT_DOUBLE_EQ(RoundTo(10.125, -2), 10.12);
  EXPECT_DOUBLE_EQ(RoundHalfUp(10.125, -2), 10.13);
  EXPECT_DOUBLE_EQ(RoundHalfUp(-1.005, -2), -1.01);
}

// A desktop in Brazil runs under pt_BR, whose decimal point is ",": the
// program's numbers must read and write the same there as anywhere.
TEST(NumerosSobPtBr, LidosEEscritosComoEmQualquerLocale) {
  testing::TempDir pasta;
  const std::string gerar = "localedef -i pt_BR -f UTF-8 '" + (pasta / "pt_BR.UTF-8").string() + "' >/dev/null 2>&1";
  if (std::system(gerar.c_str()) != 0) GTEST_SKIP() << "localedef could not make pt_BR.UTF-8 (package locales)";
  // The locale was built in the test's own folder, so LOCPATH must point there before setlocale
  // looks for it.
  testing::ScopedEnv locpath("LOCPATH", pasta.path().string());
  if (!std::setlocale(LC_NUMERIC, "pt_BR.UTF-8")) GTEST_SKIP() << "pt_BR.UTF-8 not loaded";
  // Puts the "C" locale back even when the assertion below ends the test early; the tests that
  // follow would otherwise run with a decimal comma.
  struct Volta {
    ~Volta() { std::setlocale(LC_NUMERIC, "C"); }
  } volta;
  // Without a comma in force here, the checks below would pass without proving anything.
  ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");

  EXPECT_EQ(FormatFloat("R$ #,##0.00", 1234.5), "R$ 1.234,50");
  EXPECT_EQ(FloatToStr(3.5), "3,5");
  EXPECT_DOUBLE_EQ(StrToFloat("3,50"), 3.5);
  EXPECT_DOUBLE_EQ(StrToFloat("1,5E3"), 1500);
  EXPECT_DOUBLE_EQ(RoundHalfUp(10.125, -2), 10.13);
  EXPECT_DOUBLE_EQ(FromDecimal(ToDecimal(-2.675)), -2.675);
  double v = 0;
  ASSERT_TRUE(DecimalTextToDouble("+12.25", v));
  EXPECT_DOUBLE_EQ(v, 12.25);
  // This reader takes the point alone, even where the locale's own mark is the comma.
  EXPECT_FALSE(DecimalTextToDouble("12,25", v));
  EXPECT_EQ(Currency(10.5).toString(), "10.5");
}

TEST(Currency, FourDecimalsExact) {
  EXPECT_EQ(Currency(0.1).raw(), 1000);
  EXPECT_EQ(Currency(0.00005).raw(), 0);  // half to even
  EXPECT_EQ(Currency(1.23456).raw(), 12346);
  Currency a(0.1), b(0.2);
  // Added as whole numbers, 1000 + 2000 = 3000, so the equality holds where plain doubles would
  // miss it.
  EXPECT_EQ(a + b, Currency(0.3));
  EXPECT_EQ((Currency(2.5) * Currency(1.1)).format(2), "2.75");
  // The product carries eight decimals and is brought back to four: -25000 * 11000 / 10000 =
  // -27500.
  EXPECT_EQ((Currency(-2.5) * Currency(1.1)).raw(), -27500);
  EXPECT_EQ(Currency(10).format(2), "10.00");
  EXPECT_EQ(Currency(1.005).format(2), "1.01");
  EXPECT_EQ(Currency(-0.004).format(2), "0.00");
  EXPECT_EQ(Currency(18).format(4, ','), "18,0000");
  EXPECT_EQ(Currency(10.5).toString(), "10.5");
  Currency c;
  ASSERT_TRUE(Currency::tryParse(" 12,345 ", c));
  EXPECT_EQ(c.raw(), 123450);
  // Half a ten-thousandth in a text rounds away from zero, to -1, while the same half given as a
  // double above went to the even 0.
  ASSERT_TRUE(Currency::tryParse("-0.00005", c));
  EXPECT_EQ(c.raw(), -1);
  EXPECT_FALSE(Currency::tryParse("1.2.3", c));
  EXPECT_FALSE(Currency::tryParse("", c));
  EXPECT_LT(Currency(1), Currency(2));
}

}  // namespace
}  // namespace talvora
