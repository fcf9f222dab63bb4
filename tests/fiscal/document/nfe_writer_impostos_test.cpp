// The item taxes as the writer writes them: which ICMS form each code and layout
// gets, which elements and decimals each form carries, and when PIS, COFINS, IPI,
// II, ISSQN and the interstate sharing are written at all.
#include <functional>
#include <string>
#include <vector>

#include "fiscal/document/conversao.h"
#include "platform/text.h"
#include "tests/fiscal/document/nfe_writer_teste.h"

namespace talvora::fiscal {
namespace {

using teste::alertas;
using teste::temAlerta;
using teste::XmlLido;

// The path ends in a slash so a test can append an element name such as n:ICMS. XPath counts from
// 1, so det[1] is the item that item() returns as nfe.Det[0].
const char* const kImposto = "/n:NFe/n:infNFe/n:det[1]/n:imposto/";

// The item starts with no taxes set by this fixture. A test fills them through item(), calls
// gerar() and reads the result by XPath; it may then change the same tree and call gerar() again.
class NFeWriterImpostos : public teste::NFeWriterTeste {
 protected:
  void SetUp() override {
    NFeWriterTeste::SetUp();
    teste::adicionarItem(nfe, 1, "1", "SEM GTIN", "PRATO", "21069090", "5102", "UN", 1, 100, 100);
  }
  TDetCollectionItem& item() { return nfe.Det[0]; }
};

// Every value of the ICMS forms filled, so each form shows which of them it takes;
// the FCP values stay at zero, so their blocks stay out unless a case fills them.
void preencherICMS(TICMS& icms) {
  icms.orig = oeNacional;
  icms.modBC = dbiValorOperacao;
  icms.vBC = 100;
  icms.pRedBC = 10;
  icms.pICMS = 18;
  icms.vICMS = 18;
  icms.modBCST = dbisMargemValorAgregado;
  // The ST values agree with one another: 100 raised by 40 percent gives the base of 140, 18
  // percent of that is 25.20, and less the 18 of own ICMS it leaves 7.20.
  icms.pMVAST = 40;
  icms.vBCST = 140;
  icms.pICMSST = 18;
  icms.vICMSST = 7.2;
  icms.vBCSTRet = 50;
  icms.pST = 18;
  icms.vICMSSTRet = 9;
  icms.vBCSTDest = 60;
  icms.vICMSSTDest = 10.8;
  icms.pCredSN = 2.5;
  icms.vCredICMSSN = 2.5;
}

// Runs one row per combination of layout, regime and code. The children of the group are compared
// as an ordered list, so a form that gains, loses or reorders an element fails its row.
TEST_F(NFeWriterImpostos, IcmsFormByCodeAndLayout) {
  struct Caso {
    const char* nome;
    double versao;
    TfscCRT crt;
    TfscCSTIcms cst;
    TfscCSOSNIcms csosn;
    std::function<void(TICMS&)> ajuste;
    const char* grupo;
    const char* id;
    const char* elementos;
    const char* pICMS;  // "" when the form has no pICMS
  };
  const auto nada = [](TICMS&) {};
  // Zeroes the retained base and tax but leaves pST at 18, so the row that uses it shows that the
  // rate alone does not bring the retained block into ICMS60.
  const auto semRetido = [](TICMS& i) {
    i.vBCSTRet = 0;
    i.vICMSSTRet = 0;
  };
  const auto desonerado = [](TICMS& i) {
    i.vICMSDeson = 5;
    i.motDesICMS = mdiOutros;
  };
  // The base of 100 at 2 percent gives the 2 of vFCP. ICMS00 is expected to carry pFCP and vFCP
  // without the base, while ICMS10 carries vBCFCP too, ahead of its ST elements.
  const auto comFCP = [](TICMS& i) {
    i.vBCFCP = 100;
    i.pFCP = 2;
    i.vFCP = 2;
  };
  const char* const proprio = "orig,CST,modBC,vBC,pICMS,vICMS";
  const char* const st = "modBCST,pMVAST,vBCST,pICMSST,vICMSST";
  // Caso holds bare char pointers, so the strings whose c_str() goes into a row must be named
  // locals that live as long as casos. A temporary built inside the row would leave the pointer
  // dangling.
  const std::string lista10 = std::string(proprio) + "," + st;
  // Here pRedBC comes before vBC, while part, lista90 and sn900 have it after vBC. The lists are
  // compared in order, so they cannot share one prefix.
  const std::string lista70 = std::string("orig,CST,modBC,pRedBC,vBC,pICMS,vICMS,") + st;
  const std::string lista70Deson = lista70 + ",vICMSDeson,motDesICMS";
  const std::string part = std::string("orig,CST,modBC,vBC,pRedBC,pICMS,vICMS,") + st + ",pBCOp,UFST";
  const std::string lista90 = std::string("orig,CST,modBC,vBC,pRedBC,pICMS,vICMS,") + st;
  const std::string sn900 = std::string("orig,CSOSN,modBC,vBC,pRedBC,pICMS,vICMS,") + st + ",pCredSN,vCredICMSSN";
  const char* const repasse = "orig,CST,vBCSTRet,vICMSSTRet,vBCSTDest,vICMSSTDest";
  // Several rows differ from a neighbour mainly in layout. CST 20 with relief writes vICMSDeson in
  // 3.10 but not in 3.00, whereas CST 70 has it already in 3.00. ICMS60 carries pST in 4.00 but
  // not in 3.10, and cstRep60 goes into ICMS60 in 3.10 but into ICMSST in 4.00.
  const std::vector<Caso> casos = {
      {"00 em 4.00", 4.00, crtRegimeNormal, cst00, csosnVazio, nada, "ICMS00", "N02", proprio, "18.0000"},
      {"00 em 3.10", 3.10, crtRegimeNormal, cst00, csosnVazio, nada, "ICMS00", "N02", proprio, "18.0000"},
      {"00 em 3.00", 3.00, crtRegimeNormal, cst00, csosnVazio, nada, "ICMS00", "N02", proprio, "18.00"},
      {"00 com FCP sem base", 4.00, crtRegimeNormal, cst00, csosnVazio, comFCP, "ICMS00", "N02",
       "orig,CST,modBC,vBC,pICMS,vICMS,pFCP,vFCP", "18.0000"},
      {"00 de excesso de receita", 4.00, crtSimplesExcessoReceita, cst00, csosn102, nada, "ICMS00", "N02", proprio,
       "18.0000"},
      {"10", 4.00, crtRegimeNormal, cst10, csosnVazio, nada, "ICMS10", "N03", lista10.c_str(), "18.0000"},
      {"10 com FCP no bloco b", 4.00, crtRegimeNormal, cst10, csosnVazio, comFCP, "ICMS10", "N03",
       "orig,CST,modBC,vBC,pICMS,vICMS,vBCFCP,pFCP,vFCP,modBCST,pMVAST,vBCST,pICMSST,vICMSST", "18.0000"},
      {"partilha do 10", 4.00, crtRegimeNormal, cstPart10, csosnVazio,
       [](TICMS& i) {
         i.UFST = "RJ";
         i.pBCOp = 50;
       },
       "ICMSPart", "N10a", part.c_str(), "18.0000"},
      {"20 sem desoneracao em 3.00", 3.00, crtRegimeNormal, cst20, csosnVazio, desonerado, "ICMS20", "N04",
       "orig,CST,modBC,pRedBC,vBC,pICMS,vICMS", "18.00"},
      {"20 com desoneracao em 3.10", 3.10, crtRegimeNormal, cst20, csosnVazio, desonerado, "ICMS20", "N04",
       "orig,CST,modBC,pRedBC,vBC,pICMS,vICMS,vICMSDeson,motDesICMS", "18.0000"},
      {"70 com desoneracao ja em 3.00", 3.00, crtRegimeNormal, cst70, csosnVazio, desonerado, "ICMS70", "N09",
       lista70Deson.c_str(), "18.00"},
      {"41 como 40", 4.00, crtRegimeNormal, cst41, csosnVazio, nada, "ICMS40", "N06", "orig,CST", ""},
      {"40 desonerado", 4.00, crtRegimeNormal, cst40, csosnVazio, desonerado, "ICMS40", "N06",
       "orig,CST,vICMSDeson,motDesICMS", ""},
      {"60 sem retido", 4.00, crtRegimeNormal, cst60, csosnVazio, semRetido, "ICMS60", "N08", "orig,CST", ""},
      {"60 com retido", 4.00, crtRegimeNormal, cst60, csosnVazio, nada, "ICMS60", "N08",
       "orig,CST,vBCSTRet,pST,vICMSSTRet", ""},
      {"60 com retido em 3.10", 3.10, crtRegimeNormal, cst60, csosnVazio, nada, "ICMS60", "N08",
       "orig,CST,vBCSTRet,vICMSSTRet", ""},
      {"repasse do 60 em 3.10", 3.10, crtRegimeNormal, cstRep60, csosnVazio, nada, "ICMS60", "N10b", repasse, ""},
      {"repasse do 60 em 4.00", 4.00, crtRegimeNormal, cstRep60, csosnVazio, nada, "ICMSST", "N10b", repasse, ""},
      {"repasse do 41", 3.10, crtRegimeNormal, cstRep41, csosnVazio, nada, "ICMSST", "N10b", repasse, ""},
      {"90", 4.00, crtRegimeNormal, cst90, csosnVazio, nada, "ICMS90", "N12", lista90.c_str(), "18.0000"},
      {"90 sem valores", 4.00, crtRegimeNormal, cst90, csosnVazio,
       [](TICMS& i) {
         // ajuste runs after the loop has set the codes, so this reset also wipes the CST and has
         // to put it back. With no values left, ICMS90 is expected to shrink to orig and CST.
         i = TICMS{};
         i.CST = cst90;
       },
       "ICMS90", "N12", "orig,CST", ""},
      {"45 sem forma propria", 4.00, crtRegimeNormal, cst45, csosnVazio, nada, "ICMS", "N", "orig,CST", ""},
      {"csosn 101", 4.00, crtSimplesNacional, cst00, csosn101, nada, "ICMSSN101", "N10c",
       "orig,CSOSN,pCredSN,vCredICMSSN", ""},
      {"csosn 102", 4.00, crtSimplesNacional, cst00, csosn102, nada, "ICMSSN102", "N10d", "orig,CSOSN", ""},
      {"csosn 103 como 102", 4.00, crtSimplesNacional, cst00, csosn103, nada, "ICMSSN102", "N10d", "orig,CSOSN", ""},
      {"csosn 400 como 102", 4.00, crtSimplesNacional, cst00, csosn400, nada, "ICMSSN102", "N10d", "orig,CSOSN", ""},
      {"csosn 203 como 202", 4.00, crtSimplesNacional, cst00, csosn203, nada, "ICMSSN202", "N10f",
       "orig,CSOSN,modBCST,pMVAST,vBCST,pICMSST,vICMSST", ""},
      {"csosn 500", 4.00, crtSimplesNacional, cst00, csosn500, nada, "ICMSSN500", "N10g",
       "orig,CSOSN,vBCSTRet,pST,vICMSSTRet", ""},
      {"csosn 900", 4.00, crtSimplesNacional, cst00, csosn900, nada, "ICMSSN900", "N10h", sn900.c_str(), "18.0000"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    nfe.infNFe.SetVersao(caso.versao);
    nfe.Emit.CRT = caso.crt;
    TICMS& icms = item().Imposto.ICMS;
    // Starting from a fresh TICMS keeps the extras of one row, such as its FCP, relief or UFST
    // values, from reaching the next; preencherICMS does not overwrite those.
    icms = TICMS{};
    preencherICMS(icms);
    icms.CST = caso.cst;
    icms.CSOSN = caso.csosn;
    caso.ajuste(icms);
    XmlLido doc = gerar();
    ASSERT_TRUE(doc.valido()) << xml;
    const std::string icmsPath = std::string(kImposto) + "n:ICMS";
    // name() of several nodes gives the name of the first, so the count has to prove that there is
    // a single form before its name is compared.
    ASSERT_EQ(doc.contar(icmsPath + "/*"), 1);
    EXPECT_EQ(doc.texto("name(" + icmsPath + "/*)"), caso.grupo);
    // The id comes from the conversion functions, not from the XML. Only crtSimplesNacional goes
    // by CSOSN; the row for crtSimplesExcessoReceita carries csosn102 and still expects N02, the
    // id of its CST.
    const std::string id =
        caso.crt == crtSimplesNacional ? "N" + CSOSNIcmsToIdGrupo(caso.csosn) : "N" + CSTIcmsToIdGrupo(caso.cst);
    EXPECT_EQ(id, caso.id);
    EXPECT_EQ(doc.filhos(icmsPath + "/*"), caso.elementos);
    // An empty string starts with its terminator, so such a row skips the decimals; its list of
    // children has already shown that pICMS is absent. Where it is present, 18 reads 18.00 in 3.00
    // and 18.0000 in 3.10 and 4.00.
    if (*caso.pICMS) {
      EXPECT_EQ(doc.texto(icmsPath + "/*/n:pICMS"), caso.pICMS);
    }
  }
}

TEST_F(NFeWriterImpostos, IcmsPercentagesAndMoneyDecimals) {
  nfe.Emit.CRT = crtRegimeNormal;
  TICMS& icms = item().Imposto.ICMS;
  preencherICMS(icms);
  icms.CST = cst10;
  icms.vBCST = 140.5;
  icms.pMVAST = 40.1234;
  XmlLido doc = gerar();
  const std::string g = std::string(kImposto) + "n:ICMS/n:ICMS10/n:";
  EXPECT_EQ(doc.texto(g + "vBCST"), "140.50");
  EXPECT_EQ(doc.texto(g + "pMVAST"), "40.1234");
  EXPECT_EQ(doc.texto(g + "modBC"), "3");
  EXPECT_EQ(doc.texto(g + "modBCST"), "4");
}

TEST_F(NFeWriterImpostos, PisAndCofinsForms) {
  struct Caso {
    const char* nome;
    int modelo;
    TfscCstPis cst;
    Currency vBC, pPIS, vPIS, qBCProd, vAliqProd;
    const char* grupo;  // "" for no PIS group at all
    const char* elementos;
    // True where both the rate and the quantity forms are filled: the quantity form is written and
    // an alert names the clash.
    bool conflito;
  };
  const std::vector<Caso> casos = {
      {"nfce 01 zerado fica de fora", 65, pis01, 0, 0, 0, 0, 0, "", "", false},
      {"nfce 50 zerado fica de fora", 65, pis50, 0, 0, 0, 0, 0, "", "", false},
      {"nfce 07 nao tributado", 65, pis07, 0, 0, 0, 0, 0, "PISNT", "CST", false},
      {"nfce 99 zerado", 65, pis99, 0, 0, 0, 0, 0, "PISOutr", "CST,vBC,pPIS,vPIS", false},
      {"nfce 01 tributado", 65, pis01, 100, 0.65, 0.65, 0, 0, "PISAliq", "CST,vBC,pPIS,vPIS", false},
      {"nfe 01 zerado", 55, pis01, 0, 0, 0, 0, 0, "PISAliq", "CST,vBC,pPIS,vPIS", false},
      {"nfe 03 por quantidade", 55, pis03, 0, 0, 1.5, 10, 0.15, "PISQtde", "CST,qBCProd,vAliqProd,vPIS", false},
      {"nfe 99 com as duas formas", 55, pis99, 100, 0.65, 0.65, 10, 0.15, "PISOutr", "CST,qBCProd,vAliqProd,vPIS",
       true},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    nfe.Ide.modelo = caso.modelo;
    TPIS& pis = item().Imposto.PIS;
    pis.CST = caso.cst;
    pis.vBC = caso.vBC;
    pis.pPIS = caso.pPIS;
    pis.vPIS = caso.vPIS;
    pis.qBCProd = caso.qBCProd;
    pis.vAliqProd = caso.vAliqProd;
    // COFINS mirrors PIS with its own names.
    TCOFINS& cofins = item().Imposto.COFINS;
    // The cast goes through the number, so TfscCstPis and TfscCstCofins must list their codes in
    // the same order; a code added in the middle of one of them alone would pair PIS with the
    // wrong COFINS code.
    cofins.CST = static_cast<TfscCstCofins>(static_cast<int>(caso.cst));
    cofins.vBC = caso.vBC;
    cofins.pCOFINS = caso.pPIS;
    cofins.vCOFINS = caso.vPIS;
    cofins.qBCProd = caso.qBCProd;
    cofins.vAliqProd = caso.vAliqProd;
    XmlLido doc = gerar();
    ASSERT_TRUE(doc.valido()) << xml;
    // The continue matters beyond the checks it skips: caso.grupo + 3 below would point past the
    // end of an empty string.
    if (!*caso.grupo) {
      EXPECT_EQ(doc.contar(std::string(kImposto) + "n:PIS"), 0);
      EXPECT_EQ(doc.contar(std::string(kImposto) + "n:COFINS"), 0);
      continue;
    }
    EXPECT_EQ(doc.texto("name(" + std::string(kImposto) + "n:PIS/*)"), caso.grupo);
    EXPECT_EQ(doc.filhos(std::string(kImposto) + "n:PIS/*"), caso.elementos);
    // Dropping the first three letters turns PISAliq into Aliq and so into COFINSAliq. The
    // renaming below likewise makes CST,vBC,pPIS,vPIS into CST,vBC,pCOFINS,vCOFINS.
    std::string cofinsGrupo = std::string("COFINS") + (caso.grupo + 3);
    std::string cofinsElementos = replaceAll(caso.elementos, "pPIS", "pCOFINS");
    cofinsElementos = replaceAll(cofinsElementos, "vPIS", "vCOFINS");
    EXPECT_EQ(doc.texto("name(" + std::string(kImposto) + "n:COFINS/*)"), cofinsGrupo);
    EXPECT_EQ(doc.filhos(std::string(kImposto) + "n:COFINS/*"), cofinsElementos);
    EXPECT_EQ(temAlerta(gerador, "PISOutr", "<qBCProd> e <vAliqProd>"), caso.conflito) << alertas(gerador);
    EXPECT_EQ(temAlerta(gerador, "COFINSOutr", "<pCOFINS>"), caso.conflito) << alertas(gerador);
  }
  // The decimals: rates with four from 3.10, money with two, quantities with four.
  nfe.Ide.modelo = 55;
  // The last row left 10 and 0.15 in the quantity fields, which a fresh TPIS clears.
  item().Imposto.PIS = TPIS{};
  item().Imposto.PIS.CST = pis01;
  item().Imposto.PIS.vBC = 100;
  item().Imposto.PIS.pPIS = 0.65;
  item().Imposto.PIS.vPIS = 0.65;
  XmlLido doc = gerar();
  EXPECT_EQ(doc.texto(std::string(kImposto) + "n:PIS/n:PISAliq/n:CST"), "01");
  EXPECT_EQ(doc.texto(std::string(kImposto) + "n:PIS/n:PISAliq/n:vBC"), "100.00");
  EXPECT_EQ(doc.texto(std::string(kImposto) + "n:PIS/n:PISAliq/n:pPIS"), "0.6500");
}

TEST_F(NFeWriterImpostos, PisAndCofinsSubstitution) {
  TImposto& imposto = item().Imposto;
  // Only the value: nothing to write.
  imposto.PISST.vPIS = 1;
  imposto.COFINSST.vCOFINS = 1;
  XmlLido doc = gerar();
  EXPECT_EQ(doc.contar(std::string(kImposto) + "n:PISST"), 0);
  EXPECT_EQ(doc.contar(std::string(kImposto) + "n:COFINSST"), 0);

  // Both forms: both groups, one after the other, after the alert.
  imposto.PISST = {100, 0.65, 10, 0.15, 2.15};
  // The totals add both forms: 100 at 3 percent is 3 and 10 units at 0.7 are 7, which makes 10.
  // For PISST above, 0.65 and 1.50 make 2.15.
  imposto.COFINSST = {100, 3, 10, 0.7, 10};
  doc = gerar();
  ASSERT_EQ(doc.contar(std::string(kImposto) + "n:PISST"), 2);
  EXPECT_EQ(doc.filhos(std::string(kImposto) + "n:PISST[1]"), "vBC,pPIS,vPIS");
  EXPECT_EQ(doc.filhos(std::string(kImposto) + "n:PISST[2]"), "qBCProd,vAliqProd,vPIS");
  ASSERT_EQ(doc.contar(std::string(kImposto) + "n:COFINSST"), 2);
  EXPECT_EQ(doc.filhos(std::string(kImposto) + "n:COFINSST[1]"), "vBC,pCOFINS,vCOFINS");
  EXPECT_EQ(doc.filhos(std::string(kImposto) + "n:COFINSST[2]"), "qBCProd,vAliqProd,vCOFINS");
  EXPECT_TRUE(temAlerta(gerador, "ID:R01/PISST", "<pPIS>")) << alertas(gerador);
  EXPECT_TRUE(temAlerta(gerador, "ID:T01/COFINSST", "<pCOFINS>")) << alertas(gerador);
  // The groups stand in their place; the zero PIS and COFINS of an NFC-e stay out.
  EXPECT_EQ(doc.filhos("/n:NFe/n:infNFe/n:det[1]/n:imposto"), "ICMS,PISST,PISST,COFINSST,COFINSST");
}

// One tree is changed step by step, so each gerar() sees what the earlier steps left behind;
// moving a step changes what the later ones test.
TEST_F(NFeWriterImpostos, IpiAndImportTax) {
  nfe.Ide.modelo = 55;
  TIPI& ipi = *item().Imposto.IPI;
  XmlLido doc = gerar();
  EXPECT_EQ(doc.contar(std::string(kImposto) + "n:IPI"), 0) << "an IPI at its defaults writes nothing";
  EXPECT_EQ(doc.contar(std::string(kImposto) + "n:II"), 0);

  ipi.CST = ipi50;
  ipi.vBC = 100;
  ipi.pIPI = 5;
  ipi.vIPI = 5;
  doc = gerar();
  EXPECT_EQ(doc.filhos(std::string(kImposto) + "n:IPI"), "cEnq,IPITrib");
  EXPECT_EQ(doc.texto(std::string(kImposto) + "n:IPI/n:cEnq"), "999");
  EXPECT_EQ(ipi.cEnq, "999") << "the default framing code stays in the tree";
  EXPECT_EQ(doc.filhos(std::string(kImposto) + "n:IPI/n:IPITrib"), "CST,vBC,pIPI,vIPI");
  EXPECT_EQ(doc.texto(std::string(kImposto) + "n:IPI/n:IPITrib/n:pIPI"), "5.0000");

  // Rate and quantity together: the alert, and the quantity form.
  ipi.qUnid = 10;
  // 10 units at 0.5 give the same 5 as 5 percent of 100, so vIPI fits either form and the clash
  // lies in having both filled.
  ipi.vUnid = 0.5;
  doc = gerar();
  EXPECT_EQ(doc.filhos(std::string(kImposto) + "n:IPI/n:IPITrib"), "CST,qUnid,vUnid,vIPI");
  EXPECT_TRUE(temAlerta(gerador, "ID:O07/IPITrib", "<qUnid>")) << alertas(gerador);

  // Assigning a new TIPI clears the rate, the quantities and the 999 that the writer stored in
  // cEnq. The contents are replaced but not the object, so ipi still refers to the tree.
  ipi = TIPI{};
  ipi.CST = ipi53;
  ipi.cEnq = "301";
  doc = gerar();
  EXPECT_EQ(doc.filhos(std::string(kImposto) + "n:IPI"), "cEnq,IPINT");
  EXPECT_EQ(doc.texto(std::string(kImposto) + "n:IPI/n:IPINT/n:CST"), "53");

  // The NFC-e carries no IPI at all.
  nfe.Ide.modelo = 65;
  doc = gerar();
  EXPECT_EQ(doc.contar(std::string(kImposto) + "n:IPI"), 0);

  // An import declares II even with nothing to pay.
  item().Prod.CFOP = "3102";
  doc = gerar();
  // With CFOP 5102 the first gerar() wrote no II; with 3102 the group appears with its four
  // elements, even though the model is still 65.
  EXPECT_EQ(doc.filhos(std::string(kImposto) + "n:II"), "vBC,vDespAdu,vII,vIOF");
  EXPECT_EQ(doc.texto(std::string(kImposto) + "n:II/n:vIOF"), "0.00");
}

TEST_F(NFeWriterImpostos, ServiceItemWritesIssqnInsteadOfIcms) {
  nfe.infNFe.SetVersao(3.10);
  nfe.Ide.modelo = 55;
  TImposto& imposto = item().Imposto;
  imposto.IPI->CST = ipi53;
  imposto.ISSQN->vBC = 100;
  imposto.ISSQN->vAliq = 5;
  imposto.ISSQN->vISSQN = 5;
  imposto.ISSQN->cMunFG = 3550308;
  imposto.ISSQN->cListServ = "14.01";
  imposto.ISSQN->indISS = iiExigivel;
  imposto.ISSQN->indIncentivo = iiNao;
  // The same CFOP brings II into the document in IpiAndImportTax, but the list of children below
  // has none: on this service item ISSQN stands in place of ICMS and II does not appear.
  item().Prod.CFOP = "3102";
  XmlLido doc = gerar();
  EXPECT_EQ(doc.filhos("/n:NFe/n:infNFe/n:det[1]/n:imposto"), "IPI,ISSQN,PIS,COFINS");
  EXPECT_EQ(doc.filhos(std::string(kImposto) + "n:ISSQN"), "vBC,vAliq,vISSQN,cMunFG,cListServ,indISS,indIncentivo");
  EXPECT_EQ(doc.texto(std::string(kImposto) + "n:ISSQN/n:vAliq"), "5.0000");
  EXPECT_FALSE(temAlerta(gerador, "cMunFG", "")) << alertas(gerador);

  imposto.ISSQN->cMunFG = 1234567;
  doc = gerar();
  EXPECT_TRUE(temAlerta(gerador, "ID:U05/cMunFG", "Conteúdo inválido")) << alertas(gerador);
}

TEST_F(NFeWriterImpostos, InterstateSharingAndReturnedGoods) {
  nfe.infNFe.SetVersao(3.10);
  TICMSUFDest& uf = item().Imposto.ICMSUFDest;
  uf.vBCUFDest = 100;
  uf.pFCPUFDest = 2;
  uf.pICMSUFDest = 18;
  uf.pICMSInter = 12;
  uf.pICMSInterPart = 80;
  // The difference between the rates, 18 less 12, is 6 percent, which on 100 is 6. The 80 percent
  // share gives 4.80 to the destination and leaves 1.20 for vICMSUFRemet.
  uf.vICMSUFDest = 4.8;
  uf.vICMSUFRemet = 1.2;
  item().pDevol = 50;
  item().vIPIDevol = 2.5;
  XmlLido doc = gerar();
  const std::string g = std::string(kImposto) + "n:ICMSUFDest/n:";
  // pICMSInter has two decimals in both layouts tested, while pICMSInterPart beside it has four.
  EXPECT_EQ(doc.texto(g + "pICMSInter"), "12.00");
  EXPECT_EQ(doc.texto(g + "pICMSInterPart"), "80.0000");
  EXPECT_EQ(doc.contar(g + "vBCFCPUFDest"), 0);
  nfe.infNFe.SetVersao(4);
  doc = gerar();
  EXPECT_EQ(doc.texto(g + "pICMSInter"), "12.00");
  // The test set no vBCFCPUFDest; the change to layout 4.00 is what makes the element appear, at
  // zero.
  EXPECT_EQ(doc.texto(g + "vBCFCPUFDest"), "0.00");
  // The returned goods follow imposto inside the item.
  EXPECT_EQ(doc.filhos("/n:NFe/n:infNFe/n:det[1]"), "prod,imposto,impostoDevol");
  EXPECT_EQ(doc.texto("/n:NFe/n:infNFe/n:det[1]/n:impostoDevol/n:pDevol"), "50.00");
  EXPECT_EQ(doc.texto("/n:NFe/n:infNFe/n:det[1]/n:impostoDevol/n:IPI/n:vIPIDevol"), "2.50");
}

}  // namespace
}  // namespace talvora::fiscal
