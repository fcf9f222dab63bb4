/*
 * Exercises the in-memory NF-e tree without writing any XML: defaults, version text, fuel
 * descriptions, collection handling and deep copying. Each test builds its own trees, so no state
 * passes from one to another and they can run in any order. The two tests that copy filled trees
 * start from teste::preencherArvoreCompleta and lean on operator== or on single fields to show
 * what Assign carried over. A field added to the tree therefore needs a value in that filler and a
 * place in the comparison, or a lost copy goes unnoticed.
 */
#include "fiscal/document/nfe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fiscal/document/nfe_arvore_cheia.h"

namespace talvora::fiscal {
namespace {

TEST(NFeTree, NewTreeHoldsTheDocumentDefaults) {
  TNFe nfe;
  EXPECT_EQ(nfe.infNFe.Versao(), 2);
  EXPECT_EQ(nfe.infNFe.VersaoStr(), "versao=\"2.00\"");
  EXPECT_EQ(nfe.Emit.EnderEmit.cPais, 1058);
  EXPECT_EQ(nfe.Emit.EnderEmit.xPais, "BRASIL");
  EXPECT_EQ(nfe.Dest.EnderDest.cPais, 1058);
  EXPECT_EQ(nfe.Dest.EnderDest.xPais, "BRASIL");
  EXPECT_EQ(nfe.Emit.CRT, crtRegimeNormal);
  EXPECT_EQ(nfe.Ide.tpNF, tnEntrada);
  EXPECT_EQ(nfe.Ide.tpAmb, taProducao);
  EXPECT_EQ(nfe.Ide.tpEmis, teNormal);
  EXPECT_EQ(nfe.Ide.indPag, ipVista);
  EXPECT_EQ(nfe.Dest.indIEDest, inContribuinte);
  EXPECT_EQ(nfe.Ide.dhCont, 0);
  EXPECT_EQ(nfe.pag.vTroco, Currency());
  EXPECT_EQ(nfe.Det.Count(), 0);

  TDetCollectionItem& det = nfe.Det.Add();
  EXPECT_EQ(det.Prod.indEscala, ieNenhum);
  EXPECT_EQ(det.Imposto.ICMS.CST, cst00);
  EXPECT_EQ(det.Imposto.ICMS.CSOSN, csosnVazio);
  EXPECT_EQ(nfe.pag.Add().indPag, ipNenhum);

  // A group the item never carried reads as its defaults, reading does not
  // bring it into being, and the item equals one where the defaults were written.
  const TDetCollectionItem& lido = det;
  // The arrow goes through a const item here, which only reads. On the non-const escrito below,
  // the same arrow creates the group, so Presente() tells the two paths apart.
  EXPECT_EQ(lido.Imposto.ISSQN->indIncentivo, iiSim);
  EXPECT_EQ(lido.Imposto.IPI->CST, ipi00);
  EXPECT_EQ(lido.Prod.comb->cProdANP, 0);
  EXPECT_FALSE(lido.Imposto.ISSQN.Presente());
  TDetCollectionItem escrito;
  escrito.Imposto.ISSQN->indIncentivo = iiSim;
  escrito.Prod.veicProd->chassi = "";
  EXPECT_TRUE(escrito.Imposto.ISSQN.Presente());
  // escrito now carries ISSQN and veicProd holding default values while det has neither, so
  // equality has to go by value and not by presence.
  EXPECT_TRUE(escrito == det);
  escrito.Imposto.ISSQN->indIncentivo = iiNao;
  EXPECT_FALSE(escrito == det);
}

TEST(NFeTree, VersionAttributeText) {
  struct Caso {
    double versao;
    double lida;
    std::string texto;
  };
  // Zero and negative versions read back as 2, and the text keeps two decimals, so 3.1 becomes
  // "3.10".
  const std::vector<Caso> casos = {
      {0, 2, "versao=\"2.00\""},     {-1, 2, "versao=\"2.00\""}, {4, 4, "versao=\"4.00\""},
      {3.1, 3.1, "versao=\"3.10\""}, {3, 3, "versao=\"3.00\""},
  };
  for (const Caso& caso : casos) {
    TInfNFe inf;
    inf.SetVersao(caso.versao);
    EXPECT_EQ(inf.Versao(), caso.lida) << caso.versao;
    EXPECT_EQ(inf.VersaoStr(), caso.texto) << caso.versao;
  }
}

TEST(NFeTree, FuelDescriptionByCode) {
  // A one-digit code is padded before the lookup, so "1" finds "01 - ALCOOL". A code without a
  // description comes back exactly as given: "0" stays "0" and is not padded to "00".
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"05", "05 - GAS METANO"},
      {"1", "01 - ALCOOL"},
      {"18", "18 - GASOLINA/ELETRICO"},
      {"11", "11 - VIDE/CAMPO/OBSERVACAO"},
      {"19", "19"},
      {"0", "0"},
      {"X", "X"},
      {"", ""},
      {"-3", "-3"},
  };
  for (const auto& [codigo, texto] : casos) {
    TveicProd veic;
    veic.tpComb = codigo;
    EXPECT_EQ(veic.CombDescricao(), texto) << codigo;
  }
}

