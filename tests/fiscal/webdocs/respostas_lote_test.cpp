// The answers about batches and documents: batch receipt, registry, old
// cancellation, protocol consultation and batch submission.
#include <gtest/gtest.h>

#include <string>

#include "fiscal/document/leitor.h"
#include "fiscal/document/ret_canc_nfe.h"
#include "fiscal/document/ret_cons_cad.h"
#include "fiscal/document/ret_cons_reci_nfe.h"
#include "fiscal/document/ret_cons_sit_nfe.h"
#include "fiscal/document/ret_env_nfe.h"
#include "platform/datetime.h"
#include "platform/text.h"

namespace talvora::fiscal {
namespace {

// TALVORA_TEST_DIR has to be a string literal: it is joined to "/fixtures/" at compile time,
// before `nome` is added.
std::string fixture(const std::string& nome) { return CarregarTextoDeArquivo(TALVORA_TEST_DIR "/fixtures/" + nome); }

TEST(RetConsReciNFe, ProcessedBatchGivesOneProtocolPerDocument) {
  TRetConsReciNFe r;
  r.Leitor.Arquivo = fixture("ret_cons_reci_nfe.xml");
  ASSERT_TRUE(r.LerXML());
  EXPECT_EQ(r.versao, "4.00");
  EXPECT_EQ(r.nRec, "351000012345678");
  EXPECT_EQ(r.cStat, 104);
  EXPECT_EQ(r.cMsg, 7);
  EXPECT_EQ(r.xMsg, "Mensagem da SEFAZ");
  ASSERT_EQ(r.ProtNFe.Count(), 3);
  // This reference is used only before the second LerXML, which adds items to the same collection.
  const TProtNFeCollectionItem& a = r.ProtNFe[0];
  EXPECT_EQ(a.cStat, 100);
  EXPECT_EQ(a.nProt, "135190000000001");
  EXPECT_EQ(a.dhRecbto, EncodeDateTime(2019, 2, 27, 14, 5, 10));
  EXPECT_EQ(a.digVal, "q83KAXwhB4DIUbeI4zcfkUPKzHs=");
  // Each item keeps its protocol as the whole XML element, from opening to closing tag, beside the
  // parsed fields.
  for (const TProtNFeCollectionItem& p : r.ProtNFe) {
    EXPECT_TRUE(p.XMLprotNFe.starts_with("<protNFe versao=\"4.00\">")) << p.XMLprotNFe;
    EXPECT_TRUE(p.XMLprotNFe.ends_with("</protNFe>")) << p.XMLprotNFe;
  }
  EXPECT_EQ(r.ProtNFe[1].cStat, 539);
  // A refused document still gets its item in the collection, but with no protocol number.
  EXPECT_EQ(r.ProtNFe[1].nProt, "");
  EXPECT_EQ(r.ProtNFe[2].cStat, 110);

  // A second read appends.
  ASSERT_TRUE(r.LerXML());
  // Three items from each read make 6, so a caller that reads again with the same object must
  // expect the earlier protocols to remain.
  EXPECT_EQ(r.ProtNFe.Count(), 6);

  // Only the batch status changes from 104 to 105; the protocols checked above have 100, 539 and
  // 110, so the replacement leaves them alone. They are still in the text, yet none may be
  // collected.
  TRetConsReciNFe emProcessamento;
  emProcessamento.Leitor.Arquivo =
      replaceAll(fixture("ret_cons_reci_nfe.xml"), "<cStat>104</cStat>", "<cStat>105</cStat>");
  ASSERT_TRUE(emProcessamento.LerXML());
  EXPECT_EQ(emProcessamento.ProtNFe.Count(), 0);
}

TEST(RetConsCad, RegistryAnswer) {
  // Left open on purpose: each use adds its own registrations and the closing tags. The CNPJ has
  // 13 digits, which the reader must fill with a leading zero to 14.
  const std::string cabecalho =
      "<retConsCad versao=\"2.00\"><infCons><verAplic>SP-CAD</verAplic><cStat>111</cStat>"
      "<xMotivo>Consulta cadastro com uma ocorrencia</xMotivo><UF>SP</UF><CNPJ>1222333000181</CNPJ>"
      "<dhCons>2019-02-27T14:00:00-03:00</dhCons><cUF>35</cUF>";
  TRetConsCad semCadastro;
  semCadastro.Leitor.Arquivo = cabecalho + "</infCons></retConsCad>";
  ASSERT_TRUE(semCadastro.LerXML());
  EXPECT_EQ(semCadastro.versao, "2.00");
  EXPECT_EQ(semCadastro.CNPJ, "01222333000181");
  EXPECT_EQ(semCadastro.cStat, 111);
  EXPECT_EQ(semCadastro.dhCons, EncodeDateTime(2019, 2, 27, 14, 0, 0));
  // An answer without any infCad still yields one blank item, so a count of 1 does not prove that
  // a registration was found.
  ASSERT_EQ(semCadastro.InfCad.Count(), 1);
  EXPECT_EQ(semCadastro.InfCad[0].xNome, "");

  TRetConsCad dois;
  // The text holds three CNPJ values: one in the header and one in each registration. The outer
  // field is overwritten as reading goes on and ends with that of the second registration, while
  // each item keeps its own.
  dois.Leitor.Arquivo = cabecalho +
                        "<infCad><IE>110042490114</IE><CNPJ>11222333000181</CNPJ><UF>SP</UF><cSit>1</cSit>"
                        "<xNome>Mercado Talvora</xNome><CNAE>4711302</CNAE><dIniAtiv>2010-05-03</dIniAtiv>"
                        "<ender><xLgr>Rua A</xLgr><nro>10</nro><cMun>3550308</cMun><xMun>Sao Paulo</xMun>"
                        "<CEP>1001000</CEP></ender></infCad>"
                        "<infCad><IE>110042490115</IE><CNPJ>44555666000100</CNPJ><UF>SP</UF><cSit>0</cSit>"
                        "</infCad></infCons></retConsCad>";
  ASSERT_TRUE(dois.LerXML());
  ASSERT_EQ(dois.InfCad.Count(), 2);
  EXPECT_EQ(dois.CNPJ, "44555666000100");  // the last one read
  const TInfCadCollectionItem& c = dois.InfCad[0];
  EXPECT_EQ(c.CNPJ, "11222333000181");
  EXPECT_EQ(c.xNome, "Mercado Talvora");
  EXPECT_EQ(c.CNAE, 4711302);
  EXPECT_EQ(c.dIniAtiv, EncodeDate(2010, 5, 3));
  // The address elements are nested in ender, but their values land directly on the item. The
  // postal code is a number, so leading zeros are not kept.
  EXPECT_EQ(c.cMun, 3550308);
  EXPECT_EQ(c.CEP, 1001000);
  EXPECT_EQ(dois.InfCad[1].IE, "110042490115");

  TRetConsCad outro;
  outro.Leitor.Arquivo = "<retConsSitNFe/>";
  EXPECT_FALSE(outro.LerXML());
}

TEST(RetCancNFe, KeyAndProtocolOnlyForAnAcceptedCancellation) {
  const std::string canc =
      "<retCancNFe versao=\"2.00\"><infCanc><tpAmb>2</tpAmb><cStat>101</cStat><cUF>35</cUF>"
      "<chNFe>35190211222333000181650010000000011000045671</chNFe><dhRecbto>2019-02-28T10:00:00-03:00</dhRecbto>"
      "<nProt>135190000000050</nProt></infCanc></retCancNFe>";
  TRetCancNFe r;
  r.Leitor.Arquivo = canc;
  ASSERT_TRUE(r.LerXml());
  EXPECT_EQ(r.chNFE, "35190211222333000181650010000000011000045671");
  EXPECT_EQ(r.nProt, "135190000000050");
  EXPECT_EQ(r.dhRecbto, EncodeDateTime(2019, 2, 28, 10, 0, 0));

  // The same text with status 220 instead of 101. The key and protocol are still present but must
  // stay empty, and LerXml still returns true: the result says that the answer was read, not that
  // the cancellation was accepted.
  TRetCancNFe rejeitado;
  rejeitado.Leitor.Arquivo = replaceAll(canc, "<cStat>101</cStat>", "<cStat>220</cStat>");
  ASSERT_TRUE(rejeitado.LerXml());
  EXPECT_EQ(rejeitado.cStat, 220);
  EXPECT_EQ(rejeitado.chNFE, "");
  EXPECT_EQ(rejeitado.nProt, "");
}

TEST(RetConsSitNFe, CancelledDocumentWithProtocolCancellationAndEvents) {
  TRetConsSitNFe r;
  r.Leitor.Arquivo = fixture("ret_cons_sit_nfe.xml");
  ASSERT_TRUE(r.LerXml());
  EXPECT_EQ(r.cStat, 101);
  EXPECT_EQ(r.chNfe, "35190211222333000181650010000000011000045671");
  EXPECT_EQ(r.dhRecbto, EncodeDateTime(2019, 3, 1, 9, 0, 0));
  // The protocol keeps its own status, 100, apart from the 101 of the whole answer, so the
  // original authorisation remains readable after a cancellation.
  EXPECT_EQ(r.protNFe.cStat, 100);
  EXPECT_EQ(r.protNFe.nProt, "135190000000001");
  EXPECT_TRUE(r.XMLprotNFe.starts_with("<protNFe") && r.XMLprotNFe.ends_with("</protNFe>"));
  EXPECT_EQ(r.retCancNFe.cStat, 101);
  EXPECT_EQ(r.retCancNFe.nProt, "135190000000050");
  ASSERT_EQ(r.procEventoNFe.Count(), 2);
  // The event appears at two levels: InfEvento holds the event itself and retEvento the
  // authority's reply, with its own protocol number. The reference is used only before the second
  // read, which rebuilds the collection.
  const TRetEventoNFe& cancelamento = r.procEventoNFe[0].RetEventoNFe;
  EXPECT_EQ(cancelamento.InfEvento.tpEvento, teCancelamento);
  ASSERT_EQ(cancelamento.retEvento.Count(), 1);
  EXPECT_EQ(cancelamento.retEvento[0].RetInfEvento.nProt, "135190000000099");
  EXPECT_TRUE(cancelamento.XML.starts_with("<procEventoNFe"));
  EXPECT_EQ(r.procEventoNFe[1].RetEventoNFe.InfEvento.detEvento.xCorrecao, "Endereco corrigido");

  // A second read rebuilds the events instead of appending.
  ASSERT_TRUE(r.LerXml());
  EXPECT_EQ(r.procEventoNFe.Count(), 2);
}

TEST(RetConsSitNFe, StatusDecidesWhatIsRead) {
  // The %s and %m marks are not printf formats; replaceAll fills them in for each case.
  const std::string prot =
      "<protNFe versao=\"4.00\"><infProt><cStat>%s</cStat><xMotivo>%m</xMotivo><nProt>135190000000001</nProt>"
      "</infProt></protNFe>";
  struct Caso {
    const char* nome;
    const char* cStat;
    const char* cStatProt;
    // For "1a04" the expected status is 104, so the letter is dropped before the status decides
    // whether the protocol is read.
    int esperadoProt;  // -1: protocol untouched
    int esperadoCStat;
  } casos[] = {
      {"synchronous batch authorised", "104", "100", 100, 104},
      {"synchronous batch rejected", "104", "539", 539, 104},
      {"status outside the list", "217", "100", -1, 217},
      {"status with letters", "1a04", "100", 100, 104},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TRetConsSitNFe r;
    // Values that the text does not contain are set before reading. A protocol status still at -1
    // shows that the protocol was skipped, while the 55 must turn into 0 because the cancellation
    // is reset even when the answer has none.
    r.protNFe.cStat = -1;
    r.retCancNFe.cStat = 55;
    r.Leitor.Arquivo = std::string("<retConsSitNFe versao=\"4.00\"><cStat>") + c.cStat + "</cStat>" +
                       replaceAll(replaceAll(prot, "%s", c.cStatProt), "%m", "motivo") + "</retConsSitNFe>";
    ASSERT_TRUE(r.LerXml());
    EXPECT_EQ(r.cStat, c.esperadoCStat);
    EXPECT_EQ(r.protNFe.cStat, c.esperadoProt);
    // The raw protocol text must be empty exactly when the parsed protocol was left untouched.
    EXPECT_EQ(r.XMLprotNFe.empty(), c.esperadoProt == -1);
    EXPECT_EQ(r.retCancNFe.cStat, 0);
    EXPECT_EQ(r.procEventoNFe.Count(), 0);
  }

  // The malformed date makes the read fail, but the status comes before it and is already stored.
  TRetConsSitNFe ruim;
  ruim.Leitor.Arquivo = "<retConsSitNFe><cStat>100</cStat><dhRecbto>2019-02-3xT1</dhRecbto></retConsSitNFe>";
  EXPECT_FALSE(ruim.LerXml());
  EXPECT_EQ(ruim.cStat, 100);
  TRetConsSitNFe outro;
  // A preset status shows that an answer with another root is refused before any field is written:
  // the 103 in the text must not replace the 7.
  outro.cStat = 7;
  outro.Leitor.Arquivo = "<retEnviNFe><cStat>103</cStat></retEnviNFe>";
  EXPECT_FALSE(outro.LerXml());
  EXPECT_EQ(outro.cStat, 7);
}

TEST(RetEnvNFe, ReceiptOrRefusal) {
  TretEnvNFe recebido;
  // The receipt time stands outside infRec in the XML, yet the reader stores it in infRec beside
  // the receipt number and the average time.
  recebido.Leitor.Arquivo =
      "<retEnviNFe versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>103</cStat>"
      "<xMotivo>Lote recebido com sucesso</xMotivo><cUF>35</cUF><dhRecbto>2019-02-27T14:05:08-03:00</dhRecbto>"
      "<infRec><nRec>351000012345678</nRec><tMed>1</tMed></infRec></retEnviNFe>";
  ASSERT_TRUE(recebido.LerXml());
  EXPECT_EQ(recebido.cStat, 103);
  EXPECT_EQ(recebido.infRec.nRec, "351000012345678");
  EXPECT_EQ(recebido.infRec.dhRecbto, EncodeDateTime(2019, 2, 27, 14, 5, 8));
  EXPECT_EQ(recebido.infRec.tMed, 1);

  TretEnvNFe recusado;
  recusado.Leitor.Arquivo =
      "<retEnviNFe versao=\"4.00\"><cStat>225</cStat><xMotivo>Rejeicao: Falha no Schema XML</xMotivo></retEnviNFe>";
  // A refusal is still a successful read; the caller has to look at cStat, and the receipt number
  // stays empty because there is no infRec.
  ASSERT_TRUE(recusado.LerXml());
  EXPECT_EQ(recusado.cStat, 225);
  EXPECT_EQ(recusado.infRec.nRec, "");
  // The text breaks off inside the opening tag, so the root cannot be recognised and the read must
  // return false.
  recusado.Leitor.Arquivo = "<retEnviN";
  EXPECT_FALSE(recusado.LerXml());
}

}  // namespace
}  // namespace talvora::fiscal
