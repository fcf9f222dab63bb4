// The simplified DANFE of an NF-e: one narrow column of 90 x 180 mm for small
// printers, with the key's bar code, issuer, emission data, recipient, the
// item list and the totals.
#pragma once

#include <string>

#include "fiscal/issue/layouts/frl_danfe_rl.h"

namespace talvora::fiscal {

class TfrlDANFeRLSimplificado : public TfrlDANFeRL {
 public:
  std::string ClassName() const override { return "TfrlDANFeRLSimplificado"; }
  std::unique_ptr<TfrlDANFeRL> NovoFormulario() const override { return std::make_unique<TfrlDANFeRLSimplificado>(); }

  // Sets the protocol text the key band prints instead of the document's own.
  void ProtocoloNFE(const std::string& sProtocolo) { P.AProtocoloNFe = sProtocolo; }
  // The description of item i with its additional information after two CRs.
  std::string DescricaoComInfAd(int i) const;

 protected:
  void MontarRelatorio() override;

 private:
  void MontarChave(double W);
  void MontarEmitente(double W);
  void MontarDadosGerais(double W);
  void MontarDestinatario(double W);
  void MontarItens(double W);
  void MontarTotais(double W);

  int FNumItem = 0;
};

}  // namespace talvora::fiscal
