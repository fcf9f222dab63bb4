// Service addresses split into their parts, and elements cut out of SOAP answers
// the way the services read them.
#include "fiscal/services/soap_texto.h"

#include <gtest/gtest.h>

namespace talvora::fiscal {
namespace {

struct CasoUrl {
  const char* url;
  const char* protocolo;
  const char* host;
  const char* porta;
  const char* caminho;
};

TEST(DecomporEnderecoUrl, PartesEPortasPadrao) {
  const CasoUrl casos[] = {
      {"https://nfe.sefaz.rs.gov.br/ws/NfeAutorizacao4.asmx", "https", "nfe.sefaz.rs.gov.br", "443",
       "/ws/NfeAutorizacao4.asmx"},
      {"HTTPS://h:8443/a?wsdl", "HTTPS", "h", "8443", "/a?wsdl"},
      {"http://h", "http", "h", "80", "/"},
      {"http://h?x=1#frag", "http", "h", "80", "/?x=1"},
      {"https://usuario:senha@h/p", "https", "h", "443", "/p"},
      {"https://[::1]:9443/p", "https", "[::1]", "9443", "/p"},
      {"h:81/p", "http", "h", "81", "/p"},
  };
  for (const auto& c : casos) {
    const TEnderecoUrl r = DecomporEnderecoUrl(c.url);
    EXPECT_EQ(r.Protocolo, c.protocolo) << c.url;
    EXPECT_EQ(r.Host, c.host) << c.url;
    EXPECT_EQ(r.Porta, c.porta) << c.url;
    EXPECT_EQ(r.Caminho, c.caminho) << c.url;
  }
}

TEST(PrimeiraTagPreenchida, OrdemDaListaCaixaPrefixoEVazios) {
  const std::string resposta =
      "<soap:Envelope><soap:Body>"
      "<nfeResultMsg xmlns=\"x\"> \r\n </nfeResultMsg>"
      "<NS2:NFEAUTORIZACAOLOTERESULT a=\"1>2\"><retEnviNFe>lote</retEnviNFe></NS2:NFEAUTORIZACAOLOTERESULT>"
      "<nfeAutorizacaoResult/>"
      "</soap:Body></soap:Envelope>";
  // Empty, self-closing and missing elements are passed over; the prefixed form counts.
  EXPECT_EQ(PrimeiraTagPreenchida({"nfeResultMsg", "nfeAutorizacaoResult", "naoExiste", "nfeAutorizacaoLoteResult"},
                                  resposta),
            "<retEnviNFe>lote</retEnviNFe>");
  EXPECT_EQ(PrimeiraTagPreenchida({"nfeResultMsg"}, resposta), "");
  // A name that only starts like another is another element.
  EXPECT_EQ(PrimeiraTagPreenchida({"nfe"}, "<nfeX>a</nfeX><nfe>b</nfe>"), "b");
  // An element that never closes gives nothing.
  EXPECT_EQ(PrimeiraTagPreenchida({"a"}, "<a>sem fim"), "");
}

TEST(ConteudoDaTagSoap, NomeExatoConteudoComoEsta) {
  const std::string r = "<soap:Envelope><soap:Body xmlns:a=\"b\"> <x>1</x> </soap:Body></soap:Envelope>";
  EXPECT_EQ(ConteudoDaTagSoap(r, "soap:Body"), " <x>1</x> ");
  EXPECT_EQ(ConteudoDaTagSoap(r, "soap:body"), "");
  EXPECT_EQ(ConteudoDaTagSoap(r, "Body"), "");
  EXPECT_EQ(ConteudoDaTagSoap("<nfeProc versao=\"4.00\"><NFe/></nfeProc >", "nfeProc"), "<NFe/>");
}

}  // namespace
}  // namespace talvora::fiscal
