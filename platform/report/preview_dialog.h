// The modal preview of a prepared job: pages drawn as the paper will show
// them, page by page, with a button that sends the job to the printer.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "platform/report/report_output.h"

class QLabel;
class QPushButton;

namespace talvora::report {

class PreviewDialog : public QDialog {
 public:
  // `print` runs when the user presses "Imprimir".
  PreviewDialog(const PreparedJob& job, const JobInfo& info, std::function<void()> print, QWidget* parent = nullptr);

  int pageIndex() const { return page_; }
  void showPage(int index);
  const QLabel* pageView() const { return view_; }
  QPushButton* printButton() const { return print_; }

 private:
  const PreparedJob& job_;
  int page_ = 0;
  QLabel* view_;
  QLabel* counter_;
  QPushButton* previous_;
  QPushButton* next_;
  QPushButton* print_;
};

// Shows the job in the modal preview; "Imprimir" sends it to the queue
// through the spooler (an empty queue is the default printer), and a failed
// print is shown as a message, leaving the preview open.
class PreviewOutput : public ReportOutput {
 public:
  explicit PreviewOutput(std::string queue = "", std::shared_ptr<PrintSpooler> spooler = systemSpooler())
      : queue_(std::move(queue)), spooler_(std::move(spooler)) {}
  void deliver(const PreparedJob& job, const JobInfo& info) override;

  // Runs once the dialog is up, inside its modal loop (tests look and close it).
  std::function<void(PreviewDialog&)> onShown;

 private:
  std::string queue_;
  std::shared_ptr<PrintSpooler> spooler_;
};

}  // namespace talvora::report
