// The receipt printers' common base as the fiscal component sees it: the nine
// print operations it calls, the layout kind a new document takes, the PDF folder
// and the two-way link to the component. The NFC-e and NF-e printers derive from it.
#pragma once

#include <functional>
#include <string>

#include "fiscal/document/conversao.h"
#include "platform/currency.h"
#include "platform/imagem_monocromatica.h"

namespace talvora::fiscal {

class TNFe;
class TOrvaDFe;
class TOrvaNFe;

// How quantities and unit prices are printed. Out-of-range decimals fall back
// to 2, so a bad setting never prints a value with no or absurd decimals.
class TCasasDecimais {
 public:
  TDetFormato Formato = tdetInteger;
  std::string _Mask_qCom = ",0.00";
  std::string _Mask_vUnCom = ",0.00";

  int _qCom() const { return FqCom; }
  void Set_qCom(int AValue) { FqCom = AValue >= 0 && AValue <= 4 ? AValue : 2; }
  int _vUnCom() const { return FvUnCom; }
  void Set_vUnCom(int AValue) { FvUnCom = AValue >= 0 && AValue <= 10 ? AValue : 2; }

 private:
  int FqCom = 2;
  int FvUnCom = 2;
};

// A thermal printer the program drives itself: a receipt goes to it as the
// picture of its page, drawn `pontos` dots wide at `dpi`, and `imprimir`
// sends that picture as the job `documento`. Without `imprimir` the receipt
// goes to the spooler's queue.
struct TImpressoraTermica {
  int pontos = 576;
  int dpi = 203;
  std::function<void(const TImagemMonocromatica& pagina, const std::string& documento)> imprimir;
};

class TOrvaNFeDANFEClass {
 public:
  TOrvaNFeDANFEClass() = default;
  // Unlinks the component, so it never calls a printer that is gone.
  virtual ~TOrvaNFeDANFEClass();
  TOrvaNFeDANFEClass(const TOrvaNFeDANFEClass&) = delete;
  TOrvaNFeDANFEClass& operator=(const TOrvaNFeDANFEClass&) = delete;

  // The concrete printer's name, as the base's "not implemented" errors show it.
  virtual std::string ClassName() const { return "TOrvaNFeDANFEClass"; }

  TOrvaNFe* OrvaNFe() const { return FOrvaNFe; }
  // Links both ways; anything but an NF-e component raises and keeps the old link.
  void SetOrvaNFe(TOrvaDFe* AValue);

  // Trimmed, with a final separator; the executable's folder + "pdf" when empty.
  virtual std::string PathPDF() const;
  void SetPathPDF(const std::string& AValue);

  // The last PDF written; it names a file only once that file exists.
  const std::string& ArquivoPDF() const { return FArquivoPDF; }
  TCasasDecimais& CasasDecimais() { return FCasasDecimais; }
  const TCasasDecimais& CasasDecimais() const { return FCasasDecimais; }

  // The printing options every layout shares; each layout reads its own.
  std::string Logo;  // a file name, or the picture's bytes themselves
  std::string Sistema;
  std::string Usuario;
  bool UsarSeparadorPathPDF = false;
  std::string Impressora;  // spooler queue; empty = the default printer
  TImpressoraTermica ImpressoraTermica;  // when set, the receipt prints there and not on the queue
  std::string NomeDocumento;
  bool MostrarPreview = true;
  bool MostrarStatus = true;
  TfscTipoImpressao TipoDANFE = tiSemGeracao;
  int NumCopias = 1;
  bool AgruparNumCopias = false;
  std::string Fax;
  std::string Site;
  std::string Email;
  bool ImprimeNomeFantasia = false;
  bool ImprimirDescPorc = false;
  bool ImprimirTotalLiquido = true;
  std::string ProtocoloNFe;
  int LarguraBobina = 302;  // pixels at 96 per inch
  double MargemInferior = 0.8;
  double MargemSuperior = 0.8;
  double MargemEsquerda = 0.6;
  double MargemDireita = 0.51;
  bool ExibirResumoCanhoto = false;
  std::string ExibirResumoCanhoto_Texto;
  bool FormularioContinuo = false;
  bool ExpandirLogoMarca = false;
  int TamanhoFonte_DemaisCampos = 8;
  int ProdutosPorPagina = 0;
  bool ImprimirDetalhamentoEspecifico = true;
  bool NFeCancelada = false;
  bool ImprimirItens = true;
  Currency vTroco;
  bool ViaConsumidor = true;
  int TamanhoLogoHeight = 0;
  int TamanhoLogoWidth = 0;
  int RecuoEndereco = 0;
  int RecuoEmpresa = 0;
  bool LogoemCima = false;
  int TamanhoFonteEndereco = 0;
  int RecuoLogo = 0;
  bool ImprimirTributos = true;
  bool TributosSeparadamente = false;
  Currency vTribFed;
  Currency vTribEst;
  Currency vTribMun;
  std::string FonteTributos;
  std::string ChaveTributos;
  TPosRecibo PosCanhoto = prCabecalho;
  bool ImprimeEmUmaLinha = true;
  bool ImprimeDescAcrescItem = true;
  bool UsaCodigoEanImpressao = false;
  bool QRCodeLateral = false;
  bool ImprimeLogoLateral = false;

  // The texts the layouts print for item and document fields.
  std::string FormatQuantidade(double dValor, bool dForcarDecimais = true) const;
  std::string FormatValorUnitario(double dValor) const;
  std::string ManterCodigo(const std::string& scEAN, const std::string& scProd) const;
  std::string ManterNomeImpresso(const std::string& sXNome, const std::string& sXFant) const;
  std::string ManterQuantidades(double dQCom, double dQTrib = 0) const;
  std::string ManterUnidades(const std::string& sUCom, const std::string& sUTrib = "") const;
  std::string ManterValoresUnitarios(double dVCom, double dVTrib = 0) const;
  std::string ManterDocreferenciados(const TNFe& aNFE, bool bImprimirDadosDocReferenciados,
                                     const std::string& sQuebraLinha) const;

  // Each prints the given document, or without one the documents the printer
  // chooses from the linked component's list. The base raises for every one.
  virtual void ImprimirDANFE(const TNFe* NFE = nullptr);
  virtual void ImprimirDANFECancelado(const TNFe* NFE = nullptr);
  virtual void ImprimirDANFEResumido(const TNFe* NFE = nullptr);
  virtual void ImprimirDANFEPDF(const TNFe* NFE = nullptr);
  virtual void ImprimirDANFEResumidoPDF(const TNFe* NFE = nullptr);
  virtual void ImprimirEVENTO(const TNFe* NFE = nullptr);
  virtual void ImprimirEVENTOPDF(const TNFe* NFE = nullptr);
  virtual void ImprimirINUTILIZACAO(const TNFe* NFE = nullptr);
  virtual void ImprimirINUTILIZACAOPDF(const TNFe* NFE = nullptr);

 protected:
  void SetArquivoPDF(const std::string& AValue) { FArquivoPDF = AValue; }

 private:
  friend class TOrvaNFe;
  [[noreturn]] void naoImplementado(const std::string& operacao) const;

  TOrvaNFe* FOrvaNFe = nullptr;
  std::string FPathPDF;
  std::string FArquivoPDF;
  TCasasDecimais FCasasDecimais;
};

}  // namespace talvora::fiscal
