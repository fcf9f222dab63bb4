/*
 * Exercises TProcNFe, which joins a signed NFe and its protNFe into one nfeProc text. The document
 * arrives as text in XML_NFe or as a file through PathNFe; the protocol arrives as text, as
 * separate fields, or out of a batch receipt or status answer file. Each test fills some of these
 * inputs, calls GerarXML, then looks at the output text, XML_prot or the alert list. Successful
 * results are in several cases also handed to the xmllint command, so that program must be
 * installed where the tests run.
 */
#include "fiscal/document/proc_nfe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fiscal/document/leitor.h"
#include "platform/datetime.h"
#include "tests/support/temp_dir.h"

namespace talvora::fiscal {
namespace {

using Alertas = std::vector<std::string>;

// Has to be the key inside the fixture document: FromFields sets no key and expects chNFe to end
// up with this value, and the batch test finds its protocol by it.
const char* const kChaveProtocolo = "35190211222333000181650010000000011000045671";

// Reads the fixture again on each call, so a test may alter its copy. The path is joined at
// compile time, which needs TALVORA_TEST_DIR to be a string literal.
std::string documento() { return CarregarTextoDeArquivo(TALVORA_TEST_DIR "/fixtures/nfce_assinada.xml"); }

// Builds a protNFe whose Id is "ID" followed by numero. Nothing is escaped, so arguments must
// already be valid XML text; an empty chave gives an empty chNFe element.
std::string protocolo(const std::string& chave, const std::string& numero) {
  return "<protNFe versao=\"4.00\"><infProt Id=\"ID" + numero +
         "\"><tpAmb>2</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic><chNFe>" + chave +
         "</chNFe><dhRecbto>2019-02-27T14:05:10-03:00</dhRecbto><nProt>" + numero +
         "</nProt><digVal>q83KAXwhB4DIUbeI4zcfkUPKzHs=</digVal><cStat>100</cStat>"
         "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>";
}

// xmllint's verdict on a text, offline: "" when it passes, its messages otherwise.
std::string xmllint(const std::string& xml, bool comSchema) {
  // Stays in scope until pclose has returned, so the file is there while xmllint reads it.
  testing::TempDir dir;
  const std::string arquivo = dir.write("doc.xml", xml).string();
  std::string comando = "xmllint --noout --nonet ";
  if (comSchema) comando += "--schema " TALVORA_SCHEMA_DIR "/procNFe_v4.00.xsd ";
  // popen hands back standard output only, and xmllint reports on standard error, hence the
  // redirection. The quotes keep a path with spaces as one argument.
  comando += "'" + arquivo + "' 2>&1";
  std::string saida;
  FILE* p = popen(comando.c_str(), "r");
  if (!p) return "xmllint did not start";
  char buf[512];
  while (fgets(buf, sizeof buf, p)) saida += buf;
  const int status = pclose(p);
  // The exit status decides, not the text: with --schema xmllint prints a line even for a document
  // that validates, so saida can be filled on success.
  return status == 0 ? "" : saida;
}

// Counts overlapping matches too, because the search resumes one character after the last hit:
// "aa" occurs twice in "aaa".
size_t ocorrencias(const std::string& texto, const std::string& parte) {
  size_t n = 0;
  for (size_t p = texto.find(parte); p != std::string::npos; p = texto.find(parte, p + 1)) ++n;
  return n;
}

TEST(ProcNFe, FromDocumentAndProtocolTexts) {
  TProcNFe p;
  p.Versao = "4.00";
  p.XML_NFe = documento();
  p.XML_prot = protocolo(kChaveProtocolo, "135190000000001");
  ASSERT_TRUE(p.GerarXML());
  const std::string& xml = p.Gerador.ArquivoFormatoXML;
  // With position 0, rfind can match only at the very start, so this is a prefix check that gives
  // 0 or npos.
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                      "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe xmlns=",
                      0),
            0u);
  // XML allows a declaration only at the start, so one left in front of the inner NFe would make
  // the whole text ill-formed.
  EXPECT_EQ(ocorrencias(xml, "<?xml"), 1u);
  // The protocol text must follow the document directly and unchanged.
  EXPECT_NE(xml.find("</NFe>" + p.XML_prot + "</nfeProc>"), std::string::npos);
  EXPECT_EQ(xmllint(xml, true), "");
}

