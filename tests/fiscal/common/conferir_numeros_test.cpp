/*
 * Runs accepted and refused document numbers through their checking functions, under a clock fixed
 * in June 2019 because years inside the numbers are judged against the current one. Each test gets
 * its own fixture, so the date moved in the last test affects no other.
 */
#include "fiscal/common/conferir_numeros.h"

#include <gtest/gtest.h>

#include "platform/datetime.h"

namespace talvora::fiscal {
namespace {

struct Caso {
  const char* numero;
  bool aceito;
};

class ConferirNumeros : public ::testing::Test {
 protected:
  FixedClock relogio{EncodeDateTime(2019, 6, 1, 12, 0, 0)};
};

TEST_F(ConferirNumeros, ImportDeclaration) {
  // Twelve digits starting with the year, which may be one off 2019 either way; separators are
  // refused here.
  const Caso casos[] = {
      {"190000000000", true},  {"180000000000", true},  {"200000000000", true},
      {"170000000000", false}, {"210000000000", false}, {"19000000000", false},
      {"19000000000A", false}, {"19.000000000", false}, {"", false},
  };
  for (const auto& c : casos) EXPECT_EQ(ConferirNumeroDI(c.numero), c.aceito) << c.numero;
}

TEST_F(ConferirNumeros, ImportDeclarationWithDigit) {
  // Separators are dropped here, and the year follows the leading digit. Changing just the last
  // digit is enough for refusal.
  const Caso casos[] = {
      {"21900000000", true},
      {"2/19/0000000-0", true},
      {"21900000001", false},
      {"31900000000", false},
      {"21700000002", false},
      {"219000000", false},
      {"", false},
  };
  for (const auto& c : casos) EXPECT_EQ(ConferirNumeroDIDV(c.numero), c.aceito) << c.numero;
}

TEST_F(ConferirNumeros, ExportRegistration) {
  const Caso casos[] = {
      {"190000000001", true},  {"190000000999", true}, {"190000000000", false},
      {"170000000001", false}, {"19000000001", false}, {"", false},
  };
  for (const auto& c : casos) EXPECT_EQ(ConferirNumeroRE(c.numero), c.aceito) << c.numero;
}

TEST_F(ConferirNumeros, Drawback) {
  // In the first row 1 x 9 + 9 x 8 = 81 leaves 4 by 11, and 11 - 4 = 7; a four-digit year keeps
  // that 7.
  const Caso casos[] = {
      {"190000007", true},  {"20190000007", true}, {"2019.0000007", true}, {"210000007", true},
      {"190000008", false}, {"220000000", false},  {"19000000", false},    {"", false},
  };
  for (const auto& c : casos) EXPECT_EQ(ConferirNumeroDrawback(c.numero), c.aceito) << c.numero;
}

TEST_F(ConferirNumeros, Recopi) {
  // The last two digits are both check digits; rows three and four spoil one each.
  const Caso casos[] = {
      {"00000000000000000109", true},  {"0000.0000.0000.0000.0109", true}, {"00000000000000000108", false},
      {"00000000000000000119", false}, {"0000000000000000010", false},
  };
  for (const auto& c : casos) EXPECT_EQ(ConferirNumeroRECOPI(c.numero), c.aceito) << c.numero;
  EXPECT_TRUE(ConferirCodigoNVE("qualquer"));
}

TEST_F(ConferirNumeros, YearWindowFollowsTheClock) {
  relogio.set(EncodeDate(2017, 3, 1));
  EXPECT_TRUE(ConferirNumeroDI("170000000000"));
  EXPECT_FALSE(ConferirNumeroDI("190000000000"));
}

}  // namespace
}  // namespace talvora::fiscal
