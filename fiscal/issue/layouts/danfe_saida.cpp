/*
 * Runs a finished report through the engine towards a preview, a printer or a PDF. No data sets go
 * with it, so the report's boxes must already hold their texts.
 */
#include "fiscal/issue/layouts/danfe_saida.h"

#include "fiscal/issue/layouts/orva_nfe_danfe_rl.h"
#include "platform/report/preview_dialog.h"

namespace talvora::fiscal {

void ImprimirRelatorioDANFe(const TOrvaNFeDANFeRL& AOwner, const report::Report& ARelatorio, report::JobInfo AInfo) {
  // AInfo came by value, so the caller's copy count stays as it was.
  AInfo.copies = AOwner.NumCopias > 0 ? AOwner.NumCopias : 1;
  const report::DataSets nenhum;
  std::shared_ptr<report::PrintSpooler> spooler = AOwner.Spooler ? AOwner.Spooler : report::systemSpooler();
  // Preview and print differ only in the output object handed to runReport.
  if (AOwner.MostrarPreview) {
    report::PreviewOutput preview(AOwner.Impressora, spooler);
    preview.onShown = AOwner.AoMostrarPreview;
    report::runReport({report::ReportRun(ARelatorio, nenhum)}, preview, AInfo);
    return;
  }
  report::PrinterOutput impressora(AOwner.Impressora, spooler);
  report::runReport({report::ReportRun(ARelatorio, nenhum)}, impressora, AInfo);
}

void GravarRelatorioDANFePDF(const report::Report& ARelatorio, const report::JobInfo& AInfo, const std::string& AFile) {
  const report::DataSets nenhum;
  report::PdfOutput pdf(AFile);
  report::runReport({report::ReportRun(ARelatorio, nenhum)}, pdf, AInfo);
}

}  // namespace talvora::fiscal
