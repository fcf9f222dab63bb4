/*
 * Checks conversions between the kinds of value a variant holds, and the reading of decimal text,
 * including what happens when the input does not convert.
 */
#include "platform/variant.h"

#include <gtest/gtest.h>

#include "platform/decimal_text.h"
#include "platform/errors.h"

namespace talvora {
namespace {

TEST(Variant, ConvertsBetweenKinds) {
  long long n = 0;
  EXPECT_TRUE(Variant(" 0042 ").tryToInt(n));
  EXPECT_EQ(n, 42);
  EXPECT_TRUE(Variant(2.5).tryToInt(n));
  EXPECT_EQ(n, 2);  // halves to even, as the platform rounds
  EXPECT_FALSE(Variant("4x").tryToInt(n));
  EXPECT_FALSE(Variant(1e300).tryToInt(n));
  EXPECT_THROW(Variant("abc").toDouble(), EConvertError);
  EXPECT_DOUBLE_EQ(Variant("3,5").toDouble(), 3.5);
  // A currency is stored as an integer count of ten-thousandths: 123456 is 12,3456 and 7 is 70000.
  EXPECT_EQ(Variant(Currency::fromRaw(123456)).toString(), "12,3456");
  EXPECT_EQ(Variant(7).toCurrency(), Currency::fromRaw(70000));
  EXPECT_EQ(Variant().toString(), "");
  EXPECT_EQ(Variant(true).toString(), "True");
  EXPECT_EQ(Variant(std::string("abc").size()).toInt(), 3);
}

TEST(DecimalText, PointOrCommaWithoutGrouping) {
  struct Caso {
    const char* texto;
    double valor;
  } casos[] = {{"10.50", 10.5}, {"10,50", 10.5}, {" -2 ", -2}, {"1.234,56", -1}, {"1.234.5", -1}, {"", -1}, {"x", -1}};
  // The second argument is returned for unreadable text, including numbers with grouping such as
  // 1.234,56.
  for (const Caso& c : casos) EXPECT_DOUBLE_EQ(TextoParaRealPadrao(c.texto, -1), c.valor) << c.texto;
}

}  // namespace
}  // namespace talvora
