// The landscape DANFE of an NF-e on A4: the receipt stub and the cut line as
// panels left of the bands on the first page, section titles turned upright
// beside their frames, the same content as the portrait with wider item
// columns (EAN, ICMS ST) and the delivery places in the additional data.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fiscal/issue/layouts/frl_danfe_rl.h"
#include "fiscal/issue/layouts/frl_danfe_rl_retrato.h"

namespace talvora::fiscal {

class TfrlDANFeRLPaisagem : public TfrlDANFeRL {
 public:
  TfrlDANFeRLPaisagem();
  std::string ClassName() const override { return "TfrlDANFeRLPaisagem"; }
  std::unique_ptr<TfrlDANFeRL> NovoFormulario() const override { return std::make_unique<TfrlDANFeRLPaisagem>(); }

  // The additional information wrapped into lines, before the split into the boxes.
  std::vector<std::string> LinhasDadosAdicionais() const;
  const std::vector<std::string>& DadosAdicionais() const { return FDadosAdicionais; }
  const std::vector<std::string>& ContinuacaoDadosAdicionais() const { return FContinuacao; }
  // The pick-up (false) or delivery (true) place as the additional data lists it.
  std::string TextoLocal(bool AEntrega) const;

 protected:
  void MontarRelatorio() override;

 private:
  struct Celulas;
  report::Font FonteDado() const;
  report::Font FonteRotulo() const;
  report::Font FonteLivre(double AAltura, bool ANegrito) const;
  const report::Box* DoRetrato(const std::string& ANome) const;
  const report::Band* BandaDoRetrato(const std::string& ANome) const;
  void MontarCanhoto();
  void MontarEmitente();
  void MontarDestinatario();
  void MontarFaturaReal();
  void MontarDuplicatas();
  void MontarImposto();
  void MontarTransportador();
  void MontarAvisos();
  void MontarItens();
  void MontarContinuacao();
  void MontarISSQN();
  void MontarDadosAdicionais();
  void DividirDadosAdicionais();

  // The item texts, status and protocol come from the portrait prepared for
  // the same document and settings: the two layouts print the same content.
  std::unique_ptr<TfrlDANFeRLRetrato> FRetrato;
  int fNumItem = 0;
  std::string fRecebemoDe;
  std::string sQuebraLinha;
  int fTamanhoBandInf = 0;
  std::vector<std::string> FDadosAdicionais;
  std::vector<std::string> FContinuacao;
};

}  // namespace talvora::fiscal
