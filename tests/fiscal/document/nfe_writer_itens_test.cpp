// The items as the writer writes them: product codes and their checks, the
// homologation description, the layout-dependent elements and decimals, and the
// specific-product groups.
#include <string>
#include <vector>

#include "fiscal/document/validador.h"
#include "tests/fiscal/document/nfe_writer_teste.h"

namespace talvora::fiscal {
namespace {

using teste::alertas;
using teste::temAlerta;
using teste::XmlLido;

const char* const kProd = "/n:NFe/n:infNFe/n:det[1]/n:prod/";

class NFeWriterItens : public teste::NFeWriterTeste {
 protected:
  void SetUp() override {
    NFeWriterTeste::SetUp();
    adicionarItem(1, "CAFE");
  }
  // Inside the class this name hides the free function, hence the teste:: in front of the call.
  // The CFOP goes in as 5.102 with its dot, and LayoutDecidesCestAndUnitDecimals expects it back
  // as 5102.
  TProd& adicionarItem(int nItem, const std::string& descricao) {
    return teste::adicionarItem(nfe, nItem, std::to_string(nItem), "SEM GTIN", descricao, "09012100", "5.102", "UN", 1,
                                1.5, 1.5)
        .Prod;
  }
  TProd& prod() { return nfe.Det[0].Prod; }
};

TEST_F(NFeWriterItens, ProductCodesAndTheirChecks) {
  // A 13-digit code with a wrong check digit.
  const std::string invalido = "7891000100104";
  // Guards the test data itself: ValidarGTIN answers a bad code with a message. With weights 1 and
  // 3 in turn, the first twelve digits add up to 47, so the check digit is 3, as in the valid row,
  // and not 4.
  ASSERT_FALSE(ValidarGTIN(invalido).empty());
  struct Caso {
    const char* nome;
    std::string cEAN;
    const char* escrito;  // nullptr: the element is empty
    bool alerta;
  };
  const std::vector<Caso> casos = {
      {"sem gtin", "SEM GTIN", "SEM GTIN", false},
      {"vazio", "", nullptr, false},
      {"digito errado", invalido, "7891000100104", true},
      {"valido", "7891000100103", "7891000100103", false},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    prod().cEAN = caso.cEAN;
    prod().cEANTrib = caso.cEAN;
    XmlLido doc = gerar();
    // The count comes first because an empty text alone could not tell an empty element from a
    // missing one.
    ASSERT_EQ(doc.contar(std::string(kProd) + "n:cEAN"), 1);
    EXPECT_EQ(doc.texto(std::string(kProd) + "n:cEAN"), caso.escrito ? caso.escrito : "");
    EXPECT_EQ(doc.texto(std::string(kProd) + "n:cEANTrib"), caso.escrito ? caso.escrito : "");
    // The alert must carry the text that ValidarGTIN itself gives, so the wording is not repeated
    // here. The wrong code is still written; the check reports and does not block.
    const std::string mensagem = caso.alerta ? ValidarGTIN(caso.cEAN) : "";
    EXPECT_EQ(temAlerta(gerador, "ID:I03/cEAN", mensagem), caso.alerta) << alertas(gerador);
    EXPECT_EQ(temAlerta(gerador, "ID:I12/cEANTrib", mensagem), caso.alerta) << alertas(gerador);
  }
  // xml still holds the output of the last row, whose code is valid, so no empty element may be
  // there. Then cEAN alone is emptied, while cEANTrib keeps its code.
  EXPECT_EQ(xml.find("<cEAN/>") != std::string::npos, false);
  prod().cEAN = "";
  gerar();
  EXPECT_NE(xml.find("<cEAN/>"), std::string::npos) << xml;
  EXPECT_FALSE(temAlerta(gerador, "cEAN", "")) << alertas(gerador);
}

// Starts where the three conditions hold, first item, model 65 and homologation, then breaks the
// model and the environment one at a time and expects the item's own description back.
TEST_F(NFeWriterItens, OnlyTheFirstItemOfAnNFCeInHomologationLosesItsDescription) {
  adicionarItem(2, "PAO DE QUEIJO");
  const char* const homolog = "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";
  nfe.Ide.tpAmb = taHomologacao;
  XmlLido doc = gerar();
  EXPECT_EQ(doc.texto("//n:det[@nItem='1']/n:prod/n:xProd"), homolog);
  EXPECT_EQ(doc.texto("//n:det[@nItem='2']/n:prod/n:xProd"), "PAO DE QUEIJO");
  nfe.Ide.modelo = 55;
  doc = gerar();
  EXPECT_EQ(doc.texto("//n:det[@nItem='1']/n:prod/n:xProd"), "CAFE");
  nfe.Ide.modelo = 65;
  nfe.Ide.tpAmb = taProducao;
  doc = gerar();
  EXPECT_EQ(doc.texto("//n:det[@nItem='1']/n:prod/n:xProd"), "CAFE");
}

TEST_F(NFeWriterItens, LayoutDecidesCestAndUnitDecimals) {
  struct Caso {
    const char* nome;
    double versao;
    const char* cest;
    const char* elementos;  // the prod elements between NCM and CFOP
    const char* vUnCom;
  };
  const std::vector<Caso> casos = {
      {"4.00 sem CEST", 4.00, "", "cBenef", "1.5000000000"},
      {"4.00 com CEST", 4.00, "01.001.00", "CEST,indEscala,CNPJFab,cBenef", "1.5000000000"},
      {"3.10 com CEST", 3.10, "0100100", "CEST", "1.5000000000"},
      {"3.10 sem CEST", 3.10, "", "", "1.5000000000"},
      {"1.10 de quatro casas", 1.10, "", "", "1.5000"},
  };
  // These stay filled for every row, so the layout and the CEST decide whether they appear: 4.00
  // writes cBenef without a CEST but indEscala and CNPJFab only beside one, and 3.10 leaves out
  // all three.
  prod().cBenef = "SP123456";
  prod().CNPJFab = "11222333000181";
  prod().indEscala = ieRelevante;
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    nfe.infNFe.SetVersao(caso.versao);
    prod().CEST = caso.cest;
    XmlLido doc = gerar();
    ASSERT_TRUE(doc.valido()) << xml;
    std::string filhos = doc.filhos("/n:NFe/n:infNFe/n:det[1]/n:prod");
    // The 4 skips NCM and its comma, and the 1 taken off below drops the comma before CFOP. For
    // NCM,CEST,CFOP the cut is 5 characters less 1, which is CEST; when CFOP follows NCM directly,
    // both positions are equal and the result is empty.
    const size_t de = filhos.find("NCM,") + 4;
    const size_t ate = filhos.find("CFOP");
    EXPECT_EQ(ate > de ? filhos.substr(de, ate - de - 1) : "", caso.elementos) << filhos;
    EXPECT_EQ(doc.texto(std::string(kProd) + "n:vUnCom"), caso.vUnCom);
    EXPECT_EQ(doc.texto(std::string(kProd) + "n:vUnTrib"), caso.vUnCom);
    EXPECT_EQ(doc.texto(std::string(kProd) + "n:qCom"), "1.0000");
    EXPECT_EQ(doc.texto(std::string(kProd) + "n:vProd"), "1.50");
    EXPECT_EQ(doc.texto(std::string(kProd) + "n:CFOP"), "5102");
  }
}

TEST_F(NFeWriterItens, ImportDeclarationAndExportDetails) {
  nfe.Ide.modelo = 55;
  TDICollectionItem& di = prod().DI.Add();
  di.nDi = "1234567890";
  di.dDi = EncodeDate(2019, 2, 1);
  di.xLocDesemb = "SANTOS";
  di.UFDesemb = "SP";
  di.dDesemb = EncodeDate(2019, 2, 3);
  di.tpViaTransp = tvMaritima;
  di.tpIntermedio = tiContaPropria;
  di.cExportador = "EXP1";
  TAdiCollectionItem& adi = di.adi.Add();
  adi.nAdicao = 1;
  adi.nSeqAdi = 1;
  adi.cFabricante = "FAB";
  prod().detExport.Add().nDraw = "20190000001";
  XmlLido doc = gerar();
  const std::string d = std::string(kProd) + "n:DI/";
  // By sea the AFRMM is mandatory even at zero.
  EXPECT_EQ(doc.texto(d + "n:vAFRMM"), "0.00");
  EXPECT_EQ(doc.texto(d + "n:dDI"), "2019-02-01");
  EXPECT_EQ(doc.filhos(d + "n:adi"), "nAdicao,nSeqAdic,cFabricante");
  EXPECT_EQ(doc.filhos(std::string(kProd) + "n:detExport"), "nDraw");

  // vAFRMM has not been touched; the change of transport from sea to road is what removes the
  // element.
  di.tpViaTransp = tvRodoviaria;
  doc = gerar();
  EXPECT_EQ(doc.contar(d + "n:vAFRMM"), 0);
}

TEST_F(NFeWriterItens, FuelPercentagesOfLiquefiedGas) {
  TComb& comb = *prod().comb;
  comb.cProdANP = 210203001;
  comb.descANP = "GLP";
  comb.pGLP = 100;
  // For this product code a zero percentage is still written, as 0.0000.
  comb.pGNn = 0;
  comb.pGNi = 12.5;
  comb.UFcons = "SP";
  comb.encerrante.nBico = 1;
  comb.encerrante.nTanque = 2;
  comb.encerrante.vEncIni = 1000;
  comb.encerrante.vEncFin = 1010.5;
  XmlLido doc = gerar();
  const std::string c = std::string(kProd) + "n:comb/";
  // pGLP at 100 is expected with two decimals, while the other two percentages have four.
  EXPECT_EQ(doc.texto(c + "n:pGLP"), "100.00");
  EXPECT_EQ(doc.texto(c + "n:pGNn"), "0.0000");
  EXPECT_EQ(doc.texto(c + "n:pGNi"), "12.5000");
  EXPECT_EQ(doc.filhos(std::string(kProd) + "n:comb"), "cProdANP,descANP,pGLP,pGNn,pGNi,UFCons,encerrante");
  EXPECT_EQ(doc.texto(c + "n:encerrante/n:vEncFin"), "1010.500");
  // Any other fuel carries no gas percentages.
  comb.cProdANP = 320102001;
  doc = gerar();
  // The percentages are still in the tree; the product code decides that they stay out.
  EXPECT_EQ(doc.filhos(std::string(kProd) + "n:comb"), "cProdANP,descANP,UFCons,encerrante");
}

TEST_F(NFeWriterItens, OccurrenceLimitsOnlyAlert) {
  // Layout 4.00 permits one medicine per item.
  for (int i = 0; i < 2; ++i) {
    TmedCollectionItem& med = prod().med.Add();
    med.cProdANVISA = "1234567890123";
    med.vPMC = 10;
  }
  XmlLido doc = gerar();
  // Both medicines stand in the XML although the second breaks the limit; the breach shows in the
  // alert and in ok. Layout 3.10 below takes the same two without this alert.
  EXPECT_EQ(doc.contar(std::string(kProd) + "n:med"), 2);
  EXPECT_TRUE(temAlerta(gerador, "ID:K01/med", "Máximo 1.")) << alertas(gerador);
  EXPECT_FALSE(ok);

  nfe.infNFe.SetVersao(3.10);
  doc = gerar();
  EXPECT_FALSE(temAlerta(gerador, "ID:K01/med", "")) << alertas(gerador);
}

}  // namespace
}  // namespace talvora::fiscal
