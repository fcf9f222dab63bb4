// The groups after the items: totals, transport, billing, payment, additional
// information, export, purchase and sugar cane.
#include "fiscal/common/codigo_uf.h"
#include "fiscal/document/conversao_nfe.h"
#include "fiscal/document/fiscal_util.h"
#include "fiscal/document/nfe_writer.h"
#include "fiscal/document/nfe_writer_valores.h"
#include "platform/text.h"
#include "platform/text_fill.h"

namespace talvora::fiscal {

namespace {

// The attribute is built by hand, outside the field writer's text pass, so a
// quote or an ampersand in it would otherwise break the document.
std::string valorAtributo(const std::string& texto) {
  // The text is read one character at a time into a new string, so the ampersands that the escapes
  // bring in are not escaped again. Text that arrives already escaped gets a second pass: &amp; in
  // the input comes out as &amp;amp;. Callers must therefore hand over the raw value.
  std::string r;
  // Reserves the unescaped length; the string grows by itself when escapes make it longer.
  r.reserve(texto.size());
  for (char c : texto) {
    switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      default: r += c;
    }
  }
  return r;
}

}  // namespace

using escrita::algumPositivo;
using escrita::preenchido;

// ---- total ----

void TNFeW::GerarTotal() {
  // ICMSTot is written for every document, so the total group is never empty. The other two return
  // without writing when their amounts are not positive.
  Gerador.wGrupo("total", "W01");
  GerarICMSTot();
  GerarISSQNtot();
  GerarRetTrib();
  Gerador.wGrupo("/total");
}

// The totals are written as the tree holds them; the items are not added up here.
void TNFeW::GerarICMSTot() {
  const TICMSTot& t = NFe.Total.ICMSTot;
  // The layout tests compare doubles, so the tree must hold the very double of the literal 3.10. A
  // version that had passed through a float would be about 3.0999999 and fall into the older
  // layout.
  const double v = versaoLayout();
  Gerador.wGrupo("ICMSTot", "W02");
  wValor("W03", "vBC", t.vBC, "Valor da BC do ICMS");
  wValor("W04", "vICMS", t.vICMS, "Valor do ICMS");
  // The version tests are split up because the newer fields sit between the older ones; gathering
  // them into one block would change the order of the elements. A 3.10 document gets W04a to W04g
  // but not W04h, and a 2.00 document goes straight from vICMS to vBCST.
  if (v >= 3.10) {
    wValor("W04a", "vICMSDeson", t.vICMSDeson, "Valor do ICMS Desoneração");
    // The closing 0 replaces the default occurrence of 1 and makes the field optional, unlike
    // vICMSDeson just above.
    wValor("W04c", "vFCPUFDest", t.vFCPUFDest, "Valor do ICMS", 0);
    wValor("W04e", "vICMSUFDest", t.vICMSUFDest, "Valor do ICMS", 0);
    wValor("W04g", "vICMSUFRemet", t.vICMSUFRemet, "Valor do ICMS", 0);
  }
  if (v >= 4.00) wValor("W04h", "vFCP", t.vFCP, "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)");
  wValor("W05", "vBCST", t.vBCST, "Valor da BC do ICMS ST");
  wValor("W06", "vST", t.vST, "Valor TOTAL Icms substituição Tributária");
  if (v >= 4.00) {
    wValor("W06a", "vFCPST", t.vFCPST, "Valor do FCP retido por Substituição Tributária");
    wValor("W06b", "vFCPSTRet", t.vFCPSTRet, "Valor do FCP retido por Substituição Tributária");
  }
  wValor("W07", "vProd", t.vProd, "Valor Total Bruto dos Produtos ou Serviços");
  wValor("W08", "vFrete", t.vFrete, "Valor Total do Frete");
  wValor("W09", "vSeg", t.vSeg, "Valor Total do Seguro");
  wValor("W10", "vDesc", t.vDesc, "Valor do desconto");
  wValor("W11", "vII", t.vII, "Valor do Imposto de Importação");
  wValor("W12", "vIPI", t.vIPI, "Valor do Imposto sobre Produtos Industrializados");
  if (v >= 4.00) wValor("W12a", "vIPIDevol", t.vIPIDevol, "Valor do IPI Devolvido");
  wValor("W13", "vPIS", t.vPIS, "Valor do PIS");
  wValor("W14", "vCOFINS", t.vCOFINS, "Valor do COFINS");
  wValor("W15", "vOutro", t.vOutro, "Outras Despesas Acessórias");
  wValor("W16", "vNF", t.vNF, "Valor Total do DF-e");
  // Of the totals written for every layout, this is the one passed as optional.
  wValor("W16a", "vTotTrib", t.vTotTrib, "Valor Aproximado Total de Tributos", 0);
  Gerador.wGrupo("/ICMSTot");
}

