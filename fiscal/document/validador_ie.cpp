// The state-registration check: each state's forms are rows of data (length,
// the character allowed at each position, how the check digits are weighed);
// one routine applies whichever row fits the number.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "fiscal/document/validador.h"
#include "fiscal/document/validador_util.h"
#include "platform/text.h"

namespace talvora::fiscal {

using namespace validador_util;

namespace {

// The longest forms have 14 characters; shorter numbers are aligned to the right, so one column
// index serves the patterns, the weights and the number.
constexpr int kPosicoes = 14;

// Column 1 weighs the last character of the number, column 2 the one before it.
constexpr int kPesos[14][kPosicoes] = {
    {0, 2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5, 6},   {0, 0, 2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5},
    {2, 0, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5, 6},   {0, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0, 0, 0},   {0, 2, 3, 4, 5, 6, 7, 0, 0, 8, 9, 0, 0, 0},
    {0, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5},   {0, 2, 3, 4, 5, 6, 7, 2, 3, 4, 5, 6, 7, 8},
    {0, 0, 2, 3, 4, 5, 6, 7, 2, 3, 4, 5, 6, 7},   {0, 0, 2, 1, 2, 1, 2, 1, 2, 1, 1, 2, 1, 0},
    {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 2, 3, 0}, {0, 0, 0, 0, 10, 8, 7, 6, 5, 4, 3, 1, 0, 0},
    {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 2, 3, 0, 0},  {0, 0, 2, 3, 4, 5, 6, 7, 8, 3, 4, 5, 6, 7},
};

// fatores is a set of letters that calcularDigito looks for: A adds the tens of the products, B
// multiplies the sum by ten, C adds a constant, E subtracts the remainder from the modulus. D has
// no branch: the remainder itself stands. linha counts the rows of kPesos from 1.
struct RegraDigito {
  std::string fatores;
  int modulo = 0;
  int linha = 0;  // 0: no such digit
};

// Sempre takes any number of the state, whatever its length, and leaves a wrong length to be
// reported by validarInscEst.
enum class Quando { Sempre, Tamanho, ComecaComP };

// One form of a state's registration. Positions run from the first character
// to the last: a digit or "P" stands for itself, "d" for any digit ("d6" for six
// of them), "X"/"Y" for the first/second check digit, braces for a list
// ("{0,1,5}") or a range ("{1-9}").
struct FormaIE {
  const char* uf;
  Quando quando;
  int tamanho;
  const char* posicoes;
  const char* fatores1;
  int modulo1;
  int linha1;
  const char* fatores2;
  int modulo2;
  int linha2;
  // What a computed 10 or 11 is replaced by, as neither is a single digit.
  int valor10;
  int valor11;
};

// The first fitting row wins, so a conditional row must stand before the state's Sempre row, as
// with SP and TO. In the BA row the digits are crossed: X comes last and is computed from the
// first seven digits, while Y, before it, also weighs the X that was typed.
constexpr FormaIE kFormas[] = {
    {"AC", Quando::Tamanho, 9, "0 1 d6 X", "E", 11, 1, "", 0, 0, 0, 0},
    {"AC", Quando::Tamanho, 13, "0 1 d9 X Y", "E", 11, 2, "E", 11, 1, 0, 0},
    {"AL", Quando::Sempre, 9, "2 4 d6 X", "BD", 11, 1, "", 0, 0, 0, 0},
    {"AP", Quando::Tamanho, 9, "0 3 d6 X", "CE", 11, 1, "", 0, 0, 0, 0},
    {"AM", Quando::Sempre, 9, "d8 X", "E", 11, 1, "", 0, 0, 0, 0},
    {"BA", Quando::Sempre, 9, "d7 Y X", "E", 11, 2, "E", 11, 3, 0, 0},
    {"CE", Quando::Sempre, 9, "0 d7 X", "E", 11, 1, "", 0, 0, 0, 0},
    {"DF", Quando::Sempre, 13, "0 7 d9 X Y", "E", 11, 2, "E", 11, 1, 0, 0},
    {"ES", Quando::Sempre, 9, "d8 X", "E", 11, 1, "", 0, 0, 0, 0},
    {"GO", Quando::Tamanho, 9, "1 {0,1,5} d6 X", "E", 11, 1, "", 0, 0, 0, 0},
    {"MA", Quando::Sempre, 9, "1 2 d6 X", "E", 11, 1, "", 0, 0, 0, 0},
    {"MT", Quando::Sempre, 11, "d10 X", "E", 11, 1, "", 0, 0, 0, 0},
    {"MS", Quando::Sempre, 9, "2 8 d6 X", "E", 11, 1, "", 0, 0, 0, 0},
    {"MG", Quando::Sempre, 13, "d11 X Y", "AE", 10, 10, "E", 11, 11, 0, 0},
    {"PA", Quando::Sempre, 9, "1 5 d6 X", "E", 11, 1, "", 0, 0, 0, 0},
    {"PB", Quando::Sempre, 9, "1 6 d6 X", "E", 11, 1, "", 0, 0, 0, 0},
    {"PR", Quando::Sempre, 10, "d8 X Y", "E", 11, 9, "E", 11, 8, 0, 0},
    {"PE", Quando::Tamanho, 14, "1 8 {1-9} d10 X", "E", 11, 7, "", 0, 0, 0, 1},
    {"PE", Quando::Tamanho, 9, "d7 X Y", "E", 11, 14, "E", 11, 7, 0, 0},
    {"PI", Quando::Sempre, 9, "1 9 d6 X", "E", 11, 1, "", 0, 0, 0, 0},
    {"RJ", Quando::Sempre, 8, "{1,7,8,9} d6 X", "E", 11, 8, "", 0, 0, 0, 0},
    {"RN", Quando::Tamanho, 9, "2 0 d6 X", "BD", 11, 1, "", 0, 0, 0, 0},
    {"RN", Quando::Tamanho, 10, "2 0 d7 X", "BD", 11, 11, "", 0, 0, 0, 0},
    {"RS", Quando::Sempre, 10, "{0-4} d8 X", "E", 11, 1, "", 0, 0, 0, 0},
    {"RO", Quando::Tamanho, 9, "{1-9} d7 X", "E", 11, 4, "", 0, 0, 0, 1},
    {"RO", Quando::Tamanho, 14, "d13 X", "E", 11, 1, "", 0, 0, 0, 1},
    {"RR", Quando::Sempre, 9, "2 4 d6 X", "D", 9, 5, "", 0, 0, 0, 0},
    {"SC", Quando::Sempre, 9, "d8 X", "E", 11, 1, "", 0, 0, 0, 0},
    {"SE", Quando::Sempre, 9, "d8 X", "E", 11, 1, "", 0, 0, 0, 0},
    {"SP", Quando::ComecaComP, 13, "P d8 X d3", "D", 11, 12, "", 0, 0, 0, 0},
    {"SP", Quando::Sempre, 12, "d8 X d2 Y", "D", 11, 12, "D", 11, 13, 0, 0},
    {"TO", Quando::Tamanho, 11, "2 9 {0,9} {1,2,3,9} d6 X", "E", 11, 6, "", 0, 0, 0, 0},
    {"TO", Quando::Sempre, 9, "d8 X", "E", 11, 1, "", 0, 0, 0, 0},
};

// A changeable copy of the chosen form, since montarRegra adjusts it for some numbers. A tamanho
// of 0 means that no form fitted.
struct RegraIE {
  int tamanho = 0;
  std::array<std::string, kPosicoes> padroes;  // index 0: last character
  RegraDigito dv1{"E", 11, 1};
  RegraDigito dv2;
  int valor10 = 0;
  int valor11 = 0;
};

bool formaServe(const FormaIE& f, const std::string& uf, const std::string& numero) {
  if (uf != f.uf) return false;
  switch (f.quando) {
    case Quando::Sempre: return true;
    case Quando::Tamanho: return static_cast<int>(numero.size()) == f.tamanho;
    case Quando::ComecaComP: return !numero.empty() && numero[0] == 'P';
  }
  return false;
}

// Yields one pattern per character: "0 1 d6 X" becomes "0", "1", six times "0-9" and "DVX", nine
// in all. Braces are removed, so "{0,1,5}" becomes "0,1,5".
std::vector<std::string> expandirPosicoes(std::string_view texto) {
  std::vector<std::string> r;
  for (const std::string& tok : split(texto, ' ')) {
    if (tok.empty()) continue;
    if (tok[0] == 'd') {
      const long long n = tok.size() > 1 ? strToIntDef(tok.substr(1), 1) : 1;
      for (long long i = 0; i < n; ++i) r.push_back("0-9");
    } else if (tok == "X") {
      r.push_back("DVX");
    } else if (tok == "Y") {
      r.push_back("DVY");
    } else if (tok[0] == '{') {
      r.push_back(tok.substr(1, tok.size() - 2));
    } else {
      r.push_back(tok);
    }
  }
  return r;
}

RegraIE montarRegra(const std::string& uf, const std::string& numero) {
  RegraIE regra;
  for (const auto& f : kFormas) {
    if (!formaServe(f, uf, numero)) continue;
    regra.tamanho = f.tamanho;
    const auto pos = expandirPosicoes(f.posicoes);
    // The table reads left to right but padroes is indexed from the last character, hence the
    // reversal.
    for (size_t i = 0; i < pos.size() && i < kPosicoes; ++i) regra.padroes[pos.size() - 1 - i] = pos[i];
    regra.dv1 = {f.fatores1, f.modulo1, f.linha1};
    regra.dv2 = {f.fatores2, f.modulo2, f.linha2};
    regra.valor10 = f.valor10;
    regra.valor11 = f.valor11;
    break;
  }
  if (uf == "BA" && numero.size() == 9) {
    // In nine-digit BA numbers the second digit picks the modulus for both check digits: 11 for 6,
    // 7 or 9, otherwise 10.
    const char c = numero[1];
    const int m = (c == '6' || c == '7' || c == '9') ? 11 : 10;
    regra.dv1.modulo = m;
    regra.dv2.modulo = m;
  } else if (uf == "AP" && regra.tamanho == 9) {
    // Comparing text orders these as numbers because this form is chosen only for nine characters.
    // From 030190230 on, the constant of factor C is dropped; from 030170010 to 030190229, valor11
    // = 1 raises that constant from 5 to 9 and turns a result of 11 into 1.
    if (numero >= "030190230") regra.dv1.fatores = "E";
    if (numero >= "030170010" && numero <= "030190229") regra.valor11 = 1;
  } else if (uf == "GO" && regra.tamanho == 9) {
    // Within this band a result of 10 becomes 1 instead of 0.
    if (numero >= "101031050" && numero <= "101199979") regra.valor10 = 1;
  }
  return regra;
}

// The lengths a state's registration may have, for the length message when
// none of its forms fits the number.
std::string tamanhosDaUF(const std::string& uf) {
  // The spaces added in the search make whole lengths match, so a repeated length is listed once.
  // AC gives "9 ou 13"; a state without forms, such as EX, gives "0".
  std::string r;
  for (const auto& f : kFormas) {
    if (uf != f.uf) continue;
    const std::string t = std::to_string(f.tamanho);
    if ((" " + r + " ").find(" " + t + " ") != std::string::npos) continue;
    r += r.empty() ? t : " ou " + t;
  }
  return r.empty() ? "0" : r;
}

bool confere(char c, const std::string& padrao) {
  // Positions to the left of the form have no pattern and must hold the filling space.
  if (padrao.empty()) return c == ' ';
  // Any digit passes here; its value is compared only after the whole shape has been accepted.
  if (padrao == "DVX" || padrao == "DVY") return c >= '0' && c <= '9';
  if (padrao.find(',') != std::string::npos) return padrao.find(c) != std::string::npos;
  if (padrao.size() == 3 && padrao[1] == '-') return c >= padrao[0] && c <= padrao[2];
  return padrao.size() == 1 && c == padrao[0];
}

// Needs a linha of 1 or more. For the CE number 060000015 the sum is 6*8 + 1*2 = 50; 50 % 11 = 6,
// and factor E gives 11 - 6 = 5, the last digit.
int calcularDigito(const RegraDigito& d, const RegraIE& regra, const std::string& alinhado) {
  const int* pesos = kPesos[d.linha - 1];
  int soma = 0, somaDezenas = 0;
  for (int coluna = 0; coluna < kPosicoes; ++coluna) {
    const char c = alinhado[kPosicoes - 1 - coluna];
    // Filling spaces and a leading P add nothing to the sum.
    if (c < '0' || c > '9') continue;
    const int produto = (c - '0') * pesos[coluna];
    soma += produto;
    somaDezenas += produto / 10;
  }
  // Adding the tens equals summing each product's digits, modulo 10: 14 counts as 14 + 1 = 15,
  // which ends in 5 like 1 + 4.
  const bool temA = d.fatores.find('A') != std::string::npos;
  if (temA)
    soma += somaDezenas;
  else if (d.fatores.find('B') != std::string::npos)
    soma *= 10;
  else if (d.fatores.find('C') != std::string::npos)
    soma += 5 + 4 * regra.valor11;
  int r = soma % d.modulo;
  if (d.fatores.find('E') != std::string::npos) r = d.modulo - r;
  if (r == 10) r = regra.valor10;
  if (r == 11) r = regra.valor11;
  return r;
}

}  // namespace

void TOrvaValidador::validarInscEst() {
  std::string numero = doctoValidado_;
  // An exempt registration passes without a state; limpar has already upper-cased the text.
  if (trim(numero) == "ISENTO") return;
  if (Complemento.empty()) {
    msgErro_ = "Informe a UF no campo Complemento";
    return;
  }
  validarUF(Complemento);
  if (!msgErro_.empty()) return;

  bool caracteresOk = numero.size() > 1 && ((numero[0] >= '0' && numero[0] <= '9') || numero[0] == 'P');
  for (size_t i = 1; caracteresOk && i < numero.size(); ++i) caracteresOk = numero[i] >= '0' && numero[i] <= '9';
  if (!caracteresOk) {
    msgErro_ = "Caracteres inválidos na Inscrição Estadual";
    return;
  }

  // These two fills do not depend on AjustarTamanho and must come before montarRegra, which picks
  // BA's modulus only at nine characters.
  if (Complemento == "BA" && numero.size() < 9) numero = padLeft(numero, 9);
  if (Complemento == "MT" && numero.size() == 9) numero = padLeft(numero, 11);
  const RegraIE regra = montarRegra(Complemento, numero);

  // With no form of the state fitting the number there is no length to fill to;
  // filling would only empty the number.
  if (AjustarTamanho && regra.tamanho > 0) numero = padLeft(numero, static_cast<size_t>(regra.tamanho));

  std::string erro;
  if (regra.tamanho < 1 || static_cast<int>(numero.size()) != regra.tamanho) {
    const std::string esperado = regra.tamanho > 0 ? std::to_string(regra.tamanho) : tamanhosDaUF(Complemento);
    erro = "Tamanho Inválido, esperado " + esperado + " caracteres, foram digitados somente " +
           std::to_string(numero.size()) + " caracteres, verique";
  } else {
    const std::string alinhado = padLeft(numero, kPosicoes, ' ');
    char dvx = 0, dvy = 0;
    // Runs from the leftmost column and stops at the first mismatch. In the message, tamanho - k
    // is the position counted from the left: in a nine-character form, k = 8 is position 1.
    for (int k = kPosicoes - 1; k >= 0 && erro.empty(); --k) {
      const char c = alinhado[kPosicoes - 1 - k];
      const std::string& padrao = regra.padroes[k];
      if (!confere(c, padrao)) {
        erro = "Dígito " + std::to_string(regra.tamanho - k) + " deveria ser " + padrao + " ";
      } else if (padrao == "DVX") {
        dvx = c;
      } else if (padrao == "DVY") {
        dvy = c;
      }
    }
    if (erro.empty()) {
      const std::pair<const RegraDigito*, char> digitos[] = {{&regra.dv1, dvx}, {&regra.dv2, dvy}};
      // X is checked before Y, and linha 0 ends the loop for forms with a single digit.
      // digitoCalculado_ is overwritten on each turn, so after a mismatch it holds the digit that
      // was expected.
      for (const auto& [dv, digitado] : digitos) {
        if (dv->linha == 0) break;
        digitoCalculado_ = std::to_string(calcularDigito(*dv, regra, alinhado));
        if (digitoCalculado_ != std::string(1, digitado)) {
          erro = comDigito("Dígito verificador inválido.", ".. Calculado: ");
          break;
        }
      }
    }
  }

  // Stored even when the check failed, so DoctoValidado shows the number with the filling done
  // above.
  doctoValidado_ = trim(numero);
  if (!erro.empty()) msgErro_ = "Insc.Estadual inválida para " + Complemento + " " + erro;
}

}  // namespace talvora::fiscal
