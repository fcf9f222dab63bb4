/*
 * Shows a window of result rows as a grid of tiles. inicio_ is the row in the top-left tile, and
 * both painting and mouse handling convert between rows and cells from it. A click goes through
 * linhaEm to selecionar, which moves the query before clicado is emitted. The wheel shifts
 * inicio_, and a model reset brings it and the selection back into range.
 */
#include "sales/views/grade_tiles.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

#include "persistence/query.h"
#include "ui/modelo_grade.h"

namespace talvora::sales {

GradeTiles::GradeTiles(QWidget* pai, app::TModeloGrade& modelo, Pintor pintor)
    : QWidget(pai), modelo_(modelo), pintor_(std::move(pintor)) {
  connect(&modelo_, &QAbstractItemModel::modelReset, this, [this] {
    if (inicio_ >= total()) inicio_ = 0;
    if (selecionada_ >= total()) selecionada_ = -1;
    update();
  });
}

void GradeTiles::setDimensoes(int linhas, int colunas) {
  linhas_ = std::max(1, linhas);
  colunas_ = std::max(1, colunas);
  update();
}

int GradeTiles::total() const { return modelo_.rowCount(); }

QRect GradeTiles::areaDa(int linha) const {
  const int pos = linha - inicio_;
  if (pos < 0 || pos >= linhas_ * colunas_) return {};
  const int w = width() / colunas_;
  const int h = height() / linhas_;
  return {(pos % colunas_) * w, (pos / colunas_) * h, w, h};
}

int GradeTiles::linhaEm(const QPoint& ponto) const {
  const int w = std::max(1, width() / colunas_);
  const int h = std::max(1, height() / linhas_);
  const int c = ponto.x() / w;
  const int l = ponto.y() / h;
  // The divisions drop a remainder, so a strip at the right or bottom can belong to no tile: 100
  // pixels in 3 columns give w = 33, and x = 99 gives column 3, hence -1.
  if (c >= colunas_ || l >= linhas_) return -1;
  const int linha = inicio_ + l * colunas_ + c;
  return linha < total() ? linha : -1;
}

void GradeTiles::selecionar(int linha) {
  if (linha < 0 || linha >= total()) return;
  selecionada_ = linha;
  if (modelo_.query()) modelo_.query()->moveTo(linha);
  update();
  emit clicado(linha);
}

void GradeTiles::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  const int fim = std::min(total(), inicio_ + linhas_ * colunas_);
  for (int linha = inicio_; linha < fim; ++linha) {
    const QRect area = areaDa(linha);
    pintor_(p, area, linha);
    if (linha == selecionada_) {
      p.setPen(QPen(Qt::black, 2, Qt::DashLine));
      p.setBrush(Qt::NoBrush);
      p.drawRect(area.adjusted(2, 2, -3, -3));
    }
  }
}

void GradeTiles::mousePressEvent(QMouseEvent* e) {
  const int linha = linhaEm(e->position().toPoint());
  if (linha >= 0) selecionar(linha);
}

void GradeTiles::mouseDoubleClickEvent(QMouseEvent* e) {
  const int linha = linhaEm(e->position().toPoint());
  if (linha < 0) return;
  selecionar(linha);
  emit duploClique(linha);
}

void GradeTiles::wheelEvent(QWheelEvent* e) {
  const int passo = e->angleDelta().y() < 0 ? colunas_ : -colunas_;
  // The last start keeps the final page full: 10 rows in 2 by 3 tiles stop at row 4, so scrolling
  // down goes 0, 3, 4.
  const int ultimoInicio = std::max(0, total() - linhas_ * colunas_);
  inicio_ = std::clamp(inicio_ + passo, 0, ultimoInicio);
  update();
}

}  // namespace talvora::sales
