// Whole documents against golden files written by hand: a restaurant NFC-e with
// two items paid in cash with change, a retail NFC-e paid by card in the test
// environment, and an NF-e with ICMS ST, IPI, carrier and instalments. Each is
// signed (placeholder values), must come out byte for byte as its file, and must
// validate against the layout's schema. Set TALVORA_UPDATE_GOLDEN=1 to rewrite the
// files when a change of the output is intended.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fiscal/document/nfe_writer_teste.h"
#include "tests/support/temp_dir.h"

namespace talvora::fiscal {
namespace {

using teste::alertas;

// TALVORA_TEST_DIR has to be defined for the compiler as a string. It is also where the update
// mode writes, so the files read here are the ones that get replaced.
std::string caminhoGolden(const std::string& nome) {
  return std::string(TALVORA_TEST_DIR) + "/fixtures/golden/" + nome;
}

// Each test fills nfe, then calls assinar() and last conferir(), which writes the document and
// runs the checks. Whatever is set after conferir() has no effect on them.
class NFeWriterGolden : public teste::NFeWriterTeste {
 protected:
  // The three values are constants, so the signature adds the same bytes on each run and the
  // comparison with the file can be exact.
  void assinar() {
    nfe.signature.DigestValue = "ZGlnZXN0bw==";
    nfe.signature.SignatureValue = "YXNzaW5hdHVyYQ==";
    nfe.signature.X509Certificate = "Y2VydGlmaWNhZG8=";
  }

  // Returns the item inside nfe, so the caller can go on to fill its taxes and the product fields
  // not covered by the parameters.
  TDetCollectionItem& item(int nItem, const std::string& cProd, const std::string& cEAN, const std::string& xProd,
                           const std::string& NCM, const std::string& CFOP, const std::string& unidade,
                           Currency quantidade, double unitario, Currency total) {
    return teste::adicionarItem(nfe, nItem, cProd, cEAN, xProd, NCM, CFOP, unidade, quantidade, unitario, total);
  }

