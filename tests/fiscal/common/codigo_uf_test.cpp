/*
 * Checks the mapping between state letters and numeric codes in both directions over paired
 * arrays, then the inputs where the directions do not mirror each other.
 */
#include "fiscal/common/codigo_uf.h"

#include <gtest/gtest.h>

namespace talvora::fiscal {
namespace {

TEST(CodigoUF, BothWays) {
  const char* ufs[] = {"AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO", "MA", "MT", "MS", "MG", "PA",
                       "PB", "PR", "PE", "PI", "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO"};
  const int codigos[] = {12, 27, 16, 13, 29, 23, 53, 32, 52, 21, 51, 50, 31, 15,
                         25, 41, 26, 22, 33, 24, 43, 11, 14, 42, 35, 28, 17};
  for (size_t i = 0; i < std::size(ufs); ++i) {
    EXPECT_EQ(UFToCodigoUF(ufs[i]), codigos[i]) << ufs[i];
    EXPECT_EQ(CodigoUFToUF(codigos[i]), ufs[i]) << codigos[i];
    EXPECT_TRUE(UFValida(ufs[i])) << ufs[i];
  }
  // 90 and 91 also read as DF, but DF is written only as 53.
  EXPECT_EQ(CodigoUFToUF(90), "DF");
  EXPECT_EQ(CodigoUFToUF(91), "DF");
  EXPECT_EQ(CodigoUFToUF(99), "");
  EXPECT_EQ(UFToCodigoUF("DF"), 53);
  // EX is valid yet has no code, so a result of 0 does not prove the letters invalid. Lookups are
  // case-sensitive.
  EXPECT_EQ(UFToCodigoUF("EX"), 0);
  EXPECT_EQ(UFToCodigoUF("sp"), 0);
  EXPECT_TRUE(UFValida("EX"));
  EXPECT_FALSE(UFValida("sp"));
  EXPECT_FALSE(UFValida(""));
  EXPECT_TRUE(CodigoUFValido(91));
  EXPECT_FALSE(CodigoUFValido(0));
}

}  // namespace
}  // namespace talvora::fiscal
