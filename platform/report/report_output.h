// Where a prepared job goes: a PDF file, a printer queue of the spooler, or the
// preview window (preview_dialog.h). Callers hold a ReportOutput, so tests put
// their own in its place.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/report/report_engine.h"

namespace talvora::report {

struct JobInfo {
  std::string title;     // PDF title and print job name
  std::string creator;   // PDF creator
  std::string keywords;  // PDF keywords
  int copies = 1;        // printer: 0 or less prints one
  bool showProgress = false;
  // The fiscal document the job is the receipt of, whatever its title: its
  // 44-digit access key, followed by "-cancelado" for a cancellation copy.
  std::string documento = "";
};

class ReportOutput {
 public:
  virtual ~ReportOutput() = default;
  virtual void deliver(const PreparedJob& job, const JobInfo& info) = 0;
};

// The window that shows a job's progress, installed by the program; without
// one, progress goes nowhere. Returns the previous handler.
using ProgressHandler = std::function<void(const std::string& title, int done, int total)>;
ProgressHandler SetReportProgressHandler(ProgressHandler handler);
// The page callback for a job: empty unless the job asks to show progress.
PageProgress progressFor(const JobInfo& info);

// Writes the job to a PDF file. Raises EReport naming the path when the file
// could not be written (missing or read-only folder, full disk).
class PdfOutput : public ReportOutput {
 public:
  explicit PdfOutput(std::filesystem::path file) : file_(std::move(file)) {}
  void deliver(const PreparedJob& job, const JobInfo& info) override;

 private:
  std::filesystem::path file_;
};

// Writes the document information with the keywords into a finished PDF file
// (Qt's writer has no keywords). Raises EReport when the file is not a PDF we
// can extend.
void addPdfInfo(const std::filesystem::path& file, const JobInfo& info);

// The printer spooler: its queues and one job sent to one of them.
class PrintSpooler {
 public:
  virtual ~PrintSpooler() = default;
  virtual std::vector<std::string> queues() = 0;
  virtual std::string defaultQueue() = 0;  // "" when there is none
  virtual void submit(const std::string& queue, const PreparedJob& job, const JobInfo& info) = 0;
};

// The machine's spooler (CUPS through Qt's printer support).
std::shared_ptr<PrintSpooler> systemSpooler();

// Sends the job to a printer queue by name; an empty name is the default
// printer. A name the spooler does not list raises EReport naming it: never
// a print on another printer.
class PrinterOutput : public ReportOutput {
 public:
  explicit PrinterOutput(std::string queue, std::shared_ptr<PrintSpooler> spooler = systemSpooler())
      : queue_(std::move(queue)), spooler_(std::move(spooler)) {}
  void deliver(const PreparedJob& job, const JobInfo& info) override;

 private:
  std::string queue_;
  std::shared_ptr<PrintSpooler> spooler_;
};

// Lays the reports out as one job and hands it to the output.
void runReport(const std::vector<ReportRun>& runs, ReportOutput& output, const JobInfo& info);

}  // namespace talvora::report
