// The progress of an import file on the screen that runs it: a bar and "n de
// total". Imports run on the main thread; each step lets the window paint
// while the user's input waits for the end.
#pragma once

#include <QWidget>
#include <cstddef>

class QLabel;
class QProgressBar;

namespace talvora::app {

class TProgressoImportacao : public QWidget {
  Q_OBJECT

 public:
  explicit TProgressoImportacao(QWidget* pai);

  // Lines done of all; shown every 50 lines and at the last one.
  void passo(std::size_t feitas, std::size_t total);
  void limpar();

  std::size_t feitas() const { return feitas_; }
  std::size_t total() const { return total_; }

 private:
  QProgressBar* barra_;
  QLabel* rotulo_;
  std::size_t feitas_ = 0;
  std::size_t total_ = 0;
};

}  // namespace talvora::app