// Five amounts decide whether the group exists. The deduction, the discounts, the retained ISS and
// the date are not among them, so they reach the document only when one of the five is positive.
void TNFeW::GerarISSQNtot() {
  const TISSQNtot& t = NFe.Total.ISSQNtot;
  if (!algumPositivo({t.vServ, t.vBC, t.vISS, t.vPIS, t.vCOFINS})) return;
  Gerador.wGrupo("ISSQNtot", "W17");
  wValor("W18", "vServ", t.vServ,
         "Valor total dos Serviços sob não incidência ou não Tributados pelo ICMS  / Valor do Serviço", 0);
  wValor("W19", "vBC", t.vBC, "Valor da BC do ICMS", 0);
  wValor("W20", "vISS", t.vISS, "Valor do Imposto sobre Serviço", 0);
  wValor("W21", "vPIS", t.vPIS, "Valor do PIS", 0);
  wValor("W22", "vCOFINS", t.vCOFINS, "Valor do COFINS", 0);
  if (versaoLayout() >= 3.10) {
    // Once the group is open from 3.10 on, the date is the one field in it that is required; the
    // amounts and the regime are optional.
    Gerador.wCampo(tcDat, "W22a", "dCompet", 10, 10, 1, t.dCompet, "Data da Prestação do Serviço");
    wValor("W22b", "vDeducao", t.vDeducao, "Valor da Dedução", 0);
    wValor("W22c", "vOutro", t.vOutro, "Valor Outras Deduções", 0);
    wValor("W22d", "vDescIncond", t.vDescIncond, "Valor Desconto Incondicionado", 0);
    wValor("W22e", "vDescCond", t.vDescCond, "Valor Desconto Condicionado", 0);
    wValor("W22f", "vISSRet", t.vISSRet, "Valor Retenção ISS", 0);
    // The enum value for no regime is kept away from the conversion, so no code is looked up for
    // it.
    if (t.cRegTrib != RTISSNenhum)
      Gerador.wCampo(tcStr, "W22g", "cRegTrib", 1, 1, 0, RegTribISSQNToStr(t.cRegTrib),
                     "Código do Regime Especial de Tributação");
  }
  Gerador.wGrupo("/ISSQNtot");
}

// The seven amounts tested are the same seven written, so the group opens only when at least one
// of its fields has a positive value. A field added below must also join this test, or it would be
// lost when it stands alone.
void TNFeW::GerarRetTrib() {
  const TretTrib& r = NFe.Total.retTrib;
  if (!algumPositivo({r.vRetPIS, r.vRetCOFINS, r.vRetCSLL, r.vBCIRRF, r.vIRRF, r.vBCRetPrev, r.vRetPrev})) return;
  Gerador.wGrupo("retTrib", "W23");
  wValor("W24", "vRetPIS", r.vRetPIS, "Valor Retido do PIS", 0);
  wValor("W25", "vRetCOFINS", r.vRetCOFINS, "Valor Retido do COFINS", 0);
  wValor("W26", "vRetCSLL", r.vRetCSLL, "Valor Retido da CONTRIBUIÇÃO SOCIAL SOBRE O LUCRO LÍQUIDO", 0);
  wValor("W27", "vBCIRRF", r.vBCIRRF, "Base de Cálculo do IRRF", 0);
  wValor("W28", "vIRRF", r.vIRRF, "Valor do Imposto de Renda Retido na Fonte", 0);
  wValor("W29", "vBCRetPrev", r.vBCRetPrev, "Base de Cálculo da Retenção da Previdência Social", 0);
  wValor("W30", "vRetPrev", r.vRetPrev, "Valor da Retenção da Previdência Social", 0);
  Gerador.wGrupo("/retTrib");
}

