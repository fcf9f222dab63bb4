// The groups after the items: totals, transport, billing, payment, additional
// information, export, purchase, sugar cane, and what follows infNFe (the
// supplement, the signature values and the authorisation protocol).
#include "fiscal/document/conversao.h"
#include "fiscal/document/conversao_nfe.h"
#include "fiscal/document/fiscal_util.h"
#include "fiscal/document/nfe_reader.h"
#include "platform/text.h"

namespace talvora::fiscal {

namespace {

// The first occurrence of `marca` taken out of `texto`.
std::string semPrimeira(std::string texto, const std::string& marca) {
  // Only the first match goes; a text without `marca` comes back unchanged.
  const size_t p = texto.find(marca);
  if (p != std::string::npos) texto.erase(p, marca.size());
  return texto;
}

}  // namespace

// ---- total ----

void TNFeR::LerTotal() {
  if (Leitor.rExtrai(1, "total").empty()) return;
  // Each group at level 2 is cut from the `total` held at level 1, not from the group read before
  // it, so one that is missing does not disturb the next. An amount the document leaves out
  // becomes zero through lerValor, while a whole group left out keeps its fields as they were.
  if (!Leitor.rExtrai(2, "ICMSTot").empty()) {
    TICMSTot& tot = NFe.Total.ICMSTot;
    tot.vBC = lerValor("vBC");
    tot.vICMS = lerValor("vICMS");
    tot.vICMSDeson = lerValor("vICMSDeson");
    tot.vFCPUFDest = lerValor("vFCPUFDest");
    tot.vICMSUFDest = lerValor("vICMSUFDest");
    tot.vICMSUFRemet = lerValor("vICMSUFRemet");
    tot.vFCP = lerValor("vFCP");
    tot.vBCST = lerValor("vBCST");
    tot.vST = lerValor("vST");
    tot.vFCPST = lerValor("vFCPST");
    tot.vFCPSTRet = lerValor("vFCPSTRet");
    tot.vProd = lerValor("vProd");
    tot.vFrete = lerValor("vFrete");
    tot.vSeg = lerValor("vSeg");
    tot.vDesc = lerValor("vDesc");
    tot.vII = lerValor("vII");
    tot.vIPI = lerValor("vIPI");
    tot.vIPIDevol = lerValor("vIPIDevol");
    tot.vPIS = lerValor("vPIS");
    tot.vCOFINS = lerValor("vCOFINS");
    tot.vOutro = lerValor("vOutro");
    tot.vNF = lerValor("vNF");
    tot.vTotTrib = lerValor("vTotTrib");
  }
  // vBC, vPIS and vCOFINS are tags of ICMSTot too. Cutting this group first is what keeps the two
  // sets of amounts apart.
  if (!Leitor.rExtrai(2, "ISSQNtot").empty()) {
    TISSQNtot& iss = NFe.Total.ISSQNtot;
    iss.vServ = lerValor("vServ");
    iss.vBC = lerValor("vBC");
    iss.vISS = lerValor("vISS");
    iss.vPIS = lerValor("vPIS");
    iss.vCOFINS = lerValor("vCOFINS");
    if (versao3()) {
      iss.dCompet = lerData("dCompet");
      iss.vDeducao = lerValor("vDeducao");
      iss.vOutro = lerValor("vOutro");
      iss.vDescIncond = lerValor("vDescIncond");
      iss.vDescCond = lerValor("vDescCond");
      iss.vISSRet = lerValor("vISSRet");
      iss.cRegTrib = lerCodigo(StrToRegTribISSQN, "cRegTrib");
    }
  }
  if (!Leitor.rExtrai(2, "retTrib").empty()) {
    TretTrib& ret = NFe.Total.retTrib;
    ret.vRetPIS = lerValor("vRetPIS");
    ret.vRetCOFINS = lerValor("vRetCOFINS");
    ret.vRetCSLL = lerValor("vRetCSLL");
    ret.vBCIRRF = lerValor("vBCIRRF");
    ret.vIRRF = lerValor("vIRRF");
    ret.vBCRetPrev = lerValor("vBCRetPrev");
    ret.vRetPrev = lerValor("vRetPrev");
  }
}

// ---- transp ----

template <class Veiculo>
void TNFeR::LerVeiculo(Veiculo& veiculo) {
  // Reads from whatever group is current, so the caller must have cut the vehicle's group first.
  // The towing vehicle and each trailer share it.
  veiculo.placa = lerTexto("placa");
  veiculo.UF = lerTexto("UF");
  veiculo.RNTC = lerTexto("RNTC");
}

void TNFeR::LerTransp() {
  if (Leitor.rExtrai(1, "transp").empty()) return;
  TTransp& transp = NFe.Transp;
  // The leaves that stand directly in `transp` come first, because the next rExtrai makes a
  // sub-group the current one and these tags would then be searched inside it.
  transp.modFrete = lerCodigo(StrToModalidadeFrete, "modFrete");
  transp.vagao = lerTexto("vagao");
  transp.balsa = lerTexto("balsa");
  if (!Leitor.rExtrai(2, "transporta").empty()) {
    transp.Transporta.CNPJCPF = Leitor.rCampoCNPJCPF();
    transp.Transporta.xNome = lerTexto("xNome");
    transp.Transporta.IE = lerTexto("IE");
    transp.Transporta.xEnder = lerTexto("xEnder");
    transp.Transporta.xMun = lerTexto("xMun");
    transp.Transporta.UF = lerTexto("UF");
  }
  if (!Leitor.rExtrai(2, "retTransp").empty()) {
    TretTransp& ret = transp.retTransp;
    ret.vServ = lerValor("vServ");
    ret.vBCRet = lerValor("vBCRet");
    ret.pICMSRet = lerValor("pICMSRet");
    ret.vICMSRet = lerValor("vICMSRet");
    ret.CFOP = lerDigitos("CFOP");
    // Mandatory in this group: a missing or malformed code is refused as such.
    ret.cMunFG = static_cast<int>(strToInt(lerTexto("cMunFG")));
  }
  // Not a gate like the first line of the method: without a vehicle the trailers and volumes below
  // are still read.
  if (!Leitor.rExtrai(2, "veicTransp").empty()) LerVeiculo(transp.veicTransp);
  // lerCada empties the list before filling it, so reading into a tree already filled does not
  // double the trailers. It cuts at level 2, from the `transp` still held at level 1.
  lerCada(2, "reboque", transp.Reboque, [&](TreboqueCollectionItem& reboque) { LerVeiculo(reboque); });
  lerCada(2, "vol", transp.Vol, [&](TVolCollectionItem& vol) {
    vol.qVol = lerInteiro("qVol");
    vol.esp = lerTexto("esp");
    vol.marca = lerTexto("marca");
    vol.nVol = lerTexto("nVol");
    vol.pesoL = lerValor("pesoL");
    vol.pesoB = lerValor("pesoB");
    // Must stay the last read of the volume: the nested loop cuts into level 3 and leaves Grupo
    // empty, so a leaf of `vol` read after it would not be found. The next `vol` is cut afresh
    // from level 1.
    lerCada(3, "lacres", vol.Lacres, [&](auto& lacre) { lacre.nLacre = lerTexto("nLacre"); });
  });
}

// ---- cobr, pag ----

void TNFeR::LerCobr() {
  // Serves as a gate only: without `cobr` the method ends here and Dup is not even cleared.
  if (Leitor.rExtrai(1, "cobr").empty()) return;
  TCobr& cobr = NFe.Cobr;
  // Cut at level 1, so `fat` takes the place `cobr` had there.
  if (!Leitor.rExtrai(1, "fat").empty()) {
    cobr.Fat.nFat = lerTexto("nFat");
    cobr.Fat.vOrig = lerValor("vOrig");
    cobr.Fat.vDesc = lerValor("vDesc");
    cobr.Fat.vLiq = lerValor("vLiq");
  }
  // Level 1 again, which searches the whole text. At level 2 the search would run inside level 1,
  // which may hold `fat` by now, and the instalments stand beside `fat`, not in it.
  lerCada(1, "dup", cobr.Dup, [&](TDupCollectionItem& dup) {
    dup.nDup = lerTexto("nDup");
    dup.dVenc = lerData("dVenc");
    dup.vDup = lerValor("vDup");
  });
}

// Layout 4.00 holds the payments as detPag inside one pag with the change;
// 3.00 to 3.10 repeat pag itself; earlier layouts have no payments.
void TNFeR::LerPag() {
  if (!versao3()) return;
  // Cleared before the search, so a document without payments ends with an empty list. Below 3.00
  // the method has already returned and the list stays as it was.
  NFe.pag.Clear();
  std::string grupo = "pag";
  if (versao4()) {
    // The change belongs to `pag` itself and is read before the loop below puts each detPag in its
    // place at level 1.
    if (!Leitor.rExtrai(1, "pag").empty()) NFe.pag.vTroco = lerValor("vTroco");
    grupo = "detPag";
  }
  // Both layouts give one entry per payment: a 4.00 document with one pag holding two detPag adds
  // two, and so does a 3.10 document with two pag. paraCada is used rather than lerCada, which
  // would clear NFe.pag again after vTroco was set.
  paraCada(1, grupo, [this] {
    TpagCollectionItem& pag = NFe.pag.Add();
    pag.indPag = lerCodigo(StrToIndicadorPagamento, "indPag");
    pag.tPag = lerCodigo(StrToFormaPagamento, "tPag");
    pag.xPag = lerTexto("xPag");
    pag.vPag = lerValor("vPag");
    // Leaves only this payment's callback; the loop goes on to the next payment. The card comes
    // last because cutting it changes the current group.
    if (Leitor.rExtrai(2, "card").empty()) return;
    pag.tpIntegra = lerCodigo(StrToTpIntegra, "tpIntegra");
    pag.CNPJ = lerTexto("CNPJ");
    pag.tBand = lerCodigo(StrToBandeiraCartao, "tBand");
    pag.cAut = lerTexto("cAut");
  });
}

// ---- infAdic, exporta, compra, cana ----

void TNFeR::LerInfAdic() {
  if (Leitor.rExtrai(1, "infAdic").empty()) return;
  TInfAdic& adic = NFe.InfAdic;
  adic.infAdFisco = lerTexto("infAdFisco");
  adic.infCpl = lerTexto("infCpl");
  lerCada(2, "obsCont", adic.obsCont, [&](TobsContCollectionItem& obs) {
    // With no element named, the attribute is taken from the current group, the obsCont that
    // lerCada has just cut.
    obs.xCampo = Leitor.rAtributo("xCampo=").toString();
    obs.xTexto = lerTexto("xTexto");
  });
  lerCada(2, "obsFisco", adic.obsFisco, [&](TobsFiscoCollectionItem& obs) {
    obs.xCampo = Leitor.rAtributo("xCampo=").toString();
    obs.xTexto = lerTexto("xTexto");
  });
  lerCada(2, "procRef", adic.procRef, [&](TprocRefCollectionItem& proc) {
    proc.nProc = lerTexto("nProc");
    proc.indProc = lerCodigo(StrToIndicadorProcesso, "indProc");
  });
}

void TNFeR::LerExporta() {
  if (Leitor.rExtrai(1, "exporta").empty()) return;
  // The tags of the older and newer layouts are read side by side without a version check; those
  // the document does not have come back empty.
  NFe.exporta.UFembarq = lerTexto("UFEmbarq");
  NFe.exporta.xLocEmbarq = lerTexto("xLocEmbarq");
  NFe.exporta.UFSaidaPais = lerTexto("UFSaidaPais");
  NFe.exporta.xLocExporta = lerTexto("xLocExporta");
  NFe.exporta.xLocDespacho = lerTexto("xLocDespacho");
}

void TNFeR::LerCompra() {
  if (Leitor.rExtrai(1, "compra").empty()) return;
  NFe.compra.xNEmp = lerTexto("xNEmp");
  NFe.compra.xPed = lerTexto("xPed");
  NFe.compra.xCont = lerTexto("xCont");
}

void TNFeR::LerCana() {
  if (Leitor.rExtrai(1, "cana").empty()) return;
  TCana& cana = NFe.cana;
  cana.safra = lerTexto("safra");
  cana.ref = lerTexto("ref");
  // Read as double with the ten-decimal field type, since Currency keeps only four decimals.
  cana.qTotMes = lerReal("qTotMes");
  cana.qTotAnt = lerReal("qTotAnt");
  cana.qTotGer = lerReal("qTotGer");
  cana.vFor = lerValor("vFor");
  cana.vTotDed = lerValor("vTotDed");
  cana.vLiqFor = lerValor("vLiqFor");
  // The item is added before its day is converted, so a refused day stops the whole reading with
  // that item already in the list and the later groups unread.
  lerCada(2, "forDia", cana.fordia, [&](TForDiaCollectionItem& dia) {
    // The day is the group's attribute, mandatory: a missing or malformed one is refused.
    dia.dia = static_cast<int>(strToInt(Leitor.rAtributo("dia=").toString()));
    dia.qtde = lerValor("qtde");
  });
  lerCada(2, "deduc", cana.deduc, [&](TDeducCollectionItem& deduc) {
    deduc.xDed = lerTexto("xDed");
    deduc.vDed = lerValor("vDed");
  });
}

// ---- after infNFe ----

void TNFeR::LerSignature() {
  // The signature stands outside infNFe, so its values are searched over the whole document. There
  // is no early return here: the four fields are assigned even when the document is unsigned.
  TGrupoDoArquivo documento(Leitor);
  TSignature& assinatura = NFe.signature;
  // The element name is part of the search text because the search covers the whole document, not
  // one group.
  assinatura.URI = Leitor.rAtributo("Reference URI=").toString();
  assinatura.DigestValue = lerTexto("DigestValue");
  assinatura.SignatureValue = lerTexto("SignatureValue");
  assinatura.X509Certificate = lerTexto("X509Certificate");
}

void TNFeR::LerInfNFeSupl() {
  if (Leitor.rExtrai(1, "infNFeSupl").empty()) return;
  // The inner call drops the opening mark, the outer one the closing mark: `<![CDATA[abc]]>`
  // becomes `abc]]>`, then `abc`. A text without the marks passes through unchanged.
  NFe.infNFeSupl.qrCode = semPrimeira(semPrimeira(lerTexto("qrCode"), "<![CDATA["), "]]>");
  NFe.infNFeSupl.urlChave = lerTexto("urlChave");
}

void TNFeR::LerProtNFe() {
  // Only a processed document carries the protocol; for a bare NFe the method ends here and
  // procNFe keeps what it had.
  if (Leitor.rExtrai(1, "protNFe").empty()) return;
  TProcNFe& proc = NFe.procNFe;
  proc.tpAmb = lerCodigo(StrToTipoAmbiente, "tpAmb");
  proc.verAplic = lerTexto("verAplic");
  proc.chNFe = lerTexto("chNFe");
  proc.dhRecbto = lerDataHora("dhRecbto");
  // The same text is read twice, once for the moment and once for its time zone, which is kept in
  // a field of its own.
  proc.fusoRecbto.valor = FusoDoTexto(lerTexto("dhRecbto"));
  proc.nProt = lerTexto("nProt");
  proc.digVal = lerTexto("digVal");
  proc.cStat = lerInteiro("cStat");
  proc.xMotivo = lerTexto("xMotivo");
}

}  // namespace talvora::fiscal
