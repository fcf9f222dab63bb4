/*
 * Checks the number-voiding request and its answer through their XML text: the request is written
 * and compared with exact expected text, and the answer is read both alone and wrapped together
 * with its request. In a request built by hand, GerarXML fills the ID and the generator's text, so
 * it has to run before either is compared. Each request starts from the same valid sample, and the
 * failing cases change one field of it.
 */
#include "fiscal/document/inut_nfe.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/datetime.h"
#include "tests/fiscal/webdocs/pedidos_exemplo.h"
#include "tests/fiscal/webdocs/xml_check.h"

namespace talvora::fiscal {
namespace {

using teste::preencher;
using teste::temAlerta;

TEST(InutNFe, RequestHasItsIdAndPassesTheSchema) {
  TinutNFe i;
  preencher(i);
  ASSERT_TRUE(i.GerarXML()) << i.Gerador.ListaDeAlertas[0];
  // The ID joins fixed-width parts: "ID", state 35, year 18 (from 2018), CNPJ 11222333000181
  // without punctuation, model 65, series 001, then 000000010 and 000000020. That is
  // 2+2+2+14+2+3+9+9 = 43 characters.
  EXPECT_EQ(i.ID, "ID35181122233300018165001000000010000000020");
  EXPECT_EQ(i.ID.size(), 43u);
  EXPECT_EQ(i.Gerador.ArquivoFormatoXML,
            "<inutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infInut Id=\"" + i.ID +
                "\"><tpAmb>2</tpAmb><xServ>INUTILIZAR</xServ><cUF>35</cUF><ano>18</ano><CNPJ>11222333000181</CNPJ>"
                "<mod>65</mod><serie>1</serie><nNFIni>10</nNFIni><nNFFin>20</nNFFin>"
                "<xJust>Numeracao pulada por falha do sistema</xJust></infInut></inutNFe>");
  EXPECT_EQ(i.ObterNomeArquivo(), i.ID.substr(2) + "-ped-inu.xml");

  // A second writing keeps the year at two digits.
  EXPECT_EQ(i.ano, 18);
  // The exact text above holds no signature, so these fields are filled before the schema check.
  // AAAA is well-formed base64, which is enough because xmllint checks structure and not
  // cryptography.
  i.signature.URI = i.ID;
  i.signature.DigestValue = i.signature.SignatureValue = i.signature.X509Certificate = "AAAA";
  ASSERT_TRUE(i.GerarXML());
  EXPECT_NE(i.Gerador.ArquivoFormatoXML.find("<ano>18</ano>"), std::string::npos);
  EXPECT_EQ(teste::validarComSchema(i.Gerador.ArquivoFormatoXML, "inutNFe_v4.00.xsd"), "");
}

TEST(InutNFe, BadValuesRaiseTheirAlertsAndAreWrittenAllTheSame) {
  struct Caso {
    const char* nome;
    void (*mudar)(TinutNFe&);
    // A null first entry means GerarXML must return true; each non-null entry must be found inside
    // some alert.
    const char* alertas[2];
    const char* escrito;
  } casos[] = {
      {"range backwards",
       [](TinutNFe& i) { i.nNFFin = 5; },
       {"O numero final não pode ser menor que o inicial", nullptr},
       "<nNFIni>10</nNFIni><nNFFin>5</nNFFin>"},
      {"CPF-length number",
       [](TinutNFe& i) { i.CNPJ = "52998224725"; },
       {"ID de inutilização inválido", "Tamanho menor que o mínimo permitido"},
       "<CNPJ>52998224725</CNPJ>"},
      {"unknown state", [](TinutNFe& i) { i.cUF = 99; }, {"Conteúdo inválido", nullptr}, "<cUF>99</cUF>"},
      {"short justification",
       [](TinutNFe& i) { i.xJust = "Falha"; },
       {"Tamanho menor que o mínimo permitido", nullptr},
       "<xJust>Falha</xJust>"},
      {"ampersand escaped once",
       [](TinutNFe& i) { i.xJust = "Falha de rede & energia eletrica"; },
       {nullptr, nullptr},
       "<xJust>Falha de rede &amp; energia eletrica</xJust>"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TinutNFe i;
    preencher(i);
    c.mudar(i);
    EXPECT_EQ(i.GerarXML(), c.alertas[0] == nullptr);
    for (const char* a : c.alertas) {
      if (a) {
        EXPECT_TRUE(temAlerta(i.Gerador, a)) << a;
      }
    }
    EXPECT_NE(i.Gerador.ArquivoFormatoXML.find(c.escrito), std::string::npos) << i.Gerador.ArquivoFormatoXML;
  }
  // An 11-digit number goes into the ID without padding to 14, so the length drops to 43 - 14 + 11
  // = 40.
  TinutNFe cpf;
  preencher(cpf);
  cpf.CNPJ = "52998224725";
  cpf.GerarXML();
  EXPECT_EQ(cpf.ID.size(), 40u);
}

const char* const kResposta =
    "<retInutNFe versao=\"4.00\"><infInut Id=\"ID135180000000001\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009</verAplic>"
    "<cStat>102</cStat><xMotivo>Inutilizacao de numero homologado</xMotivo><cUF>35</cUF><ano>18</ano>"
    "<CNPJ>11222333000181</CNPJ><mod>65</mod><serie>1</serie><nNFIni>10</nNFIni><nNFFin>20</nNFFin>"
    "<dhRecbto>2018-05-02T10:11:12-03:00</dhRecbto><nProt>135180000000001</nProt></infInut></retInutNFe>";

TEST(RetInutNFe, BareAnswerAndProcessedVoiding) {
  TRetInutNFe r;
  r.Leitor.Arquivo = kResposta;
  ASSERT_TRUE(r.LerXml());
  EXPECT_EQ(r.cStat, 102);
  EXPECT_EQ(r.Modelo, 65);
  EXPECT_EQ(r.nNFFin, 20);
  EXPECT_EQ(r.dhRecbto, EncodeDateTime(2018, 5, 2, 10, 11, 12));
  EXPECT_EQ(r.nProt, "135180000000001");
  EXPECT_EQ(r.xJust, "");

  TinutNFe pedido;
  preencher(pedido);
  pedido.GerarXML();
  // Both halves hold an infInut with its own Id. The Id and justification are expected from the
  // request, the status and protocol from the answer, which has no xJust.
  const std::string processado =
      "<procInutNFe versao=\"4.00\">" + pedido.Gerador.ArquivoFormatoXML + kResposta + "</procInutNFe>";
  TRetInutNFe p;
  p.Leitor.Arquivo = processado;
  ASSERT_TRUE(p.LerXml());
  EXPECT_EQ(p.Id, pedido.ID);
  EXPECT_EQ(p.xJust, "Numeracao pulada por falha do sistema");
  EXPECT_EQ(p.cStat, 102);
  EXPECT_EQ(p.nProt, "135180000000001");

  // Loading the same wrapped text into a request restores its own fields and also fills the nested
  // RetInutNFe from the answer half.
  TinutNFe carregado;
  ASSERT_TRUE(carregado.LerXMLFromString(processado));
  EXPECT_EQ(carregado.ID, pedido.ID);
  EXPECT_EQ(carregado.Versao, "4.00");
  EXPECT_EQ(carregado.nNFIni, 10);
  EXPECT_EQ(carregado.RetInutNFe.nProt, "135180000000001");

  // Another answer's root, an answer cut off inside its date and an empty text must each end in
  // false.
  for (const char* outro : {"<retConsStatServ/>", "<retInutNFe><dhRecbto>2018-99", ""}) {
    TRetInutNFe x;
    x.Leitor.Arquivo = outro;
    EXPECT_FALSE(x.LerXml()) << outro;
  }
}

}  // namespace
}  // namespace talvora::fiscal
