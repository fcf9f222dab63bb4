/*
 * Turns document numbers, state registrations, postal codes and phone numbers into their printed
 * form, without checking that they are valid. Numbers of fixed length are padded on the left and
 * cut into groups by montar. State registrations and phones first get a mask, chosen by state or
 * by length, which AplicarMascara fills from the right. TOrvaValidador::Formatar cleans its text
 * and picks the routine by document type.
 */
#include "fiscal/document/formatacao.h"

#include <optional>

#include "fiscal/document/validador.h"
#include "fiscal/document/validador_util.h"
#include "platform/number_format.h"
#include "platform/text.h"
#include "platform/unicode.h"

namespace talvora::fiscal {

using namespace validador_util;

namespace {

struct MascaraUF {
  const char* ufs;  // blank-separated
  const char* mascara;
};

// States whose mask does not depend on the registration's length.
constexpr MascaraUF kMascarasIE[] = {
    {"AC", "**.***.***/***-**"}, {"AL AP ES MA PI", "*********"}, {"AM GO MS SE", "**.***.***-*"},
    {"BA", "*******-**"},        {"CE PB RR", "********-*"},      {"DF", "***********-**"},
    {"MT", "**********-*"},      {"MG", "***.***.***/****"},      {"PA", "**-******-*"},
    {"PR", "***.*****-**"},      {"RJ", "**.***.**-*"},           {"RS", "***/*******"},
    {"SC", "***.***.***"},
};

// Letters stay because a registration may carry one: the leading "P" selects a separate mask for
// SP.
std::string letrasEDigitos(const std::string& s) {
  std::string r;
  for (char c : s)
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) r += c;
  return r;
}

// Each part is a length and the separator that follows it; characters beyond the last part are
// left out. Callers pad first, because substr raises when a part starts past the end of the text.
std::string montar(const std::string& d, std::initializer_list<std::pair<size_t, const char*>> partes) {
  std::string r;
  size_t pos = 0;
  for (const auto& [tamanho, separador] : partes) {
    r += d.substr(pos, tamanho);
    r += separador;
    pos += tamanho;
  }
  return r;
}

}  // namespace

std::string FormatarCPF(const std::string& cpf) {
  const std::string d = padLeft(somenteDigitos(cpf), 11);
  return montar(d, {{3, "."}, {3, "."}, {3, "-"}, {2, ""}});
}

std::string FormatarCNPJ(const std::string& cnpj) {
  const std::string d = padLeft(somenteDigitos(cnpj), 14);
  return montar(d, {{2, "."}, {3, "."}, {3, "/"}, {4, "-"}, {2, ""}});
}

std::string FormatarCNPJouCPF(const std::string& documento) {
  const std::string d = somenteDigitos(documento);
  if (d.empty()) return "";
  // Any length other than 14 is treated as a CPF, so a CNPJ that lost its leading zeros is not
  // recognised here.
  return d.size() == 14 ? FormatarCNPJ(d) : FormatarCPF(d);
}

std::string FormatarCheque(const std::string& cheque) { return montar(padLeft(trim(cheque), 7), {{6, "-"}, {1, ""}}); }

std::string FormatarPIS(const std::string& pis) {
  return montar(padLeft(trim(pis), 11), {{2, "."}, {5, "."}, {3, "."}, {1, ""}});
}

std::string FormatarCEPTexto(const std::string& cep) {
  std::string d = somenteDigitos(cep);
  if (d.size() < 5) d = padLeft(d, 5);
  // Five digits are taken as the first half and completed on the right: "01310" gives "01310-000".
  // Six or seven are taken as a number that lost its start and are padded on the left.
  d = d.size() == 5 ? d + "000" : padLeft(d, 8);
  return montar(d, {{5, "-"}, {3, ""}});
}

std::string FormatarCEP(long long cep) { return FormatarCEPTexto(std::to_string(cep)); }

std::string FormatarSUFRAMA(const std::string& suframa) { return suframa; }

namespace {

// The mask of a state, chosen for five states by the registration's length;
// nothing for a text that is not one of the 27 states.
std::optional<std::string> mascaraDaUF(const std::string& ie, const std::string& uf) {
  const std::string u = asciiUpper(uf);
  const size_t n = ie.size();
  // The length picks between two registration formats of the same state: in PE the masks hold 9
  // and 14 characters, in RN 9 and 10, in RO 9 and 14, in TO 11 and 9. `ie` should come without
  // separators, which would count towards the length.
  if (u == "PE") return n < 10 ? "*******-**" : "**.*.***.*******-*";
  if (u == "RN") return n < 10 ? "**.***.***-*" : "**.*.***.***-*";
  if (u == "RO") return n < 14 ? "***.*****-*" : "*************-*";
  if (u == "SP") return (n >= 2 && ie[0] == 'P') ? "*-********.*/***" : "***.***.***.***";
  if (u == "TO") return n == 11 ? "**.**.******-*" : "**.***.***-*";
  for (const auto& m : kMascarasIE)
    for (const std::string& s : split(m.ufs, ' '))
      if (s == u) return std::string(m.mascara);
  return std::nullopt;
}

}  // namespace

