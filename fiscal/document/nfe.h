// The NF-e/NFC-e document tree: one object per group of the document's XML layout,
// one owned collection per repeatable group, one field per leaf element, named as
// the element. The tree has value semantics: copying a document copies every group
// and every collection, so two trees never share anything.
#pragma once

#include <string>

#include "fiscal/document/conversao.h"
#include "fiscal/document/conversao_nfe.h"
#include "fiscal/document/grupo_opcional.h"
#include "fiscal/document/proc_nfe.h"
#include "fiscal/document/signature.h"
#include "platform/collection.h"
#include "platform/currency.h"
#include "platform/datetime.h"

namespace talvora::fiscal {

// Brazil in the country table of the documents.
inline constexpr int kCodigoBrasil = 1058;

// Attributes of infNFe. The version reads as 2 until one is set, the layout that
// documents without a version attribute follow.
class TInfNFe {
 public:
  std::string ID;

  // Zero, the unset state, and negative values both read as 2. VersaoStr, Assign and the
  // comparison all go through this method, so they agree on what an unset version means.
  double Versao() const { return FVersao > 0 ? FVersao : 2; }
  // The value is stored without a check; setting 0 puts the version back to unset.
  void SetVersao(double versao) { FVersao = versao; }
  // The version attribute as it stands in the start tags: versao="4.00".
  std::string VersaoStr() const;

  // Copies the version as it reads, so an unset version arrives as 2.
  void Assign(const TInfNFe& source);

  // Versions are compared as they read, not as stored: an unset one (0) equals one explicitly set
  // to 2. A document and its Assign copy therefore still match here.
  friend bool operator==(const TInfNFe& a, const TInfNFe& b) { return a.ID == b.ID && a.Versao() == b.Versao(); }

