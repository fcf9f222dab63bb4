/*
 * Checks both sides of the document distribution service: TDistDFeInt writes the request, and
 * TRetDistDFeInt reads the answer. The answers are built in layers: a document constant is
 * compressed, docZip() wraps it in Base64 with its NSU and schema, and respostaDistribuicao() puts
 * the result in an envelope. LerXml() then undoes those layers and fills one docZip item per
 * document, in order. An answer with another root reads as false, while a damaged document inside
 * a proper answer raises an exception.
 */
#include "fiscal/document/dist_dfe.h"

#include <gtest/gtest.h>

#include <string>

#include "fiscal/common/dfe_exception.h"
#include "platform/base64.h"
#include "platform/datetime.h"
#include "tests/fiscal/webdocs/compactar.h"
#include "tests/fiscal/webdocs/xml_check.h"

namespace talvora::fiscal {
namespace {

using teste::kChave;

using teste::kDeclaracao;

// The request carries one of three questions. A given NSU wins over a key, a key wins over ultNSU,
// and with neither the request asks for everything after ultNSU.
TEST(DistDFeInt, OneChoiceOfWhatToAskFor) {
  struct Caso {
    const char* nome;
    const char* ultNSU;
    const char* nsu;
    const char* chave;
    const char* autor;
    const char* esperado;
    bool ok;
  } casos[] = {
      {"from the beginning", "", "", "", "11222333000181", "<distNSU><ultNSU>000000000000000</ultNSU></distNSU>", true},
      {"two digits", "12", "", "", "11222333000181", "<distNSU><ultNSU>000000000000012</ultNSU></distNSU>", true},
      {"fifteen digits", "999999999999999", "", "", "11222333000181",
       "<distNSU><ultNSU>999999999999999</ultNSU></distNSU>", true},
      {"not a number", "abc", "", "", "11222333000181", "<ultNSU>000000000000000</ultNSU>", true},
      {"sequence number before key", "5", "77", kChave, "11222333000181",
       "<consNSU><NSU>000000000000077</NSU></consNSU></distDFeInt>", true},
      {"by key", "", "", kChave, "11222333000181",
       "<consChNFe><chNFe>35190211222333000181650010000000011000045671</chNFe></consChNFe>", true},
      {"key with a wrong check digit", "", "", "35190211222333000181650010000000011000045672", "11222333000181",
       "<chNFe>35190211222333000181650010000000011000045672</chNFe>", false},
      {"person", "", "", "", "1234567890", "<CPF>01234567890</CPF><distNSU>", true},
  };
  // Sequence numbers are padded to 15 digits, so "12" becomes 000000000000012, and text that is no
  // number becomes all zeros. An author of 10 digits is padded to the 11 of a CPF: 1234567890 is
  // written as 01234567890.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TDistDFeInt d;
    d.Versao = "1.01";
    d.tpAmb = taHomologacao;
    d.cUFAutor = 35;
    d.CNPJCPF = c.autor;
    d.ultNSU = c.ultNSU;
    d.NSU = c.nsu;
    d.chNFe = c.chave;
    // The key ending in 2 instead of 1 fails its check digit: the call returns false, but the key
    // is written as given.
    EXPECT_EQ(d.GerarXML(), c.ok);
    const std::string& xml = d.Gerador.ArquivoFormatoXML;
    // In the row with ultNSU, NSU and key all filled, the expected text runs up to </distDFeInt>,
    // which proves that no second question follows.
    EXPECT_NE(xml.find(c.esperado), std::string::npos) << xml;
    EXPECT_TRUE(
        xml.starts_with("<nfeDadosMsg><distDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                        "versao=\"1.01\"><tpAmb>2</tpAmb><cUFAutor>35</cUFAutor>"))
        << xml;
    EXPECT_TRUE(xml.ends_with("</distDFeInt></nfeDadosMsg>"));
    if (c.ok) {
      // The schema describes distDFeInt alone, so the envelope is cut off: 13 characters of
      // <nfeDadosMsg> in front and 14 of </nfeDadosMsg> at the end.
      const std::string pedido = xml.substr(13, xml.size() - 13 - 14);
      EXPECT_EQ(teste::validarComSchema(pedido, "distDFeInt_v1.01.xsd"), "");
    }
  }
}

// The issuer here is a person, so the reader has to fill CNPJCPF from the CPF element.
const std::string kResumo =
    "<resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
    "versao=\"1.01\"><chNFe>35190211222333000181550010000000011000045679"
    "</chNFe><CPF>52998224725</CPF><xNome>Joao da Silva</xNome><IE>110042490114</IE>"
    "<dhEmi>2019-02-27T14:00:00-03:00</dhEmi><tpNF>1</tpNF><vNF>150.50</vNF><digVal>abc=</digVal>"
    "<dhRecbto>2019-02-27T14:05:10-03:00</dhRecbto><nProt>135190000000001</nProt><cSitNFe>1</cSitNFe></resNFe>";

// Has neither a declaration nor a namespace, unlike the summary above as it is sent, so it shows
// what the reader adds by itself.
const std::string kResumoEvento =
    "<resEvento versao=\"1.01\"><cOrgao>35</cOrgao><CNPJ>11222333000181</CNPJ><chNFe>" + std::string(kChave) +
    "</chNFe><dhEvento>2019-02-28T08:00:00-03:00</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
    "<xEvento>Cancelamento</xEvento><dhRecbto>2019-02-28T08:00:05-03:00</dhRecbto><nProt>135190000000099</nProt>"
    "</resEvento>";

// An older processed document: its date is dEmi, and its protocol says cancelled.
const std::string kProcessado =
    "<nfeProc versao=\"3.10\"><NFe><infNFe versao=\"3.10\" Id=\"NFe" + std::string(kChave) +
    "\"><ide><dEmi>2019-02-27</dEmi><tpNF>1</tpNF></ide><emit><CNPJ>11222333000181</CNPJ><xNome>Mercado</xNome>"
    "<IE>110042490114</IE></emit><total><ICMSTot><vNF>42.10</vNF></ICMSTot></total></infNFe></NFe>"
    "<protNFe><infProt><digVal>xyz=</digVal><dhRecbto>2019-02-27T14:05:10-03:00</dhRecbto>"
    "<nProt>135190000000001</nProt><cStat>101</cStat></infProt></protNFe></nfeProc>";

// Holds two infEvento elements and two nProt values, one pair in the event and one in retEvento. A
// reader that searches the whole text without regard to the parent would mix them up.
const std::string kEventoCTe =
    "<procEventoNFe versao=\"1.00\"><evento versao=\"1.00\"><infEvento "
    "Id=\"ID6101303519021122233300018165001000000001100004567101\">"
    "<cOrgao>91</cOrgao><tpAmb>1</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>" +
    std::string(kChave) +
    "</chNFe><dhEvento>2019-03-02T09:00:00-03:00</dhEvento><tpEvento>610600</tpEvento><nSeqEvento>1</nSeqEvento>"
    "<verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>CT-e Autorizado</descEvento>"
    "<CTe><chCTe>35190311222333000181570010000000011000000010</chCTe><modal>02</modal>"
    "<dhEmi>2019-03-02T08:00:00-03:00</dhEmi><nProt>135190000000500</nProt></CTe>"
    "<emit><CNPJ>44555666000100</CNPJ><IE>123</IE><xNome>Transportes</xNome></emit></detEvento></infEvento></evento>"
    "<retEvento versao=\"1.00\"><infEvento Id=\"ID891190000000001\"><tpAmb>1</tpAmb><cStat>135</cStat>"
    "<dhRegEvento>2019-03-02T09:00:01-03:00</dhRegEvento><nProt>891190000000001</nProt></infEvento></retEvento>"
    "</procEventoNFe>";

// The number is offset by 100, so docZip(1, ...) carries NSU="101". The content must be compressed
// by the caller; this helper just adds the Base64 and the element.
std::string docZip(int nsu, const char* schema, const std::string& conteudo) {
  return "<docZip NSU=\"" + std::to_string(100 + nsu) + "\" schema=\"" + schema + "\">" + BytesParaBase64(conteudo) +
         "</docZip>";
}

// An empty docs leaves loteDistDFeInt without children, which is the empty batch of a later test.
std::string respostaDistribuicao(const std::string& docs) {
  return "<retDistDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><tpAmb>2</tpAmb>"
         "<verAplic>1.1.9</verAplic><cStat>138</cStat><xMotivo>Documento localizado</xMotivo>"
         "<dhResp>2019-03-02T10:00:00-03:00</dhResp><ultNSU>000000000000104</ultNSU><maxNSU>000000000000200</maxNSU>"
         "<loteDistDFeInt>" +
         docs + "</loteDistDFeInt></retDistDFeInt>";
}

TEST(RetDistDFeInt, EachKindOfDistributedDocument) {
  TRetDistDFeInt r;
  // Document kinds and compression forms are mixed on purpose of coverage: zlib, gzip and ZIP all
  // appear in one answer, and nothing in the element tells the reader which one was used.
  r.Leitor.Arquivo = respostaDistribuicao(docZip(1, "resNFe_v1.01.xsd", teste::zlibDe(kDeclaracao + kResumo)) +
                                          docZip(2, "resEvento_v1.01.xsd", teste::gzipDe(kResumoEvento)) +
                                          docZip(3, "procNFe_v3.10.xsd", teste::zipDe(kProcessado)) +
                                          docZip(4, "procEventoNFe_v1.00.xsd", teste::zlibDe(kEventoCTe)));
  ASSERT_TRUE(r.LerXml());
  EXPECT_EQ(r.cStat, 138);
  EXPECT_EQ(r.dhResp, EncodeDateTime(2019, 3, 2, 10, 0, 0));
  EXPECT_EQ(r.ultNSU, "000000000000104");
  EXPECT_EQ(r.maxNSU, "000000000000200");
  ASSERT_EQ(r.docZip.Count(), 4);

  const TdocZipCollectionItem& resumo = r.docZip[0];
  EXPECT_EQ(resumo.NSU, "101");
  EXPECT_EQ(resumo.schema, schresNFe);
  // InfZip is the unpacked text as it came, whereas XML is the text with exactly one declaration
  // in front.
  EXPECT_EQ(resumo.InfZip, kDeclaracao + kResumo);
  EXPECT_EQ(resumo.XML, kDeclaracao + kResumo);  // no second declaration
  EXPECT_EQ(resumo.resNFe.CNPJCPF, "52998224725");
  EXPECT_EQ(resumo.resNFe.dhEmi, EncodeDateTime(2019, 2, 27, 14, 0, 0));
  EXPECT_EQ(resumo.resNFe.vNF, Currency(150.5));
  EXPECT_EQ(resumo.resNFe.tpNF, tnSaida);
  EXPECT_EQ(resumo.resNFe.cSitNFe, snAutorizado);
  EXPECT_EQ(resumo.resNFe.nProt, "135190000000001");

  const TdocZipCollectionItem& evento = r.docZip[1];
  EXPECT_EQ(evento.schema, schresEvento);
  // This document came without a declaration, so XML gains one.
  EXPECT_EQ(evento.XML, kDeclaracao + kResumoEvento);
  EXPECT_EQ(evento.resEvento.tpEvento, teCancelamento);
  EXPECT_EQ(evento.resEvento.CNPJCPF, "11222333000181");
  EXPECT_EQ(evento.resEvento.nProt, "135190000000099");
  // An event summary fills resEvento and leaves resNFe of the same item at its defaults, so
  // callers have to look at schema first.
  EXPECT_EQ(evento.resNFe.chNFe, "");

  const TdocZipCollectionItem& documento = r.docZip[2];
  // A full document is reduced to the same resNFe fields as a summary. It has no chNFe element:
  // the key is what remains of the infNFe Id once the NFe prefix is gone.
  EXPECT_EQ(documento.resNFe.chNFe, kChave);
  EXPECT_EQ(documento.resNFe.CNPJCPF, "11222333000181");
  // dEmi holds a date without a time, so the result is midnight of that day.
  EXPECT_EQ(documento.resNFe.dhEmi, EncodeDate(2019, 2, 27));
  EXPECT_EQ(documento.resNFe.vNF, Currency(42.1));
  // The document has no cSitNFe element; the state is derived from cStat 101 in the protocol.
  EXPECT_EQ(documento.resNFe.cSitNFe, snCancelado);
  EXPECT_EQ(documento.resNFe.digVal, "xyz=");

  const TprocEvento& cte = r.docZip[3].procEvento;
  EXPECT_EQ(cte.Id, "ID6101303519021122233300018165001000000001100004567101");
  EXPECT_EQ(cte.cOrgao, 91);
  EXPECT_EQ(cte.detEvento.CTe.chCTe, "35190311222333000181570010000000011000000010");
  EXPECT_EQ(cte.detEvento.CTe.modal, mdAereo);
  EXPECT_EQ(cte.detEvento.emit.xNome, "Transportes");
  EXPECT_EQ(cte.RetinfEvento.cStat, 135);
  // The protocol of the event's registration, not 135190000000500, which belongs to the CTe group.
  EXPECT_EQ(cte.RetinfEvento.nProt, "891190000000001");
}

TEST(RetDistDFeInt, EmptyBatchAndUnrelatedAnswers) {
  TRetDistDFeInt vazio;
  vazio.Leitor.Arquivo = respostaDistribuicao("");
  ASSERT_TRUE(vazio.LerXml());
  EXPECT_EQ(vazio.docZip.Count(), 0);
  TRetDistDFeInt outro;
  outro.Leitor.Arquivo = "<retConsSitNFe/>";
  // A foreign root is an ordinary false, with no exception.
  EXPECT_FALSE(outro.LerXml());
}

TEST(RetDistDFeInt, BrokenOrOversizedContentRaisesAndKeepsWhatCameBefore) {
  const std::string bom = docZip(1, "resNFe_v1.01.xsd", teste::zlibDe(kResumo));
  // 33 MiB of spaces, 34,603,008 bytes, which pack into a small answer.
  const std::string bomba = teste::zlibDe(std::string(33u << 20, ' '));
  struct Caso {
    const char* nome;
    std::string segundo;
  } casos[] = {
      {"cut short", docZip(2, "resNFe_v1.01.xsd", teste::zlibDe(kResumo).substr(0, 25))},
      {"not Base64 of anything", "<docZip NSU=\"102\">%%%%eJz!!</docZip>"},
      {"decompresses past the limit", docZip(2, "resNFe_v1.01.xsd", bomba)},
      {"bad date inside", docZip(2, "resNFe_v1.01.xsd", teste::gzipDe("<resNFe><dhEmi>2019-02-3x</dhEmi></resNFe>"))},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TRetDistDFeInt r;
    r.Leitor.Arquivo = respostaDistribuicao(bom + c.segundo);
    // Damaged compression, bad Base64, excess size and a bad date all have to reach the caller as
    // this one exception type.
    EXPECT_THROW(r.LerXml(), EOrvaDFeException);
    // At least one, not exactly one: the test leaves open whether the failed document has already
    // been added as an item.
    ASSERT_GE(r.docZip.Count(), 1);
    EXPECT_EQ(r.docZip[0].resNFe.nProt, "135190000000001");
  }
}

TEST(RetDistDFeInt, StoredAnswerFile) {
  TRetDistDFeInt r;
  ASSERT_TRUE(r.LerXMLFromFile(TALVORA_TEST_DIR "/fixtures/ret_dist_dfe.xml"));
  ASSERT_EQ(r.docZip.Count(), 2);
  // The NSU is kept as text, so the leading zeros of the file survive.
  EXPECT_EQ(r.docZip[0].NSU, "000000000000101");
  EXPECT_EQ(r.docZip[0].resNFe.xNome, "Mercado");
  EXPECT_EQ(r.docZip[0].resNFe.vNF, Currency(10));
  EXPECT_EQ(r.docZip[1].resEvento.tpEvento, teCancelamento);
  EXPECT_EQ(r.docZip[1].resEvento.nSeqEvento, 1);
}

}  // namespace
}  // namespace talvora::fiscal
