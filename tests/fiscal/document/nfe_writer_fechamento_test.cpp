// The groups after the items as the writer writes them: payments by layout and
// model, card data, billing, transport, the observation fields and the limits.
#include <string>
#include <vector>

#include "tests/fiscal/document/nfe_writer_teste.h"

namespace talvora::fiscal {
namespace {

using teste::alertas;
using teste::temAlerta;
using teste::XmlLido;

// Start of the XPath used by the checks. Elements need the n: prefix while attributes such as
// @xCampo go without it. As a plain char pointer it has to be wrapped in std::string before a
// literal can be added.
const char* const kInf = "/n:NFe/n:infNFe/";

// Tests change nfe, call gerar() and look at the parsed result, at xml or at the alerts kept in
// gerador. The starting document is in layout 4.00, so a test sets the version only when it needs
// another one.
class NFeWriterFechamento : public teste::NFeWriterTeste {
 protected:
  // Appends a payment and leaves its other fields at their defaults. Calls add up, so a loop over
  // cases must clear nfe.pag first.
  void pagar(TfscFormaPagamento forma, Currency valor) {
    TpagCollectionItem& pag = nfe.pag.Add();
    pag.tPag = forma;
    pag.vPag = valor;
  }
};

TEST_F(NFeWriterFechamento, PaymentsByLayoutAndModel) {
  pagar(fpDinheiro, 50);
  pagar(fpCartaoDebito, 20);
  nfe.pag.vTroco = 5.5;
  // The same two payments and change serve each case, so only version and model can alter the
  // output. pag counts the pag elements, filhosPag names the children found in one, and "(nada)"
  // stands for a path that matches nothing.
  struct Caso {
    const char* nome;
    double versao;
    int modelo;
    int pag;
    const char* filhosPag;
  };
  const std::vector<Caso> casos = {
      {"nfce 4.00: um pag com dois detPag e o troco", 4.00, 65, 1, "detPag,detPag,vTroco"},
      {"nfe 4.00 tambem", 4.00, 55, 1, "detPag,detPag,vTroco"},
      {"nfce 3.10: um pag por pagamento, sem troco", 3.10, 65, 2, "tPag,vPag"},
      {"nfe 3.10: nenhum pagamento", 3.10, 55, 0, "(nada)"},
      {"nfce 2.00: nenhum pagamento", 2.00, 65, 0, "(nada)"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    nfe.infNFe.SetVersao(caso.versao);
    nfe.Ide.modelo = caso.modelo;
    XmlLido doc = gerar();
    ASSERT_TRUE(doc.valido()) << xml;
    EXPECT_EQ(doc.contar(std::string(kInf) + "n:pag"), caso.pag);
    EXPECT_EQ(doc.filhos(std::string(kInf) + "n:pag"), caso.filhosPag);
  }
  // The loop ends in layout 2.00, which writes no payments, so version and model are set again
  // before the values are read.
  nfe.infNFe.SetVersao(4);
  nfe.Ide.modelo = 65;
  XmlLido doc = gerar();
  // XPath positions count from 1, so detPag[1] is the cash payment added first.
  EXPECT_EQ(doc.texto(std::string(kInf) + "n:pag/n:detPag[1]/n:tPag"), "01");
  EXPECT_EQ(doc.texto(std::string(kInf) + "n:pag/n:detPag[1]/n:vPag"), "50.00");
  EXPECT_EQ(doc.texto(std::string(kInf) + "n:pag/n:detPag[2]/n:tPag"), "04");
  EXPECT_EQ(doc.texto(std::string(kInf) + "n:pag/n:vTroco"), "5.50");
  // pag stands after transp, which is always there.
  EXPECT_EQ(doc.filhos("/n:NFe/n:infNFe"), "ide,emit,total,transp,pag");
  EXPECT_EQ(doc.filhos(std::string(kInf) + "n:transp"), "modFrete");
}

TEST_F(NFeWriterFechamento, CardGroupOnlyForCardsWithData) {
  // Credit, debit and dynamic PIX can have a card group; cash and static PIX get none even with
  // data filled in. With tiNaoInformado and no CNPJ, the brand and the code alone do not open the
  // group. bcOutros is written as a brand, while bcNaoInformado leaves tBand out.
  struct Caso {
    const char* nome;
    TfscFormaPagamento forma;
    TtpIntegra integra;
    const char* cnpj;
    TfscBandeiraCartao bandeira;
    const char* cAut;
    const char* card;
  };
  // The CNPJ, the brand and the code each go when the payment has one: an
  // integrated payment whose operator is not named still carries its code.
  const std::vector<Caso> casos = {
      {"dinheiro nunca", fpDinheiro, tiPagIntegrado, "11222333000181", bcMasterCard, "A1B2", "(nada)"},
      {"debito sem dados", fpCartaoDebito, tiNaoInformado, "", bcMasterCard, "A1B2", "(nada)"},
      {"debito so com integracao", fpCartaoDebito, tiPagNaoIntegrado, "", bcNaoInformado, "", "tpIntegra"},
      {"credito completo", fpCartaoCredito, tiPagIntegrado, "11222333000181", bcMasterCard, "A1B2",
       "tpIntegra,CNPJ,tBand,cAut"},
      {"credito integrado sem administradora", fpCartaoCredito, tiPagIntegrado, "", bcOutros, "A1B2",
       "tpIntegra,tBand,cAut"},
      {"credito sem bandeira", fpCartaoCredito, tiPagIntegrado, "11222333000181", bcNaoInformado, "A1B2",
       "tpIntegra,CNPJ,cAut"},
      {"pix dinamico", fpPIXDinamico, tiPagNaoIntegrado, "", bcNaoInformado, "", "tpIntegra"},
      {"pix estatico nunca", fpPIXEstatico, tiPagNaoIntegrado, "", bcNaoInformado, "", "(nada)"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // Drops the payment of the previous case, so that pag[0] is the one just added and the path
    // matches a single detPag.
    nfe.pag.Clear();
    pagar(caso.forma, 10);
    nfe.pag[0].tpIntegra = caso.integra;
    nfe.pag[0].CNPJ = caso.cnpj;
    nfe.pag[0].tBand = caso.bandeira;
    nfe.pag[0].cAut = caso.cAut;
    XmlLido doc = gerar();
    EXPECT_EQ(doc.filhos(std::string(kInf) + "n:pag/n:detPag/n:card"), caso.card);
  }
  nfe.pag.Clear();
  pagar(fpCartaoCredito, 10);
  nfe.pag[0].tpIntegra = tiPagIntegrado;
  nfe.pag[0].tBand = bcMasterCard;
  nfe.pag[0].cAut = "A1B2";
  XmlLido doc = gerar();
  EXPECT_EQ(doc.texto(std::string(kInf) + "n:pag/n:detPag/n:card/n:tBand"), "02");
  EXPECT_EQ(doc.texto(std::string(kInf) + "n:pag/n:detPag/n:card/n:tpIntegra"), "1");
}

// A payment's description goes after its kind, from layout 4.00.
TEST_F(NFeWriterFechamento, PaymentDescriptionFollowsItsKind) {
  pagar(fpOutro, 10);
  nfe.pag[0].xPag = "Vale da Casa";
  XmlLido doc = gerar();
  // filhos lists names in document order, so this pins where xPag stands and not just that it is
  // there.
  EXPECT_EQ(doc.filhos(std::string(kInf) + "n:pag/n:detPag"), "tPag,xPag,vPag");
  EXPECT_EQ(doc.texto(std::string(kInf) + "n:pag/n:detPag/n:xPag"), "Vale da Casa");
}

TEST_F(NFeWriterFechamento, BillingGroups) {
  nfe.Ide.modelo = 55;
  TCobr& cobr = nfe.Cobr;
  // dup points into cobr.Dup and must not be used once cobr is replaced at the end of the test.
  TDupCollectionItem& dup = cobr.Dup.Add();
  dup.nDup = "001";
  dup.dVenc = EncodeDate(2019, 3, 27);
  dup.vDup = 100;
  XmlLido doc = gerar();
  // An instalment alone is enough to open cobr; the empty invoice leaves no fat element behind.
  EXPECT_EQ(doc.filhos(std::string(kInf) + "n:cobr"), "dup");
  EXPECT_EQ(doc.texto(std::string(kInf) + "n:cobr/n:dup/n:dVenc"), "2019-03-27");

  // From 4.00 the invoice writes all four values once it exists.
  cobr.Fat.nFat = "123";
  doc = gerar();
  EXPECT_EQ(doc.filhos(std::string(kInf) + "n:cobr"), "fat,dup");
  EXPECT_EQ(doc.filhos(std::string(kInf) + "n:cobr/n:fat"), "nFat,vOrig,vDesc,vLiq");
  EXPECT_EQ(doc.texto(std::string(kInf) + "n:cobr/n:fat/n:vDesc"), "0.00");
  // Layout 3.10 leaves out the invoice values that are zero, so the same tree now gives nFat
  // alone.
  nfe.infNFe.SetVersao(3.10);
  doc = gerar();
  EXPECT_EQ(doc.filhos(std::string(kInf) + "n:cobr/n:fat"), "nFat");

  // cobr is a reference, so this empties the group inside nfe, and the cobr element has to
  // disappear with it.
  cobr = TCobr{};
  doc = gerar();
  EXPECT_EQ(doc.contar(std::string(kInf) + "n:cobr"), 0);
}

TEST_F(NFeWriterFechamento, CarrierAndVehicles) {
  struct Caso {
    const char* nome;
    TTransporta transporta;
    const char* filhos;
    const char* ie;
  };
  // The values stand in the order document, name, IE, street, city and UF. Fourteen digits of
  // document come out as CNPJ and eleven as CPF. The IE is cleaned on the way: " ISENTO " loses
  // its blanks and "12.345.678" loses its dots, while an empty one gives no element.
  const std::vector<Caso> casos = {
      {"so a UF", {"", "", "", "", "", "SP"}, "UF", ""},
      {"isento", {"11222333000181", "TRANSPORTES", " ISENTO ", "", "", "SP"}, "CNPJ,xNome,IE,UF", "ISENTO"},
      {"IE em digitos",
       {"12345678909", "JOSE", "12.345.678", "RUA A", "SAO PAULO", "SP"},
       "CPF,xNome,IE,xEnder,xMun,UF",
       "12345678"},
      {"sem dados", {}, "(nada)", ""},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    nfe.Transp.Transporta = caso.transporta;
    XmlLido doc = gerar();
    EXPECT_EQ(doc.filhos(std::string(kInf) + "n:transp/n:transporta"), caso.filhos);
    EXPECT_EQ(doc.texto(std::string(kInf) + "n:transp/n:transporta/n:IE"), caso.ie);
  }

  // An unknown UF is reported but still written, so the alert is the only sign of it.
  nfe.Transp.veicTransp = {"ABC1234", "XX", ""};
  // One trailer more than the limit of 5. The writer reports the excess and still writes all six,
  // so the limit shows in the alerts and not in the count.
  for (int i = 0; i < 6; ++i) nfe.Transp.Reboque.Add() = {"REB000" + std::to_string(i), "SP", ""};
  XmlLido doc = gerar();
  EXPECT_EQ(doc.filhos(std::string(kInf) + "n:transp/n:veicTransp"), "placa,UF");
  EXPECT_TRUE(temAlerta(gerador, "ID:X20/UF", "Conteúdo inválido")) << alertas(gerador);
  EXPECT_EQ(doc.contar(std::string(kInf) + "n:transp/n:reboque"), 6);
  EXPECT_TRUE(temAlerta(gerador, "ID:X22/reboque", "Máximo 5")) << alertas(gerador);
}

TEST_F(NFeWriterFechamento, ObservationFieldNamesAreAttributes) {
  TInfAdic& inf = nfe.InfAdic;
  // The same name with a trailing blank goes into both lists because they treat it differently:
  // obsCont keeps the blank and obsFisco drops it.
  inf.obsCont.Add() = {"TOTAL ", "CONTRIBUINTE"};
  inf.obsFisco.Add() = {"TOTAL ", "FISCO"};
  // Quotes, ampersands and angle brackets in a field name must not break the
  // document.
  inf.obsCont.Add() = {"A\"B&C<D>", "ESCAPADO"};
  // The empty name and the 32-character one each raise an alert, yet both entries are still
  // written, which is why the last check finds four obsCont.
  inf.obsCont.Add() = {"", "SEM NOME"};
  inf.obsCont.Add() = {"UM NOME BEM MAIS LONGO QUE VINTE", "LONGO"};
  XmlLido doc = gerar();
  // Parsing comes first, because a badly escaped name would spoil the whole document. The
  // attribute is then compared in its unescaped form.
  ASSERT_TRUE(doc.valido()) << xml;
  const std::string a = std::string(kInf) + "n:infAdic/";
  EXPECT_EQ(doc.texto(a + "n:obsCont[1]/@xCampo"), "TOTAL ");
  EXPECT_EQ(doc.texto(a + "n:obsFisco[1]/@xCampo"), "TOTAL");
  EXPECT_EQ(doc.texto(a + "n:obsCont[2]/@xCampo"), "A\"B&C<D>");
  EXPECT_EQ(doc.texto(a + "n:obsCont[2]/n:xTexto"), "ESCAPADO");
  EXPECT_TRUE(temAlerta(gerador, "ID:ZO5/xCampo", "Nenhum valor informado")) << alertas(gerador);
  EXPECT_TRUE(temAlerta(gerador, "ID:ZO5/xCampo", "Tamanho maior que o máximo permitido")) << alertas(gerador);
  // The observation groups stay out of the element path of the alerts.
  EXPECT_TRUE(temAlerta(gerador, "TAG:<infAdic> ID:ZO5", "")) << alertas(gerador);
  // obsFisco was added second but comes after the four obsCont: the writer goes list by list, not
  // in the order of the Add calls.
  EXPECT_EQ(doc.filhos(std::string(kInf) + "n:infAdic"), "obsCont,obsCont,obsCont,obsCont,obsFisco");
}

TEST_F(NFeWriterFechamento, TotalsAsTheTreeHoldsThem) {
  TDetCollectionItem& det = nfe.Det.Add();
  // The item is worth 10 while the total below says 99. The writer must give 99.00, since it
  // copies the totals held by the tree and does not add up the items.
  det.Prod.nItem = 1;
  det.Prod.vProd = 10;
  TICMSTot& t = nfe.Total.ICMSTot;
  t.vProd = 99;
  t.vNF = 98.5;
  t.vTotTrib = 3.21;
  XmlLido doc = gerar();
  const std::string tot = std::string(kInf) + "n:total/n:ICMSTot/";
  EXPECT_EQ(doc.texto(tot + "n:vProd"), "99.00");
  EXPECT_EQ(doc.texto(tot + "n:vNF"), "98.50");
  EXPECT_EQ(doc.texto(tot + "n:vTotTrib"), "3.21");
  // In 4.00 the totals that were never set are written too, as zeros.
  EXPECT_EQ(doc.filhos(std::string(kInf) + "n:total/n:ICMSTot"),
            "vBC,vICMS,vICMSDeson,vFCP,vBCST,vST,vFCPST,vFCPSTRet,vProd,vFrete,vSeg,vDesc,vII,vIPI,vIPIDevol,vPIS,"
            "vCOFINS,vOutro,vNF,vTotTrib");
  nfe.infNFe.SetVersao(3.10);
  // Layout 3.10 has no vFCP, vFCPST, vFCPSTRet or vIPIDevol, and vTotTrib is left out there once
  // it is zero.
  t.vTotTrib = 0;
  doc = gerar();
  EXPECT_EQ(doc.filhos(std::string(kInf) + "n:total/n:ICMSTot"),
            "vBC,vICMS,vICMSDeson,vBCST,vST,vProd,vFrete,vSeg,vDesc,vII,vIPI,vPIS,vCOFINS,vOutro,vNF");
  EXPECT_EQ(doc.filhos(std::string(kInf) + "n:total"), "ICMSTot");
}

TEST_F(NFeWriterFechamento, SugarCaneDailySupplies) {
  TCana& cana = nfe.cana;
  cana.safra = "2018/2019";
  cana.ref = "02/2019";
  // Fills the list exactly to its limit, which must raise no alert. The month's total agrees with
  // it: 31 days of 1.5 make 46.5.
  for (int dia = 1; dia <= 31; ++dia) cana.fordia.Add() = {dia, 1.5};
  cana.qTotMes = 46.5;
  XmlLido doc = gerar();
  EXPECT_EQ(doc.contar(std::string(kInf) + "n:cana/n:forDia"), 31);
  EXPECT_EQ(doc.texto(std::string(kInf) + "n:cana/n:forDia[31]/@dia"), "31");
  EXPECT_EQ(doc.texto(std::string(kInf) + "n:cana/n:forDia[1]/n:qtde"), "1.5000000000");
  EXPECT_EQ(doc.texto(std::string(kInf) + "n:cana/n:qTotMes"), "46.5000000000");
  EXPECT_FALSE(temAlerta(gerador, "forDia", "Máximo 31")) << alertas(gerador);
  // The 32nd entry crosses the limit. The document returned by gerar() is ignored because only the
  // new alerts matter here.
  cana.fordia.Add() = {32, 1};
  gerar();
  EXPECT_TRUE(temAlerta(gerador, "ID:ZC04/forDia", "Máximo 31")) << alertas(gerador);
}

TEST_F(NFeWriterFechamento, GroupsThatChangedWithTheLayout) {
  nfe.Ide.modelo = 55;
  // The five values fill the old and the new names at once, and the layout picks among them: 3.00
  // writes two, later ones the other three. The third value, "RJ", comes out as UFSaidaPais.
  nfe.exporta = {"SP", "SANTOS", "RJ", "RIO DE JANEIRO", "PORTO"};
  TISSQNtot& iss = nfe.Total.ISSQNtot;
  iss.vServ = 100;
  iss.vISS = 5;
  iss.dCompet = EncodeDate(2019, 2, 27);
  // With this value cRegTrib stays out of the group; a real regime, set at the end of the test, is
  // written as its code.
  iss.cRegTrib = RTISSNenhum;
  // A single withheld amount opens retTrib, and the amounts left at zero are not written in any of
  // the three layouts.
  nfe.Total.retTrib.vRetPIS = 0.65;
  struct Caso {
    const char* nome;
    double versao;
    const char* exporta;
    const char* issqn;
  };
  const std::vector<Caso> casos = {
      {"3.00", 3.00, "UFEmbarq,xLocEmbarq", "vServ,vISS"},
      {"3.10", 3.10, "UFSaidaPais,xLocExporta,xLocDespacho", "vServ,vISS,dCompet"},
      {"4.00", 4.00, "UFSaidaPais,xLocExporta,xLocDespacho", "vServ,vISS,dCompet"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    nfe.infNFe.SetVersao(caso.versao);
    XmlLido doc = gerar();
    EXPECT_EQ(doc.filhos(std::string(kInf) + "n:exporta"), caso.exporta);
    EXPECT_EQ(doc.filhos(std::string(kInf) + "n:total/n:ISSQNtot"), caso.issqn);
    EXPECT_EQ(doc.filhos(std::string(kInf) + "n:total/n:retTrib"), "vRetPIS");
  }
  // The version is still 4.00 from the last case, so these values are read in that layout.
  XmlLido doc = gerar();
  EXPECT_EQ(doc.texto(std::string(kInf) + "n:exporta/n:UFSaidaPais"), "RJ");
  EXPECT_EQ(doc.texto(std::string(kInf) + "n:total/n:ISSQNtot/n:dCompet"), "2019-02-27");
  iss.cRegTrib = RTISSCooperativa;
  doc = gerar();
  EXPECT_EQ(doc.texto(std::string(kInf) + "n:total/n:ISSQNtot/n:cRegTrib"), "4");
}

}  // namespace
}  // namespace talvora::fiscal
