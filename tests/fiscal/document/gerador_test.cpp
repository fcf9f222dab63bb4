/*
 * Fields and groups are written through TGerador, and two results are checked: the XML gathered in
 * ArquivoFormatoXML and the messages gathered in ListaDeAlertas. A bad value does not stop the
 * writing; it goes out in some form and may add an alert, so the tests look at both. Both results
 * grow with each call, which is why the table tests build a new generator per row and set Opcoes
 * before the first write. Opening and closing groups also maintains a path, which alerts quote and
 * TagNivel returns.
 */
#include "fiscal/document/gerador.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/datetime.h"
#include "tests/support/temp_dir.h"

namespace talvora::fiscal {
namespace {

using Alertas = std::vector<std::string>;

// With ocorrencias 0 an empty or zero value writes nothing, while 1 forces the element out. The
// type held by valor is part of the case, since Currency, double, integer and text reach the same
// field type with different precision.
struct Campo {
  const char* nome;
  TfscTipoCampo tipo;
  int min, max, ocorrencias;
  Variant valor;
  const char* xml;     // what stands in the output
  const char* alerta;  // the message alone; "" for none
};

// Decimals beyond the field's places are rounded half away from zero and reported. Currency counts
// ten-thousandths, so raw -99950 is -9.9950 and becomes -10.00, and raw -49 is -0.0049 and becomes
// 0.00 without a sign. Zeros added to fill the places are not excess, so 10.0 raises no alert.
TEST(Gerador, FieldsByType) {
  // This date has no time part, so a time field treats it as empty and, being optional there,
  // writes nothing. The zero date is likewise empty for a date field.
  const TDateTime dia = EncodeDate(2019, 2, 27);
  const TDateTime momento = EncodeDateTime(2019, 2, 27, 14, 5, 9);
  // Doubles are cut to 15 significant digits first because 2.675 is stored slightly below that
  // value and would otherwise round down to 2.67. The same step turns 0.1 + 0.2 into exactly 0.3,
  // so no excess decimals are reported. For text, the limits only cause alerts: abcde is written
  // whole despite a maximum of 4. For integers and number text the minimum is also the fill width,
  // so 4567 with minimum 8 becomes 00004567.
  const Campo casos[] = {
      {"two decimals", tcDe2, 1, 15, 1, 10.0, "<v>10.00</v>", ""},
      {"half", tcDe2, 1, 15, 1, 0.5, "<v>0.50</v>", ""},
      {"money", tcDe2, 1, 15, 1, Currency(1234.5), "<v>1234.50</v>", ""},
      {"whole number has no excess decimals", tcDe2, 1, 15, 1, 123, "<v>123.00</v>", ""},
      {"large integer", tcDe2, 1, 25, 1, 1000000000000000000LL, "<v>1000000000000000000.00</v>", ""},
      {"excess decimals rounded and reported", tcDe2, 1, 15, 1, 10.125, "<v>10.13</v>",
       "Numero máximo de casas decimais permitidas 2"},
      {"four decimals of money are exact", tcDe4, 1, 15, 1, Currency::fromRaw(12345), "<v>1.2345</v>", ""},
      {"money rounded up into the units", tcDe2, 1, 15, 1, Currency::fromRaw(-99950), "<v>-10.00</v>",
       "Numero máximo de casas decimais permitidas 2"},
      {"money below half a cent", tcDe2, 1, 15, 1, Currency::fromRaw(-49), "<v>0.00</v>",
       "Numero máximo de casas decimais permitidas 2"},
      {"money with ten decimals", tcDe10, 1, 21, 1, Currency::fromRaw(1), "<v>0.0001000000</v>", ""},
      {"optional money zero", tcDe2, 1, 15, 0, Currency(), "", ""},
      {"ten decimals", tcDe10, 1, 21, 1, 1.5, "<v>1.5000000000</v>", ""},
      // A double is taken to 15 significant digits before it is rounded.
      {"binary 2.675 rounds up", tcDe2, 1, 15, 1, 2.675, "<v>2.68</v>", "Numero máximo de casas decimais permitidas 2"},
      {"sum of doubles", tcDe10, 1, 21, 1, 0.1 + 0.2, "<v>0.3000000000</v>", ""},
      {"tiny value written as zero", tcDe6, 1, 21, 1, 1e-7, "<v>0.000000</v>",
       "Numero máximo de casas decimais permitidas 6"},
      {"negative rounded to zero has no sign", tcDe2, 1, 15, 1, -0.004, "<v>0.00</v>",
       "Numero máximo de casas decimais permitidas 2"},
      {"large double", tcDe2, 1, 25, 1, 123456789012.345, "<v>123456789012.35</v>",
       "Numero máximo de casas decimais permitidas 2"},
      {"six decimals negative", tcDe6, 1, 21, 1, -0.25, "<v>-0.250000</v>", ""},
      {"decimal text with a point", tcDe2, 1, 15, 1, "7.25", "<v>7.25</v>", ""},
      {"decimal that does not convert", tcDe2, 1, 15, 1, "abc", "<v>0.00</v>", ""},
      {"optional decimal zero", tcDe2, 1, 15, 0, 0.0, "", ""},
      {"mandatory decimal zero", tcDe2, 1, 15, 1, 0.0, "<v>0.00</v>", ""},
      {"integer zero-filled", tcInt, 8, 8, 1, 4567, "<v>00004567</v>", ""},
      {"optional integer zero", tcInt, 8, 8, 0, 0, "", ""},
      {"mandatory integer zero", tcInt, 8, 8, 1, 0, "<v>00000000</v>", ""},
      {"integer from digits text", tcInt, 1, 9, 1, "00012", "<v>12</v>", ""},
      {"integer that does not convert", tcInt, 1, 3, 1, "x1", "<v>0</v>", ""},
      {"empty mandatory text", tcStr, 1, 60, 1, "", "<v/>", "Nenhum valor informado"},
      {"empty optional text", tcStr, 1, 60, 0, "  ", "", ""},
      {"text below minimum", tcStr, 3, 60, 1, "ab", "<v>ab</v>", "Tamanho menor que o mínimo permitido [ab]"},
      {"one character is not reported", tcStr, 3, 60, 1, "a", "<v>a</v>", ""},
      {"text above maximum written whole", tcStr, 1, 4, 1, "abcde", "<v>abcde</v>",
       "Tamanho maior que o máximo permitido [abcde]"},
      {"length counts characters", tcStr, 1, 4, 1, "Joao", "<v>Joao</v>", ""},
      {"zero date is empty", tcDat, 10, 10, 1, 0.0, "<v/>", "Nenhum valor informado"},
      {"date", tcDat, 10, 10, 1, dia, "<v>2019-02-27</v>", ""},
      {"date-time without offset", tcDatHor, 19, 19, 1, momento, "<v>2019-02-27T14:05:09</v>", ""},
      {"midnight is an empty time", tcHor, 8, 8, 0, dia, "", ""},
      {"time", tcHor, 8, 8, 1, momento, "<v>14:05:09</v>", ""},
      {"compact date", tcDatCFe, 8, 8, 1, dia, "<v>20190227</v>", ""},
      {"compact time", tcHorCFe, 6, 6, 1, momento, "<v>140509</v>", ""},
      {"due date", tcDatVcto, 10, 10, 1, dia, "<v>27/02/2019</v>", ""},
      {"compact date-time", tcDatHorCFe, 14, 14, 1, momento, "<v>20190227140509</v>", ""},
      {"boolean false", tcBoolStr, 4, 5, 1, false, "<v>false</v>", ""},
      {"boolean true", tcBoolStr, 4, 5, 0, true, "<v>true</v>", ""},
      {"digits with a letter", tcEsp, 4, 4, 1, "12a4", "<v>12a4</v>", "Conteúdo inválido"},
      {"digits", tcEsp, 4, 4, 1, "5102", "<v>5102</v>", ""},
      {"number text zero-filled", tcNumStr, 4, 4, 1, "45", "<v>0045</v>", ""},
      {"text preparation", tcStr, 1, 60, 1, "Ação  &  cia\r\nlinha", "<v>Acao &amp; cia;linha</v>", ""},
      {"outside plain ASCII", tcStr, 1, 60, 1, "a✓b <x>", "<v>a b &lt;x&gt;</v>", ""},
  };
  for (const Campo& c : casos) {
    TGerador g;
    // Reducing the alert format to the message keeps identifier, tag and path out of the expected
    // text; the default line has its own test below.
    g.Opcoes.FormatoAlerta = "%MSG%";
    // The tag is passed with blanks around it, yet the output must hold a plain v element, so the
    // name has to be trimmed.
    g.wCampo(c.tipo, "X01", " v ", c.min, c.max, c.ocorrencias, c.valor, "Valor");
    EXPECT_EQ(g.ArquivoFormatoXML, c.xml) << c.nome;
    // An empty alerta becomes an empty list, so an unexpected alert fails the row just as a
    // missing one does.
    const Alertas esperado = *c.alerta ? Alertas{c.alerta} : Alertas{};
    EXPECT_EQ(g.ListaDeAlertas, esperado) << c.nome;
  }
}

// Suppression drops the decimals only when they are all zero: 10.0 becomes 10, but 10.5 stays
// 10.50 and is not shortened to 10.5. The separator applies to whatever decimals remain, for
// doubles and money alike.
TEST(Gerador, DecimalOptions) {
  struct Caso {
    const char* nome;
    bool suprimir;
    char separador;
    Variant valor;
    const char* xml;
  } casos[] = {
      {"suppressed decimals", true, '.', 10.0, "<v>10</v>"},
      {"suppressed keeps a fraction", true, '.', 10.5, "<v>10.50</v>"},
      {"decimal comma", false, ',', 10.0, "<v>10,00</v>"},
      {"suppressed decimals of money", true, '.', Currency(-10), "<v>-10</v>"},
      {"money keeps its fraction", true, ',', Currency(10.5), "<v>10,50</v>"},
  };
  for (const Caso& c : casos) {
    TGerador g;
    g.Opcoes.SuprimirDecimais = c.suprimir;
    g.Opcoes.DecimalChar = c.separador;
    g.wCampo(tcDe2, "X01", "v", 1, 15, 1, c.valor);
    EXPECT_EQ(g.ArquivoFormatoXML, c.xml) << c.nome;
    EXPECT_TRUE(g.ListaDeAlertas.empty()) << c.nome;
  }
}

// With both options off, accents and double blanks survive, but a character that Windows-1252
// cannot hold still becomes a question mark. Quotes are escaped even so.
TEST(Gerador, TextOptionsOff) {
  TGerador g;
  g.Opcoes.RetirarAcentos = false;
  g.Opcoes.RetirarEspacos = false;
  g.wCampo(tcStr, "X01", "v", 1, 60, 1, "São  Paulo ✓ \"x\" 'y'");
  // The final false switches escaping off and the ampersand goes out bare, so a caller passing it
  // must supply text that is already escaped.
  g.wCampo(tcStr, "X02", "w", 1, 60, 1, "a & b", "", false);
  EXPECT_EQ(g.ArquivoFormatoXML, "<v>São  Paulo ? &quot;x&quot; &#39;y&#39;</v><w>a & b</w>");
}

// The short form and indentation are independent, hence the four combinations. Each level indents
// by three blanks and each line ends in CR LF. The attribute text is given with blanks on both
// sides and must end up with just one before it.
TEST(Gerador, EmptyElementsAttributesAndIndentation) {
  struct Caso {
    const char* nome;
    bool resumido, identar;
    const char* xml;
  } casos[] = {
      {"short form", true, false, "<g><v a=\"1\"/><w/></g>"},
      {"start and end tag", false, false, "<g><v a=\"1\"></v><w></w></g>"},
      {"short form indented", true, true, "<g>\r\n   <v a=\"1\"/>\r\n   <w/>\r\n</g>\r\n"},
      {"start and end tag indented", false, true, "<g>\r\n   <v a=\"1\"></v>\r\n   <w></w>\r\n</g>\r\n"},
  };
  for (const Caso& c : casos) {
    TGerador g;
    g.Opcoes.TagVaziaNoFormatoResumido = c.resumido;
    g.Opcoes.IdentarXML = c.identar;
    g.wGrupo("g");
    g.wCampo(tcStr, "X01", "v", 1, 60, 1, "", "", true, " a=\"1\" ");
    g.wCampo(tcStr, "X02", "w", 0, 60, 1, "");
    g.wGrupo("/g");
    EXPECT_EQ(g.ArquivoFormatoXML, c.xml) << c.nome;
    // The indentation depth lives in Opcoes and changes as groups open and close; a group left
    // open would shift everything written after it.
    EXPECT_EQ(g.Opcoes.NivelIdentacao, 0) << c.nome;
  }
}

// Groups still appear in this mode but fields do not. The six characters exceed the maximum of 4,
// which gives the single alert.
TEST(Gerador, ValidateOnlyReportsWithoutWritingFields) {
  TGerador g;
  g.Opcoes.SomenteValidar = true;
  g.wGrupo("g");
  g.wCampo(tcStr, "X01", "v", 3, 4, 1, "abcdef");
  g.wGrupo("/g");
  EXPECT_EQ(g.ArquivoFormatoXML, "<g></g>");
  EXPECT_EQ(g.ListaDeAlertas.size(), 1u);
}

// Both groups are left open on purpose, because the alert quotes the path as it stands when the
// field is written, attributes included.
TEST(Gerador, AlertLineCarriesTheOpenPath) {
  TGerador g;
  g.wGrupo("det nItem=\"1\"");
  g.wGrupo("prod");
  g.wCampo(tcStr, "I08", "CFOP", 4, 4, 1, "", "CFOP");
  EXPECT_EQ(g.ListaDeAlertas, Alertas{"TAG:<det nItem=\"1\"><prod> ID:I08/CFOP(CFOP) - Nenhum valor informado."});
}

TEST(Gerador, OpenPathFollowsGroups) {
  TGerador g;
  // Entries between bars name groups to leave out of the path, matched on the group text up to the
  // equals sign, so the attribute values do not matter.
  g.IgnorarTagNivel = "|NFe xmlns|infNFe versao|";
  g.wGrupo("NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"");
  g.wGrupo("infNFe versao=\"4.00\" Id=\"NFe1\"");
  g.wGrupo("ide");
  EXPECT_EQ(g.TagNivel(), "<ide>");
  g.wGrupo("/ide");
  EXPECT_EQ(g.TagNivel(), "");

  g.wGrupo("det nItem=\"1\"");
  g.wGrupo("prod");
  // The name detExport begins with det, so closing it must remove only itself. Later, /det has to
  // close a group that was opened with an attribute after its name.
  g.wGrupo("detExport");
  g.wGrupo("/detExport");
  EXPECT_EQ(g.TagNivel(), "<det nItem=\"1\"><prod>");
  g.wGrupo("/prod");
  g.wGrupo("/det");
  EXPECT_EQ(g.TagNivel(), "");
}

// Up to 11 digits count as a CPF and more as a CNPJ, after punctuation is removed. A mandatory
// empty number falls to the CNPJ side and is filled with 14 zeros. Filling does not make a number
// valid: 4567 grows to 00000004567 and is still reported. Without filling, twelve digits go out
// unchanged and add a second alert under the joined identifier.
TEST(Gerador, CnpjOrCpfByDigits) {
  struct Caso {
    const char* nome;
    const char* numero;
    bool obrigatorio, zeros;
    const char* xml;
    Alertas alertas;
  } casos[] = {
      {"punctuated cpf", "111.444.777-35", true, true, "<CPF>11144477735</CPF>", {}},
      {"short cpf zero-filled", "4567", true, true, "<CPF>00000004567</CPF>", {"C02a/CPF Conteúdo inválido"}},
      {"punctuated cnpj", "11.222.333/0001-81", true, true, "<CNPJ>11222333000181</CNPJ>", {}},
      {"twelve digits unfilled",
       "123456789012",
       true,
       false,
       "<CNPJ>123456789012</CNPJ>",
       {"C02/CNPJ Conteúdo inválido", "C02-C02a/CNPJ-CPF Conteúdo inválido"}},
      {"empty mandatory", "", true, true, "<CNPJ>00000000000000</CNPJ>", {"C02/CNPJ Conteúdo inválido"}},
      {"empty optional", "", false, true, "", {}},
  };
  for (const Caso& c : casos) {
    TGerador g;
    g.Opcoes.FormatoAlerta = "%ID%/%TAG% %MSG%";
    g.wCampoCNPJCPF("C02", "C02a", c.numero, c.obrigatorio, c.zeros);
    EXPECT_EQ(g.ArquivoFormatoXML, c.xml) << c.nome;
    EXPECT_EQ(g.ListaDeAlertas, c.alertas) << c.nome;
  }
}

// The last argument is the country: under 1058 the number is written and checked, while under 1600
// the CNPJ element is left empty without an alert. Both alerts come from 123, which is too short
// and also invalid, and is not zero-filled here.
TEST(Gerador, CnpjOfPartyByCountry) {
  TGerador g;
  g.Opcoes.FormatoAlerta = "%ID%/%TAG% %MSG%";
  g.wCampoCNPJ("E02", "11.222.333/0001-81", 1058);
  g.wCampoCNPJ("E02", "123", 1058);
  g.wCampoCNPJ("E02", "11.222.333/0001-81", 1600);
  g.wCampoCPF("E03", "111.444.777-35", 1058);
  EXPECT_EQ(g.ArquivoFormatoXML, "<CNPJ>11222333000181</CNPJ><CNPJ>123</CNPJ><CNPJ/><CPF>11144477735</CPF>");
  EXPECT_EQ(g.ListaDeAlertas,
            (Alertas{"E02/CNPJ Tamanho menor que o mínimo permitido [123]", "E02/CNPJ Conteúdo inválido"}));
}

TEST(Gerador, SavesWindows1252WithLineBreak) {
  testing::TempDir dir;
  TGerador g;
  g.ArquivoFormatoXML = "<x>é</x>";
  const std::string arquivo = (dir / "a.xml").string();
  // The earlier content is longer than the new, so a save that failed to truncate the file would
  // leave a tail and fail the comparison.
  dir.write("a.xml", "conteúdo anterior mais longo");
  EXPECT_TRUE(g.SalvarArquivo(arquivo));
  // The accented letter must be the single byte E9, not its two UTF-8 bytes, and the save adds a
  // CR LF that the text in memory lacks.
  EXPECT_EQ(testing::readFile(arquivo), "<x>\xE9</x>\r\n");
  // A missing folder raises an exception instead of returning false, so callers cannot rely on the
  // result alone.
  EXPECT_THROW(g.SalvarArquivo((dir / "sem/pasta.xml").string()), std::exception);
}

}  // namespace
}  // namespace talvora::fiscal
