// A PDF's first page rendered at 96 dpi against its golden picture beside the
// tests, within a tolerance of differing pixels. TALVORA_UPDATE_GOLDEN=1
// rewrites the picture after an intended change.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/fiscal/issue/layouts/danfe_teste.h"

namespace talvora::fiscal::danfe_teste {

inline void conferirGolden(const fs::path& pdf, const fs::path& pasta, const std::string& nome) {
  const fs::path png = pasta / nome;
  rodar("pdftoppm -png -r 96 -f 1 -l 1 -singlefile " + citar(pdf) + " " + citar(png));
  const QImage pagina(QString::fromStdString(png.string() + ".png"));
  ASSERT_FALSE(pagina.isNull()) << nome;
  const QString guardada = QString(TALVORA_TEST_DIR) + "/golden/" + QString::fromStdString(nome) + ".png";
  if (std::getenv("TALVORA_UPDATE_GOLDEN")) {
    ASSERT_TRUE(pagina.save(guardada));
  }
  const QImage esperada(guardada);
  ASSERT_FALSE(esperada.isNull()) << "no golden page " << nome << "; run with TALVORA_UPDATE_GOLDEN=1";
  ASSERT_EQ(pagina.size(), esperada.size()) << nome;
  long diferentes = 0;
  for (int y = 0; y < pagina.height(); ++y)
    for (int x = 0; x < pagina.width(); ++x) {
      const QColor a = pagina.pixelColor(x, y), b = esperada.pixelColor(x, y);
      if (std::abs(a.red() - b.red()) > 48 || std::abs(a.green() - b.green()) > 48 ||
          std::abs(a.blue() - b.blue()) > 48)
        ++diferentes;
    }
  EXPECT_LT(diferentes, pagina.width() * pagina.height() / 1000) << nome << ": " << diferentes << " pixels differ";
}

}  // namespace talvora::fiscal::danfe_teste
