// A tile view over a screen's grid model: one tile per row of the result,
// laid out in a fixed number of rows and columns (the rest scrolls with the
// wheel). Clicking a tile makes its row the query's current row, so the
// details bound to the query follow it.
#pragma once

#include <QWidget>
#include <functional>

namespace talvora::app {
class TModeloGrade;
}

namespace talvora::sales {

class GradeTiles : public QWidget {
  Q_OBJECT

 public:
  // Paints the tile of result row `linha` into `area`.
  using Pintor = std::function<void(QPainter& p, const QRect& area, int linha)>;

  GradeTiles(QWidget* pai, app::TModeloGrade& modelo, Pintor pintor);

  app::TModeloGrade& modelo() const { return modelo_; }
  void setDimensoes(int linhas, int colunas);
  int linhas() const { return linhas_; }
  int colunas() const { return colunas_; }
  // The tile's rectangle of result row `linha` (empty when it is scrolled away).
  QRect areaDa(int linha) const;
  // Moves the query to `linha` and tells the listeners.
  void selecionar(int linha);
  int selecionada() const { return selecionada_; }

 Q_SIGNALS:
  void clicado(int linha);
  void duploClique(int linha);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  int linhaEm(const QPoint& ponto) const;
  int total() const;

  app::TModeloGrade& modelo_;
  Pintor pintor_;
  int linhas_ = 1;
  int colunas_ = 1;
  int inicio_ = 0;  // first row shown
  int selecionada_ = -1;
};

}  // namespace talvora::sales
