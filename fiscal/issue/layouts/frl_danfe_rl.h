// The base of the NF-e DANFE report forms: the two entry points that print a
// document (alone or gathered into one job with others) or write its PDF, the
// settings every layout reads, and the texts the layouts share (wrapping of
// the additional information, discount, document captions).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fiscal/document/conversao.h"
#include "platform/report/report_model.h"

namespace talvora::fiscal {

class TNFe;
class TOrvaNFeDANFeRL;

enum TNomeFonte : int { nfTimesNewRoman, nfCourierNew, nfArial };

enum TDetVeiculo : int {
  dv_tpOp,
  dv_chassi,
  dv_cCor,
  dv_xCor,
  dv_pot,
  dv_cilin,
  dv_pesoL,
  dv_pesoB,
  dv_nSerie,
  dv_tpComb,
  dv_nMotor,
  dv_CMT,
  dv_dist,
  dv_anoMod,
  dv_anoFab,
  dv_tpPint,
  dv_tpVeic,
  dv_espVeic,
  dv_VIN,
  dv_condVeic,
  dv_cMod,
  dv_cCorDENATRAN,
  dv_lota,
  dv_tpRest
};
enum TDetMedicamento : int { dm_nLote, dm_qLote, dm_dFab, dm_dVal, dm_vPMC };
enum TDetArmamento : int { da_tpArma, da_nSerie, da_nCano, da_descr };
enum TDetCombustivel : int { dc_cProdANP, dc_CODIF, dc_qTemp, dc_UFCons, dc_CIDE, dc_qBCProd, dc_vAliqProd, dc_vCIDE };
using TDetVeiculos = std::set<TDetVeiculo>;
using TDetMedicamentos = std::set<TDetMedicamento>;
using TDetArmamentos = std::set<TDetArmamento>;
using TDetCombustiveis = std::set<TDetCombustivel>;

// What the printer hands a layout for one document, under the names the
// layouts know them by. Defaults are the printer's own.
struct TDANFeRLParametros {
  std::string ALogo;
  std::string AMarcaDagua;
  int ALarguraCodProd = 54;
  std::string AEmail;
  bool AResumoCanhoto = false;
  std::string AFax;
  int ANumCopias = 1;
  std::string ASistema;
  std::string ASite;
  std::string AUsuario;
  TPosRecibo APosCanhoto = prCabecalho;
  bool AFormularioContinuo = false;
  bool AExpandirLogoMarca = false;
  bool AMostrarPreview = true;
  bool AMostrarStatus = true;
  TNomeFonte ANomeFonte = nfTimesNewRoman;
  bool ANegrito = false;
  double AMargemSuperior = 0.7, AMargemInferior = 0.7, AMargemEsquerda = 0.7, AMargemDireita = 0.7;
  int ACasasDecimaisqCom = 4;
  int ACasasDecimaisvUncCom = 4;
  int AProdutosPorPagina = 0;
  std::string AImpressora;
  int ATamanhoFonte_RazaoSocial = 8;
  bool AExibirEAN = false;
  std::string AProtocoloNFe;
  std::string AResumoCanhoto_Texto;
  bool ANFECancelada = false;
  bool AImprimirDetalhamentoEspecifico = true;
  bool AImprimirDescPorc = false;
  bool AImprimeNomeFantasia = false;
  bool AImprimirTotalLiquido = true;
  TDetVeiculos ADetVeiculos{dv_chassi, dv_xCor, dv_nSerie, dv_tpComb, dv_nMotor, dv_anoMod, dv_anoFab};
  TDetMedicamentos ADetMedicamentos{dm_nLote, dm_qLote, dm_dFab, dm_dVal, dm_vPMC};
  TDetArmamentos ADetArmamentos{da_tpArma, da_nSerie, da_nCano, da_descr};
  TDetCombustiveis ADetCombustiveis{dc_cProdANP, dc_CODIF,   dc_qTemp,     dc_UFCons,
                                    dc_CIDE,     dc_qBCProd, dc_vAliqProd, dc_vCIDE};
  bool AdQuebraLinhaEmDetalhamentoEspecifico = true;
  int AdCasasDecimaisFormato = 0;
  std::string AdCasasDecimais_Mask_qCom = ",0.00";
  std::string AdCasasDecimais_Mask_vUnCom = ",0.00";
  bool AdExibeCampoFatura = false;
  bool AMostraDadosISSQN = false;
  int AAltLinhaComun = 30;
  int AEspacoEntreProdutos = 7;
  bool AAlternaCoresProdutos = false;
  uint32_t ACorDestaqueProdutos = 0xFFFFFF;
  bool AImprimirDadosDocReferenciados = true;
  int ATamanhoLogoHeight = 0, ATamanhoLogoWidth = 0, ARecuoEndereco = 0, ARecuoEmpresa = 0;
  bool ALogoemCima = false;
  int ATamanhoFonteEndereco = 0;
  int ARecuoLogo = 0;
};

class TfrlDANFeRL;
// The forms one print run gathers, printed as one job at its last document.
using TListaDANFe = std::vector<std::unique_ptr<TfrlDANFeRL>>;

class TfrlDANFeRL {
 public:
  TfrlDANFeRL();
  virtual ~TfrlDANFeRL();
  virtual std::string ClassName() const = 0;
  // A fresh form of the same class: the entry points run on it, so the
  // instance they are called on only picks the layout.
  virtual std::unique_ptr<TfrlDANFeRL> NovoFormulario() const = 0;

