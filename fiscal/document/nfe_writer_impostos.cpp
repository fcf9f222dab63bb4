// The taxes of one item: the imposto group with ICMS (every CST and CSOSN form),
// IPI, II, PIS, COFINS and their ST forms, ISSQN, the interstate sharing, and the
// returned-goods group.
#include "fiscal/document/fiscal_util.h"
#include "fiscal/document/nfe_writer.h"
#include "fiscal/document/nfe_writer_valores.h"
#include "platform/text.h"

#include <utility>

namespace talvora::fiscal {

namespace {

using escrita::algumPositivo;
using escrita::positivo;
using escrita::todosZero;

// A percentage of the tax groups: four decimals from layout 3.10 (the writer's
// Usar_tcDe4), two before.
void percentual(TGerador& g, bool usarTcDe4, const std::string& id, const std::string& tag, Currency valor,
                const std::string& descricao, int ocorrencias = 1) {
  // ElementosICMS::pct, TNFeW::wPercentual and the PIS and COFINS helpers all end here, so the
  // maximum length moves with the decimals in one place: 7 with four decimals, 5 with two. A
  // percentage that must keep two decimals in every layout bypasses this and calls wCampo with
  // tcDe2 itself.
  if (usarTcDe4)
    g.wCampo(tcDe4, id, tag, 1, 7, ocorrencias, valor, descricao);
  else
    g.wCampo(tcDe2, id, tag, 1, 5, ocorrencias, valor, descricao);
}

const char* const kDescCST = "Código da situação tributária ";

// The elements of the ICMS forms, each with its layout id and description. The
// percentages follow the writer's decimals; money has two.
class ElementosICMS {
 public:
  // Keeps references to the generator and to the item's ICMS, so both must outlive the object.
  // GerarICMSCST and GerarICMSSN each build one on the stack per call, with the decimals and the
  // layout version in force.
  ElementosICMS(TGerador& gerador, const TICMS& icms, bool usarTcDe4, double versao)
      : g_(gerador), icms_(icms), tcDe4_(usarTcDe4), v_(versao) {}

  // Here and in valor the occurrence count goes to wCampo untouched; the form that calls picks 0
  // or the default 1.
  void pct(const char* id, const char* tag, Currency valor, const char* descricao, int ocorrencias = 1) {
    percentual(g_, tcDe4_, id, tag, valor, descricao, ocorrencias);
  }
  void valor(const char* id, const char* tag, Currency valor, const char* descricao, int ocorrencias = 1) {
    g_.wCampo(tcDe2, id, tag, 1, 15, ocorrencias, valor, descricao);
  }

  void modBC(int ocorrencias = 1) {
    g_.wCampo(tcStr, "N13", "modBC", 1, 1, ocorrencias, DeterminacaoBaseIcmsToStr(icms_.modBC),
              "Modalidade de determinação da BC do ICMS");
  }
  void pRedBC(int ocorrencias = 1) { pct("N14", "pRedBC", icms_.pRedBC, "Percentual da Redução de BC", ocorrencias); }
  void vBC(int ocorrencias = 1) { valor("N15", "vBC", icms_.vBC, "Valor da BC do ICMS", ocorrencias); }
  void pICMS(int ocorrencias = 1) { pct("N16", "pICMS", icms_.pICMS, "Alíquota do imposto", ocorrencias); }
  void vICMS(int ocorrencias = 1) { valor("N17", "vICMS", icms_.vICMS, "Valor do ICMS", ocorrencias); }

  // modBC, vBC, pICMS and vICMS with the reduction where the form has it.
  void proprio(bool comReducao) {
    // The order of these calls is the order of the elements in the XML, and here the reduction
    // comes before vBC. Forms that place it after vBC, such as CST 90 and CSOSN 900, make the
    // calls one by one instead of using this method.
    modBC();
    if (comReducao) pRedBC();
    vBC();
    pICMS();
    vICMS();
  }

  // The substitution elements; pMVAST of ICMS90 keeps two decimals.
  void st(bool pMVASTDuasCasas = false) {
    // The margin and the reduction go out with occurrence 0, the other four elements with 1. No
    // amount is tested here: CST 90 and CSOSN 900 check vBCST and vICMSST before they call, the
    // other forms call straight away.
    g_.wCampo(tcStr, "N18", "modBCST", 1, 1, 1, DeterminacaoBaseIcmsSTToStr(icms_.modBCST),
              "Modalidade de determinação da BC do ICMS ST");
    const char* const descMVA = "Percentual da margem de valor Adicionado do ICMS ST";
    if (pMVASTDuasCasas)
      g_.wCampo(tcDe2, "N19", "pMVAST", 1, 5, 0, icms_.pMVAST, descMVA);
    else
      pct("N19", "pMVAST", icms_.pMVAST, descMVA, 0);
    pct("N20", "pRedBCST", icms_.pRedBCST, "Percentual da Redução de BC do ICMS ST", 0);
    valor("N21", "vBCST", icms_.vBCST, "Valor da BC do ICMS ST");
    pct("N22", "pICMSST", icms_.pICMSST, "Alíquota do imposto do ICMS ST");
    valor("N23", "vICMSST", icms_.vICMSST, "Valor do ICMS Substituição Tributaria");
  }