 private:
  // Zero means that no version was set. Read it through Versao(), as the raw value is not a layout
  // number.
  double FVersao = 0;
};

// ---- ide ----

struct TRefNF {
  int cUF = 0;
  // Kept as text because a leading zero matters: "0912" as an integer would become 912.
  std::string AAMM;
  std::string CNPJ;
  int modelo = 0;
  int serie = 0;
  int nNF = 0;
  bool operator==(const TRefNF&) const = default;
};

struct TRefNFP {
  int cUF = 0;
  std::string AAMM;
  std::string CNPJCPF;
  std::string IE;
  // Text here but an integer in TRefNF, so "04" keeps its zero in this group and would be 4 in the
  // other.
  std::string modelo;
  int serie = 0;
  int nNF = 0;
  bool operator==(const TRefNFP&) const = default;
};

struct TRefECF {
  // Starts at the empty value, so a reference that was never filled does not look like one to a
  // real model.
  TfscECFModRef modelo = ECFModRefVazio;
  std::string nECF;
  std::string nCOO;
  bool operator==(const TRefECF&) const = default;
};

// Every form of reference sits side by side and no field tells which one is in use. Code that
// handles an item has to look at the contents, and should fill just one form per item.
struct TNFrefCollectionItem {
  std::string refNFe;
  std::string refCTe;
  TRefNF RefNF;
  TRefNFP RefNFP;
  TRefECF RefECF;
  bool operator==(const TNFrefCollectionItem&) const = default;
};
using TNFrefCollection = TOwnedCollection<TNFrefCollectionItem>;

struct TIde {
  int cUF = 0;
  // An integer drops leading zeros: 00001234 is held as 1234, so any fixed width has to be
  // restored when the number becomes text.
  int cNF = 0;
  std::string natOp;
  // Starts at ipVista, unlike the indPag of a payment item, which starts at ipNenhum. The two
  // fields are independent and nothing copies one to the other.
  TfscIndicadorPagamento indPag = ipVista;
  int modelo = 0;
  int serie = 0;
  int nNF = 0;
  TDateTime dEmi = 0;
  // The offset a read dhEmi carried; empty for a document built here, whose
  // writer gives dEmi the offset of FusoHorarioUF.
  TFusoLido fusoEmi;
  // Zero is also what the field reader gives for a missing element, so 0 here has to be taken as
  // no date. The same holds for the other date fields of the tree.
  TDateTime dSaiEnt = 0;
  TDateTime hSaiEnt = 0;
  // This and the enumerations below start at real codes, not at an empty one. A field left alone
  // is therefore indistinguishable from one set to its default.
  TfscTipoNFe tpNF = tnEntrada;
  TfscDestinoOperacao idDest = doInterna;
  int cMunFG = 0;
  TNFrefCollection NFref;
  TfscTipoImpressao tpImp = tiSemGeracao;
  TfscTipoEmissao tpEmis = teNormal;
  int cDV = 0;
  // A new document starts in the production environment; a test document has to set this
  // explicitly.
  TfscTipoAmbiente tpAmb = taProducao;
  TfscFinalidadeNFe finNFe = fnNormal;
  TfscConsumidorFinal indFinal = cfNao;
  TfscPresencaComprador indPres = pcNao;
  TfscProcessoEmissao procEmi = peAplicativoContribuinte;
  std::string verProc;
  TDateTime dhCont = 0;
  std::string xJust;
  // The comparison covers fusoEmi too, so two groups with the same dEmi can still differ by the
  // offset that was read with it.
  bool operator==(const TIde&) const = default;
};

// ---- emit, avulsa, dest, retirada, entrega, autXML ----

struct TenderEmit {
  std::string xLgr;
  std::string nro;
  std::string xCpl;
  std::string xBairro;
  int cMun = 0;
  std::string xMun;
  std::string UF;
  // Held as a number, so a code such as 01310100 becomes 1310100 and needs padding back to eight
  // digits when written or printed.
  int CEP = 0;
  // Zero in an address made on its own. Only the TNFe constructor sets the country to
  // kCodigoBrasil, so an address assigned over the document's own replaces that default with
  // whatever it carries.
  int cPais = 0;
  std::string xPais;
  std::string fone;
  bool operator==(const TenderEmit&) const = default;
};

struct TEmit {
  std::string CNPJCPF;
  std::string xNome;
  std::string xFant;
  TenderEmit EnderEmit;
  std::string IE;
  std::string IEST;
  std::string IM;
  std::string CNAE;
  TfscCRT CRT = crtRegimeNormal;
  bool operator==(const TEmit&) const = default;
};

struct TAvulsa {
  std::string CNPJ;
  std::string xOrgao;
  std::string matr;
  std::string xAgente;
  std::string fone;
  std::string UF;
  std::string nDAR;
  TDateTime dEmi = 0;
  Currency vDAR;
  std::string repEmi;
  TDateTime dPag = 0;
  bool operator==(const TAvulsa&) const = default;
};

// Has the same fields as TenderEmit but is an unrelated type: one cannot be assigned to the other,
// and a field added to one does not appear in the other.
struct TenderDest {
  std::string xLgr;
  std::string nro;
  std::string xCpl;
  std::string xBairro;
  int cMun = 0;
  std::string xMun;
  std::string UF;
  int CEP = 0;
  int cPais = 0;
  std::string xPais;
  std::string fone;
  bool operator==(const TenderDest&) const = default;
};

struct TDest {
  std::string CNPJCPF;
  std::string idEstrangeiro;
  std::string xNome;
  TenderDest EnderDest;
  // Starts at inContribuinte whether or not IE is filled; nothing here keeps the two consistent.
  TfscindIEDest indIEDest = inContribuinte;
  std::string IE;
  std::string ISUF;
  std::string IM;
  std::string Email;
  bool operator==(const TDest&) const = default;
};

// Pick-up (retirada) and delivery (entrega) places share one layout.
struct TLocal {
  std::string CNPJCPF;
  std::string xLgr;
  std::string nro;
  std::string xCpl;
  std::string xBairro;
  int cMun = 0;
  std::string xMun;
  std::string UF;
  bool operator==(const TLocal&) const = default;
};
// Comparison is inherited from TLocal and sees just the fields of TLocal. A field added to this
// type or to TEntrega would be ignored when documents are compared, unless the type gets an
// operator== of its own.
struct TRetirada : TLocal {};
struct TEntrega : TLocal {};

struct TautXMLCollectionItem {
  std::string CNPJCPF;
  bool operator==(const TautXMLCollectionItem&) const = default;
};
using TautXMLCollection = TOwnedCollection<TautXMLCollectionItem>;

// ---- det/prod ----

struct TNVECollectionItem {
  std::string NVE;
  bool operator==(const TNVECollectionItem&) const = default;
};
using TNVECollection = TOwnedCollection<TNVECollectionItem>;

struct TAdiCollectionItem {
  int nAdicao = 0;
  int nSeqAdi = 0;
  std::string cFabricante;
  Currency vDescDI;
  std::string nDraw;
  bool operator==(const TAdiCollectionItem&) const = default;
};
using TAdiCollection = TOwnedCollection<TAdiCollectionItem>;

struct TDICollectionItem {
  std::string nDi;
  TDateTime dDi = 0;
  std::string xLocDesemb;
  std::string UFDesemb;
  TDateTime dDesemb = 0;
  TfscTipoViaTransp tpViaTransp = tvMaritima;
  Currency vAFRMM;
  TfscTipoIntermedio tpIntermedio = tiContaPropria;
  std::string CNPJ;
  std::string UFTerceiro;
  std::string cExportador;
  // A collection inside a collection item: copying one declaration copies its additions as well,
  // so changing the copy leaves the source alone.
  TAdiCollection adi;
  bool operator==(const TDICollectionItem&) const = default;
};
using TDICollection = TOwnedCollection<TDICollectionItem>;

struct TdetExportCollectionItem {
  std::string nDraw;
  std::string nRE;
  // A 44-digit access key does not fit any built-in integer type, so it has to stay text.
  std::string chNFe;
  Currency qExport;
  bool operator==(const TdetExportCollectionItem&) const = default;
};
using TdetExportCollection = TOwnedCollection<TdetExportCollectionItem>;

struct TrastroCollectionItem {
  std::string nLote;
  Currency qLote;
  TDateTime dFab = 0;
  TDateTime dVal = 0;
  std::string cAgreg;
  bool operator==(const TrastroCollectionItem&) const = default;
};
using TrastroCollection = TOwnedCollection<TrastroCollectionItem>;

struct TveicProd {
  TfscTipoOperacao tpOP = toVendaConcessionaria;
  std::string chassi;
  std::string cCor;
  std::string xCor;
  std::string pot;
  std::string Cilin;
  std::string pesoL;
  std::string pesoB;
  std::string nSerie;
  // The fuel code as text. CombDescricao turns it into a number for the table lookup, so "5" and
  // "05" give the same description, yet they compare as different values here.
  std::string tpComb;
  std::string nMotor;
  std::string CMT;
  std::string dist;
  int anoMod = 0;
  int anoFab = 0;
  std::string tpPint;
  // An integer, unlike tpComb, so a code written with a leading zero loses it: "06" is held as 6.
  int tpVeic = 0;
  int espVeic = 0;
  std::string VIN;
  TfscCondicaoVeiculo condVeic = cvAcabado;
  std::string cMod;
  std::string cCorDENATRAN;
  int lota = 0;
  int tpRest = 0;

