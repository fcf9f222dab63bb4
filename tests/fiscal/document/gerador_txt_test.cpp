// The TXT twin: the record templates of each layout version, and how the
// generator fills them while it writes the XML (records of a group's latest
// opening only, the enclosing group's id back after a sub-group, unfilled
// records dropped, record ids with their lower-case ending).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fiscal/document/gerador.h"
#include "fiscal/document/layout_txt_nfe.h"
#include "platform/text.h"

namespace talvora::fiscal {
namespace {

// The CR put before modelo gives the first record the same left edge as the others, which follow
// the "\n\r" of the record before. With an edge on both sides the needle matches whole records
// only: "<E01> E03A|IDESTRANGEIRO¨" is not found if that record has one more field.
bool temLinhaDeModelo(const std::string& modelo, const std::string& linha) {
  return ("\r" + modelo).find("\r" + linha + "\n\r") != std::string::npos;
}

TEST(LayoutTXT, VersoesSemModeloDaoTextoVazio) {
  // Versions match as exact text: "4.0", and "4.00 " with its trailing blank, get no template
  // although they resemble "4.00".
  for (const char* versao : {"3.00", "4.0", "", "4.00 "}) EXPECT_EQ(MontarLayoutTXTNFe(versao), "") << versao;
}

TEST(LayoutTXT, LinhasEmMaiusculasTerminadasPorLFeCR) {
  for (const char* versao : {"1.10", "2.00", "3.10", "4.00"}) {
    const std::string m = MontarLayoutTXTNFe(versao);
    ASSERT_FALSE(m.empty()) << versao;
    EXPECT_EQ(m.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << versao;
    EXPECT_EQ(m.substr(m.size() - 2), "\n\r") << versao;
    EXPECT_EQ(m.find("\r\n"), std::string::npos) << versao;  // LF before CR
    // Each of the four versions must have a record ending in CPF¨; the pipe keeps a longer field
    // name that ends in CPF from matching.
    EXPECT_NE(m.find("|CPF¨\n\r"), std::string::npos) << versao;
  }
}

TEST(LayoutTXT, Modelo400ComOsIdsDoEscritor) {
  const std::string m = MontarLayoutTXTNFe("4.00");
  // rfind from position 0 tries only the start of the text, so a result of 0 means the template
  // begins with this string, which stops inside record B.
  EXPECT_EQ(m.rfind("<B>       NOTA FISCAL|1\n\r<B01>     A|4.00|^ID^\n\r<B01>     B|CUF¨|CNF¨|NATOP¨|MOD¨|", 0), 0u);
  const char* const linhas[] = {
      "<E01> E03A|IDESTRANGEIRO¨",
      "<B12A> BA02|REFNFE¨",
      "<B14>  BA03|CUF¨|AAMM¨|CNPJ¨|MOD¨|SERIE¨|NNF¨",
      "<B20A> BA13|CNPJ¨",
      "<B20J> BA20|MOD¨|NECF¨|NCOO¨",
      "<L01>    LA|CPRODANP¨|DESCANP¨|PGLP¨|PGNN¨|PGNI¨|VPART¨|CODIF¨|QTEMP¨|UFCONS¨",
      "<L105> LA07|QBCPROD¨|VALIQPROD¨|VCIDE¨",
      "<NA01>   NA|VBCUFDEST¨|VBCFCPUFDEST¨|PFCPUFDEST¨|PICMSUFDEST¨|PICMSINTER¨|PICMSINTERPART¨|VFCPUFDEST¨|"
      "VICMSUFDEST¨|VICMSUFREMET¨",
      "<U50>    UA|IMPOSTODEVOL¨|PDEVOL¨|IPI¨|VIPIDEVOL¨",
      "<X33>   X33|NLACRE¨",
      "<YA01A>  YA|INDPAG¨|TPAG¨|VPAG¨|CARD¨|CNPJ¨|TBAND¨|CAUT¨",
      "<YA01> YA09|VTROCO¨",
      "<ZA01>   ZA|UFSAIDAPAIS¨|XLOCEXPORTA¨|XLOCDESPACHO¨",
      "<ZB01>   ZB|XNEMP¨|XPED¨|XCONT¨",
      "<ZC01>   ZC|SAFRA¨|REF¨|QTOTMES¨|QTOTANT¨|QTOTGER¨|VFOR¨|VTOTDED¨|VLIQFOR¨",
  };
  for (const char* linha : linhas) EXPECT_TRUE(temLinhaDeModelo(m, linha)) << linha;
}

TEST(LayoutTXT, Modelo310MudaOQueDifereDo400) {
  const std::string m = MontarLayoutTXTNFe("3.10");
  EXPECT_TRUE(temLinhaDeModelo(m, "<B01>     A|3.10|^ID^"));
  // INDPAG¨ stands between NATOP¨ and MOD¨ here, while in 4.00 it is a field of YA.
  EXPECT_NE(m.find("<B01>     B|CUF¨|CNF¨|NATOP¨|INDPAG¨|MOD¨|"), std::string::npos);
  // One needle across several records checks their order as well: the three W04 records come
  // directly after the record ending in VTOTTRIB¨ and before W17.
  EXPECT_NE(
      m.find("|VNF¨|VTOTTRIB¨\n\r<W04C> W04C|VFCPUFDEST¨\n\r<W04E> W04E|VICMSUFDEST¨\n\r<W04G> W04G|VICMSUFREMET¨\n\r"
             "<W17>"),
      std::string::npos);
  EXPECT_TRUE(temLinhaDeModelo(m, "<YA01>   YA|TPAG¨|VPAG¨|CARD¨|CNPJ¨|TBAND¨|CAUT¨"));
  EXPECT_TRUE(temLinhaDeModelo(m, "<O01>     O|CLENQ¨|CNPJPROD¨|CSELO¨|QSELO¨|CENQ¨"));
  for (const char* ausente : {"YA09", " I80|", "LA11|"}) EXPECT_EQ(m.find(ausente), std::string::npos) << ausente;
}

TEST(LayoutTXT, Modelos200E110) {
  const std::string m200 = MontarLayoutTXTNFe("2.00");
  EXPECT_EQ(m200.rfind("<B01>       NOTA FISCAL|1\n\r<B01>     A|2.00|^ID^\n\r", 0), 0u);
  EXPECT_TRUE(temLinhaDeModelo(m200, "<L00>     L|TPARMA¨|NSERIE¨|NCANO¨|DESCR¨"));
  EXPECT_TRUE(temLinhaDeModelo(m200, "<F01>   F02|CNPJ¨"));
  const std::string m110 = MontarLayoutTXTNFe("1.10");
  EXPECT_TRUE(temLinhaDeModelo(m110, "<F01>     F|CNPJ¨|XLGR¨|NRO¨|XCPL¨|XBAIRRO¨|CMUN¨|XMUN¨|UF¨"));
  EXPECT_TRUE(temLinhaDeModelo(m110,
                               "<N10>   N10|ORIG¨|CST¨|MODBC¨|VBC¨|PREDBC¨|PICMS¨|VICMS¨|MODBCST¨|PMVAST¨|"
                               "PREDBCST¨|VBCST¨|PICMSST¨|VICMSST¨"));
  // Searched as bare text, so these ids may not occur in 1.10 even inside a longer id or field
  // name.
  for (const char* ausente : {"N10A", "B20A", "F02A", "G02", "Z07"})
    EXPECT_EQ(m110.find(ausente), std::string::npos) << ausente;
}

// A small document through the generator: the emitter's IE after its address,
// two items of which only the second has an order number, an observation after
// the item's sub-groups, a group with nothing written and a record without fields.
std::string escreverDocumentoPequeno(TGerador& g) {
  // A template has to be loaded before this runs, because records are filled while the groups are
  // written. A leading slash closes a group, and attributes travel inside the name that opens it.
  g.wGrupo("NFe xmlns=\"x\"");
  g.wGrupo("infNFe versao=\"4.00\" Id=\"NFe123\"", "A01");
  g.wGrupo("ide", "B01");
  g.wCampo(tcInt, "B02", "cUF", 2, 2, 1, 35);
  g.wGrupo("/ide");
  g.wGrupo("emit", "C01");
  g.wCampo(tcStr, "C03", "xNome", 1, 60, 1, "LOJA");
  g.wGrupo("enderEmit", "C05");
  g.wCampo(tcStr, "C06", "xLgr", 1, 60, 1, "RUA");
  g.wGrupo("/enderEmit");
  // enderEmit is already closed, so IE has to reach record C again and give C|LOJA|123, not be
  // looked for in C05.
  g.wCampo(tcStr, "C17", "IE", 0, 14, 1, "123");
  // Written last in emit, yet expected before C05: the records keep the template's order, not the
  // order of writing.
  g.wCampo(tcStr, "C02a", "CPF", 0, 11, 1, "12345678909");
  g.wGrupo("/emit");
  for (const char* item : {"1", "2"}) {
    g.wGrupo(std::string("det nItem=\"") + item + "\"", "H01");
    g.wGrupo("prod", "I01");
    g.wCampo(tcStr, "I02", "cProd", 1, 60, 1, item[0] == '1' ? "A" : "B");
    g.wCampo(tcStr, "I30", "xPed", 1, 15, 0, item[0] == '1' ? "" : "P2");
    g.wGrupo("/prod");
    g.wGrupo("ICMS", "N01");
    g.wGrupo("ICMSPart", "N10a");
    g.wCampo(tcStr, "N11", "orig", 1, 1, 1, "0");
    g.wGrupo("/ICMSPart");
    g.wGrupo("/ICMS");
    g.wCampo(tcStr, "V01", "infAdProd", 1, 500, 0, item[0] == '1' ? "" : "OBS");
    g.wGrupo("/det");
  }
  g.wGrupo("vol", "X26");
  g.wGrupo("/vol");
  g.wCampo(tcStr, "Z03", "xPed", 1, 60, 0, "FORA DE GRUPO");
  g.wGrupo("/infNFe");
  g.wGrupo("/NFe");
  // Comes after the last group and before ArquivoFormatoTXT is read. The id is the one in infNFe's
  // Id attribute, and the A record is expected to show it in place of ^ID^.
  g.gtAjustarRegistros("NFe123");
  return g.ArquivoFormatoTXT;
}

TEST(GeradorTXT, PreencheSoAUltimaAberturaEVoltaAoGrupoDeFora) {
  const std::vector<std::string> modelo = {"<B01>     A|4.00|^id^",
                                           "<C01>     C|XNOME¨|IE¨",
                                           "<C01>  C02A|CPF¨",
                                           "<C05>   C05|XLGR¨",
                                           "<H01>     H|NITEM¨|INFADPROD¨",
                                           "<I01>     I|CPROD¨|XPED¨",
                                           "<N01>     N",
                                           "<N10A> N10A|ORIG¨",
                                           "<X26>   X26|QVOL¨"};
  std::string texto;
  for (const std::string& l : modelo) texto += l + "\n\r";

  TGerador g;
  // Upper case as in the real templates, so ^id^ becomes ^ID^. The lower-case endings expected
  // below, as in N10a, therefore cannot come from the template.
  g.CarregarLayoutTXT(asciiUpper(texto));
  // Records are parted by CR LF, the reverse of the template's LF CR, with no break after the
  // last. N stays although it has no fields, while X26 has one that was never filled and is
  // dropped.
  EXPECT_EQ(escreverDocumentoPequeno(g),
            "A|4.00|NFe123\r\nC|LOJA|123\r\nC02a|12345678909\r\nC05|RUA\r\n"
            "H|1|\r\nI|A|\r\nN\r\nN10a|0\r\n"
            "H|2|OBS\r\nI|B|P2\r\nN\r\nN10a|0");

  // The twin leaves the XML as it is, and without a template makes no TXT.
  TGerador semModelo;
  semModelo.CarregarLayoutTXT("");
  EXPECT_EQ(escreverDocumentoPequeno(semModelo), "");
  EXPECT_EQ(semModelo.ArquivoFormatoXML, g.ArquivoFormatoXML);
}

}  // namespace
}  // namespace talvora::fiscal