  // FCP of the own operation: block "a" (N17x) or "b" (N23x).
  void fcp(bool blocoA, int ocorrencias = 1) {
    // One positive amount out of the three is enough, and then all three are passed on: a pFCP of
    // 2.00 with base and value at zero still gives the whole block. Below 4.00 nothing is written,
    // so callers need no version test of their own.
    if (v_ < 4.00 || !algumPositivo({icms_.vBCFCP, icms_.pFCP, icms_.vFCP})) return;
    // Only the ids depend on the block, the tags stay the same. CST 20, 51 and 90 ask for block
    // "a", CST 10 and 70 for block "b".
    valor(blocoA ? "N17a" : "N23a", "vBCFCP", icms_.vBCFCP, "Valor da Base de Cálculo do FCP", ocorrencias);
    pct(blocoA ? "N17b" : "N23b", "pFCP", icms_.pFCP, "Percentual do ICMS relativo ao Fundo de Combate à Pobreza (FCP)",
        ocorrencias);
    valor(blocoA ? "N17c" : "N23d", "vFCP", icms_.vFCP, "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)",
          ocorrencias);
  }
  void fcpST(int ocorrencias = 1) {
    // Same rule as fcp, but on its own three amounts, so an item can carry the FCP of the own
    // operation, that of the substitution, both or neither.
    if (v_ < 4.00 || !algumPositivo({icms_.vBCFCPST, icms_.pFCPST, icms_.vFCPST})) return;
    valor("N23a", "vBCFCPST", icms_.vBCFCPST, "Valor da Base de Cálculo do FCP por Substituição Tributária",
          ocorrencias);
    pct("N23b", "pFCPST", icms_.pFCPST, "Percentual do FCP retido por Substituição Tributária", ocorrencias);
    valor("N23d", "vFCPST", icms_.vFCPST, "Valor do FCP retido por Substituição Tributária", ocorrencias);
  }
  void desoneracao(const char* idValor = "N27a", const char* idMotivo = "N28") {
    // Without a relieved amount both elements are left out, so a reason never goes out alone. The
    // version test belongs to the callers. The CST 40 family passes its own ids, the other forms
    // keep the defaults.
    if (!positivo(icms_.vICMSDeson)) return;
    valor(idValor, "vICMSDeson", icms_.vICMSDeson, "Valor do ICMS Desoneração");
    g_.wCampo(tcStr, idMotivo, "motDesICMS", 1, 2, 1, MotivoDesoneracaoICMSToStr(icms_.motDesICMS),
              "Motivo da desoneração do ICMS");
  }
  // What was retained before (ICMS60 and CSOSN 500).
  void retido(const char* idBaseFCP) {
    // The retained ST, the retained FCP and the effective values are three independent blocks.
    // Each is passed on whole when one of its amounts is positive and skipped otherwise, so an
    // item with nothing filled in ends with only origin and situation code in its group.
    if (algumPositivo({icms_.vBCSTRet, icms_.vICMSSTRet})) {
      valor("N26", "vBCSTRet", icms_.vBCSTRet, "Valor da BC do ICMS ST Retido");
      // pST stands between the base and the value in the XML, so it is written inside this block
      // and not with the other 4.00 elements further down.
      if (v_ >= 4.00) pct("N26.1", "pST", icms_.pST, "Alíquota suportada pelo Consumidor Final");
      valor("N27", "vICMSSTRet", icms_.vICMSSTRet, "Valor do ICMS Substituição Tributaria Retido");
    }
    if (v_ < 4.00) return;
    if (algumPositivo({icms_.vBCFCPSTRet, icms_.pFCPSTRet, icms_.vFCPSTRet})) {
      // CST 60 and CSOSN 500 give this one element different ids, N23a and N27a, which is why the
      // id is a parameter.
      valor(idBaseFCP, "vBCFCPSTRet", icms_.vBCFCPSTRet, "Valor da Base de Cálculo do FCP por Substituição Tributária");
      pct("N27b", "pFCPSTRet", icms_.pFCPSTRet, "Percentual do FCP retido anteriormente por Substituição Tributária");
      valor("N27d", "vFCPSTRet", icms_.vFCPSTRet, "Valor do FCP retido por Substituição Tributária");
    }
    if (algumPositivo({icms_.pRedBCEfet, icms_.vBCEfet, icms_.pICMSEfet, icms_.vICMSEfet})) {
      pct("N34", "pRedBCEfet", icms_.pRedBCEfet, "Percentual de redução da base de cálculo efetiva");
      valor("N35", "vBCEfet", icms_.vBCEfet, "Valor da base de cálculo efetiva");
      pct("N36", "pICMSEfet", icms_.pICMSEfet, "Alíquota do ICMS efetiva");
      valor("N37", "vICMSEfet", icms_.vICMSEfet, "Valor do ICMS efetivo");
    }
  }
  // pBCOp and UFST of the shared forms.
  void partilha() {
    // pBCOp goes out before UFST although its id is the higher one: the call order decides the
    // XML, not the id.
    pct("N25", "pBCOp", icms_.pBCOp, "Percentual da BC operação própria");
    g_.wCampo(tcStr, "N24", "UFST", 2, 2, 1, icms_.UFST, "UF para qual é devido o ICMS ST");
  }
  void credito() {
    // No amount is tested here. CSOSN 101 and 201 pass the credit on even at zero, while CSOSN 900
    // calls this only with a positive pCredSN.
    pct("N29", "pCredSN", icms_.pCredSN, "Alíquota aplicável de cálculo do crédito (Simples Nacional).");
    valor("N30", "vCredICMSSN", icms_.vCredICMSSN,
          "Valor crédito do ICMS que pode ser aproveitado nos termos do art. 23 da LC 123 (Simples Nacional)");
  }

