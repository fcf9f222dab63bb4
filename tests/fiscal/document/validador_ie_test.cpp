/*
 * Checks state registration numbers against the state given with them, through ValidarIE for the
 * message alone and through TOrvaValidador for the computed digit and the cleaned number as well.
 * Refusals fall into three groups: a missing or unknown state or bad characters, a wrong length or
 * a digit not allowed at its position, and a wrong check digit. An empty message means the number
 * was accepted. Texts are compared whole, accents and blanks included, so rewording a message in
 * the validator means changing it here too.
 */
#include <gtest/gtest.h>

#include <string>

#include "fiscal/document/validador.h"

namespace talvora::fiscal {
namespace {

// In MessagesBeforeTheStateRule the message is the whole text; in the other two tables it is the
// part after the state, which invalida completes.
struct CasoIE {
  const char* uf;
  const char* ie;
  const char* mensagem;  // empty: valid
};

constexpr const char* kDV = "Dígito verificador inválido.";

// SP with kDV gives "Insc.Estadual inválida para SP Dígito verificador inválido."; the blank after
// the state is added here.
std::string invalida(const std::string& uf, const std::string& msg) {
  return "Insc.Estadual inválida para " + uf + " " + msg;
}

TEST(InscricaoEstadual, EveryStateValidAndInvalid) {
  // Several states take more than one length, such as 13 and 9 digits for AC. AP and GO have extra
  // valid rows because their rule depends on the number's range: the three AP sums start at 5, 9
  // and 0, and GO's 101100061 and 102000000 both leave remainder 1 (34 and 23 mod 11) yet end in 1
  // and 0.
  const CasoIE casos[] = {
      {"AC", "0100482300112", ""},  {"AC", "0100482300113", kDV},  {"AC", "010000003", ""},
      {"AC", "010000004", kDV},     {"AL", "240000048", ""},       {"AL", "240000049", kDV},
      {"AP", "030123459", ""},      {"AP", "030123458", kDV},      {"AP", "030180009", ""},
      {"AP", "030200008", ""},      {"AM", "999999990", ""},       {"AM", "999999991", kDV},
      {"BA", "12345663", ""},       {"BA", "12345673", kDV},       {"BA", "100000306", ""},
      {"BA", "100000307", kDV},     {"CE", "060000015", ""},       {"CE", "060000016", kDV},
      {"DF", "0730000100109", ""},  {"DF", "0730000100119", kDV},  {"ES", "999999990", ""},
      {"ES", "999999999", kDV},     {"GO", "109876547", ""},       {"GO", "109876548", kDV},
      {"GO", "101100061", ""},      {"GO", "102000000", ""},       {"MA", "120000385", ""},
      {"MA", "120000386", kDV},     {"MT", "00130000019", ""},     {"MT", "00130000018", kDV},
      {"MS", "283115947", ""},      {"MS", "283115948", kDV},      {"MG", "0623079040081", ""},
      {"MG", "0623079040091", kDV}, {"PA", "159999995", ""},       {"PA", "159999996", kDV},
      {"PB", "160000017", ""},      {"PB", "160000015", kDV},      {"PR", "1234567850", ""},
      {"PR", "1234567860", kDV},    {"PE", "18100100000049", ""},  {"PE", "18100100000048", kDV},
      {"PE", "032141840", ""},      {"PE", "032141841", kDV},      {"PI", "190000015", ""},
      {"PI", "190000012", kDV},     {"RJ", "99999993", ""},        {"RJ", "99999994", kDV},
      {"RN", "200400401", ""},      {"RN", "200400402", kDV},      {"RN", "2000400400", ""},
      {"RN", "2000400401", kDV},    {"RS", "2243658792", ""},      {"RS", "2243658793", kDV},
      {"RO", "00000000625213", ""}, {"RO", "00000000625214", kDV}, {"RO", "101625213", ""},
      {"RO", "101625214", kDV},     {"RR", "240066281", ""},       {"RR", "240066282", kDV},
      {"SC", "251040852", ""},      {"SC", "251040853", kDV},      {"SE", "271234563", ""},
      {"SE", "271234564", kDV},     {"SP", "110042490114", ""},    {"SP", "110042491114", kDV},
      {"SP", "P011004243002", ""},  {"SP", "P011004244002", kDV},  {"TO", "29010227836", ""},
      {"TO", "29010227837", kDV},   {"TO", "290000017", ""},       {"TO", "290000018", kDV},
  };
  for (const auto& c : casos) {
    const std::string esperado = *c.mensagem ? invalida(c.uf, c.mensagem) : "";
    EXPECT_EQ(ValidarIE(c.ie, c.uf), esperado) << c.uf << " " << c.ie;
  }
}

// ISENTO passes in either case, with blanks around it and with no state, so it must be recognised
// before the state is looked at. The state itself must be in capitals. A single character gets the
// character message even when it is a digit.
TEST(InscricaoEstadual, MessagesBeforeTheStateRule) {
  const CasoIE casos[] = {
      {"SP", "ISENTO", ""},
      {"", "Isento", ""},
      {"", " ISENTO ", ""},
      {"", "110042490114", "Informe a UF no campo Complemento"},
      {"sp", "110042490114", "UF inválido: sp"},
      {"SP", "11004249A114", "Caracteres inválidos na Inscrição Estadual"},
      {"SP", "1", "Caracteres inválidos na Inscrição Estadual"},
      {"SP", "P", "Caracteres inválidos na Inscrição Estadual"},
  };
  for (const auto& c : casos) EXPECT_EQ(ValidarIE(c.ie, c.uf), c.mensagem) << c.uf << " " << c.ie;
}

// The leading P picks the SP form: P01100424300 has the 12 characters of the plain form, yet 13
// are expected. For RJ and AM the P gets past the general character check and is refused at its
// position.
TEST(InscricaoEstadual, PositionAndLengthMessages) {
  const CasoIE casos[] = {
      // The trailing blank belongs to the message.
      {"RJ", "29999993", "Dígito 1 deveria ser 1,7,8,9 "},
      {"RJ", "P9999993", "Dígito 1 deveria ser 1,7,8,9 "},
      {"AM", "P99999990", "Dígito 1 deveria ser 0-9 "},
      {"AL", "250000048", "Dígito 2 deveria ser 4 "},
      {"RS", "5243658792", "Dígito 1 deveria ser 0-4 "},
      {"PE", "18000100000049", "Dígito 3 deveria ser 1-9 "},
      {"TO", "29510227836", "Dígito 3 deveria ser 0,9 "},
      {"SP", "11004249011", "Tamanho Inválido, esperado 12 caracteres, foram digitados somente 11 caracteres, verique"},
      {"SP", "P01100424300",
       "Tamanho Inválido, esperado 13 caracteres, foram digitados somente 12 caracteres, verique"},
      // No form of the state fits: the message names the lengths the state has.
      {"AC", "0100482300",
       "Tamanho Inválido, esperado 9 ou 13 caracteres, foram digitados somente 10 caracteres, verique"},
      {"PE", "1234567890",
       "Tamanho Inválido, esperado 14 ou 9 caracteres, foram digitados somente 10 caracteres, verique"},
  };
  for (const auto& c : casos) EXPECT_EQ(ValidarIE(c.ie, c.uf), invalida(c.uf, c.mensagem)) << c.uf << " " << c.ie;
}

TEST(InscricaoEstadual, ComputedDigitsAndCleanedNumber) {
  struct Caso {
    const char* uf;
    const char* ie;
    // Even with this false the BA and MT rows gain their zeros: 130000019 becomes 00130000019.
    bool ajustar;
    bool valido;
    // What DigitoCalculado leaves after Validar. BA leaves 6, the next-to-last digit of 12345663,
    // because that state's last digit is worked out first.
    const char* digito;
    const char* docto;
  };
  const Caso casos[] = {
      // A right first digit and a wrong second leave the second computed digit.
      {"SP", "110042490115", false, false, "4", "110042490115"},
      {"MG", "0623079040082", false, false, "1", "0623079040082"},
      {"PR", "1234567851", false, false, "0", "1234567851"},
      {"DF", "0730000100108", false, false, "9", "0730000100108"},
      {"AC", "0100482300113", false, false, "2", "0100482300113"},
      {"PE", "032141841", false, false, "0", "032141841"},
      // An eight-digit BA number gets its leading zero and keeps it.
      {"BA", "12345663", false, true, "6", "012345663"},
      {"MT", "130000019", false, true, "9", "00130000019"},
      {"AM", "99999994", true, true, "4", "099999994"},
      {"SP", "110.042.490.114", false, true, "4", "110042490114"},
  };
  for (const auto& c : casos) {
    // A new validator for each row, so no computed digit or message is carried over from the row
    // before.
    TOrvaValidador v;
    v.TipoDocto = TOrvaValTipoDocto::docInscEst;
    v.AjustarTamanho = c.ajustar;
    v.Complemento = c.uf;
    v.setDocumento(c.ie);
    EXPECT_EQ(v.Validar(), c.valido) << c.uf << " " << c.ie << ": " << v.MsgErro();
    EXPECT_EQ(v.DigitoCalculado(), c.digito) << c.uf << " " << c.ie;
    EXPECT_EQ(v.DoctoValidado(), c.docto) << c.uf << " " << c.ie;
  }
}

TEST(InscricaoEstadual, ShowsTheComputedDigitWhenAsked) {
  TOrvaValidador v;
  v.TipoDocto = TOrvaValTipoDocto::docInscEst;
  v.ExibeDigitoCorreto = true;
  v.Complemento = "SP";
  v.setDocumento("110042491114");
  EXPECT_FALSE(v.Validar());
  EXPECT_EQ(v.MsgErro(),
            "Insc.Estadual inválida para SP Dígito verificador inválido... Calculado: " + v.DigitoCalculado());
  // The expected text above is built from DigitoCalculado itself, so an empty digit would match on
  // both sides; this line rules that out.
  EXPECT_EQ(v.DigitoCalculado().size(), 1u);
}

TEST(InscricaoEstadual, AbroadHasNoForm) {
  // Filling to a length the state does not have would empty the number.
  TOrvaValidador v;
  v.TipoDocto = TOrvaValTipoDocto::docInscEst;
  v.AjustarTamanho = true;
  // EX counts as a known state, so the refusal comes from the length check with an expected length
  // of 0, not from "UF inválido".
  v.Complemento = "EX";
  v.setDocumento("123456");
  EXPECT_FALSE(v.Validar());
  EXPECT_EQ(v.DoctoValidado(), "123456");
  EXPECT_EQ(v.MsgErro(),
            "Insc.Estadual inválida para EX Tamanho Inválido, esperado 0 caracteres, foram digitados somente 6 "
            "caracteres, verique");
}

}  // namespace
}  // namespace talvora::fiscal
