/*
 * Gives the receipt printers their shared behaviour: the link to the fiscal component, the choice
 * of PDF folder, print operations that raise until a derived printer overrides them, and the texts
 * layouts print for items and referenced documents. The link is a pair of raw pointers, one on
 * each side, so linking, relinking and destruction must keep both in step. The folder depends on
 * that link, since it can be built from the component's first document and file settings. The text
 * helpers are const and work from their arguments, the decimal settings and the printing options.
 */
#include "fiscal/services/orva_nfe_danfe.h"

#include <cmath>
#include <filesystem>

#include "fiscal/common/chave_acesso.h"
#include "fiscal/common/dfe_exception.h"
#include "fiscal/document/formatacao.h"
#include "fiscal/document/nfe.h"
#include "fiscal/services/configuracoes.h"
#include "fiscal/services/notas_fiscais.h"
#include "fiscal/services/orva_nfe.h"
#include "platform/executable_path.h"
#include "platform/number_format.h"
#include "platform/text.h"

namespace talvora::fiscal {

// Clears the component's pointer only while it still names this printer, so a printer linked there
// since is left alone.
TOrvaNFeDANFEClass::~TOrvaNFeDANFEClass() {
  if (FOrvaNFe && FOrvaNFe->FDANFE == this) FOrvaNFe->FDANFE = nullptr;
}

void TOrvaNFeDANFEClass::SetOrvaNFe(TOrvaDFe* AValue) {
  if (AValue == FOrvaNFe) return;
  // The type is checked before any field changes, which is why a refused component leaves the old
  // link whole. Null passes the check and simply unlinks.
  auto* novo = dynamic_cast<TOrvaNFe*>(AValue);
  if (AValue && !novo) throw EOrvaNFeException("OrvaDANFE.NFE deve ser do tipo TOrvaNFe");
  TOrvaNFe* antigo = FOrvaNFe;
  // Must be set before the SetDANFE calls below: if they come back here with the same component,
  // the first test returns at once instead of recursing.
  FOrvaNFe = novo;
  if (antigo && antigo->DANFE() == this) antigo->SetDANFE(nullptr);
  if (novo) novo->SetDANFE(this);
}

std::string TOrvaNFeDANFEClass::PathPDF() const {
  std::string pasta = trim(FPathPDF);
  constexpr char sep = std::filesystem::path::preferred_separator;
  if (pasta.empty()) pasta = (executableDir() / "pdf").string();
  // With an empty list or no linked component, the plain folder is used. Otherwise the first
  // document alone decides the subfolder for the whole list.
  if (UsarSeparadorPathPDF && FOrvaNFe && FOrvaNFe->NotasFiscais().Count() > 0) {
    // Receipts go where the settings file the documents: by date, model and issuer.
    const TNFe& nfe = FOrvaNFe->NotasFiscais().Items(0).NFe();
    TArquivosConfNFe& arquivos = FOrvaNFe->Configuracoes().Arquivos();
    const TDateTime data = arquivos.EmissaoPathNFe ? nfe.Ide.dEmi : Now();
    std::string literal;
    if (arquivos.AdicionarLiteral) {
      // Any model other than 55, 65 or 0 leaves the literal empty.
      if (nfe.Ide.modelo == 55)
        literal = "NFe";
      else if (nfe.Ide.modelo == 65)
        literal = "NFCe";
      else if (nfe.Ide.modelo == 0)
        literal = FOrvaNFe->GetNomeModeloDFe();
    }
    pasta = arquivos.GetPath(pasta, literal, nfe.Emit.CNPJCPF, data, literal);
  }
  if (pasta.back() != sep) pasta += sep;
  return pasta;
}

void TOrvaNFeDANFEClass::SetPathPDF(const std::string& AValue) { FPathPDF = trim(AValue); }

// ClassName is virtual, so the message names the derived printer that lacks the operation.
void TOrvaNFeDANFEClass::naoImplementado(const std::string& operacao) const {
  throw EOrvaNFeException(operacao + " não implementado em: " + ClassName());
}

void TOrvaNFeDANFEClass::ImprimirDANFE(const TNFe*) { naoImplementado("Imprimir"); }
void TOrvaNFeDANFEClass::ImprimirDANFECancelado(const TNFe*) { naoImplementado("ImprimirCancelado"); }
void TOrvaNFeDANFEClass::ImprimirDANFEResumido(const TNFe*) { naoImplementado("ImprimirResumido"); }
void TOrvaNFeDANFEClass::ImprimirDANFEPDF(const TNFe*) { naoImplementado("ImprimirDANFEPDF"); }
void TOrvaNFeDANFEClass::ImprimirDANFEResumidoPDF(const TNFe*) { naoImplementado("ImprimirDANFEResumidoPDF"); }
void TOrvaNFeDANFEClass::ImprimirEVENTO(const TNFe*) { naoImplementado("ImprimirEVENTO"); }
void TOrvaNFeDANFEClass::ImprimirEVENTOPDF(const TNFe*) { naoImplementado("ImprimirEVENTOPDF"); }
void TOrvaNFeDANFEClass::ImprimirINUTILIZACAO(const TNFe*) { naoImplementado("ImprimirINUTILIZACAO"); }
void TOrvaNFeDANFEClass::ImprimirINUTILIZACAOPDF(const TNFe*) { naoImplementado("ImprimirINUTILIZACAOPDF"); }

std::string TOrvaNFeDANFEClass::FormatQuantidade(double dValor, bool dForcarDecimais) const {
  const double fracao = dValor - std::trunc(dValor);
  // With dForcarDecimais false, 2.5 still gets the configured decimals, while 2.0 goes through the
  // plain conversion below.
  if (fracao > 0 || dForcarDecimais) {
    if (FCasasDecimais.Formato == tdetMascara) return FormatarComVirgula(dValor, FCasasDecimais._Mask_qCom);
    return FormatarComVirgula(dValor, MascaraDeCasasDecimais(FCasasDecimais._qCom()));
  }
  return FloatToStr(dValor);
}

std::string TOrvaNFeDANFEClass::FormatValorUnitario(double dValor) const {
  if (FCasasDecimais.Formato == tdetMascara) return FormatarComVirgula(dValor, FCasasDecimais._Mask_vUnCom);
  return FormatarComVirgula(dValor, MascaraDeCasasDecimais(FCasasDecimais._vUnCom()));
}

std::string TOrvaNFeDANFEClass::ManterCodigo(const std::string& scEAN, const std::string& scProd) const {
  // "SEM GTIN" is what an NF-e carries for an item without a barcode, so it falls back to the
  // product code, whatever its letter case or outer blanks.
  if (UsaCodigoEanImpressao && !scEAN.empty() && asciiUpper(trim(scEAN)) != "SEM GTIN") return trim(scEAN);
  return trim(scProd);
}

std::string TOrvaNFeDANFEClass::ManterNomeImpresso(const std::string& sXNome, const std::string& sXFant) const {
  return ImprimeNomeFantasia && !sXFant.empty() ? sXFant : sXNome;
}

std::string TOrvaNFeDANFEClass::ManterQuantidades(double dQCom, double dQTrib) const {
  std::string r = FormatQuantidade(dQCom);
  // The taxable quantity takes a second line in the same cell, and zero means none. ManterUnidades
  // and ManterValoresUnitarios break lines the same way, but each tests its own argument, so the
  // columns match only when the caller supplies all three second values.
  if (dQTrib > 0) r += "\r\n" + FormatQuantidade(dQTrib);
  return r;
}

std::string TOrvaNFeDANFEClass::ManterUnidades(const std::string& sUCom, const std::string& sUTrib) const {
  std::string r = trim(sUCom);
  if (!trim(sUTrib).empty()) r += "\r\n" + trim(sUTrib);
  return r;
}

std::string TOrvaNFeDANFEClass::ManterValoresUnitarios(double dVCom, double dVTrib) const {
  std::string r = FormatValorUnitario(dVCom);
  if (dVTrib > 0) r += "\r\n" + FormatValorUnitario(dVTrib);
  return r;
}

namespace {

// A second reference of a kind already listed gets no second label.
void anexarReferencia(std::string& r, const std::string& rotulo, const std::string& valor) {
  // Two NF-e keys and then a CT-e give "NFe Ref.:(k1), (k2), CTe Ref.:(k3)". The search for the
  // label works because no label used here is contained in another.
  if (r.empty())
    r = rotulo + "(" + valor + ")";
  else if (r.find(rotulo) == std::string::npos)
    r += ", " + rotulo + "(" + valor + ")";
  else
    r += ", (" + valor + ")";
}

// The model is read from the access key itself, because refNFe can hold keys of several models;
// any model but 59 and 65 is labelled as NF-e.
std::string rotuloDaChave(const std::string& chave) {
  const std::string modelo = LerChaveAcesso(chave).modelo;
  if (modelo == "59") return "CFe-SAT Ref.:";
  if (modelo == "65") return "NFCe Ref.:";
  return "NFe Ref.:";
}

}  // namespace

std::string TOrvaNFeDANFEClass::ManterDocreferenciados(const TNFe& aNFE, bool bImprimirDadosDocReferenciados,
                                                       const std::string& sQuebraLinha) const {
  std::string r;
  // Returns an empty text without sQuebraLinha, so no blank line is printed when there is nothing
  // to list.
  if (!bImprimirDadosDocReferenciados || aNFE.Ide.NFref.Count() == 0) return r;
  {
    for (const TNFrefCollectionItem& ref : aNFE.Ide.NFref) {
      // These tests are independent, not alternatives: an item with several kinds filled in adds
      // one entry for each, in this order.
      if (!ref.refNFe.empty()) anexarReferencia(r, rotuloDaChave(ref.refNFe), FormatarChaveEmGrupos(ref.refNFe));
      if (!ref.refCTe.empty()) anexarReferencia(r, "CTe Ref.:", FormatarChaveEmGrupos(ref.refCTe));
      if (ref.RefECF.modelo != ECFModRefVazio)
        anexarReferencia(
            r, "ECF Ref.:",
            "modelo: " + ECFModRefToStr(ref.RefECF.modelo) + " ECF: " + ref.RefECF.nECF + " COO: " + ref.RefECF.nCOO);
      if (!ref.RefNF.CNPJ.empty())
        anexarReferencia(r, "NF Ref.:",
                         "série: " + std::to_string(ref.RefNF.serie) + " número: " + std::to_string(ref.RefNF.nNF) +
                             " emit: " + FormatarCNPJouCPF(ref.RefNF.CNPJ) +
                             " modelo: " + std::to_string(ref.RefNF.modelo));
      // A producer's note counts as present by its number, whereas the NF above is recognised by
      // its CNPJ.
      if (ref.RefNFP.nNF > 0)
        anexarReferencia(r, "NFP Ref.:",
                         "série: " + std::to_string(ref.RefNFP.serie) + " número: " + std::to_string(ref.RefNFP.nNF) +
                             " modelo: " + ref.RefNFP.modelo + " emit: " + FormatarCNPJouCPF(ref.RefNFP.CNPJCPF) +
                             " IE: " + ref.RefNFP.IE + " UF: " + CodigoUFToSiglaUF(ref.RefNFP.cUF));
    }
  }
  return r + sQuebraLinha;
}

}  // namespace talvora::fiscal
