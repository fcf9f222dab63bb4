// The NF-e (model 55) printer: picks the layout by TipoDANFE from its table,
// hands the layout its options, runs a print of one document or of the linked
// component's whole list as one job, and names the PDF files of DANFEs,
// events and voidings.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "fiscal/issue/layouts/frl_danfe_rl.h"
#include "fiscal/services/orva_nfe_danfe.h"
#include "platform/report/report_output.h"

namespace talvora::report {
class PreviewDialog;
}

namespace talvora::fiscal {

struct TInfEventoCollectionItem;

// The font of the layouts.
class TFonte {
 public:
  TNomeFonte Nome = nfTimesNewRoman;
  bool Negrito = false;
  int TamanhoFonte_RazaoSocial = 8;
};

// The event print: one event, with the document of its key when the list has it.
class TfrlDANFeEventoRL {
 public:
  virtual ~TfrlDANFeEventoRL() = default;
  virtual void Imprimir(const TOrvaNFeDANFeRL& AOwner, const TInfEventoCollectionItem& AEvento, const TNFe* ANFe) = 0;
  virtual void SavePDF(const TOrvaNFeDANFeRL& AOwner, const TInfEventoCollectionItem& AEvento, const TNFe* ANFe,
                       const std::string& AFile) = 0;
};

// The number-range voiding print of the component's voiding request.
class TfrmNFeDAInutRL {
 public:
  virtual ~TfrmNFeDAInutRL() = default;
  virtual void Imprimir(const TOrvaNFeDANFeRL& AOwner, TOrvaNFe& AOrvaNFe) = 0;
  virtual void SavePDF(const TOrvaNFeDANFeRL& AOwner, TOrvaNFe& AOrvaNFe, const std::string& AFile) = 0;
};

class TOrvaNFeDANFeRL : public TOrvaNFeDANFEClass {
 public:
  TOrvaNFeDANFeRL();
  std::string ClassName() const override { return "TOrvaNFeDANFeRL"; }

  void ImprimirDANFE(const TNFe* NFE = nullptr) override;
  void ImprimirDANFECancelado(const TNFe* NFE = nullptr) override;
  void ImprimirDANFEPDF(const TNFe* NFE = nullptr) override;
  void ImprimirEVENTO(const TNFe* NFE = nullptr) override;
  void ImprimirEVENTOPDF(const TNFe* NFE = nullptr) override;
  void ImprimirINUTILIZACAO(const TNFe* NFe = nullptr) override;
  void ImprimirINUTILIZACAOPDF(const TNFe* NFe = nullptr) override;

  virtual void SetExibirEAN(bool Value);
  virtual void SetTipoDANFE(TfscTipoImpressao Value);
  bool ExibirEAN() const { return FExibirEAN; }

  std::string MarcadAgua;
  int LarguraCodProd = 54;
  TFonte& Fonte() { return FFonte; }
  const TFonte& Fonte() const { return FFonte; }
  TDetVeiculos DetVeiculos{dv_chassi, dv_xCor, dv_nSerie, dv_tpComb, dv_nMotor, dv_anoMod, dv_anoFab};
  TDetMedicamentos DetMedicamentos{dm_nLote, dm_qLote, dm_dFab, dm_dVal, dm_vPMC};
  TDetArmamentos DetArmamentos{da_tpArma, da_nSerie, da_nCano, da_descr};
  TDetCombustiveis DetCombustiveis{dc_cProdANP, dc_CODIF,   dc_qTemp,     dc_UFCons,
                                   dc_CIDE,     dc_qBCProd, dc_vAliqProd, dc_vCIDE};
  bool QuebraLinhaEmDetalhamentoEspecifico = true;
  bool ExibeCampoFatura = false;
  bool MostraDadosISSQN = false;
  int AltLinhaComun = 30;
  int EspacoEntreProdutos = 7;
  bool AlternaCoresProdutos = false;
  uint32_t CorDestaqueProdutos = 0xFFFFFF;
  TImprimirUnidQtdeValor ImprimirUnQtVlComercial = iuComercial;
  bool ExibirBandInforAdicProduto = false;
  bool ImprimirDadosDocReferenciados = true;

  // The spooler printed and previewed DANFEs go to; the machine's by default.
  std::shared_ptr<report::PrintSpooler> Spooler;
  // The print dialog, asked for a queue when neither the preview nor a printer
  // name is set; false cancels the print. Without one the default printer prints.
  std::function<bool(std::string& fila)> DialogoImpressao;
  // Runs while the preview is up (tests look at it and close it).
  std::function<void(report::PreviewDialog&)> AoMostrarPreview;

  // The layouts by TipoDANFE. Values without a layout of their own take the
  // portrait. Registering an empty factory puts the program's own layout back.
  using FabricaDANFe = std::function<std::unique_ptr<TfrlDANFeRL>()>;
  using FabricaEvento = std::function<std::unique_ptr<TfrlDANFeEventoRL>()>;
  using FabricaInutilizacao = std::function<std::unique_ptr<TfrmNFeDAInutRL>()>;
  static void RegistrarLayout(TfscTipoImpressao ATipo, FabricaDANFe AFabrica);
  static void RegistrarLayoutEvento(FabricaEvento AFabrica);
  static void RegistrarLayoutInutilizacao(FabricaInutilizacao AFabrica);

  // Every option as a layout receives it.
  TDANFeRLParametros Parametros() const;

 private:
  std::unique_ptr<TfrlDANFeRL> CriarLayout() const;
  void ImprimirRun(const TNFe* NFE);
  std::string NomePDFDaNFe(const TNFe& ANFe) const;

  bool FExibirEAN = false;
  TFonte FFonte;
};

// A new NF-e printer, set as the fiscal set-up wants it: portrait, PDFs in the
// given folder. The printer factory of the fiscal integration calls this.
std::unique_ptr<TOrvaNFeDANFeRL> CriarImpressoraDANFe(const std::string& APathPDF);

}  // namespace talvora::fiscal