TEST(ProcNFe, FromFields) {
  testing::TempDir dir;
  struct Caso {
    const char* nome;
    const char* versao;
    // The second row's number already starts with ID, and the Id attribute must not become
    // IDID135190000000001.
    const char* nProt;
    const char* id;
    // The third row's text ends in "<", the start of the closing tag, which proves that layout
    // 2.00 writes no offset after the seconds.
    const char* recebimento;
  } casos[] = {
      {"fifteen digits", "4.00", "135190000000001", "ID135190000000001", "2019-02-27T14:05:10-03:00"},
      {"number that holds ID", "4.00", "ID135190000000001", "ID135190000000001", "2019-02-27T14:05:10-03:00"},
      {"layout before offsets", "2.00", "135190000000001", "ID135190000000001", "2019-02-27T14:05:10<"},
  };
  for (const Caso& c : casos) {
    TProcNFe p;
    p.PathNFe = dir.write("nfe.xml", documento()).string();
    p.Versao = c.versao;
    p.nProt = c.nProt;
    p.tpAmb = taHomologacao;
    p.verAplic = "SP_NFCE_PL_009_V400";
    p.dhRecbto = EncodeDateTime(2019, 2, 27, 14, 5, 10);
    p.digVal = "q83KAXwhB4DIUbeI4zcfkUPKzHs=";
    p.cStat = 100;
    p.xMotivo = "Autorizado o uso da NF-e";
    ASSERT_TRUE(p.GerarXML()) << c.nome;
    // chNFe was never set above, so the value can only come from the document at PathNFe.
    EXPECT_EQ(p.chNFe, kChaveProtocolo) << c.nome;
    EXPECT_NE(p.XML_prot.find(std::string("<infProt Id=\"") + c.id + "\"><tpAmb>2</tpAmb>"), std::string::npos)
        << c.nome << ": " << p.XML_prot;
    EXPECT_NE(p.XML_prot.find(std::string("<dhRecbto>") + c.recebimento), std::string::npos) << c.nome;
    // The schema is the one for layout 4.00, which rules out the third row, and the second has
    // letters in its protocol number. Only the first row is validated.
    if (std::string(c.versao) == "4.00" && std::string(c.nProt).find("ID") == std::string::npos) {
      EXPECT_EQ(xmllint(p.Gerador.ArquivoFormatoXML, true), "") << c.nome;
    }
  }
}

// A document stored by the services is UTF-8 without a mark: its accents must
// reach nfeProc byte for byte, or the signature inside no longer matches.
TEST(ProcNFe, StoredUtf8DocumentKeepsItsBytes) {
  testing::TempDir dir;
  std::string nfe = documento();
  const std::string natOp = "<natOp>VENDA</natOp>";
  // The fixture must contain this exact natOp element: otherwise find gives npos and replace
  // throws std::out_of_range.
  nfe.replace(nfe.find(natOp), natOp.size(), "<natOp>DEVOLUÇÃO É</natOp>");
  TProcNFe p;
  p.Versao = "4.00";
  p.PathNFe = dir.write("nfe.xml", nfe).string();
  p.nProt = "135190000000001";
  ASSERT_TRUE(p.GerarXML());
  // Cuts out the element from its opening tag through its closing tag; the 6 is the length of
  // "</NFe>".
  const std::string elementoNFe = nfe.substr(nfe.find("<NFe xmlns"), nfe.find("</NFe>") + 6 - nfe.find("<NFe xmlns"));
  EXPECT_NE(p.Gerador.ArquivoFormatoXML.find(elementoNFe), std::string::npos);
}

TEST(ProcNFe, ProtocolFieldsAreEscaped) {
  testing::TempDir dir;
  TProcNFe p;
  p.PathNFe = dir.write("nfe.xml", documento()).string();
  // Written unescaped, the quote would end the versao attribute and start a second one named x.
  p.Versao = "4.00\" x=\"1";
  p.nProt = "1&2";
  p.verAplic = "SP<1>";
  p.xMotivo = "Rejeição: \"uso\" & <outro>";
  ASSERT_TRUE(p.GerarXML());
  // Only well-formedness is asked for, since these values could not satisfy the schema.
  EXPECT_EQ(xmllint(p.Gerador.ArquivoFormatoXML, false), "");
  TLeitor l;
  l.Arquivo = p.Gerador.ArquivoFormatoXML;
  // Selects the infProt group that the two reads below work on, so it must come first. They expect
  // the original characters back, with Id made of "ID" and the number "1&2".
  l.rExtrai(1, "infProt");
  EXPECT_EQ(l.rCampo(tcStr, "xMotivo").toString(), "Rejeição: \"uso\" & <outro>");
  EXPECT_EQ(l.rAtributo("Id=").toString(), "ID1&2");
}