// ---- transp ----

void TNFeW::GerarTransp() {
  // The group and modFrete are written for every document. The carrier, the retention and the
  // vehicle are tested in their own methods, and the calls must keep this order because it is the
  // order of the elements in the text.
  const TTransp& transp = NFe.Transp;
  Gerador.wGrupo("transp", "X01");
  Gerador.wCampo(tcStr, "X02", "modFrete", 1, 1, 1, ModalidadeFreteToStr(transp.modFrete), "Modalidade do Frete");
  GerarTransporta();
  GerarRetTransp();
  GerarVeicReboque();
  Gerador.wCampo(tcStr, "X25a", "vagao", 1, 20, 0, transp.vagao, "Identificação do vagão");
  Gerador.wCampo(tcStr, "X25b", "balsa", 1, 20, 0, transp.balsa, "Identificação da balsa");
  GerarVol();
  Gerador.wGrupo("/transp");
}

void TNFeW::GerarTransporta() {
  const TTransporta& t = NFe.Transp.Transporta;
  // Any one of the six fields opens the group, so a carrier known by name alone is still written.
  if (!preenchido(t.CNPJCPF) && !preenchido(t.xNome) && !preenchido(t.IE) && !preenchido(t.xEnder) &&
      !preenchido(t.xMun) && !preenchido(t.UF))
    return;
  Gerador.wGrupo("transporta", "X03");
  // One call serves both kinds of number and takes the id of each. The test keeps a carrier
  // without a number from reaching it.
  if (preenchido(t.CNPJCPF)) Gerador.wCampoCNPJCPF("X04", "X05", t.CNPJCPF, true, true);
  Gerador.wCampo(tcStr, "X06", "xNome", 1, 60, 0, t.xNome, "Razão Social ou Nome");
  // The word ISENTO has to be picked out first, since keeping digits only would leave an empty
  // string. So " ISENTO " goes as ISENTO and 123.456-7 goes as 1234567. The comparison is with
  // capitals.
  const std::string ie = trim(t.IE) == "ISENTO" ? trim(t.IE) : ApenasDigitos(t.IE);
  Gerador.wCampo(tcStr, "X07", "IE", 2, 14, 0, ie, "Inscrição Estadual");
  if (Opcoes.ValidarInscricoes() && !t.IE.empty() && !IEValida(t.IE, t.UF))
    Gerador.wAlerta("X07", "IE", "Inscrição Estadual", "Conteúdo inválido");
  Gerador.wCampo(tcStr, "X08", "xEnder", 1, 60, 0, t.xEnder, "Endereço Completo");
  Gerador.wCampo(tcStr, "X09", "xMun", 1, 60, 0, t.xMun, "Nome do Município");
  // The UF is optional for a carrier, so the validity check stays inside this test; outside it, a
  // carrier without a UF could raise an alert.
  if (preenchido(t.UF)) {
    Gerador.wCampo(tcStr, "X10", "UF", 1, 2, 0, t.UF, "Sigla da UF");
    // The alert comes after the field has been handed to the writer: a bad UF does not stop the
    // writing, but it makes GerarXml return false.
    if (!UFValida(t.UF)) Gerador.wAlerta("X10", "UF", "Sigla da UF", "Conteúdo inválido");
  }
  Gerador.wGrupo("/transporta");
}