std::string MascaraIE(const std::string& ie, const std::string& uf) {
  // An unknown state gets one asterisk per character, a mask that adds no separators.
  return mascaraDaUF(ie, uf).value_or(std::string(ie.size(), '*'));
}

// The mask is chosen from the letters and digits alone, so a registration typed
// with its separators gets the same mask as the bare number. Outside the 27
// states there is no mask to apply: the registration stays as it was given.
std::string FormatarIE(const std::string& ie, const std::string& uf) {
  // The word for an exempt taxpayer is not a number; without this test its letters would be spread
  // over the state's mask.
  if (asciiUpper(trim(ie)) == "ISENTO") return ie;
  const std::string valor = letrasEDigitos(ie);
  const auto mascara = mascaraDaUF(valor, uf);
  return mascara ? AplicarMascara(valor, *mascara) : ie;
}

std::string AplicarMascara(const std::string& valor, const std::string& mascara) {
  const std::u32string v = utf8Decode(trim(valor));
  const std::u32string m = utf8Decode(mascara);
  std::u32string r(m.size(), U' ');
  size_t restante = v.size();
  // Filling from the right puts missing characters at the start as zeros and drops surplus ones
  // there: "12345" in "***-***" gives "012-345", and "1234567" gives "234-567".
  for (size_t i = m.size(); i-- > 0;) {
    if (m[i] != U'*') {
      r[i] = m[i];
    } else if (restante > 0) {
      r[i] = v[--restante];
    } else {
      r[i] = U'0';
    }
  }
  return utf8Encode(r);
}

std::string FormatarFone(const std::string& fone, const std::string& ddd) {
  std::string d = somenteDigitos(fone);
  // Remembered before the zeros are removed, because it later tells an 0800 number from an area
  // code.
  const bool comecavaComZero = !d.empty() && d[0] == '0';
  const size_t primeiro = d.find_first_not_of('0');
  d = primeiro == std::string::npos ? (d.empty() ? "" : "0") : d.substr(primeiro);
  if (d.empty() || d == "0") return "";

  // Only the digits of the area code go in front: "(11)" is typed as often as "11".
  const std::string area = somenteDigitos(ddd).substr(0, 2);
  // Up to nine digits means that the number came without an area code.
  if (d.size() <= 9 && !area.empty()) d = area + d;
  // The first two digits are then the country code, and zeros after it are a dialling prefix:
  // "5501133334444" becomes "551133334444" and prints as "+55(11)3333-4444".
  if (d.size() > 12) {
    const std::string resto = d.substr(2);
    const size_t p = resto.find_first_not_of('0');
    d = d.substr(0, 2) + (p == std::string::npos ? "" : resto.substr(p));
  }

  const size_t n = d.size();
  std::string mascara;
  if (n <= 8)
    mascara = "****-****";
  else if (n == 9)
    mascara = "*****-****";
  else if (n == 10)
    mascara = (comecavaComZero && d.substr(1, 2) == "00") ? "****-***-****" : "(**)****-****";
  else if (n == 11)
    mascara = "(**)*****-****";
  else if (n == 12)
    mascara = "+**(**)****-****";
  else
    mascara = "+**(**)*****-****";
  return AplicarMascara(d, mascara);
}

std::string TOrvaValidador::Formatar() const {
  const std::string d = limpar(documento_);
  switch (TipoDocto) {
    case TOrvaValTipoDocto::docCPF: return FormatarCPF(d);
    case TOrvaValTipoDocto::docCNPJ: return FormatarCNPJ(d);
    // Complemento is passed as the state that selects the mask.
    case TOrvaValTipoDocto::docInscEst: return FormatarIE(d, Complemento);
    case TOrvaValTipoDocto::docNumCheque: return FormatarCheque(d);
    case TOrvaValTipoDocto::docPIS: return FormatarPIS(d);
    case TOrvaValTipoDocto::docCEP: return FormatarCEPTexto(d);
    case TOrvaValTipoDocto::docSuframa: return FormatarSUFRAMA(d);
    // Types without a format return the cleaned text, not the one originally given.
    default: return d;
  }
}

std::string FormatarComVirgula(double valor, const std::string& mascara) { return FormatFloat(mascara, valor); }

std::string MascaraDeCasasDecimais(int casas, bool separadorMilhar) {
  if (casas < 1) return "0";
  // Two places with the separator give ",0.00", where the comma asks FormatFloat for thousands
  // grouping.
  return std::string(separadorMilhar ? "," : "") + "0." + std::string(static_cast<size_t>(casas), '0');
}

}  // namespace talvora::fiscal