TEST(ProcNFe, FromBatchReceiptAnswer) {
  testing::TempDir dir;
  // The other document's protocol stands first in the answer, so taking the first one found would
  // fail; the choice has to go by key.
  const std::string outra = "35190211222333000181650010000000021000045670";
  const std::string resposta = "<retConsReciNFe versao=\"4.00\"><cStat>104</cStat>" +
                               protocolo(outra, "135190000000002") + protocolo(kChaveProtocolo, "135190000000001") +
                               "</retConsReciNFe>";
  TProcNFe p;
  p.Versao = "4.00";
  p.PathNFe = dir.write("nfe.xml", documento()).string();
  p.PathRetConsReciNFe = dir.write("recibo.xml", resposta).string();
  p.nProt = "999";  // a number from before must not pick another document's protocol
  ASSERT_TRUE(p.GerarXML()) << (p.Gerador.ListaDeAlertas.empty() ? "" : p.Gerador.ListaDeAlertas[0]);
  EXPECT_EQ(p.nProt, "135190000000001");
  EXPECT_EQ(p.XML_prot, protocolo(kChaveProtocolo, "135190000000001"));
  EXPECT_EQ(xmllint(p.Gerador.ArquivoFormatoXML, true), "");
}

TEST(ProcNFe, BatchReceiptWithoutTheDocument) {
  testing::TempDir dir;
  const std::string resposta = "<retConsReciNFe>" + protocolo("1", "2") + protocolo("3", "4") + "</retConsReciNFe>";
  TProcNFe p;
  p.Gerador.Opcoes.FormatoAlerta = "%ID%/%TAG% %MSG%";
  // Stands for the result of a previous run: a failed call must empty it, so that a caller cannot
  // take it for the new document.
  p.Gerador.ArquivoFormatoXML = "earlier output";
  p.PathNFe = dir.write("nfe.xml", documento()).string();
  p.PathRetConsReciNFe = dir.write("recibo.xml", resposta).string();
  EXPECT_FALSE(p.GerarXML());
  // Two protocols with foreign keys give the alert twice, while an answer holding no protocol
  // gives it once in NothingBuiltIsAFailure.
  EXPECT_EQ(p.Gerador.ListaDeAlertas,
            (Alertas{"XR01/PROTOCOLO/NFe Nenhum valor informado", "XR01/PROTOCOLO/NFe Nenhum valor informado"}));
  EXPECT_EQ(p.Gerador.ArquivoFormatoXML, "");
}

TEST(ProcNFe, MissingDocumentFileIsNotForgotten) {
  testing::TempDir dir;
  TProcNFe p;
  p.Gerador.Opcoes.FormatoAlerta = "%ID%/%TAG% %MSG%";
  p.PathNFe = (dir / "nao_existe.xml").string();
  // The protocol's key is empty, so it would equal the key of a document that was not read. The
  // call must still fail, and report the document rather than the protocol.
  p.PathRetConsReciNFe = dir.write("recibo.xml", protocolo("", "135190000000001")).string();
  EXPECT_FALSE(p.GerarXML());
  EXPECT_EQ(p.Gerador.ListaDeAlertas,
            (Alertas{"XR04/NFE Arquivo não encontrado", "XR01/ID/NFE Nenhum valor informado"}));
  EXPECT_EQ(p.Gerador.ArquivoFormatoXML, "");
}

