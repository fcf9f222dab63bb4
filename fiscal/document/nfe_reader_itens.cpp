// The items of the document: each det with its product, sub-groups and taxes.
#include "fiscal/document/conversao.h"
#include "fiscal/document/conversao_nfe.h"
#include "fiscal/document/nfe_reader.h"
#include "platform/text.h"

namespace talvora::fiscal {

namespace {

// The text runs on to the attribute name rather than stopping at "<det", so the search passes over
// elements whose names merely begin the same way, such as detExport inside a product.
const std::string kInicioItem = "<det nItem=";
const std::string kFimItem = "</det>";

// Removes the pair and puts nothing in its place: "ab\r\ncd" becomes "abcd", while a lone "\n"
// stays in the text.
std::string semCRLF(std::string texto) { return replaceAll(std::move(texto), "\r\n", ""); }

}  // namespace

// Items are taken one at a time from the section between the first det and the
// totals, so that each one is cut by its own number and numbered by its place.
void TNFeR::LerItens(std::string_view texto1252) {
  // Cleared ahead of the early return below, so a text with no items leaves an empty collection
  // rather than the items of an earlier reading.
  NFe.Det.Clear();
  const size_t inicio = texto1252.find(kInicioItem);
  // The totals group bounds the search. A det opened after it is not taken for an item, and a text
  // without it yields no items at all.
  const size_t total = texto1252.find("<total");
  if (inicio == std::string::npos || total == std::string::npos || total < inicio) return;
  // A section without line breaks, as a document of many items usually is, is
  // read where it stands.
  std::string semQuebras;
  // secao is only a view, first into texto1252 and, once line breaks are removed, into semQuebras.
  // That string is declared outside the if because it has to outlive the loop that cuts items from
  // the view.
  std::string_view secao = texto1252.substr(inicio, total - inicio);
  if (secao.find("\r\n") != std::string_view::npos) {
    semQuebras = semCRLF(std::string(secao));
    secao = semQuebras;
  }

  size_t pos = 0;
  while (true) {
    // Each turn looks for a start at or after pos and then for the first end after that start.
    // With a first item of 300 characters, de is 0, ate is 294 and pos becomes 300 once the six
    // characters of the end tag are added, so the item is cut whole and the next search begins
    // right behind it.
    const size_t de = secao.find(kInicioItem, pos);
    if (de == std::string::npos) break;
    const size_t ate = secao.find(kFimItem, de);
    // An item that is never closed ends the loop and is not added; the items read before it stay.
    if (ate == std::string::npos) break;
    pos = ate + kFimItem.size();
    LerItem(secao.substr(de, pos - de));
  }
}

// Cuts the det group at level 1 and reads everything else from inside that cut. The level numbers
// passed to rExtrai follow the nesting: prod, imposto and impostoDevol are level 2, and the groups
// within them start at level 3.
void TNFeR::LerItem(std::string_view item) {
  // The item is the reader's text while it is read, where it stands.
  TTextoFixo fixo(Leitor, item);
  // For an item starting with <det nItem="12">, atributo is 5, abre is 11 and fecha is 14, so
  // numero takes the two characters from position 12, "12". Without a closing quote, the rest of
  // the item is taken as the number, and the conversion below has to deal with it.
  const size_t atributo = item.find("nItem=");
  const size_t abre = item.find(aspas_, atributo);
  const size_t fecha = abre == std::string::npos ? std::string::npos : item.find(aspas_, abre + 1);
  const std::string numero = abre == std::string::npos
                                 ? std::string()
                                 : std::string(item.substr(abre + 1, fecha == std::string::npos ? fecha : fecha - abre - 1));
  strToInt(numero);  // an item number that is not a number is refused as such

  // The whole start tag is rebuilt from the number just found, so that the cut matches this very
  // item. A further attribute after nItem makes the tag differ, and cortado is then false.
  const bool cortado = !Leitor.rExtrai(1, "det nItem=" + std::string(1, aspas_) + numero + aspas_, "det").empty();
  TDetCollectionItem& det = NFe.Det.Add();
  // Count is taken after Add, so the first item gets 1. The number written in the file is not
  // kept: an item marked 5 that stands first becomes item 1.
  det.Prod.nItem = NFe.Det.Count();
  // An item whose start tag is not the plain form is kept, numbered, but not
  // read: the levels below would still hold the item before it.
  if (!cortado) return;

  // A direct child of det, read while the level 1 cut is the latest one, before prod or any other
  // group is taken out of it.
  det.infAdProd = lerTexto("infAdProd");
  if (!Leitor.rExtrai(2, "prod").empty()) LerProd(det.Prod);
  LerImposto(det);
  // impostoDevol stands beside imposto, not inside it. Its IPI is cut at level 3 under the new
  // level 2 group, and so is not mixed up with the IPI that LerImposto has already read.
  if (!Leitor.rExtrai(2, "impostoDevol").empty()) {
    det.pDevol = lerValor("pDevol");
    if (!Leitor.rExtrai(3, "IPI").empty()) det.vIPIDevol = lerValor("vIPIDevol");
  }
}

// ---- prod ----

void TNFeR::LerProd(TProd& prod) {
  // The plain fields of prod are read first and its sub-groups afterwards, since cutting a
  // sub-group moves the reader on to a narrower text. A new plain field belongs above the first
  // lerCada call.
  prod.cProd = lerTexto("cProd");
  prod.cEAN = lerTexto("cEAN");
  prod.xProd = lerTexto("xProd");
  prod.NCM = lerTexto("NCM");
  prod.CEST = lerTexto("CEST");
  // These three fields are looked for only when versao4() holds; under other layouts the members
  // keep the values they were created with.
  if (versao4()) {
    prod.indEscala = lerCodigo(StrToIndEscala, "indEscala");
    prod.CNPJFab = lerTexto("CNPJFab");
    prod.cBenef = lerTexto("cBenef");
  }
  prod.EXTIPI = lerTexto("EXTIPI");
  prod.CFOP = lerDigitos("CFOP");
  prod.uCom = lerTexto("uCom");
  prod.qCom = lerValor("qCom");
  prod.vUnCom = lerReal("vUnCom");
  prod.vProd = lerValor("vProd");
  prod.cEANTrib = lerTexto("cEANTrib");
  prod.uTrib = lerTexto("uTrib");
  prod.qTrib = lerValor("qTrib");
  prod.vUnTrib = lerReal("vUnTrib");
  prod.vFrete = lerValor("vFrete");
  prod.vSeg = lerValor("vSeg");
  prod.vDesc = lerValor("vDesc");
  prod.vOutro = lerValor("vOutro");
  prod.IndTot = lerCodigoNumerico(StrToIndicadorTotal, "indTot");
  prod.xPed = lerTexto("xPed");
  prod.nItemPed = lerTexto("nItemPed");
  prod.nRECOPI = lerTexto("nRECOPI");
  prod.nFCI = lerTexto("nFCI");

  // NVE is a repeated element with no children. It is cut as if it were a group, and its text is
  // then read by the same name from within its own cut.
  lerCada(3, "NVE", prod.NVE, [&](auto& nve) { nve.NVE = lerTexto("NVE"); });
  LerDI(prod);
  LerDetExport(prod);
  // nLote, qLote, dFab and dVal occur under both rastro and med, so they have to be read inside
  // the callback of their own group and not from prod as a whole.
  lerCada(3, "rastro", prod.rastro, [&](TrastroCollectionItem& rastro) {
    rastro.nLote = lerTexto("nLote");
    rastro.qLote = lerValor("qLote");
    rastro.dFab = lerData("dFab");
    rastro.dVal = lerData("dVal");
    rastro.cAgreg = lerTexto("cAgreg");
  });
  // veicProd and comb are taken once per product, with a single rExtrai, whereas the neighbouring
  // groups repeat and go through lerCada.
  if (!Leitor.rExtrai(3, "veicProd").empty()) LerVeicProd(*prod.veicProd);
  lerCada(3, "med", prod.med, [&](TmedCollectionItem& med) {
    med.cProdANVISA = lerTexto("cProdANVISA");
    med.nLote = lerTexto("nLote");
    med.qLote = lerValor("qLote");
    med.dFab = lerData("dFab");
    med.dVal = lerData("dVal");
    med.vPMC = lerValor("vPMC");
  });
  lerCada(3, "arma", prod.arma, [&](TarmaCollectionItem& arma) {
    arma.tpArma = lerCodigo(StrToTipoArma, "tpArma");
    arma.nSerie = lerTexto("nSerie");
    arma.nCano = lerTexto("nCano");
    arma.descr = lerTexto("descr");
  });
  if (!Leitor.rExtrai(3, "comb").empty()) LerComb(*prod.comb);
}

void TNFeR::LerDI(TProd& prod) {
  // The fields of the import declaration are read before its additions. The inner lerCada cuts at
  // level 4, and a DI field placed after it would be looked for with the reader already moved on
  // to an adi.
  lerCada(3, "DI", prod.DI, [&](TDICollectionItem& di) {
    di.nDi = lerTexto("nDI");
    di.dDi = lerData("dDI");
    di.xLocDesemb = lerTexto("xLocDesemb");
    di.UFDesemb = lerTexto("UFDesemb");
    di.dDesemb = lerData("dDesemb");
    di.tpViaTransp = lerCodigoNumerico(StrToTipoViaTransp, "tpViaTransp");
    di.vAFRMM = lerValor("vAFRMM");
    di.tpIntermedio = lerCodigoNumerico(StrToTipoIntermedio, "tpIntermedio");
    di.CNPJ = Leitor.rCampoCNPJCPF();
    di.UFTerceiro = lerTexto("UFTerceiro");
    di.cExportador = lerTexto("cExportador");
    lerCada(4, "adi", di.adi, [&](TAdiCollectionItem& adi) {
      adi.nAdicao = lerInteiro("nAdicao");
      adi.nSeqAdi = lerInteiro("nSeqAdic");
      adi.cFabricante = lerTexto("cFabricante");
      adi.vDescDI = lerValor("vDescDI");
      adi.nDraw = lerTexto("nDraw");
    });
  });
}

void TNFeR::LerDetExport(TProd& prod) {
  // The return leaves the callback for this one export entry, not the method: an entry without
  // exportInd keeps its nDraw and the loop goes on to the next.
  lerCada(3, "detExport", prod.detExport, [&](TdetExportCollectionItem& exp) {
    exp.nDraw = lerTexto("nDraw");
    if (Leitor.rExtrai(4, "exportInd").empty()) return;
    exp.nRE = lerTexto("nRE");
    exp.chNFe = lerTexto("chNFe");
    exp.qExport = lerValor("qExport");
  });
}

void TNFeR::LerVeicProd(TveicProd& veic) {
  // The tag is spelled tpOp and the member tpOP; a few others here differ in the same way, such as
  // cilin and Cilin. The search goes by the tag in quotes, so copy that from the layout and not
  // from the member.
  veic.tpOP = lerCodigo(StrToTipoOperacao, "tpOp");
  veic.chassi = lerTexto("chassi");
  veic.cCor = lerTexto("cCor");
  veic.xCor = lerTexto("xCor");
  veic.pot = lerTexto("pot");
  veic.Cilin = lerTexto("cilin");
  veic.pesoL = lerTexto("pesoL");
  veic.pesoB = lerTexto("pesoB");
  veic.nSerie = lerTexto("nSerie");
  veic.tpComb = lerTexto("tpComb");
  veic.nMotor = lerTexto("nMotor");
  veic.CMT = lerTexto("CMT");
  veic.dist = lerTexto("dist");
  veic.anoMod = lerInteiro("anoMod");
  veic.anoFab = lerInteiro("anoFab");
  veic.tpPint = lerTexto("tpPint");
  veic.tpVeic = lerInteiro("tpVeic");
  veic.espVeic = lerInteiro("espVeic");
  veic.VIN = lerTexto("VIN");
  veic.condVeic = lerCodigo(StrToCondicaoVeiculo, "condVeic");
  veic.cMod = lerTexto("cMod");
  veic.cCorDENATRAN = lerTexto("cCorDENATRAN");
  veic.lota = lerInteiro("lota");
  veic.tpRest = lerInteiro("tpRest");
}

void TNFeR::LerComb(TComb& comb) {
  comb.cProdANP = lerInteiro("cProdANP");
  comb.pMixGN = lerValor("pMixGN");
  comb.descANP = lerTexto("descANP");
  comb.pGLP = lerValor("pGLP");
  comb.pGNn = lerValor("pGNn");
  comb.pGNi = lerValor("pGNi");
  comb.vPart = lerValor("vPart");
  comb.CODIF = lerDigitos("CODIF");
  comb.qTemp = lerValor("qTemp");
  comb.UFcons = lerTexto("UFCons");
  // Gives ICMSCons the consumption state of the fuel group at once, so it is filled even when the
  // older ICMSCons sub-group is absent. When that sub-group is present, its own UFCons replaces
  // this value further down.
  comb.ICMSCons.UFcons = comb.UFcons;
  // The sub-groups from here on are all level 4, siblings within comb, and each is optional: one
  // that is absent leaves its members untouched.
  if (!Leitor.rExtrai(4, "CIDE").empty()) {
    comb.CIDE.qBCProd = lerValor("qBCProd");
    comb.CIDE.vAliqProd = lerValor("vAliqProd");
    comb.CIDE.vCIDE = lerValor("vCIDE");
  }
  if (!Leitor.rExtrai(4, "encerrante").empty()) {
    comb.encerrante.nBico = lerInteiro("nBico");
    comb.encerrante.nBomba = lerInteiro("nBomba");
    comb.encerrante.nTanque = lerInteiro("nTanque");
    comb.encerrante.vEncIni = lerValor("vEncIni");
    comb.encerrante.vEncFin = lerValor("vEncFin");
  }
  if (!Leitor.rExtrai(4, "ICMSComb").empty()) {
    comb.ICMS.vBCICMS = lerValor("vBCICMS");
    comb.ICMS.vICMS = lerValor("vICMS");
    comb.ICMS.vBCICMSST = lerValor("vBCICMSST");
    comb.ICMS.vICMSST = lerValor("vICMSST");
  }
  if (!Leitor.rExtrai(4, "ICMSInter").empty()) {
    comb.ICMSInter.vBCICMSSTDest = lerValor("vBCICMSSTDest");
    comb.ICMSInter.vICMSSTDest = lerValor("vICMSSTDest");
  }
  if (!Leitor.rExtrai(4, "ICMSCons").empty()) {
    comb.ICMSCons.vBCICMSSTCons = lerValor("vBCICMSSTCons");
    comb.ICMSCons.vICMSSTCons = lerValor("vICMSSTCons");
    comb.ICMSCons.UFcons = lerTexto("UFCons");
  }
}

// ---- imposto ----

void TNFeR::LerImposto(TDetCollectionItem& det) {
  // An item without taxes returns here with det.Imposto as it was created. The groups below are
  // level 3 cuts out of the level 2 cut made by this line, so none of them can be read before it.
  if (Leitor.rExtrai(2, "imposto").empty()) return;
  TImposto& imp = det.Imposto;
  imp.vTotTrib = lerValor("vTotTrib");
  if (!Leitor.rExtrai(3, "ICMS").empty()) LerICMS(imp.ICMS);
  // A sibling of ICMS and not one of its forms, hence level 3 here and not a case within LerICMS.
  if (!Leitor.rExtrai(3, "ICMSUFDest").empty()) {
    TICMSUFDest& uf = imp.ICMSUFDest;
    uf.vBCUFDest = lerValor("vBCUFDest");
    uf.vBCFCPUFDest = lerValor("vBCFCPUFDest");
    uf.pFCPUFDest = lerValor("pFCPUFDest");
    uf.pICMSUFDest = lerValor("pICMSUFDest");
    uf.pICMSInter = lerValor("pICMSInter");
    uf.pICMSInterPart = lerValor("pICMSInterPart");
    uf.vFCPUFDest = lerValor("vFCPUFDest");
    uf.vICMSUFDest = lerValor("vICMSUFDest");
    uf.vICMSUFRemet = lerValor("vICMSUFRemet");
  }
  if (!Leitor.rExtrai(3, "IPI").empty()) LerIPI(*imp.IPI);
  if (!Leitor.rExtrai(3, "II").empty()) {
    imp.II.vBc = lerValor("vBC");
    imp.II.vDespAdu = lerValor("vDespAdu");
    imp.II.vII = lerValor("vII");
    imp.II.vIOF = lerValor("vIOF");
  }
  // CST, vBC, qBCProd and vAliqProd are names shared by several taxes. What ties a value to its
  // tax is the cut made just before, so the reads must stay inside their own if.
  if (!Leitor.rExtrai(3, "PIS").empty()) {
    imp.PIS.CST = lerCodigo(StrToCstPis, "CST");
    imp.PIS.vBC = lerValor("vBC");
    imp.PIS.pPIS = lerValor("pPIS");
    imp.PIS.vPIS = lerValor("vPIS");
    imp.PIS.qBCProd = lerValor("qBCProd");
    imp.PIS.vAliqProd = lerValor("vAliqProd");
  }
  // The substitution group is separate from PIS and is read on its own, without a CST; COFINSST
  // below follows the same pattern.
  if (!Leitor.rExtrai(3, "PISST").empty()) {
    imp.PISST.vBc = lerValor("vBC");
    imp.PISST.pPis = lerValor("pPIS");
    imp.PISST.qBCProd = lerValor("qBCProd");
    imp.PISST.vAliqProd = lerValor("vAliqProd");
    imp.PISST.vPIS = lerValor("vPIS");
  }
  if (!Leitor.rExtrai(3, "COFINS").empty()) {
    imp.COFINS.CST = lerCodigo(StrToCstCofins, "CST");
    imp.COFINS.vBC = lerValor("vBC");
    imp.COFINS.pCOFINS = lerValor("pCOFINS");
    imp.COFINS.qBCProd = lerValor("qBCProd");
    imp.COFINS.vAliqProd = lerValor("vAliqProd");
    imp.COFINS.vCOFINS = lerValor("vCOFINS");
  }
  if (!Leitor.rExtrai(3, "COFINSST").empty()) {
    imp.COFINSST.vBC = lerValor("vBC");
    imp.COFINSST.pCOFINS = lerValor("pCOFINS");
    imp.COFINSST.qBCProd = lerValor("qBCProd");
    imp.COFINSST.vAliqProd = lerValor("vAliqProd");
    imp.COFINSST.vCOFINS = lerValor("vCOFINS");
  }
  if (!Leitor.rExtrai(3, "ISSQN").empty()) LerISSQN(*imp.ISSQN);
}

// The leaves are searched over the whole ICMS group, whichever form it holds;
// the shared and retained forms are told apart by the form's own group.
void TNFeR::LerICMS(TICMS& icms) {
  // Fields that the form in hand does not carry are searched for as well, so one list serves all
  // forms. The list has to come before the level 4 cuts at the end, which narrow the text.
  icms.orig = lerCodigo(StrToOrigemMercadoria, "orig");
  icms.CST = lerCodigo(StrToCSTIcms, "CST");
  icms.CSOSN = lerCodigoNumerico(StrToCSOSNIcms, "CSOSN");
  icms.modBC = lerCodigo(StrToDeterminacaoBaseIcms, "modBC");
  icms.pRedBC = lerValor("pRedBC");
  icms.vBC = lerValor("vBC");
  icms.pICMS = lerValor("pICMS");
  icms.vICMSOp = lerValor("vICMSOp");
  icms.pDif = lerValor("pDif");
  icms.vICMSDif = lerValor("vICMSDif");
  icms.vICMS = lerValor("vICMS");
  icms.vBCFCP = lerValor("vBCFCP");
  icms.pFCP = lerValor("pFCP");
  icms.vFCP = lerValor("vFCP");
  icms.modBCST = lerCodigo(StrToDeterminacaoBaseIcmsST, "modBCST");
  icms.pMVAST = lerValor("pMVAST");
  icms.pRedBCST = lerValor("pRedBCST");
  icms.vBCST = lerValor("vBCST");
  icms.pICMSST = lerValor("pICMSST");
  icms.vICMSST = lerValor("vICMSST");
  icms.vBCFCPST = lerValor("vBCFCPST");
  icms.pFCPST = lerValor("pFCPST");
  icms.vFCPST = lerValor("vFCPST");
  icms.UFST = lerTexto("UFST");
  icms.pBCOp = lerValor("pBCOp");
  icms.vBCSTRet = lerValor("vBCSTRet");
  icms.vICMSSTRet = lerValor("vICMSSTRet");
  icms.vICMSDeson = lerValor("vICMSDeson");
  icms.vBCFCPSTRet = lerValor("vBCFCPSTRet");
  icms.pFCPSTRet = lerValor("pFCPSTRet");
  icms.vFCPSTRet = lerValor("vFCPSTRet");
  icms.pST = lerValor("pST");
  icms.motDesICMS = lerCodigo(StrToMotivoDesoneracaoICMS, "motDesICMS");
  icms.pCredSN = lerValor("pCredSN");
  icms.vCredICMSSN = lerValor("vCredICMSSN");
  icms.vBCSTDest = lerValor("vBCSTDest");
  icms.vICMSSTDest = lerValor("vICMSSTDest");
  icms.pRedBCEfet = lerValor("pRedBCEfet");
  icms.vBCEfet = lerValor("vBCEfet");
  icms.pICMSEfet = lerValor("pICMSEfet");
  icms.vICMSEfet = lerValor("vICMSEfet");

  // The form's group name decides the variant of the code: CST 10 inside ICMSPart becomes
  // cstPart10, and CST 60 inside ICMSST becomes cstRep60. A CST outside the listed pairs, or one
  // found in another form, stays as read.
  if (!Leitor.rExtrai(4, "ICMSPart").empty()) {
    if (icms.CST == cst10) icms.CST = cstPart10;
    if (icms.CST == cst90) icms.CST = cstPart90;
  } else if (!Leitor.rExtrai(4, "ICMSST").empty()) {
    if (icms.CST == cst41) icms.CST = cstRep41;
    if (icms.CST == cst60) icms.CST = cstRep60;
  }
}

void TNFeR::LerIPI(TIPI& ipi) {
  ipi.clEnq = lerTexto("clEnq");
  ipi.CNPJProd = lerTexto("CNPJProd");
  ipi.cSelo = lerTexto("cSelo");
  ipi.qSelo = lerInteiro("qSelo");
  ipi.cEnq = lerTexto("cEnq");
  // Without a taxed or untaxed form the situation follows the operation.
  ipi.CST = NFe.Ide.tpNF == tnEntrada ? ipi53 : ipi03;
  // A form that is present overrides the default set above. On an outgoing document, an IPI group
  // holding neither form ends with ipi03, while one holding IPITrib or IPINT takes the CST written
  // there.
  if (!Leitor.rExtrai(3, "IPITrib").empty()) {
    ipi.CST = lerCodigo(StrToCstIpi, "CST");
    ipi.vBC = lerValor("vBC");
    ipi.qUnid = lerValor("qUnid");
    ipi.vUnid = lerValor("vUnid");
    ipi.pIPI = lerValor("pIPI");
    ipi.vIPI = lerValor("vIPI");
  }
  if (!Leitor.rExtrai(3, "IPINT").empty()) ipi.CST = lerCodigo(StrToCstIpi, "CST");
}

void TNFeR::LerISSQN(TISSQN& iss) {
  iss.vBC = lerValor("vBC");
  iss.vAliq = lerValor("vAliq");
  iss.vISSQN = lerValor("vISSQN");
  iss.cMunFG = lerInteiro("cMunFG");
  iss.cListServ = lerTexto("cListServ");
  iss.cSitTrib = lerCodigo(StrToISSQNcSitTrib, "cSitTrib");
  iss.vDeducao = lerValor("vDeducao");
  iss.vOutro = lerValor("vOutro");
  iss.vDescIncond = lerValor("vDescIncond");
  iss.vDescCond = lerValor("vDescCond");
  iss.vISSRet = lerValor("vISSRet");
  iss.indISS = lerCodigo(StrToIndISS, "indISS");
  iss.cServico = lerTexto("cServico");
  iss.cMun = lerInteiro("cMun");
  iss.cPais = lerInteiro("cPais");
  iss.nProcesso = lerTexto("nProcesso");
  iss.indIncentivo = lerCodigo(StrToIndIncentivo, "indIncentivo");
}

}  // namespace talvora::fiscal
