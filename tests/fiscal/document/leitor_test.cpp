#include "fiscal/document/leitor.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <stdexcept>
#include <string>

#include "fiscal/common/dfe_exception.h"
#include "platform/datetime.h"
#include "platform/errors.h"
#include "tests/support/temp_dir.h"

namespace talvora::fiscal {
namespace {

const char* const kDocumento =
    "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao='4.00' Id=\"NFe3519\">"
    "<ide><cUF>35</cUF><cNF>00004567</cNF></ide>"
    "<det nItem=\"1\"><prod><xProd>UM</xProd></prod></det>"
    "<det nItem=\"2\"><prod><xProd>DOIS</xProd></prod></det>"
    "<total><vNF>10.00</vNF></total></infNFe></NFe>";

TEST(Leitor, CutsGroupsByItemAndLevel) {
  TLeitor l;
  l.Arquivo = kDocumento;
  EXPECT_EQ(l.rExtrai(1, "ide"), "<ide><cUF>35</cUF><cNF>00004567</cNF></ide>");
  EXPECT_EQ(l.rExtrai(1, "det", "", 2), "<det nItem=\"2\"><prod><xProd>DOIS</xProd></prod></det>");
  EXPECT_EQ(l.rExtrai(2, "xProd"), "<xProd>DOIS</xProd>");
  EXPECT_EQ(l.rExtrai(1, "det nItem=\"1\"", "det"), "<det nItem=\"1\"><prod><xProd>UM</xProd></prod></det>");

  EXPECT_EQ(l.rExtrai(1, "det", "", 3), "");
  EXPECT_EQ(l.Grupo, "");
  EXPECT_EQ(l.rExtrai(1, "det", "", 2000000000), "");  // an item number from outside ends at once
  // A failed cut leaves its level as it was: level 2 still cuts from item 1.
  EXPECT_EQ(l.rExtrai(2, "xProd"), "<xProd>UM</xProd>");

  l.Arquivo = "<ns2:retConsSitNFe><cStat>100</cStat></ns2:retConsSitNFe>";
  EXPECT_EQ(l.rExtrai(1, "retConsSitNFe"), "");
  EXPECT_THROW(l.rExtrai(11, "ide"), std::out_of_range);
  EXPECT_THROW(l.rExtrai(0, "ide"), std::out_of_range);
}

// A cut as the plain algorithm makes it, skipping the earlier items from the
// start of the text every time: what the resumed cuts must match.
std::string cortarDoInicio(std::string s, const std::string& inicio, std::string fim, int item) {
  if (fim.empty()) fim = inicio;
  const std::string fecha = "</" + fim + ">";
  for (int i = 1; i < item && !s.empty(); ++i) {
    const size_t p = s.find(fecha);
    s = p == std::string::npos ? "" : s.substr(p + fecha.size());
  }
  std::string fechaUsado = fecha;
  size_t pFim = s.find(fecha);
  if (pFim == std::string::npos) pFim = s.find(fechaUsado = "</" + fim + ":");
  if (pFim == std::string::npos) return "";
  s.resize(std::min(s.size(), pFim + fechaUsado.size() + 1));
  size_t pInicio = s.find("<" + inicio + ">");
  if (pInicio == std::string::npos) pInicio = s.find("<" + inicio + " ");
  if (pInicio == std::string::npos) pInicio = s.find("<" + inicio + ":");
  if (pInicio == std::string::npos || pInicio > pFim) return "";
  return s.substr(pInicio, pFim + fechaUsado.size() - pInicio);
}

TEST(Leitor, ItemCutsInAnyOrderMatchCuttingFromTheStart) {
  const std::string texto =
      "<r><g><i>1</i><i a=\"2\">2</i><i>3</i></g><h><i>x</i></h><g><i>4</i><i>5</i></g>"
      "<g><i>6</i></g:x><g><i>7</i></g></r>";
  struct Passo {
    int nivel;
    const char* inicio;
    const char* fim;
    int item;
    int trocaEm = -1;  // when set, that character of Arquivo becomes '#' first, in place
  };
  const Passo passos[] = {
      // Walking forward, at two levels, the inner walk restarting with each outer group.
      {1, "g", "", 1},
      {2, "i", "", 1},
      {2, "i", "", 2},
      {2, "i", "", 3},
      {2, "i", "", 4},
      {1, "g", "", 2},
      {2, "i", "", 2},
      {2, "i", "", 3},
      {1, "g", "", 3},
      {1, "g", "", 4},
      {1, "g", "", 5},
      {1, "g", "", 6},
      // Back, jumps and other groups of the same level in between.
      {1, "g", "", 2},
      {1, "h", "", 1},
      {1, "g", "", 3},
      {1, "i", "", 5},
      {1, "g", "", 1},
      {1, "i", "", 2},
      {1, "i", "", 6},
      {1, "g", "", 2},
      {1, "i", "g", 2},
      {1, "i", "", 4},
      // A failed cut at level 1 keeps level 1 and its walk.
      {1, "g", "", 9},
      {2, "i", "", 1},
      {2, "i", "", 2},
      // The text changed in place behind the walk.
      {1, "g", "", 2},
      {1, "g", "", 3, 40},
      {1, "i", "", 2},
      {1, "i", "", 3, 10},
      {1, "g", "", 4},
  };
  TLeitor l;
  l.Arquivo = texto;
  std::array<std::string, 11> niveis;
  for (const Passo& p : passos) {
    if (p.trocaEm >= 0) l.Arquivo[p.trocaEm] = '#';
    niveis[0] = l.Arquivo;
    const std::string esperado = cortarDoInicio(niveis[p.nivel - 1], p.inicio, p.fim, p.item);
    const std::string passo = std::to_string(p.nivel) + " " + p.inicio + " " + std::to_string(p.item);
    EXPECT_EQ(l.rExtrai(p.nivel, p.inicio, p.fim, p.item), esperado) << passo;
    EXPECT_EQ(l.Grupo, esperado) << passo;
    if (!esperado.empty()) niveis[p.nivel] = esperado;
  }
}

// Answers from outside may repeat a group thousands of times; reading each item
// in turn must not cost a pass over all the earlier ones.
TEST(Leitor, ReadsThousandsOfRepeatedGroupsInTurn) {
  constexpr int kGrupos = 5000;
  std::string grupos;
  for (int i = 1; i <= kGrupos; ++i) grupos += "<dup><nDup>" + std::to_string(i) + "</nDup></dup>";
  TLeitor l;
  l.Arquivo = "<cobr>" + grupos + "</cobr><det>" + grupos + "</det>";
  int lidos = 0;
  for (int i = 1; !l.rExtrai(1, "dup", "", i).empty(); ++i)
    if (l.rCampo(tcInt, "nDup").toInt() == (i - 1) % kGrupos + 1) ++lidos;
  EXPECT_EQ(lidos, 2 * kGrupos);

  ASSERT_FALSE(l.rExtrai(1, "det").empty());
  lidos = 0;
  for (int i = 1; !l.rExtrai(2, "dup", "", i).empty(); ++i)
    if (l.rCampo(tcInt, "nDup").toInt() == i) ++lidos;
  EXPECT_EQ(lidos, kGrupos);
}

// A text fixed as the reader's is searched through its tags, found once: short,
// every tag in order; long, where each name first stands. Either way it cuts
// and reads what the same text in Arquivo gives, for needles that match only
// past the first place of their name, names in other cases, walks and stops.
TEST(Leitor, FixedTextReadsLikeArquivo) {
  const std::string corpo =
      "<r><det nItem=\"1\"><v>1</v></det><DET nItem=\"2\"><V>2</V></DET><det nItem=\"2\"><v> 3 </v></det>"
      "<x:det>4</x:det><det:y>5</det:y><g><i>6</i><i a=\"7\">7</i><i>8</i></g><p>9</p><v>10</v></r>";
  struct Corte {
    int nivel;
    const char *inicio, *fim;
    int item;
    const char *campo, *parada;
  };
  const Corte cortes[] = {
      {1, "det nItem=\"2\"", "det", 1, "v", ""}, {1, "det", "", 2, "V", ""},   {1, "det", "", 3, "v", "p"},
      {1, "DET", "", 1, "v", ""},                 {1, "det", "", 4, "v", ""},   {1, "g", "", 1, "i", ""},
      {2, "i", "", 2, "I", ""},                   {2, "i", "", 3, "i", "x"},    {1, "r", "", 1, "p", "g"},
      {2, "p", "", 1, "p", ""},                   {1, "x:det", "", 1, "v", ""}, {1, "det:y", "det", 1, "v", "p"},
  };
  for (const std::string& texto : {corpo, corpo + std::string(70000, 'z') + corpo}) {
    TLeitor fixo, plano;
    plano.Arquivo = texto;
    TTextoFixo guarda(fixo, texto);
    for (const Corte& c : cortes) {
      const std::string passo = std::to_string(texto.size()) + " " + c.inicio + " " + std::to_string(c.item);
      EXPECT_EQ(fixo.rExtrai(c.nivel, c.inicio, c.fim, c.item), plano.rExtrai(c.nivel, c.inicio, c.fim, c.item))
          << passo;
      EXPECT_EQ(fixo.rTexto(tcEsp, c.campo, c.parada), plano.rTexto(tcEsp, c.campo, c.parada)) << passo;
    }
    TGrupoDoArquivo inteiro(fixo);
    plano.Grupo = plano.Arquivo;
    for (const char* campo : {"v", "V", "i", "p", "det"})
      EXPECT_EQ(fixo.rTexto(tcEsp, campo), plano.rTexto(tcEsp, campo)) << campo;
    EXPECT_EQ(fixo.rAtributo("a=", "<g>").toString(), "7");
  }
  // The levels cut from a fixed text end with it.
  TLeitor l;
  {
    TTextoFixo guarda(l, corpo);
    ASSERT_FALSE(l.rExtrai(1, "g").empty());
  }
  EXPECT_EQ(l.rExtrai(2, "i"), "");
}

struct Leitura {
  const char* nome;
  TfscTipoCampo tipo;
  const char* conteudo;
  Variant esperado;
};

TEST(Leitor, ReadsFieldsByType) {
  const Leitura casos[] = {
      {"escaped ampersand", tcStr, "A &amp; B", "A & B"},
      {"one level of entities", tcStr, "&amp;amp; &amp;lt;", "&amp; &lt;"},
      {"hex references", tcStr, "&#x41;&#x42;&#xE3;", "ABã"},
      {"digits kept as written", tcEsp, " 0012 ", "0012"},
      {"zero-filled integer", tcInt, "00004567", 4567},
      {"sign dropped", tcInt, "-5", 5},
      {"too large for 32 bits", tcInt, "99999999999", 0},
      {"decimal comma", tcDe2, "10,50", 10.5},
      {"decimal point", tcDe2, "10.50", 10.5},
      {"grouping refused", tcDe2, "1.234,56", 0.0},
      {"date", tcDat, "2019-02-27", EncodeDate(2019, 2, 27)},
      {"offset ignored", tcDatHor, "2019-02-27T14:05:09-03:00", EncodeDateTime(2019, 2, 27, 14, 5, 9)},
      {"time", tcHor, "14:05:09", EncodeTime(14, 5, 9)},
      {"compact date-time", tcDatHorCFe, "20190227140509", EncodeDateTime(2019, 2, 27, 14, 5, 9)},
      {"due date", tcDatVcto, "27/02/2019", EncodeDate(2019, 2, 27)},
  };
  for (const Leitura& c : casos) {
    TLeitor l;
    l.Grupo = std::string("<g><campo>") + c.conteudo + "</campo></g>";
    const Variant v = l.rCampo(c.tipo, "campo");
    if (c.esperado.kind() == Variant::Kind::Text)
      EXPECT_EQ(v.toString(), c.esperado.toString()) << c.nome;
    else
      EXPECT_DOUBLE_EQ(v.toDouble(), c.esperado.toDouble()) << c.nome;
  }
}

TEST(Leitor, MissingOrBoundedFieldsReadEmpty) {
  TLeitor l;
  l.Grupo =
      "<emit><CNPJ> </CNPJ><CPF>11144477735</CPF><enderEmit><xNome>RUA</xNome></enderEmit><xNome>LOJA</xNome>"
      "<DHEMI>2019-02-27T10:00:00</DHEMI></emit>";
  EXPECT_EQ(l.rCampo(tcStr, "xFant").toString(), "");
  EXPECT_EQ(l.rCampo(tcInt, "nNF").toInt(), 0);
  EXPECT_EQ(l.rCampo(tcDatHor, "dSaiEnt").toDouble(), 0);
  EXPECT_EQ(l.rCampo(tcStr, "xNome", "enderEmit").toString(), "");
  EXPECT_EQ(l.rCampo(tcStr, "xNome").toString(), "RUA");
  EXPECT_EQ(l.rCampo(tcDatHor, "dhEmi").toDouble(), EncodeDateTime(2019, 2, 27, 10, 0, 0));
  EXPECT_EQ(l.rCampoCNPJCPF(), "11144477735");
}

// The first field of a group is found by looking through it, the next ones by
// the tags the group was found to hold: both must give the same text, and a
// group the caller changed must be looked through again.
TEST(Leitor, FieldsReadAgainFromTheSameGroupReadTheSame) {
  // A name longer than most, in another letter case than asked.
  const std::string longo(70, 'L'), longoPedido(70, 'l');
  const std::string grupo =
      "<g><vBC a=\"1\">9</vBC><VBC>10</VBC><x></y></x><y>2</y><Pq> 3 </pQ><ns:t>4</ns:t><t>5</t><u/><" + longo +
      ">6</" + longo + "></g>";
  const std::string dentro = grupo.substr(3, grupo.size() - 7);
  const struct {
    const char *tag, *parada, *esperado;
  } casos[] = {
      {"vBC", "", ""},  // the end tag of the earlier vBC, with attributes, comes first
      {"y", "", ""},    // an end tag before the start tag
      {"x", "", "</y>"},
      {"pq", "", "3"},
      {"T", "", "5"},
      {"t", "NS:T", ""},
      {"t", "u", "5"},
      {"vBC a=\"1\"", "", ""},
      {"u", "", ""},
      {"g", "", dentro.c_str()},
      {longoPedido.c_str(), "", "6"},
      {"t", longoPedido.c_str(), "5"},
  };
  for (const auto& c : casos) {
    TLeitor l;
    l.Grupo = grupo;
    EXPECT_EQ(l.rTexto(tcEsp, c.tag, c.parada), c.esperado) << c.tag << " first read";
    EXPECT_EQ(l.rTexto(tcEsp, c.tag, c.parada), c.esperado) << c.tag << " read again";
    EXPECT_EQ(l.rCampo(tcEsp, c.tag, c.parada).toString(), c.esperado) << c.tag << " as a variant";
  }

  TLeitor l;
  l.Grupo = "<g><a>1</a></g>";
  EXPECT_EQ(l.rTexto(tcStr, "a"), "1");
  EXPECT_EQ(l.rTexto(tcStr, "a"), "1");
  l.Grupo[6] = '2';
  EXPECT_EQ(l.rTexto(tcStr, "a"), "2");
  l.Grupo = "<g><b>1</b></g>";
  EXPECT_EQ(l.rTexto(tcStr, "a"), "");
  EXPECT_EQ(l.rTexto(tcStr, "b"), "1");
}

// A long text is searched a stretch at a time: a tag across the end of one
// stretch is still found, and so is a field after a long text without tags.
TEST(Leitor, TagsFoundAcrossTheStretchesOfALongText) {
  for (size_t n = 65515; n <= 65535; ++n) {
    TLeitor l;
    l.Arquivo = "<r><p>" + std::string(n, 'x') + "<obs>OK</obs></r>";
    EXPECT_EQ(l.rExtrai(1, "obs"), "<obs>OK</obs>") << n;
    l.Grupo = l.Arquivo;
    EXPECT_EQ(l.rTexto(tcStr, "OBS"), "OK") << n;
    EXPECT_EQ(l.rExtrai(1, "r", "", 2), "") << n;
  }
}

TEST(Leitor, ConversionErrors) {
  TLeitor l;
  l.Grupo = "<g><d>2019-02-30T10:00:00</d><h>25:00:00</h><x>2019-aa-01</x><b>true</b></g>";
  EXPECT_THROW(l.rCampo(tcDatHor, "d"), EConvertError);
  EXPECT_THROW(l.rCampo(tcHor, "h"), EConvertError);
  EXPECT_THROW(l.rCampo(tcDat, "x"), EConvertError);
  try {
    l.rCampo(tcBoolStr, "b");
    FAIL() << "boolean fields are not read";
  } catch (const EOrvaDFeException& e) {
    EXPECT_STREQ(e.what(), "Tag <B> com conteúdo inválido. true");
  }
  l.Grupo = "<g><x>&#xZZ;</x></g>";
  EXPECT_EQ(l.rCampo(tcStr, "x").toString(), "&#xZZ;");
}

TEST(Leitor, Attributes) {
  TLeitor l;
  l.Arquivo = kDocumento;
  l.rExtrai(1, "infNFe");
  EXPECT_EQ(l.rAtributo("versao").toString(), "4.00");
  EXPECT_EQ(l.rAtributo("Id=", "infNFe").toString(), "NFe3519");
  EXPECT_EQ(l.rAtributo("nItem=", "det nItem=\"2\"").toString(), "2");
  EXPECT_EQ(l.rAtributo("serie=").toString(), "");
  l.Grupo = "<x a=\"A &amp; B\" b=unquoted c=\"open>";
  EXPECT_EQ(l.rAtributo("a=").toString(), "A & B");
  EXPECT_EQ(l.rAtributo("c=").toString(), "");
}

TEST(Leitor, LoadsFilesByByteOrderMark) {
  testing::TempDir dir;
  struct Caso {
    const char* nome;
    std::string bytes;
    const char* texto;
  } casos[] = {
      {"windows-1252 with lone line feeds", "<a>S\xE3o</a>\n<b/>", "<a>São</a>\r\n<b/>\r\n"},
      // What the services store: UTF-8 without a mark keeps its accents single.
      {"utf-8 without a mark", "<a>JOS\xC3\x89 A\xC3\x87\xC3\x83O</a>", "<a>JOSÉ AÇÃO</a>\r\n"},
      {"windows-1252 that is not utf-8", "<a>\xC9\xC7</a>", "<a>ÉÇ</a>\r\n"},
      {"utf-8 mark", "\xEF\xBB\xBF<a>S\xC3\xA3o</a>\r\n", "<a>São</a>\r\n"},
      {"utf-8 mark with a broken byte", "\xEF\xBB\xBF<a>\xC3</a>", "<a>\xEF\xBF\xBD</a>\r\n"},
      {"line breaks of every kind", "a\r\nb\rc\n\nd\n", "a\r\nb\r\nc\r\n\r\nd\r\n"},
      // Text that stands decoded already keeps its own buffer: these are the edges.
      {"utf-8 with every line ended", "<a>S\xC3\xA3o</a>\r\n\r\n<b/>\r\n", "<a>São</a>\r\n\r\n<b/>\r\n"},
      {"lone carriage return at the end", "a\r\nb\r", "a\r\nb\r\n"},
      {"line feed after a whole break", "a\r\n\nb", "a\r\n\r\nb\r\n"},
      {"line feed first", "\na\r\n", "\r\na\r\n"},
      {"accent after eight plain bytes", "<abcdefghij>\xC3\xA9", "<abcdefghij>é\r\n"},
      {"windows-1252 after eight plain bytes", "<abcdefghij>\xE9\r\n", "<abcdefghij>é\r\n"},
      {"utf-16 pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE\x3D\xD8", 8), "\xF0\x9F\x98\x80\xEF\xBF\xBD\r\n"},
      {"utf-16 little-endian mark", std::string("\xFF\xFE<\0a\0>\0\xE3\0\r\0", 12), "<a>ã\r\n"},
      {"utf-16 big-endian mark", std::string("\xFE\xFF\0<\0a\0>\0\xE3", 10), "<a>ã\r\n"},
      {"empty file", "", ""},
  };
  for (const Caso& c : casos) {
    TLeitor l;
    EXPECT_TRUE(l.CarregarArquivo(dir.write("f.xml", c.bytes).string())) << c.nome;
    EXPECT_EQ(l.Arquivo, c.texto) << c.nome;
  }
  TLeitor l;
  EXPECT_THROW(l.CarregarArquivo((dir / "nao_existe.xml").string()), std::exception);
  std::istringstream stream("<a>\n</a>");
  EXPECT_TRUE(l.CarregarArquivo(stream));
  EXPECT_EQ(l.Arquivo, "<a>\n</a>");
}

TEST(Leitor, PosLast) {
  EXPECT_EQ(TLeitor::PosLast("</det>", "<det></det><det></det>"), 17);
  EXPECT_EQ(TLeitor::PosLast("x", "abc"), 0);
  EXPECT_EQ(TLeitor::PosLast("", "abc"), 0);
}

}  // namespace
}  // namespace talvora::fiscal
