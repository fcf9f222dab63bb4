// The modal preview of a prepared job: pages drawn as the paper will show
// them, page by page, with a button that sends the job to the printer and one
// that saves it as a PDF file. It fits the screen; a page larger than it scrolls.
#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/report/report_output.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace talvora::report {

class PreviewDialog : public QDialog {
 public:
  // `print` runs when the user presses "Imprimir", `savePdf` on "Salvar PDF".
  PreviewDialog(const PreparedJob& job, const JobInfo& info, std::function<void()> print,
                std::function<void()> savePdf = {}, QWidget* parent = nullptr);

  int pageIndex() const { return page_; }
  void showPage(int index);
  const QLabel* pageView() const { return view_; }
  QPushButton* printButton() const { return print_; }
  QPushButton* pdfButton() const { return pdf_; }
  QScrollArea* pageArea() const { return scroll_; }

 private:
  const PreparedJob& job_;
  int page_ = 0;
  QLabel* view_;
  QLabel* counter_;
  QPushButton* previous_;
  QPushButton* next_;
  QPushButton* print_;
  QPushButton* pdf_;
  QScrollArea* scroll_;
};

// What "Salvar PDF" proposes for a job: the file (a missing folder is made
// when proposed), and a line the saved message adds after "Relatório salvo em
// <file>" to say what the file is. The program installs a proposer for its
// fiscal receipts; without one, or when it proposes no file, the job's title
// in the home folder.
struct PropostaPdf {
  std::filesystem::path arquivo;
  std::string nota;
};
using TPropostaPdf = std::function<PropostaPdf(const JobInfo&)>;
// Returns the previous proposer.
TPropostaPdf SetPropostaPdf(TPropostaPdf proposta);
PropostaPdf propostaPdf(const JobInfo& info);

// Shows the job in the modal preview; "Imprimir" sends it to the queue
// through the spooler (an empty queue is the default printer), and a failed
// print is shown as a message, leaving the preview open. "Salvar PDF" asks for
// a file and writes the job there, so a shop without a printer keeps it.
class PreviewOutput : public ReportOutput {
 public:
  explicit PreviewOutput(std::string queue = "", std::shared_ptr<PrintSpooler> spooler = systemSpooler())
      : queue_(std::move(queue)), spooler_(std::move(spooler)) {}
  void deliver(const PreparedJob& job, const JobInfo& info) override;

  // Runs once the dialog is up, inside its modal loop (tests look and close it).
  std::function<void(PreviewDialog&)> onShown;
  // Asks where to save the PDF (empty: the user gave up); a file dialog
  // opened on the proposed file unless set (tests answer it themselves).
  std::function<std::filesystem::path(QWidget* parent, const std::string& title)> choosePdfFile;

 private:
  std::string queue_;
  std::shared_ptr<PrintSpooler> spooler_;
};

}  // namespace talvora::report
