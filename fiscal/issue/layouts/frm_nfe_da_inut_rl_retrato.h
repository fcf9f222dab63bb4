// The one-page A4 print of a number-range voiding of NF-e numbers with the
// authority's answer, from the voiding the fiscal component holds.
#pragma once

#include <string>

#include "fiscal/issue/layouts/orva_nfe_danfe_rl.h"
#include "platform/report/report_model.h"

namespace talvora::fiscal {

class TfrmNFeDAInutRLRetrato : public TfrmNFeDAInutRL {
 public:
  void Imprimir(const TOrvaNFeDANFeRL& AOwner, TOrvaNFe& AOrvaNFe) override;
  void SavePDF(const TOrvaNFeDANFeRL& AOwner, TOrvaNFe& AOrvaNFe, const std::string& AFile) override;

  // The page as it prints (tests read its boxes).
  static report::Report RLNFeInut(const TOrvaNFeDANFeRL& AOwner, TOrvaNFe& AOrvaNFe);
};

}  // namespace talvora::fiscal