void TNFeW::GerarRetTransp() {
  const TretTransp& r = NFe.Transp.retTransp;
  // One filled value is enough to open the group, and then its six fields are all required. A tree
  // that holds nothing but a CFOP therefore still asks for the amounts, the rate and the
  // municipality.
  if (!algumPositivo({r.vServ, r.vBCRet, r.pICMSRet, r.vICMSRet}) && !preenchido(r.CFOP) && r.cMunFG <= 0) return;
  Gerador.wGrupo("retTransp", "X11");
  wValor("X12", "vServ", r.vServ,
         "Valor total dos Serviços sob não incidência ou não Tributados pelo ICMS  / Valor do Serviço");
  wValor("X13", "vBCRet", r.vBCRet, "BC da Retenção do ICMS");
  // Uses the two-decimal type directly rather than wPercentual, so Usar_tcDe4 has no effect on
  // this rate and it keeps two decimals in every layout.
  Gerador.wCampo(tcDe2, "X14", "pICMSRet", 1, 5, 1, r.pICMSRet, "Alíquota da Retenção");
  wValor("X15", "vICMSRet", r.vICMSRet, "Valor do ICMS Retido");
  Gerador.wCampo(tcEsp, "X16", "CFOP", 4, 4, 1, ApenasDigitos(r.CFOP), "CFOP");
  // The number is converted without padding: a cMunFG of 0 becomes "0", one character where the
  // field asks for seven.
  Gerador.wCampo(tcStr, "X17", "cMunFG", 7, 7, 1, std::to_string(r.cMunFG), "Código do Município FG");
  if (!CodigoMunicipioValido(r.cMunFG)) Gerador.wAlerta("X17", "cMunFG", "Código do Município FG", "Conteúdo inválido");
  Gerador.wGrupo("/retTransp");
}

void TNFeW::GerarVeicReboque() {
  const TTransp& transp = NFe.Transp;
  // The vehicle and every trailer share one layout, under their own ids.
  auto veiculo = [this](const char* idPlaca, const char* idUF, const char* idRNTC, const std::string& placa,
                        const std::string& uf, const std::string& rntc) {
    // Plate and UF are required once the group is open and RNTC is optional. A vehicle with just
    // an RNTC opens its group and is then asked for the other two.
    Gerador.wCampo(tcStr, idPlaca, "placa", 6, 7, 1, placa, "Placa do Veículo");
    Gerador.wCampo(tcStr, idUF, "UF", 2, 2, 1, uf, "Sigla da UF");
    // No test for an empty UF here, unlike the carrier's, because the field is required.
    if (!UFValida(uf)) Gerador.wAlerta(idUF, "UF", "Sigla da UF", "Conteúdo inválido");
    Gerador.wCampo(tcStr, idRNTC, "RNTC", 1, 20, 0, rntc, "Registro Nacional de Transportador de Carga (ANTT)");
  };
  const TveicTransp& veic = transp.veicTransp;
  // The single vehicle is tested before its group is opened. Trailers are not: each entry in the
  // list gets a group, even one with empty fields.
  if (preenchido(veic.placa) || preenchido(veic.UF) || preenchido(veic.RNTC)) {
    Gerador.wGrupo("veicTransp", "X18");
    veiculo("X19", "X20", "X21", veic.placa, veic.UF, veic.RNTC);
    Gerador.wGrupo("/veicTransp");
  }
  // Too many trailers give one alert and nothing is cut: with six in the list, six reboque groups
  // are still written.
  if (transp.Reboque.Count() > 5) wAlertaOcorrencias("X22", "reboque", "Reboque", 5);
  for (const TreboqueCollectionItem& reboque : transp.Reboque) {
    Gerador.wGrupo("reboque", "X22");
    veiculo("X23", "X24", "X25", reboque.placa, reboque.UF, reboque.RNTC);
    Gerador.wGrupo("/reboque");
  }
}

