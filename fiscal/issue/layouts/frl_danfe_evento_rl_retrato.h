// The one-page A4 print of an NF-e event (cancellation, correction letter,
// recipient's manifestation, EPEC) with the authority's answer, and the
// document's issuer and recipient when the document is at hand.
#pragma once

#include <string>

#include "fiscal/issue/layouts/orva_nfe_danfe_rl.h"
#include "platform/report/report_model.h"

namespace talvora::fiscal {

class TfrlDANFeEventoRLRetrato : public TfrlDANFeEventoRL {
 public:
  void Imprimir(const TOrvaNFeDANFeRL& AOwner, const TInfEventoCollectionItem& AEvento, const TNFe* ANFe) override;
  void SavePDF(const TOrvaNFeDANFeRL& AOwner, const TInfEventoCollectionItem& AEvento, const TNFe* ANFe,
               const std::string& AFile) override;

  // The page as it prints, with the printer's options (tests read its boxes).
  static report::Report RLEvento(const TOrvaNFeDANFeRL& AOwner, const TInfEventoCollectionItem& AEvento,
                                 const TNFe* ANFe);
};

}  // namespace talvora::fiscal
