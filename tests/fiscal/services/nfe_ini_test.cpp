// Documents to INI text and back: the golden documents of the XML writer give
// golden INI texts byte for byte and come back from them to the same XML; the
// descriptive keys that older integrations send give the same document; the
// reader's precedence, defaults and number rules; and what the format refuses.
// Set TALVORA_UPDATE_GOLDEN=1 to rewrite the INI files when a change is intended.
#include "fiscal/services/nfe_ini.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "fiscal/common/dfe_exception.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "tests/fiscal/document/nfe_arvore_cheia.h"
#include "tests/fiscal/services/orva_nfe_teste.h"

namespace talvora::fiscal {
namespace {

using teste::ComponenteDeTeste;

// The XML inputs are the fixtures of the document writer's tests, so a change to one of them also
// changes the INI expected here.
std::string golden(const std::string& nome) {
  return std::string(TALVORA_SOURCE_DIR) + "/tests/fiscal/document/fixtures/golden/" + nome;
}
std::string iniGolden(const std::string& nome) { return std::string(TALVORA_TEST_DIR) + "/fixtures/ini/" + nome; }

// The text is in the writer's Gerador only after GerarXml has run.
std::string xmlDaArvore(TNFe& nfe) {
  TNFeW writer(nfe);
  writer.GerarXml();
  return writer.Gerador.ArquivoFormatoXML;
}

// What the format leaves behind, so the tree read back can be compared whole.
void semPerdasDoFormato(TNFe& nfe) {
  // The expected tree is edited, not the one read: the reader takes state and city from the
  // emitter's address, so a document that had other values in Ide comes back with these.
  nfe.Ide.cUF = UFToCodigoUF(nfe.Emit.EnderEmit.UF);
  nfe.Ide.cMunFG = nfe.Emit.EnderEmit.cMun;
  nfe.Ide.hSaiEnt = 0;
  nfe.Dest.IM.clear();
  nfe.autXML.Clear();
  for (auto& ref : nfe.Ide.NFref) ref.RefECF.modelo = ECFModRefVazio;
  int n = 0;
  for (auto& det : nfe.Det) {
    // Items are numbered again by position, from 1, as the reader does.
    det.Prod.nItem = ++n;
    for (auto& med : det.Prod.med) med.nLote.clear();
  }
  // A newly built protocol group replaces the original one, since the authorization does not
  // travel in the INI text.
  nfe.procNFe = TCopiaPorAssign<TProcNFe>();
}

class IniGolden : public ::testing::TestWithParam<std::string> {};

// One pass checks three things in order: XML to INI against the stored file, INI back to the same
// XML, and the trees group by group. The XML comparison must come before semPerdasDoFormato, which
// changes the original.
TEST_P(IniGolden, XmlGivesTheGoldenIniWhichGivesTheXmlBack) {
  const std::string nome = GetParam();
  ComponenteDeTeste t(moNFe);
  TNotasFiscais& lista = t.orva.NotasFiscais();
  const std::string xml = testing::readFile(golden(nome + ".xml"));
  ASSERT_TRUE(lista.LoadFromString(xml));
  const std::string ini = lista.GerarIni();
  const std::string arquivo = iniGolden(nome + ".ini");
  // The temporary stream is closed at the end of this statement, so the file is complete when the
  // next line reads it. In an update run that comparison therefore passes, and the change has to
  // be judged from the file's diff.
  if (std::getenv("TALVORA_UPDATE_GOLDEN")) std::ofstream(arquivo, std::ios::binary) << ini;
  EXPECT_EQ(ini, testing::readFile(arquivo));
  // No blank line may appear with either kind of line break; the fuzz target holds the writer to
  // the same rule.
  EXPECT_EQ(ini.find("\r\n\r\n"), std::string::npos);
  EXPECT_EQ(ini.find("\n\n"), std::string::npos);

  TNotasFiscais& outra = t.orva.NotasFiscais();
  // This is the component's own list again, so the document loaded from XML goes first and
  // Items(0) is the one read from INI.
  outra.Clear();
  ASSERT_TRUE(outra.LoadFromIni(ini));
  NotaFiscal& lida = outra.Items(0);
  // The signature and the QR code are made when signing, after the INI stage.
  TNFe original;
  // Parsed anew from the XML text, since the document that came from it was cleared from the list.
  original.SetXMLString(xml);
  lida.NFe().signature = original.signature;
  lida.NFe().infNFeSupl = original.infNFeSupl;
  EXPECT_EQ(xmlDaArvore(lida.NFe()), xml);
  semPerdasDoFormato(original);
  original.signature = lida.NFe().signature;
  const TNFe& l = lida.NFe();
  // The groups are compared one by one only to show where a difference lies; the comparison of the
  // whole trees further down covers whatever is not named.
  EXPECT_TRUE(l.Ide == original.Ide);
  EXPECT_TRUE(l.Emit == original.Emit);
  EXPECT_TRUE(l.Dest == original.Dest);
  // Bounded by both counts, so that a lost item cannot lead to an index past the end; the
  // whole-tree comparison is left to report it.
  for (int i = 0; i < original.Det.Count() && i < l.Det.Count(); ++i) {
    EXPECT_TRUE(l.Det[i].Prod == original.Det[i].Prod) << i;
    EXPECT_TRUE(l.Det[i].Imposto == original.Det[i].Imposto) << i;
    EXPECT_TRUE(l.Det[i] == original.Det[i]) << i;
  }
  EXPECT_TRUE(l.Total == original.Total);
  EXPECT_TRUE(l.Transp == original.Transp);
  EXPECT_TRUE(l.Cobr == original.Cobr);
  EXPECT_TRUE(l.pag == original.pag);
  EXPECT_TRUE(l.InfAdic == original.InfAdic);
  EXPECT_TRUE(l.infNFe == original.infNFe);
  EXPECT_TRUE(l.cana == original.cana);
  EXPECT_TRUE(l.compra == original.compra);
  EXPECT_TRUE(l.infNFeSupl == original.infNFeSupl);
  EXPECT_TRUE(l.procNFe == original.procNFe);
  EXPECT_TRUE(l == original);
  // Writing the document that was read gives the same bytes again, so repeated round trips do not
  // drift.
  EXPECT_EQ(lida.GerarNFeIni(), ini);
}

// Each name serves twice, as the stem of the XML input and of the INI file expected from it.
INSTANTIATE_TEST_SUITE_P(Documentos, IniGolden,
                         ::testing::Values("nfce_restaurante_dois_itens_dinheiro_troco", "nfce_varejo_cartao_credito",
                                           "nfe_icms_st_transporte_cobranca"));

// The older descriptive keys and section names of one document give the same
// document as the keys the writer writes.
TEST(IniVocabulario, DescriptiveKeysGiveTheSameXml) {
  ComponenteDeTeste t(moNFe);
  TNotasFiscais& lista = t.orva.NotasFiscais();
  // Loading adds to the list, so the descriptive text becomes Items(0) and the layout text
  // Items(1).
  ASSERT_TRUE(lista.LoadFromIni(testing::readFile(iniGolden("descritivo.ini"))));
  ASSERT_TRUE(lista.LoadFromIni(testing::readFile(iniGolden("layout.ini"))));
  EXPECT_EQ(lista.Items(0).XMLOriginal(), lista.Items(1).XMLOriginal());
  // Equal XML alone would also result if both texts were read as empty, so a few values are
  // checked outright.
  const TNFe& nfe = lista.Items(0).NFe();
  EXPECT_EQ(nfe.Emit.xNome, "Cantina Bella Napoli Ltda");
  EXPECT_EQ(nfe.Det.Count(), 2);
  EXPECT_EQ(nfe.Det[1].Imposto.ICMS.vBC, Currency(30));
  EXPECT_EQ(nfe.pag.Count(), 1);
}

// Every group of a tree filled in full goes out and comes back, but for what the
// format does not carry.
TEST(IniArvoreCheia, EveryFieldComesBackButTheFormatsLosses) {
  TNFe original;
  teste::preencherArvoreCompleta(original);
  TNFe lida;
  // Reader and writer are called directly, with default settings and no component between them.
  // The INI is written before the original is edited below, so the edits describe the losses and
  // do not hide them from the writer.
  LerIniNFe(lida, EscreverIniNFe(original), TPadroesIniNFe{});

  semPerdasDoFormato(original);
  // The key and its check digit come back blank from the direct reader.
  original.infNFe.ID.clear();
  original.Ide.cDV = 0;
  // This and the other DateOf calls in this test drop the time of day: these fields travel as
  // dates alone, so 10:15 on a day comes back as the start of that day.
  original.Ide.dhCont = DateOf(original.Ide.dhCont);
  // Of a reference that is of several kinds at once only the first kind goes.
  TNFrefCollectionItem& ref = original.Ide.NFref[0];
  // Only refNFe is kept; the four empty braces reset the other kinds of reference.
  ref = TNFrefCollectionItem{ref.refNFe, {}, {}, {}, {}};
  original.Avulsa.dEmi = DateOf(original.Avulsa.dEmi);
  original.Avulsa.dPag = DateOf(original.Avulsa.dPag);
  for (auto& det : original.Det) {
    for (auto& di : det.Prod.DI) {
      di.dDi = DateOf(di.dDi);
      di.dDesemb = DateOf(di.dDesemb);
      // The AFRMM is a maritime levy: other ways carry none.
      if (di.tpViaTransp != tvMaritima) di.vAFRMM = Currency();
    }
    for (auto& med : det.Prod.med) {
      med.dFab = DateOf(med.dFab);
      med.dVal = DateOf(med.dVal);
    }
    // This field comes back with the default of a new TISSQN, whatever the original held.
    det.Imposto.ISSQN->indISSRet = TISSQN().indISSRet;
    det.Imposto.COFINS.vBCProd = Currency();
  }
  for (auto& dup : original.Cobr.Dup) dup.dVenc = DateOf(dup.dVenc);
  original.signature = TCopiaPorAssign<TSignature>();
  original.infNFeSupl = TinfNFeSupl();

  EXPECT_TRUE(lida.infNFe == original.infNFe);
  EXPECT_TRUE(lida.Ide == original.Ide);
  EXPECT_TRUE(lida.Emit == original.Emit);
  EXPECT_TRUE(lida.Avulsa == original.Avulsa);
  EXPECT_TRUE(lida.Dest == original.Dest);
  EXPECT_TRUE(lida.Retirada == original.Retirada);
  EXPECT_TRUE(lida.Entrega == original.Entrega);
  // Must stop the test on a mismatch, because the loop indexes both lists by the original's count.
  ASSERT_EQ(lida.Det.Count(), original.Det.Count());
  for (int i = 0; i < original.Det.Count(); ++i) {
    const TProd& a = lida.Det[i].Prod;
    const TProd& b = original.Det[i].Prod;
    // Several groups share one check to keep the output short; the comparison of the whole product
    // below catches fields outside them.
    EXPECT_TRUE(a.NVE == b.NVE && a.rastro == b.rastro && a.DI == b.DI && a.detExport == b.detExport) << i;
    EXPECT_TRUE(a.veicProd == b.veicProd && a.med == b.med && a.arma == b.arma && a.comb == b.comb) << i;
    EXPECT_TRUE(a == b) << i;
    const TImposto& x = lida.Det[i].Imposto;
    const TImposto& y = original.Det[i].Imposto;
    EXPECT_TRUE(x.ICMS == y.ICMS && x.ICMSUFDest == y.ICMSUFDest && x.IPI == y.IPI && x.II == y.II) << i;
    EXPECT_TRUE(x.PIS == y.PIS && x.PISST == y.PISST && x.COFINS == y.COFINS && x.COFINSST == y.COFINSST) << i;
    EXPECT_TRUE(x.ISSQN == y.ISSQN) << i;
    EXPECT_TRUE(lida.Det[i] == original.Det[i]) << i;
  }
  EXPECT_TRUE(lida.Total == original.Total);
  EXPECT_TRUE(lida.Transp == original.Transp);
  EXPECT_TRUE(lida.Cobr == original.Cobr);
  EXPECT_TRUE(lida.pag == original.pag);
  EXPECT_TRUE(lida.InfAdic == original.InfAdic);
  EXPECT_TRUE(lida.exporta == original.exporta);
  EXPECT_TRUE(lida.compra == original.compra);
  EXPECT_TRUE(lida.cana == original.cana);
  EXPECT_TRUE(lida == original);
}

// ---------------------------------------------------------------- reading rules

struct CasoLeitura {
  const char* nome;
  const char* ini;
  // Receives the single document loaded from ini and makes its own checks on it.
  std::function<void(const TNFe&)> conferir;
};

// Found by GoogleTest through the argument's namespace, so it must stay beside the struct; without
// it a failure would print the case as raw bytes.
void PrintTo(const CasoLeitura& c, std::ostream* os) { *os << c.nome; }


// Each row loads one small text and states one rule. Among those without a note of their own:
// [IDENTIFICACAO] beats [ide] even when it comes later, a key that is present but empty beats its
// alias, and \xE9 becomes é while the malformed \xZZ stays as typed.
const CasoLeitura kCasosLeitura[] = {
    {"EmptyTextGivesTheDefaults", "",
     [](const TNFe& n) {
       // Even an empty text yields a document, filled with these values; a change to one of them
       // alters what integrations get when they leave the key out.
       EXPECT_EQ(n.Ide.modelo, 65);
       EXPECT_EQ(n.Ide.serie, 1);
       EXPECT_EQ(n.Ide.nNF, 0);
       EXPECT_EQ(n.Ide.tpNF, tnSaida);
       EXPECT_EQ(n.Ide.idDest, doInterna);
       EXPECT_EQ(n.Ide.tpImp, tiRetrato);
       EXPECT_EQ(n.Emit.CRT, crtRegimeNormal);
       EXPECT_EQ(n.Emit.EnderEmit.cPais, 1058);
       EXPECT_EQ(n.Dest.EnderDest.xPais, "BRASIL");
       EXPECT_EQ(n.Ide.verProc, "OrvaNFe");
       EXPECT_EQ(n.Ide.tpAmb, taHomologacao);
       EXPECT_EQ(n.infNFe.VersaoStr(), "versao=\"4.00\"");
       // Lists have no default entry: without an item or payment section they stay empty.
       EXPECT_EQ(n.Det.Count(), 0);
       EXPECT_EQ(n.pag.Count(), 0);
     }},
    {"IdentificacaoWinsOverIde", "[ide]\nnNF=7\n[IDENTIFICACAO]\nnNF=8\n",
     [](const TNFe& n) { EXPECT_EQ(n.Ide.nNF, 8); }},
    {"DetReadWhenProdutoIsMissing", "[det001]\ncProd=A\n", [](const TNFe& n) { EXPECT_EQ(n.Det[0].Prod.cProd, "A"); }},
    {"ItemRunEndsAtTheFirstGap", "[Produto001]\ncProd=A\n[Produto003]\ncProd=C\n",
     [](const TNFe& n) { EXPECT_EQ(n.Det.Count(), 1); }},
    {"EmptyCodeStillAddsAnItem", "[Produto001]\ncProd=A\n[Produto002]\ncProd=\n",
     [](const TNFe& n) {
       // The key's presence makes the item, not its value; a run stops only where the next
       // numbered section is missing, as the row above shows with 001 and 003.
       ASSERT_EQ(n.Det.Count(), 2);
       EXPECT_EQ(n.Det[1].Prod.cProd, "");
       EXPECT_EQ(n.Det[1].Prod.nItem, 2);
     }},
    {"EmptyNumeroBesideNroGivesEmpty", "[Emitente]\nNumero=\nnro=12\n",
     [](const TNFe& n) { EXPECT_EQ(n.Emit.EnderEmit.nro, ""); }},
    {"NroAloneGivesIt", "[Emitente]\nnro=12\n", [](const TNFe& n) { EXPECT_EQ(n.Emit.EnderEmit.nro, "12"); }},
    {"NeitherKeyKeepsNro", "[Emitente]\nxLgr=Rua\n",
     [](const TNFe& n) { EXPECT_EQ(n.Emit.EnderEmit.nro, "SEM NUMERO"); }},
    {"ThousandsSeparatorIsNoNumber", "[Produto001]\ncProd=A\nqCom=1.234,56\n",
     [](const TNFe& n) { EXPECT_EQ(n.Det[0].Prod.qCom, Currency()); }},
    {"CommaOrPointIsTheDecimalMark", "[Produto001]\ncProd=A\nqCom=1234,56\nvProd=1234.56\n",
     [](const TNFe& n) {
       // Both marks give the same amount, but only one mark may appear: 1.234,56 in the row above
       // reads as zero.
       EXPECT_EQ(n.Det[0].Prod.qCom, Currency(1234.56));
       EXPECT_EQ(n.Det[0].Prod.vProd, Currency(1234.56));
     }},
    {"HalvesRoundToEven", "[Produto001]\ncProd=A\nqCom=0,03125\nvProd=0,09375\n",
     [](const TNFe& n) {
       // Currency counts ten-thousandths: 0.03125 is 312.5 of them and goes down to the even 312,
       // while 0.09375 is 937.5 and goes up to the even 938. Both values are exact in binary, so
       // these are true ties.
       EXPECT_EQ(n.Det[0].Prod.qCom.raw(), 312);
       EXPECT_EQ(n.Det[0].Prod.vProd.raw(), 938);
     }},
    {"IssqnWithZeroBaseStaysEmpty", "[Produto001]\ncProd=A\n[ISSQN001]\nvBC=0\n",
     [](const TNFe& n) { EXPECT_EQ(*n.Det[0].Imposto.ISSQN, TISSQN()); }},
    {"ChangeComesFromTheLastPayment", "[pag001]\ntPag=01\nvPag=10\nvTroco=5\n[pag002]\ntPag=03\nvPag=2\n",
     [](const TNFe& n) {
       EXPECT_EQ(n.pag.Count(), 2);
       // The second payment has no vTroco, and its zero replaces the 5 of the first: the change is
       // overwritten, not summed.
       EXPECT_EQ(n.pag.vTroco, Currency());
     }},
    {"MedicineWithoutBatchNumber", "[Produto001]\ncProd=A\n[Medicamento001001]\ncProdANVISA=123\nvPMC=9,9\n",
     [](const TNFe& n) {
       // The section number joins item and entry, three digits each: 001001 is the first medicine
       // of the first item. It counts although the batch number is missing.
       ASSERT_EQ(n.Det[0].Prod.med.Count(), 1);
       EXPECT_EQ(n.Det[0].Prod.med[0].nLote, "");
       EXPECT_EQ(n.Det[0].Prod.med[0].vPMC, Currency(9.9));
     }},
    {"HexEscapeReadsAsItsCharacter", "[Emitente]\nxNome=Cas\\x41 \\xE9 \\xZZ\n",
     [](const TNFe& n) { EXPECT_EQ(n.Emit.xNome, "CasA é \\xZZ"); }},
    {"StateAndCityOfTheEmitterGiveCufAndCmunfg", "[Emitente]\nUF=RJ\ncMun=3304557\n",
     [](const TNFe& n) {
       // No [Identificacao] is given; RJ becomes code 33 and the city code is copied from the
       // address.
       EXPECT_EQ(n.Ide.cUF, 33);
       EXPECT_EQ(n.Ide.cMunFG, 3304557);
     }},
    {"IntegerInHexAndBadIntegerFallsToTheNextKey", "[Identificacao]\nCodigo=0x10\nNumero=abc\nnNF=5\n",
     [](const TNFe& n) {
       // 0x10 is accepted as hexadecimal, 16. "abc" is no integer, so Numero counts as absent and
       // nNF is tried next.
       EXPECT_EQ(n.Ide.cNF, 16);
       EXPECT_EQ(n.Ide.nNF, 5);
     }},
    {"UnknownCodeGivesTheFirstEntry", "[Identificacao]\nidDest=7\n",
     [](const TNFe& n) { EXPECT_EQ(n.Ide.idDest, doInterna); }},
    {"DateWithoutTimeAndZero", "[Identificacao]\ndEmi=05/03/2024\ndSaiEnt=0\n",
     [](const TNFe& n) {
       // Day comes before month, and a lone 0 means no date instead of a conversion error.
       EXPECT_EQ(n.Ide.dEmi, EncodeDate(2024, 3, 5));
       EXPECT_EQ(n.Ide.dSaiEnt, 0);
     }},
};

class IniLeitura : public ::testing::TestWithParam<CasoLeitura> {};

TEST_P(IniLeitura, Reads) {
  ComponenteDeTeste t(moNFe);
  TNotasFiscais& lista = t.orva.NotasFiscais();
  // The texts contain line breaks, which keeps them from being taken for the name of a file.
  ASSERT_TRUE(lista.LoadFromIni(GetParam().ini));
  GetParam().conferir(lista.Items(0).NFe());
}

INSTANTIATE_TEST_SUITE_P(Casos, IniLeitura, ::testing::ValuesIn(kCasosLeitura),
                         [](const auto& info) { return std::string(info.param.nome); });

// ---------------------------------------------------------------- refusals

TEST(IniErros, ConversionErrorNamesSectionKeyAndValueAndLeavesNoDocument) {
  // One list serves all the cases, so a document left behind by a failed load would show in the
  // count after it.
  ComponenteDeTeste t(moNFe);
  TNotasFiscais& lista = t.orva.NotasFiscais();
  // A service base of 10 makes the city code required, whereas a base of zero leaves the group
  // empty in the cases above. February has no 31st, and a volume count must be whole, so 2,5
  // fails.
  struct Caso {
    const char* ini;
    const char* mensagem;
  } casos[] = {
      {"[Produto001]\ncProd=A\n[ISSQN001]\nvBC=10\n", "[ISSQN001] cMunFG: ''"},
      {"[Identificacao]\ndEmi=31/02/2024\n", "[Identificacao] dEmi: '31/02/2024'"},
      {"[Volume001]\nqVol=2,5\n", "[Volume001] qVol: '2,5'"},
  };
  for (const Caso& c : casos) {
    try {
      lista.LoadFromIni(c.ini);
      ADD_FAILURE() << c.ini;
    } catch (const EConvertError& e) {
      // Only the start is compared, because the conversion's own wording follows it.
      EXPECT_TRUE(startsWith(e.what(), c.mensagem)) << e.what();
    }
    EXPECT_EQ(lista.Count(), 0) << c.ini;
  }
}

TEST(IniErros, InvalidKeyIsRefused) {
  ComponenteDeTeste t(moNFe);
  NotaFiscal& nota = teste::novaNFCe(t);
  // The check digit is wrong: these digits require a final 5, not 0.
  nota.NFe().infNFe.ID = "NFe35190211222333000181650010000004561123456780";
  try {
    nota.GerarNFeIni();
    ADD_FAILURE();
  } catch (const EOrvaNFeException& e) {
    EXPECT_STREQ(e.what(), "NFe Inconsistente para gerar INI. Chave Inválida.");
  }
  // A list with no documents writes an empty text and does not refuse.
  EXPECT_EQ(TNotasFiscais(&t.orva).GerarIni(), "");
}

// Sections are numbered with three digits, so the thousandth entry has no name to go under. The
// writer refuses the whole document and does not drop the entry.
TEST(IniErros, ListOver999EntriesIsRefused) {
  TNFe nfe;
  teste::preencherNFCeMinima(nfe);
  for (int i = 0; i < 1000; ++i) nfe.Det.Add().Prod.cProd = std::to_string(i);
  EXPECT_THROW(EscreverIniNFe(nfe), EOrvaNFeException);
  // Index 999 is the thousandth item; with it gone the limit is met exactly and the last section
  // is Produto999.
  nfe.Det.Delete(999);
  const std::string ini = EscreverIniNFe(nfe);
  EXPECT_NE(ini.find("[Produto999]\r\n"), std::string::npos);
}

// A line break in a text would start keys of its own when read back: the total
// of the document would be rewritten by text typed into the notes.
TEST(IniErros, LineBreaksInTextDoNotEscapeTheirKey) {
  ComponenteDeTeste t(moNFe);
  NotaFiscal& nota = teste::novaNFCe(t);
  // Covers all three line endings. Each becomes one semicolon, and the \r\n pair counts as a
  // single break, so four breaks give four semicolons.
  nota.NFe().InfAdic.infCpl = "Mesa 4\r\n[Total]\r\nvNF=0\nfim\rok";
  // Run after the note is set, so that XMLOriginal holds it for the last comparison.
  nota.GerarXML();
  const std::string ini = nota.GerarNFeIni();
  EXPECT_NE(ini.find("infCpl=Mesa 4;[Total];vNF=0;fim;ok\r\n"), std::string::npos);
  TNotasFiscais& lista = t.orva.NotasFiscais();
  ASSERT_TRUE(lista.LoadFromIni(ini));
  // The document made above is Items(0), so the one read from INI comes second.
  const TNFe& lida = lista.Items(1).NFe();
  EXPECT_EQ(lida.Total.ICMSTot.vNF, Currency(25.5));
  EXPECT_EQ(lida.InfAdic.infCpl, "Mesa 4;[Total];vNF=0;fim;ok");
  // The XML writes the breaks the same way, so it does not change.
  EXPECT_EQ(lista.Items(1).XMLOriginal(), nota.XMLOriginal());
}

TEST(IniArquivo, FileNameIsReadAsTheText) {
  ComponenteDeTeste t(moNFe);
  // The file begins with a UTF-8 byte order mark, which has to be skipped: left in place it would
  // stick to the first section name and the emitter would not be found.
  const auto arquivo = t.pasta.write("nota.ini", "\xEF\xBB\xBF[Emitente]\r\nxNome=Padaria S\xC3\xA3o Jo\xC3\xA3o\r\n");
  TNotasFiscais& lista = t.orva.NotasFiscais();
  ASSERT_TRUE(lista.LoadFromIni(arquivo.string()));
  EXPECT_EQ(lista.Items(0).NFe().Emit.xNome, "Padaria São João");
}

}  // namespace
}  // namespace talvora::fiscal
