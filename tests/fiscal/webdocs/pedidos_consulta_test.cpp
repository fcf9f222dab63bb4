/*
 * Checks the small query requests (service status, document situation, batch receipt and taxpayer
 * registry) by comparing their written XML with exact text and validating it against the matching
 * schema. It then covers values that raise alerts, and the reader of the service status answer.
 * Writers put their text and alerts in their own Gerador, so GerarXML has to run before either is
 * examined. The reader takes its text from Leitor.Arquivo and reports through the result of
 * LerXml, but a false result does not mean that its fields are unchanged.
 */
#include "fiscal/document/pedidos_consulta.h"

#include <gtest/gtest.h>

#include <string>

#include "fiscal/document/ret_cons_stat_serv.h"
#include "platform/datetime.h"
#include "tests/fiscal/webdocs/xml_check.h"

namespace talvora::fiscal {
namespace {

using teste::kChave;

// A std::string rather than a literal, so that the expected texts can be joined to it with +.
const std::string kRaiz = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";

TEST(PedidosConsulta, WrittenRequestsAreExactAndPassTheirSchemas) {
  TConsStatServ status;
  status.tpAmb = taHomologacao;
  status.cUF = 35;
  status.Versao = "4.00";
  TConsSitNFe situacao;
  situacao.tpAmb = taHomologacao;
  situacao.chNFe = kChave;
  situacao.Versao = "4.00";
  // The environment is left unset here, and the expected text shows tpAmb 1, so this also pins the
  // default.
  TConsReciNFe recibo;
  recibo.nRec = "351000012345678";
  recibo.Versao = "4.00";
  TConsCad porIE, porCNPJ, porCPF;
  for (TConsCad* c : {&porIE, &porCNPJ, &porCPF}) {
    c->UF = "SP";
    c->Versao = "2.00";
  }
  // Both identifiers are set on this request, but the expected text has the IE alone; the CNPJ
  // must not appear beside it.
  porIE.IE = "110042490114";
  porIE.CNPJ = "11222333000181";  // the registration comes first
  porCNPJ.CNPJ = "11.222.333/0001-81";
  porCPF.CPF = "1234567890";  // zero-filled to 11 digits

  struct Caso {
    const char* nome;
    TGerador& gerador;
    // The request types are passed as void* so that one table can hold them all. The cast inside
    // each row's lambda must name the real type of that row's `pedido`, since the compiler cannot
    // check it.
    bool (*gerar)(void*);
    void* pedido;
    const char* schema;
    std::string esperado;
  } casos[] = {
      {"status", status.Gerador, [](void* p) { return static_cast<TConsStatServ*>(p)->GerarXML(); }, &status,
       "consStatServ_v4.00.xsd",
       "<consStatServ " + kRaiz + " versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</xServ></consStatServ>"},
      {"consultation", situacao.Gerador, [](void* p) { return static_cast<TConsSitNFe*>(p)->GerarXML(); }, &situacao,
       "consSitNFe_v4.00.xsd",
       "<consSitNFe " + kRaiz + " versao=\"4.00\"><tpAmb>2</tpAmb><xServ>CONSULTAR</xServ><chNFe>" + kChave +
           "</chNFe></consSitNFe>"},
      {"receipt", recibo.Gerador, [](void* p) { return static_cast<TConsReciNFe*>(p)->GerarXML(); }, &recibo,
       "consReciNFe_v4.00.xsd",
       "<consReciNFe " + kRaiz + " versao=\"4.00\"><tpAmb>1</tpAmb><nRec>351000012345678</nRec></consReciNFe>"},
      {"registry by IE", porIE.Gerador, [](void* p) { return static_cast<TConsCad*>(p)->GerarXML(); }, &porIE,
       "consCad_v2.00.xsd",
       "<ConsCad " + kRaiz +
           " versao=\"2.00\"><infCons><xServ>CONS-CAD</xServ><UF>SP</UF><IE>110042490114</IE></infCons></ConsCad>"},
      {"registry by CNPJ", porCNPJ.Gerador, [](void* p) { return static_cast<TConsCad*>(p)->GerarXML(); }, &porCNPJ,
       "consCad_v2.00.xsd",
       "<ConsCad " + kRaiz +
           " versao=\"2.00\"><infCons><xServ>CONS-CAD</xServ><UF>SP</UF><CNPJ>11222333000181</CNPJ></infCons>"
           "</ConsCad>"},
      {"registry by CPF", porCPF.Gerador, [](void* p) { return static_cast<TConsCad*>(p)->GerarXML(); }, &porCPF,
       "consCad_v2.00.xsd",
       "<ConsCad " + kRaiz +
           " versao=\"2.00\"><infCons><xServ>CONS-CAD</xServ><UF>SP</UF><CPF>01234567890</CPF></infCons></ConsCad>"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The message reads the first alert only if there is one, so a false result with no alerts
    // does not index an empty list.
    EXPECT_TRUE(c.gerar(c.pedido)) << (c.gerador.ListaDeAlertas.empty() ? "" : c.gerador.ListaDeAlertas[0]);
    EXPECT_EQ(c.gerador.ArquivoFormatoXML, c.esperado);
    EXPECT_EQ(teste::validarComSchema(c.gerador.ArquivoFormatoXML, c.schema), "");
  }
}

TEST(PedidosConsulta, BadValuesAreWrittenWithAnAlert) {
  struct Caso {
    const char* nome;
    // The first key is kChave without its last digit, 43 characters long. The second puts X in
    // that place, keeping the length at 44 so that only the content is wrong.
    const char* chave;
    const char* alerta;
  } casos[] = {
      {"43 digits", "3519021122233300018165001000000001100004567", "Tamanho menor que o mínimo permitido"},
      {"a letter", "3519021122233300018165001000000001100004567X", "Conteúdo inválido"},
      {"empty", "", "Nenhum valor informado"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TConsSitNFe s;
    s.chNFe = c.chave;
    s.Versao = "4.00";
    EXPECT_FALSE(s.GerarXML());
    // The search leaves out the closing bracket so that it also matches an element written without
    // content, such as <chNFe/>.
    EXPECT_NE(s.Gerador.ArquivoFormatoXML.find("<chNFe"), std::string::npos);
    // Must stop the test here, because back() on an empty list is undefined.
    ASSERT_FALSE(s.Gerador.ListaDeAlertas.empty());
    EXPECT_NE(s.Gerador.ListaDeAlertas.back().find(c.alerta), std::string::npos) << s.Gerador.ListaDeAlertas.back();
  }

  // State 5 is written with two digits as 05, and the unset environment comes out as 1. Neither
  // this nor the short version raises an alert.
  TConsStatServ status;
  status.cUF = 5;
  status.Versao = "4.0";  // written as given
  EXPECT_TRUE(status.GerarXML());
  EXPECT_NE(status.Gerador.ArquivoFormatoXML.find("versao=\"4.0\"><tpAmb>1</tpAmb><cUF>05</cUF>"), std::string::npos);
}

TEST(RetConsStatServ, ReadsTheAnswerAndRejectsOthers) {
  TRetConsStatServ r;
  // The message uses numeric character references, which the reader must decode: &#231; becomes ç
  // and &#227; becomes ã.
  r.Leitor.Arquivo =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><retConsStatServ versao=\"4.00\" "
      "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic>"
      "<cStat>107</cStat><xMotivo>Servi&#231;o em Opera&#231;&#227;o</xMotivo><cUF>35</cUF>"
      "<dhRecbto>2019-02-27T14:05:10-03:00</dhRecbto><tMed>1</tMed></retConsStatServ>";
  ASSERT_TRUE(r.LerXml());
  EXPECT_EQ(r.versao, "4.00");
  EXPECT_EQ(r.tpAmb, taHomologacao);
  EXPECT_EQ(r.cStat, 107);
  EXPECT_EQ(r.xMotivo, "Serviço em Operação");
  EXPECT_EQ(r.cUF, 35);
  EXPECT_EQ(r.dhRecbto, EncodeDateTime(2019, 2, 27, 14, 5, 10));
  EXPECT_EQ(r.tMed, 1);
  // The answer has no dhRetorno or xObs element, so these stay at zero and empty while the read
  // still succeeds.
  EXPECT_EQ(r.dhRetorno, 0);
  EXPECT_EQ(r.xObs, "");

  // The same reader is reused, so the 107 from the first answer would reveal a field overwritten
  // before the root was checked.
  r.Leitor.Arquivo = "<retConsSitNFe><cStat>999</cStat></retConsSitNFe>";
  EXPECT_FALSE(r.LerXml());
  EXPECT_EQ(r.cStat, 107);  // nothing changed

  // February has no day 30 and the hour is 99, so the date fails. Fields are stored as they are
  // read, which leaves the new status in place despite the false result.
  r.Leitor.Arquivo = "<retConsStatServ><cStat>108</cStat><dhRecbto>2019-02-30T99:99:99</dhRecbto></retConsStatServ>";
  EXPECT_FALSE(r.LerXml());
  EXPECT_EQ(r.cStat, 108);  // read before the bad date
}

}  // namespace
}  // namespace talvora::fiscal
