// Adds tables to the house: lists the tables there are and inserts as many
// new ones as asked.
#pragma once

#include <QDialog>
#include <memory>

class QCheckBox;
class QLabel;
class QSpinBox;

namespace talvora::app {
class TModeloGrade;
}

namespace talvora::sales {

class TviewMesas : public QDialog {
  Q_OBJECT

 public:
  explicit TviewMesas(QWidget* AOwner);
  ~TviewMesas() override;

  void executarClick();

 private:
  void listar();

  std::unique_ptr<app::TModeloGrade> mesas_;
  QLabel* lblTotal_;
  QCheckBox* swAdicionar_;
  QSpinBox* edQuantidade_;
};

}  // namespace talvora::sales