  // Prints or previews the document, or collects it in AArray for the job that
  // the call flagged AUltimaNFE prints; that call frees every form of the list.
  void Imprimir(const TOrvaNFeDANFeRL* AOwner, const TNFe& ANFe, const TDANFeRLParametros& AParametros, bool AUltimaNFE,
                TListaDANFe& AArray) const;
  // Writes the document to the PDF file AFile (a bare name lands in the
  // program's folder).
  void SavePDF(const TOrvaNFeDANFeRL* AOwner, const TNFe& ANFe, const TDANFeRLParametros& AParametros,
               const std::string& AFile) const;

  // 1-based position of the last Busca in Text; 0 when absent.
  static int BuscaDireita(const std::string& Busca, const std::string& Text);
  // Appends the text to the memo's lines, wrapped at iLimCaracteres characters;
  // a ";" ends a line. Every character is used, however many lines it takes.
  static void InsereLinhas(const std::string& sTexto, int iLimCaracteres, std::vector<std::string>& rMemo);
  std::string QuebraLinha() const;
  double ManterDesPro(double dvDesc, double dvProd) const;
  static std::string TrataDocumento(const std::string& sCNPJCPF);
  std::string ManterInfAdFisco() const;
  std::string ManterInfCompl() const;
  std::string ManterObsFisco() const;
  std::string ManterInfContr() const;
  std::string ManterProcreferenciado() const;

  // The report as the last preparation left it (tests and the fuzz target read it).
  const report::Report& Relatorio() const { return RLNFe; }
  const report::DataSets& Dados() const { return FDados; }
  // Prepares the form for a document without printing it.
  void Preparar(const TOrvaNFeDANFeRL* AOwner, const TNFe& ANFe, const TDANFeRLParametros& AParametros, bool APDF);

 protected:
  // The layout's report start: builds RLNFe and its data from the document and the settings.
  virtual void MontarRelatorio() = 0;
  // The printer whose text routines the layout uses; a default one when none owns the form.
  const TOrvaNFeDANFeRL& Componente() const;

  report::Report RLNFe;
  report::DataSets FDados;
  const TNFe* FNFe = nullptr;
  const TOrvaNFeDANFeRL* FOwner = nullptr;
  TDANFeRLParametros P;

  int iLimiteLinhas = 10;
  int iLimiteCaracteresLinha = 81;
  int iLimiteCaracteresContinuacao = 129;
  int iLinhasUtilizadas = 0;
  int q = 0;
  int iQuantItens = 0;
  // Pixels taken off the width of left-aligned data fields: 10 when writing a PDF.
  int vAuxDiferencaPDF = 0;

 private:
  std::unique_ptr<TOrvaNFeDANFeRL> FPadrao;
};

}  // namespace talvora::fiscal
