// The NFC-e receipt (DANFCE) on the roll printer: the printer component the
// fiscal component calls, and the form that lays the sale receipt and the
// cancellation copy out on the report engine for one print.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "fiscal/services/orva_nfe_danfe.h"
#include "platform/report/report_model.h"
#include "platform/report/report_output.h"

namespace talvora::report {
class PreviewDialog;
}

namespace talvora::fiscal {

// Where a run goes: printer or preview, PDF file, HTML file.
enum TOrvaSATExtratoFiltro { fiNenhum, fiPDF, fiHTML };

class TOrvaNFeDANFCeFortes : public TOrvaNFeDANFEClass {
 public:
  std::string ClassName() const override { return "TOrvaNFeDANFCeFortes"; }

  void ImprimirDANFE(const TNFe* NFE = nullptr) override;
  void ImprimirDANFEResumido(const TNFe* NFE = nullptr) override;
  void ImprimirDANFEPDF(const TNFe* NFE = nullptr) override;
  void ImprimirDANFEResumidoPDF(const TNFe* NFE = nullptr) override;
  void ImprimirDANFECancelado(const TNFe* NFE = nullptr) override;
  void ImprimirEVENTO(const TNFe* NFE = nullptr) override;
  void ImprimirEVENTOPDF(const TNFe* NFE = nullptr) override;

  // The document being printed; not owned, left in place after the print.
  // For a document of the linked component's list it is that document read
  // back from its XML text (kept in FNFeDoXML).
  const TNFe* FpNFe = nullptr;
  std::shared_ptr<const TNFe> FNFeDoXML;

  // The spooler that printed and previewed receipts go to; the machine's by default.
  std::shared_ptr<report::PrintSpooler> Spooler;
  // The print dialog, asked for a queue when neither the preview nor a printer
  // name is set; false cancels the print. Without one the default printer prints.
  std::function<bool(std::string& fila)> DialogoImpressao;
  // Runs while the preview is up (tests look at it and close it).
  std::function<void(report::PreviewDialog&)> AoMostrarPreview;

  void DefinirNFe(const TNFe* NFE);
  void ImprimirVenda(bool AResumido, TOrvaSATExtratoFiltro AFiltro);
  void ImprimirCancelamento(bool AResumido, TOrvaSATExtratoFiltro AFiltro);
  void ExecutarRelatorio(bool ACancelamento, bool AResumido, TOrvaSATExtratoFiltro AFiltro);

  // Text columns of the font that fit the width; 0 for a width with no room.
  static int ColunasNaLargura(const report::Font& AFonte, double ALargura);
  // Shrinks the memo's font a size at a time, not below the minimum, until its text fits one line.
  static void AjustarFonteNaLargura(report::Box& AMemo, int ATamanhoMinimo);
  // The text cut to the width and spread so it is exactly that many characters:
  // each separator becomes blanks, the last ones one blank more.
  static std::string JustificarNaLargura(const std::string& ATexto, int ALargura, char ASeparador = '|',
                                         char APreencher = ' ');
  // The job title: NomeDocumento, or the key with "-nfe.xml" ("-cancelado-nfe.xml").
  std::string TituloDoTrabalho(bool ACancelamento) const;

  // The pages of a job drawn for a thermal printer, one under the other, at
  // the printer's resolution and exactly `APontos` dots wide: a dot is black
  // where the page is darker than mid-grey.
  static TImagemMonocromatica ImagemDoTrabalho(const report::PreparedJob& AJob, int APontos, int ADpi);
};

// The two reports of one print, filled from the document and the printer's options.
class TOrvaNFeDANFCeFortesFr {
 public:
  // `ALarguraBobina`: the printable width, in pixels at 96 per inch, of a
  // thermal printer the program draws the page for (its last character's
  // width left blank on the right); 0 takes the owner's roll.
  TOrvaNFeDANFCeFortesFr(const TOrvaNFeDANFCeFortes& AOwner, const TNFe& ANFe, bool AResumido,
                         double ALarguraBobina = 0);

  // Widths are pixels of the band area of a roll of the printer's width.
  report::Report rlVenda;
  report::Report rlCancelamento;
  report::DataSets Dados;

  std::string MontarEnderecoEmitente() const;
  std::string MontarDocumentosEmitente() const;
  // The QR code of the text at level L with a one-module quiet zone.
  static void PintarQRCode(const std::string& ATexto, report::Box& AImagem);
  std::string TextoQRCode() const;
  std::string EnderecoConsulta() const;
  // One item as the receipt prints it, for the memo's column count.
  std::string LinhaDoItem(int AIndice, int AColunas) const;
  // The items' caption for a line of that many columns.
  static std::string LegendaDosItens(int AColunas);
  // The text broken at blanks into lines of at most that many columns (a
  // longer word cut between its letters); its own line breaks kept.
  static std::string QuebrarNaLargura(const std::string& ATexto, int AColunas);

  // The band area's width and the item memo's.
  double Largura() const { return FLargura; }

 private:
  void MontarVenda();
  void MontarCabecalhoVenda();
  void MontarItensVenda();
  void MontarPagamentosVenda();
  void MontarRodapeVenda();
  void MontarCancelamento();
  report::PageSetup Pagina(double margemInferior) const;
  std::string IdentificacaoConsumidor() const;
  std::string EnderecoConsumidor() const;
  std::string LinhaNumero() const;
  // The authorisation's date and time on the emission's clock: the authority
  // answers in its own offset, the emission carries the shop's, and one
  // receipt reads in one zone, the one the consumer reads the emission in.
  std::string DataAutorizacao() const;
  std::string LinhaTributos() const;
  std::string Observacoes() const;

  const TOrvaNFeDANFCeFortes& fOrvaNFeDANFCeFortes;
  const TNFe& FNFe;
  bool fResumido;
  double FLarguraBobina = 0;
  double FMargemDireita = 0;  // mm
  double FLargura = 0;
};

}  // namespace talvora::fiscal
