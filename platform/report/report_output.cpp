#include "platform/report/report_output.h"

#include <unistd.h>

#include <QFile>
#include <QPdfWriter>
#include <QPrinter>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/filas_cups.h"
#include "platform/paths.h"
#include "platform/show_message.h"
#include "platform/text.h"

namespace talvora::report {

namespace {

ProgressHandler& progressHandler() {
  static ProgressHandler handler;
  return handler;
}

// A PDF text string: UTF-16BE with its byte-order mark, in hex.
std::string pdfText(const std::string& utf8) {
  const QString s = QString::fromStdString(utf8);
  std::string out = "<FEFF";
  char buf[5];
  for (QChar c : s) {
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(c.unicode()));
    out += buf;
  }
  return out + ">";
}

// The value after a key of the trailer dictionary: "12" for /Size, "3 0 R" for /Root.
std::string entryOf(const std::string& dict, const std::string& key) {
  size_t at = dict.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  while (at < dict.size() && std::isspace(static_cast<unsigned char>(dict[at]))) ++at;
  size_t end = at;
  while (end < dict.size() &&
         (std::isdigit(static_cast<unsigned char>(dict[end])) || dict[end] == ' ' || dict[end] == 'R'))
    ++end;
  std::string v = dict.substr(at, end - at);
  while (!v.empty() && v.back() == ' ') v.pop_back();
  return v.empty() || !std::isdigit(static_cast<unsigned char>(v[0])) ? "" : v;
}

[[noreturn]] void notWritten(const std::filesystem::path& file, const std::string& why) {
  throw EReport("Não foi possível gravar o PDF \"" + file.string() + "\": " + why);
}

// A question to the print service, its refusal as the engine's error.
template <typename F>
auto askPrintService(F&& f) {
  try {
    return f();
  } catch (const EFilaCups& e) {
    throw EReport(e.what());
  }
}

// Printing goes through Qt, which answers nothing about the job it hands to
// CUPS: the queue is asked first, so a queue that refuses jobs, or a print
// service that is down, is an error here rather than a report never printed.
// A stopped queue takes the job and keeps it: once it is handed over, the
// operator is told that it waits there.
class QtSpooler : public PrintSpooler {
 public:
  std::vector<std::string> queues() override {
    return askPrintService([] { return filasCups(); });
  }
  std::string defaultQueue() override {
    return askPrintService([] { return filaCupsPadrao(); });
  }
  void submit(const std::string& queue, const PreparedJob& job, const JobInfo& info) override {
    const TFilaCups conferida = askPrintService([&] { return conferirFilaCups(queue); });
    const std::string& fila = conferida.nome;
    const int anterior = ultimoTrabalhoCups(fila);
    {
      QPrinter printer(QPrinter::HighResolution);
      printer.setPrinterName(QString::fromStdString(fila));
      printer.setCopyCount(std::max(1, info.copies));
      printer.setDocName(QString::fromStdString(info.title));
      printer.setFullPage(true);
      if (!paintJob(printer, job, progressFor(info))) throw EReport("Não foi possível imprimir em \"" + fila + "\"");
    }
    // Qt says nothing of the job it handed over: a queue whose driver refuses
    // the document, or cancels the job, is an error here, never a print.
    if (!info.title.empty())
      askPrintService([&] { conferirTrabalhoCups(fila, info.title, anterior, conferida.parada ? 0 : 3000); });
    if (const std::string aviso = conferida.avisoDeEspera(info.title); !aviso.empty()) ShowMessage(aviso);
  }
};

}  // namespace

ProgressHandler SetReportProgressHandler(ProgressHandler handler) {
  ProgressHandler old = std::move(progressHandler());
  progressHandler() = std::move(handler);
  return old;
}

PageProgress progressFor(const JobInfo& info) {
  if (!info.showProgress || !progressHandler()) return {};
  return [title = info.title](int done, int total) {
    if (progressHandler()) progressHandler()(title, done, total);
  };
}