 private:
  TGerador& g_;
  const TICMS& icms_;
  bool tcDe4_;
  double v_;
};

// The suffix of the situation group after "ICMS".
std::string sufixoGrupoCST(TfscCSTIcms cst, double versao) {
  switch (cst) {
    case cst00: return "00";
    case cst10: return "10";
    case cst20: return "20";
    case cst30: return "30";
    // Three codes share one group. An item with CST 41 goes into ICMS40, and the CST element
    // inside, which GerarICMSCST writes from the item's own code, still says 41.
    case cst40:
    case cst41:
    case cst50: return "40";
    case cst51: return "51";
    case cst60: return "60";
    case cst70: return "70";
    case cst80: return "80";
    case cst81: return "81";
    case cst90: return "90";
    case cstPart10:
    case cstPart90: return "Part";
    case cstRep41: return "ST";
    // Only the group name depends on the version: in either case GerarICMSCST fills it with the
    // same four retained and destination values.
    case cstRep60: return versao < 4.00 ? "60" : "ST";
    default: return "";
  }
}

}  // namespace

// The counterpart of wPercentual for money, with two decimals in every layout.
void TNFeW::wValor(const std::string& ID, const std::string& TAG, Currency valor, const std::string& Descricao,
                   int ocorrencias) {
  Gerador.wCampo(tcDe2, ID, TAG, 1, 15, ocorrencias, valor, Descricao);
}

void TNFeW::wPercentual(const std::string& ID, const std::string& TAG, Currency valor, const std::string& Descricao,
                        int ocorrencias) {
  percentual(Gerador, Usar_tcDe4, ID, TAG, valor, Descricao, ocorrencias);
}

void TNFeW::GerarImposto(TDetCollectionItem& det) {
  // The item is not const because GerarIPI may fill in its cEnq.
  TImposto& imposto = det.Imposto;
  // The version thresholds compare doubles directly. 3.10 has no exact binary form, so
  // versaoLayout must give the same double as the literal; a value that had passed through a float
  // would fall just below it and fail every test for 3.10.
  const double v = versaoLayout();
  // The groups land in the XML in the order of the calls below, and the schema expects its
  // children of imposto in a fixed sequence, so these calls cannot be moved around freely.
  Gerador.wGrupo("imposto", "M01");
  Gerador.wCampo(tcDe2, "M02", "vTotTrib", 1, 15, 0, imposto.vTotTrib, "Valor Aproximado Total de Tributos");
  // Read through a const view: an item without ISSQN keeps none.
  const TISSQN& issqn = *std::as_const(imposto).ISSQN;
  // Above 3.00 a service code alone makes the item a service; up to 3.00 only cSitTrib decides.
  // With cListServ "14.01" and no cSitTrib, layout 4.00 takes the ISSQN branch and layout 2.00
  // takes the ICMS branch.
  const bool servico = issqn.cSitTrib != ISSQNcSitTribVazio || (v > 3.00 && !issqn.cListServ.empty());
  if (servico) {
    // A service gets neither ICMS nor II. Its IPI is tried only from 3.00 and has to come before
    // ISSQN.
    if (v >= 3.00) GerarIPI(*imposto.IPI);
    GerarISSQN(issqn);
  } else {
    GerarICMS(imposto.ICMS);
    GerarIPI(*imposto.IPI);
    GerarII(det);
  }
  GerarPIS(imposto.PIS);
  GerarPISST(imposto.PISST);
  GerarCOFINS(imposto.COFINS);
  GerarCOFINSST(imposto.COFINSST);
  // The share percentage alone decides: at zero the group is left out whatever its other amounts
  // hold.
  if (positivo(imposto.ICMSUFDest.pICMSInterPart)) GerarICMSUFDest(imposto.ICMSUFDest);
  Gerador.wGrupo("/imposto");
}

void TNFeW::GerarICMS(const TICMS& icms) {
  Gerador.wGrupo("ICMS", "N01");
  // The regime belongs to the issuer, so it is the same for all items of the note. The Simples
  // Nacional path chooses its form by CSOSN, the other by CST, and neither reads the other's code.
  if (NFe.Emit.CRT == crtSimplesNacional)
    GerarICMSSN(icms);
  else
    GerarICMSCST(icms);
  Gerador.wGrupo("/ICMS");
}

void TNFeW::GerarICMSCST(const TICMS& icms) {
  const double v = versaoLayout();
  // Kept in a variable because the closing tag at the end is built from it; opening and closing
  // names cannot drift apart.
  const std::string grupo = "ICMS" + sufixoGrupoCST(icms.CST, v);
  ElementosICMS e(Gerador, icms, Usar_tcDe4, v);
  Gerador.wGrupo(grupo, "N" + CSTIcmsToIdGrupo(icms.CST));
  Gerador.wCampo(tcStr, "N11", "orig", 1, 1, 1, OrigemMercadoriaToStr(icms.orig), "Origem da mercadoria");
  Gerador.wCampo(tcStr, "N12", "CST", 2, 2, 1, CSTIcmsToStr(icms.CST), kDescCST);
  switch (icms.CST) {
    case cst00:
      e.proprio(false);
      // fcp() is not used here because it would also write vBCFCP, which ICMS00 does not have. For
      // the same reason vBCFCP is not part of the test.
      if (v >= 4.00 && algumPositivo({icms.pFCP, icms.vFCP})) {
        e.pct("N17b", "pFCP", icms.pFCP, "Percentual do ICMS relativo ao Fundo de Combate à Pobreza (FCP)");
        e.valor("N17c", "vFCP", icms.vFCP, "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)");
      }
      break;
    case cst10:
    case cstPart10: {
      // A plain cst10 item with a UFST or a non-zero pBCOp gets the same extra elements as
      // cstPart10.
      const bool partilha = !icms.UFST.empty() || icms.pBCOp.raw() != 0 || icms.CST == cstPart10;
      e.modBC();
      e.vBC();
      // The reduction follows vBC in this form and has two decimals in every layout, so neither
      // proprio(true) nor pRedBC() fits.
      if (partilha) Gerador.wCampo(tcDe2, "N14", "pRedBC", 1, 5, 0, icms.pRedBC, "Percentual da Redução de BC");
      e.pICMS();
      e.vICMS();
      e.fcp(false);
      e.st();
      e.fcpST();
      if (partilha) e.partilha();
      break;
    }
    case cst20:
      e.proprio(true);
      e.fcp(true);
      if (v >= 3.10) e.desoneracao();
      break;
    case cst30:
      e.st();
      e.fcpST();
      if (v >= 3.10) e.desoneracao();
      break;
    case cst40:
    case cst41:
    case cst50:
      // Before 3.10 the relieved amount travels in vICMS, and the reason goes with it only when
      // that amount is positive. From 3.10 it has an element of its own, vICMSDeson, and vICMS is
      // not written.
      if (v < 3.10) {
        e.vICMS(0);
        if (positivo(icms.vICMS))
          Gerador.wCampo(tcStr, "N28", "motDesICMS", 1, 1, 0, MotivoDesoneracaoICMSToStr(icms.motDesICMS),
                         "Motivo da desoneração do ICMS");
      } else {
        e.desoneracao("N13a", "N13b");
      }
      break;
    case cst51:
      // In this form the elements go out with occurrence 0, since a deferred operation may leave
      // them unfilled; only vICMS and the FCP block differ.
      e.modBC(0);
      e.pRedBC(0);
      e.vBC(0);
      e.pICMS(0);
      e.valor("N16a", "vICMSOp", icms.vICMSOp, "Valor do ICMS", 0);
      e.pct("N16b", "pDif", icms.pDif, "Alíquota do imposto", 0);
      e.valor("N16c", "vICMSDif", icms.vICMSDif, "Valor do ICMS", 0);
      // Once a rate or a deferral percentage is given, vICMS goes out with occurrence 1 even when
      // it is zero. With pICMS 18 and pDif 100 the whole tax is deferred, and the resulting zero
      // still has to be declared.
      e.vICMS(icms.pICMS.raw() != 0 || icms.pDif.raw() != 0 ? 1 : 0);
      e.fcp(true);
      break;
    case cst60:
      // Below 2.00 the elements for retained tax are not used, and CST 60 reports its amounts in
      // vBCST and vICMSST.
      if (v >= 2.00) {
        e.retido("N23a");
      } else {
        e.valor("N21", "vBCST", icms.vBCST, "Valor da BC do ICMS ST");
        e.valor("N23", "vICMSST", icms.vICMSST, "Valor do ICMS Substituição Tributaria");
      }
      break;
    case cst70:
      e.proprio(true);
      e.fcp(false);
      e.st();
      e.fcpST();
      if (v >= 3.00) e.desoneracao();
      break;
    case cst90:
    case cstPart90:
      // The own operation and the substitution are tested apart, so the group may hold either,
      // both or neither. With neither, a cst90 item can end with just origin and code.
      if (algumPositivo({icms.vBC, icms.vICMS})) {
        e.modBC();
        e.vBC();
        e.pRedBC(0);
        e.pICMS();
        e.vICMS();
        e.fcp(true, 0);
      }
      if (algumPositivo({icms.vBCST, icms.vICMSST})) {
        // The argument fixes pMVAST at two decimals. CSOSN 900 leaves it out, so there the margin
        // follows the layout's decimals.
        e.st(true);
        e.fcpST(0);
      }
      if (icms.CST == cst90 && v >= 3.10) e.desoneracao();
      if (!icms.UFST.empty() || icms.pBCOp.raw() != 0 || icms.CST == cstPart90) e.partilha();
      break;
    case cstRep41:
    case cstRep60:
      // These forms test no amount and pass on all four values. They do not use retido, which
      // would skip zero blocks and add FCP and effective values.
      e.valor("N26", "vBCSTRet", icms.vBCSTRet, "BC do ICMS ST retido");
      e.valor("N27", "vICMSSTRet", icms.vICMSSTRet, "Valor do ICMS Substituição Tributaria Retido");
      e.valor("N31", "vBCSTDest", icms.vBCSTDest, "BC do ICMS ST da UF de destino");
      e.valor("N32", "vICMSSTDest", icms.vICMSSTDest, "BC do ICMS ST da UF de destino");
      break;
    default: break;
  }
  Gerador.wGrupo("/" + grupo);
}

void TNFeW::GerarICMSSN(const TICMS& icms) {
  const double v = versaoLayout();
  const std::string grupo = "ICMSSN" + CSOSNIcmsToGrupo(icms.CSOSN);
  ElementosICMS e(Gerador, icms, Usar_tcDe4, v);
  Gerador.wGrupo(grupo, "N" + CSOSNIcmsToIdGrupo(icms.CSOSN));
  Gerador.wCampo(tcStr, "N11", "orig", 1, 1, 1, OrigemMercadoriaToStr(icms.orig), "Origem da mercadoria");
  Gerador.wCampo(tcStr, "N12a", "CSOSN", 3, 3, 1, CSOSNIcmsToStr(icms.CSOSN),
                 "Código de Situação da Operação – Simples Nacional");
  // A code without a case below gets a group with only origin and CSOSN.
  switch (icms.CSOSN) {
    case csosn101: e.credito(); break;
    case csosn201:
      e.st();
      e.fcpST(0);
      e.credito();
      break;
    case csosn202:
    case csosn203:
      e.st();
      e.fcpST();
      break;
    case csosn500: e.retido("N27a"); break;
    case csosn900:
      // Two independent blocks as in CST 90, with the reduction again after vBC, but the FCP of
      // the own operation is not written here.
      if (algumPositivo({icms.vBC, icms.vICMS})) {
        e.modBC();
        e.vBC();
        e.pRedBC(0);
        e.pICMS();
        e.vICMS();
      }
      if (algumPositivo({icms.vBCST, icms.vICMSST})) {
        e.st();
        e.fcpST();
      }
      if (positivo(icms.pCredSN)) e.credito();
      break;
    default: break;
  }
  Gerador.wGrupo("/" + grupo);
}

void TNFeW::GerarIPI(TIPI& ipi) {
  // Other document models stop here, so GerarImposto can call this without looking at the model.
  if (NFe.Ide.modelo != 55) return;
  // These four codes lead to IPITrib with its amounts. The rest lead to IPINT, which holds only
  // the code, and the whole group is dropped for them unless the option asks for it.
  const bool tributado = ipi.CST == ipi00 || ipi.CST == ipi49 || ipi.CST == ipi50 || ipi.CST == ipi99;
  if (!Opcoes.GerarTagIPIparaNaoTributado() && !tributado) return;
  // An item in this state counts as having no IPI filled in. The test has to stay above the line
  // that fills cEnq with "999"; after that line cEnq is never empty and such an item would get a
  // group full of zeros.
  if (ipi.cEnq.empty() && ipi.CST == ipi00 && todosZero({ipi.vBC, ipi.qUnid, ipi.vUnid, ipi.pIPI, ipi.vIPI})) return;
  Gerador.wGrupo("IPI", "O01");
  if (versaoLayout() < 4.00)
    Gerador.wCampo(tcStr, "O02", "clEnq", 1, 5, 0, ipi.clEnq, "Classe de enquadramento do IPI para Cigarros e Bebidas");
  Gerador.wCampo(tcStr, "O03", "CNPJProd", 14, 14, 0, ipi.CNPJProd,
                 "CNPJ do produtor da mercadoria, quando diferente do emitente");
  Gerador.wCampo(tcStr, "O04", "cSelo", 1, 60, 0, ipi.cSelo, "Código do selo");
  Gerador.wCampo(tcInt, "O05", "qSelo", 1, 12, 0, ipi.qSelo, "Quantidade de selo de controle");
  // Changes the item itself, not a copy, so the code stays in the note after writing. This is why
  // the method takes a non-const reference.
  if (ipi.cEnq.empty()) ipi.cEnq = "999";
  Gerador.wCampo(tcStr, "O06", "cEnq", 3, 3, 1, ipi.cEnq, "Código de Enquadramento Legal do IPI");
  if (!tributado) {
    Gerador.wGrupo("IPINT", "O08");
    Gerador.wCampo(tcStr, "O09", "CST", 2, 2, 1, CstIpiToStr(ipi.CST), kDescCST);
    Gerador.wGrupo("/IPINT");
  } else {
    // Each sum asks whether at least one member of the pair is filled. With both pairs filled an
    // alert is raised and the quantity form is written, without vBC and pIPI. With neither filled
    // the rate form is written with zeros.
    const bool porAliquota = positivo(ipi.pIPI + ipi.vBC);
    const bool porUnidade = positivo(ipi.vUnid + ipi.qUnid);
    if (porAliquota && porUnidade)
      Gerador.wAlerta("O07", "IPITrib", "IPI Tributável",
                      "As TAG <vBC> e <pIPI> não podem ser informadas em conjunto com as TAG <qUnid> e <vUnid>");
    Gerador.wGrupo("IPITrib", "O07");
    Gerador.wCampo(tcStr, "O09", "CST", 2, 2, 1, CstIpiToStr(ipi.CST), kDescCST);
    if (!porUnidade) {
      wValor("O10", "vBC", ipi.vBC, "Valor da BC do ICMS");
      wPercentual("O13", "pIPI", ipi.pIPI, "Alíquota do IPI");
    } else {
      Gerador.wCampo(tcDe4, "O11", "qUnid", 1, 16, 1, ipi.qUnid,
                     "Quantidade total na unidade padrão para tributação (somente para os produtos tributados por "
                     "unidade)");
      Gerador.wCampo(tcDe4, "O12", "vUnid", 1, 15, 1, ipi.vUnid, "Valor por Unidade Tributável");
    }
    wValor("O14", "vIPI", ipi.vIPI, "Valor do Imposto sobre Produtos Industrializados");
    Gerador.wGrupo("/IPITrib");
  }
  Gerador.wGrupo("/IPI");
}

void TNFeW::GerarII(const TDetCollectionItem& det) {
  const TII& ii = det.Imposto.II;
  // An import (CFOP 3xxx) always declares the tax, even at zero.
  if (!algumPositivo({ii.vBc, ii.vDespAdu, ii.vII, ii.vIOF}) && !startsWith(det.Prod.CFOP, "3")) return;
  Gerador.wGrupo("II", "P01");
  wValor("P02", "vBC", ii.vBc, "Valor da BC do ICMS");
  wValor("P03", "vDespAdu", ii.vDespAdu, "Valor das despesas aduaneiras");
  wValor("P04", "vII", ii.vII, "Valor do Imposto de Importação");
  wValor("P04", "vIOF", ii.vIOF, "Valor do Imposto sobre operações Financeiras");
  Gerador.wGrupo("/II");
}

namespace {

// PIS and COFINS share their forms; only names, ids and codes differ.
struct FormasContribuicao {
  const char* grupo;  // "PIS" or "COFINS"
  const char* idGrupo;
  // Id of the rate form's group, not to be mixed up with idAliquota, the id of the percentage
  // element inside it.
  const char* idAliq;
  const char* idQtde;
  const char* idNT;
  const char* idOutr;
  const char* idCST;
  const char* idVBC;
  const char* idAliquota;
  const char* tagAliquota;
  const char* descAliquota;
  const char* idQBCProd;
  const char* idVAliqProd;
  const char* idValor;
  const char* tagValor;
  const char* descValor;
  // Description for the alert raised when the "Outr" form has both rate and quantity values.
  const char* descConflito;
};

// The initializers name their fields, but C++ still requires them in declaration order. A new
// field therefore goes to the same place in the struct and in both tables.
const FormasContribuicao kPIS = {
    .grupo = "PIS",
    .idGrupo = "Q01",
    .idAliq = "Q02",
    .idQtde = "Q03",
    .idNT = "Q04",
    .idOutr = "Q05",
    .idCST = "Q06",
    .idVBC = "Q07",
    .idAliquota = "Q08",
    .tagAliquota = "pPIS",
    .descAliquota = "Alíquota do PIS (em percentual)",
    .idQBCProd = "Q10",
    .idVAliqProd = "Q11",
    .idValor = "Q09",
    .tagValor = "vPIS",
    .descValor = "Valor do PIS",
    .descConflito = "Grupo PIS outras operações",
};
const FormasContribuicao kCOFINS = {
    .grupo = "COFINS",
    .idGrupo = "S01",
    .idAliq = "S02",
    .idQtde = "S03",
    .idNT = "S04",
    .idOutr = "S05",
    .idCST = "S06",
    .idVBC = "S07",
    .idAliquota = "S08",
    .tagAliquota = "pCOFINS",
    .descAliquota = "Alíquota da COFINS (em percentual)",
    .idQBCProd = "S09",
    .idVAliqProd = "S10",
    .idValor = "S11",
    .tagValor = "vCOFINS",
    .descValor = "Valor do COFINS",
    // The layout names the COFINS conflict after PIS, and so do its alerts.
    .descConflito = "Grupo PIS outras operações",
};

// The values of one contribution as its form needs them.
struct ValoresContribuicao {
  std::string cst;  // the two-digit code
  // GerarPIS, GerarCOFINS and the two ST methods fill these by position. All five have the same
  // type, so two swapped values would still compile and end up under the wrong tag.
  Currency vBC, aliquota, valor, qBCProd, vAliqProd;
};

void gerarContribuicao(TGerador& g, const FormasContribuicao& f, const ValoresContribuicao& c, bool modelo55,
                       bool usarTcDe4) {
  // A code that is not a number becomes 0, which matches none of the forms below.
  const int codigo = static_cast<int>(strToIntDef(c.cst, 0));
  // 49 and 99 are written in the "Outr" form, yet they count here so that the next test does not
  // drop them when their amounts are zero.
  const bool naoTributado = (codigo >= 4 && codigo <= 9) || codigo == 49 || codigo == 99;
  // Model 55 carries the group even with all amounts at zero. In another model, code 01 with zeros
  // writes nothing, while code 07 with zeros still gets its "NT" group.
  if (!modelo55 && todosZero({c.vBC, c.aliquota, c.valor, c.qBCProd, c.vAliqProd}) && !naoTributado) return;
  const std::string nome = f.grupo;
  // The lambdas hold the elements that several forms share, so each branch below shows only which
  // ones its form has and in what order.
  auto pct = [&](Currency v) { percentual(g, usarTcDe4, f.idAliquota, f.tagAliquota, v, f.descAliquota); };
  auto cst = [&] { g.wCampo(tcStr, f.idCST, "CST", 2, 2, 1, c.cst, kDescCST); };
  auto vBC = [&] { g.wCampo(tcDe2, f.idVBC, "vBC", 1, 15, 1, c.vBC, "Valor da BC do ICMS"); };
  auto valor = [&] { g.wCampo(tcDe2, f.idValor, f.tagValor, 1, 15, 1, c.valor, f.descValor); };
  auto quantidade = [&] {
    g.wCampo(tcDe4, f.idQBCProd, "qBCProd", 1, 16, 1, c.qBCProd, "BC da CIDE");
    g.wCampo(tcDe4, f.idVAliqProd, "vAliqProd", 1, 15, 1, c.vAliqProd, "Valor da alíquota (em reais)");
  };

  g.wGrupo(nome, f.idGrupo);
  if (codigo == 1 || codigo == 2) {
    g.wGrupo(nome + "Aliq", f.idAliq);
    cst();
    vBC();
    pct(c.aliquota);
    valor();
    g.wGrupo("/" + nome + "Aliq");
  } else if (codigo == 3) {
    g.wGrupo(nome + "Qtde", f.idQtde);
    cst();
    quantidade();
    valor();
    g.wGrupo("/" + nome + "Qtde");
  } else if (codigo >= 4 && codigo <= 9) {
    g.wGrupo(nome + "NT", f.idNT);
    cst();
    // Takes in the codes from 50 to 98 as well as 49 and 99.
    g.wGrupo("/" + nome + "NT");
  } else if (codigo >= 49) {
    // As in GerarIPI, filled quantity values win over the rate: with both, the alert is raised and
    // vBC and the percentage are left out.
    const bool porUnidade = positivo(c.vAliqProd + c.qBCProd);
    if (positivo(c.aliquota + c.vBC) && porUnidade)
      g.wAlerta(f.idOutr, nome + "Outr", f.descConflito,
                std::string("As TAG <vBC> e <") + f.tagAliquota +
                    "> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>");
    g.wGrupo(nome + "Outr", f.idOutr);
    cst();
    if (!porUnidade) {
      vBC();
      pct(c.aliquota);
    } else {
      quantidade();
    }
    valor();
    g.wGrupo("/" + nome + "Outr");
  }
  g.wGrupo("/" + nome);
}

// PISST and COFINSST: the rate form and the quantity form, each its own group.
void gerarContribuicaoST(TGerador& g, const char* grupo, const char* ids[6], const char* tagAliquota,
                         const char* descAliquota, const char* tagValor, const char* descValor,
                         const char* descConflito, const ValoresContribuicao& c, bool usarTcDe4) {
  if (!algumPositivo({c.vBC, c.aliquota, c.qBCProd, c.vAliqProd, c.valor})) return;
  // There is no situation code in the ST groups, so the filled pair picks the form: a vBC of
  // 200.00 with a rate of 2.00 and no quantities gives the rate form.
  const bool porAliquota = positivo(c.aliquota + c.vBC);
  const bool porUnidade = positivo(c.vAliqProd + c.qBCProd);
  if (porAliquota && porUnidade)
    g.wAlerta(ids[0], grupo, descConflito,
              std::string("As TAG <vBC> e <") + tagAliquota +
                  "> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>");
  const std::string fecha = std::string("/") + grupo;
  if (porAliquota) {
    g.wGrupo(grupo, ids[0]);
    g.wCampo(tcDe2, ids[1], "vBC", 1, 15, 1, c.vBC, "Valor da BC do ICMS");
    percentual(g, usarTcDe4, ids[2], tagAliquota, c.aliquota, descAliquota);
    g.wCampo(tcDe2, ids[5], tagValor, 1, 15, 1, c.valor, descValor);
    g.wGrupo(fecha);
  }
  if (porUnidade) {
    g.wGrupo(grupo, ids[0]);
    g.wCampo(tcDe4, ids[3], "qBCProd", 1, 16, 1, c.qBCProd, "BC da CIDE");
    g.wCampo(tcDe4, ids[4], "vAliqProd", 1, 15, 1, c.vAliqProd, "Valor da alíquota (em reais)");
    g.wCampo(tcDe2, ids[5], tagValor, 1, 15, 1, c.valor, descValor);
    g.wGrupo(fecha);
  }
}

}  // namespace

void TNFeW::GerarPIS(const TPIS& pis) {
  gerarContribuicao(Gerador, kPIS, {CstPisToStr(pis.CST), pis.vBC, pis.pPIS, pis.vPIS, pis.qBCProd, pis.vAliqProd},
                    NFe.Ide.modelo == 55, Usar_tcDe4);
}

void TNFeW::GerarCOFINS(const TCOFINS& cofins) {
  gerarContribuicao(
      Gerador, kCOFINS,
      {CstCofinsToStr(cofins.CST), cofins.vBC, cofins.pCOFINS, cofins.vCOFINS, cofins.qBCProd, cofins.vAliqProd},
      NFe.Ide.modelo == 55, Usar_tcDe4);
}

void TNFeW::GerarPISST(const TPISST& st) {
  // Read by position: group, vBC, percentage, quantity, rate per unit, amount. The parameter is a
  // plain pointer, so the compiler does not check that six are passed. The empty code in the
  // values below is not read by the ST helper.
  const char* ids[6] = {"R01", "R02", "R03", "R04", "R05", "R06"};
  gerarContribuicaoST(Gerador, "PISST", ids, "pPIS", "Alíquota do PIS (em percentual)", "vPIS", "Valor do PIS",
                      "Grupo PIS outras operações", {"", st.vBc, st.pPis, st.vPIS, st.qBCProd, st.vAliqProd},
                      Usar_tcDe4);
}

void TNFeW::GerarCOFINSST(const TCOFINSST& st) {
  const char* ids[6] = {"T01", "T02", "T03", "T04", "T05", "T06"};
  gerarContribuicaoST(Gerador, "COFINSST", ids, "pCOFINS", "Alíquota da COFINS (em percentual)", "vCOFINS",
                      "Valor do COFINS", "Grupo de COFINS Substituição Tributária",
                      {"", st.vBC, st.pCOFINS, st.vCOFINS, st.qBCProd, st.vAliqProd}, Usar_tcDe4);
}

void TNFeW::GerarISSQN(const TISSQN& issqn) {
  // One positive amount, a municipality code or a service code is enough to write the group.
  if (!algumPositivo({issqn.vBC, issqn.vAliq, issqn.vISSQN}) && issqn.cMunFG < 1 && issqn.cListServ.empty()) return;
  const double v = versaoLayout();
  Gerador.wGrupo("ISSQN", "U01");
  wValor("U02", "vBC", issqn.vBC, "Valor da Base de Cálculo do ISSQN");
  wPercentual("U03", "vAliq", issqn.vAliq, "Alíquota");
  wValor("U04", "vISSQN", issqn.vISSQN, "Valor do Imposto sobre Serviço de Qualquer Natureza");
  Gerador.wCampo(tcInt, "U05", "cMunFG", 7, 7, 1, issqn.cMunFG, "Código do Município FG");
  if (!CodigoMunicipioValido(issqn.cMunFG))
    Gerador.wAlerta("U05", "cMunFG", "Código do Município FG", "Conteúdo inválido");
  // Before 3.10 the code has three or four characters, such as "1401"; from 3.10 it has exactly
  // five with its point, "14.01".
  Gerador.wCampo(tcStr, "U06", "cListServ", v < 3.10 ? 3 : 5, v < 3.10 ? 4 : 5, 1, issqn.cListServ,
                 "Lista Prestação de Serviços");
  if (Opcoes.ValidarListaServicos()) {
    // From 3.10 the code carries a point between item and sub-item ("14.01").
    const std::string& lista = issqn.cListServ;
    // "14.01" becomes "14" plus "01" and is looked up as 1401, the same number the older form
    // gives directly. The size test keeps the second substr from starting past the end of a short
    // code, which would throw.
    const std::string codigo = v < 3.10 ? lista : lista.substr(0, 2) + (lista.size() > 3 ? lista.substr(3, 2) : "");
    if (!ListaServicoValida(static_cast<int>(strToIntDef(codigo, 0))))
      Gerador.wAlerta("U06", "cListServ", "Lista Prestação de Serviços", "Conteúdo inválido");
  }
  // cSitTrib belongs to the 2.x layouts only. Its id U07 is used again for vDeducao from 3.10, and
  // the versions can never meet in one document.
  if (v >= 2.00 && v < 3.00)
    Gerador.wCampo(tcStr, "U07", "cSitTrib", 1, 1, 1, ISSQNcSitTribToStr(issqn.cSitTrib),
                   "Código de Tributação do ISSQN");
  if (v >= 3.10) {
    Gerador.wCampo(tcDe2, "U07", "vDeducao", 1, 15, 0, issqn.vDeducao, "Valor da Dedução");
    Gerador.wCampo(tcDe2, "U08", "vOutro", 1, 15, 0, issqn.vOutro, "Valor Outras Deduções");
    Gerador.wCampo(tcDe2, "U09", "vDescIncond", 1, 15, 0, issqn.vDescIncond, "Valor Desconto Incondicionado");
    Gerador.wCampo(tcDe2, "U10", "vDescCond", 1, 15, 0, issqn.vDescCond, "Valor Desconto Condicionado");
    Gerador.wCampo(tcDe2, "U12", "vISSRet", 1, 15, 0, issqn.vISSRet, "Valor Retenção ISS");
    Gerador.wCampo(tcStr, "U13", "indISS", 1, 1, 1, IndISSToStr(issqn.indISS), "Indicador da Exigibilidade do ISS");
    Gerador.wCampo(tcStr, "U14", "cServico", 1, 20, 0, issqn.cServico, "Código do Serviço");
    Gerador.wCampo(tcInt, "U15", "cMun", 1, 7, 0, issqn.cMun, "Código do Município");
    Gerador.wCampo(tcInt, "U16", "cPais", 1, 4, 0, issqn.cPais, "Código do País");
    Gerador.wCampo(tcStr, "U17", "nProcesso", 1, 30, 0, issqn.nProcesso, "Número do Processo");
    Gerador.wCampo(tcStr, "U18", "indIncentivo", 1, 1, 1, IndIncentivoToStr(issqn.indIncentivo),
                   "Indicador de Incentivo Fiscal");
  }
  Gerador.wGrupo("/ISSQN");
}

void TNFeW::GerarICMSUFDest(const TICMSUFDest& uf) {
  Gerador.wGrupo("ICMSUFDest", "NA01");
  wValor("NA03", "vBCUFDest", uf.vBCUFDest, "Valor da BC do ICMS na UF do destinatário");
  // The FCP base exists from 4.00 and must stand between the ICMS base and the percentages.
  if (versaoLayout() >= 4.00)
    wValor("NA04", "vBCFCPUFDest", uf.vBCFCPUFDest, "Valor da BC do ICMS na UF do destinatário");
  wPercentual("NA05", "pFCPUFDest", uf.pFCPUFDest, "Alíquota do ICMS realtivo ao Fundo de Combate à Pobreza");
  wPercentual("NA07", "pICMSUFDest", uf.pICMSUFDest, "Alíquota interna da UF do destinatário");
  // The interstate rate keeps two decimals in every layout.
  Gerador.wCampo(tcDe2, "NA09", "pICMSInter", 1, 5, 1, uf.pICMSInter, "Alíquota interestadual das UF envolvidas");
  wPercentual("NA11", "pICMSInterPart", uf.pICMSInterPart, "Percentual provisório de partilha entre os Estados");
  wValor("NA13", "vFCPUFDest", uf.vFCPUFDest, "Valor do ICMS realtivo ao Fundo de Combate à Pobreza");
  wValor("NA15", "vICMSUFDest", uf.vICMSUFDest, "Valor do ICMS de partilha para a UF do destinatário");
  wValor("NA17", "vICMSUFRemet", uf.vICMSUFRemet, "Valor do ICMS de partilha para a UF do remetente");
  Gerador.wGrupo("/ICMSUFDest");
}

void TNFeW::GerarImpostoDevol(const TDetCollectionItem& det) {
  // Tests nothing, so whoever calls it decides whether the item is a return. It stands apart from
  // GerarImposto, and its inner IPI group shares only the name with the one GerarIPI writes: it
  // holds just the returned amount.
  Gerador.wGrupo("impostoDevol", "U50");
  Gerador.wCampo(tcDe2, "U51", "pDevol", 1, 5, 1, det.pDevol, "Percentual da Mercadoria Devolvida");
  Gerador.wGrupo("IPI", "U60");
  wValor("U61", "vIPIDevol", det.vIPIDevol, "Valor do IPI Devolvido");
  Gerador.wGrupo("/IPI");
  Gerador.wGrupo("/impostoDevol");
}

}  // namespace talvora::fiscal
