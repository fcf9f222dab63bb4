// The test authority refuses what the real ones refuse beyond the schema, so
// a document the program writes that breaks one of those rules fails its test.
#include <gtest/gtest.h>

#include "tests/fiscal/services/autoridade_teste.h"

namespace talvora::fiscal::teste {
namespace {

// One item and one payment of an NFe, as the writer puts them.
std::string nfeDe(const std::string& cEAN, const std::string& cEANTrib, const std::string& detPag) {
  return "<NFe><infNFe Id=\"NFe35260311222333000181650010000000011000000017\" versao=\"4.00\"><det nItem=\"1\"><prod><cProd>7</cProd><cEAN>" + cEAN + "</cEAN><xProd>SUCO</xProd><cEANTrib>" +
         cEANTrib + "</cEANTrib></prod></det><pag><detPag>" + detPag + "</detPag></pag></infNFe></NFe>";
}

TEST(AutoridadeDeTeste, RefusesWhatTheAuthoritiesRulesRefuse) {
  const std::string dinheiro = "<tPag>01</tPag><vPag>10.00</vPag>";
  struct Caso {
    const char* nome;
    std::string nfe;
    int cStat;
  };
  const Caso casos[] = {
      {"no GTIN, cash", nfeDe("SEM GTIN", "SEM GTIN", dinheiro), 0},
      {"a GTIN-13 and a GTIN-8 with their check digits", nfeDe("7891234567895", "96385074", dinheiro), 0},
      {"an empty cEAN", nfeDe("", "SEM GTIN", dinheiro), 883},
      {"an empty cEANTrib", nfeDe("SEM GTIN", "", dinheiro), 888},
      {"a cEAN with a wrong check digit", nfeDe("7891234567890", "SEM GTIN", dinheiro), 611},
      {"a cEANTrib with a wrong check digit", nfeDe("SEM GTIN", "7891234567890", dinheiro), 612},
      {"a 99 with its description", nfeDe("SEM GTIN", "SEM GTIN", "<tPag>99</tPag><xPag>Vale</xPag><vPag>1.00</vPag>"),
       0},
      {"a 99 without description", nfeDe("SEM GTIN", "SEM GTIN", "<tPag>99</tPag><vPag>1.00</vPag>"), 441},
      {"a credit card without its group", nfeDe("SEM GTIN", "SEM GTIN", "<tPag>03</tPag><vPag>1.00</vPag>"), 391},
      {"a debit card without its group", nfeDe("SEM GTIN", "SEM GTIN", "<tPag>04</tPag><vPag>1.00</vPag>"), 391},
      {"a dynamic PIX without its group", nfeDe("SEM GTIN", "SEM GTIN", "<tPag>17</tPag><vPag>1.00</vPag>"), 391},
      {"a card not integrated",
       nfeDe("SEM GTIN", "SEM GTIN", "<tPag>03</tPag><vPag>1.00</vPag><card><tpIntegra>2</tpIntegra></card>"), 0},
      {"an integrated card without its code",
       nfeDe("SEM GTIN", "SEM GTIN",
             "<tPag>03</tPag><vPag>1.00</vPag><card><tpIntegra>1</tpIntegra><tBand>01</tBand></card>"),
       392},
      {"an acquirer CNPJ with wrong check digits",
       nfeDe("SEM GTIN", "SEM GTIN",
             "<tPag>04</tPag><vPag>1.00</vPag><card><tpIntegra>1</tpIntegra><CNPJ>34568830116657</CNPJ>"
             "<tBand>02</tBand><cAut>A1</cAut></card>"),
       437},
      {"an integrated card in order",
       nfeDe("SEM GTIN", "SEM GTIN",
             "<tPag>04</tPag><vPag>1.00</vPag><card><tpIntegra>1</tpIntegra><CNPJ>11222333000181</CNPJ>"
             "<tBand>27</tBand><cAut>A1</cAut></card>"),
       0},
      {"a brand outside the table",
       nfeDe("SEM GTIN", "SEM GTIN",
             "<tPag>03</tPag><vPag>1.00</vPag><card><tpIntegra>1</tpIntegra><tBand>28</tBand><cAut>A1</cAut></card>"),
       kBandeiraDesconhecida},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const RecusaDeRegra recusa = recusaPelasRegras(caso.nfe);
    EXPECT_EQ(recusa.cStat, caso.cStat) << recusa.motivo;
    EXPECT_EQ(recusa.motivo.empty(), caso.cStat == 0);
  }
}

// A synchronous batch whose document breaks a rule is processed with the
// document's refusal in its protocol, valid against the answer's schema.
TEST(AutoridadeDeTeste, ASynchronousBatchCarriesTheDocumentsRefusal) {
  Autoridade autoridade;
  autoridade.fila("/aut", [](const RequisicaoRecebida&) { return std::string("não deve ser usada"); });
  RequisicaoRecebida r;
  r.alvo = "/aut";
  r.corpo = "<soap12:Envelope><soap12:Body><nfeDadosMsg xmlns=\"" + kNs +
            "/wsdl/NFeAutorizacao4\"><enviNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><idLote>1</idLote>"
            "<indSinc>1</indSinc>" +
            nfeDe("SEM GTIN", "SEM GTIN", "<tPag>99</tPag><vPag>1.00</vPag>") +
            "</enviNFe></nfeDadosMsg></soap12:Body></soap12:Envelope>";
  const RespostaTeste resposta = autoridade.responder(r);
  EXPECT_NE(resposta.corpo.find("<cStat>104</cStat>"), std::string::npos) << resposta.corpo;
  EXPECT_NE(resposta.corpo.find("<protNFe versao=\"4.00\"><infProt>"), std::string::npos) << resposta.corpo;
  EXPECT_NE(resposta.corpo.find("<cStat>441</cStat>"), std::string::npos) << resposta.corpo;
  // The request itself is no valid batch (no signature, a bare NFe): only the
  // answer's own check matters here.
  for (const std::string& p : autoridade.retirarProblemas())
    EXPECT_EQ(p.find("(resposta)"), std::string::npos) << p;
}

}  // namespace
}  // namespace talvora::fiscal::teste
