// Documents addressed to the company, their download and the NFC-e security code.
#include <gtest/gtest.h>

#include <string>

#include "fiscal/document/adm_csc_nfce.h"
#include "fiscal/document/cons_nfe_dest.h"
#include "fiscal/document/download_nfe.h"
#include "platform/base64.h"
#include "platform/datetime.h"
#include "tests/fiscal/webdocs/compactar.h"
#include "tests/fiscal/webdocs/xml_check.h"

namespace talvora::fiscal {
namespace {

using teste::kChave;
using teste::ocorrencias;
using teste::temAlerta;

// The whole text is compared, which also fixes the element order. The CNPJ loses its punctuation,
// the two indicators are written as the codes 2 and 1, and ultNSU, which is never set here, comes
// out as 0.
TEST(ConsNFeDest, RequestFields) {
  TConsNFeDest c;
  c.Versao = "1.01";
  c.tpAmb = taHomologacao;
  c.CNPJ = "11.222.333/0001-81";
  c.indNFe = inSemManifestacaoSemCiencia;
  c.indEmi = ieRaizCNPJDiferente;
  ASSERT_TRUE(c.GerarXML());
  EXPECT_EQ(c.Gerador.ArquivoFormatoXML,
            "<consNFeDest xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><tpAmb>2</tpAmb>"
            "<xServ>CONSULTAR NFE DEST</xServ><CNPJ>11222333000181</CNPJ><indNFe>2</indNFe><indEmi>1</indEmi>"
            "<ultNSU>0</ultNSU></consNFeDest>");
  EXPECT_EQ(teste::validarComSchema(c.Gerador.ArquivoFormatoXML, "consNFeDest_v1.01.xsd"), "");

  // The same object is generated again with a wrong last check digit, 82 instead of 81. The call
  // reports the alert, yet the number is still written, so callers must heed the return value
  // before sending.
  c.CNPJ = "11.222.333/0001-82";
  EXPECT_FALSE(c.GerarXML());
  EXPECT_NE(c.Gerador.ArquivoFormatoXML.find("<CNPJ>11222333000182</CNPJ>"), std::string::npos);
  EXPECT_TRUE(temAlerta(c.Gerador, "Conteúdo inválido"));
}

TEST(DownloadNFe, KeysBetweenOneAndTen) {
  struct Caso {
    const char* nome;
    int chaves;
    const char* alerta;  // nullptr: none
  } casos[] = {
      {"one key", 1, nullptr},
      {"eleven keys", 11, "Máximo 10"},
      {"no key", 0, "Mínimo 1"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TDownloadNFe d;
    d.Versao = "1.00";
    d.CNPJ = "11222333000181";
    // The key is repeated because the number of keys is what counts here.
    for (int i = 0; i < c.chaves; ++i) d.Chaves.Add().chNFe = kChave;
    EXPECT_EQ(d.GerarXML(), c.alerta == nullptr);
    // The limit does not cut the list: with eleven keys all eleven are written and the alert is
    // the sole sign of the excess.
    EXPECT_EQ(ocorrencias(d.Gerador.ArquivoFormatoXML, "<chNFe>"), static_cast<size_t>(c.chaves));
    if (c.alerta) {
      EXPECT_TRUE(temAlerta(d.Gerador, c.alerta));
    } else {
      EXPECT_EQ(teste::validarComSchema(d.Gerador.ArquivoFormatoXML, "downloadNFe_v1.00.xsd"), "");
    }
  }
}

TEST(AdmCSCNFCe, OnlyRevocationCarriesTheCode) {
  TAdmCSCNFCe a;
  a.Versao = "1.00";
  a.raizCNPJ = "11222333";
  a.indOP = ioNovoCSC;
  ASSERT_TRUE(a.GerarXML());
  // Opening a new code sends no dadosCsc group at all, not an empty one.
  EXPECT_EQ(a.Gerador.ArquivoFormatoXML.find("dadosCsc"), std::string::npos);
  a.indOP = ioRevogaCSC;
  // The number is padded to six digits on writing: 1 becomes 000001.
  a.idCsc = 1;
  a.codigoCsc = "ABCDEF0123456789";
  ASSERT_TRUE(a.GerarXML());
  EXPECT_NE(
      a.Gerador.ArquivoFormatoXML.find("<indOp>3</indOp><raizCNPJ>11222333</raizCNPJ><dadosCsc><idCsc>000001</idCsc>"
                                       "<codigoCsc>ABCDEF0123456789</codigoCsc></dadosCsc>"),
      std::string::npos)
      << a.Gerador.ArquivoFormatoXML;
}

TEST(RetConsNFeDest, SummariesOfDocumentsCancellationsAndLetters) {
  TRetConsNFeDest vazio;
  vazio.Leitor.Arquivo = "<retConsNFeDest versao=\"1.01\"><cStat>137</cStat><indCont>0</indCont></retConsNFeDest>";
  ASSERT_TRUE(vazio.LerXml());
  // An answer without any ret element still yields one item, with default values. Count() is thus
  // no proof that a document came; an empty chNFe tells the difference.
  ASSERT_EQ(vazio.ret.Count(), 1);
  EXPECT_EQ(vazio.ret[0].resNFe.chNFe, "");

  TRetConsNFeDest r;
  r.Leitor.Arquivo =
      "<retConsNFeDest versao=\"1.01\"><tpAmb>1</tpAmb><cStat>138</cStat><dhResp>2019-03-01T10:00:00-03:00</dhResp>"
      "<indCont>1</indCont><ultNSU>000000000000120</ultNSU>"
      "<ret><resNFe NSU=\"000000000000118\"><chNFe>35190211222333000181550010000000011000045679</chNFe>"
      "<CPF>52998224725</CPF><xNome>Joao</xNome><dEmi>2019-02-27</dEmi><tpNF>1</tpNF><vNF>150.50</vNF>"
      "<cSitNFe>1</cSitNFe><cSitConf>4</cSitConf></resNFe></ret>"
      "<ret><resCanc NSU=\"000000000000119\"><chNFe>" +
      std::string(kChave) +
      "</chNFe><CNPJ>11222333000181</CNPJ><cSitNFe>3</cSitNFe></resCanc></ret>"
      "<ret><resCCe NSU=\"000000000000120\"><chNFe>" +
      kChave +
      "</chNFe><dhEvento>2019-02-28T08:00:00-03:00</dhEvento><tpEvento>110110</tpEvento><nSeqEvento>2</nSeqEvento>"
      "<xCorrecao>Endereco corrigido</xCorrecao></resCCe></ret></retConsNFeDest>";
  // Each ret element holds a different kind of summary, and the item at the same position has the
  // matching member filled: resNFe for 0, resCanc for 1, resCCe for 2.
  ASSERT_TRUE(r.LerXml());
  EXPECT_EQ(r.indCont, icPossuiMaisDocumentos);
  EXPECT_EQ(r.ultNSU, "000000000000120");
  EXPECT_EQ(r.XML, r.Leitor.Arquivo);
  ASSERT_EQ(r.ret.Count(), 3);
  const auto& resumo = r.ret[0].resNFe;
  // Taken from the NSU attribute of resNFe, not from an element.
  EXPECT_EQ(resumo.NSU, "000000000000118");
  // CPF and CNPJ share one field: this document has a CPF, and the cancellation below fills the
  // field of the same name from a CNPJ.
  EXPECT_EQ(resumo.CNPJCPF, "52998224725");
  EXPECT_EQ(resumo.dEmi, EncodeDate(2019, 2, 27));
  EXPECT_EQ(resumo.tpNF, tnSaida);
  EXPECT_DOUBLE_EQ(resumo.vNF, 150.5);
  EXPECT_EQ(resumo.cSitConf, smdCiencia);
  EXPECT_EQ(r.ret[1].resCanc.CNPJCPF, "11222333000181");
  // The code 3 in cSitNFe stands for cancelled here, where a processed document shows it through
  // the cStat of its protocol.
  EXPECT_EQ(r.ret[1].resCanc.cSitNFe, snCancelado);
  EXPECT_EQ(r.ret[2].resCCe.tpEvento, teCCe);
  EXPECT_EQ(r.ret[2].resCCe.nSeqEvento, 2);
  EXPECT_EQ(r.ret[2].resCCe.xCorrecao, "Endereco corrigido");
}

TEST(RetAdmCSCNFCe, CodesReturned) {
  TRetAdmCSCNFCe vazio;
  vazio.Leitor.Arquivo =
      "<retAdmCscNFCe versao=\"1.00\"><tpAmb>2</tpAmb><indOp>1</indOp><cStat>150</cStat>"
      "</retAdmCscNFCe>";
  ASSERT_TRUE(vazio.LerXml());
  // As with the ret list, a missing dadosCsc group gives one default item, and idCsc 0 marks it as
  // empty.
  ASSERT_EQ(vazio.dadosCsc.Count(), 1);
  EXPECT_EQ(vazio.dadosCsc[0].idCsc, 0);

  TRetAdmCSCNFCe dois;
  dois.Leitor.Arquivo =
      "<retAdmCscNFCe versao=\"1.00\"><indOp>2</indOp><cStat>151</cStat>"
      "<dadosCsc><idCsc>000001</idCsc><codigoCsc>AAAA</codigoCsc></dadosCsc>"
      "<dadosCsc><idCsc>000002</idCsc><codigoCsc>BBBB</codigoCsc></dadosCsc></retAdmCscNFCe>";
  ASSERT_TRUE(dois.LerXml());
  EXPECT_EQ(dois.indOP, ioNovoCSC);
  ASSERT_EQ(dois.dadosCsc.Count(), 2);
  // Read as a number, so 000002 becomes 2; the padding is put back when a request is written.
  EXPECT_EQ(dois.dadosCsc[1].idCsc, 2);
  EXPECT_EQ(dois.dadosCsc[1].codigoCsc, "BBBB");
}

using teste::kDeclaracao;
// The NFe declares its own namespace and has no XML declaration. Tests add kDeclaracao where they
// need one, to see whether the reader drops it.
const std::string kNFe = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" Id=\"NFe" +
                         std::string(kChave) + "\"><ide><dhEmi>2019-02-27T14:00:00-03:00</dhEmi></ide></infNFe></NFe>";
const std::string kProt = "<protNFe versao=\"4.00\"><infProt><nProt>135190000000001</nProt></infProt></protNFe>";

// The answer has two cStat values, 139 for the whole and 140 for the single document, so a test
// can tell which level was read.
std::string respostaDownload(const std::string& retNFe) {
  return "<retDownloadNFe versao=\"1.00\"><tpAmb>2</tpAmb><cStat>139</cStat>"
         "<dhResp>2019-03-01T10:00:00-03:00</dhResp><retNFe><chNFe>" +
         std::string(kChave) + "</chNFe><cStat>140</cStat>" + retNFe + "</retNFe></retDownloadNFe>";
}

TEST(RetDownloadNFe, PlainZippedAndZippedWithProtocol) {
  const std::string processado = "<nfeProc versao=\"4.00\">" + kNFe + kProt + "</nfeProc>";

  TRetDownloadNFe simples;
  // The document sits in the answer unpacked, with an XML declaration in the middle of the text.
  // The reader has to take off both that declaration and the procNFe wrapper, and what remains is
  // the nfeProc element.
  simples.Leitor.Arquivo = respostaDownload("<procNFe versao=\"4.00\">" + kDeclaracao + processado + "</procNFe>");
  ASSERT_TRUE(simples.LerXml());
  ASSERT_EQ(simples.retNFe.Count(), 1);
  EXPECT_EQ(simples.retNFe[0].procNFe, processado);
  EXPECT_EQ(simples.retNFe[0].dhEmi, EncodeDateTime(2019, 2, 27, 14, 0, 0));
  EXPECT_EQ(simples.retNFe[0].cStat, 140);

  TRetDownloadNFe zip;
  zip.Leitor.Arquivo =
      respostaDownload("<procNFeZip>" + BytesParaBase64(teste::gzipDe(kDeclaracao + processado)) + "</procNFeZip>");
  ASSERT_TRUE(zip.LerXml());
  // NFeZip keeps the unpacked text with its declaration, while procNFe is the same document
  // without it.
  EXPECT_EQ(zip.retNFe[0].NFeZip, kDeclaracao + processado);
  EXPECT_EQ(zip.retNFe[0].procNFe, processado);

  TRetDownloadNFe grupo;
  // Here the document and its protocol are compressed separately, and neither has an nfeProc
  // around it.
  grupo.Leitor.Arquivo =
      respostaDownload("<procNFeGrupoZip><NFeZip>" + BytesParaBase64(teste::zlibDe(kNFe)) + "</NFeZip><protNFeZip>" +
                       BytesParaBase64(teste::zlibDe(kProt)) + "</protNFeZip></procNFeGrupoZip>");
  ASSERT_TRUE(grupo.LerXml());
  EXPECT_EQ(grupo.retNFe[0].ProtNFeZip, kProt);
  // The reader builds the nfeProc wrapper itself, with version and namespace, and joins the two
  // parts in the order NFe, then protocol.
  EXPECT_EQ(grupo.retNFe[0].procNFe,
            "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + kNFe + kProt + "</nfeProc>");
}

TEST(RetDownloadNFe, UnreadableDocumentsReadAsFalse) {
  std::string antigo = kNFe;
  // The length 40 is that of the replaced element: 7 for the opening tag, 25 for the date and 8
  // for the closing tag. If kNFe changes its date, the search text has to change with it, or
  // replace() throws.
  antigo.replace(antigo.find("<dhEmi>2019-02-27T14:00:00-03:00</dhEmi>"), 40, "<dEmi>2019-02-27</dEmi>");
  const char* nomes[] = {"older layout without dhEmi", "compressed content cut short", "no root"};
  const std::string textos[] = {
      respostaDownload("<procNFe>" + antigo + "</procNFe>"),
      respostaDownload("<procNFeZip>eJzLSM3JyQcA</procNFeZip>"),  // zlib of "hello", cut short
      "<retConsNFeDest/>",
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(nomes[i]);
    TRetDownloadNFe r;
    r.Leitor.Arquivo = textos[i];
    // LerXml() of this class turns a reading failure into false, even for content cut short, where
    // TRetDistDFeInt raises an exception. A caller of both has to handle both ways.
    EXPECT_FALSE(r.LerXml());
  }
}

}  // namespace
}  // namespace talvora::fiscal
