/*
 * Decides whether a Brazilian document number has the right shape and, for the kinds that carry
 * them, the right check digits. A caller sets the kind and options, hands over the text with
 * setDocumento and calls Validar, which cleans it into doctoValidado_ and passes control to the
 * check for that kind. The checks return nothing: they report through msgErro_, and an empty
 * message means the number is valid. Several of them share the calculator modulo_, which keeps its
 * weights between uses, so each sets the range it needs first. The ValidarDocumento family wraps
 * all this in a temporary validator.
 */
#include "fiscal/document/validador.h"

#include <cstdio>
#include <string>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/document/validador_util.h"
#include "platform/text.h"
#include "platform/unicode.h"

namespace talvora::fiscal {

using namespace validador_util;

namespace {

// The dots keep the entries apart, so an eleven-digit string can match only a whole entry, never
// the tail of one joined to the head of the next.
constexpr std::string_view kRepetidos =
    "11111111111.22222222222.33333333333.44444444444.55555555555.66666666666.77777777777.88888888888."
    "99999999999.00000000000";

// Commas at both ends let every code be searched for as ",XX,". EX is accepted here but has no
// band in kFaixasCEP, so a CEP checked with EX as its state always fails.
constexpr std::string_view kUFs =
    ",AC,AL,AP,AM,BA,CE,DF,ES,GO,MA,MT,MS,MG,PA,PB,PR,PE,PI,RJ,RN,RS,RO,RR,SC,SP,SE,TO,EX,";

constexpr std::string_view kPesosRenavam = "3298765432";

constexpr std::u32string_view kExclusaoEmail = U" àâêôûãõáéíóúçüñýÀÂÊÔÛÃÕÁÉÍÓÚÇÜÑÝ*;:\\|#$%&*§!()][{}<>˜ˆ´ªº+¹²³";

// Both bounds are included. They are eight-digit text, as long as the checked code, so comparing
// strings gives the numeric order.
struct FaixaCEP {
  const char* inicio;
  const char* fim;
  const char* uf;
};

// A state may own several bands: AM lies on both sides of RR, and DF and GO alternate. Codes
// outside every band are refused, such as 78950000, between MT and MS.
constexpr FaixaCEP kFaixasCEP[] = {
    {"01000000", "19999999", "SP"}, {"20000000", "28999999", "RJ"}, {"29000000", "29999999", "ES"},
    {"30000000", "39999999", "MG"}, {"40000000", "48999999", "BA"}, {"49000000", "49999999", "SE"},
    {"50000000", "56999999", "PE"}, {"57000000", "57999999", "AL"}, {"58000000", "58999999", "PB"},
    {"59000000", "59999999", "RN"}, {"60000000", "63999999", "CE"}, {"64000000", "64999999", "PI"},
    {"65000000", "65999999", "MA"}, {"66000000", "68899999", "PA"}, {"68900000", "68999999", "AP"},
    {"69000000", "69299999", "AM"}, {"69300000", "69399999", "RR"}, {"69400000", "69899999", "AM"},
    {"69900000", "69999999", "AC"}, {"70000000", "72799999", "DF"}, {"72800000", "72999999", "GO"},
    {"73000000", "73699999", "DF"}, {"73700000", "76799999", "GO"}, {"76800000", "76999999", "RO"},
    {"77000000", "77999999", "TO"}, {"78000000", "78899999", "MT"}, {"79000000", "79999999", "MS"},
    {"80000000", "87999999", "PR"}, {"88000000", "89999999", "SC"}, {"90000000", "99999999", "RS"},
};

// Prefixes that GS1 has given to its member organisations or reserved for
// restricted circulation, coupons and the like; bounds included.
struct FaixaGS1 {
  int primeiro;
  int ultimo;
};

constexpr FaixaGS1 kPrefixosGS1[] = {
    {0, 139},   {200, 380}, {383, 383}, {385, 385}, {387, 387}, {389, 389}, {400, 440}, {450, 471}, {474, 509},
    {520, 521}, {528, 531}, {535, 535}, {539, 549}, {560, 560}, {569, 579}, {590, 590}, {594, 594}, {599, 601},
    {603, 604}, {608, 609}, {611, 611}, {613, 613}, {615, 616}, {618, 629}, {640, 649}, {690, 709}, {729, 746},
    {750, 750}, {754, 755}, {759, 771}, {773, 773}, {775, 775}, {777, 780}, {784, 784}, {786, 786}, {789, 790},
    {800, 850}, {858, 860}, {865, 865}, {867, 880}, {884, 885}, {888, 888}, {890, 890}, {893, 893}, {896, 896},
    {899, 919}, {930, 951}, {955, 955}, {958, 958}, {960, 969}, {977, 984}, {990, 999},
};

const char* nomeTipo(TOrvaValTipoDocto tipo) {
  switch (tipo) {
    case TOrvaValTipoDocto::docCPF: return "CPF";
    case TOrvaValTipoDocto::docCNPJ: return "CNPJ";
    case TOrvaValTipoDocto::docUF: return "UF";
    case TOrvaValTipoDocto::docInscEst: return "Inscrição Estadual";
    case TOrvaValTipoDocto::docNumCheque: return "Número de Cheque";
    case TOrvaValTipoDocto::docPIS: return "PIS";
    case TOrvaValTipoDocto::docCEP: return "CEP";
    case TOrvaValTipoDocto::docCartaoCredito: return "Número de Cartão";
    case TOrvaValTipoDocto::docSuframa: return "SUFRAMA";
    case TOrvaValTipoDocto::docGTIN: return "GTIN";
    case TOrvaValTipoDocto::docRenavam: return "Renavam";
    case TOrvaValTipoDocto::docEmail: return "E-Mail";
    case TOrvaValTipoDocto::docCNH: return "Carteira Nacional de Habilitação";
    case TOrvaValTipoDocto::docPrefixoGTIN: return "Prefixo do Código GTIN";
  }
  return "Documento";
}

// A character that is not a digit counts as 0 but keeps its place, so the weights of its
// neighbours do not shift.
int digito(char c) { return (c >= '0' && c <= '9') ? c - '0' : 0; }

bool prefixoGS1Valido(int prefixo) {
  for (const auto& f : kPrefixosGS1)
    if (prefixo >= f.primeiro && prefixo <= f.ultimo) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------

void TOrvaCalcDigito::CalculoPadrao() {
  // Puts back weights 2 to 9, which matters on a shared calculator: validarCPF leaves the upper
  // weight at 11. Documento and the last results stay as they are.
  MultiplicadorInicial = 2;
  MultiplicadorFinal = 9;
  MultiplicadorAtual = 0;
  FormulaDigito = TOrvaCalcDigFormula::frModulo11;
}

// The weight moves one step per character from right to left and starts again at the end of its
// range. With weights 2 to 9, "123" gives 3*2 + 2*3 + 1*4 = 16; 16 % 11 is 5, so the modulo-11
// digit is 6.
void TOrvaCalcDigito::Calcular() {
  somaDigitos_ = 0;
  digitoFinal_ = 0;
  moduloFinal_ = 0;

  const bool crescente = MultiplicadorFinal >= MultiplicadorInicial;
  // MultiplicadorAtual lets a caller start inside the range; the default 0 lies outside 2 to 9, so
  // the start is MultiplicadorInicial. With a descending range this test cannot hold.
  const bool atualValido = MultiplicadorInicial <= MultiplicadorAtual && MultiplicadorAtual <= MultiplicadorFinal;
  int mult = atualValido ? MultiplicadorAtual : MultiplicadorInicial;

  for (auto it = Documento.rbegin(); it != Documento.rend(); ++it) {
    int produto = digito(*it) * mult;
    // Only the first two decimal digits of a product count (108 gives 1 + 0).
    if (FormulaDigito == TOrvaCalcDigFormula::frModulo10 && produto > 9) {
      const std::string t = std::to_string(produto);
      produto = (t[0] - '0') + (t[1] - '0');
    }
    somaDigitos_ += produto;
    if (crescente) {
      if (++mult > MultiplicadorFinal) mult = MultiplicadorInicial;
    } else {
      if (--mult < MultiplicadorFinal) mult = MultiplicadorInicial;
    }
  }

  switch (FormulaDigito) {
    case TOrvaCalcDigFormula::frModulo11:
      moduloFinal_ = somaDigitos_ % 11;
      // Remainders 0 and 1 would give 11 and 10, which do not fit in one digit, so both become 0.
      digitoFinal_ = moduloFinal_ < 2 ? 0 : 11 - moduloFinal_;
      break;
    case TOrvaCalcDigFormula::frModulo10PIS:
      // The division is by 11 despite the formula's name, and the digit equals that of frModulo11.
      moduloFinal_ = somaDigitos_ % 11;
      digitoFinal_ = 11 - moduloFinal_;
      if (digitoFinal_ >= 10) digitoFinal_ = 0;
      break;
    case TOrvaCalcDigFormula::frModulo10:
      moduloFinal_ = somaDigitos_ % 10;
      digitoFinal_ = moduloFinal_ == 0 ? 0 : 10 - moduloFinal_;
      break;
  }
}

// ---------------------------------------------------------------------------

TOrvaValidador::TOrvaValidador(void* /*owner*/) {}

void TOrvaValidador::setDocumento(const std::string& value) {
  if (value == documento_) return;
  documento_ = value;
  // A placeholder until Validar runs, so an unchecked number does not look valid through an empty
  // message.
  msgErro_ = "Função Validar não foi chamada";
  digitoCalculado_.clear();
  // Uses TipoDocto and IgnorarChar as they are now; Validar cleans again, so options changed in
  // between still take effect.
  doctoValidado_ = limpar(documento_);
}

// With the default IgnorarChar, "12.345-6" becomes "123456". Both strings are decoded first so
// that a multi-byte character is matched whole. An e-mail is only trimmed, because dots and
// hyphens belong to it.
std::string TOrvaValidador::limpar(const std::string& s) const {
  if (TipoDocto == TOrvaValTipoDocto::docEmail) return trim(s);
  const std::u32string ignorar = utf8Decode(IgnorarChar);
  std::u32string kept;
  for (char32_t c : utf8Decode(s))
    if (ignorar.find(c) == std::u32string::npos) kept += c;
  return trim(asciiUpper(utf8Encode(kept)));
}

bool TOrvaValidador::Validar() {
  // A check that succeeds may leave msgErro_ untouched, so a leftover text would count as a
  // failure.
  msgErro_.clear();
  doctoValidado_ = limpar(documento_);
  digitoCalculado_.clear();

  // Empty numbers never reach the checks, whose size() - 1 arithmetic needs at least one
  // character.
  if (doctoValidado_.empty()) {
    if (PermiteVazio) return true;
    msgErro_ = std::string(nomeTipo(TipoDocto)) + " não pode ser vazio.";
  } else {
    switch (TipoDocto) {
      case TOrvaValTipoDocto::docCPF: validarCPF(); break;
      case TOrvaValTipoDocto::docCNPJ: validarCNPJ(); break;
      case TOrvaValTipoDocto::docUF: validarUF(doctoValidado_); break;
      case TOrvaValTipoDocto::docInscEst: validarInscEst(); break;
      case TOrvaValTipoDocto::docNumCheque: validarCheque(); break;
      case TOrvaValTipoDocto::docPIS: validarPIS(); break;
      case TOrvaValTipoDocto::docCEP: validarCEP(); break;
      case TOrvaValTipoDocto::docCartaoCredito: validarCartao(); break;
      case TOrvaValTipoDocto::docSuframa: validarSuframa(); break;
      case TOrvaValTipoDocto::docGTIN: validarGTIN(); break;
      case TOrvaValTipoDocto::docRenavam: validarRenavam(); break;
      case TOrvaValTipoDocto::docEmail: validarEmail(); break;
      case TOrvaValTipoDocto::docCNH: validarCNH(); break;
      case TOrvaValTipoDocto::docPrefixoGTIN: validarPrefixoGTIN(); break;
      default: throw EOrvaDFeException("Tipo de documento informado inválido!");
    }
  }

  if (msgErro_.empty()) return true;
  if (OnMsgErro) OnMsgErro(msgErro_);
  if (RaiseExcept) throw EOrvaDFeException(msgErro_);
  return false;
}

// Changes doctoValidado_ itself, so DoctoValidado also returns the filled number. Without
// AjustarTamanho a short number goes on unchanged to the length test.
void TOrvaValidador::ajustar(size_t tamanho) {
  if (AjustarTamanho) doctoValidado_ = padLeft(doctoValidado_, tamanho);
}

// Runs with whatever weight range the caller has just set. The digit comes back as text so that it
// can be appended to the base for a second digit.
std::string TOrvaValidador::digitoModulo(const std::string& digitos, TOrvaCalcDigFormula formula) {
  modulo_.Documento = digitos;
  modulo_.FormulaDigito = formula;
  modulo_.Calcular();
  return std::to_string(modulo_.DigitoFinal());
}

std::string TOrvaValidador::comDigito(const std::string& msg, const std::string& rotulo) const {
  return ExibeDigitoCorreto ? msg + rotulo + digitoCalculado_ : msg;
}

// The second digit is computed over the base plus the computed first digit, not the typed one. For
// base 123456789 the first sum is 210, and 210 % 11 = 1 gives 0; with that 0 appended the sum is
// 255, and 255 % 11 = 2 gives 9, so the number must end in 09.
void TOrvaValidador::validarCPF() {
  ajustar(11);
  const std::string& d = doctoValidado_;
  if (d.size() != 11 || !apenasDigitos(d)) {
    msgErro_ = "CPF deve ter 11 dígitos. (Apenas números)";
    return;
  }
  // Eleven equal digits satisfy the check-digit arithmetic, so they have to be refused by list.
  if (kRepetidos.find(d) != std::string_view::npos) {
    msgErro_ = "CPF inválido !";
    return;
  }
  modulo_.MultiplicadorInicial = 2;
  modulo_.MultiplicadorFinal = 11;
  const std::string base = d.substr(0, 9);
  const std::string dv1 = digitoModulo(base, TOrvaCalcDigFormula::frModulo11);
  const std::string dv2 = digitoModulo(base + dv1, TOrvaCalcDigFormula::frModulo11);
  digitoCalculado_ = dv1 + dv2;
  if (d.substr(9, 2) != digitoCalculado_) msgErro_ = comDigito("CPF inválido.", ".. Dígito calculado: ");
}

void TOrvaValidador::validarCNPJ() {
  ajustar(14);
  const std::string& d = doctoValidado_;
  if (d.size() != 14 || !apenasDigitos(d)) {
    msgErro_ = "CNPJ deve ter 14 dígitos. (Apenas números)";
    return;
  }
  // Zeros give sum 0 and check digits 00, so this number would otherwise pass.
  if (d == "00000000000000") {
    msgErro_ = "CNPJ inválido.";
    return;
  }
  // For the first digit, the weights in reading order are 5 to 2 on the first four digits and 9 to
  // 2 on the last eight.
  modulo_.CalculoPadrao();
  const std::string base = d.substr(0, 12);
  const std::string dv1 = digitoModulo(base, TOrvaCalcDigFormula::frModulo11);
  const std::string dv2 = digitoModulo(base + dv1, TOrvaCalcDigFormula::frModulo11);
  digitoCalculado_ = dv1 + dv2;
  if (d.substr(12, 2) != digitoCalculado_) msgErro_ = comDigito("CNPJ inválido.", ".. Digito calculado: ");
}

// Also used for Complemento by the CEP and state-registration checks, which test msgErro_
// afterwards. The search is case-sensitive, and Complemento does not go through limpar.
void TOrvaValidador::validarUF(const std::string& uf) {
  const std::string chave = "," + uf + ",";
  if (kUFs.find(chave) == std::string_view::npos) msgErro_ = "UF inválido: " + uf;
}

void TOrvaValidador::validarCheque() {
  const std::string& d = doctoValidado_;
  if (!apenasDigitos(d)) {
    msgErro_ = "Digite apenas os números do Cheque";
    return;
  }
  modulo_.CalculoPadrao();
  digitoCalculado_ = digitoModulo(d.substr(0, d.size() - 1), TOrvaCalcDigFormula::frModulo11);
  if (d.substr(d.size() - 1) != digitoCalculado_)
    msgErro_ = comDigito("Número de Cheque inválido.", ".. Dígito correto: ");
}

void TOrvaValidador::validarPIS() {
  ajustar(11);
  const std::string& d = doctoValidado_;
  if (d.size() != 11 || !apenasDigitos(d)) {
    msgErro_ = "PIS deve ter 11 dígitos. (Apenas números)";
    return;
  }
  // Over ten digits the weights wrap, so the first two digits weigh 3 and 2 and the other eight 9
  // down to 2.
  modulo_.CalculoPadrao();
  digitoCalculado_ = digitoModulo(d.substr(0, 10), TOrvaCalcDigFormula::frModulo10PIS);
  if (d.substr(10, 1) != digitoCalculado_) msgErro_ = comDigito("PIS inválido.", ".. Dígito calculado: ");
}

void TOrvaValidador::validarCEP() {
  if (AjustarTamanho) doctoValidado_ = padLeft(trim(doctoValidado_), 8);
  const std::string& d = doctoValidado_;
  if (d.size() != 8 || !apenasDigitos(d)) {
    msgErro_ = "CEP deve ter 8 dígitos. (Apenas números)";
    return;
  }
  Complemento = trim(Complemento);
  if (!Complemento.empty()) {
    validarUF(Complemento);
    if (!msgErro_.empty()) return;
  }
  for (const auto& f : kFaixasCEP) {
    // A band of another state is skipped rather than ending the search, since a later row may fit.
    // 69350000 lies in the RR band, so it passes without a state and fails with AM.
    if ((Complemento.empty() || Complemento == f.uf) && d >= f.inicio && d <= f.fim) return;
  }
  msgErro_ = Complemento.empty() ? "CEP inválido !" : "CEP inválido para " + Complemento + " !";
}

// Luhn: the digit next to the check digit weighs 2, alternating with 1 towards
// the left, so cards of any length (15-digit ones included) check correctly.
void TOrvaValidador::validarCartao() {
  // Products above 9 count by the sum of their digits: for "59" the 5 gives 10, counted as 1 + 0,
  // and (10 - 1) % 10 = 9 matches the last digit.
  const std::string& d = doctoValidado_;
  if (!apenasDigitos(d)) {
    msgErro_ = "Cartão deve ter apenas Números";
    return;
  }
  int soma = 0;
  int peso = 2;
  for (size_t i = d.size() - 1; i-- > 0;) {
    int produto = digito(d[i]) * peso;
    soma += produto / 10 + produto % 10;
    peso = peso == 2 ? 1 : 2;
  }
  digitoCalculado_ = std::to_string((10 - soma % 10) % 10);
  if (d.substr(d.size() - 1) != digitoCalculado_)
    msgErro_ = comDigito("Numero do Cartão Inválido.", ".. Dígito calculado: ");
}

// The check digit is the ninth character; digits after it are accepted and do not enter the
// calculation.
void TOrvaValidador::validarSuframa() {
  const std::string& d = doctoValidado_;
  if (d.size() < 9 || !apenasDigitos(d)) {
    msgErro_ = "Código SUFRAMA deve ter no mínimo 9 dígitos. (Apenas números)";
    return;
  }
  modulo_.CalculoPadrao();
  digitoCalculado_ = digitoModulo(d.substr(0, 8), TOrvaCalcDigFormula::frModulo11);
  if (d.substr(8, 1) != digitoCalculado_) msgErro_ = comDigito("Número SUFRAMA inválido.", " Dígito calculado: ");
}

void TOrvaValidador::validarGTIN() {
  const std::string& d = doctoValidado_;
  if (!apenasDigitos(d)) {
    msgErro_ = "Código GTIN inválido, o código GTIN deve conter somente números.";
    return;
  }
  if (d.size() != 8 && d.size() != 12 && d.size() != 13 && d.size() != 14) {
    msgErro_ = "Código GTIN inválido, o código GTIN deve ter 8, 12, 13 ou 14 caracteres.";
    return;
  }
  digitoCalculado_ = std::to_string(DigitoGTIN(d.substr(0, d.size() - 1)));
  if (d.substr(d.size() - 1) != digitoCalculado_) msgErro_ = comDigito("Código GTIN inválido.", " Dígito calculado: ");
}

// The prefix is read from the cleaned code, so a code typed with separators is
// read as its digits.
void TOrvaValidador::validarPrefixoGTIN() {
  validarGTIN();
  if (!msgErro_.empty()) return;
  // Filled to 14 places, the prefix sits at a fixed position. If the first six places read as
  // zero, it is the three digits after them, as for an eight-digit code; otherwise it follows the
  // first place: 7891234567895 becomes 07891234567895 and yields 789.
  const std::string codigo = padLeft(doctoValidado_, 14);
  const std::string prefixo = strToIntDef(codigo.substr(0, 6), -1) == 0 ? codigo.substr(6, 3) : codigo.substr(1, 3);
  const long long valor = strToIntDef(prefixo, 0);
  // Prefix 000 is refused here, although the first band of kPrefixosGS1 starts at 0.
  if (valor <= 0) {
    msgErro_ = "Prefixo do código GTIN inválido!";
    return;
  }
  if (!prefixoGS1Valido(static_cast<int>(valor)))
    msgErro_ = "Prefixo \"" + std::to_string(valor) + "\" do GTIN \"" + documento_ + "\" informado inválido";
}

void TOrvaValidador::validarRenavam() {
  ajustar(11);
  const std::string& d = doctoValidado_;
  if (d.size() != 11 || !apenasDigitos(d)) {
    msgErro_ = "RENAVAM deve ter 11 dígitos. (Apenas números)";
    return;
  }
  int soma = 0;
  for (size_t i = 0; i < 10; ++i) soma += digito(d[i]) * digito(kPesosRenavam[i]);
  // Multiplying by 10 first gives the same as 11 minus the remainder: a sum of 25 gives 250 % 11 =
  // 8, and 11 - 25 % 11 is 8 too. A result of 10 becomes 0.
  int dv = (soma * 10) % 11;
  if (dv == 10) dv = 0;
  digitoCalculado_ = std::to_string(dv);
  if (d.substr(10, 1) != digitoCalculado_) msgErro_ = comDigito("RENAVAM inválido.", ".. Dígito calculado: ");
}

void TOrvaValidador::validarEmail() {
  const std::u32string e = utf8Decode(documento_);
  if (e.size() < 8) {
    msgErro_ = "e-mail não pode conter menos do que 8 caracteres!";
    return;
  }
  const size_t arroba = e.find(U'@');
  // The order of the terms matters: an @ must exist, and be neither the first nor the last
  // character, before its neighbours are read; otherwise those indexes would leave the string.
  const bool valido =
      arroba != std::u32string::npos && e.find(U'@', arroba + 1) == std::u32string::npos &&
      e.find(U'.') != std::u32string::npos && e.find(U"..") == std::u32string::npos && e.front() != U'.' &&
      e.front() != U'@' && e.back() != U'.' && e.back() != U'@' && e[arroba + 1] != U'.' && e[arroba - 1] != U'.' &&
      e.find(U'.', arroba + 1) != std::u32string::npos && e.find_first_of(kExclusaoEmail) == std::u32string::npos;
  msgErro_ = valido ? "" : "e-mail inválido!";
}

void TOrvaValidador::validarCNH() {
  const std::string& d = doctoValidado_;
  if (d.size() != 11 || !apenasDigitos(d)) {
    msgErro_ = "C.N.H. deve ter 11 dígitos. (Apenas números)";
    return;
  }
  if (kRepetidos.find(d) != std::string_view::npos) {
    msgErro_ = "C.N.H. não deve conter números repetidos !";
    return;
  }
  // One pass builds both sums, with weights 9 to 1 and 1 to 9. For 123456789 they are 165 and 285:
  // 165 % 11 = 0, and 285 % 11 = 10 becomes 0, so the number must end in 00.
  int soma1 = 0, soma2 = 0;
  for (int i = 0; i < 9; ++i) {
    soma1 += digito(d[i]) * (9 - i);
    soma2 += digito(d[i]) * (i + 1);
  }
  int dv1 = soma1 % 11;
  // A first remainder of 10 is written as 0 and takes 2 off the second digit.
  int correcao = 0;
  if (dv1 == 10) {
    dv1 = 0;
    correcao = -2;
  }
  int dv2 = soma2 % 11 + correcao;
  // After that deduction a remainder of 0 or 1 is negative; adding 11 gives 9 or 10, and the 10
  // then becomes 0.
  if (dv2 < 0) dv2 += 11;
  if (dv2 >= 10) dv2 = 0;
  if (d.substr(9, 2) != std::to_string(dv1) + std::to_string(dv2)) msgErro_ = "C.N.H. Inválida !!";
}

// ---------------------------------------------------------------------------

int DigitoGTIN(const std::string& codigoSemDigito) {
  // Filling to 13 puts the last digit at index 12, an even one, so it weighs 3 whatever the code's
  // length. For 789123456789 the sum is 135, which gives check digit 5.
  const std::string c = padLeft(codigoSemDigito, 13);
  int soma = 0;
  for (size_t i = 0; i < c.size(); ++i) soma += digito(c[i]) * (i % 2 == 0 ? 3 : 1);
  return (10 - soma % 10) % 10;
}

std::string ValidarDocumento(TOrvaValTipoDocto tipo, const std::string& documento, const std::string& complemento) {
  TOrvaValidador v;
  v.RaiseExcept = false;
  v.PermiteVazio = false;
  // The kind is set before the number because cleaning depends on it.
  v.TipoDocto = tipo;
  v.setDocumento(documento);
  v.Complemento = complemento;
  return v.Validar() ? std::string() : v.MsgErro();
}

std::string ValidarCPF(const std::string& documento) { return ValidarDocumento(TOrvaValTipoDocto::docCPF, documento); }
std::string ValidarCNPJ(const std::string& documento) {
  return ValidarDocumento(TOrvaValTipoDocto::docCNPJ, documento);
}
std::string ValidarIE(const std::string& ie, const std::string& uf) {
  return ValidarDocumento(TOrvaValTipoDocto::docInscEst, ie, uf);
}
// The writer checks every item's two codes: a well-formed code is answered
// without the cleaning and the messages, which only a faulty one needs.
std::string ValidarGTIN(const std::string& codigo) {
  const size_t n = codigo.size();
  // The length test comes first, so substr and back() never see an empty string. A code with
  // separators goes on to the full check and may still pass after cleaning.
  if ((n == 8 || n == 12 || n == 13 || n == 14) && apenasDigitos(codigo) &&
      DigitoGTIN(codigo.substr(0, n - 1)) == codigo.back() - '0')
    return {};
  return ValidarDocumento(TOrvaValTipoDocto::docGTIN, codigo);
}
std::string ValidarPrefixoGTIN(const std::string& codigo) {
  return ValidarDocumento(TOrvaValTipoDocto::docPrefixoGTIN, codigo);
}

// Uses a calculator of its own, so no weights carry over between calls. An initial weight above
// the final one makes the weights run downwards.
std::string CalcularModulo11(const std::string& digitos, int multiplicadorInicial, int multiplicadorFinal) {
  TOrvaCalcDigito calc;
  calc.Documento = digitos;
  calc.MultiplicadorInicial = multiplicadorInicial;
  calc.MultiplicadorFinal = multiplicadorFinal;
  calc.FormulaDigito = TOrvaCalcDigFormula::frModulo11;
  calc.Calcular();
  return std::to_string(calc.DigitoFinal());
}

}  // namespace talvora::fiscal
