// What a thermal printer got turned back into a picture, as a shop would look
// at it: the GS v 0 raster commands of a byte stream stacked row under row
// (the bytes before the first and after the last kept apart), and a
// monochrome picture as an image to save and read with zbarimg.
#pragma once

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/imagem_monocromatica.h"

namespace talvora::fiscal::raster_teste {

struct RasterLido {
  int largura = 0;   // dots across, from the first command
  int comandos = 0;  // GS v 0 commands read
  bool larguraUnica = true;
  std::string antes, depois;  // the bytes around the raster
  QImage imagem;              // black on white
};

inline QImage imagemDe(const TImagemMonocromatica& m) {
  QImage img(std::max(1, m.largura), std::max(1, m.altura), QImage::Format_Grayscale8);
  img.fill(255);
  for (int y = 0; y < m.altura; ++y)
    for (int x = 0; x < m.largura; ++x)
      if (m.preto(x, y)) img.scanLine(y)[x] = 0;
  return img;
}

inline RasterLido lerRaster(const std::string& bytes) {
  RasterLido r;
  TImagemMonocromatica m;
  const std::string gs = "\x1D\x76\x30";
  size_t at = bytes.find(gs);
  r.antes = bytes.substr(0, at);
  size_t fim = at;
  while (at != std::string::npos && at + 8 <= bytes.size() && bytes.compare(at, 3, gs) == 0) {
    auto b = [&](size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    const int porLinha = b(4) | b(5) << 8, linhas = b(6) | b(7) << 8;
    const size_t tamanho = static_cast<size_t>(porLinha) * static_cast<size_t>(linhas);
    if (at + 8 + tamanho > bytes.size()) break;
    if (r.comandos == 0) m.largura = porLinha * 8;
    r.larguraUnica = r.larguraUnica && porLinha * 8 == m.largura;
    m.pontos.insert(m.pontos.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                    bytes.begin() + static_cast<std::ptrdiff_t>(at + 8 + tamanho));
    m.altura += linhas;
    ++r.comandos;
    at += 8 + tamanho;
    fim = at;
  }
  if (fim != std::string::npos) r.depois = bytes.substr(fim);
  r.largura = m.largura;
  if (r.larguraUnica) r.imagem = imagemDe(m);
  return r;
}

// The picture saved as `png` and its QR code as zbarimg reads it ("" for none).
inline std::string lerQRCode(const QImage& imagem, const std::filesystem::path& png) {
  if (!imagem.save(QString::fromStdString(png.string()))) return "sem imagem";
  std::string saida;
  if (FILE* p = popen(("zbarimg --raw -q '" + png.string() + "' 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) saida.append(buf, n);
    pclose(p);
  }
  while (!saida.empty() && (saida.back() == '\n' || saida.back() == ' ')) saida.pop_back();
  return saida;
}

}  // namespace talvora::fiscal::raster_teste