TEST(ProcNFe, FromStatusAnswer) {
  testing::TempDir dir;
  const std::string comum =
      "<tpAmb>2</tpAmb><verAplic>SP_NFE_PL_009_V4</verAplic><chNFe>" + std::string(kChaveProtocolo) + "</chNFe>";
  // tpAmb, verAplic and the status stand outside protNFe here, so the rebuilt infProt has to
  // gather them from the answer's upper level.
  const std::string autorizada = "<retConsSitNFe versao=\"4.00\">" + comum +
                                 "<cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo>"
                                 "<protNFe versao=\"4.00\"><infProt><dhRecbto>2019-02-27T14:05:10-03:00</dhRecbto>"
                                 "<nProt>135190000000001</nProt><digVal>q83KAXwhB4DIUbeI4zcfkUPKzHs=</digVal>"
                                 "</infProt></protNFe></retConsSitNFe>";
  // Holds two dates and two numbers. For status 101 the protocol must take those of retCancNFe, 28
  // February and 135190000000009, and digVal stays empty because the answer has none.
  const std::string cancelada = "<retConsSitNFe versao=\"4.00\">" + comum +
                                "<cStat>101</cStat><xMotivo>Cancelamento de NF-e homologado</xMotivo>"
                                "<protNFe><infProt><dhRecbto>2019-02-27T14:05:10-03:00</dhRecbto>"
                                "<nProt>135190000000001</nProt></infProt></protNFe>"
                                "<retCancNFe><infCanc><dhRecbto>2019-02-28T09:00:00-03:00</dhRecbto>"
                                "<nProt>135190000000009</nProt></infCanc></retCancNFe></retConsSitNFe>";
  struct Caso {
    const char* nome;
    std::string resposta;
    const char* trecho;
  } casos[] = {
      {"authorised", autorizada,
       "<infProt Id=\"ID135190000000001\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL_009_V4</verAplic>"},
      {"cancelled", cancelada,
       "<dhRecbto>2019-02-28T09:00:00-03:00</dhRecbto><nProt>135190000000009</nProt><digVal></digVal>"
       "<cStat>101</cStat>"},
  };
  for (const Caso& c : casos) {
    TProcNFe p;
    p.Versao = "4.00";
    p.PathNFe = dir.write("nfe.xml", documento()).string();
    p.PathRetConsSitNFe = dir.write("sit.xml", c.resposta).string();
    ASSERT_TRUE(p.GerarXML()) << c.nome;
    EXPECT_NE(p.XML_prot.find(c.trecho), std::string::npos) << c.nome << ": " << p.XML_prot;
  }
}

TEST(ProcNFe, NothingBuiltIsAFailure) {
  testing::TempDir dir;
  const std::string recibo = "<retConsReciNFe>" + protocolo(kChaveProtocolo, "1") + "</retConsReciNFe>";
  struct Caso {
    const char* nome;
    // nfe and prot are given as texts, recibo and situacao as file contents; an empty one of the
    // latter two leaves its path unset.
    std::string nfe, prot, recibo, situacao;
    const char* alerta;
  } casos[] = {
      {"protocol text alone", "", protocolo(kChaveProtocolo, "1"), "", "", "XR01/NFE Nenhum valor informado"},
      {"document text alone", documento(), "", "", "", "XR01/PROTOCOLO/NFe Nenhum valor informado"},
      {"both answer files", "", "", recibo, "<cStat>100</cStat>",
       "XR06/RECIBO/SITUAÇÃO Informe apenas um arquivo de retorno"},
      {"batch answer without protocols", "", "", "<retConsReciNFe><cStat>105</cStat></retConsReciNFe>", "",
       "XR01/PROTOCOLO/NFe Nenhum valor informado"},
      {"status answer without a protocol", "", "", "", "<retConsSitNFe><cStat>217</cStat></retConsSitNFe>",
       "XR01/PROTOCOLO/NFe Nenhum valor informado"},
  };
  for (const Caso& c : casos) {
    TProcNFe p;
    p.Gerador.Opcoes.FormatoAlerta = "%ID%/%TAG% %MSG%";
    p.Gerador.ArquivoFormatoXML = "earlier output";
    p.XML_NFe = c.nfe;
    p.XML_prot = c.prot;
    // Set in every row, yet the first row still reports the document missing: once the protocol is
    // given as text, the file does not stand in for XML_NFe.
    p.PathNFe = dir.write("nfe.xml", documento()).string();
    if (!c.recibo.empty()) p.PathRetConsReciNFe = dir.write("recibo.xml", c.recibo).string();
    if (!c.situacao.empty()) p.PathRetConsSitNFe = dir.write("sit.xml", c.situacao).string();
    EXPECT_FALSE(p.GerarXML()) << c.nome;
    // Compares the whole list, so each row must raise exactly one alert.
    EXPECT_EQ(p.Gerador.ListaDeAlertas, Alertas{c.alerta}) << c.nome;
    EXPECT_EQ(p.Gerador.ArquivoFormatoXML, "") << c.nome;
  }
}

TEST(ProcNFe, NoAnswerAndNothingKnown) {
  testing::TempDir dir;
  TProcNFe p;
  p.Gerador.Opcoes.FormatoAlerta = "%ID%/%TAG% %MSG%";
  // An NFe with no content offers no key, and no answer path or protocol field is set either, so
  // both lacks are reported, the key first.
  p.PathNFe = dir.write("nfe.xml", "<NFe xmlns=\"x\"></NFe>").string();
  EXPECT_FALSE(p.GerarXML());
  EXPECT_EQ(p.Gerador.ListaDeAlertas,
            (Alertas{"XR01/ID/NFE Nenhum valor informado", "XR06/RECIBO/SITUAÇÃO Arquivo não encontrado"}));
}

}  // namespace
}  // namespace talvora::fiscal
