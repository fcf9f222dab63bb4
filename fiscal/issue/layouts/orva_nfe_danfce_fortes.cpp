#include "fiscal/issue/layouts/orva_nfe_danfce_fortes.h"

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/document/nfe.h"
#include "fiscal/document/nfe_reader.h"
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
  const NotaFiscal* nota = nullptr;
  if (NFE) {
    FpNFe = NFE;
    if (OrvaNFe())
      for (int i = 0; i < OrvaNFe()->NotasFiscais().Count() && !nota; ++i)
        if (&OrvaNFe()->NotasFiscais().Items(i).NFe() == NFE) nota = &OrvaNFe()->NotasFiscais().Items(i);
  } else {
    if (!OrvaNFe()) throw std::runtime_error("Componente OrvaNFe não atribuído");
    nota = &OrvaNFe()->NotasFiscais().Items(0);
    FpNFe = &nota->NFe();
  }
  // The receipt shows what the document says, at the sale as on every
  // reprint: the text its XML holds (the writer takes the accents out and
  // trims), never the tree it was written from. A protocol the text does
  // not carry yet is the tree's.
  FNFeDoXML.reset();
  if (!nota || nota->XMLOriginal().empty()) return;
  auto documento = std::make_shared<TNFe>();
  try {
    TNFeR leitor(*documento);
    leitor.LerXml(nota->XMLOriginal());
  } catch (const std::exception& e) {
    // A text the reader does not take: the tree it came from prints.
    std::cerr << "DANFCE: XML da NFC-e ilegível, impresso da memória: " << e.what() << '\n';
    return;
  }
  if (trim(documento->procNFe.nProt).empty()) documento->procNFe = FpNFe->procNFe;
  FNFeDoXML = std::move(documento);
  FpNFe = FNFeDoXML.get();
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
  // A thermal printer the program drives itself gets the page laid out for
  // its printable width, as a picture at its resolution.
  const bool termica = AFiltro == fiNenhum && !MostrarPreview && ImpressoraTermica.imprimir &&
                       ImpressoraTermica.pontos > 0 && ImpressoraTermica.dpi > 0;
  TOrvaNFeDANFCeFortesFr form(*this, *FpNFe, AResumido,
                              termica ? ImpressoraTermica.pontos * 96.0 / ImpressoraTermica.dpi : 0);
  const report::Report& relatorio = ACancelamento ? form.rlCancelamento : form.rlVenda;
  const std::string titulo = TituloDoTrabalho(ACancelamento);
  report::JobInfo info;
  info.title = titulo;
  info.documento = ApenasDigitos(FpNFe->infNFe.ID) + (ACancelamento ? "-cancelado" : "");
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
  if (termica) {
    const report::PreparedJob job = report::prepareJob(runs);
    const TImagemMonocromatica imagem = ImagemDoTrabalho(job, ImpressoraTermica.pontos, ImpressoraTermica.dpi);
    for (int i = 0; i < std::max(1, NumCopias); ++i) ImpressoraTermica.imprimir(imagem, titulo);
    return;
  }
  std::string fila = Impressora;
  // A network printer the program does not drive ("TCP:host:port") prints the
  // DANFCE through the CUPS queue that reaches it, with that queue's driver.
  if (std::string host, numero; enderecoDaPortaTCP(fila, host, numero)) fila = filaCupsDaPortaTCP(fila);
  if (fila.empty() && DialogoImpressao && !DialogoImpressao(fila)) return;
  report::PrinterOutput impressora(fila, spooler);
  report::runReport(runs, impressora, info);
}

TImagemMonocromatica TOrvaNFeDANFCeFortes::ImagemDoTrabalho(const report::PreparedJob& AJob, int APontos, int ADpi) {
  std::vector<QImage> paginas;
  int altura = 0;
  for (size_t i = 0; i < AJob.pages.size(); ++i) {
    paginas.push_back(report::renderPage(AJob, i, ADpi).convertToFormat(QImage::Format_Grayscale8));
    altura += paginas.back().height();
  }
  TImagemMonocromatica r;
  r.largura = std::max(0, APontos);
  r.altura = altura;
  const int bytes = r.bytesPorLinha();
  r.pontos.assign(static_cast<size_t>(bytes) * static_cast<size_t>(altura), 0);
  int y0 = 0;
  for (const QImage& pagina : paginas) {
    const int largura = std::min(pagina.width(), r.largura);
    for (int y = 0; y < pagina.height(); ++y) {
      const uchar* linha = pagina.constScanLine(y);
      uint8_t* destino = r.pontos.data() + static_cast<size_t>(y0 + y) * static_cast<size_t>(bytes);
      for (int x = 0; x < largura; ++x)
        if (linha[x] < 128) destino[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
    }
    y0 += pagina.height();
  }
  return r;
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