  // The printed text of the fuel code ("05 - GAS METANO"); a code outside the
  // table is given back as it stands.
  std::string CombDescricao() const;

  bool operator==(const TveicProd&) const = default;
};

struct TmedCollectionItem {
  std::string cProdANVISA;
  std::string nLote;
  Currency qLote;
  TDateTime dFab = 0;
  TDateTime dVal = 0;
  Currency vPMC;
  bool operator==(const TmedCollectionItem&) const = default;
};
using TmedCollection = TOwnedCollection<TmedCollectionItem>;

struct TarmaCollectionItem {
  TfscTipoArma tpArma = taUsoPermitido;
  std::string nSerie;
  std::string nCano;
  std::string descr;
  bool operator==(const TarmaCollectionItem&) const = default;
};
using TarmaCollection = TOwnedCollection<TarmaCollectionItem>;

struct TCIDE {
  Currency qBCProd;
  Currency vAliqProd;
  Currency vCIDE;
  bool operator==(const TCIDE&) const = default;
};

struct Tencerrante {
  int nBico = 0;
  int nBomba = 0;
  int nTanque = 0;
  Currency vEncIni;
  Currency vEncFin;
  bool operator==(const Tencerrante&) const = default;
};

struct TICMSComb {
  Currency vBCICMS;
  Currency vICMS;
  Currency vBCICMSST;
  Currency vICMSST;
  bool operator==(const TICMSComb&) const = default;
};

struct TICMSInter {
  Currency vBCICMSSTDest;
  Currency vICMSSTDest;
  bool operator==(const TICMSInter&) const = default;
};

struct TICMSCons {
  Currency vBCICMSSTCons;
  Currency vICMSSTCons;
  std::string UFcons;
  bool operator==(const TICMSCons&) const = default;
};

struct TComb {
  int cProdANP = 0;
  Currency pMixGN;
  std::string descANP;
  Currency pGLP;
  Currency pGNn;
  Currency pGNi;
  Currency vPart;
  std::string CODIF;
  Currency qTemp;
  std::string UFcons;
  // This group and the ones below are plain members and exist in every TComb. Whether one was
  // present in the XML shows just in its values, where an absent group and one full of zeros look
  // alike.
  TCIDE CIDE;
  // These are the fuel group's own amounts, separate from the TICMS of the item in TImposto
  // despite the shared member name.
  TICMSComb ICMS;
  TICMSInter ICMSInter;
  TICMSCons ICMSCons;
  Tencerrante encerrante;
  bool operator==(const TComb&) const = default;
};

struct TProd {
  std::string cProd;
  // The item's number is data, not its place in the Det collection. Nothing in these types ties
  // the two, so inserting, removing or reordering items means renumbering them as well.
  int nItem = 0;
  std::string cEAN;
  std::string xProd;
  std::string NCM;
  TNVECollection NVE;
  std::string EXTIPI;
  std::string CFOP;
  std::string uCom;
  Currency qCom;
  // A double, unlike the fixed-point amounts around it, so a unit price with many decimals is not
  // cut to the scale of Currency. It is compared exactly, so a recomputed price that differs in
  // the last bit makes two documents unequal. The same goes for vUnTrib.
  double vUnCom = 0;
  Currency vProd;
  std::string cEANTrib;
  std::string uTrib;
  Currency qTrib;
  double vUnTrib = 0;
  Currency vFrete;
  Currency vSeg;
  Currency vDesc;
  Currency vOutro;
  TfscIndicadorTotal IndTot = itSomaTotalNFe;
  TDICollection DI;
  std::string xPed;
  std::string nItemPed;
  TdetExportCollection detExport;
  TrastroCollection rastro;
  // The tree's promise that copies share nothing rests here on TGrupoOpcional copying and
  // comparing its content, not a reference to it. Keep that true if the wrapper changes.
  TGrupoOpcional<TveicProd> veicProd;
  TmedCollection med;
  TarmaCollection arma;
  TGrupoOpcional<TComb> comb;
  std::string nRECOPI;
  std::string nFCI;
  std::string CEST;
  TfscIndEscala indEscala = ieNenhum;
  std::string CNPJFab;
  std::string cBenef;
  bool operator==(const TProd&) const = default;
};

// ---- det/imposto ----

// Carries the fields of every form of the item's ICMS group at once; CST (or
// CSOSN) decides which form is written.
struct TICMS {
  TfscOrigemMercadoria orig = oeNacional;
  // CST starts at a real code and CSOSN at the empty one, so a new item counts as cst00. An item
  // that uses CSOSN has to set it.
  TfscCSTIcms CST = cst00;
  TfscCSOSNIcms CSOSN = csosnVazio;
  TfscDeterminacaoBaseIcms modBC = dbiMargemValorAgregado;
  Currency pRedBC;
  Currency vBC;
  Currency pICMS;
  Currency vICMS;
  TfscDeterminacaoBaseIcmsST modBCST = dbisPrecoTabelado;
  Currency pMVAST;
  Currency pRedBCST;
  Currency vBCST;
  Currency pICMSST;
  Currency vICMSST;
  std::string UFST;
  Currency pBCOp;
  Currency vBCSTRet;
  Currency vICMSSTRet;
  // The default is a real reason, not an empty one, so this value alone does not show that a
  // reason was given.
  TfscMotivoDesoneracaoICMS motDesICMS = mdiTaxi;
  Currency pCredSN;
  Currency vCredICMSSN;
  Currency vBCSTDest;
  Currency vICMSSTDest;
  Currency vICMSDeson;
  Currency vICMSOp;
  Currency pDif;
  Currency vICMSDif;
  Currency vBCFCP;
  Currency pFCP;
  Currency vFCP;
  Currency vBCFCPST;
  Currency pFCPST;
  Currency vFCPST;
  Currency vBCFCPSTRet;
  Currency pFCPSTRet;
  Currency vFCPSTRet;
  Currency pST;
  Currency pRedBCEfet;
  Currency vBCEfet;
  Currency pICMSEfet;
  Currency vICMSEfet;
  // All fields take part, including those that the chosen CST does not use. Changing CST does not
  // clear the old values, so leftovers can make two items differ even where the form in use is the
  // same.
  bool operator==(const TICMS&) const = default;
};

struct TICMSUFDest {
  Currency vBCUFDest;
  Currency vBCFCPUFDest;
  Currency pFCPUFDest;
  Currency pICMSUFDest;
  Currency pICMSInter;
  Currency pICMSInterPart;
  Currency vFCPUFDest;
  Currency vICMSUFDest;
  Currency vICMSUFRemet;
  bool operator==(const TICMSUFDest&) const = default;
};

struct TIPI {
  std::string clEnq;
  std::string CNPJProd;
  std::string cSelo;
  int qSelo = 0;
  std::string cEnq;
  TfscCstIpi CST = ipi00;
  // The tax can rest on a value and a percentage (vBC, pIPI) or on a quantity and an amount per
  // unit (qUnid, vUnid). Both pairs are always present and nothing here marks the one that
  // applies.
  Currency vBC;
  Currency qUnid;
  Currency vUnid;
  Currency pIPI;
  Currency vIPI;
  bool operator==(const TIPI&) const = default;
};

struct TII {
  Currency vBc;
  Currency vDespAdu;
  Currency vII;
  Currency vIOF;
  bool operator==(const TII&) const = default;
};

struct TPIS {
  TfscCstPis CST = pis01;
  Currency vBC;
  Currency pPIS;
  Currency vPIS;
  Currency qBCProd;
  Currency vAliqProd;
  bool operator==(const TPIS&) const = default;
};

struct TPISST {
  // Spelled vBc and pPis, while TPIS has vBC and pPIS. C++ names are case-sensitive, so a template
  // written for the fields of one group will not compile for the other.
  Currency vBc;
  Currency pPis;
  Currency qBCProd;
  Currency vAliqProd;
  Currency vPIS;
  bool operator==(const TPISST&) const = default;
};

struct TCOFINS {
  TfscCstCofins CST = cof01;
  Currency vBC;
  Currency pCOFINS;
  Currency vCOFINS;
  // TPIS has no such field. Code shared between the two taxes has to use qBCProd, which both have,
  // for the quantity.
  Currency vBCProd;
  Currency vAliqProd;
  Currency qBCProd;
  bool operator==(const TCOFINS&) const = default;
};

struct TCOFINSST {
  Currency vBC;
  Currency pCOFINS;
  Currency qBCProd;
  Currency vAliqProd;
  Currency vCOFINS;
  bool operator==(const TCOFINSST&) const = default;
};

struct TISSQN {
  Currency vBC;
  Currency vAliq;
  Currency vISSQN;
  int cMunFG = 0;
  std::string cListServ;
  TfscISSQNcSitTrib cSitTrib = ISSQNcSitTribVazio;
  Currency vDeducao;
  Currency vOutro;
  Currency vDescIncond;
  Currency vDescCond;
  // Starts at iirSim, and indIncentivo below at iiSim; an item for which these do not hold has to
  // change them explicitly.
  TfscindISSRet indISSRet = iirSim;
  Currency vISSRet;
  TfscindISS indISS = iiExigivel;
  std::string cServico;
  int cMun = 0;
  int cPais = 0;
  std::string nProcesso;
  TfscindIncentivo indIncentivo = iiSim;
  bool operator==(const TISSQN&) const = default;
};

// The item's taxes side by side. IPI and ISSQN are wrapped as optional groups while the others are
// plain members that always exist. The type does not stop ICMS and ISSQN from both being filled;
// whoever builds the item has to choose.
struct TImposto {
  Currency vTotTrib;
  TICMS ICMS;
  TGrupoOpcional<TIPI> IPI;
  TII II;
  TPIS PIS;
  TPISST PISST;
  TCOFINS COFINS;
  TCOFINSST COFINSST;
  TGrupoOpcional<TISSQN> ISSQN;
  TICMSUFDest ICMSUFDest;
  bool operator==(const TImposto&) const = default;
};

struct TDetCollectionItem {
  TProd Prod;
  TImposto Imposto;
  Currency pDevol;
  Currency vIPIDevol;
  std::string infAdProd;
  bool operator==(const TDetCollectionItem&) const = default;
};
using TDetCollection = TOwnedCollection<TDetCollectionItem>;

// ---- total ----

struct TICMSTot {
  // The totals are stored values and are not computed from Det. After an item is added, removed or
  // changed they keep their old amounts until someone sets them again.
  Currency vBC;
  Currency vICMS;
  Currency vICMSDeson;
  Currency vFCPUFDest;
  Currency vICMSUFDest;
  Currency vICMSUFRemet;
  Currency vFCP;
  Currency vBCST;
  Currency vST;
  Currency vFCPST;
  Currency vFCPSTRet;
  Currency vProd;
  Currency vFrete;
  Currency vSeg;
  Currency vDesc;
  Currency vII;
  Currency vIPI;
  Currency vIPIDevol;
  Currency vPIS;
  Currency vCOFINS;
  Currency vOutro;
  Currency vNF;
  Currency vTotTrib;
  bool operator==(const TICMSTot&) const = default;
};

struct TISSQNtot {
  Currency vServ;
  Currency vBC;
  Currency vISS;
  // Separate from the vPIS and vCOFINS of TICMSTot: same names, different groups, and neither is
  // added to the other.
  Currency vPIS;
  Currency vCOFINS;
  TDateTime dCompet = 0;
  Currency vDeducao;
  Currency vOutro;
  Currency vDescIncond;
  Currency vDescCond;
  Currency vISSRet;
  TfscRegTribISSQN cRegTrib = RTISSMicroempresaMunicipal;
  bool operator==(const TISSQNtot&) const = default;
};

struct TretTrib {
  Currency vRetPIS;
  Currency vRetCOFINS;
  Currency vRetCSLL;
  Currency vBCIRRF;
  Currency vIRRF;
  Currency vBCRetPrev;
  Currency vRetPrev;
  bool operator==(const TretTrib&) const = default;
};

struct TTotal {
  TICMSTot ICMSTot;
  TISSQNtot ISSQNtot;
  TretTrib retTrib;
  bool operator==(const TTotal&) const = default;
};

// ---- transp ----

struct TTransporta {
  std::string CNPJCPF;
  std::string xNome;
  std::string IE;
  std::string xEnder;
  std::string xMun;
  std::string UF;
  bool operator==(const TTransporta&) const = default;
};

struct TretTransp {
  Currency vServ;
  Currency vBCRet;
  Currency pICMSRet;
  Currency vICMSRet;
  std::string CFOP;
  int cMunFG = 0;
  bool operator==(const TretTransp&) const = default;
};

struct TveicTransp {
  std::string placa;
  std::string UF;
  std::string RNTC;
  bool operator==(const TveicTransp&) const = default;
};

// The same three fields as TveicTransp, but a distinct type, because trailers repeat and live in a
// collection while the vehicle is a single member of TTransp.
struct TreboqueCollectionItem {
  std::string placa;
  std::string UF;
  std::string RNTC;
  bool operator==(const TreboqueCollectionItem&) const = default;
};
using TreboqueCollection = TOwnedCollection<TreboqueCollectionItem>;

struct TLacresCollectionItem {
  std::string nLacre;
  bool operator==(const TLacresCollectionItem&) const = default;
};
using TLacresCollection = TOwnedCollection<TLacresCollectionItem>;

struct TVolCollectionItem {
  int qVol = 0;
  std::string esp;
  std::string marca;
  // Free text for the numbering of the volumes; the count is qVol, and neither is derived from the
  // other.
  std::string nVol;
  Currency pesoL;
  Currency pesoB;
  TLacresCollection Lacres;
  bool operator==(const TVolCollectionItem&) const = default;
};
using TVolCollection = TOwnedCollection<TVolCollectionItem>;

struct TTransp {
  TfscModalidadeFrete modFrete = mfContaEmitente;
  TTransporta Transporta;
  TretTransp retTransp;
  TveicTransp veicTransp;
  TVolCollection Vol;
  TreboqueCollection Reboque;
  std::string vagao;
  std::string balsa;
  bool operator==(const TTransp&) const = default;
};

// ---- cobr, pag ----

struct TFat {
  std::string nFat;
  Currency vOrig;
  Currency vDesc;
  // Stored, not worked out: with vOrig 1000 and vDesc 50, this stays 0 until 950 is set.
  Currency vLiq;
  bool operator==(const TFat&) const = default;
};

struct TDupCollectionItem {
  std::string nDup;
  TDateTime dVenc = 0;
  Currency vDup;
  bool operator==(const TDupCollectionItem&) const = default;
};
using TDupCollection = TOwnedCollection<TDupCollectionItem>;

struct TCobr {
  TFat Fat;
  TDupCollection Dup;
  bool operator==(const TCobr&) const = default;
};

struct TpagCollectionItem {
  TfscIndicadorPagamento indPag = ipNenhum;
  // Starts at fpDinheiro, so a payment added without a form counts as cash.
  TfscFormaPagamento tPag = fpDinheiro;
  Currency vPag;
  TtpIntegra tpIntegra = tiNaoInformado;
  std::string CNPJ;
  TfscBandeiraCartao tBand = bcNaoInformado;
  std::string cAut;
  std::string xPag;  // the description of the payment, written from layout 4.00
  bool operator==(const TpagCollectionItem&) const = default;
};

// The payments, with the change that the pag group carries beside them.
class TpagCollection : public TOwnedCollection<TpagCollectionItem> {
 public:
  // Belongs to the whole group, not to a payment. It sits outside the items, so code that walks or
  // copies just the items misses it.
  Currency vTroco;

