/*
 * Runs the validator over each kind of document number and the check-digit calculator over its
 * weights and formulas. ValidarDocumento and the short functions such as ValidarCPF return the
 * message, empty when the number is accepted. TOrvaValidador keeps state between calls: its kind
 * and options are set, setDocumento stores the number, Validar checks it, and MsgErro and
 * DigitoCalculado then tell the outcome. TOrvaCalcDigito works the same way, with its sum,
 * remainder and digit read after Calcular.
 */
#include "fiscal/document/validador.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fiscal/common/dfe_exception.h"

namespace talvora::fiscal {
namespace {

using K = TOrvaValTipoDocto;

// The complement is the state for a CEP or a state registration and stays empty for the other
// kinds.
struct Caso {
  const char* nome;
  K tipo;
  const char* numero;
  const char* complemento;
  const char* mensagem;  // empty: valid
};

// Fixes which message wins when several could apply: 1400000000008 has both a wrong digit and an
// unassigned prefix, and the digit is reported. It also fixes how blanks and case are treated: a
// CPF of blanks counts as empty, while a blank before an e-mail makes it invalid; sp passes as a
// UF but not as the complement of a CEP.
TEST(Validador, NumbersOfEveryKind) {
  // The CNH row traced: 012345678 weighed 9 down to 1 gives 120, remainder 10, so the first digit
  // is 0 and 2 is held back; weighed 1 up to 9 it gives 240, remainder 9, and 9 - 2 = 7, hence the
  // ending 07.
  const Caso casos[] = {
      {"cpf valid", K::docCPF, "11144477735", "", ""},
      {"cpf with its separators", K::docCPF, "111.444.777-35", "", ""},
      {"cpf with blanks between groups", K::docCPF, "111 444 777 35", "", "CPF deve ter 11 dígitos. (Apenas números)"},
      {"cpf short", K::docCPF, "1114447773", "", "CPF deve ter 11 dígitos. (Apenas números)"},
      {"cpf equal digits", K::docCPF, "11111111111", "", "CPF inválido !"},
      {"cpf wrong second digit", K::docCPF, "11144477736", "", "CPF inválido."},
      {"cpf wrong first digit", K::docCPF, "11144477725", "", "CPF inválido."},
      {"cpf blank only", K::docCPF, "   ", "", "CPF não pode ser vazio."},
      {"cnpj valid", K::docCNPJ, "11.222.333/0001-81", "", ""},
      {"cnpj fourteen zeros", K::docCNPJ, "00000000000000", "", "CNPJ inválido."},
      {"cnpj wrong digit", K::docCNPJ, "11222333000182", "", "CNPJ inválido."},
      {"cnpj letters", K::docCNPJ, "1122233300018A", "", "CNPJ deve ter 14 dígitos. (Apenas números)"},
      {"uf lower case is cleaned", K::docUF, "sp", "", ""},
      {"uf abroad", K::docUF, "EX", "", ""},
      {"uf unknown", K::docUF, "XX", "", "UF inválido: XX"},
      {"cheque valid", K::docNumCheque, "1234560", "", ""},
      {"cheque wrong digit", K::docNumCheque, "1234561", "", "Número de Cheque inválido."},
      {"cheque letters", K::docNumCheque, "12A4560", "", "Digite apenas os números do Cheque"},
      {"pis valid", K::docPIS, "170.33259.50-4", "", ""},
      {"pis wrong digit", K::docPIS, "17033259505", "", "PIS inválido."},
      {"pis short", K::docPIS, "1703325950", "", "PIS deve ter 11 dígitos. (Apenas números)"},
      {"cep any state", K::docCEP, "01310-100", "", ""},
      {"cep its own state", K::docCEP, "01310100", "SP", ""},
      {"cep of SP against RJ", K::docCEP, "01310100", "RJ", "CEP inválido para RJ !"},
      {"cep complement trimmed", K::docCEP, "01310100", " SP ", ""},
      {"cep unknown complement", K::docCEP, "01310100", "XX", "UF inválido: XX"},
      {"cep lower-case complement", K::docCEP, "01310100", "sp", "UF inválido: sp"},
      {"cep between MT and MS", K::docCEP, "78900000", "", "CEP inválido !"},
      {"cep gap against MT", K::docCEP, "78900000", "MT", "CEP inválido para MT !"},
      {"cep below every state", K::docCEP, "00999999", "", "CEP inválido !"},
      {"cep range bound", K::docCEP, "69999999", "AC", ""},
      {"cep second DF range", K::docCEP, "73000000", "DF", ""},
      {"cep seven digits", K::docCEP, "1310100", "", "CEP deve ter 8 dígitos. (Apenas números)"},
      {"card 16 digits", K::docCartaoCredito, "4111111111111111", "", ""},
      {"card mastercard", K::docCartaoCredito, "5555555555554444", "", ""},
      // Fifteen digits: weighing from the left would refuse this valid card.
      {"card 15 digits", K::docCartaoCredito, "378282246310005", "", ""},
      {"card wrong digit", K::docCartaoCredito, "4111111111111112", "", "Numero do Cartão Inválido."},
      {"card 15 digits wrong", K::docCartaoCredito, "378282246310006", "", "Numero do Cartão Inválido."},
      {"card letters", K::docCartaoCredito, "4111 1111", "", "Cartão deve ter apenas Números"},
      {"suframa valid", K::docSuframa, "200106023", "", ""},
      {"suframa trailing characters ignored", K::docSuframa, "20010602399", "", ""},
      {"suframa wrong digit", K::docSuframa, "200106024", "", "Número SUFRAMA inválido."},
      {"suframa short", K::docSuframa, "20010602", "", "Código SUFRAMA deve ter no mínimo 9 dígitos. (Apenas números)"},
      {"gtin 13", K::docGTIN, "7891000315507", "", ""},
      {"gtin 8", K::docGTIN, "96385074", "", ""},
      {"gtin 12", K::docGTIN, "036000291452", "", ""},
      {"gtin 14", K::docGTIN, "17891000315504", "", ""},
      {"gtin wrong digit", K::docGTIN, "7891000315508", "", "Código GTIN inválido."},
      {"gtin of 11 digits", K::docGTIN, "78910003155", "",
       "Código GTIN inválido, o código GTIN deve ter 8, 12, 13 ou 14 caracteres."},
      {"gtin letters", K::docGTIN, "789100031550X", "",
       "Código GTIN inválido, o código GTIN deve conter somente números."},
      {"gtin prefix Brazil", K::docPrefixoGTIN, "7891000315507", "", ""},
      {"gtin prefix unassigned", K::docPrefixoGTIN, "1400000000007", "",
       "Prefixo \"140\" do GTIN \"1400000000007\" informado inválido"},
      {"gtin-8 prefix is its own first three digits", K::docPrefixoGTIN, "14000003", "",
       "Prefixo \"140\" do GTIN \"14000003\" informado inválido"},
      {"gtin prefix zero", K::docPrefixoGTIN, "0000000000000", "", "Prefixo do código GTIN inválido!"},
      {"gtin prefix after a bad digit", K::docPrefixoGTIN, "1400000000008", "", "Código GTIN inválido."},
      {"renavam valid", K::docRenavam, "00639884962", "", ""},
      {"renavam wrong digit", K::docRenavam, "00639884963", "", "RENAVAM inválido."},
      {"renavam short", K::docRenavam, "639884962", "", "RENAVAM deve ter 11 dígitos. (Apenas números)"},
      {"email valid", K::docEmail, "fulano@empresa.com.br", "", ""},
      {"email short", K::docEmail, "a@b.com", "", "e-mail não pode conter menos do que 8 caracteres!"},
      {"email two at signs", K::docEmail, "fulano@@empresa.com", "", "e-mail inválido!"},
      {"email dot before at", K::docEmail, "fulano.@empresa.com", "", "e-mail inválido!"},
      {"email dot after at", K::docEmail, "fulano@.empresa.com", "", "e-mail inválido!"},
      {"email no dot after at", K::docEmail, "ful.ano@empresacom", "", "e-mail inválido!"},
      {"email double dot", K::docEmail, "fulano@empresa..com", "", "e-mail inválido!"},
      {"email accented", K::docEmail, "joão@empresa.com", "", "e-mail inválido!"},
      {"email surrounding blank", K::docEmail, " fulano@empresa.com", "", "e-mail inválido!"},
      // The first digit comes out as 10 and carries the -2 correction into the second.
      {"cnh valid with correction", K::docCNH, "01234567807", "", ""},
      {"cnh wrong digit", K::docCNH, "01234567808", "", "C.N.H. Inválida !!"},
      {"cnh repeated", K::docCNH, "22222222222", "", "C.N.H. não deve conter números repetidos !"},
      {"cnh short", K::docCNH, "0123456780", "", "C.N.H. deve ter 11 dígitos. (Apenas números)"},
      {"empty renavam", K::docRenavam, "", "", "Renavam não pode ser vazio."},
      {"empty state registration", K::docInscEst, "", "SP", "Inscrição Estadual não pode ser vazio."},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(ValidarDocumento(c.tipo, c.numero, c.complemento), c.mensagem) << c.nome;
  }
}

// The short functions use the default options, so an empty number is refused, and a blank before a
// GTIN is dropped ahead of its length and character checks.
TEST(Validador, FreeFunctionsReturnTheMessage) {
  EXPECT_EQ(ValidarCPF("11144477735"), "");
  EXPECT_EQ(ValidarCPF("11111111111"), "CPF inválido !");
  EXPECT_EQ(ValidarCNPJ("11222333000181"), "");
  EXPECT_EQ(ValidarCNPJ("00000000000000"), "CNPJ inválido.");
  EXPECT_EQ(ValidarGTIN("7891000315507"), "");
  EXPECT_EQ(ValidarGTIN("7891000315508"), "Código GTIN inválido.");
  EXPECT_EQ(ValidarGTIN(" 7891000315507"), "");
  EXPECT_EQ(ValidarPrefixoGTIN("7891000315507"), "");
  EXPECT_EQ(ValidarIE("110042490114", "SP"), "");
  EXPECT_EQ(ValidarCPF(""), "CPF não pode ser vazio.");
}

struct CasoDigito {
  const char* nome;
  K tipo;
  const char* numero;
  const char* mensagem;
};

// Each kind words its own suffix: CPF and CNPJ show both digits, the cheque says "correto",
// SUFRAMA and GTIN keep a single full stop, and CNH adds nothing. For the RENAVAM, 0063988496
// weighed from the right by 2 to 9 and then 2, 3 gives 284, remainder 9, so the digit shown is 11
// - 9 = 2.
TEST(Validador, ShowsTheComputedDigitWhenAsked) {
  const CasoDigito casos[] = {
      {"cpf", K::docCPF, "11144477736", "CPF inválido... Dígito calculado: 35"},
      {"cnpj without accent", K::docCNPJ, "11222333000182", "CNPJ inválido... Digito calculado: 81"},
      {"cheque", K::docNumCheque, "1234561", "Número de Cheque inválido... Dígito correto: 0"},
      {"pis", K::docPIS, "17033259505", "PIS inválido... Dígito calculado: 4"},
      {"card", K::docCartaoCredito, "378282246310006", "Numero do Cartão Inválido... Dígito calculado: 5"},
      {"suframa", K::docSuframa, "200106024", "Número SUFRAMA inválido. Dígito calculado: 3"},
      {"gtin", K::docGTIN, "7891000315508", "Código GTIN inválido. Dígito calculado: 7"},
      {"renavam", K::docRenavam, "00639884963", "RENAVAM inválido... Dígito calculado: 2"},
      {"cnh ignores it", K::docCNH, "01234567808", "C.N.H. Inválida !!"},
  };
  for (const auto& c : casos) {
    TOrvaValidador v;
    v.TipoDocto = c.tipo;
    v.ExibeDigitoCorreto = true;
    v.setDocumento(c.numero);
    EXPECT_FALSE(v.Validar()) << c.nome;
    EXPECT_EQ(v.MsgErro(), c.mensagem) << c.nome;
  }
}

TEST(Validador, ComponentState) {
  TOrvaValidador v;
  EXPECT_EQ(v.TipoDocto, K::docCPF);
  EXPECT_EQ(v.IgnorarChar, "./-");

  v.setDocumento("111.444.777-35");
  // Until Validar runs, MsgErro holds this text, so an empty message means a passed check and not
  // an unchecked number.
  EXPECT_EQ(v.MsgErro(), "Função Validar não foi chamada");
  // The separators in IgnorarChar are already gone here, before Validar is called.
  EXPECT_EQ(v.DoctoValidado(), "11144477735");
  EXPECT_TRUE(v.Validar());
  EXPECT_EQ(v.MsgErro(), "");
  // Both digits are kept together. 111444777 weighed 10 down to 2 gives 162, remainder 8, digit 3;
  // with that 3 added and weights 11 down to 2 the sum is 204, remainder 6, digit 5.
  EXPECT_EQ(v.DigitoCalculado(), "35");

  // Writing the same number again keeps the outcome of the last check.
  v.setDocumento("111.444.777-35");
  EXPECT_EQ(v.MsgErro(), "");
  EXPECT_EQ(v.DigitoCalculado(), "35");

  v.setDocumento("");
  // Set after the document was written and still honoured, since Validar reads it when it runs.
  // Without it an empty CPF is refused.
  v.PermiteVazio = true;
  EXPECT_TRUE(v.Validar());
}

TEST(Validador, ReportsThroughTheEventAndTheException) {
  TOrvaValidador v;
  std::vector<std::string> recebidas;
  v.OnMsgErro = [&](const std::string& m) { recebidas.push_back(m); };
  v.setDocumento("11144477736");
  // Called twice on the same number on purpose: each failed check calls the handler again.
  EXPECT_FALSE(v.Validar());
  EXPECT_FALSE(v.Validar());
  ASSERT_EQ(recebidas.size(), 2u);
  EXPECT_EQ(recebidas[0], "CPF inválido.");

  // The exception comes on top of the event and does not replace it.
  v.RaiseExcept = true;
  try {
    v.Validar();
    FAIL() << "no exception";
  } catch (const EOrvaDFeException& e) {
    EXPECT_STREQ(e.what(), "CPF inválido.");
  }
  v.setDocumento("11144477735");
  EXPECT_TRUE(v.Validar());
  // The third message came from the call that threw; the valid number added none, and did not
  // throw although RaiseExcept is still on.
  EXPECT_EQ(recebidas.size(), 3u);

  TOrvaValidador invalido;
  invalido.TipoDocto = static_cast<K>(99);
  invalido.setDocumento("1");
  // An unknown kind throws even though RaiseExcept was never set on this object, unlike a wrong
  // number, which just returns false.
  EXPECT_THROW(invalido.Validar(), EOrvaDFeException);
}

TEST(Validador, AjustarTamanhoPadsBeforeTheCheck) {
  TOrvaValidador v;
  v.AjustarTamanho = true;
  // Filled with zeros to the 11 digits of a CPF. The base 000000001 gives 1*2 = 2, digit 9; then
  // 9*2 + 1*3 = 21, remainder 10, digit 1, so 91 is right.
  v.setDocumento("191");
  EXPECT_TRUE(v.Validar()) << v.MsgErro();
  EXPECT_EQ(v.DoctoValidado(), "00000000191");

  // The same object moves on to another kind, and the fill length follows it: 8 digits for a CEP.
  // Without the adjustment 1310100 is refused as too short.
  v.TipoDocto = K::docCEP;
  v.setDocumento("1310100");
  EXPECT_TRUE(v.Validar()) << v.MsgErro();
  EXPECT_EQ(v.DoctoValidado(), "01310100");
}

// Weights run from the rightmost digit, from the first number given up to the second, then start
// over. The 43 digits of the key give 556, remainder 6, and 11 - 6 = 5.
TEST(CalcDigito, Formulas) {
  // The check digit of an access key is the modulo-11 digit of its first 43.
  EXPECT_EQ(CalcularModulo11("3519021122233300018165001000000456112345678", 2, 9), "5");
  // Remainders 0 and 1 both give 0.
  EXPECT_EQ(CalcularModulo11("0", 2, 9), "0");
  EXPECT_EQ(CalcularModulo11("6", 2, 9), "0");  // 12 mod 11 = 1
  EXPECT_EQ(CalcularModulo11("5", 2, 9), "1");  // 10 mod 11 = 10
}

TEST(CalcDigito, MultiplierCycleAndStart) {
  TOrvaCalcDigito c;
  // Ten ones make the sum equal to the sum of the weights used, so it shows the cycle directly: 49
  // here.
  c.Documento = "1111111111";
  c.Calcular();  // weights 2..9 then 2, 3 again
  EXPECT_EQ(c.SomaDigitos(), 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 2 + 3);

  // Changes the first weight alone; after 9 the cycle goes back to 2, not to 5, which gives 55.
  c.MultiplicadorAtual = 5;  // starts at 5 within the range
  c.Calcular();
  EXPECT_EQ(c.SomaDigitos(), 5 + 6 + 7 + 8 + 9 + 2 + 3 + 4 + 5 + 6);

  // Zero hands the start back to MultiplicadorInicial, so the next sum begins with 9.
  c.MultiplicadorAtual = 0;
  c.MultiplicadorInicial = 9;  // a falling sequence goes back to its start
  c.MultiplicadorFinal = 8;
  c.Documento = "111";
  c.Calcular();
  EXPECT_EQ(c.SomaDigitos(), 9 + 8 + 9);

  c.CalculoPadrao();
  c.FormulaDigito = TOrvaCalcDigFormula::frModulo10;
  c.Documento = "9";  // 9*2 = 18 counts 1 + 8
  c.Calcular();
  EXPECT_EQ(c.SomaDigitos(), 9);
  EXPECT_EQ(c.ModuloFinal(), 9);
  // The sum 9 leaves 9 modulo 10, and 10 - 9 = 1.
  EXPECT_EQ(c.DigitoFinal(), 1);
  c.MultiplicadorInicial = c.MultiplicadorFinal = 12;  // 9*12 = 108 counts 1 + 0
  c.Calcular();
  // The 8 of 108 is left out of the sum; adding all three figures would give 9.
  EXPECT_EQ(c.SomaDigitos(), 1);
}

}  // namespace
}  // namespace talvora::fiscal
