// Documents written by the writer, read back and written again, come out the
// same: whatever the writer puts in the XML, the reader takes back into the tree.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fiscal/document/nfe_reader.h"
#include "tests/fiscal/document/nfe_teste.h"
#include "tests/support/temp_dir.h"

namespace talvora::fiscal {
namespace {

using teste::escrever;

// A sale to a company in another state, with everything the header may hold.
void nfeInterestadual(TNFe& nfe) {
  // Every later builder for an NF-e starts from this one, directly or through another, so a value
  // set here also reaches the tax office, export, 3.10 and 2.00 cases unless they override it. The
  // minimal NFC-e must be filled first, because the lines below replace some of its values, such
  // as the model.
  teste::preencherNFCeMinima(nfe);
  TIde& ide = nfe.Ide;
  ide.modelo = 55;
  ide.tpImp = tiRetrato;
  ide.idDest = doInterestadual;
  ide.indFinal = cfNao;
  ide.indPres = pcTeleatendimento;
  ide.tpAmb = taHomologacao;
  ide.tpEmis = teSVCAN;
  ide.dSaiEnt = EncodeDateTime(2019, 2, 28, 8, 30, 0);
  ide.dhCont = EncodeDateTime(2019, 2, 27, 13, 0, 0);
  ide.xJust = "SEFAZ FORA DO AR DESDE AS 13 HORAS";
  // Each entry fills a different kind of reference, so one document takes the reader through all
  // the branches used here. The entries are added one by one because each holds its own kind.
  ide.NFref.Add().refNFe = "35190111222333000181550010000001001123456781";
  ide.NFref.Add().RefNF = {35, "1901", "11222333000181", 1, 2, 4567};
  ide.NFref.Add().RefNFP = {35, "1812", "12345678909", "ISENTO", "04", 1, 88};
  ide.NFref.Add().refCTe = "35190111222333000181570010000001001123456780";
  ide.NFref.Add().RefECF = {ECFModRef2D, "1", "4321"};
  nfe.Emit.CRT = crtRegimeNormal;
  nfe.Emit.IE = "111.222.333.444";
  nfe.Emit.IM = "12345";
  nfe.Emit.CNAE = "4639701";
  TDest& dest = nfe.Dest;
  dest.CNPJCPF = "99888777000166";
  dest.indIEDest = inContribuinte;
  dest.IE = "1234567890";
  dest.ISUF = "123456789";
  dest.Email = "compras@example.com";
  TenderDest& ender = dest.EnderDest;
  ender.xLgr = "RUA XV DE NOVEMBRO";
  ender.nro = "1500";
  ender.xCpl = "LOJA 2";
  ender.xBairro = "CENTRO";
  ender.cMun = 4106902;
  ender.xMun = "CURITIBA";
  ender.UF = "PR";
  ender.CEP = 80020310;
  ender.fone = "41 3333-5555";
  // The cast picks the TLocal part of the object, so the braces can list that type's fields in
  // their declared order. The empty fourth value is the complement; the delivery place below fills
  // it with FUNDOS, so both forms are covered.
  static_cast<TLocal&>(nfe.Retirada) = {"11222333000181", "AV DO ESTADO", "500",       "",
                                        "CAMBUCI",        3550308,        "SAO PAULO", "SP"};
  static_cast<TLocal&>(nfe.Entrega) = {"12345678909", "RUA DAS PALMEIRAS", "12", "FUNDOS", "BATEL",
                                       4106902,       "CURITIBA",          "PR"};
  // One value has 14 digits and the other 11. The test looks for the second inside a CPF element,
  // so the element's name has to follow from the value.
  nfe.autXML.Add().CNPJCPF = "55666777000188";
  nfe.autXML.Add().CNPJCPF = "98765432100";
}

// A document issued by the tax office for a taxpayer.
void nfeAvulsa(TNFe& nfe) {
  nfeInterestadual(nfe);
  nfe.Ide.procEmi = peAvulsaFisco;
  // The values follow the declared order of the fields, so a field inserted in that type shifts
  // them. The 12.5 must come out with two decimals, as the 12.50 that the test searches for.
  nfe.Avulsa = {
      "00394460005887", "SECRETARIA DA FAZENDA", "123",          "JOSE AGENTE",    "1132221111",           "SP",
      "DAR-1",          EncodeDate(2019, 2, 26), Currency(12.5), "POSTO FISCAL 1", EncodeDate(2019, 2, 26)};
}

// A buyer from abroad.
void nfeExportacao(TNFe& nfe) {
  nfeInterestadual(nfe);
  nfe.Ide.idDest = doExterior;
  // The foreign id replaces the tax number inherited from the interstate sale, and the state
  // registration goes too. Without the clearing, the buyer would carry both identities.
  nfe.Dest.CNPJCPF.clear();
  nfe.Dest.idEstrangeiro = "AR20123456789";
  nfe.Dest.indIEDest = inNaoContribuinte;
  nfe.Dest.IE.clear();
  nfe.Dest.EnderDest.cPais = 639;
  nfe.Dest.EnderDest.xPais = "ARGENTINA";
}

// The same sale in the layouts before 4.00.
void nfeVersao310(TNFe& nfe) {
  nfeInterestadual(nfe);
  // The version is set after the interstate builder has run and decides the layout being written:
  // the test expects versao="3.10" and, from ipPrazo, an indPag of 1.
  nfe.infNFe.SetVersao(3.10);
  nfe.Ide.indPag = ipPrazo;
}

void nfeVersao200(TNFe& nfe) {
  nfeInterestadual(nfe);
  nfe.infNFe.SetVersao(2);
  // This layout is expected to hold a plain date in dEmi and the exit time in its own element, so
  // date and time are set separately. The inherited exit moment of 8:30 is replaced by a bare date
  // plus 10:20:30.
  nfe.Ide.dEmi = EncodeDate(2012, 5, 4);
  nfe.Ide.dSaiEnt = EncodeDate(2012, 5, 5);
  nfe.Ide.hSaiEnt = EncodeTime(10, 20, 30);
  // The date, the reason and the emission type describe one contingency, so the three inherited
  // values are undone together.
  nfe.Ide.dhCont = 0;
  nfe.Ide.xJust.clear();
  nfe.Ide.tpEmis = teNormal;
}

// An authorised NFC-e with one item, its payment, QR code, signature and protocol.
void nfceAutorizada(TNFe& nfe) {
  teste::preencherNFCeMinima(nfe);
  // The returned reference is to the item inside the tree, so the lines below complete it in
  // place. Quantity and price give the item's total: 2 x 18.50 = 37.00.
  TDetCollectionItem& det =
      teste::adicionarItem(nfe, 1, "15", "SEM GTIN", "X-BURGUER", "21069090", "5102", "UN", 2, 18.5, 37);
  det.Prod.IndTot = itSomaTotalNFe;
  det.Imposto.vTotTrib = Currency(6.29);
  det.Imposto.ICMS.CSOSN = csosn102;
  det.Imposto.PIS.CST = pis49;
  det.Imposto.COFINS.CST = cof49;
  // Nothing here adds up the items, so the totals are set by hand to agree with the single one.
  nfe.Total.ICMSTot.vProd = Currency(37);
  nfe.Total.ICMSTot.vNF = Currency(37);
  nfe.Total.ICMSTot.vTotTrib = Currency(6.29);
  nfe.Transp.modFrete = mfSemFrete;
  nfe.pag.vTroco = Currency(3);
  // The payment of 40.00 less the total of 37.00 gives the change of 3.00 set above.
  TpagCollectionItem& pag = nfe.pag.Add();
  pag.tPag = fpDinheiro;
  pag.vPag = Currency(40);
  nfe.InfAdic.infCpl = "MESA 12";

  nfe.infNFeSupl.qrCode =
      "https://www.nfce.fazenda.sp.gov.br/qrcode?p=35190211222333000181650010000001231123456788|2|1|1|"
      "0123456789ABCDEF0123456789ABCDEF01234567";
  nfe.infNFeSupl.urlChave = "https://www.nfce.fazenda.sp.gov.br/consulta";
  // No signature is computed: these texts just have to survive the trip. The protocol's digVal
  // repeats the digest, and its chNFe repeats the key in the QR code.
  nfe.signature.DigestValue = "ZGlnZXN0";
  nfe.signature.SignatureValue = "c2lnbmF0dXJl";
  nfe.signature.X509Certificate = "Y2VydGlmaWNhZG8=";
  TProcNFe& proc = nfe.procNFe;
  proc.tpAmb = taProducao;
  proc.verAplic = "SP_NFCE_PL_009_V400";
  proc.chNFe = "35190211222333000181650010000001231123456788";
  proc.dhRecbto = EncodeDateTime(2019, 2, 27, 14, 5, 31);
  proc.nProt = "135190000000001";
  proc.digVal = "ZGlnZXN0";
  proc.cStat = 100;
  proc.xMotivo = "Autorizado o uso da NF-e";
}

class NFeRoundTrip : public ::testing::Test {
 private:
  // As a fixture member it is built before each test body and destroyed after it, so all the
  // writing and reading of dates happens while it exists.
  teste::FusoDeBrasilia fuso_;
};

// Comparing the two writings covers every field the writer puts out, without listing them. A new
// document shape needs just a builder and a row in the table.
TEST_F(NFeRoundTrip, WrittenReadAndWrittenAgainIsTheSameDocument) {
  struct Caso {
    const char* nome;
    std::function<void(TNFe&)> preencher;
    std::vector<const char*> trechos;  // what the first writing must hold
  };
  const std::vector<Caso> casos = {
      {"counter NFC-e", teste::preencherNFCeMinima, {"<enderEmit>", "<nro>007</nro>"}},
      {"interstate NF-e",
       nfeInterestadual,
       {"<dhSaiEnt>", "<dhCont>", "<refNF>", "<refNFP>", "<refCTe>", "<refECF>", "<enderDest>", "<retirada>",
        "<entrega>", "<CPF>98765432100</CPF>"}},
      {"issued by the tax office", nfeAvulsa, {"<avulsa>", "<vDAR>12.50</vDAR>"}},
      {"buyer abroad", nfeExportacao, {"<idEstrangeiro>AR20123456789</idEstrangeiro>", "<cPais>639</cPais>"}},
      {"layout 3.10", nfeVersao310, {"versao=\"3.10\"", "<indPag>1</indPag>"}},
      {"layout 2.00", nfeVersao200, {"versao=\"2.00\"", "<dEmi>2012-05-04</dEmi>", "<hSaiEnt>10:20:30</hSaiEnt>"}},
      {"authorised NFC-e", nfceAutorizada, {"<nfeProc", "<qrCode>", "<SignatureValue>", "<nProt>"}},
  };
  for (const Caso& caso : casos) {
    TNFe original;
    caso.preencher(original);
    const std::string primeira = escrever(original);
    // A group missing from the first writing would be missing from the second too, and the two
    // would still be equal. These searches prove that the group was there to be read.
    for (const char* trecho : caso.trechos) EXPECT_NE(primeira.find(trecho), std::string::npos) << caso.nome << trecho;

    TNFe lida;
    TNFeR leitor(lida);
    leitor.Leitor.Arquivo = primeira;
    // A failed reading ends the whole test here, later cases included, since comparing a
    // half-filled tree would say nothing.
    ASSERT_TRUE(leitor.LerXml()) << caso.nome;
    EXPECT_EQ(escrever(lida), primeira) << caso.nome;
    EXPECT_EQ(lida.infNFe.ID, original.infNFe.ID) << caso.nome;
  }
}

// The writer's golden documents, signed and all, come out of a reading and a
// writing exactly as they went in.
TEST_F(NFeRoundTrip, GoldenDocumentsReadAndWrittenAgainAreUnchanged) {
  const std::string pasta = std::string(TALVORA_TEST_DIR) + "/../document/fixtures/golden/";
  for (const char* nome : {"nfce_restaurante_dois_itens_dinheiro_troco.xml", "nfce_varejo_cartao_credito.xml",
                           "nfe_icms_st_transporte_cobranca.xml"}) {
    const std::string golden = testing::readFile(pasta + nome);
    // Stops before an empty text is handed to the reader, so that a fixture problem is not
    // mistaken for a reading one.
    ASSERT_FALSE(golden.empty()) << nome;
    TNFe lida;
    // Reads through the tree's own entry point, where the test above drives the reader object
    // directly.
    lida.SetXMLString(golden);
    // The comparison is of whole strings, so element order, spacing and number formats count as
    // well as values.
    EXPECT_EQ(escrever(lida), golden) << nome;
  }
}

// Equal texts could hide a reader and a writer that agree on the same wrong field, so this test
// looks at the tree itself.
TEST_F(NFeRoundTrip, ReadTreeHoldsTheWrittenValues) {
  TNFe original;
  nfceAutorizada(original);
  // Writing comes before the comparisons because they use the key and its parts as the original
  // holds them afterwards.
  const std::string xml = escrever(original);
  TNFe lida;
  lida.SetXMLString(xml);

  // The local date-time comes back without its offset; the written key and its
  // parts are the tree's own after writing.
  EXPECT_EQ(lida.Ide.dEmi, original.Ide.dEmi);
  EXPECT_EQ(lida.Ide.cNF, original.Ide.cNF);
  EXPECT_EQ(lida.Ide.cDV, original.Ide.cDV);
  EXPECT_EQ(lida.Ide.tpImp, original.Ide.tpImp);
  EXPECT_EQ(lida.Emit.CNPJCPF, "11222333000181");
  // The leading zeros must survive, which they would not if the house number passed through an
  // integer.
  EXPECT_EQ(lida.Emit.EnderEmit.nro, "007");
  EXPECT_EQ(lida.Emit.EnderEmit.fone, "1133334444");
  EXPECT_EQ(lida.Emit.CRT, original.Emit.CRT);
  EXPECT_EQ(lida.infNFeSupl, original.infNFeSupl);
  EXPECT_EQ(lida.signature.DigestValue, original.signature.DigestValue);
  // The builder sets no URI, so the expected value is made from the document's ID with a # in
  // front.
  EXPECT_EQ(lida.signature.URI, "#" + original.infNFe.ID);
  EXPECT_EQ(lida.procNFe.nProt, original.procNFe.nProt);
  EXPECT_EQ(lida.procNFe.dhRecbto, original.procNFe.dhRecbto);
  EXPECT_EQ(lida.procNFe.cStat, 100);
}

}  // namespace
}  // namespace talvora::fiscal