  // Writes, compares with the golden file and validates against the schema.
  void conferir(const std::string& nome) {
    gerar();
    EXPECT_TRUE(ok) << alertas(gerador);
    const std::string arquivo = caminhoGolden(nome);
    // Only the presence of the variable counts, so even an empty value turns the update on. The
    // file is then replaced before it is read, and the comparison below passes whatever the output
    // was; a rewritten file needs to be read through by hand. The stream is a temporary and closes
    // at the end of the statement, so readFile sees the full text.
    if (std::getenv("TALVORA_UPDATE_GOLDEN")) std::ofstream(arquivo, std::ios::binary) << xml;
    EXPECT_EQ(xml, testing::readFile(arquivo));

    testing::TempDir pasta;
    const std::filesystem::path escrito = pasta.write(nome, xml);
    // The schema is fixed to layout 4.00, so a document in another version cannot go through this
    // check.
    const std::string esquema = std::string(TALVORA_SCHEMA_DIR) + "/nfe_v4.00.xsd";
    // --nonet keeps xmllint from fetching anything over the network. Its output and errors both go
    // to a file, which becomes the failure message. The quotes keep paths with blanks in one
    // piece.
    const std::string comando = "xmllint --noout --nonet --schema '" + esquema + "' '" + escrito.string() + "' > '" +
                                (pasta / "xmllint.txt").string() + "' 2>&1";
    // A missing xmllint also gives a non-zero result, so the test fails then instead of skipping
    // the validation.
    EXPECT_EQ(std::system(comando.c_str()), 0) << testing::readFile(pasta / "xmllint.txt");
  }
};

TEST_F(NFeWriterGolden, RestaurantNFCeWithTwoItemsPaidInCashWithChange) {
  // Sets only what differs from the fixture's starting document; the emitter's CNPJ, for one, is
  // taken from there.
  TIde& ide = nfe.Ide;
  ide.cNF = 10203040;
  ide.natOp = "VENDA AO CONSUMIDOR";
  ide.nNF = 1001;
  ide.dEmi = EncodeDateTime(2019, 2, 27, 19, 30, 0);
  nfe.Emit.xNome = "RESTAURANTE BOA MESA LTDA";
  nfe.Emit.xFant = "BOA MESA";
  nfe.Emit.IE = "110.042.490.114";

  TDetCollectionItem& prato = item(1, "101", "SEM GTIN", "FILE A PARMEGIANA", "21069090", "5102", "UN", 1, 58.9, 58.9);
  prato.Imposto.vTotTrib = 7.36;
  prato.Imposto.ICMS.CSOSN = csosn102;
  prato.Imposto.PIS.CST = pis49;
  prato.Imposto.COFINS.CST = cof49;
  TDetCollectionItem& bebida =
      item(2, "205", "7891000100103", "REFRIGERANTE LATA 350ML", "22021000", "5405", "UN", 2, 6.5, 13);
  bebida.Prod.CEST = "03.007.00";
  bebida.Imposto.vTotTrib = 2.1;
  bebida.Imposto.ICMS.CSOSN = csosn500;
  bebida.Imposto.PIS.CST = pis04;
  bebida.Imposto.COFINS.CST = cof04;

  // Worked out by hand from the items: 58.90 + 13.00 = 71.90, and 7.36 + 2.10 = 9.46 for the
  // taxes. The change below is 100.00 - 71.90 = 28.10. A new price in an item means updating these
  // as well.
  nfe.Total.ICMSTot.vProd = 71.9;
  nfe.Total.ICMSTot.vNF = 71.9;
  nfe.Total.ICMSTot.vTotTrib = 9.46;
  nfe.Transp.modFrete = mfSemFrete;
  TpagCollectionItem& dinheiro = nfe.pag.Add();
  dinheiro.tPag = fpDinheiro;
  dinheiro.vPag = 100;
  nfe.pag.vTroco = 28.1;
  nfe.InfAdic.infCpl = "MESA 12 - ATENDENTE MARIA";
  nfe.infNFeSupl.qrCode =
      "https://www.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas/ConsultaQRCode.aspx?p="
      "35190211222333000181650010000010011102030406|2|1|1|3A1B2C3D4E5F60718293A4B5C6D7E8F901234567";
  nfe.infNFeSupl.urlChave = "https://www.nfce.fazenda.sp.gov.br/consulta";
  assinar();
  conferir("nfce_restaurante_dois_itens_dinheiro_troco.xml");
}

TEST_F(NFeWriterGolden, RetailNFCePaidByCardInTheTestEnvironment) {
  TIde& ide = nfe.Ide;
  ide.cNF = 20304050;
  ide.nNF = 57;
  ide.dEmi = EncodeDateTime(2019, 2, 27, 10, 15, 30);
  ide.tpAmb = taHomologacao;
  TEmit& emit = nfe.Emit;
  emit.CNPJCPF = "11444777000161";
  emit.xNome = "LOJA DE ROUPAS EXEMPLO LTDA";
  emit.xFant = "";
  emit.IE = "110042490114";
  emit.CRT = crtRegimeNormal;
  // Starts from an empty address, so that nothing filled in before, such as a phone number, is
  // left in the output.
  emit.EnderEmit = TenderEmit{};
  emit.EnderEmit.xLgr = "AVENIDA PAULISTA";
  emit.EnderEmit.nro = "1500";
  emit.EnderEmit.xCpl = "LOJA 3";
  emit.EnderEmit.xBairro = "BELA VISTA";
  emit.EnderEmit.cMun = 3550308;
  emit.EnderEmit.xMun = "SAO PAULO";
  emit.EnderEmit.UF = "SP";
  emit.EnderEmit.CEP = 1310200;
  emit.EnderEmit.xPais = "BRASIL";
  TDest& dest = nfe.Dest;
  dest.CNPJCPF = "123.456.789-09";
  dest.xNome = "MARIA DA SILVA";
  dest.indIEDest = inNaoContribuinte;
  dest.Email = "cliente@exemplo.com.br";

  TDetCollectionItem& camiseta =
      item(1, "CAM-001", "7891000100103", "CAMISETA ALGODAO", "61091000", "5102", "UN", 2, 49.9, 99.8);
  // Two shirts at 49.90 make 99.80, and the discount brings that to 90.00. That is the ICMS base,
  // and 18% of it gives 16.20. The totals and the card payment repeat the same figures.
  camiseta.Prod.vDesc = 9.8;
  TICMS& icms = camiseta.Imposto.ICMS;
  icms.CST = cst00;
  icms.modBC = dbiValorOperacao;
  icms.vBC = 90;
  icms.pICMS = 18;
  icms.vICMS = 16.2;
  // Taxed at zero: an NFC-e leaves PIS and COFINS out.
  camiseta.Imposto.PIS.CST = pis01;
  camiseta.Imposto.COFINS.CST = cof01;

  TICMSTot& tot = nfe.Total.ICMSTot;
  tot.vBC = 90;
  tot.vICMS = 16.2;
  tot.vProd = 99.8;
  tot.vDesc = 9.8;
  tot.vNF = 90;
  nfe.Transp.modFrete = mfSemFrete;
  TpagCollectionItem& cartao = nfe.pag.Add();
  cartao.tPag = fpCartaoCredito;
  cartao.vPag = 90;
  cartao.tpIntegra = tiPagNaoIntegrado;
  cartao.CNPJ = "01027058000191";
  cartao.tBand = bcVisa;
  cartao.cAut = "123456";
  nfe.infNFeSupl.qrCode =
      "https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas/ConsultaQRCode.aspx?p="
      "35190211444777000161650010000000571203040505|2|2|1|0123456789ABCDEF0123456789ABCDEF01234567";
  nfe.infNFeSupl.urlChave = "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta";
  assinar();
  conferir("nfce_varejo_cartao_credito.xml");
}

TEST_F(NFeWriterGolden, NFeWithIcmsStTransportAndBilling) {
  // Goes first because it writes over header fields of the document, the emitter and the buyer.
  teste::preencherNFeAtacado(nfe);

  TDetCollectionItem& cerveja = item(1, "CERV-350-12", "7891000100103", "CERVEJA PILSEN LATA 350ML CAIXA COM 12",
                                     "22030000", "5401", "CX", 10, 36.5, 365);
  cerveja.Prod.CEST = "0302100";
  cerveja.Prod.indEscala = ieRelevante;
  cerveja.Prod.xPed = "PED-789";
  cerveja.Prod.nItemPed = "000001";
  TImposto& imposto = cerveja.Imposto;
  imposto.vTotTrib = 98.12;
  TICMS& icms = imposto.ICMS;
  icms.CST = cst10;
  icms.modBC = dbiValorOperacao;
  // The ST values follow from these: 365.00 plus the 70% margin gives a base of 620.50. 18% of
  // that is 111.69, and taking off the 65.70 of ordinary ICMS leaves 45.99.
  icms.vBC = 365;
  icms.pICMS = 18;
  icms.vICMS = 65.7;
  icms.modBCST = dbisMargemValorAgregado;
  icms.pMVAST = 70;
  icms.vBCST = 620.5;
  icms.pICMSST = 18;
  icms.vICMSST = 45.99;
  // The first arrow on a non-const item brings the optional IPI group into being. Its value is 6%
  // of 365.00, which is 21.90.
  imposto.IPI->CST = ipi50;
  imposto.IPI->vBC = 365;
  imposto.IPI->pIPI = 6;
  imposto.IPI->vIPI = 21.9;
  // The fields go by position: CST, base, rate, value, then two zeros. 1.65% of 365.00 is 6.0225,
  // held as 6.02.
  imposto.PIS = {pis01, 365, 1.65, 6.02, 0, 0};
  imposto.COFINS.CST = cof01;
  imposto.COFINS.vBC = 365;
  imposto.COFINS.pCOFINS = 7.6;
  imposto.COFINS.vCOFINS = 27.74;

  TICMSTot& tot = nfe.Total.ICMSTot;
  tot.vBC = 365;
  tot.vICMS = 65.7;
  tot.vBCST = 620.5;
  tot.vST = 45.99;
  tot.vProd = 365;
  tot.vIPI = 21.9;
  tot.vPIS = 6.02;
  tot.vCOFINS = 27.74;
  // Products, ST and IPI add up to the total: 365.00 + 45.99 + 21.90 = 432.89. PIS and COFINS are
  // not added on top.
  tot.vNF = 432.89;
  tot.vTotTrib = 98.12;

  TTransp& transp = nfe.Transp;
  transp.modFrete = mfContaEmitente;
  transp.Transporta = {"60.701.190/0001-04",
                       "TRANSPORTADORA RAPIDA LTDA",
                       "ISENTO",
                       "RODOVIA DOS BANDEIRANTES KM 20",
                       "SAO PAULO",
                       "SP"};
  transp.veicTransp = {"ABC1D23", "SP", "12345678"};
  TVolCollectionItem& vol = transp.Vol.Add();
  vol.qVol = 10;
  vol.esp = "CAIXA";
  vol.marca = "PILSEN";
  vol.nVol = "1-10";
  vol.pesoL = 42;
  vol.pesoB = 45.5;
  vol.Lacres.Add().nLacre = "L001";
  vol.Lacres.Add().nLacre = "L002";

  nfe.Cobr.Fat = {"4567", 432.89, 0, 432.89};
  // The total does not divide evenly, so the first instalment takes the odd cent: 216.45 + 216.44
  // = 432.89.
  nfe.Cobr.Dup.Add() = {"001", EncodeDate(2019, 3, 31), 216.45};
  nfe.Cobr.Dup.Add() = {"002", EncodeDate(2019, 4, 30), 216.44};
  TpagCollectionItem& boleto = nfe.pag.Add();
  boleto.indPag = ipPrazo;
  boleto.tPag = fpBoletoBancario;
  boleto.vPag = 432.89;
  nfe.InfAdic.infCpl = "PEDIDO 789 - ENTREGA NO PERIODO DA MANHA";
  // Quotes and an ampersand in the field name put the escaping of attributes under the
  // byte-for-byte comparison.
  nfe.InfAdic.obsCont.Add() = {"Pedido \"A&B\"", "12345"};
  nfe.compra.xPed = "PED-789";
  nfe.compra.xCont = "CONTRATO 2019/01";
  assinar();
  conferir("nfe_icms_st_transporte_cobranca.xml");
}

}  // namespace
}  // namespace talvora::fiscal
