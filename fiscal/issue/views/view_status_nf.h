// The fiscal status window: one borderless window, created at start and kept
// for the whole run, that shows which step of a web-service call is under way
// while the call holds the main thread.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

class QLabel;

namespace talvora::fiscal {

class IStatusNF;

class TviewStatusNF : public QDialog {
 public:
  static constexpr int kLargura = 463;
  static constexpr int kAltura = 271;

  explicit TviewStatusNF(QWidget* AOwner = nullptr);
  // Uninstalls the window when it is the one installed.
  ~TviewStatusNF() override;

  // Shows the window with `texto` in lblStatus and brings it to the front.
  void mostrar(const std::string& texto);
  void esconder();
  // Paints what is pending; the user's clicks wait until the call is over,
  // so that no second fiscal operation starts inside the first.
  void processarEventos();

  // Makes this window the one the fiscal integration drives.
  void instalar();

  QLabel* lblStatus() const { return lblStatus_; }

 private:
  class Status;

  QLabel* lblStatus_;
  std::unique_ptr<Status> status_;
};

}  // namespace talvora::fiscal
