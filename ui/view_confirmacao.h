// The confirmation window: a question with the buttons "SIM" and "NAO". Each
// window keeps its own answer, so an earlier "SIM" never answers a later question.
#pragma once

#include <QDialog>
#include <QString>

class QPushButton;

namespace talvora::app {

class TviewConfirmacao : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kLargura = 856;
  static constexpr int kAltura = 271;
  static constexpr double kOpacidade = 240.0 / 255.0;

  TviewConfirmacao(QWidget* AOwner, const QString& APegunta);

  // True only when "SIM" closed the window.
  bool resposta() const { return resposta_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPushButton* btnSair_;
  bool resposta_ = false;
};

}  // namespace talvora::app
