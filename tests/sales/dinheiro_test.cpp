// Money in whole cents: a tie goes to the even cent, decided on the decimal
// value the amount stands for, whatever its binary expansion.
#include <gtest/gtest.h>

#include "sales/dinheiro.h"

namespace talvora::sales::teste {
namespace {

struct CasoCentavos {
  double valor;
  double esperado;
};

TEST(Dinheiro, EmCentavosLevaOEmpateAoCentavoPar) {
  const CasoCentavos casos[] = {
      {10.125, 10.12},   // exact in binary: a true tie, 2 is even
      {10.135, 10.14},   // held a little below the tie, still a tie to 4
      {2.675, 2.68},     // held as 2.67499999...: a tie, 8 is even
      {2.665, 2.66},     // held as 2.66500000...01: a tie, 6 is even
      {1.005, 1.00},     // 0 is even
      {1.015, 1.02},     // 2 is even
      {0.125, 0.12},     // what 10.125 less 10.00 leaves due
      {0.005, 0.00},     // half a cent goes to zero
      {0.015, 0.02},
      {0.0051, 0.01},    // past the half
      {0.0049, 0.00},
      {-2.325, -2.32},   // signs keep their magnitude's rule
      {-0.005, 0.00},
      {9.995, 10.00},    // the carry runs through every digit
      {999.995, 1000.00},
      {0.1 + 0.2, 0.30}, // a sum's binary remainder is dropped
      {3.0149999999999997, 3.02},  // 1.005 x 3 as the machine multiplies it
      {12345678.905, 12345678.90},
      {42.5, 42.50},
      {0, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.valor);
    EXPECT_EQ(emCentavos(c.valor), c.esperado);
  }
  // A line's value: 0.335 kg at 10.05 is 3.36675, past the half.
  EXPECT_EQ(valorDaLinha(0.335, 10.05), 3.37);
  // 1.5 at 0.75 is 1.125, a tie to 1.12; 0.5 at 4.25 is 2.125, to 2.12.
  EXPECT_EQ(valorDaLinha(1.5, 0.75), 1.12);
  EXPECT_EQ(valorDaLinha(0.5, 4.25), 2.12);
}

}  // namespace
}  // namespace talvora::sales::teste
