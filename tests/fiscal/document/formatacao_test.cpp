/*
 * Brazilian document numbers, state registrations, postal codes and telephones are put into their
 * printed form and compared with literal text. Each table row calls its formatter while the table
 * is being built, so the loop after it only compares strings and names the failing row. The mask
 * filler is also tested directly, and the last test reaches the formats through a validator whose
 * TipoDocto selects one.
 */
#include "fiscal/document/formatacao.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fiscal/document/validador.h"

namespace talvora::fiscal {
namespace {

// The result is held as a std::string because the formatters' return values would otherwise be
// gone before the loop runs; it also makes EXPECT_EQ compare characters and not pointers.
struct Caso {
  const char* nome;
  std::string obtido;
  const char* esperado;
};

// Punctuation is dropped before digits are counted. A short CPF is filled on the left and a long
// one loses its tail. FormatarCNPJouCPF needs 14 digits for a CNPJ: the 13 digits 1122233300018
// are cut to 11222333000 and come out as 112.223.330-00.
TEST(Formatacao, DocumentNumbers) {
  // Postal codes are filled on both sides: 123 grows to 00123 and then gets the suffix 000, while
  // 1310100, already past five digits, only gains a leading zero.
  const Caso casos[] = {
      {"cpf leading zeros restored", FormatarCPF("191"), "000.000.001-91"},
      {"cpf of 12 digits keeps the first 11", FormatarCPF("111444777350"), "111.444.777-35"},
      {"cpf already formatted", FormatarCPF("111.444.777-35"), "111.444.777-35"},
      {"cnpj", FormatarCNPJ("11222333000181"), "11.222.333/0001-81"},
      {"cnpj or cpf: cnpj by digit count", FormatarCNPJouCPF("11.222.333/0001-81"), "11.222.333/0001-81"},
      {"cnpj or cpf: cpf", FormatarCNPJouCPF("111.444.777-35"), "111.444.777-35"},
      {"cnpj or cpf: 13 digits as cpf", FormatarCNPJouCPF("1122233300018"), "112.223.330-00"},
      {"cnpj or cpf: no digits", FormatarCNPJouCPF("n/a"), ""},
      {"cheque", FormatarCheque(" 123456 "), "012345-6"},
      {"pis", FormatarPIS("17033259504"), "17.03325.950.4"},
      {"cep of five digits", FormatarCEPTexto("01310"), "01310-000"},
      {"cep of seven digits", FormatarCEPTexto("1310100"), "01310-100"},
      {"cep of three digits", FormatarCEPTexto("123"), "00123-000"},
      {"cep formatted", FormatarCEPTexto("01310-100"), "01310-100"},
      {"cep too long", FormatarCEPTexto("123456789"), "12345-678"},
      {"cep from a number", FormatarCEP(1310100), "01310-100"},
      {"suframa unchanged", FormatarSUFRAMA("20.0106.023"), "20.0106.023"},
  };
  for (const auto& c : casos) EXPECT_EQ(c.obtido, c.esperado) << c.nome;
}

// The state picks the mask, and in PE, RN, RO and TO the number of digits matters too. In SP an
// upper-case P in front selects the rural mask. For an unknown state MascaraIE gives one star per
// character, separators included, so 12.345 yields six.
TEST(Formatacao, StateRegistrations) {
  const Caso casos[] = {
      {"SP", FormatarIE("110042490114", "SP"), "110.042.490.114"},
      {"SP rural producer", FormatarIE("P011004243002", "SP"), "P-01100424.3/002"},
      {"SP lower-case p takes the plain mask", FormatarIE("p011004243002", "SP"), "011.004.243.002"},
      {"state in lower case", FormatarIE("110042490114", "sp"), "110.042.490.114"},
      {"MG", FormatarIE("0623079040081", "MG"), "062.307.904/0081"},
      {"AC", FormatarIE("0100482300112", "AC"), "01.004.823/001-12"},
      {"RJ", FormatarIE("99999993", "RJ"), "99.999.99-3"},
      {"AL plain", FormatarIE("24.000.004-8", "AL"), "240000048"},
      {"PE of 9 digits", FormatarIE("032141840", "PE"), "0321418-40"},
      {"PE of 14 digits", FormatarIE("18100100000049", "PE"), "18.1.001.0000004-9"},
      {"RN of 10 digits", FormatarIE("2000400400", "RN"), "20.0.040.040-0"},
      {"TO of 11 digits", FormatarIE("29010227836", "TO"), "29.01.022783-6"},
      {"RO of 14 digits", FormatarIE("00000000625213", "RO"), "0000000062521-3"},
      {"short number filled", FormatarIE("1234", "SC"), "000.001.234"},
      {"isento as given", FormatarIE(" Isento ", "SP"), " Isento "},
      // Separators typed with the number do not change the mask it gets.
      {"PE typed with its dash", FormatarIE("0321418-40", "PE"), "0321418-40"},
      {"TO typed with separators", FormatarIE("29.01.022783-6", "TO"), "29.01.022783-6"},
      {"RN typed with separators", FormatarIE("20.040.040-1", "RN"), "20.040.040-1"},
      // Outside the states the registration stays as given; no zeros appear.
      {"unknown state", FormatarIE("12.345-6", "XX"), "12.345-6"},
      {"abroad", FormatarIE("AB-123", "EX"), "AB-123"},
      {"mask of unknown state", MascaraIE("12.345", "XX"), "******"},
      {"mask of SP by length", MascaraIE("P0", "SP"), "*-********.*/***"},
      {"mask of TO of 9", MascaraIE("290000017", "TO"), "**.***.***-*"},
  };
  for (const auto& c : casos) EXPECT_EQ(c.obtido, c.esperado) << c.nome;
}

// Once leading zeros are dropped, the digit count sets the layout: 8 or 9 is a local number, 10 or
// 11 includes the area code, 12 or 13 the country code as well. An area code inside the number
// wins over the argument, and 0800 keeps its zero.
TEST(Formatacao, Telephones) {
  const Caso casos[] = {
      {"eight digits with area code", FormatarFone("12345678", "11"), "(11)1234-5678"},
      {"nine digits without area code", FormatarFone("912345678"), "91234-5678"},
      {"eight digits without area code", FormatarFone("1234-5678"), "1234-5678"},
      {"eleven digits", FormatarFone("(11) 91234-5678"), "(11)91234-5678"},
      {"ten digits", FormatarFone("1132345678", "21"), "(11)3234-5678"},
      {"toll free", FormatarFone("0800 123 4567"), "0800-123-4567"},
      {"twelve digits", FormatarFone("551132345678"), "+55(11)3234-5678"},
      {"thirteen digits", FormatarFone("5511912345678"), "+55(11)91234-5678"},
      {"country code then zero", FormatarFone("55011912345678"), "+55(11)91234-5678"},
      {"leading zero of long distance", FormatarFone("011912345678"), "(11)91234-5678"},
      {"zeros only", FormatarFone("0000", "11"), ""},
      {"empty", FormatarFone("", "11"), ""},
      {"area code typed with parentheses", FormatarFone("32345678", "(11)"), "(11)3234-5678"},
  };
  for (const auto& c : casos) EXPECT_EQ(c.obtido, c.esperado) << c.nome;
}

// Stars are filled from the right, so a long value loses its first characters: 123456 in four
// places leaves 34-56. FormatarCPF keeps the first digits instead.
TEST(Formatacao, AplicarMascara) {
  EXPECT_EQ(AplicarMascara("123", "**-**"), "01-23");
  EXPECT_EQ(AplicarMascara("123456", "**-**"), "34-56");
  EXPECT_EQ(AplicarMascara(" 12 ", "(**)"), "(12)");
  EXPECT_EQ(AplicarMascara("", "*.*"), "0.0");
}

// One validator serves all the cases, so each block sets the kind before formatting; the first
// relies on the default kind, which formats a CPF.
TEST(Formatacao, ComponentFormatsByKind) {
  TOrvaValidador v;
  v.setDocumento("111.444.777-35");
  EXPECT_EQ(v.Formatar(), "111.444.777-35");

  v.TipoDocto = TOrvaValTipoDocto::docInscEst;
  // Complemento supplies the state that selects the registration mask, and it stays set for the
  // kinds that follow.
  v.Complemento = "SP";
  v.setDocumento("110042490114");
  EXPECT_EQ(v.Formatar(), "110.042.490.114");

  v.TipoDocto = TOrvaValTipoDocto::docCEP;
  v.setDocumento("01310");
  EXPECT_EQ(v.Formatar(), "01310-000");

  v.TipoDocto = TOrvaValTipoDocto::docUF;
  v.setDocumento(" sp ");
  EXPECT_EQ(v.Formatar(), "SP");

  // An e-mail only loses its outer blanks and keeps its case, unlike the state code above.
  v.TipoDocto = TOrvaValTipoDocto::docEmail;
  v.setDocumento(" Fulano@Empresa.com.br ");
  EXPECT_EQ(v.Formatar(), "Fulano@Empresa.com.br");
}

}  // namespace
}  // namespace talvora::fiscal
