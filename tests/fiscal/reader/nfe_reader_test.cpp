/*
 * Checks that NF-e and NFC-e text is read into a TNFe tree with the right values, defaults and
 * refusals. Most tests build a small document with documento and item, or load a whole one with
 * fixture, then pass it through ler, which fills a tree that the test owns and inspects. Since ler
 * does not empty that tree first, several tests seed it or read into it twice to see what a second
 * read replaces and what it leaves alone. Tests of refusals drive TNFeR directly so that they can
 * catch the exception. The last ones compare the reader with the tree's own SetXMLString.
 */
#include "fiscal/document/nfe_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fiscal/common/dfe_exception.h"
#include "platform/codepage.h"
#include "platform/datetime.h"
#include "platform/errors.h"

namespace talvora::fiscal {
namespace {

// Opened in binary so that line ends and accented bytes arrive exactly as stored. A file that
// cannot be opened fails the test by name but still returns an empty string, since EXPECT does not
// stop the caller. The extra parentheses around the first iterator keep the line from being parsed
// as a function declaration.
std::string fixture(const std::string& nome) {
  std::ifstream f(std::string(TALVORA_TEST_DIR) + "/fixtures/" + nome, std::ios::binary);
  EXPECT_TRUE(f) << nome;
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Reads into the caller's tree without clearing it, so whatever it held before is still there for
// the reader to replace or keep. An exception from LerXml is not caught here and fails the calling
// test.
void ler(TNFe& nfe, const std::string& xml) {
  TNFeR leitor(nfe);
  leitor.Leitor.Arquivo = xml;
  EXPECT_TRUE(leitor.LerXml());
}

// A bare document of the given layout version around the groups of infNFe.
std::string documento(const std::string& grupos, const std::string& versao = "4.00") {
  return "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"" + versao +
         "\" Id=\"NFe35190211222333000181650010000001231123456788\">" + grupos + "</infNFe></NFe>";
}

// The number is passed as text so that a test can also give one that is out of sequence or not a
// number at all.
std::string item(const std::string& numero, const std::string& conteudo) {
  return "<det nItem=\"" + numero + "\">" + conteudo + "</det>";
}

// Items are read only when the totals follow them, so a test that looks at Det has to append this
// group, or an empty total, after its items.
const char* const kTotal = "<total><ICMSTot><vNF>1.00</vNF></ICMSTot></total>";

// Gives expected amounts as exact decimals instead of going through a double. Trailing zeros do
// not matter: valor("10.5") equals a value read from 10.50. Text that does not parse fails the
// test and shows that text.
Currency valor(const char* texto) {
  Currency c;
  EXPECT_TRUE(Currency::tryParse(texto, c)) << texto;
  return c;
}

// ---- the full documents ----

TEST(NFeReader, NFeWithRecipientItemsTaxesAndClosingGroups) {
  TNFe nfe;
  ler(nfe, fixture("nfe_completa.xml"));

  EXPECT_EQ(nfe.infNFe.ID, "NFe35190211222333000181550010000003211123456780");
  // Versao() is a number, so layout 4.00 compares equal to plain 4.
  EXPECT_EQ(nfe.infNFe.Versao(), 4);
  const TIde& ide = nfe.Ide;
  EXPECT_EQ(ide.cUF, 35);
  EXPECT_EQ(ide.cNF, 12345678);
  EXPECT_EQ(ide.natOp, "VENDA DE MERCADORIA");
  EXPECT_EQ(ide.modelo, 55);
  EXPECT_EQ(ide.nNF, 321);
  EXPECT_EQ(ide.dEmi, EncodeDateTime(2019, 2, 27, 14, 5, 9));
  EXPECT_EQ(ide.dSaiEnt, EncodeDateTime(2019, 2, 28, 8, 30, 0));
  EXPECT_EQ(ide.tpNF, tnSaida);
  EXPECT_EQ(ide.idDest, doInterestadual);
  EXPECT_EQ(ide.tpAmb, taHomologacao);
  EXPECT_EQ(ide.indFinal, cfNao);
  EXPECT_EQ(ide.indPres, pcOutros);
  EXPECT_EQ(ide.verProc, "Talvora 1.0");
  // Counts are asserted before an element is indexed, here and in the tests below, so a missing
  // group stops the test instead of reading past the end of the collection.
  ASSERT_EQ(ide.NFref.Count(), 2);
  EXPECT_EQ(ide.NFref[0].refNFe, "35190111222333000181550010000001001123456781");
  // Each reference fills only the member for its own kind. The second one is not a reference by
  // key, so refNFe stays empty and RefNF carries the values.
  EXPECT_EQ(ide.NFref[1].refNFe, "");
  // The expected record is given by position, so this depends on the order in which TRefNF
  // declares its fields. The outer parentheses are needed because the macro would otherwise split
  // its arguments at the commas inside the braces.
  EXPECT_EQ(ide.NFref[1].RefNF, (TRefNF{35, "1901", "11222333000181", 1, 2, 4567}));

  EXPECT_EQ(nfe.Emit.CNPJCPF, "11222333000181");
  EXPECT_EQ(nfe.Emit.IE, "111222333444");
  EXPECT_EQ(nfe.Emit.CNAE, "4639701");
  EXPECT_EQ(nfe.Emit.CRT, crtRegimeNormal);
  EXPECT_EQ(nfe.Emit.EnderEmit.xCpl, "SALA 5");
  // The postal code is held as a number and loses its leading zero: 01310-100 becomes 1310100. The
  // telephone on the next line is text and keeps every digit.
  EXPECT_EQ(nfe.Emit.EnderEmit.CEP, 1310100);
  EXPECT_EQ(nfe.Emit.EnderEmit.fone, "1133334444");

  EXPECT_EQ(nfe.Dest.CNPJCPF, "12345678909");
  // XML text cannot hold a bare ampersand, so finding one here shows that the entity was decoded.
  EXPECT_EQ(nfe.Dest.xNome, "MARIA DA SILVA & FILHOS");
  EXPECT_EQ(nfe.Dest.indIEDest, inNaoContribuinte);
  EXPECT_EQ(nfe.Dest.Email, "maria@example.com");
  EXPECT_EQ(nfe.Dest.EnderDest.xMun, "CURITIBA");
  EXPECT_EQ(nfe.Dest.EnderDest.cMun, 4106902);
  EXPECT_EQ(nfe.Entrega.CNPJCPF, "99888777000166");
  EXPECT_EQ(nfe.Entrega.xBairro, "BATEL");
  // The document has a delivery place but no pickup place, so Retirada must still equal a default
  // one.
  EXPECT_EQ(nfe.Retirada, TRetirada{});
  ASSERT_EQ(nfe.autXML.Count(), 2);
  EXPECT_EQ(nfe.autXML[0].CNPJCPF, "55666777000188");
  EXPECT_EQ(nfe.autXML[1].CNPJCPF, "98765432100");

  ASSERT_EQ(nfe.Det.Count(), 2);
  const TDetCollectionItem& um = nfe.Det[0];
  EXPECT_EQ(um.Prod.nItem, 1);
  EXPECT_EQ(um.Prod.cEAN, "7891234567895");
  EXPECT_EQ(um.Prod.xProd, "CAFE TORRADO 500G");
  EXPECT_EQ(um.Prod.CEST, "1709600");
  EXPECT_EQ(um.Prod.indEscala, ieRelevante);
  EXPECT_EQ(um.Prod.CFOP, "6102");
  EXPECT_EQ(um.Prod.qCom, valor("10"));
  // The unit price is a double because it carries ten decimals. As a Currency, which keeps four,
  // 12.3456789012 would end up as 12.3457.
  EXPECT_DOUBLE_EQ(um.Prod.vUnCom, 12.3456789012);
  EXPECT_EQ(um.Prod.vProd, valor("123.46"));
  EXPECT_EQ(um.Prod.vFrete, valor("5"));
  EXPECT_EQ(um.Prod.vDesc, valor("1.5"));
  EXPECT_EQ(um.Prod.IndTot, itSomaTotalNFe);
  ASSERT_EQ(um.Prod.rastro.Count(), 1);
  EXPECT_EQ(um.Prod.rastro[0].nLote, "L123");
  EXPECT_EQ(um.Prod.rastro[0].dVal, EncodeDate(2020, 1, 10));
  EXPECT_EQ(um.infAdProd, "LOTE CONFERIDO");
  const TImposto& imp = um.Imposto;
  EXPECT_EQ(imp.vTotTrib, valor("30.12"));
  // The shared-tax form has its own enumerator even though its CST text is also 10. The pBCOp and
  // UFST values checked below come with this form.
  EXPECT_EQ(imp.ICMS.CST, cstPart10);
  EXPECT_EQ(imp.ICMS.modBC, dbiValorOperacao);
  EXPECT_EQ(imp.ICMS.vICMS, valor("22.22"));
  EXPECT_EQ(imp.ICMS.modBCST, dbisMargemValorAgregado);
  EXPECT_EQ(imp.ICMS.pMVAST, valor("40"));
  EXPECT_EQ(imp.ICMS.vICMSST, valor("20.74"));
  EXPECT_EQ(imp.ICMS.pBCOp, valor("100"));
  EXPECT_EQ(imp.ICMS.UFST, "PR");
  // IPI is reached through a pointer-like member, while ICMS, PIS and COFINS are plain members of
  // the tax record.
  EXPECT_EQ(imp.IPI->cEnq, "999");
  EXPECT_EQ(imp.IPI->CST, ipi50);
  EXPECT_EQ(imp.IPI->vIPI, valor("6.17"));
  EXPECT_EQ(imp.PIS.CST, pis01);
  EXPECT_EQ(imp.PIS.pPIS, valor("1.65"));
  EXPECT_EQ(imp.COFINS.vCOFINS, valor("9.38"));
  EXPECT_EQ(imp.ICMSUFDest.pICMSInter, valor("12"));
  EXPECT_EQ(imp.ICMSUFDest.vICMSUFDest, valor("7.41"));

  const TDetCollectionItem& dois = nfe.Det[1];
  EXPECT_EQ(dois.Prod.nItem, 2);
  // The code field is text, so the words used for a product without a barcode are kept as they
  // stand.
  EXPECT_EQ(dois.Prod.cEAN, "SEM GTIN");
  EXPECT_EQ(dois.Prod.qCom, valor("2.5"));
  EXPECT_EQ(dois.Prod.rastro.Count(), 0);
  EXPECT_EQ(dois.Imposto.ICMS.CST, cstRep60);
  EXPECT_EQ(dois.Imposto.ICMS.vICMSSTDest, valor("1.89"));
  EXPECT_EQ(dois.Imposto.IPI->CST, ipi53);
  EXPECT_EQ(dois.Imposto.PIS.CST, pis04);
  EXPECT_EQ(dois.Imposto.COFINS.CST, cof04);

  const TICMSTot& tot = nfe.Total.ICMSTot;
  EXPECT_EQ(tot.vProd, valor("133.96"));
  EXPECT_EQ(tot.vST, valor("20.74"));
  // The amounts agree with each other: products 133.96, plus ST 20.74, plus freight 5, less
  // discount 1.50, plus IPI 6.17 makes 164.37. Keep this sum in mind when changing the fixture.
  EXPECT_EQ(tot.vNF, valor("164.37"));
  EXPECT_EQ(tot.vTotTrib, valor("30.12"));

  const TTransp& transp = nfe.Transp;
  EXPECT_EQ(transp.modFrete, mfContaEmitente);
  EXPECT_EQ(transp.Transporta.CNPJCPF, "33444555000199");
  EXPECT_EQ(transp.Transporta.xEnder, "RODOVIA DOS BANDEIRANTES KM 10");
  EXPECT_EQ(transp.veicTransp.placa, "ABC1D23");
  ASSERT_EQ(transp.Reboque.Count(), 1);
  EXPECT_EQ(transp.Reboque[0].RNTC, "12345678");
  ASSERT_EQ(transp.Vol.Count(), 1);
  EXPECT_EQ(transp.Vol[0].qVol, 3);
  EXPECT_EQ(transp.Vol[0].pesoB, valor("30.125"));
  // Seals belong to their volume, so they are counted on Vol[0] and not on the transport group.
  ASSERT_EQ(transp.Vol[0].Lacres.Count(), 2);
  EXPECT_EQ(transp.Vol[0].Lacres[1].nLacre, "L-02");

  EXPECT_EQ(nfe.Cobr.Fat.vLiq, valor("164.37"));
  ASSERT_EQ(nfe.Cobr.Dup.Count(), 2);
  EXPECT_EQ(nfe.Cobr.Dup[1].nDup, "002");
  EXPECT_EQ(nfe.Cobr.Dup[1].dVenc, EncodeDate(2019, 4, 28));
  ASSERT_EQ(nfe.pag.Count(), 1);
  EXPECT_EQ(nfe.pag[0].indPag, ipPrazo);
  EXPECT_EQ(nfe.pag[0].tPag, fpBoletoBancario);
  // The change belongs to the payment collection itself, not to one payment, and reads as zero
  // when the document gives none.
  EXPECT_EQ(nfe.pag.vTroco, Currency());

  EXPECT_EQ(nfe.InfAdic.infAdFisco, "DOCUMENTO EMITIDO POR ME OU EPP");
  ASSERT_EQ(nfe.InfAdic.obsCont.Count(), 1);
  EXPECT_EQ(nfe.InfAdic.obsCont[0], (TobsContCollectionItem{"Vendedor", "JOAO"}));
  ASSERT_EQ(nfe.InfAdic.obsFisco.Count(), 1);
  EXPECT_EQ(nfe.InfAdic.obsFisco[0], (TobsFiscoCollectionItem{"Regime", "ESPECIAL"}));
  ASSERT_EQ(nfe.InfAdic.procRef.Count(), 1);
  EXPECT_EQ(nfe.InfAdic.procRef[0], (TprocRefCollectionItem{"0001234-56.2019", ipJusticaFederal}));
  EXPECT_EQ(nfe.compra, (TCompra{"NE 2019/001", "PED-778", "CT-12"}));

  // Nothing after infNFe: no signature values, no protocol.
  EXPECT_EQ(nfe.signature.DigestValue, "");
  EXPECT_EQ(nfe.procNFe.nProt, "");
}

TEST(NFeReader, ProcessedNFCeWithChangeCardSupplementSignatureAndProtocol) {
  TNFe nfe;
  ler(nfe, fixture("nfce_processada.xml"));

  // A numeric code of zeros is kept as the value from which the key gets zeros.
  EXPECT_EQ(nfe.Ide.cNF, -2);
  EXPECT_EQ(nfe.Ide.modelo, 65);
  EXPECT_EQ(nfe.Ide.tpImp, tiNFCe);
  EXPECT_EQ(nfe.Ide.indPag, ipNenhum);
  EXPECT_EQ(nfe.Emit.IE, "ISENTO");
  EXPECT_EQ(nfe.Emit.CRT, crtSimplesNacional);
  // The street number is text, so the leading zeros of 007 survive.
  EXPECT_EQ(nfe.Emit.EnderEmit.nro, "007");
  EXPECT_EQ(nfe.Emit.EnderEmit.cPais, 1058);
  EXPECT_EQ(nfe.Emit.EnderEmit.xPais, "BRASIL");
  EXPECT_EQ(nfe.Dest.indIEDest, inNaoContribuinte);

  ASSERT_EQ(nfe.Det.Count(), 2);
  EXPECT_EQ(nfe.Det[0].Prod.xProd, "X-BURGUER");
  EXPECT_EQ(nfe.Det[0].Prod.vDesc, valor("2"));
  EXPECT_EQ(nfe.Det[0].Imposto.ICMS.CSOSN, csosn102);
  EXPECT_EQ(nfe.Det[0].Imposto.PIS.CST, pis49);
  EXPECT_EQ(nfe.Det[0].Imposto.COFINS.CST, cof49);
  EXPECT_EQ(nfe.Det[1].Prod.CEST, "0300700");
  EXPECT_EQ(nfe.Det[1].Imposto.ICMS.CSOSN, csosn500);
  EXPECT_EQ(nfe.Det[1].Imposto.vTotTrib, valor("1.02"));
  EXPECT_EQ(nfe.Total.ICMSTot.vNF, valor("41"));
  EXPECT_EQ(nfe.Transp.modFrete, mfSemFrete);

  // The two payments of 20 and 30 make 50. Less this change of 9, that leaves the 41 of the
  // document total checked above.
  EXPECT_EQ(nfe.pag.vTroco, valor("9"));
  ASSERT_EQ(nfe.pag.Count(), 2);
  EXPECT_EQ(nfe.pag[0].tPag, fpDinheiro);
  EXPECT_EQ(nfe.pag[0].vPag, valor("20"));
  // A payment without card data reports the integration type as not informed. The card payment
  // below has it filled.
  EXPECT_EQ(nfe.pag[0].tpIntegra, tiNaoInformado);
  EXPECT_EQ(nfe.pag[1], (TpagCollectionItem{ipNenhum, fpCartaoCredito, valor("30"), tiPagNaoIntegrado, "01027058000191",
                                            bcMasterCard, "A1B2C3", ""}));
  EXPECT_EQ(nfe.InfAdic.infCpl, "MESA 12;ATENDENTE ANA");

  // The three literals are joined by the compiler into one address, which must come back whole,
  // with its separators.
  EXPECT_EQ(nfe.infNFeSupl.qrCode,
            "https://www.nfce.fazenda.sp.gov.br/qrcode?p=35190211222333000181650010000001231000000007|2|1|1|"
            "0123456789ABCDEF0123456789ABCDEF01234567");
  EXPECT_EQ(nfe.infNFeSupl.urlChave, "https://www.nfce.fazenda.sp.gov.br/consulta");
  // The signature refers to the signed group by a hash sign followed by its Id, which is the
  // letters NFe and the access key.
  EXPECT_EQ(nfe.signature.URI, "#NFe35190211222333000181650010000001231000000007");
  EXPECT_EQ(nfe.signature.DigestValue, "ZGlnZXN0ZGlnZXN0ZGlnZXN0ZGk=");
  EXPECT_EQ(nfe.signature.SignatureValue, "c2lnbmF0dXJl");
  EXPECT_EQ(nfe.signature.X509Certificate, "Y2VydGlmaWNhZG8=");

  const TProcNFe& proc = nfe.procNFe;
  EXPECT_EQ(proc.tpAmb, taProducao);
  EXPECT_EQ(proc.verAplic, "SP_NFCE_PL_009_V400");
  // The eight digits before the last one of the key are the numeric code, here 00000000. This is
  // the case for which cNF reads as -2 at the top of this test.
  EXPECT_EQ(proc.chNFe, "35190211222333000181650010000001231000000007");
  EXPECT_EQ(proc.dhRecbto, EncodeDateTime(2019, 2, 27, 14, 5, 31));
  EXPECT_EQ(proc.nProt, "135190000000001");
  EXPECT_EQ(proc.cStat, 100);
  EXPECT_EQ(proc.xMotivo, "Autorizado o uso da NF-e");
}

TEST(NFeReader, IssuedByTheTaxOfficeWithImportVehicleMedicineWeaponFuelServiceAndSugarCane) {
  TNFe nfe;
  ler(nfe, fixture("nfe_grupos_especificos.xml"));

  ASSERT_EQ(nfe.Ide.NFref.Count(), 3);
  // The three references are of three different kinds: a rural producer's invoice, a transport
  // document and a fiscal printer coupon. Each is checked in the member for its kind.
  EXPECT_EQ(nfe.Ide.NFref[0].RefNFP, (TRefNFP{41, "1812", "12345678909", "9012345678", "4", 3, 88}));
  EXPECT_EQ(nfe.Ide.NFref[1].refCTe, "35190111222333000181570010000001001123456780");
  EXPECT_EQ(nfe.Ide.NFref[2].RefECF, (TRefECF{ECFModRef2D, "001", "004321"}));
  EXPECT_EQ(nfe.Ide.finNFe, fnDevolucao);
  EXPECT_EQ(nfe.Ide.procEmi, peAvulsaFisco);
  // This issuer is a person. CNPJCPF takes the eleven digits of a CPF just as it takes the
  // fourteen of a CNPJ.
  EXPECT_EQ(nfe.Emit.CNPJCPF, "98765432100");
  EXPECT_EQ(nfe.Avulsa,
            (TAvulsa{"00394460005887", "SECRETARIA DA FAZENDA", "12345", "JOSE AGENTE", "1132221111", "SP", "DAR-77",
                     EncodeDate(2019, 2, 26), valor("12.5"), "POSTO FISCAL 1", EncodeDate(2019, 2, 25)}));
  // The pickup place is viewed as a TLocal so that its eight address fields can be compared with a
  // single braced value.
  EXPECT_EQ(static_cast<const TLocal&>(nfe.Retirada),
            (TLocal{"98765432100", "ESTRADA", "KM 5", "SITIO", "RURAL", 3509502, "CAMPINAS", "SP"}));
  ASSERT_EQ(nfe.Det.Count(), 3);

  const TProd& veiculo = nfe.Det[0].Prod;
  ASSERT_EQ(veiculo.NVE.Count(), 2);
  EXPECT_EQ(veiculo.NVE[1].NVE, "AB0002");
  EXPECT_EQ(veiculo.EXTIPI, "01");
  EXPECT_EQ(veiculo.vSeg, valor("100"));
  EXPECT_EQ(veiculo.vOutro, valor("50"));
  EXPECT_EQ(veiculo.nFCI, "12345678-1234-1234-1234-123456789012");
  ASSERT_EQ(veiculo.DI.Count(), 1);
  const TDICollectionItem& di = veiculo.DI[0];
  EXPECT_EQ(di.nDi, "1234567890");
  EXPECT_EQ(di.dDesemb, EncodeDate(2019, 1, 20));
  EXPECT_EQ(di.tpViaTransp, tvMaritima);
  EXPECT_EQ(di.vAFRMM, valor("300"));
  EXPECT_EQ(di.tpIntermedio, tiContaOrdem);
  EXPECT_EQ(di.CNPJ, "44555666000177");
  EXPECT_EQ(di.cExportador, "EXP-9");
  ASSERT_EQ(di.adi.Count(), 2);
  EXPECT_EQ(di.adi[0], (TAdiCollectionItem{1, 1, "FAB-A", valor("10"), ""}));
  // The second addition has no discount and the first has no drawback number. What an addition
  // lacks reads as zero or empty and is not carried over from its neighbour.
  EXPECT_EQ(di.adi[1], (TAdiCollectionItem{1, 2, "FAB-B", Currency(), "20190000001"}));
  ASSERT_EQ(veiculo.detExport.Count(), 2);
  EXPECT_EQ(veiculo.detExport[0],
            (TdetExportCollectionItem{"20190000002", "190000000001", "35190111222333000181550010000001001123456781",
                                      valor("1")}));
  // An export entry that has only the drawback number leaves the registration, the key and the
  // quantity at their empty values.
  EXPECT_EQ(veiculo.detExport[1], (TdetExportCollectionItem{"20190000003", "", "", Currency()}));
  // The vehicle record sits behind a pointer, which this dereferences, so the fixture's first item
  // must have that group. ISSQN and comb are reached the same way further down.
  const TveicProd& veic = *veiculo.veicProd;
  EXPECT_EQ(veic.tpOP, toFaturamentoDireto);
  EXPECT_EQ(veic.chassi, "9BWZZZ377VT004251");
  EXPECT_EQ(veic.Cilin, "6000");
  // CombDescricao() returns the code together with its description, not the bare code found in a
  // field.
  EXPECT_EQ(veic.CombDescricao(), "03 - DIESEL");
  EXPECT_EQ(veic.anoMod, 2019);
  EXPECT_EQ(veic.anoFab, 2018);
  EXPECT_EQ(veic.tpVeic, 14);
  EXPECT_EQ(veic.espVeic, 4);
  EXPECT_EQ(veic.condVeic, cvAcabado);
  EXPECT_EQ(veic.cCorDENATRAN, "16");
  EXPECT_EQ(veic.lota, 3);
  const TImposto& impVeiculo = nfe.Det[0].Imposto;
  EXPECT_EQ(impVeiculo.ICMS.orig, oeEstrangeiraImportacaoDireta);
  EXPECT_EQ(impVeiculo.ICMS.vICMS, valor("30000"));
  // An incoming document whose IPI has neither form.
  EXPECT_EQ(impVeiculo.IPI->CST, ipi53);
  EXPECT_EQ(impVeiculo.IPI->qSelo, 2);
  EXPECT_EQ(impVeiculo.IPI->CNPJProd, "44555666000177");
  EXPECT_EQ(impVeiculo.II, (TII{valor("200000"), valor("500"), valor("20000"), valor("100")}));
  // PIS is charged by percentage: 1.65 percent of 1000 is 16.5, and the two fields for charging by
  // quantity stay zero. COFINS on the next line is the reverse: 10 units at 2.5 each make 25, and
  // the base and percentage stay zero.
  EXPECT_EQ(impVeiculo.PISST, (TPISST{valor("1000"), valor("1.65"), Currency(), Currency(), valor("16.5")}));
  EXPECT_EQ(impVeiculo.COFINSST, (TCOFINSST{Currency(), Currency(), valor("10"), valor("2.5"), valor("25")}));
  // The returned share and its IPI are held by the item itself, not by its tax record.
  EXPECT_EQ(nfe.Det[0].pDevol, valor("50"));
  EXPECT_EQ(nfe.Det[0].vIPIDevol, valor("75.25"));

  const TProd& remedio = nfe.Det[1].Prod;
  EXPECT_EQ(remedio.IndTot, itNaoSomaTotalNFe);
  ASSERT_EQ(remedio.med.Count(), 1);
  EXPECT_EQ(remedio.med[0], (TmedCollectionItem{"1234567890123", "LT5", valor("3"), EncodeDate(2018, 12, 1),
                                                EncodeDate(2020, 12, 1), valor("15.9")}));
  ASSERT_EQ(remedio.arma.Count(), 1);
  EXPECT_EQ(remedio.arma[0], (TarmaCollectionItem{taUsoRestrito, "AR-1", "CN-1", "PISTOLA"}));
  const TISSQN& iss = *nfe.Det[1].Imposto.ISSQN;
  EXPECT_EQ(iss.vAliq, valor("5"));
  // The service code is text. As a number, 14.01 would lose its fixed form.
  EXPECT_EQ(iss.cListServ, "14.01");
  EXPECT_EQ(iss.vDescCond, valor("4"));
  EXPECT_EQ(iss.vISSRet, valor("0.5"));
  EXPECT_EQ(iss.indISS, iiIsencao);
  EXPECT_EQ(iss.cMun, 3509502);
  EXPECT_EQ(iss.cPais, 1058);
  EXPECT_EQ(iss.nProcesso, "PROC-1");
  EXPECT_EQ(iss.indIncentivo, iiNao);

  const TComb& comb = *nfe.Det[2].Prod.comb;
  EXPECT_EQ(comb.cProdANP, 320102001);
  EXPECT_EQ(comb.descANP, "GASOLINA C COMUM");
  EXPECT_EQ(comb.pGNi, valor("3.5"));
  EXPECT_EQ(comb.vPart, valor("4.5"));
  EXPECT_EQ(comb.CODIF, "123456");
  // 998.1234 uses all four decimals that a Currency holds, so a reader that rounded to cents would
  // fail here.
  EXPECT_EQ(comb.qTemp, valor("998.1234"));
  EXPECT_EQ(comb.UFcons, "SP");
  EXPECT_EQ(comb.CIDE, (TCIDE{valor("1000"), valor("0.1"), valor("100")}));
  // The meter goes from 100 to 1100, so 1000 units passed through the pump. That is also the
  // quantity on which CIDE is charged above: 1000 at 0.1 makes 100.
  EXPECT_EQ(comb.encerrante, (Tencerrante{1, 2, 3, valor("100"), valor("1100")}));
  // These three groups hold the numbers 11 to 18, each used once, so two fields read in the wrong
  // order cannot go unnoticed.
  EXPECT_EQ(comb.ICMS, (TICMSComb{valor("11"), valor("12"), valor("13"), valor("14")}));
  EXPECT_EQ(comb.ICMSInter, (TICMSInter{valor("15"), valor("16")}));
  EXPECT_EQ(comb.ICMSCons, (TICMSCons{valor("17"), valor("18"), "RJ"}));

  EXPECT_EQ(nfe.Total.ISSQNtot,
            (TISSQNtot{valor("30"), valor("30"), valor("1.5"), valor("0.5"), valor("2.25"), EncodeDate(2019, 2, 27),
                       valor("1"), valor("2"), valor("3"), valor("4"), valor("0.5"), RTISSMEI}));
  // Seven different amounts, for the same reason: exchanging any two of the withheld taxes would
  // change the result.
  EXPECT_EQ(nfe.Total.retTrib, (TretTrib{valor("1.1"), valor("2.2"), valor("3.3"), valor("4.4"), valor("5.5"),
                                         valor("6.6"), valor("7.7")}));
  EXPECT_EQ(nfe.Transp.modFrete, mfContaDestinatario);
  // The withheld amount follows from the fields before it: 12 percent of 500 is 60.
  EXPECT_EQ(nfe.Transp.retTransp, (TretTransp{valor("500"), valor("500"), valor("12"), valor("60"), "5353", 3550308}));
  EXPECT_EQ(nfe.Transp.vagao, "VG-1");
  EXPECT_EQ(nfe.exporta, (TExporta{"", "", "SP", "PORTO DE SANTOS", "RECINTO 1"}));

  const TCana& cana = nfe.cana;
  EXPECT_EQ(cana.safra, "2018/2019");
  EXPECT_EQ(cana.ref, "02/2019");
  ASSERT_EQ(cana.fordia.Count(), 2);
  EXPECT_EQ(cana.fordia[1], (TForDiaCollectionItem{2, valor("20.25")}));
  // The running totals are doubles, while the daily quantity above is a Currency, hence the
  // different comparison.
  EXPECT_DOUBLE_EQ(cana.qTotAnt, 100.125);
  EXPECT_DOUBLE_EQ(cana.qTotGer, 130.875);
  ASSERT_EQ(cana.deduc.Count(), 1);
  EXPECT_EQ(cana.deduc[0], (TDeducCollectionItem{"TAXA", valor("5")}));
  EXPECT_EQ(cana.vLiqFor, valor("995"));
}

// ---- the reader's rules, case by case ----

TEST(NFeReader, DocumentWithoutIdOrVersionIsRefusedBeforeTheTreeIsTouched) {
  struct Caso {
    const char* nome;
    std::string xml;
    const char* mensagem;
  };
  // Each case carries this readable group. If the reader filled the tree before checking the
  // attributes, cUF would hold 35 and the comparison with an empty tree would fail.
  const std::string ide = "<ide><cUF>35</cUF></ide>";
  // An Id needs digits, so the bare prefix NFe counts as missing. A document without infNFe lacks
  // both attributes and is refused for the Id, which shows that the Id is checked before the
  // version. A version of -1 is refused like one that is not a number.
  const std::vector<Caso> casos = {
      {"no Id", "<NFe><infNFe versao=\"4.00\">" + ide + "</infNFe></NFe>", "Não encontrei o atributo: Id"},
      {"Id without digits", "<NFe><infNFe versao=\"4.00\" Id=\"NFe\">" + ide + "</infNFe></NFe>",
       "Não encontrei o atributo: Id"},
      {"no infNFe at all", "<NFe>" + ide + "</NFe>", "Não encontrei o atributo: Id"},
      {"version not a number", "<NFe><infNFe versao=\"abc\" Id=\"NFe3519\">" + ide + "</infNFe></NFe>",
       "Não encontrei o atributo: versao"},
      {"version -1", "<NFe><infNFe versao=\"-1\" Id=\"NFe3519\">" + ide + "</infNFe></NFe>",
       "Não encontrei o atributo: versao"},
      {"no version", "<NFe><infNFe Id=\"NFe3519\">" + ide + "</infNFe></NFe>", "Não encontrei o atributo: versao"},
  };
  for (const Caso& caso : casos) {
    TNFe nfe;
    TNFeR leitor(nfe);
    leitor.Leitor.Arquivo = caso.xml;
    // Caught by hand instead of with EXPECT_THROW because the text of the message is checked as
    // well.
    try {
      leitor.LerXml();
      ADD_FAILURE() << caso.nome << ": read";
    } catch (const EOrvaDFeException& e) {
      EXPECT_STREQ(e.what(), caso.mensagem) << caso.nome;
    }
    EXPECT_EQ(nfe, TNFe()) << caso.nome;
  }
}

// The nItem attribute does not decide the number: items marked 3 and 7 become 1 and 2. It must
// still be a number, as the test of malformed values shows.
TEST(NFeReader, ItemsAreNumberedByTheirPlace) {
  TNFe nfe;
  // Line breaks inside an item, as an indented file has them, do not matter.
  ler(nfe, documento(item("3", "<prod>\r\n<xProd>TRES</xProd></prod>") +
                     item("7", "<prod><xProd>SETE</xProd>\r\n</prod><infAdProd>S</infAdProd>") + kTotal));
  ASSERT_EQ(nfe.Det.Count(), 2);
  EXPECT_EQ(nfe.Det[0].Prod.nItem, 1);
  EXPECT_EQ(nfe.Det[0].Prod.xProd, "TRES");
  EXPECT_EQ(nfe.Det[1].Prod.nItem, 2);
  EXPECT_EQ(nfe.Det[1].Prod.xProd, "SETE");
  EXPECT_EQ(nfe.Det[1].infAdProd, "S");

  // Items stand before the totals; a document without them has none, and a
  // tree read again loses the items it held.
  ler(nfe, documento(item("1", "<prod><xProd>UM</xProd></prod>")));
  EXPECT_EQ(nfe.Det.Count(), 0);
}

TEST(NFeReader, MissingRecipientAndCountryTakeTheirDefaults) {
  TNFe nfe;
  // Seeded with a value other than the default, so the check below proves that reading assigned it
  // and that it was not simply there from the start.
  nfe.Dest.indIEDest = inIsento;
  ler(nfe, documento("<emit><CNPJ>11222333000181</CNPJ><enderEmit><xLgr>RUA</xLgr></enderEmit></emit>"));
  EXPECT_EQ(nfe.Dest.indIEDest, inNaoContribuinte);
  EXPECT_EQ(nfe.Emit.EnderEmit.xLgr, "RUA");
  EXPECT_EQ(nfe.Emit.EnderEmit.cPais, 1058);
  EXPECT_EQ(nfe.Emit.EnderEmit.xPais, "BRASIL");

  // A country code of 0 and an empty country name count as missing, just like absent fields, and
  // take the same defaults.
  ler(nfe, documento("<dest><CPF>12345678909</CPF><enderDest><cPais>0</cPais><xPais></xPais></enderDest>"
                     "<indIEDest>2</indIEDest></dest>"));
  EXPECT_EQ(nfe.Dest.indIEDest, inIsento);
  EXPECT_EQ(nfe.Dest.EnderDest.cPais, 1058);
  EXPECT_EQ(nfe.Dest.EnderDest.xPais, "BRASIL");
}

TEST(NFeReader, ICMSFormIsToldByItsGroup) {
  struct Caso {
    const char* icms;
    TfscCSTIcms cst;
  };
  // The same code means different things in different groups. 10 gives cst10 inside ICMS10 but
  // cstPart10 inside ICMSPart, and 60 gives cst60 inside ICMS60 but cstRep60 inside ICMSST. ICMS40
  // also serves other codes, such as 41, so the group's name alone is not enough either.
  const Caso casos[] = {
      {"<ICMS00><CST>00</CST></ICMS00>", cst00},         {"<ICMS10><CST>10</CST></ICMS10>", cst10},
      {"<ICMSPart><CST>10</CST></ICMSPart>", cstPart10}, {"<ICMSPart><CST>90</CST></ICMSPart>", cstPart90},
      {"<ICMS90><CST>90</CST></ICMS90>", cst90},         {"<ICMSST><CST>41</CST></ICMSST>", cstRep41},
      {"<ICMSST><CST>60</CST></ICMSST>", cstRep60},      {"<ICMS60><CST>60</CST></ICMS60>", cst60},
      {"<ICMS40><CST>41</CST></ICMS40>", cst41},
  };
  for (const Caso& caso : casos) {
    TNFe nfe;
    // The first literal is made a std::string because two character pointers cannot be added.
    ler(nfe, documento(item("1", std::string("<imposto><ICMS>") + caso.icms + "</ICMS></imposto>") + kTotal));
    ASSERT_EQ(nfe.Det.Count(), 1) << caso.icms;
    EXPECT_EQ(nfe.Det[0].Imposto.ICMS.CST, caso.cst) << caso.icms;
  }
}

TEST(NFeReader, IPIWithoutFormFollowsTheOperation) {
  struct Caso {
    const char* tpNF;
    const char* ipi;
    TfscCstIpi cst;
  };
  // The first two rows have neither IPINT nor IPITrib, and there the value depends on tpNF. In the
  // last two the group is present and its own CST is taken.
  const Caso casos[] = {
      {"1", "<IPI><cEnq>999</cEnq></IPI>", ipi03},
      {"0", "<IPI><cEnq>999</cEnq></IPI>", ipi53},
      {"1", "<IPI><cEnq>999</cEnq><IPINT><CST>52</CST></IPINT></IPI>", ipi52},
      {"0", "<IPI><cEnq>999</cEnq><IPITrib><CST>00</CST><vIPI>1.00</vIPI></IPITrib></IPI>", ipi00},
  };
  for (const Caso& caso : casos) {
    TNFe nfe;
    // The fallback depends on tpNF, so the document needs an ide group ahead of the item.
    ler(nfe, documento(std::string("<ide><tpNF>") + caso.tpNF + "</tpNF></ide>" +
                       item("1", std::string("<imposto>") + caso.ipi + "</imposto>") + kTotal));
    ASSERT_EQ(nfe.Det.Count(), 1) << caso.ipi;
    EXPECT_EQ(nfe.Det[0].Imposto.IPI->CST, caso.cst) << caso.tpNF << caso.ipi;
    EXPECT_EQ(nfe.Det[0].Imposto.IPI->cEnq, "999");
  }
}

TEST(NFeReader, LayoutVersionDecidesDatesAndPayments) {
  // Two pag groups side by side, each a payment with its own card. The same text is read under
  // 2.00 and under 3.10 to show that the version, not the content, decides what happens to it.
  const std::string pagamentos310 =
      "<pag><tPag>01</tPag><vPag>5.00</vPag></pag><pag><tPag>04</tPag><vPag>7.50</vPag>"
      "<card><CNPJ>01027058000191</CNPJ><tBand>01</tBand></card></pag>";
  TNFe nfe;
  // A payment already in the tree, with an amount that appears in none of the documents, tells
  // "left alone" apart from "read again".
  nfe.pag.Add().vPag = valor("99");

  // Before 3.00: dates without time and a separate exit time; payments untouched.
  ler(nfe, documento("<ide><dEmi>2012-05-04</dEmi><dSaiEnt>2012-05-05</dSaiEnt><hSaiEnt>10:20:30</hSaiEnt>"
                     "<idDest>2</idDest></ide>" +
                         pagamentos310,
                     "2.00"));
  EXPECT_EQ(nfe.infNFe.Versao(), 2);
  EXPECT_EQ(nfe.Ide.dEmi, EncodeDate(2012, 5, 4));
  EXPECT_EQ(nfe.Ide.dSaiEnt, EncodeDate(2012, 5, 5));
  EXPECT_EQ(nfe.Ide.hSaiEnt, EncodeTime(10, 20, 30));
  // The document says 2, but idDest is not taken from a layout this old and reads as an internal
  // operation. The same 2 under 3.10 below gives doInterestadual.
  EXPECT_EQ(nfe.Ide.idDest, doInterna);
  ASSERT_EQ(nfe.pag.Count(), 1);
  EXPECT_EQ(nfe.pag[0].vPag, valor("99"));

  // 3.10: date-times, offset ignored; each pag is a payment.
  ler(nfe, documento("<ide><dhEmi>2016-01-02T03:04:05-02:00</dhEmi><idDest>2</idDest></ide>" + pagamentos310, "3,10"));
  // The version was written with a comma, 3,10, and still reads as 3.1. The comparison allows for
  // rounding because 3.1 has no exact binary form.
  EXPECT_DOUBLE_EQ(nfe.infNFe.Versao(), 3.1);
  EXPECT_EQ(nfe.Ide.dEmi, EncodeDateTime(2016, 1, 2, 3, 4, 5));
  EXPECT_EQ(nfe.Ide.idDest, doInterestadual);
  // Two and not three: the seeded payment of 99 is dropped once the layout's payments are read.
  ASSERT_EQ(nfe.pag.Count(), 2);
  EXPECT_EQ(nfe.pag[0].tPag, fpDinheiro);
  EXPECT_EQ(nfe.pag[1].tPag, fpCartaoDebito);
  EXPECT_EQ(nfe.pag[1].vPag, valor("7.5"));
  // The CNPJ stands inside the card group of the document but is kept directly on the payment.
  EXPECT_EQ(nfe.pag[1].CNPJ, "01027058000191");

  // 4.00: the change and the detPag of the one pag.
  ler(nfe, documento("<pag><detPag><tPag>01</tPag><vPag>10.00</vPag></detPag><vTroco>2.50</vTroco></pag>"));
  EXPECT_EQ(nfe.pag.vTroco, valor("2.5"));
  // The two payments from the 3.10 read are replaced, not added to.
  ASSERT_EQ(nfe.pag.Count(), 1);
  EXPECT_EQ(nfe.pag[0].vPag, valor("10"));
}

TEST(NFeReader, ItemTextLosesWhatWindows1252CannotHold) {
  TNFe nfe;
  ler(nfe, documento("<emit><xNome>CAF\xC3\x89 \xE2\x9C\x93</xNome></emit>" +
                     item("1", "<prod><xProd>CAF\xC3\x89 \xE2\x9C\x93</xProd></prod>") + kTotal +
                     "<infAdic><infCpl>\xE2\x9C\x93</infCpl></infAdic>"));
  // The issuer is read before the items, from the text as given.
  EXPECT_EQ(nfe.Emit.xNome, "CAF\xC3\x89 \xE2\x9C\x93");
  ASSERT_EQ(nfe.Det.Count(), 1);
  // The bytes C3 89 are É, which Windows-1252 has, so they come back unchanged in UTF-8. The check
  // mark, E2 9C 93, has no place there and becomes a single question mark, not one for each of its
  // three bytes.
  EXPECT_EQ(nfe.Det[0].Prod.xProd, "CAF\xC3\x89 ?");
  // Groups after the items are read from the converted text too.
  EXPECT_EQ(nfe.InfAdic.infCpl, "?");
}

// A long document is brought to Windows-1252 a stretch at a time, and read
// where it stands when it is there already: what it keeps and loses, broken
// bytes included, is what converting it whole keeps and loses, wherever the
// stretches end.
TEST(NFeReader, LongTextLosesWhatWindows1252CannotHoldWhereverItStands) {
  // The first mixture is É, € and ç, which all fit Windows-1252. The second starts with a check
  // mark, which does not. The third is broken UTF-8: a C3 with nothing to complete it, a whole ç,
  // then the first two bytes of a three-byte character.
  const std::string misturas[] = {"\xC3\x89\xE2\x82\xAC\xC3\xA7", "\xE2\x9C\x93\xC3\x89", "\xC3\xC3\xA7\xE2\x9C"};
  for (const bool soDe1252 : {true, false}) {
    std::string texto = "A";
    // The extra B before every seventh mixture shifts what follows by one byte, so the multi-byte
    // characters do not keep falling at the same offsets. Wherever a stretch ends in these 200000
    // bytes, it may cut through a character.
    for (int i = 0; texto.size() < 200000; ++i) {
      texto += i % 7 == 0 ? "B" : "";
      texto += soDe1252 ? misturas[0] : misturas[i % 3];
    }
    texto += "Z";
    const std::string xml = documento(item("1", "<prod><xProd>X</xProd></prod>") + kTotal + "<infAdic><infCpl>" +
                                      texto + "</infCpl></infAdic>");
    TNFe pelaArvore, peloLeitor;
    pelaArvore.SetXMLString(xml);
    EXPECT_EQ(pelaArvore.InfAdic.infCpl, keepWindows1252(texto)) << soDe1252;
    TNFeR leitor(peloLeitor);
    leitor.Leitor.Arquivo = xml;
    leitor.LerXml();
    EXPECT_EQ(peloLeitor.InfAdic.infCpl, keepWindows1252(texto)) << soDe1252;
    // Reading leaves the converted text in Arquivo, so a caller that looks at it after LerXml no
    // longer finds the bytes it supplied.
    EXPECT_EQ(leitor.Leitor.Arquivo, keepWindows1252(xml)) << soDe1252;
  }
}

TEST(NFeReader, MissingGroupsLeaveTheTreeAsItWas) {
  TNFe nfe;
  // These values are planted in groups that the document below does not have, except natOp, which
  // belongs to ide, the one group it does have.
  nfe.procNFe.nProt = "135190000000001";
  nfe.Transp.modFrete = mfContaDestinatario;
  nfe.Transp.Vol.Add().qVol = 2;
  nfe.Ide.natOp = "ANTES";
  ler(nfe, documento("<ide><cUF>35</cUF></ide>"));
  EXPECT_EQ(nfe.procNFe.nProt, "135190000000001");
  EXPECT_EQ(nfe.Transp.modFrete, mfContaDestinatario);
  EXPECT_EQ(nfe.Transp.Vol.Count(), 1);
  // A group that is there is read whole: what it lacks reads as empty.
  EXPECT_EQ(nfe.Ide.natOp, "");
  EXPECT_EQ(nfe.Ide.cUF, 35);
}

TEST(NFeReader, EveryOneOfManyRepeatedGroupsIsRead) {
  const int quantos = 5000;
  std::string autorizados, duplicatas;
  // Each group holds its own number, so a correct count together with the right last value rules
  // out skipped or repeated groups. The numbers are not valid CPFs, and the reader takes them as
  // they are.
  for (int i = 1; i <= quantos; ++i) {
    autorizados += "<autXML><CPF>" + std::to_string(i) + "</CPF></autXML>";
    duplicatas += "<dup><nDup>" + std::to_string(i) + "</nDup></dup>";
  }
  TNFe nfe;
  ler(nfe, documento(autorizados + "<cobr>" + duplicatas + "</cobr>"));
  ASSERT_EQ(nfe.autXML.Count(), quantos);
  EXPECT_EQ(nfe.autXML[0].CNPJCPF, "1");
  EXPECT_EQ(nfe.autXML[quantos - 1].CNPJCPF, std::to_string(quantos));
  ASSERT_EQ(nfe.Cobr.Dup.Count(), quantos);
  EXPECT_EQ(nfe.Cobr.Dup[quantos - 1].nDup, std::to_string(quantos));
}

// Groups repeated inside repeated groups belong to the one that holds them.
TEST(NFeReader, NestedRepeatedGroupsStayWithTheirOwnParent) {
  // The additions are numbered 1 and 2 under the first import and 3 under the second, so one
  // attached to the wrong parent shows up. Only the second export entry has an exportInd group.
  const std::string prod =
      "<prod><cProd>1</cProd>"
      "<DI><nDI>A</nDI><adi><nAdicao>1</nAdicao></adi><adi><nAdicao>2</nAdicao></adi></DI>"
      "<DI><nDI>B</nDI><adi><nAdicao>3</nAdicao></adi></DI>"
      "<detExport><nDraw>X</nDraw></detExport>"
      "<detExport><nDraw>Y</nDraw><exportInd><nRE>9</nRE></exportInd></detExport></prod>";
  const std::string transp =
      "<transp><modFrete>9</modFrete>"
      "<vol><qVol>1</qVol><lacres><nLacre>L1</nLacre></lacres><lacres><nLacre>L2</nLacre></lacres></vol>"
      "<vol><qVol>2</qVol></vol><vol><qVol>3</qVol><lacres><nLacre>L3</nLacre></lacres></vol></transp>";
  TNFe nfe;
  ler(nfe, documento(item("1", prod) + kTotal + transp));
  ASSERT_EQ(nfe.Det.Count(), 1);
  const TProd& p = nfe.Det[0].Prod;
  ASSERT_EQ(p.DI.Count(), 2);
  ASSERT_EQ(p.DI[0].adi.Count(), 2);
  EXPECT_EQ(p.DI[0].adi[1].nAdicao, 2);
  ASSERT_EQ(p.DI[1].adi.Count(), 1);
  EXPECT_EQ(p.DI[1].adi[0].nAdicao, 3);
  ASSERT_EQ(p.detExport.Count(), 2);
  // The first export entry must not pick up the registration number that belongs to the second.
  EXPECT_EQ(p.detExport[0].nRE, "");
  EXPECT_EQ(p.detExport[1].nRE, "9");

  const TVolCollection& volumes = nfe.Transp.Vol;
  ASSERT_EQ(volumes.Count(), 3);
  ASSERT_EQ(volumes[0].Lacres.Count(), 2);
  EXPECT_EQ(volumes[0].Lacres[1].nLacre, "L2");
  // The middle volume has no seals and must not take L3 from the volume after it.
  EXPECT_EQ(volumes[1].Lacres.Count(), 0);
  ASSERT_EQ(volumes[2].Lacres.Count(), 1);
  EXPECT_EQ(volumes[2].Lacres[0].nLacre, "L3");
}

// Attributes may be quoted either way, for infNFe and for det alike. The document also shows that
// neither a namespace nor any content in the total group is needed for the items to be found.
TEST(NFeReader, DocumentQuotedWithApostrophes) {
  TNFe nfe;
  ler(nfe,
      "<NFe><infNFe versao='4.00' Id='NFe3519'><det nItem='5'><prod><xProd>A</xProd></prod></det>"
      "<total></total></infNFe></NFe>");
  EXPECT_EQ(nfe.infNFe.ID, "NFe3519");
  ASSERT_EQ(nfe.Det.Count(), 1);
  EXPECT_EQ(nfe.Det[0].Prod.xProd, "A");
}

TEST(NFeReader, NumbersKeepTheirValueOrReadAsZero) {
  struct Caso {
    const char* texto;
    Currency esperado;
  };
  // Point and comma both serve as the decimal mark, but not together: 1.234,56 reads as zero.
  // Exponents are accepted, so 1.5e2 is 150. A fifth decimal is rounded, taking 0.00005 up to
  // 0.0001. A value too large for a Currency reads as zero instead of raising an error or being
  // capped.
  const Caso casos[] = {
      {"10.50", valor("10.5")},
      {"10,50", valor("10.5")},
      {"123456789012.3456", valor("123456789012.3456")},
      {"0.00005", valor("0.0001")},
      {"1.5e2", valor("150")},
      {"1e300", Currency()},
      {"-1e300", Currency()},
      {"99999999999999999999", Currency()},
      {"1.234,56", Currency()},
      {"abc", Currency()},
  };
  for (const Caso& caso : casos) {
    TNFe nfe;
    ler(nfe, documento(std::string("<total><ICMSTot><vNF>") + caso.texto + "</vNF></ICMSTot></total>"));
    EXPECT_EQ(nfe.Total.ICMSTot.vNF, caso.esperado) << caso.texto;
  }
}

TEST(NFeReader, MalformedValuesRaiseConversionErrors) {
  // Unlike amounts, these raise. Two cases are dates that do not exist, February 30 and month 13,
  // and one is an item number that is not a number. The retTransp and forDia cases contain nothing
  // malformed: there it is enough that the group lacks a value the reader needs.
  const std::vector<std::string> casos = {
      documento("<ide><dhEmi>2019-02-30T10:00:00</dhEmi></ide>"),
      documento(item("x", "<prod/>") + kTotal),
      documento("<transp><retTransp><vServ>1.00</vServ></retTransp></transp>"),
      documento("<cana><forDia><qtde>1</qtde></forDia></cana>"),
      documento("<cobr><dup><dVenc>2019-13-01</dVenc></dup></cobr>"),
  };
  for (const std::string& xml : casos) {
    TNFe nfe;
    TNFeR leitor(nfe);
    leitor.Leitor.Arquivo = xml;
    EXPECT_THROW(leitor.LerXml(), EConvertError) << xml;
  }
}

// Every cut of a real document (a download that stopped short, a file written
// halfway) is refused, saying it is incomplete: read, it would be a smaller
// document (fewer items, no totals) that looks whole. The whole one reads.
TEST(NFeReader, TruncatedDocumentsAreRefused) {
  for (const char* nome : {"nfce_processada.xml", "nfe_completa.xml", "nfe_grupos_especificos.xml"}) {
    SCOPED_TRACE(nome);
    const std::string xml = fixture(nome);
    // The search for the last > ignores any line break at the end of the file. A cut at this
    // position still leaves that character out, so even the longest text tried is unfinished.
    const size_t fim = xml.rfind('>');
    // The cuts are 13 bytes apart, starting from empty text, so they fall inside tags, attributes
    // and values alike.
    for (size_t tamanho = 0; tamanho <= fim; tamanho += 13) {
      TNFe nfe;
      TNFeR leitor(nfe);
      leitor.Leitor.Arquivo = xml.substr(0, tamanho);
      try {
        leitor.LerXml();
        ADD_FAILURE() << "a cut at " << tamanho << " of " << xml.size() << " was read";
      } catch (const EOrvaDFeException& e) {
        // Short cuts have no Id either, yet the message must be the one about an incomplete
        // document, so that check has to come before the one for the attributes. Only part of the
        // text is compared.
        EXPECT_NE(std::string(e.what()).find("XML da NF-e incompleto ou malformado"), std::string::npos)
            << tamanho << ": " << e.what();
      }
      EXPECT_EQ(nfe, TNFe()) << tamanho << ": the tree is left as it was";
    }
    TNFe inteira;
    // Reading the whole file proves that the refusals above come from the cut and not from the
    // fixture.
    ler(inteira, xml);
  }
}

TEST(NFeReader, SetXMLStringReadsLikeTheReader) {
  const std::string xml = fixture("nfce_processada.xml");
  TNFe pelaArvore, peloLeitor;
  pelaArvore.SetXMLString(xml);
  // The two paths can give equal trees only while the fixture's text before the items fits
  // Windows-1252, because the reader alone takes that part unconverted.
  ler(peloLeitor, xml);
  EXPECT_EQ(pelaArvore, peloLeitor);

  // The text is taken as Windows-1252: even the issuer loses what it cannot hold.
  pelaArvore.SetXMLString(documento("<emit><xNome>\xE2\x9C\x93</xNome></emit>"));
  // Given the same kind of issuer name, the reader alone keeps the check mark, as the test of item
  // text shows. SetXMLString converts the text before any group is read.
  EXPECT_EQ(pelaArvore.Emit.xNome, "?");

  TNFe outra;
  // The refusal raised by the reader passes through SetXMLString to the caller.
  EXPECT_THROW(outra.SetXMLString("<NFe/>"), EOrvaDFeException);
}

}  // namespace
}  // namespace talvora::fiscal