void PdfOutput::deliver(const PreparedJob& job, const JobInfo& info) {
  // Written beside the target and moved over it once complete, so a failed run
  // leaves an earlier file of the same name as it was.
  std::filesystem::path partial = file_;
  partial += ".parcial";
  // The PDF of a document lies among the shop's documents: never written
  // through another account's link, nor over another account's file.
  int fd = -1;
  try {
    conferirArquivoDoUsuario(file_);
    fd = criarArquivoDoUsuario(partial);
  } catch (const EPastaTalvora& e) {
    notWritten(file_, e.what());
  }
  if (fd < 0) notWritten(file_, "a pasta não existe ou não permite gravação");
  std::error_code ec;
  try {
    {
      QFile saida;
      if (!saida.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        notWritten(file_, "o arquivo não foi criado");
      }
      QPdfWriter writer(&saida);
      writer.setTitle(QString::fromStdString(info.title));
      writer.setCreator(QString::fromStdString(info.creator));
      // Qt's PDF painter fails quietly on a missing or read-only folder: painting
      // that never began is an error here, not a report written.
      if (!paintJob(writer, job, progressFor(info))) notWritten(file_, "a pasta não existe ou não permite gravação");
    }
    std::ifstream in(partial, std::ios::binary | std::ios::ate);
    if (!in || in.tellg() < 8) notWritten(file_, "o arquivo não foi criado");
    in.close();
    addPdfInfo(partial, info);
    std::filesystem::rename(partial, file_, ec);
    if (ec) notWritten(file_, ec.message());
  } catch (...) {
    std::filesystem::remove(partial, ec);
    throw;
  }
}

void addPdfInfo(const std::filesystem::path& file, const JobInfo& info) {
  std::string pdf;
  {
    std::ifstream in(file, std::ios::binary);
    if (!in) notWritten(file, "o arquivo não foi criado");
    std::ostringstream ss;
    ss << in.rdbuf();
    pdf = ss.str();
  }
  const size_t eof = pdf.rfind("%%EOF");
  const size_t start = pdf.rfind("startxref");
  const size_t trailer = pdf.rfind("trailer");
  if (eof == std::string::npos || start == std::string::npos || trailer == std::string::npos || trailer > start)
    notWritten(file, "o arquivo ficou incompleto");
  const std::string tail = pdf.substr(trailer, start - trailer);
  const std::string size = entryOf(tail, "/Size"), root = entryOf(tail, "/Root");
  if (size.empty() || root.empty()) notWritten(file, "o arquivo ficou incompleto");
  const std::string prev = std::to_string(std::strtoull(pdf.c_str() + start + 9, nullptr, 10));
  const unsigned long long object = std::stoull(size);
  // An incremental update: the new information dictionary and its cross-reference.
  std::string update = "\n";
  const size_t at = pdf.size() + update.size();
  update += std::to_string(object) + " 0 obj\n<<\n/Title " + pdfText(info.title) + "\n/Creator " +
            pdfText(info.creator) + "\n/Producer " + pdfText("Talvora") + "\n/Keywords " + pdfText(info.keywords) +
            "\n>>\nendobj\n";
  const size_t xref = pdf.size() + update.size();
  char entry[32];
  std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", at);
  update += "xref\n" + std::to_string(object) + " 1\n" + entry + "trailer\n<<\n/Size " + std::to_string(object + 1) +
            "\n/Root " + root + "\n/Info " + std::to_string(object) + " 0 R\n/Prev " + prev + "\n>>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out << update;
  out.close();
  if (!out) notWritten(file, "falha ao gravar as informações do documento");
}

std::shared_ptr<PrintSpooler> systemSpooler() { return std::make_shared<QtSpooler>(); }

void PrinterOutput::deliver(const PreparedJob& job, const JobInfo& info) {
  std::string queue = queue_;
  if (queue.empty()) {
    queue = spooler_->defaultQueue();
    if (queue.empty()) throw EReport("Nenhuma impressora padrão definida");
  } else {
    // Queue names match without regard to case, as the spooler matches them.
    const std::vector<std::string> known = spooler_->queues();
    const auto found = std::find_if(known.begin(), known.end(),
                                    [&](const std::string& name) { return equalsIgnoreCase(name, queue); });
    if (found == known.end()) throw EReport("Impressora \"" + queue + "\" não encontrada no spooler");
    queue = *found;
  }
  JobInfo sent = info;
  sent.copies = std::max(1, info.copies);
  spooler_->submit(queue, job, sent);
}

void runReport(const std::vector<ReportRun>& runs, ReportOutput& output, const JobInfo& info) {
  output.deliver(prepareJob(runs), info);
}

}  // namespace talvora::report
