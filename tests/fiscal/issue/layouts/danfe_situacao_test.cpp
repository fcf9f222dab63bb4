// The status of a DANFE that has no fiscal value (never sent, denied, refused,
// cancelled) is printed whole where nothing covers it, on the portrait and the
// landscape forms, and the key's bar code still reads at a 300 dpi printer's
// resolution. What the engine lays out shows no bar over the status' box, and
// the PDF's pixels in that box hold the text and no bar.
#include <gtest/gtest.h>

#include <QImage>
#include <functional>

#include "fiscal/issue/layouts/orva_nfe_danfe_rl.h"
#include "platform/report/report_output.h"
#include "tests/fiscal/issue/layouts/danfe_teste.h"
#include "tests/support/temp_dir.h"

namespace talvora::fiscal {
namespace {

using namespace danfe_teste;

// Keeps the pages of the last job printed.
struct SpoolerDeSituacao : report::PrintSpooler {
  report::PreparedJob ultimo;
  std::vector<std::string> queues() override { return {"ESCRITORIO"}; }
  std::string defaultQueue() override { return "ESCRITORIO"; }
  void submit(const std::string&, const report::PreparedJob& job, const report::JobInfo&) override { ultimo = job; }
};

struct CasoSituacao {
  const char* nome;
  std::function<void(TNFe&, TOrvaNFeDANFeRL&)> preparar;
  const char* situacao;  // the status text, whole
};

// How much of the rectangle's height a column of dark pixels spans at most.
double colunaEscuraMaisAlta(const QImage& img, const QRect& r) {
  double maior = 0;
  for (int x = r.left(); x <= r.right(); ++x) {
    int escuros = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      if (qGray(img.pixel(x, y)) < 96) ++escuros;
    maior = std::max(maior, static_cast<double>(escuros) / r.height());
  }
  return maior;
}

int pixelsEscuros(const QImage& img, const QRect& r) {
  int n = 0;
  for (int x = r.left(); x <= r.right(); ++x)
    for (int y = r.top(); y <= r.bottom(); ++y) n += qGray(img.pixel(x, y)) < 96 ? 1 : 0;
  return n;
}

TEST(DANFeSituacao, StatusStandsClearOfTheKeyBarCode) {
  const CasoSituacao casos[] = {
      {"never sent", [](TNFe& n, TOrvaNFeDANFeRL&) { n.procNFe = {}; }, "NF-E NÃO ENVIADA PARA SEFAZ"},
      {"denied", [](TNFe& n, TOrvaNFeDANFeRL&) { n.procNFe.cStat = 110; }, "NF-e DENEGADA"},
      {"refused",
       [](TNFe& n, TOrvaNFeDANFeRL&) {
         n.procNFe.cStat = 539;
         n.procNFe.xMotivo = "Rejeicao: Duplicidade de NF-e com diferenca na Chave de Acesso";
       },
       "Rejeicao: Duplicidade de NF-e com diferenca na Chave de Acesso"},
      {"cancelled", [](TNFe& n, TOrvaNFeDANFeRL&) { n.procNFe.cStat = 135; }, "NF-e CANCELADA"},
      {"cancelled by the printer", [](TNFe&, TOrvaNFeDANFeRL& d) { d.NFeCancelada = true; }, "NF-e CANCELADA"},
  };
  const std::string chave = std::string(kChaveNFe).substr(3);
  for (const TfscTipoImpressao tipo : {tiRetrato, tiPaisagem}) {
    for (const CasoSituacao& caso : casos) {
      SCOPED_TRACE(std::string(tipo == tiRetrato ? "portrait, " : "landscape, ") + caso.nome);
      testing::TempDir pasta;
      auto spooler = std::make_shared<SpoolerDeSituacao>();
      TOrvaNFeDANFeRL danfe;
      danfe.SetPathPDF(pasta.path().string());
      danfe.MostrarStatus = false;
      danfe.MostrarPreview = false;
      danfe.Impressora = "ESCRITORIO";
      danfe.Spooler = spooler;
      danfe.SetTipoDANFE(tipo);
      TNFe nfe = notaAtacado();
      caso.preparar(nfe, danfe);

      // The laid-out page: the status whole, and no bar nor other text over it.
      danfe.ImprimirDANFE(&nfe);
      ASSERT_FALSE(spooler->ultimo.pages.empty());
      const report::PreparedPage& pagina = spooler->ultimo.pages[0];
      const report::DrawItem* situacao = nullptr;
      for (const report::DrawItem& it : pagina.items)
        if (it.kind == report::DrawItem::Kind::Text && it.text.toStdString() == caso.situacao) situacao = &it;
      ASSERT_NE(situacao, nullptr) << "the status is printed whole";
      for (const report::DrawItem& it : pagina.items) {
        if (&it == situacao) continue;
        if (it.kind == report::DrawItem::Kind::Bars) {
          EXPECT_FALSE(it.rect.intersects(situacao->rect)) << "a bar code covers the status";
        } else if (it.kind == report::DrawItem::Kind::Text && !it.text.trimmed().isEmpty()) {
          EXPECT_FALSE(it.rect.intersects(situacao->rect)) << "\"" << it.text.toStdString() << "\" over the status";
        }
      }

      // The PDF as a 300 dpi printer draws it.
      danfe.ImprimirDANFEPDF(&nfe);
      const fs::path png = pasta.path() / "pagina";
      rodar("pdftoppm -png -r 300 -f 1 -l 1 -singlefile " + citar(danfe.ArquivoPDF()) + " " + citar(png));
      const std::string lido = rodar("zbarimg -q " + citar(png.string() + ".png"));
      EXPECT_NE(lido.find("CODE-128:" + chave), std::string::npos) << lido;
      EXPECT_NE(textoBruto(danfe.ArquivoPDF()).find(caso.situacao), std::string::npos);
      QImage img(QString::fromStdString(png.string() + ".png"));
      ASSERT_FALSE(img.isNull());
      const double escala = img.width() / pagina.widthPx;
      const QRectF& r = situacao->rect;
      const QRect caixa(static_cast<int>(r.left() * escala), static_cast<int>(r.top() * escala),
                        static_cast<int>(r.width() * escala), static_cast<int>(r.height() * escala));
      ASSERT_TRUE(img.rect().contains(caixa));
      EXPECT_GT(pixelsEscuros(img, caixa), 200) << "the status' letters are on the page";
      // A bar is a dark column from top to bottom of the box; letters never are.
      EXPECT_LT(colunaEscuraMaisAlta(img, caixa), 0.9) << "a bar runs through the status' box";
    }
  }
}

}  // namespace
}  // namespace talvora::fiscal
