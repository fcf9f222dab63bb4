// The information window of the program's own messages: a borderless window
// with the message and an "OK" button that can count down the seconds before
// it closes by itself.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "ui/tick_timer.h"

class QPushButton;

namespace talvora::app {

class TviewInformacao : public QDialog {
  Q_OBJECT

 public:
  // The designed size; a text that needs more gets a taller window (the
  // screen's height at most), where it scrolls.
  static constexpr int kLargura = 705;
  static constexpr int kAltura = 317;
  static constexpr int kAlturaTextoLongo = 550;
  // From this many characters on, the message gets the tall window.
  static constexpr int kTextoLongo = 500;

  // The countdown runs only when `ATimer` is true, from `ANumTime` seconds.
  TviewInformacao(QWidget* AOwner, const QString& AInformacao, bool ATimer, int ANumTime);
  ~TviewInformacao() override;

  int segundos() const { return segundos_; }

  void done(int r) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void aoTique();

  QPushButton* cxButton1_;
  QPushButton* btnSair_;
  std::unique_ptr<TickTimer> JvThreadTimer1_;
  int segundos_;
};

}  // namespace talvora::app
