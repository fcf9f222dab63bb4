/*
 * Turns documents into DANFE print jobs or PDF files, leaving the drawing to the layouts derived
 * from it. Imprimir and SavePDF do not touch the object they are called on: each asks
 * NovoFormulario for a fresh form, and Preparar binds it to owner, document and parameters before
 * MontarRelatorio builds its report. Imprimir gathers the forms in the caller's list and sends
 * them as one job at the last document. The other methods break long texts into lines and join the
 * additional information for the layouts.
 */
#include "fiscal/issue/layouts/frl_danfe_rl.h"

#include <filesystem>
#include <system_error>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/document/conversao.h"
#include "fiscal/document/formatacao.h"
#include "fiscal/document/nfe.h"
#include "fiscal/issue/layouts/orva_nfe_danfe_rl.h"
#include "fiscal/services/ssl_types.h"
#include "platform/datetime.h"
#include "platform/executable_path.h"
#include "platform/number_format.h"
#include "platform/report/preview_dialog.h"
#include "platform/report/report_engine.h"
#include "platform/text.h"
#include "platform/unicode.h"

namespace talvora::fiscal {

namespace fs = std::filesystem;

TfrlDANFeRL::TfrlDANFeRL() = default;
TfrlDANFeRL::~TfrlDANFeRL() = default;

// Needs Preparar first: until then there is neither an owner nor a default component to return.
const TOrvaNFeDANFeRL& TfrlDANFeRL::Componente() const {
  if (FOwner) return *FOwner;
  return *FPadrao;
}

void TfrlDANFeRL::Preparar(const TOrvaNFeDANFeRL* AOwner, const TNFe& ANFe, const TDANFeRLParametros& AParametros,
                           bool APDF) {
  FOwner = AOwner;
  if (!FOwner && !FPadrao) FPadrao = std::make_unique<TOrvaNFeDANFeRL>();
  // The form keeps pointers to the owner and the document, not copies, so both must live for as
  // long as the form reads them.
  FNFe = &ANFe;
  P = AParametros;
  vAuxDiferencaPDF = APDF ? 10 : 0;
  // The old report and data go before the new build, so a form prepared twice carries nothing
  // over. MontarRelatorio comes last because it works from the fields set above.
  RLNFe = report::Report();
  FDados.clear();
  MontarRelatorio();
}

namespace {

report::JobInfo informacoesDoTrabalho(const TfrlDANFeRL& f, const TDANFeRLParametros& p) {
  report::JobInfo info;
  info.title = f.Relatorio().title;
  info.creator = "Projeto Orva";
  info.copies = p.ANumCopias > 0 ? p.ANumCopias : 1;
  info.showProgress = p.AMostrarStatus;
  return info;
}

}  // namespace

void TfrlDANFeRL::Imprimir(const TOrvaNFeDANFeRL* AOwner, const TNFe& ANFe, const TDANFeRLParametros& AParametros,
                           bool AUltimaNFE, TListaDANFe& AArray) const {
  std::unique_ptr<TfrlDANFeRL> form = NovoFormulario();
  form->Preparar(AOwner, ANFe, AParametros, false);
  AArray.push_back(std::move(form));
  if (!AUltimaNFE) return;
  // The whole list goes, printed or not: a failed job leaves no forms behind.
  TListaDANFe lista = std::move(AArray);
  // A vector that was moved from has no guaranteed content; clearing it makes the caller's list
  // surely empty for the next batch.
  AArray.clear();
  std::vector<report::ReportRun> runs;
  // The runs are made from the forms' reports and data, so `lista` stays in scope until runReport
  // returns.
  for (const auto& f : lista) runs.emplace_back(f->RLNFe, f->FDados);
  // The first document's parameters rule the whole job: printer, preview, copies and title. The
  // list holds at least the form just added.
  const TfrlDANFeRL& primeiro = *lista.front();
  const TDANFeRLParametros& p = primeiro.P;
  report::JobInfo info = informacoesDoTrabalho(primeiro, p);
  // A job of one document is that document's DANFE, whatever its title.
  if (lista.size() == 1) info.documento = ApenasDigitos(ANFe.infNFe.ID);
  std::shared_ptr<report::PrintSpooler> spooler = AOwner && AOwner->Spooler ? AOwner->Spooler : report::systemSpooler();
  if (p.AMostrarPreview) {
    report::PreviewOutput preview(p.AImpressora, spooler);
    if (AOwner) preview.onShown = AOwner->AoMostrarPreview;
    report::runReport(runs, preview, info);
    return;
  }
  std::string fila = p.AImpressora;
  // The dialog is asked only when no printer was named, and a refusal ends the job without an
  // error.
  if (fila.empty() && AOwner && AOwner->DialogoImpressao && !AOwner->DialogoImpressao(fila)) return;
  report::PrinterOutput impressora(fila, spooler);
  report::runReport(runs, impressora, info);
}

void TfrlDANFeRL::SavePDF(const TOrvaNFeDANFeRL* AOwner, const TNFe& ANFe, const TDANFeRLParametros& AParametros,
                          const std::string& AFile) const {
  if (trim(AFile).empty()) throw EOrvaNFeException("Erro ao gerar PDF. Arquivo não informado");
  fs::path arquivo(trim(AFile));
  // A bare name such as "nota.pdf" goes beside the executable, not into the current directory.
  if (!arquivo.has_parent_path()) {
    arquivo = executableDir() / arquivo.filename();
  } else {
    std::error_code ec;
    // The error code is not read: what counts is whether the directory exists afterwards, be it
    // new or old.
    fs::create_directories(arquivo.parent_path(), ec);
    if (!fs::is_directory(arquivo.parent_path(), ec))
      throw EOrvaNFeException("Erro ao gerar PDF. Diretório: " + arquivo.parent_path().string() +
                              " não pode ser criado");
  }
  std::unique_ptr<TfrlDANFeRL> form = NovoFormulario();
  form->Preparar(AOwner, ANFe, AParametros, true);
  const std::string numero = FormatFloat("000,000,000", ANFe.Ide.nNF);
  report::JobInfo info = informacoesDoTrabalho(*form, form->P);
  // Replaces the report's own title, so each PDF is named by its document's number.
  info.title = "DANFE - Nota fiscal nº " + numero;
  info.documento = ApenasDigitos(ANFe.infNFe.ID);
  info.keywords = "Número:" + numero + "; Data de emissão: " + FormatDateTime("dd/mm/yyyy", ANFe.Ide.dEmi) +
                  "; Destinatário: " + ANFe.Dest.xNome + "; CNPJ: " + ANFe.Dest.CNPJCPF +
                  "; Valor total: " + FormatFloat("###,###,###,###,##0.00", ANFe.Total.ICMSTot.vNF.toDouble());
  report::PdfOutput pdf(arquivo);
  report::runReport({report::ReportRun(form->RLNFe, form->FDados)}, pdf, info);
}

// Gives the 1-based position, in bytes, of the last match of Busca's first character, or 0 for
// none: "-" in "a-b-c" gives 4.
int TfrlDANFeRL::BuscaDireita(const std::string& Busca, const std::string& Text) {
  if (Busca.empty()) return 0;
  const size_t at = Text.rfind(Busca[0]);
  return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

void TfrlDANFeRL::InsereLinhas(const std::string& sTexto, int iLimCaracteres, std::vector<std::string>& rMemo) {
  // A line break of the source ends a line as ";" does, whatever its form: the
  // NF-e's own notes are joined by a lone CR, which the document's XML turns
  // into ";", so the DANFE of the document in memory reads as that of its XML.
  const std::u32string texto =
      utf8Decode(replaceAll(replaceAll(replaceAll(sTexto, "\r\n", "\n"), "\r", "\n"), "\n", ";"));
  // Counted in characters, as the text was decoded from UTF-8, so an accented letter takes one
  // place. The minimum of 1 keeps the loop moving when the limit is zero or negative.
  const size_t L = static_cast<size_t>(std::max(1, iLimCaracteres));
  const size_t N = texto.size();
  // Until the text is used up: a fixed number of passes dropped the tail of
  // texts made of many short lines.
  for (size_t pos = 0; pos < N;) {
    const std::u32string chunk = texto.substr(pos, L);
    std::u32string peca;
    // A ";" within reach ends the line before any blank is looked at, and stays at the line's end.
    const size_t pontoVirgula = chunk.find(U';');
    if (pontoVirgula != std::u32string::npos) {
      peca = chunk.substr(0, pontoVirgula + 1);
    } else {
      // Without a ";" the line breaks after its last blank: with a limit of 10, "abc def ghi jkl"
      // gives "abc def " and then "ghi jkl". A word longer than the limit is cut at it.
      const size_t branco = chunk.rfind(U' ');
      if (branco != std::u32string::npos && branco + 1 == chunk.size())
        peca = chunk;
      else if (N - pos > L + 1)
        peca = branco == std::u32string::npos ? chunk : chunk.substr(0, branco + 1);
      else
        peca = chunk;
    }
    // Advances by the piece as it was read, before its leading blank is dropped; otherwise that
    // character would be counted short and read again.
    pos += peca.size();
    if (!peca.empty() && peca[0] == U' ') peca.erase(0, 1);
    rMemo.push_back(utf8Encode(peca));
  }
}

std::string TfrlDANFeRL::QuebraLinha() const { return P.AdQuebraLinhaEmDetalhamentoEspecifico ? "\r\n" : " - "; }

// With percentages on, a discount of 5 on a product of 200 gives 2.5. A product value of zero
// returns 0 and never reaches the division.
double TfrlDANFeRL::ManterDesPro(double dvDesc, double dvProd) const {
  if (!P.AImprimirDescPorc) return dvDesc;
  if (dvDesc <= 0 || dvProd <= 0) return 0;
  return dvDesc * 100 / dvProd;
}

std::string TfrlDANFeRL::TrataDocumento(const std::string& sCNPJCPF) {
  // Expects the number without punctuation, since its length alone picks the label: 14 is a CNPJ,
  // any other length a CPF.
  if (sCNPJCPF.empty()) return "";
  return (sCNPJCPF.size() == 14 ? " CNPJ: " : " CPF: ") + FormatarCNPJouCPF(sCNPJCPF);
}

std::string TfrlDANFeRL::ManterInfAdFisco() const {
  const std::string& fisco = FNFe->InfAdic.infAdFisco;
  if (fisco.empty()) return "";
  // The separator is added only when the complementary text of ManterInfCompl has something to put
  // after it.
  return fisco + (FNFe->InfAdic.infCpl.empty() ? "" : "; ");
}

std::string TfrlDANFeRL::ManterInfCompl() const { return FNFe->InfAdic.infCpl; }

namespace {

template <class Colecao, class Texto>
std::string listaComPontoEVirgula(const Colecao& c, Texto texto) {
  std::string r;
  int i = 0;
  for (const auto& item : c) {
    if (i++ > 0) r += ";";
    r += texto(item);
  }
  // Items are parted by ";" and a filled list ends in "; ", ready for the next text: two notes
  // give "a: 1;b: 2; ". InsereLinhas later ends a line at each of these marks. An empty list adds
  // nothing.
  return r.empty() ? r : r + "; ";
}

}  // namespace

std::string TfrlDANFeRL::ManterObsFisco() const {
  return listaComPontoEVirgula(FNFe->InfAdic.obsFisco,
                               [](const TobsFiscoCollectionItem& o) { return o.xCampo + ": " + o.xTexto; });
}

std::string TfrlDANFeRL::ManterInfContr() const {
  return listaComPontoEVirgula(FNFe->InfAdic.obsCont,
                               [](const TobsContCollectionItem& o) { return o.xCampo + ": " + o.xTexto; });
}

std::string TfrlDANFeRL::ManterProcreferenciado() const {
  return listaComPontoEVirgula(FNFe->InfAdic.procRef, [](const TprocRefCollectionItem& p) {
    return "PROCESSO OU ATO CONCESSÓRIO Nº: " + p.nProc + " - ORIGEM: " + IndicadorProcessoToDescricao(p.indProc);
  });
}

}  // namespace talvora::fiscal
