/*
 * Checks the helpers used to build and read fiscal documents: access keys, numeric codes, time
 * zone offsets, date texts and the treatment of XML text. Access keys are put together by two
 * small builders, so that a case can break one rule while the rest of the key stays right. The
 * time zone tests work on one shared setting, and their fixture restores it after each test and
 * fixes the clock. The text tests are tables that compare a result with the expected string.
 */
#include "fiscal/document/fiscal_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "fiscal/common/chave_acesso.h"
#include "fiscal/common/dfe_exception.h"
#include "platform/errors.h"

namespace talvora::fiscal {
namespace {

// Reads as state 35, year and month 1902, CNPJ 11222333000181, model 65, series 001, number
// 000000456, emission type 1, numeric code 12345678 and check digit 5. With weights 2 to 9
// repeated from the right, the first 43 digits add up to 556; 556 mod 11 is 6, and 11 minus 6
// gives the 5.
const std::string kChave65 = "35190211222333000181650010000004561123456785";

// Fixes the state, the date and the number 456, so that a case varies only what it is about.
std::string chave(int serie, const std::string& documento, int tpEmis, int cNF, int modelo) {
  return MontarChaveAcessoDFe(35, EncodeDate(2019, 2, 15), documento, serie, 456, tpEmis, cNF, modelo);
}

// The 43 digits with their check digit, for keys that break a rule other than the digit.
std::string comDigito(const std::string& primeiros43) {
  // Expects exactly 43 digits, since the return value is not looked at and another length is
  // refused by the calculation.
  int dv = 0;
  CalcularDigitoChave(dv, primeiros43);
  return primeiros43 + std::to_string(dv);
}

TEST(FiscalUtilChave, Validity) {
  struct Caso {
    const char* nome;
    std::string chave;
    bool valida;
  };
  // Altered keys get a fresh check digit through comDigito, otherwise they would fail on the digit
  // and say nothing about the state, month or CNPJ rule. Their cuts add up to 43 digits: 2 and 41,
  // 6 and 37, 20 and 23.
  const Caso casos[] = {
      {"model 65", kChave65, true},
      {"typed in groups", "3519 0211.2223 3300 0181 6500 1000 0004 5611 2345 6785", true},
      {"wrong check digit", kChave65.substr(0, 43) + "6", false},
      {"43 digits", kChave65.substr(0, 43), false},
      {"unknown state", comDigito("99" + kChave65.substr(2, 41)), false},
      {"month 13", comDigito("351913" + kChave65.substr(6, 37)), false},
      {"issuer CNPJ invalid", comDigito("35190211222333000182" + kChave65.substr(20, 23)), false},
      // Series 920-969: a person issues and only the CPF is looked at.
      {"series 920 with CPF", chave(920, "111.444.777-35", 1, 1, 55), true},
      {"series 920 with bad CPF", chave(920, "111.444.777-36", 1, 1, 55), false},
  };
  for (const auto& c : casos) EXPECT_EQ(ChaveAcessoValida(c.chave), c.valida) << c.nome;
  // A CPF padded with zeros to 14 digits is not a valid CNPJ, so the series 920 key above can only
  // pass through the CPF rule.
  EXPECT_FALSE(CNPJValido("00011144477735"));
}

TEST(FiscalUtilChave, Parts) {
  const std::string nfe = chave(1, "11222333000181", 9, 1234, 55);
  EXPECT_EQ(ModeloDaChave(nfe), "55");
  EXPECT_EQ(TipoEmissaoDaChave(nfe), 9);
  EXPECT_EQ(DigitoDaChave(kChave65), 5);
  EXPECT_EQ(DigitoDaChave("NFe" + kChave65), 5);
  EXPECT_EQ(TipoEmissaoDaChave(kChave65), 1);
  // The same call that gives 9 and 1 for models 55 and 65 gives 0 for a model 59 key, so 0 means
  // no emission type.
  EXPECT_EQ(TipoEmissaoDaChave(chave(1, "11222333000181", 1, 12345678, 59)), 0);

  // Adding 1 modulo 10 yields a single digit that differs from the right one, with 9 turning into
  // 0, so the length stays at 44 and only the check digit is wrong.
  const std::string invalida = nfe.substr(0, 43) + std::to_string((nfe[43] - '0' + 1) % 10);
  EXPECT_EQ(ModeloDaChave(invalida), "");
  EXPECT_EQ(TipoEmissaoDaChave(invalida), 0);
  // Too few digits raise an exception here, while the model and emission type of an invalid key
  // come back as an empty text and 0.
  EXPECT_THROW(DigitoDaChave("sem digitos"), EOrvaDFeException);
  EXPECT_THROW(DigitoDaChave(kChave65.substr(0, 43)), EOrvaDFeException);

  int dv = -1;
  EXPECT_TRUE(CalcularDigitoChave(dv, kChave65.substr(0, 43)));
  EXPECT_EQ(dv, 5);
  // Reset so that the 5 below proves the digit was computed by the refused call and not left over
  // from the one before.
  dv = -1;
  EXPECT_FALSE(CalcularDigitoChave(dv, kChave65));  // 44 digits: computed, but refused
  EXPECT_EQ(dv, 5);
  EXPECT_FALSE(CalcularDigitoChave(dv, kChave65.substr(0, 42)));
  // The text is a two-digit year followed by the month, so 1900 fails for month 00.
  EXPECT_TRUE(AnoMesValido("1912"));
  EXPECT_FALSE(AnoMesValido("1900"));
  EXPECT_FALSE(AnoMesValido("19 1"));
}

TEST(FiscalUtil, Codes) {
  struct Caso {
    int codigo;
    bool valido;
  };
  // The last digit is a check digit: for 355030 the weights 1 and 2 alternate and the digits of
  // the products add up to 3+1+5+0+3+0 = 12, and 20 minus 12 gives 8. By the same sum 2201919
  // should end in 1 and 9999999 in 6, yet both must be accepted, so they are exceptions to the
  // rule.
  const Caso municipios[] = {{3550308, true}, {3500000, false}, {9999999, true},  {3550309, false}, {5300108, true},
                             {2201919, true}, {2201910, false}, {9900000, false}, {123, false}};
  for (const auto& c : municipios) EXPECT_EQ(CodigoMunicipioValido(c.codigo), c.valido) << c.codigo;

  // The result has three states and must not be used as a truth value, since -1 would count as
  // true. For 1058 the sum is 5*2 + 0*3 + 1*4 = 14, 14 mod 11 is 3 and 11 minus 3 gives the final
  // 8. The codes 19 and 60 have a fitting digit and still give 0, whereas 18 has a wrong digit and
  // gives -1.
  EXPECT_EQ(VerificarCodigoPais(1058), 1);
  EXPECT_EQ(VerificarCodigoPais(132), 1);
  EXPECT_EQ(VerificarCodigoPais(19), 0);  // 2 mod 11 = 2, digit 9
  EXPECT_EQ(VerificarCodigoPais(60), 0);  // remainder 1 and a final 0
  EXPECT_EQ(VerificarCodigoPais(18), -1);
  EXPECT_EQ(VerificarCodigoPais(-5), -1);

  for (int item : {101, 108, 201, 423, 1601, 1724, 4001}) EXPECT_TRUE(ListaServicoValida(item)) << item;
  for (int item : {0, 109, 202, 301, 714, 1707, 4002}) EXPECT_FALSE(ListaServicoValida(item)) << item;

  // Model 2 is refused in layout 3.10 and accepted in 4.00, so the answer depends on the version
  // passed in.
  EXPECT_TRUE(ModeloRefNFValido(1, 3.10));
  EXPECT_FALSE(ModeloRefNFValido(2, 3.10));
  EXPECT_TRUE(ModeloRefNFValido(2, 4.00));
  EXPECT_FALSE(ModeloRefNFValido(4, 4.00));

  EXPECT_TRUE(ISUFValida("100000001"));
  EXPECT_FALSE(ISUFValida("100000002"));
  // A wrong length gives false but a letter among the digits raises EConvertError, so callers with
  // unchecked text have to expect both.
  EXPECT_FALSE(ISUFValida("12345678"));
  EXPECT_THROW(ISUFValida("1234A67891"), EConvertError);

  EXPECT_TRUE(EhNumerico("0123"));
  EXPECT_FALSE(EhNumerico(""));
  EXPECT_FALSE(EhNumerico(" 1"));
  EXPECT_TRUE(IEValida("110042490114", "SP"));
  EXPECT_FALSE(IEValida("110042490114", "RJ"));
  EXPECT_TRUE(GTINValido("7891000315507"));
  EXPECT_FALSE(PrefixoGTINValido("1400000000007"));
  EXPECT_TRUE(CPFValido("11144477735"));
}

// The shared setting goes back to the machine's offset after each test.
class FusoHorario : public ::testing::Test {
 protected:
  void TearDown() override { TimeZoneConf().Assign(TTimeZoneConf()); }
  static void modoEstado() { TimeZoneConf().setModoDeteccao(TTimeZoneModoDeteccao::tzEstado); }
  // The instant lies in 2025, after the last summer time season, so the offsets expected for 2018
  // have to come from the date passed in.
  FixedClock relogio{EncodeDateTime(2025, 1, 15, 12, 0, 0)};
};

TEST_F(FusoHorario, StateMode) {
  // Has to come first, because in the default mode the state is ignored and the machine's offset
  // is returned.
  modoEstado();
  struct Caso {
    const char* uf;
    TDateTime quando;
    const char* fuso;
  };
  // Summer time moves SP from -03:00 to -02:00 and MT from -04:00 to -03:00, while AM, AC and BA
  // keep one offset on the dates tried. An unknown abbreviation gets -03:00 without summer time,
  // and since lower case counts as unknown, sp differs from SP in January 2018.
  const Caso casos[] = {
      {"SP", EncodeDate(2018, 1, 15), "-02:00"},
      {"SP", EncodeDate(2018, 3, 15), "-03:00"},
      {"SP", EncodeDate(2018, 11, 3), "-03:00"},
      {"SP", EncodeDate(2018, 11, 4), "-02:00"},  // the last season began on 4 November 2018
      {"SP", EncodeDateTime(2019, 2, 16, 23, 0, 0), "-02:00"},
      {"SP", EncodeDateTime(2019, 2, 17, 0, 0, 0), "-02:00"},  // the end day counts at midnight only
      {"SP", EncodeDateTime(2019, 2, 17, 12, 0, 0), "-03:00"},
      // No summer time after the 2018-2019 season.
      {"SP", EncodeDate(2019, 12, 15), "-03:00"},
      {"SP", EncodeDate(2025, 1, 15), "-03:00"},
      {"RJ", EncodeDate(2020, 1, 10), "-03:00"},
      {"MT", EncodeDate(2018, 1, 15), "-03:00"},
      {"MT", EncodeDate(2018, 6, 15), "-04:00"},
      {"AM", EncodeDate(2018, 1, 15), "-04:00"},
      {"AM", EncodeDate(2018, 6, 15), "-04:00"},
      {"AC", EncodeDate(2018, 1, 15), "-05:00"},
      {"BA", EncodeDate(2018, 1, 15), "-03:00"},
      {"", EncodeDate(2018, 1, 15), "-02:00"},  // taken as DF
      {"91", EncodeDate(2018, 1, 15), "-02:00"},
      {"XX", EncodeDate(2018, 1, 15), "-03:00"},
      {"sp", EncodeDate(2018, 1, 15), "-03:00"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(FusoHorarioUF(c.uf, c.quando), c.fuso) << c.uf << " " << FormatarDataHoraXML(c.quando);
}

TEST(FusoDoTexto, OffsetOfADateTimeAndTheSameMomentOnAnotherClock) {
  struct Caso {
    const char* texto;
    const char* fuso;
  } casos[] = {{"2019-02-27T14:05:09-03:00", "-03:00"},
               {"2019-02-27T14:05:09+05:30", "+05:30"},
               {"2019-02-27T14:05:09Z", "+00:00"},
               {" 2019-02-27T14:05:09-02:00 ", "-02:00"},
               {"2019-02-27T14:05:09", ""},
               {"2019-02-27", ""},
               {"", ""},
               {"2019-02-27T14:05:09-3:00", ""}};
  // Only a complete offset at the end counts: the hyphens of a plain date are not taken for a
  // sign, and -3:00 without its leading zero gives an empty text.
  for (const auto& c : casos) EXPECT_EQ(FusoDoTexto(c.texto), c.fuso) << c.texto;

  const TDateTime recebido = EncodeDateTime(2019, 2, 27, 11, 5, 30);
  // 11:05:30 at -03:00 is 14:05:30 at +00:00, and 5 hours 30 minutes more make 19:35:30 at +05:30.
  // The shift is floating-point arithmetic, hence the tolerance; the unknown offsets below are
  // compared exactly because nothing may be added.
  EXPECT_NEAR(MudarFuso(recebido, "-03:00", "+00:00"), EncodeDateTime(2019, 2, 27, 14, 5, 30), 1e-9);
  EXPECT_NEAR(MudarFuso(recebido, "-03:00", "+05:30"), EncodeDateTime(2019, 2, 27, 19, 35, 30), 1e-9);
  // The shift must carry into the date: 01:00 less 3 hours is 22:00 on the day before.
  EXPECT_NEAR(MudarFuso(EncodeDateTime(2019, 2, 27, 1, 0, 0), "+00:00", "-03:00"),
              EncodeDateTime(2019, 2, 26, 22, 0, 0), 1e-9);
  // An unknown offset on either side leaves the time as read.
  EXPECT_EQ(MudarFuso(recebido, "", "+00:00"), recebido);
  EXPECT_EQ(MudarFuso(recebido, "-03:00", "UTC"), recebido);
}

TEST_F(FusoHorario, SeasonBounds) {
  // The start moved between these years: 4 November 2018 is the first Sunday of its month and 16
  // October 2016 the third of its own. The end is given for the year in which a season finishes,
  // so the season that starts in 2018 ends at the value for 2019.
  EXPECT_EQ(InicioHorarioVerao(2018), EncodeDate(2018, 11, 4));
  EXPECT_EQ(InicioHorarioVerao(2016), EncodeDate(2016, 10, 16));
  EXPECT_EQ(FimHorarioVerao(2018), EncodeDate(2018, 2, 18));
  // 19 February 2012 was Carnival Sunday: the season ended a week later.
  EXPECT_EQ(FimHorarioVerao(2012), EncodeDate(2012, 2, 26));
  // 20 February 2012 lies in the additional week, so it is summer time only if the Carnival rule
  // is applied.
  EXPECT_TRUE(HorarioVeraoUF("SP", EncodeDate(2012, 2, 20)));
  EXPECT_FALSE(HorarioVeraoUF("BA", EncodeDate(2012, 2, 20)));
}

TEST_F(FusoHorario, SystemAndManualModes) {
  // Holds only when the process runs in a zone at -03:00, which the manual mode further down
  // relies on too.
  EXPECT_EQ(FusoHorarioSistema(), "-03:00");
  EXPECT_EQ(FusoHorarioUF("AC", EncodeDate(2018, 1, 15)), "-03:00");  // the machine's, whatever the state

  const char* antes = std::getenv("TZ");
  // Copied into a string because the pointer from getenv may no longer be valid after setenv.
  const std::string tzAntes = antes ? antes : "";
  setenv("TZ", "Asia/Kolkata", 1);
  // The C library has to read TZ again before the new zone takes effect.
  tzset();
  EXPECT_EQ(FusoHorarioSistema(), "+05:30");
  setenv("TZ", "America/St_Johns", 1);
  tzset();
  // The standard time of this zone, right for the January date of the fixture; in summer it would
  // be -02:30. Both zones have half hours, so the minutes must be worked out and not assumed to be
  // 00.
  EXPECT_EQ(FusoHorarioSistema(), "-03:30");
  setenv("TZ", tzAntes.c_str(), 1);
  tzset();

  TTimeZoneConf& conf = TimeZoneConf();
  conf.setModoDeteccao(TTimeZoneModoDeteccao::tzManual);
  EXPECT_EQ(conf.TimeZoneStr(), "-03:00");  // filled with the machine's
  conf.setTimeZoneStr("-05:00");
  // The manual offset wins over the state and its summer time, which would give -02:00 for SP on
  // this date.
  EXPECT_EQ(FusoHorarioUF("SP", EncodeDate(2018, 1, 15)), "-05:00");
  conf.setModoDeteccao(TTimeZoneModoDeteccao::tzEstado);
  // Leaving manual mode clears the text, so an old manual offset does not survive a change of
  // mode.
  EXPECT_EQ(conf.TimeZoneStr(), "");
}

TEST_F(FusoHorario, ManualTextIsChecked) {
  // A local object, so the shared setting plays no part in these checks.
  TTimeZoneConf conf;
  conf.setTimeZoneStr("-05:00");
  EXPECT_EQ(conf.TimeZoneStr(), "");  // dropped outside manual mode

  conf.setModoDeteccao(TTimeZoneModoDeteccao::tzManual);
  struct Caso {
    const char* valor;
    const char* erro;  // empty: stored
  };
  // Each refused value breaks the rule named in its message and passes those listed before it:
  // length, sign, colon, hour, minute. The hour limits differ by sign, so -11:30 is stored and
  // -12:00 refused, while +14:00 is stored and +15:00 refused.
  const Caso casos[] = {
      {"-03:00", ""},
      {"+14:00", ""},
      {"-11:30", ""},
      {"-3:00", "Tamanho de TimeZone deve ser 6. Ex: -03:00"},
      {"003:00", "Primeiro caractere deve ser \"+,-\". Ex: -03:00"},
      {"-03-00", "Quarto caractere deve ser \":\". Ex: -03:00"},
      {"-12:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
      {"+15:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
      {"-0a:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
      {"-03:60", "Minuto deve estar entre 0 a 59. Ex: -03:00"},
      {"-03:x0", "Minuto deve estar entre 0 a 59. Ex: -03:00"},
  };
  for (const auto& c : casos) {
    // Each case starts from a known offset, which shows after a refusal that the old value is
    // kept.
    conf.setTimeZoneStr("+01:00");
    if (*c.erro) {
      try {
        conf.setTimeZoneStr(c.valor);
        ADD_FAILURE() << c.valor << ": no exception";
      } catch (const EOrvaDFeException& e) {
        EXPECT_STREQ(e.what(), c.erro) << c.valor;
      }
      EXPECT_EQ(conf.TimeZoneStr(), "+01:00") << c.valor;
    } else {
      conf.setTimeZoneStr(c.valor);
      EXPECT_EQ(conf.TimeZoneStr(), c.valor);
    }
  }
  // Blank text is not a length error: in manual mode it brings back the machine's offset.
  conf.setTimeZoneStr("  ");
  EXPECT_EQ(conf.TimeZoneStr(), "-03:00");

  TTimeZoneConf copia;
  // Mode and offset must travel together, because the text would be dropped outside manual mode.
  copia.Assign(conf);
  EXPECT_EQ(copia.ModoDeteccao(), TTimeZoneModoDeteccao::tzManual);
  EXPECT_EQ(copia.TimeZoneStr(), "-03:00");
}

TEST(FiscalUtil, DateTimeTexts) {
  EXPECT_EQ(PreencherZeros(5, 2), "05");
  // The width is exact, so a longer number keeps its last digits, which is how 2019 becomes a
  // two-digit year.
  EXPECT_EQ(PreencherZeros(2019, 2), "19");
  EXPECT_EQ(PreencherZeros(7, 0), "");
  // The 900 milliseconds are cut off and not rounded up, so the seconds stay at 07.
  EXPECT_EQ(FormatarDataHoraXML(EncodeDateTime(2019, 2, 5, 8, 9, 7, 900)), "2019-02-05T08:09:07");
}

TEST(FiscalUtilTexto, TratarTextoXML) {
  struct Caso {
    const char* nome;
    std::string obtido;
    const char* esperado;
  };
  // The first flag trims and collapses blanks, the one after the text folds accents, and the next,
  // on by default, replaces line breaks by the separator. A CR LF pair counts as one break.
  // Trimming comes before that replacement, or the blank-only text would end up as a semicolon. In
  // the control character cases the literals are split because a hex escape takes in the hex
  // digits that follow, so \x01c would be one character.
  const Caso casos[] = {
      {"accents, blanks and ampersand", TratarTextoXML(true, "Ação  &  teste", true), "Acao &amp; teste"},
      {"markup characters", TratarTextoXML(false, "<a href=\"x\">'y'", true),
       "&lt;a href=&quot;x&quot;&gt;&#39;y&#39;"},
      {"line breaks", TratarTextoXML(false, "l1\r\nl2\nl3\rl4", true), "l1;l2;l3;l4"},
      {"other separator", TratarTextoXML(false, "l1\nl2", true, true, " | "), "l1 | l2"},
      {"line breaks kept", TratarTextoXML(false, "l1\nl2", true, false), "l1\nl2"},
      {"blanks kept", TratarTextoXML(false, "a  b", true), "a  b"},
      {"surrounding blanks", TratarTextoXML(true, "  a  ", true), "a"},
      {"blank only", TratarTextoXML(true, " \n ", true), ""},
      {"accents kept", TratarTextoXML(false, "Ação € º", false), "Ação € º"},
      {"outside Windows-1252", TratarTextoXML(false, "ok ✓", false), "ok ?"},
      {"symbols folded to blanks", TratarTextoXML(false, "1º€5", true), "1  5"},
      {"every Latin-1 letter has its plain form", TratarTextoXML(false, "ÅÆæÐðØø×÷ÞþßÿÝ", true), "AAaDo00x/bbByY"},
      {"decomposed accents", TratarTextoXML(false, "Sa\u0303o Jose\u0301", true), "Sao Jose"},
      // Control characters would make the document unreadable.
      {"controls dropped, folded",
       TratarTextoXML(false,
                      "a\bb\x01"
                      "c\x7f"
                      "d",
                      true),
       "abcd"},
      {"controls dropped, not folded",
       TratarTextoXML(false,
                      "a\bb\x1f"
                      "c\td\u0085",
                      false),
       "abc\td"},
      {"tab folded to blank", TratarTextoXML(false, "c\td", true), "c d"},
  };
  for (const auto& c : casos) EXPECT_EQ(c.obtido, c.esperado) << c.nome;
}

TEST(FiscalUtilTexto, DecodificarTextoXML) {
  struct Caso {
    const char* texto;
    const char* esperado;
  };
  // References that name no character stay as written: unknown names, bad digits, a missing
  // semicolon, zero and numbers above 10FFFF. Decimal and hexadecimal forms agree, as E9 is 233.
  // Blanks at both ends are removed.
  const Caso casos[] = {
      {"a &amp; b", "a & b"},
      {"&lt;b&gt;", "<b>"},
      {"&quot;x&quot; &#39;y&apos;", "\"x\" 'y'"},
      // One level only: what a reference decodes to is not read again.
      {"&amp;amp;", "&amp;"},
      {"&amp;lt;", "&lt;"},
      {"&#x41;&#x42;", "AB"},
      {"&#65;&#66;", "AB"},
      {"&#xE9;&#233;", "éé"},
      {"&#x20AC;", "€"},
      {"&#x1F600;", "\U0001F600"},
      {"AT&T", "AT&T"},
      {"&nbsp;", "&nbsp;"},
      {"&#xZZ;", "&#xZZ;"},
      {"&#0;", "&#0;"},
      {"&#x110000;", "&#x110000;"},
      {"&#x41", "&#x41"},
      {"  a  ", "a"},
  };
  for (const auto& c : casos) EXPECT_EQ(DecodificarTextoXML(c.texto), c.esperado) << c.texto;
}

TEST(FiscalUtilTexto, SmallHelpers) {
  EXPECT_EQ(HexParaTexto("4142"), "AB");
  // Each pair of digits is one byte read as a Windows-1252 character, so E9 comes out as é in
  // UTF-8. An odd digit at the end counts as a byte of its own, which turns 414 into A and the
  // character 4.
  EXPECT_EQ(HexParaTexto("41E9"), "Aé");
  EXPECT_EQ(HexParaTexto("414"), "A\x04");
  EXPECT_EQ(HexParaInteiro("FF"), 255);
  EXPECT_EQ(HexParaInteiro("20ac"), 0x20AC);
  EXPECT_THROW(HexParaInteiro("zz"), EConvertError);
  EXPECT_THROW(HexParaInteiro(""), EConvertError);

  // With the flag set, the number is trimmed and then filled with zeros to three characters;
  // without it, it is only trimmed.
  EXPECT_EQ(AjustarNumeroEndereco(true, " 5 "), "005");
  EXPECT_EQ(AjustarNumeroEndereco(true, "12"), "012");
  EXPECT_EQ(AjustarNumeroEndereco(true, "123"), "123");
  EXPECT_EQ(AjustarNumeroEndereco(true, " 12A "), "12A");
  EXPECT_EQ(AjustarNumeroEndereco(false, " 5 "), "5");
  EXPECT_EQ(EscolherValor(true, std::string("a"), std::string("b")), "a");
  EXPECT_EQ(EscolherValor(false, 1, 2), 2);

  // An item matches when the tag begins with it, so det also covers detExport. An empty item
  // between two bars does not stop the search for prod.
  EXPECT_TRUE(TagNaLista("detExport", "|det|prod|"));
  EXPECT_TRUE(TagNaLista("prod", "|det||prod|"));
  EXPECT_FALSE(TagNaLista("ide", "|det|prod|"));
  EXPECT_FALSE(TagNaLista("abc", "|abc"));  // an item needs its closing bar
  EXPECT_FALSE(TagNaLista("abc", ""));

  // Positions count from 1, and 0 means not found. The result is measured from the start of the
  // text and not from the starting point, so a search from 4 gives 7.
  EXPECT_EQ(PosicaoAPartirDe("ab", "xxabxxab", 1), 3);
  EXPECT_EQ(PosicaoAPartirDe("ab", "xxabxxab", 4), 7);
  EXPECT_EQ(PosicaoAPartirDe("ab", "xxabxxab", 8), 0);
  EXPECT_EQ(PosicaoAPartirDe("", "xxab", 1), 0);
}

}  // namespace
}  // namespace talvora::fiscal
