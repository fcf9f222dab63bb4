/*
 * Builds the TXT template of one layout version in the shape the generator's TXT side loads: a
 * line per record, with the id of the group that fills it, the record id and a marked place for
 * each field. Versions 4.00 and 2.00 are written out in full as tables, while 3.10 and 1.10 come
 * from applying a table of changes to a copy of them. The chosen list is then rendered line by
 * line and upper-cased. The text must agree with what TGerador searches for: the bracketed group
 * id, the field mark and the Id placeholder.
 */
#include "fiscal/document/layout_txt_nfe.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace talvora::fiscal {

namespace {

// One record: the id of the XML group that fills it, the record id and its
// fields in order, separated by commas.
struct RegistroTXT {
  // Several records may share a group id. Opening that group adds them all in list order, and at
  // the end the generator drops those in which no field found its place. In the 4.00 list E01
  // brings E, E02, E03 and E03a; when only a CNPJ identifies the party, E02 stays and E03 and E03a
  // go.
  std::string_view tag;
  // The key by which a change finds its record, so it must be unique within a list. An id of three
  // or more characters that ends in a letter is written here with that letter in lower case, as in
  // "C02a", because that is how the generator puts it out after the upper-casing.
  std::string_view registro;
  // The order here is the order of the values in the record. Letter case is free, since both the
  // template and the generator's search are upper-cased. With an empty list the record has no
  // field mark, so the generator keeps it whenever its group opens, as it does for N, Q and S.
  std::string_view campos;
};

// How a newer or older version differs from the list it is built on.
struct MudancaTXT {
  // A changed record keeps its position in the list, an absent one is removed, and an inserted one
  // goes right after the record named in apos.
  enum Tipo { Alterado, Ausente, InseridoApos } tipo;
  std::string_view registro;
  // The complete new list, never a difference: for 3.10 the two fields of K give way to five. It
  // is not used for an absent record.
  std::string_view campos;
  // The group id of an inserted record, or a changed one; an inserted record
  // also names the record it follows.
  std::string_view tag = {};
  // Must name a record already in the list when the change is applied, which may be one that an
  // earlier change inserted.
  std::string_view apos = {};
};

// The generator compares a record's id with this same text, to keep its last letter from being
// lower-cased. A different spelling here would lose that exception.
constexpr std::string_view kCabecalho = "NOTA FISCAL";
// The one record that carries the layout version and the Id placeholder instead of named fields.
constexpr std::string_view kRegistroA = "A";

// The groups of references, fuel, ICMS of the destination state, returned IPI,
// payments, export, purchase, cane and seals carry the ids that the document
// writer opens them with; under any other id they could never be filled.
const RegistroTXT kLayout400[] = {
    {"B", kCabecalho, ""},
    {"B01", kRegistroA, ""},
    {"B01", "B",
     "cUF,cNF,NatOp,mod,serie,nNF,dhEmi,dhSaiEnt,tpNF,idDest,cMunFG,tpImp,tpEmis,CDV,tpAmb,finNFe,indFinal,indPres,"
     "procEmi,verProc,dhCont,xJust"},
    {"B12a", "BA02", "refNFe"},
    {"B14", "BA03", "cUF,AAMM,CNPJ,Mod,serie,nNF"},
    {"B20a", "BA10", "cUF,AAMM,IE,Mod,serie,nNF,refCTe"},
    {"B20a", "BA13", "CNPJ"},
    {"B20a", "BA14", "CPF"},
    {"B20j", "BA20", "mod,nECF,nCOO"},
    {"C01", "C", "XNome,XFant,IE,IEST,IM,CNAE,CRT"},
    {"C01", "C02", "CNPJ"},
    {"C01", "C02a", "CPF"},
    {"C05", "C05", "XLgr,Nro,xCpl,xBairro,CMun,XMun,UF,CEP,CPais,XPais,Fone"},
    {"D01", "D", "CNPJ,XOrgao,Matr,XAgente,Fone,UF,NDAR,DEmi,VDAR,RepEmi,DPag"},
    {"E01", "E", "XNome,indIEDest,IE,ISUF,IM,EMAIL"},
    {"E01", "E02", "CNPJ"},
    {"E01", "E03", "CPF"},
    {"E01", "E03a", "idEstrangeiro"},
    {"E05", "E05", "XLgr,Nro,XCpl,XBairro,CMun,XMun,UF,CEP,CPais,XPais,Fone"},
    {"F01", "F", "XLgr,Nro,XCpl,XBairro,CMun,XMun,UF"},
    {"F01", "F02", "CNPJ"},
    {"F01", "F02a", "CPF"},
    {"G01", "G", "XLgr,Nro,XCpl,XBairro,CMun,XMun,UF"},
    {"G01", "G02", "CNPJ"},
    {"G01", "G02a", "CPF"},
    {"G01", "GA02", "CNPJ"},
    {"G01", "GA03", "CPF"},
    {"H01", "H", "NItem,InfAdProd"},
    {"I01", "I",
     "CProd,CEAN,XProd,NCM,CEST,indEscala,CNPJFab,cBenef,EXTIPI,CFOP,UCom,QCom,VUnCom,VProd,CEANTrib,UTrib,QTrib,"
     "VUnTrib,VFrete,VSeg,VDesc,VOutro,indTot,xPed,nItemPed,nFCI"},
    {"I05A", "I05a", "NVE"},
    {"I05c", "I05c", "CEST,indEscala,CNPJFab"},
    {"I18", "I18", "NDI,DDI,XLocDesemb,UFDesemb,DDesemb,tpViaTransp,vAFRMM,tpIntermedio,CNPJ,UFTerceiro,CExportador"},
    {"I25", "I25", "NAdicao,NSeqAdic,CFabricante,VDescDI,nDraw"},
    {"I50", "I50", "nDraw"},
    {"I52", "I52", "nRE,chNFe,qExport"},
    {"I80", "I80", "nLote,qLote,dFab,dVal,cAgreg"},
    {"J01", "JA",
     "tpOp,chassi,cCor,xCor,pot,Cilin,pesoL,pesoB,NSerie,TpComb,NMotor,CMT,Dist,AnoMod,AnoFab,TpPint,TpVeic,EspVeic,"
     "VIN,"
     "CondVeic,CMod,cCorDENATRAN,lota,tpRest"},
    {"K01", "K", "cProdANVISA,vPMC"},
    {"L01", "L", "TpArma,NSerie,NCano,Descr"},
    {"L01", "LA", "cProdANP,descANP,pGLP,pGNn,pGNi,vPart,CODIF,qTemp,UFCons"},
    {"L105", "LA07", "QBCProd,VAliqProd,VCIDE"},
    {"LA11", "LA11", "nBico,nBomba,nTanque,vEncIni,vEncFin"},
    {"LB", "LB", "nRECOPI"},
    {"M01", "M", "VTotTrib"},
    {"N01", "N", ""},
    {"N02", "N02", "Orig,CST,ModBC,VBC,PICMS,VICMS,pFCP,vFCP"},
    {"N03", "N03",
     "Orig,CST,ModBC,VBC,PICMS,VICMS,vBCFCP,pFCP,vFCP,ModBCST,PMVAST,PRedBCST,VBCST,PICMSST,VICMSST,vBCFCPST,pFCPST,"
     "vFCPST"},
    {"N04", "N04", "Orig,CST,ModBC,PRedBC,VBC,PICMS,VICMS,vBCFCP,pFCP,vFCP,VICMSDeson,MotDesICMS"},
    {"N05", "N05",
     "Orig,CST,ModBCST,PMVAST,PRedBCST,VBCST,PICMSST,VICMSST,vBCFCPST,pFCPST,vFCPST,VICMSDeson,MotDesICMS"},
    {"N06", "N06", "Orig,CST,vICMSDeson,MotDesICMS"},
    {"N07", "N07", "Orig,CST,ModBC,PRedBC,VBC,PICMS,VICMSOp,PDif,VICMSDif,VICMS,vBCFCP,pFCP,vFCP"},
    {"N08", "N08",
     "Orig,CST,VBCSTRet,pST,VICMSSTRet,vICMSSTRet,vBCFCPSTRet,pFCPSTRet,vFCPSTRet,pRedBCEfet,vBCEfet,pICMSEfet,"
     "vICMSEfet"},
    {"N09", "N09",
     "Orig,CST,ModBC,PRedBC,VBC,PICMS,VICMS,vBCFCP,pFCP,vFCP,ModBCST,PMVAST,PRedBCST,VBCST,PICMSST,VICMSST,vBCFCPST,"
     "pFCPST,vFCPST,VICMSDeson,MotDesICMS"},
    {"N10", "N10",
     "Orig,CST,ModBC,VBC,PRedBC,PICMS,VICMS,vBCFCP,pFCP,vFCP,ModBCST,PMVAST,PRedBCST,VBCST,PICMSST,VICMSST,vBCFCPST,"
     "pFCPST,vFCPST,VICMSDeson,MotDesICMS"},
    {"N10a", "N10a", "Orig,CST,ModBC,VBC,PRedBC,PICMS,VICMS,ModBCST,PMVAST,PRedBCST,VBCST,PICMSST,VICMSST,pBCOp,UFST"},
    {"N10b", "N10b", "Orig,CST,vBCSTRet,vICMSSTRet,vBCSTDest,vICMSSTDest"},
    {"N10c", "N10c", "Orig,CSOSN,pCredSN,vCredICMSSN"},
    {"N10d", "N10d", "Orig,CSOSN"},
    {"N10e", "N10e",
     "Orig,CSOSN,modBCST,pMVAST,pRedBCST,vBCST,pICMSST,vICMSST,vBCFCPST,pFCPST,vFCPST,pCredSN,vCredICMSSN"},
    {"N10f", "N10f", "Orig,CSOSN,modBCST,pMVAST,pRedBCST,vBCST,pICMSST,vICMSST,vBCFCPST,pFCPST,vFCPST"},
    {"N10g", "N10g",
     "Orig,CSOSN,vBCSTRet,pST,vICMSSTRet,vBCFCPSTRet,pFCPSTRet,vFCPSTRet,pRedBCEfet,vBCEfet,pICMSEfet,vICMSEfet"},
    {"N10h", "N10h",
     "Orig,CSOSN,modBC,vBC,pRedBC,pICMS,vICMS,modBCST,pMVAST,pRedBCST,vBCST,pICMSST,vICMSST,vBCFCPST,pFCPST,vFCPST,"
     "pCredSN,vCredICMSSN"},
    {"NA01", "NA",
     "vBCUFDest,vBCFCPUFDest,pFCPUFDest,pICMSUFDest,pICMSInter,pICMSInterPart,vFCPUFDest,vICMSUFDest,vICMSUFRemet"},
    {"O01", "O", "CNPJProd,CSelo,QSelo,CEnq"},
    {"O07", "O07", "CST,VIPI"},
    // The tax value belongs to O07 alone: O10 holds the rate's base and O11 the
    // unit's quantity, and only the one that taxes the item is written.
    {"O07", "O10", "VBC,PIPI"},
    {"O07", "O11", "QUnid,VUnid"},
    {"O08", "O08", "CST"},
    {"P01", "P", "VBC,VDespAdu,VII,VIOF"},
    {"Q01", "Q", ""},
    {"Q02", "Q02", "CST,VBC,PPIS,VPIS"},
    {"Q03", "Q03", "CST,QBCProd,VAliqProd,VPIS"},
    {"Q04", "Q04", "CST"},
    {"Q05", "Q05", "CST,VPIS"},
    {"Q05", "Q07", "VBC,PPIS,VPIS"},
    {"Q05", "Q10", "QBCProd,VAliqProd"},
    {"R01", "R", "VPIS"},
    {"R01", "R02", "VBC,PPIS,VPIS"},
    {"R01", "R04", "QBCProd,VAliqProd,VPIS"},
    {"S01", "S", ""},
    {"S02", "S02", "CST,VBC,PCOFINS,VCOFINS"},
    {"S03", "S03", "CST,QBCProd,VAliqProd,VCOFINS"},
    {"S04", "S04", "CST"},
    {"S05", "S05", "CST,VCOFINS"},
    {"S05", "S07", "VBC,PCOFINS"},
    {"S05", "S09", "QBCProd,VAliqProd"},
    {"T01", "T", "VCOFINS"},
    {"T01", "T02", "VBC,PCOFINS"},
    {"T01", "T04", "QBCProd,VAliqProd"},
    {"U01", "U",
     "VBC,VAliq,VISSQN,CMunFG,CListServ,VDeducao,VOutro,VDescIncond,VDescCond,VISSRet,IndISS,CServico,CMun,CPais,"
     "NProcesso,IndIncentivo"},
    {"U50", "UA", "ImpostoDevol,PDevol,IPI,VIPIDevol"},
    {"W01", "W", ""},
    {"W02", "W02",
     "vBC,vICMS,vICMSDeson,vFCP,vFCPUFDest,vICMSUFDest,vICMSUFRemet,vBCST,vST,vFCPST,vFCPSTRet,vProd,vFrete,vSeg,vDesc,"
     "vII,vIPI,vIPIDevol,vPIS,vCOFINS,vOutro,vNF,vTotTrib"},
    {"W17", "W17", "VServ,VBC,VISS,VPIS,VCOFINS,dCompet,vDeducao,vOutro,vDescIncond,vDescCond,vISSRet,cRegTrib"},
    {"W23", "W23", "VRetPIS,VRetCOFINS,VRetCSLL,VBCIRRF,VIRRF,VBCRetPrev,VRetPrev"},
    {"X01", "X", "ModFrete"},
    {"X03", "X03", "XNome,IE,XEnder,XMun,UF"},
    {"X03", "X04", "CNPJ"},
    {"X03", "X05", "CPF"},
    {"X11", "X11", "VServ,VBCRet,PICMSRet,VICMSRet,CFOP,CMunFG"},
    {"X18", "X18", "Placa,UF,RNTC"},
    {"X22", "X22", "Placa,UF,RNTC,Vagao,Balsa"},
    {"X26", "X26", "QVol,Esp,Marca,NVol,PesoL,PesoB"},
    {"X33", "X33", "NLacre"},
    {"Y01", "Y", ""},
    {"Y02", "Y02", "NFat,VOrig,VDesc,VLiq"},
    {"Y07", "Y07", "NDup,DVenc,VDup"},
    {"YA01a", "YA", "indPag,TPag,VPag,Card,CNPJ,TBand,CAut"},
    {"YA01", "YA09", "vTroco"},
    {"Z01", "Z", "InfAdFisco,InfCpl"},
    {"Z04", "Z04", "XCampo,XTexto"},
    {"Z07", "Z07", "XCampo,XTexto"},
    {"Z10", "Z10", "NProc,IndProc"},
    {"ZA01", "ZA", "UFSaidaPais,XLocExporta,XLocDespacho"},
    {"ZB01", "ZB", "XNEmp,XPed,XCont"},
    {"ZC01", "ZC", "Safra,Ref,QTotMes,QTotAnt,QTotGer,VFor,VTotDed,VLiqFor"},
    {"ZC04", "ZC04", "Dia,Qtde"},
    {"ZC10", "ZC10", "XDed,VDed"},
};

// What turns the 4.00 list into that of 3.10, applied from top to bottom. The order matters for
// the totals: W04c follows W02, W04e follows W04c and W04g follows W04e, so each insertion needs
// the one before it. Naming W02 in all three would put them in reverse. The three values they hold
// are fields of W02 itself in 4.00, which is why the changed W02 leaves them out.
const MudancaTXT kMudancas310[] = {
    {MudancaTXT::Alterado, "B",
     "cUF,cNF,NatOp,indPag,mod,serie,nNF,dhEmi,dhSaiEnt,tpNF,idDest,cMunFG,tpImp,tpEmis,CDV,tpAmb,finNFe,indFinal,"
     "indPres,procEmi,verProc,dhCont,xJust"},
    {MudancaTXT::Alterado, "I",
     "CProd,CEAN,XProd,NCM,EXTIPI,CFOP,UCom,QCom,VUnCom,VProd,CEANTrib,UTrib,QTrib,VUnTrib,VFrete,VSeg,VDesc,VOutro,"
     "indTot,xPed,nItemPed,nFCI"},
    {MudancaTXT::Alterado, "I05c", "CEST"},
    {MudancaTXT::Ausente, "I80", ""},
    {MudancaTXT::Alterado, "K", "NLote,QLote,DFab,DVal,VPMC"},
    {MudancaTXT::Alterado, "LA", "CProdANP,pMixGN,CODIF,QTemp,UFCons"},
    {MudancaTXT::Ausente, "LA11", ""},
    {MudancaTXT::Alterado, "N02", "Orig,CST,ModBC,VBC,PICMS,VICMS"},
    {MudancaTXT::Alterado, "N03", "Orig,CST,ModBC,VBC,PICMS,VICMS,ModBCST,PMVAST,PRedBCST,VBCST,PICMSST,VICMSST"},
    {MudancaTXT::Alterado, "N04", "Orig,CST,ModBC,PRedBC,VBC,PICMS,VICMS,VICMSDeson,MotDesICMS"},
    {MudancaTXT::Alterado, "N05", "Orig,CST,ModBCST,PMVAST,PRedBCST,VBCST,PICMSST,VICMSST,VICMSDeson,MotDesICMS"},
    {MudancaTXT::Alterado, "N07", "Orig,CST,ModBC,PRedBC,VBC,PICMS,VICMSOp,PDif,VICMSDif,VICMS"},
    {MudancaTXT::Alterado, "N08", "Orig,CST,VBCSTRet,VICMSSTRet"},
    {MudancaTXT::Alterado, "N09",
     "Orig,CST,ModBC,PRedBC,VBC,PICMS,VICMS,ModBCST,PMVAST,PRedBCST,VBCST,PICMSST,VICMSST,VICMSDeson,MotDesICMS"},
    {MudancaTXT::Alterado, "N10",
     "Orig,CST,ModBC,VBC,PRedBC,PICMS,VICMS,ModBCST,PMVAST,PRedBCST,VBCST,PICMSST,VICMSST,VICMSDeson,MotDesICMS"},
    {MudancaTXT::Alterado, "N10e", "Orig,CSOSN,modBCST,pMVAST,pRedBCST,vBCST,pICMSST,vICMSST,pCredSN,vCredICMSSN"},
    {MudancaTXT::Alterado, "N10f", "Orig,CSOSN,modBCST,pMVAST,pRedBCST,vBCST,pICMSST,vICMSST"},
    {MudancaTXT::Alterado, "N10g", "Orig,CSOSN,vBCSTRet,vICMSSTRet"},
    {MudancaTXT::Alterado, "N10h",
     "Orig,CSOSN,modBC,vBC,pRedBC,pICMS,vICMS,modBCST,pMVAST,pRedBCST,vBCST,pICMSST,vICMSST,pCredSN,vCredICMSSN"},
    {MudancaTXT::Alterado, "NA",
     "vBCUFDest,pFCPUFDest,pICMSUFDest,pICMSInter,pICMSInterPart,vFCPUFDest,vICMSUFDest,vICMSUFRemet"},
    {MudancaTXT::Alterado, "O", "ClEnq,CNPJProd,CSelo,QSelo,CEnq"},
    {MudancaTXT::Alterado, "R02", "VBC,PPIS"},
    {MudancaTXT::Alterado, "R04", "QBCProd,VAliqProd"},
    {MudancaTXT::Alterado, "W02",
     "vBC,vICMS,vICMSDeson,vBCST,vST,vProd,vFrete,vSeg,vDesc,vII,vIPI,vPIS,vCOFINS,vOutro,vNF,vTotTrib"},
    {MudancaTXT::InseridoApos, "W04c", "vFCPUFDest", "W04c", "W02"},
    {MudancaTXT::InseridoApos, "W04e", "vICMSUFDest", "W04e", "W04c"},
    {MudancaTXT::InseridoApos, "W04g", "vICMSUFRemet", "W04g", "W04e"},
    // Before 4.00 each payment is a pag group of its own, without detPag.
    {MudancaTXT::Alterado, "YA", "TPag,VPag,Card,CNPJ,TBand,CAut", "YA01"},
    {MudancaTXT::Ausente, "YA09", ""},
};

// The full list of 2.00 and the base of 1.10, so an edit here also reaches 1.10 unless
// kMudancas110 changes or removes that record. The header, A and B share the group id B01 and are
// added together when that group opens; their order here is the order in which they come out, so
// the header must stay first.
const RegistroTXT kLayout200[] = {
    {"B01", kCabecalho, ""},
    {"B01", kRegistroA, ""},
    {"B01", "B",
     "cUF,cNF,NatOp,indPag,mod,serie,nNF,dEmi,dSaiEnt,hSaiEnt,tpNF,cMunFG,TpImp,TpEmis,CDV,TpAmb,FinNFe,ProcEmi,"
     "VerProc,"
     "dhCont,xJust"},
    {"B12a", "B13", "refNFe"},
    {"B14", "B14", "cUF,AAMM,CNPJ,Mod,serie,nNF"},
    {"B20a", "B20a", "cUF,AAMM,IE,Mod,serie,nNF"},
    {"B20d", "B20d", "CNPJ"},
    {"B20e", "B20e", "CPF"},
    {"B20i", "B20i", "refCTe"},
    {"B20j", "B20j", "mod,nECF,nCOO"},
    {"C01", "C", "XNome,XFant,IE,IEST,IM,CNAE,CRT"},
    {"C01", "C02", "CNPJ"},
    {"C01", "C02a", "CPF"},
    {"C05", "C05", "XLgr,Nro,xCpl,xBairro,CMun,XMun,UF,CEP,CPais,XPais,Fone"},
    {"D01", "D", "CNPJ,XOrgao,Matr,XAgente,Fone,UF,NDAR,DEmi,VDAR,RepEmi,DPag"},
    {"E01", "E", "XNome,IE,ISUF,EMAIL"},
    {"E01", "E02", "CNPJ"},
    {"E01", "E03", "CPF"},
    {"E05", "E05", "XLgr,Nro,XCpl,XBairro,CMun,XMun,UF,CEP,CPais,XPais,Fone"},
    {"F01", "F", "XLgr,Nro,XCpl,XBairro,CMun,XMun,UF"},
    {"F01", "F02", "CNPJ"},
    {"F01", "F02a", "CPF"},
    {"G01", "G", "XLgr,Nro,XCpl,XBairro,CMun,XMun,UF"},
    {"G01", "G02", "CNPJ"},
    {"G01", "G02a", "CPF"},
    {"H01", "H", "NItem,InfAdProd"},
    {"I01", "I",
     "CProd,CEAN,XProd,NCM,EXTIPI,CFOP,UCom,QCom,VUnCom,VProd,CEANTrib,UTrib,QTrib,VUnTrib,VFrete,VSeg,VDesc,VOutro,"
     "indTot,xPed,nItemPed,nFCI"},
    {"I18", "I18", "NDI,DDI,XLocDesemb,UFDesemb,DDesemb,CExportador"},
    {"I25", "I25", "NAdicao,NSeqAdic,CFabricante,VDescDI"},
    {"J01", "J",
     "tpOp,chassi,cCor,xCor,pot,Cilin,pesoL,pesoB,NSerie,TpComb,NMotor,CMT,Dist,AnoMod,AnoFab,TpPint,TpVeic,EspVeic,"
     "VIN,"
     "CondVeic,CMod,cCorDENATRAN,lota,tpRest"},
    {"K01", "K", "NLote,QLote,DFab,DVal,VPMC"},
    {"L00", "L", "TpArma,NSerie,NCano,Descr"},
    {"L01", "L01", "CProdANP,CODIF,QTemp,UFCons"},
    {"L105", "L105", "QBCProd,VAliqProd,VCIDE"},
    {"L109", "L109", "VBCICMS,VICMS,VBCICMSST,VICMSST"},
    {"L114", "L114", "VBCICMSSTDest,VICMSSTDest"},
    {"L117", "L117", "VBCICMSSTCons,VICMSSTCons,UFCons"},
    {"M01", "M", "VTotTrib"},
    {"N01", "N", ""},
    {"N02", "N02", "Orig,CST,ModBC,VBC,PICMS,VICMS"},
    {"N03", "N03", "Orig,CST,ModBC,VBC,PICMS,VICMS,ModBCST,PMVAST,PRedBCST,VBCST,PICMSST,VICMSST"},
    {"N04", "N04", "Orig,CST,ModBC,PRedBC,VBC,PICMS,VICMS"},
    {"N05", "N05", "Orig,CST,ModBCST,PMVAST,PRedBCST,VBCST,PICMSST,VICMSST"},
    {"N06", "N06", "Orig,CST"},
    {"N07", "N07", "Orig,CST,ModBC,PRedBC,VBC,PICMS,VICMS"},
    {"N08", "N08", "Orig,CST,VBCSTRet,VICMSSTRet"},
    {"N09", "N09", "Orig,CST,ModBC,PRedBC,VBC,PICMS,VICMS,ModBCST,PMVAST,PRedBCST,VBCST,PICMSST,VICMSST"},
    {"N10", "N10", "Orig,CST,ModBC,PRedBC,VBC,PICMS,VICMS,ModBCST,PMVAST,PRedBCST,VBCST,PICMSST,VICMSST"},
    {"N10a", "N10a", "Orig,CST,ModBC,PRedBC,VBC,PICMS,VICMS,ModBCST,PMVAST,PRedBCST,VBCST,PICMSST,VICMSST,pBCOp,UFST"},
    {"N10b", "N10b", "Orig,CST,vBCSTRet,vICMSSTRet,vBCSTDest,vICMSSTDest"},
    {"N10c", "N10c", "Orig,CSOSN,pCredSN,vCredICMSSN"},
    {"N10d", "N10d", "Orig,CSOSN"},
    {"N10e", "N10e", "Orig,CSOSN,modBCST,pMVAST,pRedBCST,vBCST,pICMSST,vICMSST,pCredSN,vCredICMSSN"},
    {"N10f", "N10f", "Orig,CSOSN,modBCST,pMVAST,pRedBCST,vBCST,pICMSST,vICMSST"},
    {"N10g", "N10g", "Orig,CSOSN,modBCST,vBCSTRet,vICMSSTRet"},
    {"N10h", "N10h",
     "Orig,CSOSN,modBC,vBC,pRedBC,pICMS,vICMS,modBCST,pMVAST,pRedBCST,vBCST,pICMSST,vICMSST,pCredSN,vCredICMSSN"},
    {"O01", "O", "ClEnq,CNPJProd,CSelo,QSelo,CEnq"},
    {"O07", "O07", "CST,VIPI"},
    {"O07", "O10", "VBC,PIPI"},
    {"O07", "O11", "QUnid,VUnid"},
    {"O08", "O08", "CST"},
    {"P01", "P", "VBC,VDespAdu,VII,VIOF"},
    {"Q01", "Q", ""},
    {"Q02", "Q02", "CST,VBC,PPIS,VPIS"},
    {"Q03", "Q03", "CST,QBCProd,VAliqProd,VPIS"},
    {"Q04", "Q04", "CST"},
    {"Q05", "Q05", "CST,VPIS"},
    {"Q05", "Q07", "VBC,PPIS"},
    {"Q05", "Q10", "QBCProd,VAliqProd"},
    {"R01", "R", "VPIS"},
    {"R01", "R02", "VBC,PPIS"},
    {"R01", "R04", "QBCProd,VAliqProd"},
    {"S01", "S", ""},
    {"S02", "S02", "CST,VBC,PCOFINS,VCOFINS"},
    {"S03", "S03", "CST,QBCProd,VAliqProd,VCOFINS"},
    {"S04", "S04", "CST"},
    {"S05", "S05", "CST,VCOFINS"},
    {"S05", "S07", "VBC,PCOFINS"},
    {"S05", "S09", "QBCProd,VAliqProd"},
    {"T01", "T", "VCOFINS"},
    {"T01", "T02", "VBC,PCOFINS"},
    {"T01", "T04", "QBCProd,VAliqProd"},
    {"U01", "U", "VBC,VAliq,VISSQN,CMunFG,CListServ,CSitTrib"},
    {"W01", "W", ""},
    {"W02", "W02", "VBC,VICMS,VBCST,VST,VProd,VFrete,VSeg,VDesc,VII,VIPI,VPIS,VCOFINS,VOutro,VNF,VTotTrib"},
    {"W17", "W17", "VServ,VBC,VISS,VPIS,VCOFINS"},
    {"W23", "W23", "VRetPIS,VRetCOFINS,VRetCSLL,VBCIRRF,VIRRF,VBCRetPrev,VRetPrev"},
    {"X01", "X", "ModFrete"},
    {"X03", "X03", "XNome,IE,XEnder,UF,XMun"},
    {"X03", "X04", "CNPJ"},
    {"X03", "X05", "CPF"},
    {"X11", "X11", "VServ,VBCRet,PICMSRet,VICMSRet,CFOP,CMunFG"},
    {"X18", "X18", "Placa,UF,RNTC"},
    {"X22", "X22", "Placa,UF,RNTC"},
    {"X26", "X26", "QVol,Esp,Marca,NVol,PesoL,PesoB"},
    {"X33", "X33", "NLacre"},
    {"Y01", "Y", ""},
    {"Y02", "Y02", "NFat,VOrig,VDesc,VLiq"},
    {"Y07", "Y07", "NDup,DVenc,VDup"},
    {"Z01", "Z", "InfAdFisco,InfCpl"},
    {"Z04", "Z04", "XCampo,XTexto"},
    {"Z07", "Z07", "XCampo,XTexto"},
    {"Z10", "Z10", "NProc,IndProc"},
    {"ZA01", "ZA", "UFEmbarq,XLocEmbarq"},
    {"ZB01", "ZB", "XNEmp,XPed,XCont"},
};

// What turns the 2.00 list into that of 1.10; it only changes and removes records. In 1.10 the
// CNPJ is the first field of F and G themselves, so F02, F02a, G02 and G02a have to go. Had F02
// stayed, the generator would write the same CNPJ twice, because a field fills its place in every
// record added by the group's opening.
const MudancaTXT kMudancas110[] = {
    {MudancaTXT::Alterado, "B",
     "cUF,cNF,NatOp,indPag,mod,serie,nNF,dEmi,dSaiEnt,tpNF,cMunFG,TpImp,TpEmis,CDV,TpAmb,FinNFe,ProcEmi,VerProc"},
    {MudancaTXT::Ausente, "B20a", ""},
    {MudancaTXT::Ausente, "B20d", ""},
    {MudancaTXT::Ausente, "B20e", ""},
    {MudancaTXT::Ausente, "B20i", ""},
    {MudancaTXT::Ausente, "B20j", ""},
    {MudancaTXT::Alterado, "C", "XNome,XFant,IE,IEST,IM,CNAE"},
    {MudancaTXT::Alterado, "E", "XNome,IE,ISUF"},
    {MudancaTXT::Alterado, "F", "CNPJ,XLgr,Nro,XCpl,XBairro,CMun,XMun,UF"},
    {MudancaTXT::Ausente, "F02", ""},
    {MudancaTXT::Ausente, "F02a", ""},
    {MudancaTXT::Alterado, "G", "CNPJ,XLgr,Nro,XCpl,XBairro,CMun,XMun,UF"},
    {MudancaTXT::Ausente, "G02", ""},
    {MudancaTXT::Ausente, "G02a", ""},
    {MudancaTXT::Alterado, "I",
     "CProd,CEAN,XProd,NCM,EXTIPI,Genero,CFOP,UCom,QCom,VUnCom,VProd,CEANTrib,UTrib,QTrib,VUnTrib,VFrete,VSeg,VDesc"},
    {MudancaTXT::Alterado, "J",
     "TpOp,Chassi,CCor,XCor,Pot,CM3,PesoL,PesoB,NSerie,TpComb,NMotor,CMKG,Dist,RENAVAM,AnoMod,AnoFab,TpPint,TpVeic,"
     "EspVeic,VIN,CondVeic,CMod"},
    {MudancaTXT::Alterado, "L01", "CProdANP,CODIF,QTemp"},
    {MudancaTXT::Alterado, "N08", "Orig,CST,VBCST,VICMSST"},
    {MudancaTXT::Alterado, "N10",
     "Orig,CST,ModBC,VBC,PRedBC,PICMS,VICMS,ModBCST,PMVAST,PRedBCST,VBCST,PICMSST,VICMSST"},
    {MudancaTXT::Ausente, "N10a", ""},
    {MudancaTXT::Ausente, "N10b", ""},
    {MudancaTXT::Ausente, "N10c", ""},
    {MudancaTXT::Ausente, "N10d", ""},
    {MudancaTXT::Ausente, "N10e", ""},
    {MudancaTXT::Ausente, "N10f", ""},
    {MudancaTXT::Ausente, "N10g", ""},
    {MudancaTXT::Ausente, "N10h", ""},
    {MudancaTXT::Alterado, "U", "VBC,VAliq,VISSQN,CMunFG,CListServ"},
    {MudancaTXT::Ausente, "Z07", ""},
};

// Copies a table into a list that can be edited, leaving the constant table as it is for the next
// call. The size is deduced from the array, so adding a row needs no count to be updated. The
// views in the copied rows point at string literals and stay valid after the copy.
template <size_t N>
std::vector<RegistroTXT> listaTXT(const RegistroTXT (&base)[N]) {
  return std::vector<RegistroTXT>(base, base + N);
}

// The list a version is built on, with that version's changes applied.
template <size_t N, size_t M>
std::vector<RegistroTXT> comMudancas(const RegistroTXT (&base)[N], const MudancaTXT (&mudancas)[M]) {
  std::vector<RegistroTXT> r = listaTXT(base);
  // Searches by record id and not by group id, since group ids repeat. The search runs anew for
  // every change because an insertion or removal in the vector invalidates positions found
  // earlier.
  auto achar = [&r](std::string_view registro) {
    return std::find_if(r.begin(), r.end(), [registro](const RegistroTXT& l) { return l.registro == registro; });
  };
  // Each change sees the result of those before it. The record it names must be in the list at
  // that moment, as the position found is used directly; when a record is renamed or removed in a
  // base table, its entries in the change table must follow.
  for (const MudancaTXT& m : mudancas) {
    switch (m.tipo) {
      case MudancaTXT::Alterado: {
        auto alvo = achar(m.registro);
        alvo->campos = m.campos;
        // An empty group id means that the record keeps its own. Of the 3.10 changes only YA gives
        // one, moving from YA01a to YA01.
        if (!m.tag.empty()) alvo->tag = m.tag;
        break;
      }
      case MudancaTXT::Ausente: r.erase(achar(m.registro)); break;
      // Inserting one position past the record found places the new one directly behind it; this
      // also works when that record is the last in the list.
      case MudancaTXT::InseridoApos: r.insert(achar(m.apos) + 1, RegistroTXT{m.tag, m.registro, m.campos}); break;
    }
  }
  return r;
}

// The tag, the blanks and the record id take 11 characters; the header and
// "E03a" are spaced their own way. The blanks carry no meaning.
std::string linhaTXT(const RegistroTXT& r, const std::string& versao) {
  // The brackets belong to the searched text: they keep the group id N10 from also matching the
  // records of N10a.
  const std::string tag = "<" + std::string(r.tag) + ">";
  // One blank is the minimum, and it stands whenever the ids already fill the width. The test
  // against 11 also keeps the unsigned subtraction from wrapping round. For group B01 and record B
  // the tag takes 5 characters and the id 1, which leaves 5 blanks; for N10a and N10a it is 6 and
  // 4, which leaves 1. E03a would get 2 by this rule but has 1.
  size_t brancos = 1;
  if (r.registro == kCabecalho)
    brancos = 7;
  else if (r.registro != "E03a" && tag.size() + r.registro.size() < 11)
    brancos = 11 - tag.size() - r.registro.size();
  std::string t = tag + std::string(brancos, ' ') + std::string(r.registro);
  // The header has no field marks, so the generator never counts it as an unfilled record.
  if (r.registro == kCabecalho) return t + "|1";
  // Upper-casing the finished line turns the placeholder into "^ID^", the exact text that
  // gtAjustarRegistros replaces with the document's ID. For 4.00 the record reads A|4.00|^ID^
  // after its tag and blanks.
  if (r.registro == kRegistroA) return t + "|" + versao + "|^id^";
  // Each name becomes a separator, the name and the mark; K in 4.00 ends as |CPRODANVISA¨|VPMC¨
  // once upper-cased. The generator looks for exactly that sequence, so the mark must be the same
  // as its kMarcaCampo. Empty names are skipped so that a record without fields ends at its id: a
  // stray mark would make it count as unfilled, and it would be dropped from the output.
  for (const std::string& campo : split(r.campos, ','))
    if (!campo.empty()) t += "|" + campo + "¨";
  return t;
}

}  // namespace

// The version must match one of the four texts exactly; "4.0" or an empty one gives an empty
// template. Loading that leaves the generator without layout lines, and its TXT methods then
// return without adding or filling records.
std::string MontarLayoutTXTNFe(const std::string& Versao) {
  std::vector<RegistroTXT> registros;
  if (Versao == "1.10")
    registros = comMudancas(kLayout200, kMudancas110);
  else if (Versao == "2.00")
    registros = listaTXT(kLayout200);
  else if (Versao == "3.10")
    registros = comMudancas(kLayout400, kMudancas310);
  else if (Versao == "4.00")
    registros = listaTXT(kLayout400);
  // Upper-casing covers the whole line, the ids included, because the generator upper-cases the
  // group id and the field name before it searches. When the template is split again, the line
  // feed ends the record and the carriage return after it yields an empty line. Such lines hold
  // neither a tag nor a mark, so they never become records.
  std::string texto;
  // Line feed before carriage return, as the files of this layout have always had.
  for (const RegistroTXT& r : registros) texto += asciiUpper(linhaTXT(r, Versao) + "\n\r");
  return texto;
}

}  // namespace talvora::fiscal