void TNFeW::GerarVol() {
  // Each entry of the list becomes a vol group without a test of its content, and qVol is required
  // in it. No maximum is checked here.
  for (const TVolCollectionItem& vol : NFe.Transp.Vol) {
    Gerador.wGrupo("vol", "X26");
    Gerador.wCampo(tcInt, "X27", "qVol", 1, 15, 1, vol.qVol, "Quantidade de volumes transportados");
    Gerador.wCampo(tcStr, "X28", "esp", 1, 60, 0, vol.esp, "Espécie dos volumes transportados");
    Gerador.wCampo(tcStr, "X29", "marca", 1, 60, 0, vol.marca, "Marca dos volumes transportados");
    Gerador.wCampo(tcStr, "X30", "nVol", 1, 60, 0, vol.nVol, "Numeração dos volumes transportados");
    Gerador.wCampo(tcDe3, "X31", "pesoL", 1, 15, 0, vol.pesoL, "Peso Líquido (em kg)");
    Gerador.wCampo(tcDe3, "X32", "pesoB", 1, 15, 0, vol.pesoB, "Peso Bruto (em kg)");
    // Each seal gets its own lacres group, placed inside its volume after the weights.
    for (const TLacresCollectionItem& lacre : vol.Lacres) {
      Gerador.wGrupo("lacres", "X33");
      Gerador.wCampo(tcStr, "X34", "nLacre", 1, 60, 1, lacre.nLacre, "Número dos Lacres");
      Gerador.wGrupo("/lacres");
    }
    Gerador.wGrupo("/vol");
  }
}

// ---- cobr ----

void TNFeW::GerarCobr() {
  const TCobr& cobr = NFe.Cobr;
  const TFat& fat = cobr.Fat;
  // The invoice and the instalments are judged apart: either one opens cobr, but fat is written
  // only when the invoice itself has a number or a positive amount.
  const bool comFatura = preenchido(fat.nFat) || algumPositivo({fat.vOrig, fat.vDesc, fat.vLiq});
  if (!comFatura && cobr.Dup.Count() == 0) return;
  const bool atual = versaoLayout() >= 4.00;
  Gerador.wGrupo("cobr", "Y01");
  if (comFatura) {
    // The invoice fields are required only when both conditions hold. With the option at its
    // default, 4.00 gives 1 and 3.10 gives 0; with the option off, 4.00 gives 0 as well. Under 1,
    // an invoice with just a number is asked for its three amounts too.
    const int ocorrencia = Opcoes.CamposFatObrigatorios && atual ? 1 : 0;
    Gerador.wGrupo("fat", "Y02");
    Gerador.wCampo(tcStr, "Y03", "nFat", 1, 60, ocorrencia, fat.nFat, "Número da fatura");
    wValor("Y04", "vOrig", fat.vOrig, "Valor Original da Fatura", ocorrencia);
    wValor("Y05", "vDesc", fat.vDesc, "Valor do desconto", ocorrencia);
    wValor("Y06", "vLiq", fat.vLiq, "Valor Líquido da Fatura", ocorrencia);
    Gerador.wGrupo("/fat");
  }
  // The value of an instalment is required in every layout, its number and due date only from 4.00
  // on. CamposFatObrigatorios plays no part here.
  for (const TDupCollectionItem& dup : cobr.Dup) {
    Gerador.wGrupo("dup", "Y07");
    Gerador.wCampo(tcStr, "Y08", "nDup", 1, 60, atual ? 1 : 0, dup.nDup, "Número da duplicata");
    Gerador.wCampo(tcDat, "Y09", "dVenc", 10, 10, atual ? 1 : 0, dup.dVenc, "Data de vencimento");
    wValor("Y10", "vDup", dup.vDup, "Valor da duplicata");
    Gerador.wGrupo("/dup");
  }
  // Checked after the loop, so every instalment has been written by then and this alert follows
  // those of the instalments themselves.
  if (cobr.Dup.Count() > 120) wAlertaOcorrencias("Y07", "dup", "Numero do item", 120);
  Gerador.wGrupo("/cobr");
}

// ---- pag ----

