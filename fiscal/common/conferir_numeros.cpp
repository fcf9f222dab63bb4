/*
 * Judges foreign-trade numbers by their length, the two-digit year inside them and, for some,
 * check digits computed by DigitoModulo11. Each check tests the length before it cuts or converts
 * anything, and a failed test ends it there. That order keeps short or empty text away from the
 * helpers, which rely on the digits being present.
 */
#include "fiscal/common/conferir_numeros.h"

#include "fiscal/common/modulo11.h"
#include "platform/datetime.h"
#include "platform/text.h"

namespace talvora::fiscal {

namespace {

// std::stoi raises on text without digits, so callers pass slices already known to hold digits.
int numero(const std::string& digitos) { return std::stoi(digitos); }

// A two-digit year within `margem` years of the clock's year; no wrap-around
// at the turn of a century.
bool anoProximo(const std::string& doisDigitos, int margem) {
  const int yy = YearOf(Now()) % 100;
  const int ano = numero(doisDigitos);
  return ano >= yy - margem && ano <= yy + margem;
}

// The check digit is the character right after the base, so `digitos` must be longer than
// `tamanhoBase`.
bool digitoConfere(const std::string& digitos, size_t tamanhoBase, int pesoInicial, int pesoFinal) {
  return DigitoModulo11(digitos.substr(0, tamanhoBase), pesoInicial, pesoFinal) == digitos[tamanhoBase] - '0';
}

}  // namespace

bool ConferirNumeroDI(const std::string& numeroDI) {
  return allDigits(numeroDI) && numeroDI.size() == 12 && anoProximo(numeroDI.substr(0, 2), 1);
}

bool ConferirNumeroDIDV(const std::string& numeroDI) {
  const std::string d = onlyDigits(numeroDI);
  if (d.size() != 11 && d.size() != 12) return false;
  if (d[0] != '2' && d[0] != '4') return false;
  return anoProximo(d.substr(1, 2), 1) && digitoConfere(d, d.size() - 1, 2, 9);
}

bool ConferirNumeroRE(const std::string& numeroRE) {
  if (!allDigits(numeroRE) || numeroRE.size() != 12) return false;
  const int sequencia = numero(numeroRE.substr(9, 3));
  return anoProximo(numeroRE.substr(0, 2), 1) && sequencia >= 1 && sequencia <= 999;
}

bool ConferirNumeroDrawback(const std::string& numeroAto) {
  std::string d = onlyDigits(numeroAto);
  // In the 11-digit form the first two digits are dropped, which brings the year to the front as
  // in the 9-digit form.
  if (d.size() == 11) d = d.substr(2);
  return d.size() == 9 && anoProximo(d.substr(0, 2), 2) && digitoConfere(d, 8, 2, 9);
}

bool ConferirNumeroRECOPI(const std::string& numeroRECOPI) {
  const std::string d = onlyDigits(numeroRECOPI);
  // The second check digit also covers the first one: digit 19 is computed over 18 digits, digit
  // 20 over 19.
  return d.size() == 20 && digitoConfere(d, 18, 1, 18) && digitoConfere(d, 19, 1, 19);
}

bool ConferirCodigoNVE(const std::string& /*codigo*/) { return true; }

}  // namespace talvora::fiscal
