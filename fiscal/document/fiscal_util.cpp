/*
 * Decides whether fiscal codes hold together, works out the UTC offset that belongs to a date, and
 * converts text to and from its XML form. ChaveAcessoValida reduces a key to its digits, has
 * CalcularDigitoChave recompute the last one, then checks state, month and issuer; ModeloDaChave
 * and TipoEmissaoDaChave answer only for keys that pass it. FusoHorarioUF consults the shared
 * TimeZoneConf, whose mode must be set before its text, and only the state mode reaches the
 * summer-time calendar. Outgoing text goes through the ordered steps of TratarTextoXML, incoming
 * text through DecodificarTextoXML, which cannot bring back accents or blanks already folded.
 */
#include "fiscal/document/fiscal_util.h"

#include <array>

#include <cctype>
#include <cmath>
#include <ctime>
#include <string_view>

#include "fiscal/common/chave_acesso.h"
#include "fiscal/common/dfe_exception.h"
#include "fiscal/common/modulo11.h"
#include "fiscal/document/validador.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "platform/unicode.h"

namespace talvora::fiscal {

namespace {

// Codes whose last digit does not follow the check-digit arithmetic. CodigoMunicipioValido looks
// here first by the leading six digits, so 2201919 is accepted and 2201911, which the arithmetic
// alone would pass, is refused.
constexpr std::string_view kMunicipiosExcecao =
    "|2201919|2202251|2201988|2611533|3117836|3152131|4305871|5203939|5203962|";

// Codes are kept as four characters with their leading zeros and a bar on both sides, so a search
// for "|0132|" can match only a whole code. An added code needs the same form.
constexpr std::string_view kPaises =
    "|0132|7560|0175|0230|0370|0400|0418|0434|0477|0531|0590|0639|0647|0655|0698|0728|0736|0779|0809|0817|"
    "0833|0850|0876|0884|2291|0906|0973|0981|1015|1058|1082|1112|0310|1155|1198|1279|1457|1414|1490|1511|1546|"
    "1376|1538|7889|1589|1600|1635|5118|7412|1651|1694|1732|1775|8885|1830|1872|1902|1937|1961|1988|1953|1996|"
    "2321|7838|2356|2402|6874|2445|2399|2437|2470|2461|2453|2496|2518|2534|2550|2593|8702|2674|2712|1619|2755|"
    "2810|2852|2895|2917|2933|2976|3018|3050|3093|3131|3174|1504|3379|3255|3298|3344|3310|3417|3450|3514|3557|"
    "3573|3611|3654|3727|3697|3751|3794|3832|3867|3913|3999|1508|3964|4030|4111|4200|4235|4260|4278|4316|4340|"
    "4383|4405|4421|4456|4472|4499|4502|4525|4553|4588|4618|4642|4677|3595|4723|4740|4766|4774|4855|4880|4936|"
    "0930|4995|4901|5053|4944|4952|4979|4985|5010|5070|5088|5177|5215|5258|5282|5312|5355|5380|5428|5487|5568|"
    "5665|5738|5754|5800|5452|5762|5860|5894|5932|5991|6033|6114|6076|6238|6254|6289|6408|6475|6602|6700|6750|"
    "6769|6858|6781|6777|6904|6912|6971|7102|7153|6955|7005|7056|7285|7358|7370|7315|7447|7480|7501|7544|7595|"
    "7641|7676|7706|7722|7765|7803|7919|7820|7951|8001|8109|8052|8150|8206|8230|8249|8273|8281|8311|8338|8451|"
    "8478|5517|8486|8508|8583|8630|8664|8737|8907|6653|";

struct Faixa {
  int de;
  int ate;
};

// Both limits of a range are included and the gaps are deliberate refusals: 714 lies between {701,
// 713} and {716, 722} and matches neither.
constexpr Faixa kListaServicos[] = {
    {101, 108},   {201, 201},   {302, 305},   {401, 423},   {501, 509},   {601, 605},   {701, 713},
    {716, 722},   {801, 802},   {901, 903},   {1001, 1010}, {1101, 1104}, {1201, 1217}, {1302, 1305},
    {1401, 1413}, {1501, 1518}, {1601, 1601}, {1701, 1706}, {1708, 1724}, {1801, 1801}, {1901, 1901},
    {2001, 2003}, {2101, 2101}, {2201, 2201}, {2301, 2301}, {2401, 2401}, {2501, 2504}, {2601, 2601},
    {2701, 2701}, {2801, 2801}, {2901, 2901}, {3001, 3001}, {3101, 3101}, {3201, 3201}, {3301, 3301},
    {3401, 3401}, {3501, 3501}, {3601, 3601}, {3701, 3701}, {3801, 3801}, {3901, 3901}, {4001, 4001},
};

// Every state here must also be in one of the two offset lists below, because summer time only
// moves the offset that those lists give.
constexpr std::string_view kUFsHorarioVerao = ".MT.MS.GO.MG.ES.RJ.SP.PR.SC.RS.DF.";
constexpr std::string_view kUFsMenos4 = ".AM.RR.RO.MT.MS.";
constexpr std::string_view kUFsMenos3 = ".AP.PA.MA.PI.TO.GO.CE.RN.PB.PE.AL.SE.BA.MG.ES.RJ.SP.PR.SC.RS.DF.";

// Brazil kept summer time up to the season that began in 2018 and ended in
// February 2019; later dates never get it.
constexpr int kUltimoAnoHorarioVerao = 2018;

bool contemNaLista(std::string_view lista, const std::string& item) {
  return !item.empty() && lista.find("." + item + ".") != std::string_view::npos;
}

// Text that is not a number comes out as 0. Callers for which 0 is a legal value must check the
// characters themselves, as setTimeZoneStr does.
int paraInteiro(const std::string& s) {
  long long v = 0;
  return tryStrToInt(s, v) ? static_cast<int>(v) : 0;
}

// DayOfWeek counts from 1 for Sunday. Seven days in a row always hold one, so the loop finds it
// before it runs out.
TDateTime primeiroDomingo(int ano, int mes) {
  for (int dia = 1; dia <= 7; ++dia) {
    const TDateTime d = EncodeDate(ano, mes, dia);
    if (DayOfWeek(d) == 1) return d;
  }
  return 0;
}

// Gauss's rule with the constants of the years 1900-2099.
TDateTime domingoDePascoa(int ano) {
  // For 2019, a = (19 * 5 + 24) % 30 = 29 and b = (6 + 12 + 174 + 5) % 7 = 1; the sum 30 is not
  // below 10, so Easter is 30 - 9 = 21 April.
  const int a = (19 * (ano % 19) + 24) % 30;
  const int b = (2 * (ano % 4) + 4 * (ano % 7) + 6 * a + 5) % 7;
  return a + b < 10 ? EncodeDate(ano, 3, a + b + 22) : EncodeDate(ano, 4, a + b - 9);
}

// The sign is written apart from the hours because an offset under one hour has none left after
// the division: -30 gives "-00:30".
std::string deslocamento(int minutos) {
  const int abs = std::abs(minutos);
  return std::string(minutos < 0 ? "-" : "+") + PreencherZeros(abs / 60, 2) + ":" + PreencherZeros(abs % 60, 2);
}

bool doisDigitos(std::string_view s) {
  return s.size() == 2 && std::isdigit(static_cast<unsigned char>(s[0])) &&
         std::isdigit(static_cast<unsigned char>(s[1]));
}

}  // namespace

// --- Access key ---

bool CalcularDigitoChave(int& digito, const std::string& primeiros43) {
  const std::string d = onlyDigits(primeiros43);
  // With fewer than 43 digits `digito` is left untouched, so a caller must not read it after a
  // false result without having set it first.
  if (d.size() < 43) return false;
  digito = DigitoModulo11(std::string_view(d).substr(0, 43));
  return d.size() == 43;
}

bool AnoMesValido(const std::string& anoMes) {
  if (anoMes.size() != 4 || onlyDigits(anoMes) != anoMes) return false;
  const int mes = paraInteiro(anoMes.substr(2, 2));
  return mes >= 1 && mes <= 12;
}

bool ChaveAcessoValida(const std::string& chave) {
  const std::string d = onlyDigits(chave);
  // Positions in the bare key: state 0-1, year and month 2-5, issuer 6-19, model 20-21, series
  // 22-24, check digit 43. The length test comes first because all the cuts below rely on it.
  if (d.size() != 44) return false;
  int digito = -1;
  if (!CalcularDigitoChave(digito, d.substr(0, 43)) || digito != d[43] - '0') return false;
  if (!CodigoUFValido(paraInteiro(d.substr(0, 2)))) return false;
  if (!AnoMesValido(d.substr(2, 4))) return false;
  const int serie = paraInteiro(d.substr(22, 3));
  // In series 920 to 969 the issuer is a person: the CPF fills the last 11 of the 14 issuer
  // positions, hence the start at 9 instead of 6.
  if (serie >= 920 && serie <= 969) return CPFValido(d.substr(9, 11));
  return CNPJValido(d.substr(6, 14));
}

std::string ModeloDaChave(const std::string& chave) {
  return ChaveAcessoValida(chave) ? onlyDigits(chave).substr(20, 2) : "";
}

int TipoEmissaoDaChave(const std::string& chave) {
  // An invalid key gives an empty model here, which the next test turns into 0 along with the
  // models other than 55 and 65.
  const std::string modelo = ModeloDaChave(chave);
  if (modelo != "55" && modelo != "65") return 0;
  return LerChaveAcesso(chave).tipoEmissao;
}

int DigitoDaChave(const std::string& chave) {
  const TPartesChave partes = LerChaveAcesso(chave);
  // Only completeness is tested. Unlike ModeloDaChave, this does not go through ChaveAcessoValida,
  // so a caller that needs a valid key must check it separately.
  if (!partes.completa) throw EOrvaDFeException("Chave de acesso sem 44 dígitos: \"" + chave + "\"");
  return partes.digito;
}

// --- Other codes ---

bool CodigoMunicipioValido(int codigo) {
  // Has to come before the arithmetic, which would refuse it: the weighted digits add up to 54 and
  // ask for a final 6, not 9.
  if (codigo == 9999999) return true;
  const std::string s = std::to_string(codigo);
  if (kMunicipiosExcecao.find("|" + s.substr(0, 6)) != std::string_view::npos)
    return kMunicipiosExcecao.find("|" + s + "|") != std::string_view::npos;
  if (s.size() != 7 || !CodigoUFValido(paraInteiro(s.substr(0, 2))) || s.substr(2, 4) == "0000") return false;
  // Weights alternate 1 and 2, two-digit products count as the sum of their digits, and the final
  // 0 leaves the check digit out. For 3550308 the sum is 3 + 1 + 5 + 0 + 3 + 0 = 12, and 10 - 2 =
  // 8 matches the last digit.
  constexpr std::string_view pesos = "1212120";
  int soma = 0;
  for (size_t i = 0; i < 7; ++i) {
    const int produto = (s[i] - '0') * (pesos[i] - '0');
    soma += produto / 10 + produto % 10;
  }
  const int dv = soma % 10 == 0 ? 0 : 10 - soma % 10;
  return dv == s[6] - '0';
}

int VerificarCodigoPais(int codigo) {
  const std::string t = "0000" + std::to_string(codigo);
  const std::string s = t.substr(t.size() - 4);
  if (onlyDigits(s) != s) return -1;
  if (kPaises.find("|" + s + "|") != std::string_view::npos) return 1;
  // Weights 4, 3 and 2 over the first three digits; 1058 gives 4 + 0 + 10 = 14, remainder 3, and
  // 11 - 3 = 8. This decides only for codes absent from the list.
  const int r = ((s[0] - '0') * 4 + (s[1] - '0') * 3 + (s[2] - '0') * 2) % 11;
  // Remainders 0 and 1 would ask for 11 or 10, which no single digit can equal, so for them the
  // check digit is 0.
  if (r <= 1 && s[3] == '0') return 0;
  return std::to_string(11 - r) == s.substr(3, 1) ? 0 : -1;
}

bool ListaServicoValida(int item) {
  for (const auto& f : kListaServicos)
    if (item >= f.de && item <= f.ate) return true;
  return false;
}

bool ModeloRefNFValido(int modelo, double versaoLayout) {
  // The small tolerance lets a version that was computed or parsed as slightly less than 4.0 still
  // count as 4.0.
  return modelo == 1 || (modelo == 2 && versaoLayout >= 4.0 - 1e-9);
}

bool ISUFValida(const std::string& isuf) {
  if (onlyDigits(isuf).size() < 9) return false;
  int soma = 0;
  for (int i = 0; i < 9; ++i) {
    const char c = isuf[static_cast<size_t>(i)];
    if (c < '0' || c > '9') throw EConvertError("'" + std::string(1, c) + "' is not a valid integer value");
    soma += (c - '0') * (9 - i);
  }
  int dv = 11 - soma % 11;
  if (dv > 9) dv = 0;
  return dv == isuf[8] - '0';
}

// The Validar routines answer with a text, and these wrappers read an empty one as acceptance.
bool CNPJValido(const std::string& cnpj) { return ValidarCNPJ(cnpj).empty(); }
bool CPFValido(const std::string& cpf) { return ValidarCPF(cpf).empty(); }
bool GTINValido(const std::string& gtin) { return ValidarGTIN(gtin).empty(); }
bool PrefixoGTINValido(const std::string& gtin) { return ValidarPrefixoGTIN(gtin).empty(); }
bool IEValida(const std::string& ie, const std::string& uf) { return ValidarIE(ie, uf).empty(); }

bool EhNumerico(const std::string& texto) { return !texto.empty() && onlyDigits(texto) == texto; }

// --- Date-time and UTC offset ---

std::string PreencherZeros(long long numero, int largura) {
  const std::string s = std::to_string(numero);
  // A width of zero or less gives an empty text. A width of 2 turns 7 into "07" and 2019 into
  // "19".
  const size_t n = largura > 0 ? static_cast<size_t>(largura) : 0;
  return s.size() >= n ? s.substr(s.size() - n) : std::string(n - s.size(), '0') + s;
}

std::string FormatarDataHoraXML(TDateTime dataHora) {
  const DateParts p = DecodeDateTime(dataHora);
  return PreencherZeros(p.year, 4) + "-" + PreencherZeros(p.month, 2) + "-" + PreencherZeros(p.day, 2) + "T" +
         PreencherZeros(p.hour, 2) + ":" + PreencherZeros(p.minute, 2) + ":" + PreencherZeros(p.second, 2);
}

// The text is meant to be filled only in manual mode. Leaving that mode clears it; entering it
// with no text starts from the machine's offset, so manual mode does not begin without an offset.
void TTimeZoneConf::setModoDeteccao(TTimeZoneModoDeteccao modo) {
  if (modo == modo_) return;
  modo_ = modo;
  if (modo_ != TTimeZoneModoDeteccao::tzManual)
    timeZoneStr_.clear();
  else if (timeZoneStr_.empty())
    timeZoneStr_ = FusoHorarioSistema();
}

void TTimeZoneConf::setTimeZoneStr(const std::string& valor) {
  if (valor == timeZoneStr_) return;
  // Outside manual mode the value is dropped without an error, so code that sets both must set the
  // mode first.
  if (modo_ != TTimeZoneModoDeteccao::tzManual) {
    timeZoneStr_.clear();
    return;
  }
  if (trim(valor).empty()) {
    timeZoneStr_ = FusoHorarioSistema();
    return;
  }
  // The length test comes before the others because they index fixed positions. Every check raises
  // before the assignment at the end, so a refused text leaves the previous offset in force.
  if (valor.size() != 6) throw EOrvaDFeException("Tamanho de TimeZone deve ser 6. Ex: -03:00");
  if (valor[0] != '+' && valor[0] != '-') throw EOrvaDFeException("Primeiro caractere deve ser \"+,-\". Ex: -03:00");
  if (valor[3] != ':') throw EOrvaDFeException("Quarto caractere deve ser \":\". Ex: -03:00");
  const std::string horas = valor.substr(1, 2);
  const int hora = paraInteiro(horas) * (valor[0] == '-' ? -1 : 1);
  // The digits are tested as well as the range, since paraInteiro reads "ab" as 0, which is a
  // legal hour. "-11:00" passes and "-12:00" does not.
  if (!doisDigitos(horas) || hora < -11 || hora > 14)
    throw EOrvaDFeException("Hora deve estar entre -11 a +14. Ex: -03:00");
  const std::string minutos = valor.substr(4, 2);
  const int minuto = paraInteiro(minutos);
  if (!doisDigitos(minutos) || minuto < 0 || minuto > 59)
    throw EOrvaDFeException("Minuto deve estar entre 0 a 59. Ex: -03:00");
  timeZoneStr_ = valor;
}

void TTimeZoneConf::Assign(const TTimeZoneConf& origem) {
  modo_ = origem.modo_;
  timeZoneStr_ = origem.timeZoneStr_;
}

TTimeZoneConf& TimeZoneConf() {
  // Created on the first call and returned by reference: a change made through it is seen by every
  // later FusoHorarioUF.
  static TTimeZoneConf conf;
  return conf;
}

std::string FusoHorarioSistema() {
  const std::time_t agora = static_cast<std::time_t>(LocalDateTimeToUnix(Now()));
  std::tm local{};
  localtime_r(&agora, &local);
  // tm_gmtoff is in seconds east of UTC and includes the machine's own daylight time: -10800 / 60
  // = -180 gives "-03:00".
  return deslocamento(static_cast<int>(local.tm_gmtoff / 60));
}

namespace {

// "-03:00" in minutes; false when the text is not such an offset.
bool minutosDoFuso(const std::string& fuso, int& minutos) {
  if (fuso.size() != 6 || (fuso[0] != '+' && fuso[0] != '-') || fuso[3] != ':') return false;
  for (int i : {1, 2, 4, 5})
    if (!std::isdigit(static_cast<unsigned char>(fuso[i]))) return false;
  // "-03:30" becomes 3 * 60 + 30 = 210 and then -210. Only the shape is tested, not the ranges
  // that setTimeZoneStr enforces, and `minutos` keeps its value when the shape is wrong.
  const int valor = ((fuso[1] - '0') * 10 + (fuso[2] - '0')) * 60 + (fuso[4] - '0') * 10 + (fuso[5] - '0');
  minutos = fuso[0] == '-' ? -valor : valor;
  return true;
}

}  // namespace

std::string FusoDoTexto(const std::string& dataHora) {
  const std::string t = trim(dataHora);
  // Finding the "T" also proves that the text is not empty, which back() needs.
  if (t.find('T') == std::string::npos) return "";
  if (t.back() == 'Z') return "+00:00";
  if (t.size() < 6) return "";
  const std::string fuso = t.substr(t.size() - 6);
  int minutos = 0;
  return minutosDoFuso(fuso, minutos) ? fuso : "";
}

TDateTime MudarFuso(TDateTime dataHora, const std::string& de, const std::string& para) {
  int origem = 0, destino = 0;
  if (dataHora == 0 || !minutosDoFuso(de, origem) || !minutosDoFuso(para, destino)) return dataHora;
  // A TDateTime counts days, so minutes are divided by 1440. From "-03:00" to "-04:00" the
  // difference is -240 + 180 = -60 minutes, and 14:05 becomes 13:05. A zero date stands for no
  // date and is not moved.
  return dataHora + (destino - origem) / (24.0 * 60.0);
}

TDateTime InicioHorarioVerao(int ano) {
  // Third Sunday of October, which is the first plus 14 days; from 2018 on, the first Sunday of
  // November, 4 November in that year.
  if (ano < 2018) return primeiroDomingo(ano, 10) + 14;
  return primeiroDomingo(ano, 11);
}

TDateTime FimHorarioVerao(int ano) {
  const TDateTime terceiroDomingo = primeiroDomingo(ano, 2) + 14;
  // Carnival Tuesday falls 47 days before Easter and its Sunday two days earlier. When that is
  // also the third Sunday of February the end moves one week: in 2012 both fall on 19 February, so
  // the season ends on the 26th.
  const TDateTime domingoDeCarnaval = domingoDePascoa(ano) - 47 - 2;
  return terceiroDomingo == domingoDeCarnaval ? terceiroDomingo + 7 : terceiroDomingo;
}

bool HorarioVeraoUF(const std::string& uf, TDateTime dataHora) {
  if (!contemNaLista(kUFsHorarioVerao, uf)) return false;
  int ano = 0, mes = 0, dia = 0;
  DecodeDate(dataHora, ano, mes, dia);
  // A season spans two years. Dates up to September are measured against the one begun the year
  // before: February 2019 belongs to the 2018 season, which ends by FimHorarioVerao(2019).
  const int anoInicio = mes <= 9 ? ano - 1 : ano;
  if (anoInicio > kUltimoAnoHorarioVerao) return false;
  return InicioHorarioVerao(anoInicio) <= dataHora && dataHora <= FimHorarioVerao(anoInicio + 1);
}

std::string FusoHorarioUF(const std::string& uf, TDateTime dataHora) {
  const TTimeZoneConf& conf = TimeZoneConf();
  // The system and manual modes answer at once, ignoring both state and date; what follows applies
  // to tzEstado alone.
  if (conf.ModoDeteccao() == TTimeZoneModoDeteccao::tzSistema) return FusoHorarioSistema();
  if (conf.ModoDeteccao() == TTimeZoneModoDeteccao::tzManual) return conf.TimeZoneStr();

  // These values have no entry in the offset lists, so they borrow the offset of the Federal
  // District, summer time included.
  const std::string sigla = (uf.empty() || uf == "90" || uf == "91") ? "DF" : uf;
  const bool verao = HorarioVeraoUF(sigla, dataHora);
  if (contemNaLista(kUFsMenos4, sigla)) return verao ? "-03:00" : "-04:00";
  if (contemNaLista(kUFsMenos3, sigla)) return verao ? "-02:00" : "-03:00";
  if (sigla == "AC") return "-05:00";
  // A state found in no list ends here, without an error and without summer time.
  return "-03:00";
}

// --- Text ---

namespace {

// Control characters make the XML unreadable; tab and the line breaks are
// the only ones a field may carry.
bool caractereDeControle(char32_t c) {
  return (c < 0x20 && c != U'\t' && c != U'\n' && c != U'\r') || (c >= 0x7F && c <= 0x9F);
}

std::string semControles(const std::string& texto) {
  std::u32string r;
  // Works on decoded characters, not bytes: the second UTF-8 byte of "À" is 0x80, which a filter
  // on bytes would take for a control character.
  for (char32_t c : utf8Decode(texto))
    if (!caractereDeControle(c)) r += c;
  return utf8Encode(r);
}

bool caractereXMLValido(long long c) {
  // The character range of XML 1.0, which leaves out the surrogates and U+FFFE and U+FFFF.
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace

std::string TextoAsciiSemAcentos(const std::string& texto) {
  // The letters of U+00C0..U+00FF in order, each as the fiscal documents print it.
  static constexpr std::string_view kBase = "AAAAAAACEEEEIIIIDNOOOOOx0UUUUYbBaaaaaaaceeeeiiiionooooo/0uuuuyby";
  std::string r;
  r.reserve(texto.size());
  for (char32_t c : utf8Decode(texto)) {
    // Text typed in decomposed form carries its accents as separate marks.
    if (c >= 0x300 && c <= 0x36F) continue;
    // kBase must keep exactly 64 entries, since the code point is the index: "é" is U+00E9, entry
    // 41, "e". "Æ" also gives a single "A".
    if (c >= 0xC0 && c <= 0xFF)
      r += kBase[c - 0xC0];
    else if (c == U'\b' || c == U'\n' || c == U'\r' || (c >= 0x20 && c <= 0x7E))
      r += static_cast<char>(c);
    else
      r += ' ';
  }
  return r;
}

namespace {

// The character a reference between "&" and ";" stands for; -1 when it is not
// a reference we know.
long long referencia(std::string_view nome) {
  if (nome == "amp") return '&';
  if (nome == "lt") return '<';
  if (nome == "gt") return '>';
  if (nome == "quot") return '"';
  if (nome == "apos") return '\'';
  if (nome.size() < 2 || nome[0] != '#') return -1;
  const bool hex = nome[1] == 'x' || nome[1] == 'X';
  const std::string_view digitos = nome.substr(hex ? 2 : 1);
  // Eight digits bound the value to 32 bits, so the sum below cannot overflow. "#x41" gives 4 * 16
  // + 1 = 65, the letter "A".
  if (digitos.empty() || digitos.size() > 8) return -1;
  long long valor = 0;
  for (char c : digitos) {
    int v = -1;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    if (v < 0) return -1;
    valor = valor * (hex ? 16 : 10) + v;
  }
  // A number that XML does not allow, such as "#0", counts as unknown, and the caller leaves it as
  // written.
  return caractereXMLValido(valor) ? valor : -1;
}

}  // namespace

// Most field values are printable ASCII with nothing to escape, fold or trim;
// they come out as they went in, so the passes below are spared.
bool TextoXMLSemTratamento(std::string_view texto, bool retirarEspacos) {
  if (texto.empty() || texto.front() == ' ' || texto.back() == ' ') return false;
  // Printable ASCII but the five characters that are escaped.
  static constexpr auto kSimples = [] {
    // Must agree with TratarTextoXML: a character that gains a replacement there has to be
    // excluded here too, or the shortcut would let it through unchanged.
    std::array<bool, 256> t{};
    for (int c = 0x20; c <= 0x7E; ++c) t[c] = c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
    return t;
  }();
  char anterior = 0;
  for (char c : texto) {
    if (!kSimples[static_cast<unsigned char>(c)]) return false;
    if (retirarEspacos && c == ' ' && anterior == ' ') return false;
    anterior = c;
  }
  return true;
}

std::string TratarTextoXML(bool retirarEspacos, const std::string& texto, bool retirarAcentos,
                           bool substituirQuebrasLinha, const std::string& separador) {
  if (TextoXMLSemTratamento(texto, retirarEspacos)) return texto;
  std::string r = semControles(texto);
  if (retirarAcentos) r = TextoAsciiSemAcentos(r);
  r = keepWindows1252(r);
  // The ampersand goes first; later, it would escape again the ones that the other replacements
  // insert.
  r = replaceAll(r, "&", "&amp;");
  r = replaceAll(r, "<", "&lt;");
  r = replaceAll(r, ">", "&gt;");
  r = replaceAll(r, "\"", "&quot;");
  r = replaceAll(r, "'", "&#39;");
  // Repeated because one pass can turn four blanks into two.
  if (retirarEspacos)
    while (r.find("  ") != std::string::npos) r = replaceAll(r, "  ", " ");
  // A text made only of blanks and line breaks skips the separators, so it ends empty instead of
  // as a row of them.
  if (substituirQuebrasLinha && !trim(r).empty()) {
    // The pair goes before its single characters, otherwise one Windows line break would give two
    // separators: "a", CR LF, "b" must become "a;b".
    r = replaceAll(r, "\r\n", "\n");
    r = replaceAll(r, "\r", "\n");
    r = replaceAll(r, "\n", separador);
  }
  return trim(r);
}

// Every reference is decoded exactly once, left to right, so "&amp;lt;" reads
// as the text "&lt;". A reference we do not know stays as it was written.
std::string DecodificarTextoXML(std::string_view texto) {
  std::string r;
  r.reserve(texto.size());
  for (size_t i = 0; i < texto.size();) {
    // The text up to the next reference goes across whole.
    const size_t e = texto.find('&', i);
    r.append(texto.substr(i, e == std::string_view::npos ? e : e - i));
    if (e == std::string_view::npos) break;
    i = e;
    // The longest reference we know ("&#x10FFFF;") is short: look no further.
    const std::string_view janela = texto.substr(i + 1, 12);
    const size_t fim = janela.find(';');
    if (fim != std::string_view::npos) {
      const long long c = referencia(janela.substr(0, fim));
      if (c >= 0) {
        utf8Append(r, static_cast<char32_t>(c));
        // Skips the name plus the ampersand and the semicolon. The decoded character is already in
        // the result and is not scanned again.
        i += fim + 2;
        continue;
      }
    }
    // Only the ampersand is copied; the scan resumes right after it, so a known reference further
    // on is still decoded.
    r += texto[i++];
  }
  // Only a reference can have put blanks at either end; a text without them is
  // handed over as it is, not copied once more.
  const auto branco = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  if (!r.empty() && (branco(r.front()) || branco(r.back()))) return trim(r);
  return r;
}

long long HexParaInteiro(const std::string& hex) {
  // Fifteen digits take 60 bits, so the result always fits and is never negative.
  if (hex.empty() || hex.size() > 15) throw EConvertError("'" + hex + "' is not a valid integer value");
  long long v = 0;
  for (char c : hex) {
    int d = -1;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    if (d < 0) throw EConvertError("'" + hex + "' is not a valid integer value");
    v = v * 16 + d;
  }
  return v;
}

std::string HexParaTexto(const std::string& hex) {
  std::string r;
  // Each value is a code point, not a byte: "E9" gives "é", two bytes in UTF-8. An odd last digit
  // is read alone.
  for (size_t i = 0; i < hex.size(); i += 2) utf8Append(r, static_cast<char32_t>(HexParaInteiro(hex.substr(i, 2))));
  return r;
}

std::string AjustarNumeroEndereco(bool ajustar, const std::string& numero) {
  const std::string n = trim(numero);
  // Only purely numeric numbers are filled to three digits: "5" gives "005", while "12A" is just
  // trimmed.
  if (!ajustar || !EhNumerico(n)) return n;
  if (n.size() == 1) return "00" + n;
  if (n.size() == 2) return "0" + n;
  return n;
}

bool TagNaLista(std::string_view tag, std::string_view lista) {
  if (lista.empty()) return false;
  // Skips the opening bar. An item is compared only once its closing bar is found, so a list must
  // end with one.
  size_t inicio = 1;
  for (;;) {
    const size_t barra = lista.find('|', inicio);
    if (barra == std::string_view::npos) return false;
    const std::string_view item = lista.substr(inicio, barra - inicio);
    // Empty items are passed over, since an empty prefix would match every tag.
    if (!item.empty() && tag.substr(0, item.size()) == item) return true;
    inicio = barra + 1;
  }
}

int PosicaoAPartirDe(const std::string& procurado, const std::string& texto, int inicio) {
  if (procurado.empty()) return 0;
  // A start below 1 counts as 1. Searching "b" in "abcb" from 3 skips two characters and returns
  // 4.
  const size_t de = inicio > 1 ? static_cast<size_t>(inicio - 1) : 0;
  if (de >= texto.size()) return 0;
  const size_t p = texto.find(procurado, de);
  return p == std::string::npos ? 0 : static_cast<int>(p + 1);
}

}  // namespace talvora::fiscal
