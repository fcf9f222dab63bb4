#include "fiscal/issue/layouts/orva_nfe_danfce_fortes.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/document/nfe.h"
#include "fiscal/services/notas_fiscais.h"
#include "fiscal/services/orva_nfe.h"
#include "platform/filas_cups.h"
#include "platform/report/preview_dialog.h"
#include "platform/report/report_engine.h"
#include "platform/text.h"
#include "platform/text_fill.h"
#include "platform/unicode.h"

namespace talvora::fiscal {

void TOrvaNFeDANFCeFortes::DefinirNFe(const TNFe* NFE) {
  if (NFE) {
    FpNFe = NFE;
  } else {
    if (!OrvaNFe()) throw std::runtime_error("Componente OrvaNFe não atribuído");
    FpNFe = &OrvaNFe()->NotasFiscais().Items(0).NFe();
  }
}

void TOrvaNFeDANFCeFortes::ImprimirDANFE(const TNFe* NFE) {
  DefinirNFe(NFE);
  ImprimirVenda(false, fiNenhum);
}
void TOrvaNFeDANFCeFortes::ImprimirDANFEResumido(const TNFe* NFE) {
  DefinirNFe(NFE);
  ImprimirVenda(true, fiNenhum);
}
void TOrvaNFeDANFCeFortes::ImprimirDANFEPDF(const TNFe* NFE) {
  DefinirNFe(NFE);
  ImprimirVenda(false, fiPDF);
}
void TOrvaNFeDANFCeFortes::ImprimirDANFEResumidoPDF(const TNFe* NFE) {
  DefinirNFe(NFE);
  ImprimirVenda(true, fiPDF);
}
void TOrvaNFeDANFCeFortes::ImprimirDANFECancelado(const TNFe* NFE) {
  DefinirNFe(NFE);
  ImprimirCancelamento(true, fiNenhum);
}
void TOrvaNFeDANFCeFortes::ImprimirEVENTO(const TNFe* NFE) { ImprimirDANFECancelado(NFE); }
void TOrvaNFeDANFCeFortes::ImprimirEVENTOPDF(const TNFe* NFE) {
  DefinirNFe(NFE);
  ImprimirCancelamento(true, fiPDF);
}

void TOrvaNFeDANFCeFortes::ImprimirVenda(bool AResumido, TOrvaSATExtratoFiltro AFiltro) {
  ExecutarRelatorio(false, AResumido, AFiltro);
}
void TOrvaNFeDANFCeFortes::ImprimirCancelamento(bool AResumido, TOrvaSATExtratoFiltro AFiltro) {
  ExecutarRelatorio(true, AResumido, AFiltro);
}

std::string TOrvaNFeDANFCeFortes::TituloDoTrabalho(bool ACancelamento) const {
  if (!NomeDocumento.empty()) return NomeDocumento;
  return ApenasDigitos(FpNFe->infNFe.ID) + (ACancelamento ? "-cancelado" : "") + "-nfe.xml";
}

void TOrvaNFeDANFCeFortes::ExecutarRelatorio(bool ACancelamento, bool AResumido, TOrvaSATExtratoFiltro AFiltro) {
  if (!FpNFe) throw std::runtime_error("Componente OrvaNFe não atribuído");
  // The HTML output has no caller; a run asking for it ends here, as any unknown output does.
  if (AFiltro != fiNenhum && AFiltro != fiPDF) return;
  TOrvaNFeDANFCeFortesFr form(*this, *FpNFe, AResumido);
  const report::Report& relatorio = ACancelamento ? form.rlCancelamento : form.rlVenda;
  const std::string titulo = TituloDoTrabalho(ACancelamento);
  report::JobInfo info;
  info.title = titulo;
  info.creator = "Projeto Orva";
  info.copies = NumCopias;
  info.showProgress = MostrarStatus;
  const std::vector<report::ReportRun> runs{report::ReportRun(relatorio, form.Dados)};
  auto spooler = Spooler ? Spooler : report::systemSpooler();

  if (AFiltro == fiPDF) {
    const std::string pasta = PathPDF();
    std::error_code ec;
    std::filesystem::create_directories(pasta, ec);  // a folder that cannot be made fails at the writing
    const std::string arquivo = pasta + std::filesystem::path(titulo).replace_extension(".pdf").string();
    report::PdfOutput pdf(arquivo);
    report::runReport(runs, pdf, info);  // raises when the file was not written
    SetArquivoPDF(arquivo);
    return;
  }
  if (MostrarPreview) {
    report::PreviewOutput preview(Impressora, spooler);
    preview.onShown = AoMostrarPreview;
    report::runReport(runs, preview, info);
    return;
  }
  std::string fila = Impressora;
  // A network thermal printer ("TCP:host:port") prints the DANFCE through the
  // CUPS queue that reaches it; without one, the message says how to make it.
  if (std::string host, numero; enderecoDaPortaTCP(fila, host, numero)) fila = filaCupsDaPortaTCP(fila);
  if (fila.empty() && DialogoImpressao && !DialogoImpressao(fila)) return;
  report::PrinterOutput impressora(fila, spooler);
  report::runReport(runs, impressora, info);
}

int TOrvaNFeDANFCeFortes::ColunasNaLargura(const report::Font& AFonte, double ALargura) {
  // Bounded, so a font that measures nothing never loops for ever.
  constexpr int kMaximo = 1000;
  std::string texto = "*";
  while (static_cast<int>(texto.size()) < kMaximo && report::textWidth(AFonte, texto) < ALargura) texto += '*';
  return std::max(0, static_cast<int>(texto.size()) - 2);
}

void TOrvaNFeDANFCeFortes::AjustarFonteNaLargura(report::Box& AMemo, int ATamanhoMinimo) {
  const int minimo = std::max(1, ATamanhoMinimo);
  while (AMemo.font.height > minimo && report::textWidth(AMemo.font, AMemo.text) > AMemo.width) AMemo.font.height -= 1;
}

std::string TOrvaNFeDANFCeFortes::JustificarNaLargura(const std::string& ATexto, int ALargura, char ASeparador,
                                                      char APreencher) {
  if (ALargura <= 0) return "";
  const std::string texto = trim(utf8Left(ATexto, static_cast<size_t>(ALargura)));
  int separadores = 0;
  for (char c : texto) separadores += c == ASeparador;
  if (separadores == 0) return texto;
  const int livre = ALargura + separadores - static_cast<int>(utf8Length(texto));
  const int cada = livre / separadores;
  const int mais = livre % separadores;  // the last separators take one blank more
  std::string r;
  int visto = 0;
  for (char c : texto) {
    if (c != ASeparador) {
      r += c;
      continue;
    }
    ++visto;
    r.append(static_cast<size_t>(cada + (visto > separadores - mais ? 1 : 0)), APreencher);
  }
  return r;
}

}  // namespace talvora::fiscal
