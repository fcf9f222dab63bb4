// The portrait DANFE of an NF-e on A4: receipt stub, issuer and key header on
// every page, recipient, instalments, taxes and carrier on the first, the item
// rows, the continuation of the additional information after the last item
// and the additional-data footer on the first page.
#pragma once

#include <string>
#include <vector>

#include "fiscal/issue/layouts/frl_danfe_rl.h"

namespace talvora::fiscal {

class TfrlDANFeRLRetrato : public TfrlDANFeRL {
 public:
  TfrlDANFeRLRetrato();
  std::string ClassName() const override { return "TfrlDANFeRLRetrato"; }
  std::unique_ptr<TfrlDANFeRL> NovoFormulario() const override { return std::make_unique<TfrlDANFeRLRetrato>(); }

  // The texts of item i, as its row prints them.
  std::string DescricaoDoItem(int i) const;
  std::string InfAdProdDoItem(int i) const;
  std::string SituacaoTributariaDoItem(int i) const;
  // The additional information wrapped into lines, before the split into the boxes.
  std::vector<std::string> LinhasDadosAdicionais() const;
  // What the first page's box and the continuation box print.
  const std::vector<std::string>& DadosAdicionais() const { return FDadosAdicionais; }
  const std::vector<std::string>& ContinuacaoDadosAdicionais() const { return FContinuacao; }

 protected:
  void MontarRelatorio() override;

 private:
  struct Celulas;
  report::Font Fonte(int ATag) const;
  double AlturaDado() const;
  void MontarCanhoto(std::vector<report::Band>& AOnde, bool ARodape);
  void MontarEmitente();
  void MontarDestinatario();
  void MontarLocal(bool AEntrega);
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
  std::string TextoVeiculo(int i) const;
  std::string TextoMedicamento(int i) const;
  std::string TextoRastro(int i) const;
  std::string TextoArma(int i) const;
  std::string TextoCombustivel(int i) const;

  int FNumItem = 0;
  std::string FRecebemoDe;
  std::string sQuebraLinha;
  std::vector<std::string> FDadosAdicionais;
  std::vector<std::string> FContinuacao;
  std::vector<report::Band> FAvisos;
};

}  // namespace talvora::fiscal
