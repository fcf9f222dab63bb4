/*
 * Writes small municipality files, one per state, into a temporary directory and checks the
 * readers that turn a code into a name and a name into a code. Both readers take the state
 * abbreviation and the directory, and the file they use carries the state's numeric code in its
 * name. A missing file or line gives an empty name or code 0, whereas a line found by name whose
 * code is malformed raises an exception.
 */
#include "fiscal/common/municipios_ibge.h"

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "tests/support/temp_dir.h"

namespace talvora::fiscal {
namespace {

class MunicipiosIBGE : public ::testing::Test {
 protected:
  void SetUp() override {
    pasta.write("MunIBGE-UF35.txt",
                "3550308 SAO PAULO\r\n"
                "3509502 CAMPINAS\r\n"
                "3548708 SAO PAULO DE OLIVENCA\r\n"
                "3547809 SANTO ANDRE\r\n");
    // A file in Windows-1252 with an accented name.
    pasta.write("MunIBGE-UF33.txt", "3304557 Niter\xF3i\n3300100 ANGRA DOS REIS\n");
    // The name can be found but its code is not a number, so the search by name raises
    // EConvertError, while the search for code 3106200 simply finds no line.
    pasta.write("MunIBGE-UF31.txt", "31ABCDE BELO HORIZONTE\n");
  }
  testing::TempDir pasta;
  std::string dir() const { return pasta.path().string(); }
};

TEST_F(MunicipiosIBGE, NameFromCode) {
  EXPECT_EQ(LerNomeMunicipioIBGE("SP", 3550308, dir()), "SAO PAULO");
  EXPECT_EQ(LerNomeMunicipioIBGE("SP", 3509502, dir()), "CAMPINAS");
  EXPECT_EQ(LerNomeMunicipioIBGE("RJ", 3304557, dir()), "Niterói");
  EXPECT_EQ(LerNomeMunicipioIBGE("SP", 1234567, dir()), "");
  EXPECT_EQ(LerNomeMunicipioIBGE("MG", 3106200, dir()), "");  // no such line
  EXPECT_EQ(LerNomeMunicipioIBGE("AC", 1200401, dir()), "");  // no such file
}

TEST_F(MunicipiosIBGE, CodeFromName) {
  // This text also begins SAO PAULO DE OLIVENCA, so 3550308 is right only because the earlier line
  // wins.
  EXPECT_EQ(LerCodigoMunicipioIBGE("São Paulo", "SP", dir()), 3550308);
  EXPECT_EQ(LerCodigoMunicipioIBGE("santo andré", "SP", dir()), 3547809);
  EXPECT_EQ(LerCodigoMunicipioIBGE("NITEROI", "RJ", dir()), 3304557);
  // Only the start of the name is compared.
  EXPECT_EQ(LerCodigoMunicipioIBGE("CAMP", "SP", dir()), 3509502);
  EXPECT_EQ(LerCodigoMunicipioIBGE("PAULO", "SP", dir()), 0);
  EXPECT_EQ(LerCodigoMunicipioIBGE("", "SP", dir()), 0);
  EXPECT_EQ(LerCodigoMunicipioIBGE("RIO BRANCO", "AC", dir()), 0);  // no such file
  EXPECT_THROW(LerCodigoMunicipioIBGE("BELO HORIZONTE", "MG", dir()), EConvertError);
}

TEST_F(MunicipiosIBGE, FileName) {
  EXPECT_EQ(ArquivoMunicipiosIBGE("SP", "/dados"), "/dados/MunIBGE-UF35.txt");
  EXPECT_EQ(ArquivoMunicipiosIBGE("EX", "/dados/"), "/dados/MunIBGE-UF0.txt");
  EXPECT_TRUE(ArquivoMunicipiosIBGE("SP", "").ends_with("/MunIBGE/MunIBGE-UF35.txt"));
}

}  // namespace
}  // namespace talvora::fiscal
