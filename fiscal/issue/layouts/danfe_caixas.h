// Builders of the boxes and bands the NF-e prints are drawn with (labels cut
// at their box, lines, frames, grey strips, memos), and the fonts the printer's
// font setting gives them.
#pragma once

#include <string>

#include "fiscal/issue/layouts/frl_danfe_rl.h"
#include "fiscal/issue/layouts/orva_nfe_danfce_fortes.h"
#include "platform/report/report_engine.h"
#include "platform/report/report_model.h"

namespace talvora::fiscal::caixas {

using report::Align;
using report::Band;
using report::BandKind;
using report::Box;
using report::BoxKind;

// Font sizes are given in points where the settings speak of points.
constexpr double kPontosPorPixel = 0.75;
// The DANFE's number, series and sheet: bold, and never below 10 points.
constexpr double kNumeroDANFE = 14;

inline Box linha(double x, double y, double w, double h, std::string nome = "") {
  Box b;
  b.kind = BoxKind::Line;
  b.name = std::move(nome);
  b.left = x, b.top = y, b.width = w, b.height = h;
  return b;
}
inline Box horizontal(double x, double y, double w, std::string nome = "") {
  return linha(x, y, w, 0, std::move(nome));
}
inline Box vertical(double x, double y, double h, std::string nome = "") { return linha(x, y, 0, h, std::move(nome)); }
inline Box moldura(double x, double y, double w, double h, std::string nome = "") {
  Box b;
  b.kind = BoxKind::Frame;
  b.name = std::move(nome);
  b.left = x, b.top = y, b.width = w, b.height = h;
  return b;
}
inline Box faixa(double x, double y, double w, double h, uint32_t cor, std::string nome = "") {
  Box b;
  b.kind = BoxKind::Strip;
  b.name = std::move(nome);
  b.left = x, b.top = y, b.width = w, b.height = h;
  b.background = cor;
  return b;
}
// One line of text, cut at the box's width so it never runs into the next box.
inline Box rotulo(std::string nome, const std::string& texto, double x, double y, double w, const report::Font& f,
                  Align a = Align::Left) {
  Box b;
  b.kind = BoxKind::Label;
  b.name = std::move(nome);
  b.font = f;
  b.left = x, b.top = y, b.width = w;
  b.height = report::lineHeight(f);
  b.align = a;
  b.text = report::cutToWidth(f, texto, w);
  return b;
}
// Lines of text wrapped at the width; `cresce` lets the box grow with them.
inline Box memo(std::string nome, const std::string& texto, double x, double y, double w, double h,
                const report::Font& f, bool cresce, Align a = Align::Left) {
  Box b;
  b.kind = BoxKind::Memo;
  b.name = std::move(nome);
  b.text = texto;
  b.font = f;
  b.left = x, b.top = y, b.width = w, b.height = h;
  b.grow = cresce;
  b.align = a;
  return b;
}
inline Band banda(BandKind tipo, std::string nome, double altura) {
  Band b;
  b.kind = tipo;
  b.name = std::move(nome);
  b.height = altura;
  return b;
}
// A font of the setting's family; Courier New is a point smaller when asked.
inline report::Font fonte(TNomeFonte nome, double altura, bool negrito, bool courierMenor = true) {
  report::Font f;
  f.height = altura;
  f.bold = negrito;
  switch (nome) {
    case nfTimesNewRoman: f.family = "Times New Roman"; break;
    case nfCourierNew:
      f.family = "Courier New";
      if (courierMenor) f.height -= 1 / kPontosPorPixel;
      break;
    case nfArial: f.family = "Arial"; break;
  }
  return f;
}
// The whole text in the box: its font shrinks a size at a time until it fits
// (a value that is read whole, as the freight's payer, is never cut).
inline void inteiroNaLargura(Box& b, const std::string& texto) {
  b.text = texto;
  TOrvaNFeDANFCeFortes::AjustarFonteNaLargura(b, 5);
}
// Code 128 set C takes pairs of digits: any other text gets no bar code at all
// rather than a wrong one.
inline bool codigoDeBarrasValido(const std::string& digitos) {
  if (digitos.empty() || digitos.size() % 2 != 0) return false;
  for (char c : digitos)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace talvora::fiscal::caixas
