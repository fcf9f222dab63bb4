// A document tree with every field, group and collection filled, each value
// distinct and none at its default, for the copy and round-trip tests.
#pragma once

#include <string>

#include "fiscal/document/nfe.h"

namespace talvora::fiscal::teste {

// Successive distinct values of each kind.
class Valores {
 public:
  // One counter serves all the kinds, so no number is used twice in a tree, and it is raised
  // before use, so the first value is 1 and not an empty or zero one. Calls to t, i and c in turn
  // give "v1", 2 and the raw amount 30003.
  std::string t() { return "v" + std::to_string(++n_); }
  int i() { return ++n_; }
  // The product is computed as int, so the counter must not pass 214726 before an amount is taken;
  // the next one would overflow.
  Currency c() { return Currency::fromRaw(++n_ * 10001); }
  // An eighth is exact in binary, so the value can be compared without rounding.
  double d() { return ++n_ + 0.125; }
  // A different day for each call, with half a day as its time part, so losing either the date or
  // the time shows.
  TDateTime dt() { return 43000 + ++n_ + 0.5; }

 private:
  int n_ = 0;
};

// Both the pickup and the delivery place are filled here from the same running counter, so a test
// can tell when the two are exchanged.
inline void preencherLocal(TLocal& l, Valores& v) {
  l.CNPJCPF = v.t();
  l.xLgr = v.t();
  l.nro = v.t();
  l.xCpl = v.t();
  l.xBairro = v.t();
  l.cMun = v.i();
  l.xMun = v.t();
  l.UF = v.t();
}

// A template because the addresses of emitter and recipient are filled by the same code; whatever
// type is passed must have all the members named below.
template <class Ender>
void preencherEndereco(Ender& e, Valores& v) {
  e.xLgr = v.t();
  e.nro = v.t();
  e.xCpl = v.t();
  e.xBairro = v.t();
  e.cMun = v.i();
  e.xMun = v.t();
  e.UF = v.t();
  e.CEP = v.i();
  e.cPais = v.i();
  e.xPais = v.t();
  e.fone = v.t();
}

inline void preencherProd(TProd& p, Valores& v) {
  p.cProd = v.t();
  p.nItem = v.i();
  p.cEAN = v.t();
  p.xProd = v.t();
  p.NCM = v.t();
  // Two entries with different texts, so a lost, repeated or reordered entry can be told apart.
  p.NVE.Add().NVE = v.t();
  p.NVE.Add().NVE = v.t();
  p.EXTIPI = v.t();
  p.CFOP = v.t();
  p.uCom = v.t();
  p.qCom = v.c();
  p.vUnCom = v.d();
  p.vProd = v.c();
  p.cEANTrib = v.t();
  p.uTrib = v.t();
  p.qTrib = v.c();
  p.vUnTrib = v.d();
  p.vFrete = v.c();
  p.vSeg = v.c();
  p.vDesc = v.c();
  p.vOutro = v.c();
  // Valores makes no enum values, so these are picked by hand. A new enum field needs a line of
  // its own, with a value other than its default.
  p.IndTot = itNaoSomaTotalNFe;
  // The reference matters: without the & the lines below would fill a local copy and the item in
  // p.DI would stay empty. The same holds for the other aliases in this header.
  TDICollectionItem& di = p.DI.Add();
  di.nDi = v.t();
  di.dDi = v.dt();
  di.xLocDesemb = v.t();
  di.UFDesemb = v.t();
  di.dDesemb = v.dt();
  di.tpViaTransp = tvRodoviaria;
  di.vAFRMM = v.c();
  di.tpIntermedio = tiEncomenda;
  di.CNPJ = v.t();
  di.UFTerceiro = v.t();
  di.cExportador = v.t();
  // A collection inside a collection item: a copy has to go down to this level to carry it.
  TAdiCollectionItem& adi = di.adi.Add();
  adi.nAdicao = v.i();
  adi.nSeqAdi = v.i();
  adi.cFabricante = v.t();
  adi.vDescDI = v.c();
  adi.nDraw = v.t();
  p.xPed = v.t();
  p.nItemPed = v.t();
  TdetExportCollectionItem& exp = p.detExport.Add();
  exp.nDraw = v.t();
  exp.nRE = v.t();
  exp.chNFe = v.t();
  exp.qExport = v.c();
  TrastroCollectionItem& rastro = p.rastro.Add();
  rastro.nLote = v.t();
  rastro.qLote = v.c();
  rastro.dFab = v.dt();
  rastro.dVal = v.dt();
  rastro.cAgreg = v.t();
  TveicProd& veic = *p.veicProd;
  veic.tpOP = toVendaDireta;
  veic.chassi = v.t();
  veic.cCor = v.t();
  veic.xCor = v.t();
  veic.pot = v.t();
  veic.Cilin = v.t();
  veic.pesoL = v.t();
  veic.pesoB = v.t();
  veic.nSerie = v.t();
  veic.tpComb = v.t();
  veic.nMotor = v.t();
  veic.CMT = v.t();
  veic.dist = v.t();
  veic.anoMod = v.i();
  veic.anoFab = v.i();
  veic.tpPint = v.t();
  veic.tpVeic = v.i();
  veic.espVeic = v.i();
  veic.VIN = v.t();
  veic.condVeic = cvSemiAcabado;
  veic.cMod = v.t();
  veic.cCorDENATRAN = v.t();
  veic.lota = v.i();
  veic.tpRest = v.i();
  TmedCollectionItem& med = p.med.Add();
  med.cProdANVISA = v.t();
  med.nLote = v.t();
  med.qLote = v.c();
  med.dFab = v.dt();
  med.dVal = v.dt();
  med.vPMC = v.c();
  TarmaCollectionItem& arma = p.arma.Add();
  arma.tpArma = taUsoRestrito;
  arma.nSerie = v.t();
  arma.nCano = v.t();
  arma.descr = v.t();
  TComb& comb = *p.comb;
  comb.cProdANP = v.i();
  comb.pMixGN = v.c();
  comb.descANP = v.t();
  comb.pGLP = v.c();
  comb.pGNn = v.c();
  comb.pGNi = v.c();
  comb.vPart = v.c();
  comb.CODIF = v.t();
  comb.qTemp = v.c();
  comb.UFcons = v.t();
  // Values in braces are taken from left to right, so the numbering is the same on every run. They
  // go by position and must follow the order of the members; in an aggregate, a list that is too
  // short still compiles and leaves the last members at their defaults.
  comb.CIDE = {v.c(), v.c(), v.c()};
  comb.ICMS = {v.c(), v.c(), v.c(), v.c()};
  comb.ICMSInter = {v.c(), v.c()};
  comb.ICMSCons = {v.c(), v.c(), v.t()};
  comb.encerrante = {v.i(), v.i(), v.i(), v.c(), v.c()};
  p.nRECOPI = v.t();
  p.nFCI = v.t();
  p.CEST = v.t();
  p.indEscala = ieRelevante;
  p.CNPJFab = v.t();
  p.cBenef = v.t();
}

inline void preencherImposto(TImposto& imp, Valores& v) {
  imp.vTotTrib = v.c();
  TICMS& icms = imp.ICMS;
  icms.orig = oeEstrangeiraAdquiridaBrasil;
  // CST and CSOSN are both set, though a real item uses one or the other. The tree is meant to
  // fill every field, not to be a valid note.
  icms.CST = cst60;
  icms.CSOSN = csosn500;
  icms.modBC = dbiValorOperacao;
  icms.modBCST = dbisPauta;
  icms.motDesICMS = mdiSuframa;
  icms.UFST = v.t();
  // Going through pointers gives each amount its own value without a line apiece. The list is kept
  // by hand: an amount added to TICMS stays at its default until it is named here. A field of
  // another type would not compile in this list.
  for (Currency* campo :
       {&icms.pRedBC,     &icms.vBC,         &icms.pICMS,       &icms.vICMS,       &icms.pMVAST,     &icms.pRedBCST,
        &icms.vBCST,      &icms.pICMSST,     &icms.vICMSST,     &icms.pBCOp,       &icms.vBCSTRet,   &icms.vICMSSTRet,
        &icms.pCredSN,    &icms.vCredICMSSN, &icms.vBCSTDest,   &icms.vICMSSTDest, &icms.vICMSDeson, &icms.vICMSOp,
        &icms.pDif,       &icms.vICMSDif,    &icms.vBCFCP,      &icms.pFCP,        &icms.vFCP,       &icms.vBCFCPST,
        &icms.pFCPST,     &icms.vFCPST,      &icms.vBCFCPSTRet, &icms.pFCPSTRet,   &icms.vFCPSTRet,  &icms.pST,
        &icms.pRedBCEfet, &icms.vBCEfet,     &icms.pICMSEfet,   &icms.vICMSEfet})
    *campo = v.c();
  imp.ICMSUFDest = {v.c(), v.c(), v.c(), v.c(), v.c(), v.c(), v.c(), v.c(), v.c()};
  *imp.IPI = {v.t(), v.t(), v.t(), v.i(), v.t(), ipi99, v.c(), v.c(), v.c(), v.c(), v.c()};
  imp.II = {v.c(), v.c(), v.c(), v.c()};
  imp.PIS = {pis99, v.c(), v.c(), v.c(), v.c(), v.c()};
  imp.PISST = {v.c(), v.c(), v.c(), v.c(), v.c()};
  // Takes one amount more than PIS above, so the two lists are not interchangeable.
  imp.COFINS = {cof99, v.c(), v.c(), v.c(), v.c(), v.c(), v.c()};
  imp.COFINSST = {v.c(), v.c(), v.c(), v.c(), v.c()};
  TISSQN& iss = *imp.ISSQN;
  iss.vBC = v.c();
  iss.vAliq = v.c();
  iss.vISSQN = v.c();
  iss.cMunFG = v.i();
  iss.cListServ = v.t();
  iss.cSitTrib = ISSQNcSitTribISENTA;
  iss.vDeducao = v.c();
  iss.vOutro = v.c();
  iss.vDescIncond = v.c();
  iss.vDescCond = v.c();
  iss.indISSRet = iirNao;
  iss.vISSRet = v.c();
  iss.indISS = iiImunidade;
  iss.cServico = v.t();
  iss.cMun = v.i();
  iss.cPais = v.i();
  iss.nProcesso = v.t();
  iss.indIncentivo = iiNao;
}

// Fills every field of the tree; two items, so the per-item groups are copied
// for each.
inline void preencherArvoreCompleta(TNFe& nfe) {
  // The single source for the whole tree. A second Valores would start again at 1 and repeat
  // values, hiding fields that were swapped between groups.
  Valores v;
  nfe.infNFe.ID = v.t();
  nfe.infNFe.SetVersao(4);

  TIde& ide = nfe.Ide;
  // Codes are plain counter values, not real ones: after the ID "v1" come cUF 2, cNF 3 and natOp
  // "v4", while indPag, an enum, takes no number. A field inserted here shifts all later values,
  // so tests should compare trees and not expect fixed numbers.
  ide.cUF = v.i();
  ide.cNF = v.i();
  ide.natOp = v.t();
  ide.indPag = ipPrazo;
  ide.modelo = v.i();
  ide.serie = v.i();
  ide.nNF = v.i();
  ide.dEmi = v.dt();
  ide.dSaiEnt = v.dt();
  ide.hSaiEnt = v.dt();
  ide.tpNF = tnSaida;
  ide.idDest = doExterior;
  ide.cMunFG = v.i();
  TNFrefCollectionItem& ref = ide.NFref.Add();
  // One item holds every kind of reference at once, so each of its sub-groups is covered.
  ref.refNFe = v.t();
  ref.refCTe = v.t();
  ref.RefNF = {v.i(), v.t(), v.t(), v.i(), v.i(), v.i()};
  ref.RefNFP = {v.i(), v.t(), v.t(), v.t(), v.t(), v.i(), v.i()};
  ref.RefECF = {ECFModRef2C, v.t(), v.t()};
  // Added after the last use of ref, so it does not matter whether adding an item moves the
  // earlier ones.
  ide.NFref.Add().refNFe = v.t();
  ide.tpImp = tiNFCe;
  ide.tpEmis = teOffLine;
  ide.cDV = v.i();
  ide.tpAmb = taHomologacao;
  ide.finNFe = fnDevolucao;
  ide.indFinal = cfConsumidorFinal;
  ide.indPres = pcEntregaDomicilio;
  ide.procEmi = peAvulsaContribuinte;
  ide.verProc = v.t();
  ide.dhCont = v.dt();
  ide.xJust = v.t();

  TEmit& emit = nfe.Emit;
  emit.CNPJCPF = v.t();
  emit.xNome = v.t();
  emit.xFant = v.t();
  preencherEndereco(emit.EnderEmit, v);
  emit.IE = v.t();
  emit.IEST = v.t();
  emit.IM = v.t();
  emit.CNAE = v.t();
  emit.CRT = crtSimplesExcessoReceita;

  TAvulsa& avulsa = nfe.Avulsa;
  // Dates stand in the eighth and last places and the amount in the ninth; the rest are texts,
  // which the compiler would not notice changing places.
  avulsa = {v.t(), v.t(), v.t(), v.t(), v.t(), v.t(), v.t(), v.dt(), v.c(), v.t(), v.dt()};

  TDest& dest = nfe.Dest;
  dest.CNPJCPF = v.t();
  dest.idEstrangeiro = v.t();
  dest.xNome = v.t();
  preencherEndereco(dest.EnderDest, v);
  dest.indIEDest = inNaoContribuinte;
  dest.IE = v.t();
  dest.ISUF = v.t();
  dest.IM = v.t();
  dest.Email = v.t();

  preencherLocal(nfe.Retirada, v);
  preencherLocal(nfe.Entrega, v);
  nfe.autXML.Add().CNPJCPF = v.t();
  nfe.autXML.Add().CNPJCPF = v.t();

  // Each pass draws new numbers, so the second item differs from the first in its texts, amounts
  // and dates. Enums are the same in both.
  for (int item = 0; item < 2; ++item) {
    TDetCollectionItem& det = nfe.Det.Add();
    preencherProd(det.Prod, v);
    preencherImposto(det.Imposto, v);
    det.pDevol = v.c();
    det.vIPIDevol = v.c();
    det.infAdProd = v.t();
  }

  TICMSTot& tot = nfe.Total.ICMSTot;
  // All amounts of one type, so a shifted position still compiles; only the distinct values reveal
  // it.
  tot = {v.c(), v.c(), v.c(), v.c(), v.c(), v.c(), v.c(), v.c(), v.c(), v.c(), v.c(), v.c(),
         v.c(), v.c(), v.c(), v.c(), v.c(), v.c(), v.c(), v.c(), v.c(), v.c(), v.c()};
  nfe.Total.ISSQNtot = {v.c(), v.c(), v.c(), v.c(), v.c(), v.dt(), v.c(), v.c(), v.c(), v.c(), v.c(), RTISSMEEPP};
  nfe.Total.retTrib = {v.c(), v.c(), v.c(), v.c(), v.c(), v.c(), v.c()};

  TTransp& transp = nfe.Transp;
  transp.modFrete = mfSemFrete;
  transp.Transporta = {v.t(), v.t(), v.t(), v.t(), v.t(), v.t()};
  transp.retTransp = {v.c(), v.c(), v.c(), v.c(), v.t(), v.i()};
  transp.veicTransp = {v.t(), v.t(), v.t()};
  TVolCollectionItem& vol = transp.Vol.Add();
  vol.qVol = v.i();
  vol.esp = v.t();
  vol.marca = v.t();
  vol.nVol = v.t();
  vol.pesoL = v.c();
  vol.pesoB = v.c();
  vol.Lacres.Add().nLacre = v.t();
  // Add returns the new item and the braces replace it whole.
  transp.Reboque.Add() = {v.t(), v.t(), v.t()};
  transp.vagao = v.t();
  transp.balsa = v.t();

  nfe.Cobr.Fat = {v.t(), v.c(), v.c(), v.c()};
  nfe.Cobr.Dup.Add() = {v.t(), v.dt(), v.c()};

  // The change belongs to the payment collection itself, not to its items, so a copy that only
  // walks the items would lose it.
  nfe.pag.vTroco = v.c();
  nfe.pag.Add() = {ipOutras, fpCartaoCredito, v.c(), tiPagIntegrado, v.t(), bcElo, v.t(), v.t()};
  // Differs from the first payment in its enums too, so mixing up the two shows in every field.
  nfe.pag.Add() = {ipVista, fpDinheiro, v.c(), tiPagNaoIntegrado, v.t(), bcCabal, v.t(), v.t()};

  TInfAdic& adic = nfe.InfAdic;
  adic.infAdFisco = v.t();
  adic.infCpl = v.t();
  adic.obsCont.Add() = {v.t(), v.t()};
  adic.obsFisco.Add() = {v.t(), v.t()};
  adic.procRef.Add() = {v.t(), ipSecexRFB};

  nfe.exporta = {v.t(), v.t(), v.t(), v.t(), v.t()};
  nfe.compra = {v.t(), v.t(), v.t()};

  TCana& cana = nfe.cana;
  cana.safra = v.t();
  cana.ref = v.t();
  cana.fordia.Add() = {v.i(), v.c()};
  // Filled as doubles, while the three values of the group below are amounts.
  cana.qTotMes = v.d();
  cana.qTotAnt = v.d();
  cana.qTotGer = v.d();
  cana.deduc.Add() = {v.t(), v.c()};
  cana.vFor = v.c();
  cana.vTotDed = v.c();
  cana.vLiqFor = v.c();

  nfe.infNFeSupl = {v.t(), v.t()};

  // Counter texts like the others; no digest or signature here can be verified.
  nfe.signature.URI = v.t();
  nfe.signature.DigestValue = v.t();
  nfe.signature.SignatureValue = v.t();
  nfe.signature.X509Certificate = v.t();

  TProcNFe& proc = nfe.procNFe;
  // The paths name no real files, and the XML texts below are not markup: they are there to be
  // copied and compared, not opened or parsed.
  proc.PathNFe = v.t();
  proc.PathRetConsReciNFe = v.t();
  proc.PathRetConsSitNFe = v.t();
  proc.tpAmb = taHomologacao;
  proc.verAplic = v.t();
  proc.chNFe = v.t();
  proc.dhRecbto = v.dt();
  proc.nProt = v.t();
  proc.digVal = v.t();
  proc.cStat = v.i();
  proc.xMotivo = v.t();
  proc.Versao = v.t();
  proc.XML_NFe = v.t();
  proc.XML_prot = v.t();
}

}  // namespace talvora::fiscal::teste
