#include "fiscal/services/orva_nfe_danfe.h"

#include <filesystem>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/services/orva_nfe.h"
#include "platform/executable_path.h"
#include "platform/text.h"

namespace talvora::fiscal {

TOrvaNFeDANFEClass::~TOrvaNFeDANFEClass() {
  if (FOrvaNFe && FOrvaNFe->FDANFE == this) FOrvaNFe->FDANFE = nullptr;
}

void TOrvaNFeDANFEClass::SetOrvaNFe(TOrvaDFe* AValue) {
  if (AValue == FOrvaNFe) return;
  auto* novo = dynamic_cast<TOrvaNFe*>(AValue);
  if (AValue && !novo) throw EOrvaNFeException("OrvaDANFE.NFE deve ser do tipo TOrvaNFe");
  TOrvaNFe* antigo = FOrvaNFe;
  FOrvaNFe = novo;
  if (antigo && antigo->DANFE() == this) antigo->SetDANFE(nullptr);
  if (novo) novo->SetDANFE(this);
}

std::string TOrvaNFeDANFEClass::PathPDF() const {
  std::string pasta = trim(FPathPDF);
  constexpr char sep = std::filesystem::path::preferred_separator;
  if (pasta.empty()) pasta = (executableDir() / "pdf").string();
  if (pasta.back() != sep) pasta += sep;
  return pasta;
}

void TOrvaNFeDANFEClass::SetPathPDF(const std::string& AValue) { FPathPDF = trim(AValue); }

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

}  // namespace talvora::fiscal
