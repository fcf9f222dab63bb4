#include "platform/report/preview_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/errors.h"
#include "platform/show_message.h"

namespace talvora::report {

namespace {

// Room kept for the window manager's title bar and borders.
constexpr int kFrameRoom = 48;

TPropostaPdf& propostaInstalada() {
  static TPropostaPdf proposta;
  return proposta;
}

// Runs what a button asks for: nothing it throws leaves the button's slot (Qt
// cannot carry an exception through its event loop), a failure is said and
// the preview stays as it was.
void semExcecao(const std::function<void()>& f) {
  if (!f) return;
  try {
    f();
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    ShowMessage(e.what());
  }
}

// Whether the print service answers that no printer is the default one; a
// service that does not answer at all is not that (its own error says so).
bool semImpressoraPadrao(PrintSpooler& spooler) {
  try {
    return spooler.defaultQueue().empty();
  } catch (const std::exception&) {
    return false;
  }
}

std::filesystem::path askPdfFile(QWidget* parent, const std::filesystem::path& proposto) {
  const QString file = QFileDialog::getSaveFileName(parent, "Salvar PDF", QString::fromStdString(proposto.string()),
                                                    "PDF (*.pdf)");
  if (file.isEmpty()) return {};
  return std::filesystem::path(file.endsWith(".pdf", Qt::CaseInsensitive) ? file.toStdString()
                                                                          : (file + ".pdf").toStdString());
}

}  // namespace

TPropostaPdf SetPropostaPdf(TPropostaPdf proposta) {
  TPropostaPdf anterior = std::move(propostaInstalada());
  propostaInstalada() = std::move(proposta);
  return anterior;
}

PropostaPdf propostaPdf(const JobInfo& info) {
  PropostaPdf p;
  if (propostaInstalada()) p = propostaInstalada()(info);
  if (p.arquivo.empty()) {
    QString name = QString::fromStdString(info.title.empty() ? "Relatório" : info.title);
    name.replace('/', '-');
    p.arquivo = QDir::home().filePath(name + ".pdf").toStdString();
  } else if (p.arquivo.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(p.arquivo.parent_path(), ec);  // the dialog then opens in it
  }
  return p;
}

PreviewDialog::PreviewDialog(const PreparedJob& job, const JobInfo& info, std::function<void()> print,
                             std::function<void()> savePdf, QWidget* parent)
    : QDialog(parent), job_(job) {
  setWindowTitle(QString::fromStdString(info.title.empty() ? "Visualizar impressão" : info.title));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* buttons = new QHBoxLayout;
  print_ = new QPushButton("Imprimir", this);
  pdf_ = new QPushButton("Salvar PDF", this);
  previous_ = new QPushButton("Anterior", this);
  next_ = new QPushButton("Próxima", this);
  counter_ = new QLabel(this);
  auto* close = new QPushButton("Fechar", this);
  buttons->addWidget(print_);
  buttons->addWidget(pdf_);
  buttons->addWidget(previous_);
  buttons->addWidget(counter_);
  buttons->addWidget(next_);
  buttons->addStretch();
  buttons->addWidget(close);
  layout->addLayout(buttons);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("pageArea");
  view_ = new QLabel;
  view_->setAlignment(Qt::AlignCenter);
  scroll_->setWidget(view_);
  scroll_->setWidgetResizable(true);
  scroll_->setBackgroundRole(QPalette::Dark);
  layout->addWidget(scroll_);
  connect(previous_, &QPushButton::clicked, this, [this] { showPage(page_ - 1); });
  connect(next_, &QPushButton::clicked, this, [this] { showPage(page_ + 1); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(print_, &QPushButton::clicked, this, [print = std::move(print)] { semExcecao(print); });
  connect(pdf_, &QPushButton::clicked, this, [savePdf = std::move(savePdf)] { semExcecao(savePdf); });
  pdf_->setEnabled(!job.pages.empty());
  // As large as a page wants, but never past the screen's free area: what does
  // not fit scrolls inside, with both scroll bars on the screen.
  QSize size(900, 1000);
  if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
    const QRect free = screen->availableGeometry();
    size = size.boundedTo(QSize(free.width() - kFrameRoom / 2, free.height() - kFrameRoom));
    resize(size);
    move(free.center() - rect().center());
  } else {
    resize(size);
  }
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
  PreviewDialog* shown = nullptr;
  auto print = [&] {
    try {
      PrinterOutput(queue_, spooler_).deliver(job, info);
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
      std::string message = e.what();
      // Without a default printer the job can still be kept: say where a printer is set and what else serves.
      if (queue_.empty() && semImpressoraPadrao(*spooler_))
        message +=
            ".\nInstale a impressora e defina-a como padrão nas impressoras do sistema (CUPS: "
            "http://localhost:631), ou guarde o relatório com \"Salvar PDF\".";
      else
        message += "\nO relatório continua aberto: ele pode ser impresso de novo ou guardado com \"Salvar PDF\".";
      ShowMessage(message);
    }
  };
  auto savePdf = [&] {
    const PropostaPdf proposta = propostaPdf(info);
    const std::filesystem::path file =
        choosePdfFile ? choosePdfFile(shown, info.title) : askPdfFile(shown, proposta.arquivo);
    if (file.empty()) return;
    try {
      PdfOutput(file).deliver(job, info);
      ShowMessage("Relatório salvo em " + file.string() + (proposta.nota.empty() ? "" : "\n" + proposta.nota));
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
      ShowMessage(e.what());
    }
  };
  PreviewDialog dialog(job, info, print, savePdf);
  shown = &dialog;
  if (onShown) QTimer::singleShot(0, &dialog, [&] { onShown(dialog); });
  dialog.exec();
}

}  // namespace talvora::report
