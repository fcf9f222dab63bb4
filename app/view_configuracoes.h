// The settings screen: the installation's line of business, sale mode, NFC-e
// emission form and counter options, edited with toggle switches.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QDialog>

class QLabel;
class QLineEdit;
class QSpinBox;

namespace talvora::app {

inline constexpr const char* kConfigAlterada = "Alteração efetuada com sucesso!";
inline constexpr const char* kConfigFalhou = "Falha ao alterar as configurações!";

// A toggle switch: a track with a thumb at its right while on, at its left
// while off, and the caption of its state beside it.
class TInterruptor : public QAbstractButton {
  Q_OBJECT

 public:
  TInterruptor(const QString& ligado, const QString& desligado, QWidget* pai);
  void setCorPolegar(const QColor& cor);
  QColor corPolegar() const { return polegar_; }
  QString legenda() const { return isChecked() ? ligado_ : desligado_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString ligado_;
  QString desligado_;
  QColor polegar_{Qt::white};
};

class TviewConfiguracoes : public QDialog {
  Q_OBJECT

 public:
  explicit TviewConfiguracoes(QWidget* AOwner);

  void gravar();

 private:
  void aoMudarModoVenda();
  static void colorir(TInterruptor* s);

  TInterruptor* swRamo_;
  TInterruptor* swModoVenda_;
  TInterruptor* swEmissao_;
  TInterruptor* swBalcao_;
  TInterruptor* swAtendente_;
  QLineEdit* taxa_;
  QLabel* lblTaxa_;
  QSpinBox* digitos_;
};

}  // namespace talvora::app