  // Assigns the derived object, so vTroco goes along with the items; assigning through the base
  // class would leave the old change in place.
  void Assign(const TpagCollection& source) { *this = source; }
  // Without this operator the base comparison would be used and vTroco ignored: equal payments
  // with change of 5 and of 0 would count as the same.
  friend bool operator==(const TpagCollection& a, const TpagCollection& b) {
    // The casts select the comparison of the base collection. Without them this operator would
    // call itself without end.
    return a.vTroco == b.vTroco && static_cast<const TOwnedCollection<TpagCollectionItem>&>(a) ==
                                       static_cast<const TOwnedCollection<TpagCollectionItem>&>(b);
  }
};

// ---- infAdic, exporta, compra, cana, infNFeSupl ----

struct TobsContCollectionItem {
  std::string xCampo;
  std::string xTexto;
  bool operator==(const TobsContCollectionItem&) const = default;
};
using TobsContCollection = TOwnedCollection<TobsContCollectionItem>;

struct TobsFiscoCollectionItem {
  std::string xCampo;
  std::string xTexto;
  bool operator==(const TobsFiscoCollectionItem&) const = default;
};
using TobsFiscoCollection = TOwnedCollection<TobsFiscoCollectionItem>;

struct TprocRefCollectionItem {
  std::string nProc;
  TfscIndicadorProcesso indProc = ipSEFAZ;
  bool operator==(const TprocRefCollectionItem&) const = default;
};
using TprocRefCollection = TOwnedCollection<TprocRefCollectionItem>;

struct TInfAdic {
  std::string infAdFisco;
  std::string infCpl;
  TobsContCollection obsCont;
  TobsFiscoCollection obsFisco;
  TprocRefCollection procRef;
  bool operator==(const TInfAdic&) const = default;
};

struct TExporta {
  std::string UFembarq;
  std::string xLocEmbarq;
  std::string UFSaidaPais;
  std::string xLocExporta;
  std::string xLocDespacho;
  bool operator==(const TExporta&) const = default;
};

struct TCompra {
  std::string xNEmp;
  std::string xPed;
  std::string xCont;
  bool operator==(const TCompra&) const = default;
};

struct TForDiaCollectionItem {
  int dia = 0;
  Currency qtde;
  bool operator==(const TForDiaCollectionItem&) const = default;
};
using TForDiaCollection = TOwnedCollection<TForDiaCollectionItem>;

struct TDeducCollectionItem {
  std::string xDed;
  Currency vDed;
  bool operator==(const TDeducCollectionItem&) const = default;
};
using TDeducCollection = TOwnedCollection<TDeducCollectionItem>;

struct TCana {
  std::string safra;
  std::string ref;
  TForDiaCollection fordia;
  // The three totals are doubles while the daily qtde is Currency. They are stored values that do
  // not follow changes in fordia, and they are compared exactly.
  double qTotMes = 0;
  double qTotAnt = 0;
  double qTotGer = 0;
  TDeducCollection deduc;
  Currency vFor;
  Currency vTotDed;
  Currency vLiqFor;
  bool operator==(const TCana&) const = default;
};

struct TinfNFeSupl {
  std::string qrCode;
  std::string urlChave;
  bool operator==(const TinfNFeSupl&) const = default;
};

// ---- the document ----

// A group that carries a generator of its own (signature, protocol): a copy takes
// its values through the group's Assign and leaves the generator's work behind.
template <class T>
class TCopiaPorAssign : public T {
 public:
  // Declaring the copy constructor removes the implicit default one, which TNFe needs to create
  // its members.
  TCopiaPorAssign() = default;
  // The base is built fresh and then filled by Assign, so the copy has its own generator.
  // Declaring the copy operations also suppresses the implicit moves, so moving a TNFe copies
  // these two groups through Assign as well.
  TCopiaPorAssign(const TCopiaPorAssign& other) : T() { T::Assign(other); }
  TCopiaPorAssign& operator=(const TCopiaPorAssign& other) {
    // Self-assignment is skipped, so Assign never has to cope with a source that is its own
    // target.
    if (this != &other) T::Assign(other);
    return *this;
  }
};

// The values of the signature and of the protocol, without their generators.
bool MesmosValores(const TSignature& a, const TSignature& b);
// The paths and the stored XML texts count as values too, so two protocols with the same number
// but loaded from different paths are unequal.
bool MesmosValores(const TProcNFe& a, const TProcNFe& b);
// The overload is picked by converting each side to its base T. Wrapping another type in
// TCopiaPorAssign therefore needs a MesmosValores for it, or comparing the documents that hold it
// will not compile.
template <class T>
bool operator==(const TCopiaPorAssign<T>& a, const TCopiaPorAssign<T>& b) {
  return MesmosValores(a, b);
}

class TNFe {
 public:
  // The tree is large: its copying, destruction and comparison are compiled once,
  // in nfe.cpp, instead of in every file that holds a document.
  TNFe();
  ~TNFe();
  TNFe(const TNFe&);
  // Unlike Assign, this copies the stored version as it is, so an unset version stays unset in the
  // target. The two documents compare equal either way.
  TNFe& operator=(const TNFe&);
  TNFe(TNFe&&) noexcept;
  TNFe& operator=(TNFe&&) noexcept;