TEST(NFeTree, CollectionsOwnTheirItems) {
  TNFe nfe;
  TDetCollectionItem& primeiro = nfe.Det.Add();
  primeiro.Prod.cProd = "A";
  nfe.Det.Add().Prod.cProd = "B";
  ASSERT_EQ(nfe.Det.Count(), 2);
  // Items keep their place in memory while the list grows around them.
  for (int i = 0; i < 20; ++i) nfe.Det.Add();
  EXPECT_EQ(&nfe.Det.Items(0), &primeiro);
  EXPECT_EQ(primeiro.Prod.cProd, "A");

  // Insert(1) pushes "B" from position 1 to 2. Delete(0) then removes the item that primeiro
  // refers to, so that reference must not be used from there on.
  nfe.Det.Insert(1).Prod.cProd = "novo";
  EXPECT_EQ(nfe.Det[1].Prod.cProd, "novo");
  EXPECT_EQ(nfe.Det[2].Prod.cProd, "B");
  nfe.Det.Delete(0);
  EXPECT_EQ(nfe.Det[0].Prod.cProd, "novo");

  TDetCollectionItem outro;
  outro.Prod.cProd = "copiado";
  nfe.Det.SetItem(0, outro);
  outro.Prod.cProd = "mudou depois";
  EXPECT_EQ(nfe.Det[0].Prod.cProd, "copiado");

  std::vector<std::string> codigos;
  nfe.Det.Clear();
  nfe.Det.Add().Prod.cProd = "X";
  nfe.Det.Add().Prod.cProd = "Y";
  for (const TDetCollectionItem& det : nfe.Det) codigos.push_back(det.Prod.cProd);
  EXPECT_EQ(codigos, (std::vector<std::string>{"X", "Y"}));
}

TEST(NFeTree, IndexOutsideTheListRaises) {
  TNFe nfe;
  // With one entry the only index to read is 0, while Insert also takes the count itself as a
  // position, which appends. The final count of 2 shows too that the refused calls added nothing.
  nfe.autXML.Add();
  EXPECT_THROW(nfe.autXML.Items(1), EListError);
  EXPECT_THROW(nfe.autXML.Items(-1), EListError);
  EXPECT_THROW(nfe.autXML.Delete(1), EListError);
  EXPECT_THROW(nfe.autXML.Insert(2), EListError);
  EXPECT_THROW(nfe.autXML.SetItem(3, TautXMLCollectionItem{}), EListError);
  EXPECT_NO_THROW(nfe.autXML.Insert(1));
  EXPECT_EQ(nfe.autXML.Count(), 2);
}

