/*
 * Builds the XML of a document by appending to one string, with the alerts collected in a list
 * beside it. A leaf value goes through wCampo, which turns it into text by field type, checks its
 * length, raises alerts, and hands the element to escreverLinha and the same content to the TXT
 * twin through gtCampo. wGrupo maintains the state the fields share, the path of open elements
 * that alerts quote and the indentation level, so groups must be opened and closed in document
 * order. The CNPJ and CPF methods wrap wCampo with a check of the number. Marcar and VoltarA
 * rewind the writing, and SalvarArquivo puts the finished text on disk.
 */
#include "fiscal/document/gerador.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include "fiscal/document/fiscal_util.h"
#include "platform/codepage.h"
#include "platform/datetime.h"
#include "platform/decimal_text.h"
#include "platform/errors.h"
#include "platform/number_format.h"
#include "platform/text.h"
#include "platform/text_fill.h"
#include "platform/unicode.h"

namespace talvora::fiscal {

namespace {

// The answer -1 stands for a type without fixed decimals; wCampo asks only for the five decimal
// types, so it never reaches the rounding code.
int casasDecimais(TfscTipoCampo tipo) {
  switch (tipo) {
    case tcDe2: return 2;
    case tcDe3: return 3;
    case tcDe4: return 4;
    case tcDe6: return 6;
    case tcDe10: return 10;
    default: return -1;
  }
}

// The value to 15 significant digits, correctly rounded, as the platform's
// ToDecimal gives it through printf: the same digits without printf's cost.
DecimalValue decimalDeDouble(double x) {
  DecimalValue d;
  // Zero, infinity and NaN leave the digits empty, which the functions below read as zero.
  // Infinity and NaN must stop here, because their text has no "e" to split at.
  if (x == 0 || !std::isfinite(x)) return d;
  d.negative = x < 0;
  char buf[64];
  // One digit before the point and 14 after it make the 15 significant ones. That hides the binary
  // tail: 0.1 + 0.2 gives the single digit 3, not 0.30000000000000004.
  const auto fim = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 14).ptr;
  // buf: D.DDDDDDDDDDDDDDe[+-]XX
  const std::string_view texto(buf, static_cast<size_t>(fim - buf));
  const size_t e = texto.find('e');
  for (char c : texto.substr(0, e))
    if (c != '.') d.digits += c;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  int exp10 = 0;
  const std::string_view expoente = texto.substr(e + 1);
  // from_chars accepts a minus sign but not a plus, so a leading "+" is stepped over.
  std::from_chars(expoente.data() + (expoente.front() == '+' ? 1 : 0), expoente.data() + expoente.size(), exp10);
  // The exponent counts the digits before the decimal point, so the value is 0.DIGITS times ten to
  // the exponent. 1234.5 is printed with e+03 and becomes digits "12345", exponent 4; 0.05 becomes
  // "5", exponent -1.
  d.exponent = d.digits.empty() ? 0 : exp10 + 1;
  return d;
}

// The exact decimal expansion of a value given to a decimal field; false when
// it is not a number.
bool valorDecimal(const Variant& v, DecimalValue& d) {
  switch (v.kind()) {
    case Variant::Kind::Integer:
    case Variant::Kind::Money: {
      // Integers and money are exact: their digits are taken as they stand.
      long long inteiro = 0;
      int64_t raw = 0;
      int casas = 0;
      if (v.kind() == Variant::Kind::Integer && v.tryToInt(inteiro)) {
        raw = inteiro;
      } else {
        // Money lands here, and so does an integer that tryToInt refuses. The raw amount counts
        // ten-thousandths, hence four decimals.
        raw = v.toCurrency().raw();
        casas = 4;
      }
      d = DecimalValue{};
      if (raw == 0) return true;
      d.negative = raw < 0;
      // Adding 1 before the negation and again after it keeps the lowest int64_t from overflowing,
      // since its magnitude does not fit the signed type.
      const uint64_t mag = d.negative ? static_cast<uint64_t>(-(raw + 1)) + 1 : static_cast<uint64_t>(raw);
      d.digits = std::to_string(mag);
      // Must be computed before the trailing zeros go, as it depends on the full length: 1.5 in
      // money is raw 15000, five digits less four decimals give exponent 1, and only then is
      // "15000" cut to "15".
      d.exponent = static_cast<int>(d.digits.size()) - casas;
      while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
      return true;
    }
    case Variant::Kind::Text: {
      // NAN as the fallback tells unreadable text apart from a real zero.
      const double x = TextoParaRealPadrao(v.toString(), NAN);
      if (std::isnan(x)) return false;
      d = decimalDeDouble(x);
      return true;
    }
    default: {
      double x = 0;
      if (!v.tryToDouble(x) || !std::isfinite(x)) return false;
      d = decimalDeDouble(x);
      return true;
    }
  }
}

// True when the expansion has digits after the decimal point.
bool temFracao(const DecimalValue& d) { return static_cast<int>(d.digits.size()) > d.exponent; }

// True when a digit other than 0 stands among the ten places after the
// first `casas` decimals.
bool excedeCasas(const DecimalValue& d, int casas) {
  // The digit d.digits[j] stands at place j - exponent after the point.
  const int n = static_cast<int>(d.digits.size());
  // For 1.255 and two decimals the digits are "1255" and the exponent 1, so the search starts at
  // index 3, finds the 5 and answers true. The lower bound of 0 serves small values: 0.001 has
  // exponent -2 and starts at its first digit.
  for (int j = std::max(0, d.exponent + casas); j < std::min(n, d.exponent + casas + 10); ++j)
    if (d.digits[j] != '0') return true;
  return false;
}

// The expansion rounded to `casas` decimals (it is rounded in place), written
// with `casas` digits after the separator.
void escreverDecimal(DecimalValue& d, int casas, char separador, std::string& r) {
  // Changes the caller's expansion, so anything that depends on the unrounded digits has to be
  // asked before this call.
  RoundDecimal(d, casas);
  r.clear();
  const int n = static_cast<int>(d.digits.size());
  if (d.negative && n > 0) r += '-';
  if (d.exponent > 0) {
    const int inteiros = std::min(d.exponent, n);
    r.append(d.digits, 0, inteiros);
    r.append(d.exponent - inteiros, '0');
  } else {
    r += '0';
  }
  if (casas <= 0) return;
  r += separador;
  int escritas = 0;
  if (n > d.exponent) {
    // A negative exponent means zeros between the point and the first digit: 0.05 has exponent -1
    // and gets one "0" before its "5". They count against `casas` like other decimals.
    if (d.exponent < 0) {
      escritas = std::min(-d.exponent, casas);
      r.append(escritas, '0');
    }
    const int inicio = std::max(d.exponent, 0);
    const int tomadas = std::min(n - inicio, casas - escritas);
    r.append(d.digits, inicio, tomadas);
    escritas += tomadas;
  }
  r.append(casas - escritas, '0');
}

// Money, a whole number of ten-thousandths, written as escreverDecimal writes
// its expansion (halves of the last place up, no sign on a zero), straight
// from the integer; the decimals are left out of a whole amount when
// `suprimir`. True when digits other than 0 lie beyond `casas` decimals.
bool escreverDinheiro(int64_t raw, int casas, bool suprimir, char separador, std::string& r) {
  static constexpr uint64_t kPotencias[] = {1,      10,      100,      1000,      10000,     100000,
                                            1000000, 10000000, 100000000, 1000000000, 10000000000ULL};
  const bool negativo = raw < 0;
  const uint64_t mag = negativo ? static_cast<uint64_t>(-(raw + 1)) + 1 : static_cast<uint64_t>(raw);
  uint64_t inteiro = mag / 10000;
  const uint64_t fracao = mag % 10000;
  // Tested on the unrounded fraction: 1.2355 has fraction 2355, and with two decimals the
  // remainder 55 makes it true. From four decimals on nothing can be lost.
  const bool excede = casas < 4 && fracao % kPotencias[4 - casas] != 0;
  const int escritas = suprimir && fracao == 0 ? 0 : casas;
  uint64_t decimais = 0;
  if (escritas >= 4) {
    decimais = fracao * kPotencias[escritas - 4];
  } else {
    const uint64_t divisor = kPotencias[4 - escritas];
    decimais = fracao / divisor;
    // Only the first dropped digit decides the rounding. 1.2355 to two decimals keeps 23, drops
    // 55, sees 5 and gives 1.24. When the decimals overflow they carry: 1.9950 goes from 99 to
    // 100, so the whole part becomes 2 and the text "2.00".
    if ((fracao % divisor) / (divisor / 10) >= 5 && ++decimais == kPotencias[escritas]) {
      ++inteiro;
      decimais = 0;
    }
  }
  char buf[48];
  char* p = buf;
  // The sign is decided after rounding, so -0.0040 with two decimals prints "0.00".
  if (negativo && (inteiro != 0 || decimais != 0)) *p++ = '-';
  p = std::to_chars(p, buf + sizeof buf, inteiro).ptr;
  if (escritas > 0) {
    *p++ = separador;
    char* fimDecimais = p + escritas;
    // Filled from the last digit backwards over a fixed width, which keeps leading zeros: decimals
    // 5 in two places become "05".
    for (char* q = fimDecimais; q > p; decimais /= 10) *--q = static_cast<char>('0' + decimais % 10);
    p = fimDecimais;
  }
  r.assign(buf, static_cast<size_t>(p - buf));
  return excede;
}

// Zeros on the left up to `min`, after the sign of a negative number.
void preencherZeros(std::string& texto, int min) {
  // The sign counts in the length: "-5" with a minimum of 4 becomes "-005".
  if (min <= 0 || static_cast<int>(texto.size()) >= min) return;
  const size_t sinal = (!texto.empty() && texto[0] == '-') ? 1 : 0;
  texto.insert(sinal, min - texto.size(), '0');
}

// Text is parsed as a date-time and other kinds are taken as its number. A number that is not
// finite throws EConvertError, which wCampo does not catch.
TDateTime valorDataHora(const Variant& v) {
  if (v.kind() == Variant::Kind::Text) return StrToDateTime(v.toString());
  const double d = v.toDouble();
  if (!std::isfinite(d)) throw EConvertError("Invalid date: not a number");
  return d;
}

// Accepts "true" and "false" in either letter case; other values are true when they convert to a
// nonzero integer, and false when they do not convert.
bool valorBooleano(const Variant& v) {
  if (v.kind() == Variant::Kind::Text) {
    const std::string t = trim(v.toString());
    if (equalsIgnoreCase(t, "true")) return true;
    if (equalsIgnoreCase(t, "false")) return false;
  }
  long long n = 0;
  return v.tryToInt(n) && n != 0;
}

// The text without the blanks (and control characters) at either end.
std::string_view semBrancos(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

bool fechamento(std::string_view TAG) { return !TAG.empty() && TAG.front() == '/'; }

// Characters of a UTF-8 text; plain ASCII, the usual field, is counted by its size.
size_t comprimento(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return utf8Length(s);
  return s.size();
}

void aparar(std::string& s) {
  const std::string_view v = semBrancos(s);
  if (v.size() == s.size()) return;
  // The view points into the string itself, so its offset is taken before erase moves the
  // characters.
  const size_t inicio = static_cast<size_t>(v.data() - s.data());
  const size_t tamanho = v.size();
  s.erase(0, inicio);
  s.resize(tamanho);
}

// The part of a date-time as a whole day number, for the "no date" test.
bool semData(TDateTime dt) { return std::trunc(dt) == 0; }

}  // namespace

void TGerador::atualizarTagNivel(std::string_view TAG) {
  if (ignoradaNoNivel(TAG)) return;
  if (!fechamento(TAG)) {
    tagNivel_ += '<';
    tagNivel_ += TAG;
    tagNivel_ += '>';
    return;
  }
  // An item opens with its number as an attribute, so its closing tag cannot
  // find the entry by name: cut the path at the item instead. Groups whose names
  // merely begin with "det" (detPag, detExport) close by name like any other.
  const std::string_view nome = TAG.substr(1);
  if (nome == "det") {
    // Cutting here also drops whatever groups were still listed after the item.
    const size_t p = tagNivel_.find("<det");
    if (p == std::string::npos)
      tagNivel_.clear();
    else
      tagNivel_.resize(p);
    return;
  }
  std::string entrada;
  entrada.reserve(nome.size() + 2);
  entrada += '<';
  entrada += nome;
  entrada += '>';
  // Only the first entry of that name is removed, and the rest of the path stays. A name that is
  // not found, such as one left out by IgnorarTagNivel, changes nothing.
  const size_t p = tagNivel_.find(entrada);
  if (p != std::string::npos) tagNivel_.erase(p, entrada.size());
}

// The pieces must not view ArquivoFormatoXML itself, because growing it may move its characters
// before they are copied. A negative indentation level counts as none, since a negative count
// would turn into a huge size.
void TGerador::escreverLinha(std::initializer_list<std::string_view> pedacos) {
  if (Opcoes.IdentarXML) ArquivoFormatoXML.append(std::max(0, Opcoes.TamanhoIdentacao * Opcoes.NivelIdentacao), ' ');
  // One growth and plain copies: a document is thousands of short pieces.
  size_t tamanho = 0;
  for (std::string_view pedaco : pedacos) tamanho += pedaco.size();
  const size_t antes = ArquivoFormatoXML.size();
  ArquivoFormatoXML.resize(antes + tamanho);
  char* destino = ArquivoFormatoXML.data() + antes;
  for (std::string_view pedaco : pedacos)
    for (char c : pedaco) *destino++ = c;
  if (Opcoes.IdentarXML) ArquivoFormatoXML += "\r\n";
}

bool TGerador::ignoradaNoNivel(std::string_view TAG) {
  // The list is read again only when it changes: every group asks.
  if (IgnorarTagNivel != ignorarNivelLido_) {
    ignorarNivelLido_ = IgnorarTagNivel;
    itensIgnorarNivel_.clear();
    // Reading starts after the first bar and an item ends at the next one, so text behind the last
    // bar is ignored. Empty items are skipped, which is what lets the loop below call front() on
    // each.
    for (size_t inicio = 1, barra; (barra = IgnorarTagNivel.find('|', inicio)) != std::string::npos; inicio = barra + 1)
      if (barra > inicio) itensIgnorarNivel_.push_back(IgnorarTagNivel.substr(inicio, barra - inicio));
  }
  for (const std::string& item : itensIgnorarNivel_)
    if (!TAG.empty() && TAG.front() == item.front() && TAG.substr(0, item.size()) == item) return true;
  return false;
}

void TGerador::wGrupo(std::string_view TAG, std::string_view ID, bool Identar) {
  gtGrupo(TAG, ID);
  atualizarTagNivel(TAG);
  const bool fecha = fechamento(TAG);
  // The level drops before a closing tag is written, so that it lines up with its opening, and
  // rises only after an opening tag, so that the content moves in.
  if (Identar && fecha) --Opcoes.NivelIdentacao;
  if (Identar && TagNaLista(TAG, IgnorarTagIdentacao)) --Opcoes.NivelIdentacao;
  escreverLinha({"<", TAG, ">"});
  if (Identar && !fecha) ++Opcoes.NivelIdentacao;
}

void TGerador::wGrupoNFSe(const std::string& TAG, const std::string& ID, bool Identar) {
  // The prefix goes after the slash: with prefix "ns:" the tag "/Rps" becomes "/ns:Rps".
  if (startsWith(TAG, "/"))
    wGrupo("/" + Prefixo + TAG.substr(1), ID, Identar);
  else
    wGrupo(Prefixo + TAG, ID, Identar);
}

void TGerador::wCampo(TfscTipoCampo Tipo, std::string_view ID, std::string_view TAG, int min, int max,
                      int ocorrencias, const Variant& valor, std::string_view Descricao, bool ParseTextoXML,
                      std::string_view Atributo) {
  // The id only goes into alerts: it is trimmed when one is written.
  const std::string_view tag = semBrancos(TAG), atributo = Atributo.empty() ? Atributo : semBrancos(Atributo);
  // Any number other than 1 makes the field optional.
  const bool obrigatorio = ocorrencias == 1;
  std::string conteudo;
  bool vazio = false;

  switch (Tipo) {
    case tcStr:
      conteudo = valor.toString();
      aparar(conteudo);
      vazio = conteudo.empty();
      break;
    case tcStrOrig:
      conteudo = valor.toString();
      vazio = conteudo.empty();
      break;
    case tcNumStr:
      conteudo = valor.toString();
      aparar(conteudo);
      vazio = conteudo.empty();
      // An empty value is not padded, otherwise it would become a row of zeros and no longer count
      // as empty.
      if (!vazio) preencherZeros(conteudo, min);
      break;
    case tcEsp:
      conteudo = valor.toString();
      vazio = conteudo.empty();
      aparar(conteudo);
      // The alert does not stop the field; the content is written as given.
      if (!EhNumerico(conteudo)) wAlerta(semBrancos(ID), tag, Descricao, "Conteúdo inválido");
      break;
    case tcInt: {
      long long n = 0;
      // A value that is no integer counts as zero. Zero is then empty for an optional field and a
      // real "0", padded to the minimum, for a mandatory one.
      if (!valor.tryToInt(n)) n = 0;
      conteudo = std::to_string(n);
      preencherZeros(conteudo, min);
      vazio = n == 0 && !obrigatorio;
      break;
    }
    case tcDe2:
    case tcDe3:
    case tcDe4:
    case tcDe6:
    case tcDe10: {
      const int casas = casasDecimais(Tipo);
      bool excede = false;
      if (valor.kind() == Variant::Kind::Money) {
        const int64_t raw = valor.toCurrency().raw();
        excede = escreverDinheiro(raw, casas, Opcoes.SuprimirDecimais, Opcoes.DecimalChar, conteudo);
        vazio = raw == 0 && !obrigatorio;
      } else {
        DecimalValue d;
        // A value that is not a number is treated as zero.
        if (!valorDecimal(valor, d)) d = DecimalValue{};
        // Only digits beyond the field's decimals count; a whole number has none.
        excede = excedeCasas(d, casas);
        // Excess and emptiness are settled before escreverDecimal rounds the digits. An optional
        // 0.001 with two decimals is therefore not empty: it raises the alert and is written as
        // 0.00.
        vazio = d.digits.empty() && !obrigatorio;
        escreverDecimal(d, Opcoes.SuprimirDecimais && !temFracao(d) ? 0 : casas, Opcoes.DecimalChar, conteudo);
      }
      if (excede)
        wAlerta(semBrancos(ID), tag, Descricao, "Numero máximo de casas decimais permitidas " + std::to_string(casas));
      // The layout's sizes leave the separator out, so both limits grow by one: with a maximum of
      // 5, "123.45" is six characters long and still fits.
      if (!Opcoes.SuprimirDecimais) {
        ++min;
        ++max;
      }
      preencherZeros(conteudo, min);
      break;
    }
    case tcDat:
    case tcDatHor:
    case tcDatCFe:
    case tcDatVcto:
    case tcDatHorCFe: {
      static const char* const kFormatos[] = {"yyyy-mm-dd", "yyyy-mm-ddThh:nn:ss", "yyyymmdd", "dd/mm/yyyy",
                                              "yyyymmddhhnnss"};
      const int i = Tipo == tcDat ? 0 : Tipo == tcDatHor ? 1 : Tipo == tcDatCFe ? 2 : Tipo == tcDatVcto ? 3 : 4;
      const TDateTime dt = valorDataHora(valor);
      conteudo = FormatDateTime(kFormatos[i], dt);
      // Day number zero means no date, even when a time of day is present.
      vazio = semData(dt);
      break;
    }
    case tcHor:
    case tcHorCFe: {
      const TDateTime dt = valorDataHora(valor);
      conteudo = FormatDateTime(Tipo == tcHor ? "hh:nn:ss" : "hhnnss", dt);
      int h = 0, n = 0, s = 0, ms = 0;
      DecodeTime(dt, h, n, s, ms);
      // Midnight counts as no value, and milliseconds are not looked at.
      vazio = h == 0 && n == 0 && s == 0;
      break;
    }
    case tcBoolStr:
      conteudo = valorBooleano(valor) ? "true" : "false";
      // False is a value too, so an optional boolean is written either way.
      vazio = false;
      break;
  }

  // Measured in characters and before the XML treatment below, so escapes do not count towards the
  // maximum.
  const int tamanho = static_cast<int>(comprimento(conteudo));
  std::string alerta;
  if (obrigatorio && vazio && min > 0) alerta = "Nenhum valor informado";
  // Contents of one character or none raise no alert for being short.
  if (alerta.empty() && tamanho < min && tamanho >= 2) alerta = "Tamanho menor que o mínimo permitido";
  if (tamanho > max) alerta = "Tamanho maior que o máximo permitido";
  if (!alerta.empty()) {
    if (alerta.find("Nenhum valor informado") == std::string::npos && !vazio)
      alerta += " [" + valor.toString() + "]";
    wAlerta(semBrancos(ID), tag, Descricao, alerta);
  }

  // Leaving here skips the TXT twin as well as the XML; the alerts are already recorded.
  if (Opcoes.SomenteValidar) return;

  const std::string_view espaco = atributo.empty() ? std::string_view() : std::string_view(" ");
  if (vazio) {
    if (!obrigatorio) return;
    if (Opcoes.TagVaziaNoFormatoResumido)
      escreverLinha({"<", tag, espaco, atributo, "/>"});
    else
      escreverLinha({"<", tag, espaco, atributo, "></", tag, ">"});
    gtCampo(tag, "");
    return;
  }
  static const std::string kSeparadorDeLinhas = ";";
  // With ParseTextoXML false the content is written untouched, so the caller must pass text that
  // is already valid inside an element.
  if (ParseTextoXML && !TextoXMLSemTratamento(conteudo, Opcoes.RetirarEspacos))
    conteudo = TratarTextoXML(Opcoes.RetirarEspacos, conteudo, Opcoes.RetirarAcentos, true, kSeparadorDeLinhas);
  escreverLinha({"<", tag, espaco, atributo, ">", conteudo, "</", tag, ">"});
  gtCampo(tag, conteudo);
}

void TGerador::wCampoNFSe(TfscTipoCampo Tipo, const std::string& ID, const std::string& TAG, int min, int max,
                          int ocorrencias, const Variant& valor, const std::string& Descricao, bool ParseTextoXML,
                          const std::string& Atributo) {
  wCampo(Tipo, ID, Prefixo + trim(TAG), min, max, ocorrencias, valor, Descricao, ParseTextoXML, Atributo);
}

// Punctuation is dropped and the count of digits picks the element. With padding on, 12 digits are
// filled to 14 and written as CNPJ, and 9 digits are filled to 11 and written as CPF.
void TGerador::wCampoCNPJCPF(const std::string& ID1, const std::string& ID2, const std::string& CNPJCPF,
                             bool obrigatorio, bool PreencheZeros) {
  std::string numero = ApenasDigitos(trim(CNPJCPF));
  size_t n = numero.size();
  const int ocorrencias = obrigatorio ? 1 : 0;
  if (n == 0 || n > 11) {
    // An optional number without digits is left unpadded, so that wCampo still sees it as empty
    // and writes nothing.
    if (PreencheZeros && (obrigatorio || n > 0) && n != 14) {
      numero = CompletarAEsquerda(numero, 14, '0');
      n = 14;
    }
    wCampo(tcStr, ID1, "CNPJ", 0, 14, ocorrencias, numero);
    if (n > 0 && !CNPJValido(numero)) wAlerta(ID1, "CNPJ", "CNPJ", "Conteúdo inválido");
  } else {
    if (PreencheZeros && n != 11) {
      numero = CompletarAEsquerda(numero, 11, '0');
      n = 11;
    }
    wCampo(tcStr, ID2, "CPF", 0, 11, ocorrencias, numero);
    if (!CPFValido(numero)) wAlerta(ID2, "CPF", "CPF", "Conteúdo inválido");
  }
  // Speaks only when PreencheZeros is off, since padding leaves 0, 11 or 14 digits.
  if (n != 0 && n != 11 && n != 14) wAlerta(ID1 + "-" + ID2, "CNPJ-CPF", "CNPJ/CPF", "Conteúdo inválido");
}

void TGerador::wCampoCNPJ(const std::string& ID, const std::string& CNPJ, int cPais, bool obrigatorio) {
  // For another cPais the element is written empty even when the field is optional. The minimum of
  // 0 keeps wCampo from raising an alert.
  if (cPais != 1058) {
    wCampo(tcStr, ID, "CNPJ", 0, 0, 1, "");
    return;
  }
  const std::string numero = ApenasDigitos(trim(CNPJ));
  // Unlike wCampoCNPJCPF this does not pad: a number of 13 digits is written as it is, with an
  // alert about its length.
  wCampo(tcEsp, ID, "CNPJ", 14, 14, obrigatorio ? 1 : 0, numero, "CNPJ(MF)");
  if (!CNPJValido(numero)) wAlerta(ID, "CNPJ", "CNPJ(MF)", "Conteúdo inválido");
}

void TGerador::wCampoCPF(const std::string& ID, const std::string& CPF, int cPais, bool obrigatorio) {
  if (cPais != 1058) {
    wCampo(tcStr, ID, "CPF", 0, 0, 1, "");
    return;
  }
  const std::string numero = ApenasDigitos(trim(CPF));
  wCampo(tcEsp, ID, "CPF", 11, 11, obrigatorio ? 1 : 0, numero, "CPF");
  if (!CPFValido(numero)) wAlerta(ID, "CPF", "CPF", "Conteúdo inválido");
}

// A blank message adds no line. The placeholders are filled one after another, so a placeholder
// inside a text already inserted is replaced too if its turn comes later. The path is the one open
// at the moment of the call.
void TGerador::wAlerta(std::string_view ID, std::string_view TAG, std::string_view Descricao,
                       std::string_view Alerta) {
  if (semBrancos(Alerta).empty()) return;
  std::string linha = Opcoes.FormatoAlerta;
  linha = replaceAll(linha, "%TAGNIVEL%", tagNivel_);
  linha = replaceAll(linha, "%TAG%", TAG);
  linha = replaceAll(linha, "%ID%", ID);
  linha = replaceAll(linha, "%MSG%", Alerta);
  linha = replaceAll(linha, "%DESCRICAO%", semBrancos(Descricao));
  ListaDeAlertas.push_back(linha);
}

void TGerador::wTexto(const std::string& Texto) { ArquivoFormatoXML += Texto; }

// Lengths are enough for the XML and the alerts, because the writing methods only append to them.
// The path, the ids and the indentation level also shrink, so they are copied whole.
TGerador::Marca TGerador::Marcar() const {
  return {ArquivoFormatoXML.size(), ListaDeAlertas.size(), tagNivel_, IDNivel, idsAbertos_, Opcoes.NivelIdentacao};
}

bool TGerador::VoltarA(const Marca& marca) {
  // Compares lengths only. It also guarantees that the two resizes below cut and never grow.
  if (ArquivoFormatoXML.size() < marca.tamanhoXML || ListaDeAlertas.size() < marca.alertas) return false;
  ArquivoFormatoXML.resize(marca.tamanhoXML);
  ListaDeAlertas.resize(marca.alertas);
  tagNivel_ = marca.tagNivel;
  IDNivel = marca.idNivel;
  idsAbertos_ = marca.idsAbertos;
  Opcoes.NivelIdentacao = marca.nivelIdentacao;
  return true;
}

// For fgTXT the text is the one gtAjustarRegistros builds, so that call has to come first.
bool TGerador::SalvarArquivo(const std::string& CaminhoArquivo, TfscFormatoGravacao FormatoGravacao) {
  const std::string& texto = FormatoGravacao == fgTXT ? ArquivoFormatoTXT : ArquivoFormatoXML;
  // Opening empties an existing file at once, so a later failure does not bring its old content
  // back. Binary mode keeps the line breaks as written.
  std::ofstream f(CaminhoArquivo, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("Não foi possível criar o arquivo \"" + CaminhoArquivo + "\"");
  f << utf8ToCodePage(texto, CodePage::Cp1252) << "\r\n";
  // Closing flushes what is still buffered, so the stream is tested after it; a full disk may show
  // up only here.
  f.close();
  if (!f) throw std::runtime_error("Não foi possível gravar o arquivo \"" + CaminhoArquivo + "\"");
  return true;
}

}  // namespace talvora::fiscal