void TNFeW::GerarPag() {
  // The fields that both layouts share, card group included. The caller opens and closes the group
  // around them: detPag from 4.00 on, pag before.
  auto forma = [this](const TpagCollectionItem& pag) {
    Gerador.wCampo(tcStr, "YA02", "tPag", 2, 2, 1, FormaPagamentoToStr(pag.tPag), "Forma de Pagamento");
    if (versaoLayout() >= 4.00)
      Gerador.wCampo(tcStr, "YA02a", "xPag", 2, 60, 0, pag.xPag, "Descrição do Meio de Pagamento");
    wValor("YA03", "vPag", pag.vPag, "Valor do Pagamento");
    GerarCard(pag);
  };
  // Two payments give one pag with two detPag in 4.00, and two separate pag groups in 3.10. With
  // an empty list, 4.00 still writes the pag group, while the older layouts write nothing.
  if (versaoLayout() >= 4.00) {
    // One pag holds every payment and, after them, the change.
    Gerador.wGrupo("pag", "YA01");
    for (const TpagCollectionItem& pag : NFe.pag) {
      Gerador.wGrupo("detPag", "YA01a");
      Gerador.wCampo(tcStr, "YA01b", "indPag", 1, 1, 0, IndicadorPagamentoToStr(pag.indPag),
                     "Indicador da forma de pagamento");
      forma(pag);
      Gerador.wGrupo("/detPag");
    }
    // The change belongs to the payment list as a whole, not to a payment, so it is written once
    // after the loop. Older layouts do not carry it.
    wValor("YA09", "vTroco", NFe.pag.vTroco, "Valor do Pagamento", 0);
    Gerador.wGrupo("/pag");
  } else {
    for (const TpagCollectionItem& pag : NFe.pag) {
      Gerador.wGrupo("pag", "YA01");
      forma(pag);
      Gerador.wGrupo("/pag");
    }
  }
  // Counts payments, not pag groups: 101 payments raise the alert in 4.00 too, where they share a
  // single pag.
  if (NFe.pag.Count() > 100) wAlertaOcorrencias("YA01", "pag", "", 100);
}

// The card group of a card or a dynamic PIX payment: the acquirer's CNPJ, the
// brand and the authorisation code each go when the payment has one.
void TNFeW::GerarCard(const TpagCollectionItem& pag) {
  if (pag.tPag != fpCartaoCredito && pag.tPag != fpCartaoDebito && pag.tPag != fpPIXDinamico) return;
  // Either the CNPJ or the integration type must be present. A brand or an authorisation code
  // alone does not open the group.
  if (pag.CNPJ.empty() && pag.tpIntegra == tiNaoInformado) return;
  Gerador.wGrupo("card", "YA04");
  Gerador.wCampo(tcStr, "YA04a", "tpIntegra", 1, 1, 1, TpIntegraToStr(pag.tpIntegra),
                 "Tipo de Integração para pagamento");
  // The CNPJ goes as the tree holds it, with no filter for digits. It must already be bare, since
  // a punctuated one has 18 characters and the field takes exactly 14.
  Gerador.wCampo(tcStr, "YA05", "CNPJ", 14, 14, 0, pag.CNPJ, "CNPJ(MF)");
  if (pag.tBand != bcNaoInformado)
    Gerador.wCampo(tcStr, "YA06", "tBand", 2, 2, 0, BandeiraCartaoToStr(pag.tBand), "Bandeira da Operadora de Cartão");
  Gerador.wCampo(tcStr, "YA07", "cAut", 1, 20, 0, pag.cAut, "Número da Autorização");
  Gerador.wGrupo("/card");
}

// ---- infAdic ----