TEST(NFeTree, AssignCopiesEveryFieldOfAFilledTree) {
  TNFe origem;
  teste::preencherArvoreCompleta(origem);
  // Guards the rest of the test: if the filler left the tree at its defaults, the comparisons
  // below would prove nothing.
  ASSERT_FALSE(origem == TNFe());

  origem.procNFe.Gerador.ArquivoFormatoXML = "<nfeProc/>";
  TNFe copia;
  // The target starts with an item of its own, so Assign has to replace the list; appending to it
  // would break the equality below.
  copia.Det.Add().Prod.cProd = "ficará para trás";
  copia.Assign(origem);
  // Signature and protocol carry their values; their generators' work stays behind.
  EXPECT_EQ(copia.signature.X509Certificate, origem.signature.X509Certificate);
  EXPECT_EQ(copia.procNFe.XML_prot, origem.procNFe.XML_prot);
  EXPECT_EQ(copia.procNFe.Gerador.ArquivoFormatoXML, "");
  EXPECT_TRUE(copia == origem);
  // The change is taken back right after the comparison, so the field checks below again see equal
  // trees.
  copia.Det[1].Prod.med[0].vPMC += Currency(1);
  EXPECT_FALSE(copia == origem) << "the comparison must reach the deepest collections";
  copia.Det[1].Prod.med[0].vPMC -= Currency(1);

  // The fields that used to stay behind, checked by name so a failure says which.
  const TComb& comb = *copia.Det[0].Prod.comb;
  EXPECT_EQ(comb.pGLP, origem.Det[0].Prod.comb->pGLP);
  EXPECT_EQ(comb.pGNn, origem.Det[0].Prod.comb->pGNn);
  EXPECT_EQ(comb.pGNi, origem.Det[0].Prod.comb->pGNi);
  EXPECT_EQ(comb.vPart, origem.Det[0].Prod.comb->vPart);
  // Without this check, two values left at zero would pass as a successful copy.
  EXPECT_NE(comb.vPart, Currency());
  EXPECT_EQ(copia.Det[1].Prod.med[0].cProdANVISA, origem.Det[1].Prod.med[0].cProdANVISA);
  EXPECT_FALSE(copia.Det[1].Prod.med[0].cProdANVISA.empty());
}

TEST(NFeTree, AssignedTreeSharesNothingWithItsSource) {
  TNFe origem;
  teste::preencherArvoreCompleta(origem);
  TNFe copia;
  copia.Assign(origem);

  // Collections are copied, never handed over: the source keeps its entries and
  // changes on either side stay there.
  ASSERT_EQ(origem.autXML.Count(), 2);
  ASSERT_EQ(origem.Det[0].Prod.detExport.Count(), 1);
  origem.autXML[0].CNPJCPF = "11111111111";
  origem.autXML.Clear();
  origem.Det[0].Prod.detExport[0].nRE = "alterado";
  copia.Det[1].Prod.DI[0].adi[0].nDraw = "alterado";
  copia.pag.vTroco = Currency(99);
  // comb is an optional group reached through an arrow, so a copy that shared it would show this
  // value in origem as well.
  copia.Det[0].Prod.comb->vPart = Currency(7);

  EXPECT_EQ(copia.autXML.Count(), 2);
  EXPECT_NE(copia.autXML[0].CNPJCPF, "11111111111");
  EXPECT_NE(copia.Det[0].Prod.detExport[0].nRE, "alterado");
  EXPECT_NE(origem.Det[1].Prod.DI[0].adi[0].nDraw, "alterado");
  EXPECT_NE(origem.pag.vTroco, Currency(99));
  EXPECT_NE(origem.Det[0].Prod.comb->vPart, Currency(7));

  // Assigning a collection on its own copies it too.
  TNFe outra;
  outra.autXML = copia.autXML;
  outra.Det.Add().Prod.detExport = copia.Det[0].Prod.detExport;
  copia.autXML.Clear();
  copia.Det[0].Prod.detExport.Clear();
  EXPECT_EQ(outra.autXML.Count(), 2);
  EXPECT_EQ(outra.Det[0].Prod.detExport.Count(), 1);
}

TEST(NFeTree, AssignCarriesTheVersionAsItReads) {
  TNFe origem;
  TNFe copia;
  // The target starts at 4 and the source never had a version set. Assign has to bring over the 2
  // that the source reads as, and the earlier 4 must not survive.
  copia.infNFe.SetVersao(4);
  copia.Assign(origem);
  EXPECT_EQ(copia.infNFe.Versao(), 2);
  EXPECT_EQ(copia.infNFe.VersaoStr(), "versao=\"2.00\"");

  origem.infNFe.SetVersao(3.1);
  copia.Assign(origem);
  EXPECT_EQ(copia.infNFe.VersaoStr(), "versao=\"3.10\"");
}

}  // namespace
}  // namespace talvora::fiscal
