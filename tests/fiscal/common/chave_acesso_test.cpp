#include "fiscal/common/chave_acesso.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/common/modulo11.h"

namespace talvora::fiscal {
namespace {

// Hands out the given draws in order and restores the default source afterwards.
class SorteioFixo {
 public:
  explicit SorteioFixo(std::vector<long long> valores) : valores_(std::move(valores)) {
    SetGeradorAleatorio([this](long long limite) {
      limites.push_back(limite);
      return valores_.at(proximo_++);
    });
  }
  ~SorteioFixo() { SetGeradorAleatorio(nullptr); }
  std::vector<long long> limites;

 private:
  std::vector<long long> valores_;
  size_t proximo_ = 0;
};

const TDateTime kFevereiro2019 = EncodeDateTime(2019, 2, 15, 10, 30, 0);

TEST(ChaveAcesso, FromItsParts) {
  EXPECT_EQ(MontarChaveAcessoDFe(35, kFevereiro2019, "11.222.333/0001-81", 1, 456, 1, 12345678, 65),
            "35190211222333000181650010000004561123456785");
  // A CPF issuer is zero-filled to fourteen digits; a longer document is cut.
  EXPECT_EQ(MontarChaveAcessoDFe(35, kFevereiro2019, "111.444.777-35", 920, 1, 1, 1, 55).substr(6, 14),
            "00011144477735");
  EXPECT_EQ(MontarChaveAcessoDFe(35, kFevereiro2019, "112223330001819", 1, 1, 1, 1, 55).substr(6, 14),
            "11222333000181");
  EXPECT_EQ(MontarChaveAcessoDFe(35, kFevereiro2019, "", 1, 1, 1, 1, 55).substr(6, 14), "00000000000000");
}

TEST(ChaveAcesso, NumericCode) {
  EXPECT_EQ(MontarChaveAcessoDFe(35, kFevereiro2019, "11222333000181", 1, 456, 1, -2, 65).substr(35, 8), "00000000");
  try {
    MontarChaveAcessoDFe(35, kFevereiro2019, "11222333000181", 1, 456, 1, -3, 65);
    FAIL() << "no exception";
  } catch (const EOrvaDFeException& e) {
    EXPECT_STREQ(e.what(), "Código Numérico inválido, Chave não Gerada");
  }
  for (int cNF : {0, -1}) {
    SorteioFixo sorteio({0, 0, 42});  // a draw of 0 is drawn again
    const std::string chave = MontarChaveAcessoDFe(35, kFevereiro2019, "11222333000181", 1, 456, 1, cNF, 65);
    EXPECT_EQ(chave.substr(35, 8), "00000042") << cNF;
    EXPECT_EQ(sorteio.limites, (std::vector<long long>{99999998, 99999998, 99999998})) << cNF;
    EXPECT_EQ(chave.substr(43), std::to_string(DigitoModulo11(chave.substr(0, 43)))) << cNF;
  }
  // The default source never gives zeros either.
  const std::string chave = MontarChaveAcessoDFe(35, kFevereiro2019, "11222333000181", 1, 456, 1, 0, 65);
  EXPECT_NE(chave.substr(35, 8), "00000000");
  EXPECT_EQ(chave.size(), 44u);
}

// The codes the authorities refuse as guessable (cNF equal to the number,
// eight equal digits, the ascending runs) are never drawn.
TEST(ChaveAcesso, NumericCodeTheAuthoritiesAccept) {
  struct Caso {
    long long codigo;
    int numero;
    bool aceito;
  };
  const Caso casos[] = {
      {42, 456, true},        {456, 456, false},      {2, 2, false},         {0, 1, false},
      {99999999, 1, false},   {99999998, 1, true},    {-5, 1, false},        {11111111, 1, false},
      {12345678, 1, false},   {23456789, 1, false},   {90123456, 1, false},  {1234567, 1, false},
      {12345679, 1, true},    {1234568, 1, true},     {98765432, 1, true},   {88888889, 1, true},
  };
  for (const Caso& c : casos) EXPECT_EQ(CodigoNumericoAceito(c.codigo, c.numero), c.aceito) << c.codigo;
  {
    // Refused draws are drawn again: the number, a run, then a code that fits.
    SorteioFixo sorteio({7, 12345678, 0, 33333333, 70809010, 70809010});
    EXPECT_EQ(SortearCodigoNumerico(7), 70809010);
    EXPECT_EQ(MontarChaveAcessoDFe(35, kFevereiro2019, "11222333000181", 1, 7, 1, 0, 65).substr(35, 8), "70809010");
  }
  // The system's source: codes that differ from the number and from each other.
  std::set<int> vistos;
  for (int i = 0; i < 50; ++i) {
    const int c = SortearCodigoNumerico(1);
    EXPECT_TRUE(CodigoNumericoAceito(c, 1)) << c;
    vistos.insert(c);
  }
  EXPECT_GT(vistos.size(), 45u);
}

TEST(ChaveAcesso, Modulo11Digit) {
  struct Caso {
    const char* digitos;
    int esperado;
  };
  const Caso casos[] = {
      {"0", 0},          // remainder 0
      {"6", 0},          // 12 mod 11 = 1
      {"5", 1},          // 10 mod 11 = 10
      {"11", 6},         // 2 + 3 = 5
      {"111111111", 9},  // 2 + 3 + ... + 9 + 2 = 46, remainder 2
      {"1A1", 5},        // the letter counts 0 but takes weight 3: 2 + 4 = 6
  };
  for (const auto& c : casos) EXPECT_EQ(DigitoModulo11(c.digitos), c.esperado) << c.digitos;
  // RECOPI weighs 1 to 18 from the right.
  EXPECT_EQ(DigitoModulo11("000000000000000001", 1, 18), 0);
  EXPECT_EQ(DigitoModulo11("0000000000000000010", 1, 19), 9);
}

// A key built from its parts is read back into the same parts, whatever
// separates its digits; anything but 44 digits reads as no key.
TEST(ChaveAcesso, ReadBackIntoItsParts) {
  const std::string chave = MontarChaveAcessoDFe(35, kFevereiro2019, "11222333000181", 920, 987654321, 9, 70809010, 65);
  const TPartesChave p = LerChaveAcesso(FormatarChaveEmGrupos(chave));
  ASSERT_TRUE(p.completa);
  EXPECT_EQ(p.digitos, chave);
  EXPECT_EQ(p.uf, 35);
  EXPECT_EQ(p.anoMes, "1902");
  EXPECT_EQ(p.ano, 2019);
  EXPECT_EQ(p.mes, 2);
  EXPECT_EQ(p.cnpjCpf, "11222333000181");
  EXPECT_EQ(p.modelo, "65");
  EXPECT_EQ(p.serie, 920);
  EXPECT_EQ(p.numero, 987654321);
  EXPECT_EQ(p.tipoEmissao, 9);
  EXPECT_EQ(p.codigo, 70809010);
  EXPECT_EQ(p.digito, chave.back() - '0');
  EXPECT_EQ(LerChaveAcesso("35190211222333000181550000000000421000000420").serie, 0);
  for (const char* nao :
       {"", "NFe", "3519021122233300018165001000000456112345678", "351902112223330001816500100000045611234567855"}) {
    const TPartesChave vazia = LerChaveAcesso(nao);
    EXPECT_FALSE(vazia.completa) << nao;
    EXPECT_EQ(vazia.serie + vazia.numero + vazia.uf, 0) << nao;
    EXPECT_TRUE(vazia.anoMes.empty()) << nao;
  }
}

TEST(ChaveAcesso, Groups) {
  EXPECT_EQ(FormatarChaveEmGrupos("3519.0211 222333000181650010000004561123456785"),
            "3519 0211 2223 3300 0181 6500 1000 0004 5611 2345 6785");
  EXPECT_EQ(FormatarChaveEmGrupos("12345"), "1234 5");
  EXPECT_EQ(FormatarChaveEmGrupos("1234"), "1234");
  EXPECT_EQ(FormatarChaveEmGrupos(""), "");
}

}  // namespace
}  // namespace talvora::fiscal