void TNFeW::GerarInfAdic() {
  const TInfAdic& inf = NFe.InfAdic;
  if (!preenchido(inf.infAdFisco) && !preenchido(inf.infCpl) && inf.obsCont.Count() == 0 && inf.obsFisco.Count() == 0 &&
      inf.procRef.Count() == 0)
    return;
  Gerador.wGrupo("infAdic", "Z01");
  Gerador.wCampo(tcStr, "Z02", "infAdFisco", 1, 2000, 0, inf.infAdFisco,
                 "Informações adicionais de interesse do Fisco");
  Gerador.wCampo(tcStr, "Z03", "infCpl", 1, 5000, 0, inf.infCpl,
                 "Informações complementares de interesse do contribuinte");

  // The field name is an attribute of the group; it is checked like an element.
  auto observacao = [this](const char* grupo, const char* idGrupo, const char* idCampo, const char* idTexto,
                           const std::string& xCampo, const std::string& xTexto) {
    // The name and its attribute are passed as one string, for example obsCont xCampo="Pedido".
    // The closing call below uses the bare group name, as an end tag carries no attributes.
    Gerador.wGrupo(std::string(grupo) + " xCampo=\"" + valorAtributo(xCampo) + "\"", idGrupo);
    // The length is taken from the trimmed text before escaping, so the limit applies to what the
    // user typed: A&B counts as 3 characters although it is written as 7.
    const size_t tamanho = trim(xCampo).size();
    if (tamanho > 20)
      Gerador.wAlerta(idCampo, "xCampo", "Identificação do Campo", "Tamanho maior que o máximo permitido");
    else if (tamanho == 0)
      Gerador.wAlerta(idCampo, "xCampo", "Identificação do Campo", "Nenhum valor informado");
    Gerador.wCampo(tcStr, idTexto, "xTexto", 1, 60, 1, xTexto, "Conteúdo do Campo");
    Gerador.wGrupo(std::string("/") + grupo);
  };
  if (inf.obsCont.Count() > 10) wAlertaOcorrencias("Z04", "obsCont", "Observações de interesse do contribuite", 10);
  // The taxpayer's field name goes as given, the tax office's trimmed.
  for (const TobsContCollectionItem& obs : inf.obsCont)
    observacao("obsCont", "Z04", "ZO5", "Z06", obs.xCampo, obs.xTexto);
  if (inf.obsFisco.Count() > 10) wAlertaOcorrencias("Z07", "obsFisco", "Observações de interesse do fisco", 10);
  for (const TobsFiscoCollectionItem& obs : inf.obsFisco)
    observacao("obsFisco", "Z07", "ZO8", "Z09", trim(obs.xCampo), obs.xTexto);
  // Both fields of a process reference are required, and the entries are not counted against a
  // maximum here.
  for (const TprocRefCollectionItem& proc : inf.procRef) {
    Gerador.wGrupo("procRef", "Z10");
    Gerador.wCampo(tcStr, "Z11", "nProc", 1, 60, 1, proc.nProc, "Identificador do processo ou ato concessório");
    Gerador.wCampo(tcStr, "Z12", "indProc", 1, 1, 1, IndicadorProcessoToStr(proc.indProc),
                   "Indicador da origem do processo");
    Gerador.wGrupo("/procRef");
  }
  Gerador.wGrupo("/infAdic");
}

// ---- exporta, compra, cana ----

void TNFeW::GerarExporta() {
  const TExporta& e = NFe.exporta;
  const char* const descUF = "Sigla da UF onde ocorrerá o embarque dos produtos";
  const char* const descLocal = "Local onde ocorrerá o embarque dos produtos";
  // The two layout families read different fields of the tree as well as writing different tags. A
  // 4.00 document with only UFembarq and xLocEmbarq filled gets no exporta group.
  if (versaoLayout() < 3.10) {
    if ((trim(e.UFembarq) + trim(e.xLocEmbarq)).empty()) return;
    Gerador.wGrupo("exporta", "ZA01");
    Gerador.wCampo(tcStr, "ZA02", "UFEmbarq", 2, 2, 1, e.UFembarq, descUF);
    if (!UFValida(e.UFembarq)) Gerador.wAlerta("ZA02", "UFEmbarq", descUF, "Conteúdo inválido");
    Gerador.wCampo(tcStr, "ZA03", "xLocEmbarq", 1, 60, 1, e.xLocEmbarq, descLocal);
  } else {
    // The dispatch place is not part of this test, so on its own it does not open the group. When
    // UF or place is filled, both become required.
    if ((trim(e.UFSaidaPais) + trim(e.xLocExporta)).empty()) return;
    Gerador.wGrupo("exporta", "ZA01");
    Gerador.wCampo(tcStr, "ZA02", "UFSaidaPais", 2, 2, 1, e.UFSaidaPais, descUF);
    if (!UFValida(e.UFSaidaPais)) Gerador.wAlerta("ZA02", "UFSaidaPais", descUF, "Conteúdo inválido");
    Gerador.wCampo(tcStr, "ZA03", "xLocExporta", 1, 60, 1, e.xLocExporta, descLocal);
    Gerador.wCampo(tcStr, "ZA04", "xLocDespacho", 1, 60, 0, e.xLocDespacho, "Local de Despacho");
  }
  Gerador.wGrupo("/exporta");
}

