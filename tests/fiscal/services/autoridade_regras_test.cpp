// The test authority refuses what the real ones refuse beyond the schema, so
// a document the program writes that breaks one of those rules fails its test.
#include <gtest/gtest.h>

#include "tests/fiscal/services/autoridade_teste.h"

namespace talvora::fiscal::teste {
namespace {

// One item and one payment of an NFe, as the writer puts them.
std::string nfeDe(const std::string& cEAN, const std::string& cEANTrib, const std::string& detPag) {
  // The arguments are pasted in unescaped, and an empty one gives an empty element, not a missing
  // one, which is what the 883 and 888 cases need. There is no ide or total, so these documents
  // must pass without them. The Id is fixed, and the duplicate test below relies on its key.
  return "<NFe><infNFe Id=\"NFe35260311222333000181650010000000011000000017\" versao=\"4.00\"><det nItem=\"1\"><prod><cProd>7</cProd><cEAN>" + cEAN + "</cEAN><xProd>SUCO</xProd><cEANTrib>" +
         cEANTrib + "</cEANTrib></prod></det><pag><detPag>" + detPag + "</detPag></pag></infNFe></NFe>";
}

TEST(AutoridadeDeTeste, RefusesWhatTheAuthoritiesRulesRefuse) {
  const std::string dinheiro = "<tPag>01</tPag><vPag>10.00</vPag>";
  struct Caso {
    const char* nome;
    std::string nfe;
    // Zero stands for a document that no rule refuses; any other value is the refusal code
    // expected.
    int cStat;
  };
  // Each refused row breaks one rule and leaves the rest in order, so its code can come from that
  // rule alone. For 7891234567895, the first twelve digits weighted 1 and 3 in turn give 36 + 99 =
  // 135, and 5 more reach 140, so the check digit is 5 and the same number ending in 0 is refused.
  // In the card rows, tpIntegra 2 passes without an authorisation code, while tpIntegra 1 without
  // cAut gives 392.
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
    // Adds the row's name to any failure below, since all rows share the same expectations.
    SCOPED_TRACE(caso.nome);
    const RecusaDeRegra recusa = recusaPelasRegras(caso.nfe);
    EXPECT_EQ(recusa.cStat, caso.cStat) << recusa.motivo;
    // A reason must be present exactly when there is a refusal, so neither a silent refusal nor a
    // reason on an accepted document gets through.
    EXPECT_EQ(recusa.motivo.empty(), caso.cStat == 0);
  }
}

// An NFC-e's identification, total and payments, as the writer puts them.
std::string nfceCom(const std::string& cNF, const std::string& nNF, const std::string& vNF, const std::string& pag) {
  // The pag argument is the whole content of its element, so a row can add vTroco after the
  // payments. The Id stays the same whatever cNF is given: its key carries the code 00000001 for
  // number 1, yet the row with 70809010 is accepted, so the rule has to look at the cNF element.
  return "<NFe><infNFe Id=\"NFe35260311222333000181650010000000011000000017\" versao=\"4.00\"><ide><cUF>35</cUF><cNF>" +
         cNF + "</cNF><mod>65</mod><serie>1</serie><nNF>" + nNF + "</nNF></ide><total><ICMSTot><vNF>" + vNF +
         "</vNF></ICMSTot></total><pag>" + pag + "</pag></infNFe></NFe>";
}

TEST(AutoridadeDeTeste, RefusesTheKeysCodeAndPaymentsTheTablesRefuse) {
  // One cash payment of 20.00 serves most rows, which then vary the total or the change around it.
  const std::string vinte = "<detPag><tPag>01</tPag><vPag>20.00</vPag></detPag>";
  struct Caso {
    const char* nome;
    std::string nfe;
    int cStat;
  };
  // The code is compared with the number padded to eight digits, so number 2 clashes with
  // 00000002. Ascending runs are refused even when 9 is followed by 0, as in 90123456, but
  // descending ones pass. For the payments, 20.00 paid on a total of 15.00 needs a change of 5.00:
  // none declared gives 866 and 4.00 gives 869. The last two rows have correct sums, 1020.00 -
  // 20.00 = 1000.00 and one cent more, so they test the limit itself.
  const Caso casos[] = {
      {"a drawn code, paid exactly", nfceCom("70809010", "1", "20.00", vinte), 0},
      {"the code is the number", nfceCom("00000002", "2", "20.00", vinte), 897},
      {"the code is the number (1)", nfceCom("00000001", "1", "20.00", vinte), 897},
      {"eight equal digits", nfceCom("44444444", "1", "20.00", vinte), 897},
      {"zeros", nfceCom("00000000", "1", "20.00", vinte), 897},
      {"an ascending run", nfceCom("12345678", "1", "20.00", vinte), 897},
      {"the run that wraps", nfceCom("90123456", "1", "20.00", vinte), 897},
      {"the run from zero", nfceCom("01234567", "1", "20.00", vinte), 897},
      {"a descending run is no rule's", nfceCom("87654321", "1", "20.00", vinte), 0},
      {"paid less than the total", nfceCom("70809010", "1", "25.00", vinte), 865},
      {"paid more, no change declared", nfceCom("70809010", "1", "15.00", vinte), 866},
      {"the change declared", nfceCom("70809010", "1", "15.00", vinte + "<vTroco>5.00</vTroco>"), 0},
      {"a wrong change", nfceCom("70809010", "1", "15.00", vinte + "<vTroco>4.00</vTroco>"), 869},
      {"change at the limit",
       nfceCom("70809010", "1", "20.00",
               "<detPag><tPag>01</tPag><vPag>1020.00</vPag></detPag><vTroco>1000.00</vTroco>"),
       0},
      {"change over the limit",
       nfceCom("70809010", "1", "20.00",
               "<detPag><tPag>01</tPag><vPag>1020.01</vPag></detPag><vTroco>1000.01</vTroco>"),
       kTrocoAcimaDoLimite},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const RecusaDeRegra recusa = recusaPelasRegras(caso.nfe);
    EXPECT_EQ(recusa.cStat, caso.cStat) << recusa.motivo;
  }
}

// A synchronous batch whose document breaks a rule is processed with the
// document's refusal in its protocol, valid against the answer's schema.
TEST(AutoridadeDeTeste, ASynchronousBatchCarriesTheDocumentsRefusal) {
  Autoridade autoridade;
  // The queued answer is a marker. If the rules did not refuse the document first, this text would
  // come back and the searches below would fail.
  autoridade.fila("/aut", [](const RequisicaoRecebida&) { return std::string("não deve ser usada"); });
  RequisicaoRecebida r;
  r.alvo = "/aut";
  // The envelope is put together as text around a document whose payment of type 99 lacks its
  // description, the case that gives 441 in the table above.
  r.corpo = "<soap12:Envelope><soap12:Body><nfeDadosMsg xmlns=\"" + kNs +
            "/wsdl/NFeAutorizacao4\"><enviNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><idLote>1</idLote>"
            "<indSinc>1</indSinc>" +
            nfeDe("SEM GTIN", "SEM GTIN", "<tPag>99</tPag><vPag>1.00</vPag>") +
            "</enviNFe></nfeDadosMsg></soap12:Body></soap12:Envelope>";
  const RespostaTeste resposta = autoridade.responder(r);
  // Two codes are expected in one answer: 104 for the batch as processed, and 441 for the document
  // inside its protocol.
  EXPECT_NE(resposta.corpo.find("<cStat>104</cStat>"), std::string::npos) << resposta.corpo;
  EXPECT_NE(resposta.corpo.find("<protNFe versao=\"4.00\"><infProt>"), std::string::npos) << resposta.corpo;
  EXPECT_NE(resposta.corpo.find("<cStat>441</cStat>"), std::string::npos) << resposta.corpo;
  // The request itself is no valid batch (no signature, a bare NFe): only the
  // answer's own check matters here.
  for (const std::string& p : autoridade.retirarProblemas())
    EXPECT_EQ(p.find("(resposta)"), std::string::npos) << p;
}

// A number the authority holds under another key (another station's document
// in the same series) is refused 539 naming that key; the same key is not.
TEST(AutoridadeDeTeste, ANumberHeldUnderAnotherKeyIsADuplicate) {
  // The two literals join into one key of 44 digits. It matches the key in nfeDe up to the
  // emission type and differs in the last nine digits, the code and the check digit, so both keys
  // stand for the same number in the same series.
  const std::string outra = "3526031122233300018165001000000001170809010" "5";
  // Both authorities get the same request, so a different answer can come just from the key each
  // one holds. The payment is plain cash and the GTIN fields are in order, which keeps the other
  // rules out of the way.
  const auto lote = [] {
    RequisicaoRecebida r;
    r.alvo = "/aut";
    r.corpo = "<soap12:Envelope><soap12:Body><nfeDadosMsg xmlns=\"" + kNs +
              "/wsdl/NFeAutorizacao4\"><enviNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><idLote>1</idLote>"
              "<indSinc>1</indSinc>" +
              nfeDe("SEM GTIN", "SEM GTIN", "<tPag>01</tPag><vPag>1.00</vPag>") +
              "</enviNFe></nfeDadosMsg></soap12:Body></soap12:Envelope>";
    return r;
  };
  Autoridade autoridade;
  // The key has to be registered before the request is answered, or there would be no number to
  // clash with.
  autoridade.autorizada(outra);
  autoridade.fila("/aut", [](const RequisicaoRecebida&) { return std::string("não deve ser usada"); });
  const std::string recusa = autoridade.responder(lote()).corpo;
  EXPECT_NE(recusa.find("<cStat>539</cStat>"), std::string::npos) << recusa;
  // The answer must name the key already held, not just the code, so that the caller can tell
  // which document took the number.
  EXPECT_NE(recusa.find(outra), std::string::npos) << recusa;

  Autoridade mesma;
  mesma.autorizada("35260311222333000181650010000000011000000017");
  // This time the queued answer is meant to be used. It is built when the request arrives, because
  // the protocol has to repeat the key and the digest of that very request.
  mesma.fila("/aut", [](const RequisicaoRecebida& r) {
    return retEnviNFe(104, protocolo(chaveDoPedido(r), digestDoPedido(r)));
  });
  // Reaching 100 shows that holding the document's own key did not count as a duplicate and that
  // the queue was consulted.
  EXPECT_NE(mesma.responder(lote()).corpo.find("<cStat>100</cStat>"), std::string::npos);
  // The problems noted for both authorities are taken out and dropped: these requests also carry a
  // bare, unsigned NFe, and this test is about the duplicate rule alone.
  autoridade.retirarProblemas();
  mesma.retirarProblemas();
}

}  // namespace
}  // namespace talvora::fiscal::teste