  TInfNFe infNFe;
  TIde Ide;
  TEmit Emit;
  TAvulsa Avulsa;
  TDest Dest;
  TRetirada Retirada;
  TEntrega Entrega;
  TautXMLCollection autXML;
  TDetCollection Det;
  TTotal Total;
  TTransp Transp;
  TCobr Cobr;
  TpagCollection pag;
  TInfAdic InfAdic;
  TExporta exporta;
  TCompra compra;
  TCana cana;
  TinfNFeSupl infNFeSupl;
  // Wrapped so that the defaulted copying of TNFe goes through the group's Assign. A plain
  // TSignature member would be copied by its own rules, and the same applies to procNFe.
  TCopiaPorAssign<TSignature> signature;
  TCopiaPorAssign<TProcNFe> procNFe;

  // Copies the whole tree; the version arrives as it reads (see TInfNFe::Assign).
  void Assign(const TNFe& source);
  // Reads the XML of a document into the tree (nfe_set_xml.cpp). The text is
  // taken as the Windows-1252 text it is stored as: characters that code page
  // lacks become "?". Whatever the reader raises passes on, the tree partly read.
  void SetXMLString(const std::string& AValue);

  // Compares member by member, so a member added to the tree is covered automatically, provided
  // that its type has an operator== that looks at all its fields.
  bool operator==(const TNFe&) const;
};

}  // namespace talvora::fiscal
