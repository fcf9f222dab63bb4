// The edges of the four-decimal range: texts and doubles just inside it convert
// exactly, anything beyond it is refused instead of wrapping around.
#include "platform/currency.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/errors.h"

namespace talvora {
namespace {

TEST(Currency, ParsesTextsUpToTheEdgesOfTheRange) {
  struct Caso {
    const char* texto;
    bool aceito;
    int64_t raw;
  };
  const Caso casos[] = {
      {"922337203685477.5807", true, INT64_MAX},
      {"-922337203685477.5808", true, INT64_MIN},
      {"922337203685477.58065", true, INT64_MAX},  // rounds down to the largest
      {"922337203685477.5808", false, 0},
      {"922337203685477.9999", false, 0},
      {"922337203685477.58075", false, 0},  // the rounding carries it beyond
      {"-922337203685477.5809", false, 0},
      {"922337203685478", false, 0},
      {"99999999999999999999999999999999", false, 0},
      {"000000000000000000000000000012.5", true, 125000},
      {"-0.00005", true, -1},
      {" 12,345 ", true, 123450},
      {"1.2.3", false, 0},
      {"-", false, 0},
      {"", false, 0},
  };
  for (const Caso& c : casos) {
    Currency valor = Currency::fromRaw(42);
    EXPECT_EQ(Currency::tryParse(c.texto, valor), c.aceito) << c.texto;
    EXPECT_EQ(valor.raw(), c.aceito ? c.raw : 42) << c.texto;
  }
}

TEST(Currency, DoublesBeyondTheRangeAreRefused) {
  // The largest double below 2^63 ten-thousandths converts; 2^63 itself does not.
  const double maior = std::nextafter(922337203685477.5808, 0.0);
  EXPECT_EQ(Currency(maior).raw(), static_cast<int64_t>(maior * 10000.0));
  EXPECT_EQ(Currency(-922337203685477.5808).raw(), INT64_MIN);
  EXPECT_EQ(Currency(-1e-5).raw(), 0);
  for (double fora : {922337203685477.5808, -922337203685478.0, 1e300, -1e300, std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
    EXPECT_THROW(Currency{fora}, EConvertError) << fora;
}

}  // namespace
}  // namespace talvora
