// Renders a 50-item NFC-e receipt to PDF through its layout on the report
// engine and, in the same run, plain QPainter code that draws the same lines
// and QR code on a QPdfWriter page; prints both times and their ratio.
// The target is a ratio of at most 3.
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fiscal/document/nfe.h"
#include "fiscal/issue/layouts/orva_nfe_danfce_fortes.h"
#include "platform/datetime.h"
#include "platform/report/barcode.h"

namespace talvora::fiscal {
namespace {

// Given to both renderings, so each has the same QR text to encode.
const char* const kQR =
    "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=35190211222333000181650010000001231123456786|2|2|1|"
    "0123456789ABCDEF0123456789ABCDEF01234567";

// Builds the receipt in memory with totals that agree for any item count: each item is 2 x 12.50 =
// 25.00, so 50 items give 1,250.00, paid in a single payment.
TNFe venda(int itens) {
  TNFe nfe;
  nfe.infNFe.ID = "NFe35190211222333000181650010000001231123456786";
  nfe.Ide.modelo = 65;
  nfe.Ide.nNF = 123;
  nfe.Ide.serie = 1;
  nfe.Ide.dEmi = EncodeDateTime(2019, 2, 27, 14, 5, 9);
  nfe.Emit.CNPJCPF = "11222333000181";
  nfe.Emit.xNome = "RESTAURANTE EXEMPLO LTDA";
  nfe.Emit.EnderEmit.xLgr = "RUA DAS FLORES";
  nfe.Emit.EnderEmit.nro = "7";
  nfe.Emit.EnderEmit.xMun = "SAO PAULO";
  nfe.Emit.EnderEmit.UF = "SP";
  for (int i = 1; i <= itens; ++i) {
    TProd& p = nfe.Det.Add().Prod;
    p.nItem = i;
    // Codes run from 101, so 50 items end at 150; plainReceipt draws the same codes.
    p.cProd = std::to_string(100 + i);
    p.xProd = "PRODUTO DE TESTE NUMERO " + std::to_string(i);
    p.uCom = "UN";
    p.qCom = 2;
    p.vUnCom = 12.5;
    p.vProd = 25;
  }
  nfe.Total.ICMSTot.vProd = 25.0 * itens;
  nfe.Total.ICMSTot.vNF = 25.0 * itens;
  auto& pg = nfe.pag.Add();
  pg.vPag = 25.0 * itens;
  nfe.infNFeSupl.qrCode = kQR;
  nfe.infNFeSupl.urlChave = "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta";
  nfe.procNFe.cStat = 100;
  nfe.procNFe.nProt = "135190000012345";
  return nfe;
}

// The same receipt drawn line by line, with no layout work at all.
void plainReceipt(const QString& file, int itens) {
  const double lh = 12;
  // Sizes the page before anything is drawn. For 50 items this is 72 lines of 12, or 864, plus 137
  // for the QR code and 40 to spare: 1041 units of 1/96 inch, about 275 mm. The text and the code
  // end at 915, so they fit on one page.
  const int lines = 8 + itens + 6 + 8;
  const double height = lines * lh + 137 + 40;
  QPdfWriter w(file);
  w.setPageLayout(QPageLayout(QPageSize(QSizeF(80, height / 96 * 25.4), QPageSize::Millimeter),
                              QPageLayout::Portrait, QMarginsF()));
  QPainter p(&w);
  // Makes one drawing unit 1/96 inch, the unit the height was computed in, whatever the writer's
  // resolution; at 1200 dpi the factor is 12.5. The fonts' pixel sizes scale with it.
  p.scale(w.logicalDpiX() / 96.0, w.logicalDpiY() / 96.0);
  QFont sans("Liberation Sans");
  sans.setPixelSize(9);
  QFont mono("Liberation Mono");
  mono.setPixelSize(9);
  mono.setBold(true);
  double y = 10;
  // y is the text's baseline and moves down one line after each call, so the order of the calls is
  // the order on paper.
  auto line = [&](const QString& s) {
    p.drawText(QPointF(4, y), s);
    y += lh;
  };
  p.setFont(sans);
  line("CNPJ: 11.222.333/0001-81 RESTAURANTE EXEMPLO LTDA");
  line("RUA DAS FLORES, 7 - SAO PAULO - SP");
  line("DOCUMENTO AUXILIAR DA NOTA FISCAL DE CONSUMIDOR ELETRÔNICA");
  p.setFont(mono);
  line("#   Código   Descrição   Qtde Un Valor unit. Valor total");
  for (int i = 1; i <= itens; ++i)
    line(QString("%1 %2 PRODUTO DE TESTE NUMERO %3 2 UN X 12,50 25,00").arg(i, 3, 10, QChar('0')).arg(100 + i).arg(i));
  p.setFont(sans);
  // These totals are fixed text for 50 items; they match the receipt from venda only while main
  // passes 50 to both.
  for (const char* s : {"QTD. TOTAL DE ITENS 050", "VALOR TOTAL R$ 1.250,00", "FORMA DE PAGAMENTO Valor Pago",
                        "Dinheiro 1.250,00", "Consulte pela Chave de Acesso em",
                        "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta",
                        "3519 0211 2223 3300 0181 6500 1000 0001 2311 2345 6786", "CONSUMIDOR NÃO IDENTIFICADO",
                        "NFC-e nº 000000123 Série 001 27/02/2019 14:05:09",
                        "Protocolo de Autorização: 135190000012345"})
    line(s);
  const report::QrMatrix qr = report::encodeQr(kQR, 'L', 1);
  // Stretches the symbol to 137 units whatever its module count; 49 modules would be about 2.8
  // units each. Starting at x = 82 nearly centres it on the 80 mm page, which is about 302 units
  // wide.
  const double s = 137.0 / qr.size;
  for (int r = 0; r < qr.size; ++r)
    for (int c = 0; c < qr.size; ++c)
      if (qr.at(c, r)) p.fillRect(QRectF(82 + c * s, y + r * s, s, s), Qt::black);
}

// Mean seconds per call of f, which runs runs + 1 times: the first call is left out of the time so
// that one-off loading does not weigh on the mean.
double secondsPer(int runs, const std::function<void()>& f) {
  f();  // warm-up: fonts, plug-ins
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

}  // namespace
}  // namespace talvora::fiscal

int main(int argc, char** argv) {
  using namespace talvora::fiscal;
  // Must come before QGuiApplication, which chooses its platform plug-in when constructed. A
  // platform already set by the caller is kept.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  const auto dir = std::filesystem::temp_directory_path() / "talvora-bench-danfce";
  std::filesystem::create_directories(dir);
  const QString plainFile = QString::fromStdString((dir / "plain.pdf").string());

  // The receipt and the layout object are made once, outside the timed calls, so the layout figure
  // covers the rendering and writing of the PDF but not the building of the data.
  const TNFe nfe = venda(50);
  TOrvaNFeDANFCeFortes danfce;
  danfce.MostrarStatus = false;
  danfce.SetPathPDF(dir.string());
  const double layout = secondsPer(runs, [&] { danfce.ImprimirDANFEPDF(&nfe); });
  // Each run writes the same file again. The painter and the writer are destroyed inside
  // plainReceipt, so finishing the PDF is part of the measured time.
  const double plain = secondsPer(runs, [&] { plainReceipt(plainFile, 50); });
  // Seconds become milliseconds for print, while the ratio has no unit: 30 ms against 12 ms would
  // print 2.50, within the target.
  std::printf("DANFCE, 50 items: layout %.2f ms, plain QPainter %.2f ms, ratio %.2f\n", layout * 1e3, plain * 1e3,
              layout / plain);
  // The target is only printed; a higher ratio does not change the exit code.
  std::printf("target: ratio at most 3\n");
  std::filesystem::remove_all(dir);
  return 0;
}
