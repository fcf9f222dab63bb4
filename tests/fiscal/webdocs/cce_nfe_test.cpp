/*
 * Checks how TCCeNFe turns a batch of correction letters into request XML. The helper carta() adds
 * one complete letter to the batch and returns a reference to it, so a test changes a field or two
 * and then calls GerarXML(). That call puts the text in Gerador.ArquivoFormatoXML, stores the
 * built id in the event and returns false when it raised alerts, with the text written all the
 * same. The tests therefore look at the return value, the alerts, the id and the text together.
 */
#include "fiscal/document/cce_nfe.h"

#include <gtest/gtest.h>

#include <string>

#include "fiscal/document/evento_nfe.h"
#include "platform/datetime.h"
#include "platform/text.h"
#include "tests/fiscal/webdocs/xml_check.h"

namespace talvora::fiscal {
namespace {

using teste::kChave;
using teste::temAlerta;

// The reference points into c.Evento, so it must not outlive c; edits made through it are what
// GerarXML() later reads.
cce::TInfEvento& carta(TCCeNFe& c) {
  cce::TInfEvento& ev = c.Evento.Add().InfEvento;
  ev.cOrgao = 35;
  ev.tpAmb = taHomologacao;
  ev.CNPJ = "11222333000181";
  ev.chNFe = kChave;
  ev.dhEvento = EncodeDateTime(2019, 3, 1, 8, 0, 0);
  ev.tpEvento = 110110;
  ev.nSeqEvento = 1;
  ev.versaoEvento = "1.00";
  ev.detEvento.descEvento = "Carta de Correcao";
  ev.detEvento.xCorrecao = "Endereco do destinatario corrigido";
  ev.detEvento.SetxCondUso("");
  return ev;
}

TEST(CCeNFe, IdsAlertsAndTheStandardConditions) {
  teste::FusoFixo fuso;
  struct Caso {
    const char* nome;
    const char* chave;
    int nSeq;
    const char* autor;
    const char* idTermina;
    size_t tamanhoId;
    bool ok;
  } casos[] = {
      {"first letter", kChave, 1, "11222333000181", "567101", 54, true},
      {"tenth letter", kChave, 10, "11222333000181", "567110", 54, true},
      {"author of 13 digits", kChave, 1, "1122233300018", "01", 54, true},
      {"key of 43 digits", "3519021122233300018165001000000001100004567", 1, "11222333000181", "456701", 53, false},
  };
  // An id is "ID", the six digits of the type, the key and a two-digit sequence: 2 + 6 + 44 + 2 =
  // 54 characters. Sequence 10 after a key ending in 5671 ends the id in 567110. A 43-digit key
  // gives 53 characters and both alerts.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TCCeNFe cce;
    cce.Versao = "1.00";
    cce::TInfEvento& ev = carta(cce);
    ev.chNFe = c.chave;
    ev.nSeqEvento = c.nSeq;
    ev.CNPJ = c.autor;
    EXPECT_EQ(cce.GerarXML(), c.ok);
    EXPECT_TRUE(ev.id.starts_with("ID110110"));
    EXPECT_TRUE(ev.id.ends_with(c.idTermina)) << ev.id;
    EXPECT_EQ(ev.id.size(), c.tamanhoId);
    EXPECT_EQ(temAlerta(cce.Gerador, "ID de carta de correção inválido"), !c.ok);
    EXPECT_EQ(temAlerta(cce.Gerador, "Chave de NFe inválida"), !c.ok);
    const std::string& xml = cce.Gerador.ArquivoFormatoXML;
    EXPECT_NE(xml.find(std::string("<xCondUso>") + kCondicaoUsoCCe + "</xCondUso>"), std::string::npos);
    // Thirteen digits make no CNPJ, so the element is left out, yet GerarXML() still returns true.
    if (std::string(c.autor).size() == 13) {
      EXPECT_EQ(xml.find("<CNPJ>"), std::string::npos);
    }
  }
}

TEST(CCeNFe, WrittenBatchPassesTheSchema) {
  teste::FusoFixo fuso;
  TCCeNFe cce;
  cce.idLote = 3;
  cce.Versao = "1.00";
  carta(cce);
  // Same key and type as the first letter, so the two ids differ in the sequence at their end, 01
  // against 02.
  carta(cce).nSeqEvento = 2;
  ASSERT_TRUE(cce.GerarXML());
  const std::string& xml = cce.Gerador.ArquivoFormatoXML;
  EXPECT_NE(xml.find("<dhEvento>2019-03-01T08:00:00-03:00</dhEvento><tpEvento>110110</tpEvento>"), std::string::npos);
  EXPECT_NE(cce.Evento[0].InfEvento.id, cce.Evento[1].InfEvento.id);
  // The letter carries no signature of its own: that is all the schema may miss.
  const std::string veredito = teste::validarComSchema(xml, "envCCe_v1.00.xsd");
  for (const std::string& linha : split(veredito, '\n')) {
    if (linha.find("validity error") != std::string::npos) {
      EXPECT_NE(linha.find("Expected is ( {http://www.w3.org/2000/09/xmldsig#}Signature )"), std::string::npos)
          << linha;
    }
  }
}

TEST(CCeNFe, UnsetConditionsAndShortCorrectionAreAlerts) {
  TCCeNFe vazio;
  vazio.Versao = "1.00";
  // A batch without letters raises no failure, and the idLote nobody set is written as 0.
  EXPECT_TRUE(vazio.GerarXML());
  EXPECT_EQ(vazio.Gerador.ArquivoFormatoXML,
            "<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>0</idLote></envEvento>");

  TCCeNFe cce;
  cce.Versao = "1.00";
  cce::TInfEvento& ev = cce.Evento.Add().InfEvento;
  ev.chNFe = kChave;
  ev.cOrgao = 35;
  ev.CNPJ = "11222333000181";
  ev.detEvento.descEvento = "Carta de Correcao";
  // Five characters are below the minimum length, and SetxCondUso() is not called here: one
  // GerarXML() call has to report both problems.
  ev.detEvento.xCorrecao = "Curta";
  EXPECT_FALSE(cce.GerarXML());
  EXPECT_NE(cce.Gerador.ArquivoFormatoXML.find("<xCondUso/>"), std::string::npos);
  EXPECT_TRUE(temAlerta(cce.Gerador, "xCondUso"));
  EXPECT_TRUE(temAlerta(cce.Gerador, "Tamanho menor que o mínimo permitido"));
}

}  // namespace
}  // namespace talvora::fiscal