void TNFeW::GerarCompra() {
  const TCompra& c = NFe.compra;
  // The joined text is empty only when all three fields are blank, so any one of them opens the
  // group; inside it each is optional.
  if ((trim(c.xNEmp) + trim(c.xPed) + trim(c.xCont)).empty()) return;
  Gerador.wGrupo("compra", "ZB01");
  Gerador.wCampo(tcStr, "ZB02", "xNEmp", 1, 22, 0, c.xNEmp, "Nota de Empenho");
  Gerador.wCampo(tcStr, "ZB03", "xPed", 1, 60, 0, c.xPed, "Pedido");
  Gerador.wCampo(tcStr, "ZB04", "xCont", 1, 60, 0, c.xCont, "Contrato");
  Gerador.wGrupo("/compra");
}

void TNFeW::GerarCana() {
  const TCana& cana = NFe.cana;
  // The quantities and closing amounts are not looked at: without a harvest, a reference month, a
  // daily supply or a deduction they are not written.
  if (!preenchido(cana.safra) && !preenchido(cana.ref) && cana.fordia.Count() == 0 && cana.deduc.Count() == 0) return;
  Gerador.wGrupo("cana", "ZC01");
  Gerador.wCampo(tcStr, "ZC02", "safra", 4, 9, 0, cana.safra, "Identificação da safra");
  Gerador.wCampo(tcStr, "ZC03", "ref", 4, 9, 0, cana.ref, "Mês e ano de referência");
  // The test for 32 or more is the same as more than 31, the most days a month can have.
  if (cana.fordia.Count() >= 32) wAlertaOcorrencias("ZC04", "forDia", "Grupo de Fornecimento diário de cana", 31);
  for (const TForDiaCollectionItem& dia : cana.fordia) {
    // The day is a number turned into digits, so this attribute needs no escaping, unlike xCampo.
    Gerador.wGrupo("forDia dia=\"" + std::to_string(dia.dia) + "\"", "ZC04");
    Gerador.wCampo(tcDe10, "ZC06", "qtde", 11, 21, 1, dia.qtde, "Quantidade");
    Gerador.wGrupo("/forDia");
  }
  // The three quantities are taken from the tree. They are not summed from the daily entries
  // above, so whoever fills the tree must keep them in agreement.
  Gerador.wCampo(tcDe10, "ZC07", "qTotMes", 1, 21, 1, cana.qTotMes, "Quantidade Total do Mês");
  Gerador.wCampo(tcDe10, "ZC08", "qTotAnt", 1, 21, 1, cana.qTotAnt, "Quantidade Total Anterior");
  Gerador.wCampo(tcDe10, "ZC09", "qTotGer", 1, 21, 1, cana.qTotGer, "Quantidade Total Geral");
  if (cana.deduc.Count() > 10) wAlertaOcorrencias("ZC10", "deduc", "Grupo de Deduções – Taxas e Contribuições", 10);
  for (const TDeducCollectionItem& deduc : cana.deduc) {
    Gerador.wGrupo("deduc", "ZC10");
    Gerador.wCampo(tcStr, "ZC11", "xDed", 1, 60, 1, deduc.xDed, "Descrição da Dedução");
    wValor("ZC12", "vDed", deduc.vDed, "Valor da Dedução");
    Gerador.wGrupo("/deduc");
  }
  // These three amounts are required once the group is open. The net value is also taken as given,
  // not worked out from vFor less vTotDed.
  wValor("ZC13", "vFor", cana.vFor, "Valor dos Fornecimentos");
  wValor("ZC14", "vTotDed", cana.vTotDed, "Valor Total da Dedução");
  wValor("ZC15", "vLiqFor", cana.vLiqFor, "Valor Líquido dos Fornecimentos");
  Gerador.wGrupo("/cana");
}

}  // namespace talvora::fiscal
