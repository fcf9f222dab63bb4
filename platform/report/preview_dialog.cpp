#include "platform/report/preview_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/show_message.h"

namespace talvora::report {

PreviewDialog::PreviewDialog(const PreparedJob& job, const JobInfo& info, std::function<void()> print, QWidget* parent)
    : QDialog(parent), job_(job) {
  setWindowTitle(QString::fromStdString(info.title.empty() ? "Visualizar impressão" : info.title));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* buttons = new QHBoxLayout;
  print_ = new QPushButton("Imprimir", this);
  previous_ = new QPushButton("Anterior", this);
  next_ = new QPushButton("Próxima", this);
  counter_ = new QLabel(this);
  auto* close = new QPushButton("Fechar", this);
  buttons->addWidget(print_);
  buttons->addWidget(previous_);
  buttons->addWidget(counter_);
  buttons->addWidget(next_);
  buttons->addStretch();
  buttons->addWidget(close);
  layout->addLayout(buttons);
  auto* scroll = new QScrollArea(this);
  view_ = new QLabel;
  view_->setAlignment(Qt::AlignCenter);
  scroll->setWidget(view_);
  scroll->setWidgetResizable(true);
  scroll->setBackgroundRole(QPalette::Dark);
  layout->addWidget(scroll);
  connect(previous_, &QPushButton::clicked, this, [this] { showPage(page_ - 1); });
  connect(next_, &QPushButton::clicked, this, [this] { showPage(page_ + 1); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(print_, &QPushButton::clicked, this, [print = std::move(print)] {
    if (print) print();
  });
  resize(900, 1000);
  showPage(0);
}

void PreviewDialog::showPage(int index) {
  const int count = static_cast<int>(job_.pages.size());
  if (count == 0) {
    counter_->setText("Sem páginas");
    previous_->setEnabled(false);
    next_->setEnabled(false);
    return;
  }
  page_ = std::clamp(index, 0, count - 1);
  view_->setPixmap(QPixmap::fromImage(renderPage(job_, static_cast<size_t>(page_), 96)));
  counter_->setText(QString("Página %1 de %2").arg(page_ + 1).arg(count));
  previous_->setEnabled(page_ > 0);
  next_->setEnabled(page_ + 1 < count);
}

void PreviewOutput::deliver(const PreparedJob& job, const JobInfo& info) {
  PreviewDialog dialog(job, info, [&] {
    try {
      PrinterOutput(queue_, spooler_).deliver(job, info);
    } catch (const EReport& e) {
      ShowMessage(e.what());
    }
  });
  if (onShown) QTimer::singleShot(0, &dialog, [&] { onShown(dialog); });
  dialog.exec();
}

}  // namespace talvora::report
