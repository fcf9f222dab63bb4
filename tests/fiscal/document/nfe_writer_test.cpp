/*
 * Checks the document that TNFeW writes from a TNFe tree, from the key and header to the parties,
 * references, signature and protocol. The tests change nfe, call gerar() and read the returned
 * document by XPath, while xml, ok and gerador give the raw text, the outcome and the alerts of
 * the latest run. Faulty values mostly show as alerts beside a finished document, but an invalid
 * numeric code throws. Writing also changes the tree: the key goes into infNFe.ID and some fields
 * are adjusted, so a second gerar() starts from the changed tree.
 */
#include "fiscal/document/nfe_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/document/fiscal_util.h"
#include "platform/text_fill.h"
#include "tests/fiscal/document/nfe_arvore_cheia.h"
#include "tests/fiscal/document/nfe_writer_teste.h"
#include "tests/support/temp_dir.h"

namespace talvora::fiscal {
namespace {

using teste::alertas;
using teste::kDest;
using teste::kEmit;
using teste::kIde;
using teste::temAlerta;
using teste::XmlLido;

// The key of the minimal NFC-e: state 35, year and month 1902, the CNPJ, model 65, series 001,
// number 000000123, emission type 1, numeric code 12345678 and check digit 8. With weights 2 to 9
// repeating from the right, the first 43 digits add up to 520; modulo 11 that leaves 3, and 11
// less 3 is 8. Changing one of these values in the minimal tree means working out this constant
// again.
const char* const kChave = "35190211222333000181650010000001231123456788";

class NFeWriter : public teste::NFeWriterTeste {};

TEST_F(NFeWriter, MinimalNFCeCarriesKeyIdAndHeaderGroups) {
  XmlLido doc = gerar();
  ASSERT_TRUE(doc.valido()) << xml;
  EXPECT_TRUE(ok) << alertas(gerador);

  EXPECT_EQ(nfe.infNFe.ID, std::string("NFe") + kChave);
  EXPECT_EQ(nfe.Ide.cDV, 8);
  EXPECT_EQ(nfe.Ide.cNF, 12345678);
  EXPECT_EQ(doc.texto("/n:NFe/n:infNFe/@Id"), std::string("NFe") + kChave);
  EXPECT_EQ(doc.texto("/n:NFe/n:infNFe/@versao"), "4.00");
  // rfind with position 0 matches just at the start, so this pins the opening tags as text,
  // including the order of the attributes, which XPath does not see.
  EXPECT_EQ(xml.rfind("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" Id=\"NFe", 0), 0u)
      << xml;

  const std::vector<std::pair<std::string, std::string>> ide = {
      {"cUF", "35"},
      {"cNF", "12345678"},
      {"natOp", "VENDA"},
      {"mod", "65"},
      {"serie", "1"},
      {"nNF", "123"},
      {"dhEmi", "2019-02-27T14:05:09-03:00"},
      {"tpNF", "1"},
      {"idDest", "1"},
      {"cMunFG", "3550308"},
      {"tpImp", "4"},
      {"tpEmis", "1"},
      {"cDV", "8"},
      {"tpAmb", "1"},
      {"finNFe", "1"},
      {"indFinal", "1"},
      {"indPres", "1"},
      {"procEmi", "0"},
      {"verProc", "Talvora 1.0"},
  };
  for (const auto& [tag, valor] : ide) EXPECT_EQ(doc.texto(kIde + std::string("n:") + tag), valor) << tag;
  // From layout 4.00 the payment indicator lives in pag, and an NFC-e has no exit date.
  for (const char* ausente : {"indPag", "dhSaiEnt", "dhCont", "xJust", "NFref", "dEmi"})
    EXPECT_EQ(doc.contar(kIde + std::string("n:") + ausente), 0) << ausente;

  const std::vector<std::pair<std::string, std::string>> emit = {
      {"n:CNPJ", "11222333000181"},
      {"n:xNome", "RESTAURANTE EXEMPLO LTDA"},
      {"n:xFant", "EXEMPLO"},
      {"n:enderEmit/n:xLgr", "RUA DAS FLORES"},
      {"n:enderEmit/n:nro", "007"},
      {"n:enderEmit/n:cMun", "3550308"},
      {"n:enderEmit/n:xMun", "SAO PAULO"},
      {"n:enderEmit/n:UF", "SP"},
      {"n:enderEmit/n:CEP", "01001000"},
      {"n:enderEmit/n:cPais", "1058"},
      {"n:enderEmit/n:xPais", "BRASIL"},
      {"n:enderEmit/n:fone", "1133334444"},
      {"n:IE", "ISENTO"},
      {"n:CRT", "1"},
  };
  for (const auto& [caminho, valor] : emit) EXPECT_EQ(doc.texto(kEmit + caminho), valor) << caminho;
  EXPECT_EQ(doc.contar(std::string(kEmit) + "n:CNAE"), 0);

  // An NFC-e without an identified buyer has no dest, and nothing else optional.
  for (const char* grupo : {"dest", "avulsa", "retirada", "entrega", "autXML"})
    EXPECT_EQ(doc.contar(std::string("/n:NFe/n:infNFe/n:") + grupo), 0) << grupo;
  EXPECT_EQ(doc.contar("/n:NFe/n:infNFeSupl"), 0);
  EXPECT_EQ(doc.contar("//ds:Signature"), 0);
}

// Shows when dest is written and how the buyer is identified. An NFC-e with no buyer data has no
// dest, while model 55 has one even then, with a CNPJ of fourteen zeros. Country 249 makes the
// recipient foreign although a CNPJ is given, and a filled idEstrangeiro does so on its own.
TEST_F(NFeWriter, RecipientByModelDocumentAndCountry) {
  struct Caso {
    const char* nome;
    int modelo;
    TfscTipoAmbiente ambiente;
    const char* cnpjCpf;
    const char* idEstrangeiro;
    int cPais;
    const char* xLgr;
    // Expected: elements under dest (count) and values; "" checks presence only.
    int dest;
    std::vector<std::pair<std::string, std::string>> valores;
    std::vector<std::string> ausentes;
  };
  const char* const homolog = "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";
  const std::vector<Caso> casos = {
      {"nfce sem comprador", 65, taProducao, "", "", 1058, "", 0, {}, {}},
      {"nfe sem comprador",
       55,
       taProducao,
       "",
       "",
       1058,
       "",
       1,
       {{"n:CNPJ", "00000000000000"}, {"n:enderDest/n:UF", "SP"}},
       {"n:idEstrangeiro", "n:CPF"}},
      {"nfce so com cpf em homologacao",
       65,
       taHomologacao,
       "123.456.789-09",
       "",
       1058,
       "",
       1,
       {{"n:CPF", "12345678909"}, {"n:xNome", homolog}, {"n:indIEDest", "1"}},
       {"n:CNPJ", "n:enderDest", "n:idEstrangeiro"}},
      {"nfce com cpf e rua",
       65,
       taProducao,
       "12345678909",
       "",
       1058,
       "RUA B",
       1,
       {{"n:CPF", "12345678909"}, {"n:xNome", "CLIENTE"}, {"n:enderDest/n:xLgr", "RUA B"}},
       {}},
      {"pais zero conta como Brasil",
       55,
       taProducao,
       "11222333000181",
       "",
       0,
       "RUA B",
       1,
       {{"n:CNPJ", "11222333000181"}, {"n:enderDest/n:cMun", "3550308"}, {"n:enderDest/n:UF", "SP"}},
       {"n:idEstrangeiro", "n:enderDest/n:cPais"}},
      {"estrangeiro pelo pais",
       55,
       taProducao,
       "11222333000181",
       "",
       249,
       "MAIN STREET",
       1,
       {{"n:idEstrangeiro", ""},
        {"n:enderDest/n:cMun", "9999999"},
        {"n:enderDest/n:xMun", "EXTERIOR"},
        {"n:enderDest/n:UF", "EX"},
        {"n:enderDest/n:cPais", "249"}},
       {"n:CNPJ", "n:CPF"}},
      {"nfce de estrangeiro identificado",
       65,
       taProducao,
       "",
       "AB123456",
       1058,
       "",
       1,
       {{"n:idEstrangeiro", "AB123456"}},
       {"n:CNPJ", "n:CPF", "n:enderDest"}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // Each row starts from a new tree, because a writer run can change the tree and the data of
    // one row must not leak into the next.
    nfe = TNFe();
    teste::preencherNFCeMinima(nfe);
    nfe.Ide.modelo = caso.modelo;
    nfe.Ide.tpAmb = caso.ambiente;
    TDest& dest = nfe.Dest;
    dest.CNPJCPF = caso.cnpjCpf;
    dest.idEstrangeiro = caso.idEstrangeiro;
    dest.xNome = "CLIENTE";
    dest.EnderDest.cPais = caso.cPais;
    dest.EnderDest.xLgr = caso.xLgr;
    dest.EnderDest.nro = "12";
    dest.EnderDest.xBairro = "CENTRO";
    // The municipality and state are Brazilian in all rows, also for the foreign recipient, so
    // 9999999, EXTERIOR and EX in the XML come from the country rule and not from the data.
    dest.EnderDest.cMun = 3550308;
    dest.EnderDest.xMun = "SAO PAULO";
    dest.EnderDest.UF = "SP";
    XmlLido doc = gerar();
    ASSERT_TRUE(doc.valido()) << xml;
    ASSERT_EQ(doc.contar("/n:NFe/n:infNFe/n:dest"), caso.dest);
    for (const auto& [caminho, valor] : caso.valores) {
      // idEstrangeiro is expected empty in one row, so the count has to prove that the element is
      // there.
      EXPECT_EQ(doc.contar(kDest + caminho), 1) << caminho;
      EXPECT_EQ(doc.texto(kDest + caminho), valor) << caminho;
    }
    for (const std::string& caminho : caso.ausentes) EXPECT_EQ(doc.contar(kDest + caminho), 0) << caminho;
    // dest stands right after emit.
    if (caso.dest) {
      // The first predicate takes the nearest sibling and the second tests its name. The other way
      // round, a dest anywhere after emit would pass.
      EXPECT_EQ(doc.contar("/n:NFe/n:infNFe/n:emit/following-sibling::*[1][self::n:dest]"), 1);
    }
  }
}

// One rule serves four addresses: one or two digits, with the spaces around them dropped, are
// filled up to three places, so 7 becomes 007 and 12 becomes 012. Longer numbers such as 1234 and
// entries such as S/N or 1A stay as they are.
TEST_F(NFeWriter, StreetNumbersOfOneOrTwoDigitsGetLeadingZeros) {
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"7", "007"}, {"12", "012"}, {" 5 ", "005"}, {"305", "305"}, {"S/N", "S/N"}, {"1A", "1A"}, {"1234", "1234"},
  };
  for (const auto& [nro, escrito] : casos) {
    nfe.Emit.EnderEmit.nro = nro;
    nfe.Ide.modelo = 55;
    nfe.Dest.CNPJCPF = "12345678909";
    nfe.Dest.EnderDest = {"RUA B", nro, "", "CENTRO", 3550308, "SAO PAULO", "SP", 1001000, 1058, "BRASIL", ""};
    nfe.Retirada.xLgr = "RUA C";
    nfe.Retirada.nro = nro;
    nfe.Entrega.xLgr = "RUA D";
    nfe.Entrega.nro = nro;
    XmlLido doc = gerar();
    for (const char* caminho :
         {"n:emit/n:enderEmit/n:nro", "n:dest/n:enderDest/n:nro", "n:retirada/n:nro", "n:entrega/n:nro"})
      EXPECT_EQ(doc.texto(std::string("/n:NFe/n:infNFe/") + caminho), escrito) << nro << " em " << caminho;
  }
}

TEST_F(NFeWriter, IssuerIsDomesticButItsCountryDecidesThePickUpPlace) {
  // The issuer's own address ignores this country and is written with 1058, yet the value turns
  // the pick-up place foreign.
  nfe.Emit.EnderEmit.cPais = 249;
  nfe.Retirada = {};
  nfe.Retirada.CNPJCPF = "11222333000181";
  nfe.Retirada.xLgr = "RUA DO DEPOSITO";
  nfe.Retirada.nro = "100";
  nfe.Retirada.xBairro = "BRAS";
  nfe.Retirada.cMun = 3550308;
  nfe.Retirada.xMun = "SAO PAULO";
  nfe.Retirada.UF = "SP";
  // The cast assigns the TLocal part alone, so both places start from equal data and the
  // difference in the XML comes from the writer.
  static_cast<TLocal&>(nfe.Entrega) = nfe.Retirada;
  XmlLido doc = gerar();
  EXPECT_EQ(doc.texto(std::string(kEmit) + "n:enderEmit/n:cPais"), "1058");
  EXPECT_EQ(doc.texto(std::string(kEmit) + "n:enderEmit/n:UF"), "SP");
  EXPECT_EQ(doc.texto("/n:NFe/n:infNFe/n:retirada/n:cMun"), "9999999");
  EXPECT_EQ(doc.texto("/n:NFe/n:infNFe/n:retirada/n:xMun"), "EXTERIOR");
  EXPECT_EQ(doc.texto("/n:NFe/n:infNFe/n:retirada/n:UF"), "EX");
  // The delivery place is written as the tree holds it.
  EXPECT_EQ(doc.texto("/n:NFe/n:infNFe/n:entrega/n:cMun"), "3550308");
  EXPECT_EQ(doc.texto("/n:NFe/n:infNFe/n:entrega/n:UF"), "SP");
  EXPECT_EQ(doc.texto("/n:NFe/n:infNFe/n:entrega/n:CNPJ"), "11222333000181");
}

TEST_F(NFeWriter, MunicipalityFilesCompleteCodeAndName) {
  testing::TempDir pasta;
  // The file is named after the state code 35 and has one municipality per line: the code, a space
  // and the name, ended by CR and LF.
  pasta.write("MunIBGE-UF35.txt", "3550308 SAO PAULO\r\n3509502 CAMPINAS\r\n");
  // The two addresses lack opposite halves: the issuer has a name without a code, the recipient a
  // code without a name. The lookup has to work both ways, and to match Campinas with CAMPINAS.
  nfe.Emit.EnderEmit.cMun = 0;
  nfe.Emit.EnderEmit.xMun = "Campinas";
  nfe.Ide.modelo = 55;
  nfe.Dest.CNPJCPF = "12345678909";
  nfe.Dest.EnderDest = {"RUA B", "1", "", "CENTRO", 3550308, "", "SP", 1001000, 1058, "BRASIL", ""};
  {
    // The options belong to the writer and must be set before GerarXml, so the test builds its own
    // TNFeW here in place of gerar().
    TNFeW writer(nfe);
    writer.Opcoes.NormatizarMunicipios = true;
    writer.Opcoes.PathArquivoMunicipios = pasta.path().string();
    writer.GerarXml();
    XmlLido doc(writer.Gerador.ArquivoFormatoXML);
    EXPECT_EQ(doc.texto(std::string(kEmit) + "n:enderEmit/n:cMun"), "3509502");
    EXPECT_EQ(doc.texto(std::string(kEmit) + "n:enderEmit/n:xMun"), "Campinas");
    EXPECT_EQ(doc.texto(std::string(kDest) + "n:enderDest/n:xMun"), "SAO PAULO");
  }
  // Without the option the values pass as they are, and a missing code is reported.
  XmlLido doc = gerar();
  EXPECT_EQ(doc.texto(std::string(kEmit) + "n:enderEmit/n:cMun"), "0");
  EXPECT_TRUE(temAlerta(gerador, "C10/cMun", "Conteúdo inválido")) << alertas(gerador);
}

TEST_F(NFeWriter, OlderLayouts) {
  nfe.Ide.modelo = 55;
  nfe.Ide.dSaiEnt = EncodeDate(2019, 2, 28);
  nfe.Ide.hSaiEnt = EncodeTime(8, 30, 0);
  nfe.Ide.NFref.Add().refNFe = kChave;
  nfe.Dest.CNPJCPF = "12345678909";
  nfe.Dest.EnderDest = {"RUA B", "1", "", "CENTRO", 3550308, "SAO PAULO", "SP", 1001000, 1058, "BRASIL", ""};
  nfe.Dest.indIEDest = inNaoContribuinte;

  nfe.infNFe.SetVersao(3);
  XmlLido v3 = gerar();
  EXPECT_EQ(v3.texto(std::string(kIde) + "n:dhEmi"), "2019-02-27T14:05:09-03:00");
  EXPECT_EQ(v3.texto(std::string(kIde) + "n:indPag"), "0");
  EXPECT_EQ(v3.contar(std::string(kDest) + "n:indIEDest"), 0);
  // Layout 3.00 does not write indIEDest, yet the run changes it in the tree from
  // inNaoContribuinte to inContribuinte. The 2.00 run below therefore starts from the changed
  // value.
  EXPECT_EQ(nfe.Dest.indIEDest, inContribuinte);
  EXPECT_EQ(v3.contar(std::string(kIde) + "*[last()][self::n:NFref]"), 1);

  nfe.infNFe.SetVersao(0);  // reads as 2.00
  XmlLido v2 = gerar();
  ASSERT_TRUE(v2.valido()) << xml;
  EXPECT_EQ(v2.texto("/n:NFe/n:infNFe/@versao"), "2.00");
  EXPECT_EQ(v2.texto(std::string(kIde) + "n:dEmi"), "2019-02-27");
  EXPECT_EQ(v2.texto(std::string(kIde) + "n:dSaiEnt"), "2019-02-28");
  EXPECT_EQ(v2.texto(std::string(kIde) + "n:hSaiEnt"), "08:30:00");
  EXPECT_EQ(v2.contar(std::string(kIde) + "n:dhEmi"), 0);
  EXPECT_EQ(v2.contar(std::string(kIde) + "n:idDest"), 0);
  // In 2.00 the references follow cMunFG directly, whereas in 3.00 they close the ide group.
  EXPECT_EQ(v2.contar(std::string(kIde) + "n:cMunFG/following-sibling::*[1][self::n:NFref]"), 1);
  EXPECT_EQ(v2.texto(std::string(kIde) + "n:NFref/n:refNFe"), kChave);
  // Up to 2.00 the recipient's IE is written even when empty.
  EXPECT_EQ(v2.contar(std::string(kDest) + "n:IE"), 1);
}

TEST_F(NFeWriter, SingleEntryIssuedByTheTaxOfficeKeysOnItsCNPJ) {
  nfe.Ide.modelo = 55;
  // Date and time go into one field here, since layout 4.00 writes them together as dhSaiEnt with
  // the offset; OlderLayouts fills hSaiEnt separately for 2.00.
  nfe.Ide.dSaiEnt = EncodeDateTime(2019, 2, 28, 8, 30, 0);
  nfe.Dest.CNPJCPF = "12345678909";
  nfe.Dest.EnderDest = {"RUA B", "1", "", "CENTRO", 3550308, "SAO PAULO", "SP", 1001000, 1058, "BRASIL", ""};
  nfe.Avulsa = {"34028316000103",
                "SEFAZ",
                "123",
                "AGENTE",
                "(11) 5555-6666",
                "SP",
                "DAR1",
                EncodeDate(2019, 2, 26),
                Currency(12.5),
                "POSTO FISCAL",
                EncodeDate(2019, 2, 27)};
  XmlLido doc = gerar();
  // NFe takes 3 characters, the state 2 and the year and month 4, so the CNPJ starts at position 9
  // and runs for 14. It is the one from Avulsa, not the issuer's.
  EXPECT_EQ(nfe.infNFe.ID.substr(9, 14), "34028316000103");
  EXPECT_EQ(doc.texto(std::string(kIde) + "n:dhSaiEnt"), "2019-02-28T08:30:00-03:00");
  const std::string avulsa = "/n:NFe/n:infNFe/n:emit/following-sibling::*[1][self::n:avulsa]/n:";
  EXPECT_EQ(doc.texto(avulsa + "CNPJ"), "34028316000103");
  EXPECT_EQ(doc.texto(avulsa + "fone"), "1155556666");
  EXPECT_EQ(doc.texto(avulsa + "dEmi"), "2019-02-26");
  EXPECT_EQ(doc.texto(avulsa + "vDAR"), "12.50");
  EXPECT_EQ(doc.texto(avulsa + "dPag"), "2019-02-27");
  EXPECT_EQ(doc.contar("/n:NFe/n:infNFe/n:avulsa/following-sibling::*[1][self::n:dest]"), 1);
}

TEST_F(NFeWriter, ContingencyWithoutItsMomentIsReported) {
  nfe.Ide.tpEmis = teOffLine;
  nfe.Ide.xJust = "SEM CONEXAO COM A SEFAZ";
  XmlLido doc = gerar();
  EXPECT_FALSE(ok);
  EXPECT_TRUE(temAlerta(gerador, "B28/dhCont", "Nenhum valor informado")) << alertas(gerador);
  // 1899-12-30 is day zero of the Delphi date count, which an unset dhCont would print as; the
  // element must appear without that date.
  EXPECT_EQ(xml.find("1899-12-30"), std::string::npos) << xml;
  EXPECT_EQ(doc.contar(std::string(kIde) + "n:dhCont"), 1);
  EXPECT_EQ(doc.texto(std::string(kIde) + "n:xJust"), "SEM CONEXAO COM A SEFAZ");

  nfe.Ide.dhCont = EncodeDateTime(2019, 2, 27, 13, 0, 0);
  doc = gerar();
  EXPECT_TRUE(ok) << alertas(gerador);
  EXPECT_EQ(doc.texto(std::string(kIde) + "n:dhCont"), "2019-02-27T13:00:00-03:00");
  EXPECT_EQ(doc.contar(std::string(kIde) + "n:dhCont/following-sibling::*[1][self::n:xJust]"), 1);
}

TEST_F(NFeWriter, ReferencedDocuments) {
  TNFrefCollectionItem& nf = nfe.Ide.NFref.Add();
  // Month 13 makes the period invalid, yet 1913 is written as given and the fault shows as an
  // alert. The model 2 is written as 02 and raises no alert about the model.
  nf.RefNF = {35, "1913", "11222333000181", 2, 1, 55};
  TNFrefCollectionItem& nfp = nfe.Ide.NFref.Add();
  nfp.RefNFP = {35, "1902", "12345678909", "123456", "04", 2, 77};
  TNFrefCollectionItem& ecf = nfe.Ide.NFref.Add();
  // Short counters are filled with zeros on the left: 5 becomes 005 in nECF and 1234 becomes
  // 001234 in nCOO.
  ecf.RefECF = {ECFModRef2D, "5", "1234"};
  nfe.Ide.NFref.Add().refCTe = "1234";
  XmlLido doc = gerar();
  const std::string ref = std::string(kIde) + "n:NFref";
  EXPECT_EQ(doc.contar(ref), 4);
  EXPECT_EQ(doc.texto(ref + "[1]/n:refNF/n:AAMM"), "1913");
  EXPECT_EQ(doc.texto(ref + "[1]/n:refNF/n:mod"), "02");
  EXPECT_EQ(doc.texto(ref + "[2]/n:refNFP/n:CPF"), "12345678909");
  EXPECT_EQ(doc.texto(ref + "[2]/n:refNFP/n:mod"), "04");
  EXPECT_EQ(doc.texto(ref + "[3]/n:refECF/n:mod"), "2D");
  EXPECT_EQ(doc.texto(ref + "[3]/n:refECF/n:nECF"), "005");
  EXPECT_EQ(doc.texto(ref + "[3]/n:refECF/n:nCOO"), "001234");
  EXPECT_TRUE(temAlerta(gerador, "B16/AAMM", "Periodo inválido")) << alertas(gerador);
  EXPECT_TRUE(temAlerta(gerador, "B20i/refCTe", "Conteúdo inválido")) << alertas(gerador);
  EXPECT_FALSE(temAlerta(gerador, "B18/mod", "Modelo de documento inválido")) << alertas(gerador);

  // The faulty references have to go, as the count of alerts below allows just the two about the
  // limits. 501 references and 11 autXML entries are one above 500 and 10, and none of them is cut
  // off.
  nfe.Ide.NFref.Clear();
  for (int i = 0; i < 501; ++i) nfe.Ide.NFref.Add().refNFe = kChave;
  for (int i = 0; i < 11; ++i) nfe.autXML.Add().CNPJCPF = "11222333000181";
  doc = gerar();
  EXPECT_EQ(doc.contar(ref), 501);
  EXPECT_EQ(doc.contar("/n:NFe/n:infNFe/n:autXML/n:CNPJ"), 11);
  ASSERT_EQ(gerador.ListaDeAlertas.size(), 2u) << alertas(gerador);
  EXPECT_TRUE(temAlerta(gerador, "B12a/NFref", "Máximo 500"));
  EXPECT_TRUE(temAlerta(gerador, "G50/autXML", "Máximo 10"));
}

TEST_F(NFeWriter, SupplementSignatureAndProtocolFrameTheDocument) {
  nfe.infNFeSupl.qrCode = "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=" + std::string(kChave) +
                          "|2|2|1|0123456789ABCDEF0123456789ABCDEF01234567";
  nfe.infNFeSupl.urlChave = "https://www.nfce.fazenda.sp.gov.br/consulta";
  nfe.signature.DigestValue = "ZGlnZXN0";
  XmlLido doc = gerar();
  EXPECT_EQ(doc.texto("/n:NFe/n:infNFeSupl/n:qrCode"), nfe.infNFeSupl.qrCode);
  EXPECT_NE(xml.find("<qrCode><![CDATA[https://"), std::string::npos) << xml;
  EXPECT_EQ(doc.texto("/n:NFe/n:infNFeSupl/n:urlChave"), nfe.infNFeSupl.urlChave);
  // A document that is only partly signed carries no Signature.
  EXPECT_EQ(doc.contar("//ds:Signature"), 0);
  EXPECT_EQ(doc.contar("/n:NFe/n:protNFe"), 0);

  nfe.signature.SignatureValue = "c2lnbmF0dXJl";
  nfe.signature.X509Certificate = "Y2VydGlmaWNhZG8=";
  nfe.procNFe.nProt = "135190000000001";
  nfe.procNFe.tpAmb = taHomologacao;
  nfe.procNFe.verAplic = "SP_NFCE_PL_009_V400";
  nfe.procNFe.chNFe = kChave;
  nfe.procNFe.dhRecbto = EncodeDateTime(2019, 2, 27, 14, 5, 30);
  nfe.procNFe.digVal = "ZGlnZXN0";
  nfe.procNFe.cStat = 100;
  // The ampersand and the opening angle bracket must be escaped in the XML, or the document would
  // not parse; reading xMotivo back gives the plain text.
  nfe.procNFe.xMotivo = "Autorizado o uso da NF-e & <teste>";
  doc = gerar();
  ASSERT_TRUE(doc.valido()) << xml;
  EXPECT_EQ(xml.rfind("<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe", 0), 0u);
  EXPECT_EQ(doc.contar("/n:nfeProc/n:NFe/n:infNFe/following-sibling::*[1][self::n:infNFeSupl]"), 1);
  EXPECT_EQ(doc.contar("/n:nfeProc/n:NFe/n:infNFeSupl/following-sibling::*[1][self::ds:Signature]"), 1);
  EXPECT_EQ(doc.texto("//ds:Reference/@URI"), std::string("#NFe") + kChave);
  // The tree keeps the bare key in URI, while the Reference in the document has #NFe in front of
  // it.
  EXPECT_EQ(nfe.signature.URI, kChave);
  EXPECT_EQ(doc.texto("//ds:SignatureValue"), "c2lnbmF0dXJl");
  const std::string prot = "/n:nfeProc/n:protNFe/n:infProt/n:";
  EXPECT_EQ(doc.texto("/n:nfeProc/n:protNFe/@versao"), "4.00");
  EXPECT_EQ(doc.texto(prot + "tpAmb"), "2");
  EXPECT_EQ(doc.texto(prot + "dhRecbto"), "2019-02-27T14:05:30-03:00");
  EXPECT_EQ(doc.texto(prot + "nProt"), "135190000000001");
  EXPECT_EQ(doc.texto(prot + "cStat"), "100");
  EXPECT_EQ(doc.texto(prot + "xMotivo"), "Autorizado o uso da NF-e & <teste>");
  EXPECT_TRUE(xml.ends_with("</protNFe></nfeProc>")) << xml;

  // The authority's own offset, when its answer gave one, stays with its time.
  nfe.procNFe.fusoRecbto.valor = "-02:00";
  doc = gerar();
  // The clock time stays the same and just the suffix changes from -03:00, so the value is not
  // converted between offsets.
  EXPECT_EQ(doc.texto(prot + "dhRecbto"), "2019-02-27T14:05:30-02:00");
}

TEST_F(NFeWriter, InvalidNumericCodeRaisesBeforeWriting) {
  TNFeW writer(nfe);
  // Marks the output, so the last check can tell that a failed run leaves the earlier text in
  // place.
  writer.Gerador.ArquivoFormatoXML = "anterior";
  // The code is set after the writer is built, so the test also depends on the writer reading the
  // tree when GerarXml runs.
  nfe.Ide.cNF = -3;
  // EXPECT_THROW checks the type but not the message, so an inner catch compares the text and
  // rethrows; without the rethrow the macro would see no exception and fail.
  EXPECT_THROW(
      {
        try {
          writer.GerarXml();
        } catch (const EOrvaDFeException& e) {
          EXPECT_STREQ(e.what(), "Código Numérico inválido, Chave não Gerada");
          throw;
        }
      },
      EOrvaDFeException);
  EXPECT_EQ(writer.Gerador.ArquivoFormatoXML, "anterior");
}

TEST_F(NFeWriter, AssignedTreeWritesTheSameDocument) {
  TNFe origem;
  teste::preencherArvoreCompleta(origem);
  origem.Ide.cNF = 4321;  // a fixed code, so both runs build the same key
  TNFe copia;
  // The copy is compared through the writer: a field that Assign misses shows up if
  // preencherArvoreCompleta fills it and the writer writes it.
  copia.Assign(origem);

  TNFeW escritorOrigem(origem);
  TNFeW escritorCopia(copia);
  escritorOrigem.GerarXml();
  escritorCopia.GerarXml();
  // Two empty documents would also be equal, so the comparison below means something only once
  // this holds.
  EXPECT_FALSE(escritorOrigem.Gerador.ArquivoFormatoXML.empty());
  EXPECT_EQ(escritorCopia.Gerador.ArquivoFormatoXML, escritorOrigem.Gerador.ArquivoFormatoXML);
  EXPECT_EQ(escritorCopia.Gerador.ListaDeAlertas, escritorOrigem.Gerador.ListaDeAlertas);
  // GerarXml has filled origem.infNFe.ID by now; the file name is made of the digits of the key
  // and the suffix, without the NFe prefix.
  EXPECT_EQ(escritorCopia.ObterNomeArquivo(), ApenasDigitos(origem.infNFe.ID) + "-nfe.xml");
}

}  // namespace
}  // namespace talvora::fiscal
