// The simplified DANFE chosen by the printer's kind: PDF texts of named
// documents, its paper, the key's bar code, long item lists over pages and
// its golden page.
#include <gtest/gtest.h>

#include <QImage>
#include <functional>

#include "fiscal/issue/layouts/frl_danfe_rl_simplificado.h"
#include "fiscal/issue/layouts/orva_nfe_danfe_rl.h"
#include "platform/text.h"
#include "tests/fiscal/issue/layouts/danfe_golden.h"
#include "tests/fiscal/issue/layouts/danfe_teste.h"
#include "tests/support/temp_dir.h"

namespace talvora::fiscal {
namespace {

using namespace danfe_teste;

// Sets up one printing of the simplified form. Each test, and each case inside a test, builds its
// own, so the options and the folder start fresh. The folder is declared before the printer and is
// therefore destroyed after it.
struct ImpressaoSimplificada {
  testing::TempDir pasta;
  TOrvaNFeDANFeRL danfe;
  ImpressaoSimplificada() {
    danfe.SetPathPDF(pasta.path().string());
    danfe.MostrarStatus = false;
    danfe.SetTipoDANFE(tiSimplificado);
  }
  // Prints first and asks for the file name afterwards, since the name belongs to the last
  // printing. The file lies in the fixture's folder, so keep the fixture alive while reading it.
  fs::path pdf(const TNFe& nfe) {
    danfe.ImprimirDANFEPDF(&nfe);
    return danfe.ArquivoPDF();
  }
};

// Steps over the six characters of "Pages:" and lets atoi skip the blanks that follow. It gives 0
// when pdfinfo printed no such line, for example because the tool could not run, and the caller's
// minimum then fails.
int paginasDoPDF(const fs::path& pdf) {
  const std::string info = infoPDF(pdf);
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
}

// One row of the text table: the change made to a fresh note, the texts its PDF must hold and the
// ones it must not. Both lists are matched as substrings, so a line break inside a text also pins
// where the printed line ends.
struct CasoSimplificado {
  const char* nome;
  std::function<void(TNFe&)> preparar;
  std::vector<std::string> presentes;
  std::vector<std::string> ausentes;
};

// Every case starts from the same authorised note with one item and a total of 1.234,50, and
// changes only what it names. The tax percentage is measured against that total: 123,45 of
// 1.234,50 is printed as 10,00%.
TEST(DANFeSimplificado, TextosDosDocumentos) {
  const CasoSimplificado casos[] = {
      {"autorizada",
       [](TNFe&) {},
       {"DANFE Simplificado da NF-e",
        "CHAVE DE ACESSO",
        "3519 0311 2223 3300 0181 5500 1000 0045 6713 0405 0601",
        "Protocolo de Autorização\n",
        "135190000054321 01/03/2019 10:05:30",
        "EMISSÃO NORMAL",
        "Número: 000.004.567 - Série: 001",
        "0 - ENTRADA / 1 - SAÍDA",
        "DESTINATÁRIO",
        "MERCADO CLIENTE LTDA",
        "RUA DO COMERCIO, 12, BRAS, SAO PAULO/ SP",
        "CNPJ: 11.222.333/0001-81 IE: 110042490114",
        "ITEM",
        "V. ITEM (R$)",
        "P0001",
        "PRODUTO DE TESTE NUMERO 1",
        "2,0000",
        "12,5000",
        "25,00",
        "Qtde Total de Itens",
        "1.234,50"},
       {"Protocolo de Autorização:", "CANCELADA", "HOMOLOGAÇÂO", "Contingencia"}},
      {"cancelada em homologacao",
       [](TNFe& n) {
         // Both the cancelled status and the test environment are set here. The cancellation takes
         // the place of the "no fiscal value" notice, while the protocol caption still tells the
         // environment.
         n.procNFe.cStat = 101;
         n.Ide.tpAmb = taHomologacao;
       },
       {"NF-e CANCELADA", "Protocolo de Homologação de Cancelamento"},
       {"HOMOLOGAÇÂO - SEM VALOR FISCAL"}},
      {"homologacao", [](TNFe& n) { n.Ide.tpAmb = taHomologacao; }, {"HOMOLOGAÇÂO - SEM VALOR FISCAL"}, {}},
      {"denegada", [](TNFe& n) { n.procNFe.cStat = 110; }, {"NF-e DENEGADA", "Protocolo de Denegação de Uso"}, {}},
      {"FS-DA sem protocolo",
       [](TNFe& n) {
         // Without a protocol the caption ends in a colon. The authorised case expects the same
         // caption without it, which is why the version with the colon is among its absent texts.
         n.Ide.tpEmis = teFSDA;
         n.procNFe = {};
       },
       {"CONTINGENCIA FS-DA", "DANFE em Contingencia - impresso em", "problemas tecnicos", "Protocolo de Autorização:"},
       {"EMISSÃO NORMAL"}},
      {"total zero",
       [](TNFe& n) {
         // A zero total leaves nothing to divide the taxes by, and the line must still come out
         // with 0,00%.
         n.Total.ICMSTot.vNF = 0;
         n.Total.ICMSTot.vTotTrib = 0;
       },
       {"Valor aprox. dos tributos: 0,00(0,00%)(Fonte: IBPT)"},
       {}},
      {"tributos de dez por cento",
       [](TNFe& n) { n.Total.ICMSTot.vTotTrib = 123.45; },
       {"Valor aprox. dos tributos: 123,45(10,00%)(Fonte: IBPT)"},
       {}},
      {"numero zero no endereco",
       [](TNFe& n) { n.Emit.EnderEmit.nro = "0"; },
       {"RUA DO COMERCIO, BRAS, SAO PAULO/ SP"},
       {"COMERCIO, 0"}},
      {"informacao do item",
       [](TNFe& n) { n.Det.Items(0).infAdProd = "LOTE 77"; },
       {"PRODUTO DE TESTE NUMERO 1\n", "\nInfAd: LOTE 77\n"},
       {}},
  };
  for (const CasoSimplificado& c : casos) {
    SCOPED_TRACE(c.nome);
    ImpressaoSimplificada t;
    TNFe nfe = notaAtacado(1);
    c.preparar(nfe);
    const fs::path pdf = t.pdf(nfe);
    const std::string texto = textoBruto(pdf);
    // These are EXPECT checks, so one run reports every missing text of a case along with the
    // whole page text.
    for (const std::string& s : c.presentes) EXPECT_NE(texto.find(s), std::string::npos) << s << "\n" << texto;
    for (const std::string& s : c.ausentes) EXPECT_EQ(texto.find(s), std::string::npos) << s << "\n" << texto;
  }
}

// 90 x 180 mm paper; zbarimg reads the key off a page at a 300 dpi
// printer's resolution.
TEST(DANFeSimplificado, PapelECodigoDeBarras) {
  ImpressaoSimplificada t;
  const fs::path pdf = t.pdf(notaAtacado(1));
  const std::string info = infoPDF(pdf);
  // A point is 1/72 inch, so 90 mm is 90 / 25.4 * 72 = 255.1 points and 180 mm is 510.2, which
  // pdfinfo rounds to 255 x 510.
  EXPECT_NE(info.find("Page size:       255 x 510 pts"), std::string::npos) << info;
  const fs::path png = t.pasta.path() / "simplificado";
  // With -singlefile the tool adds no page number and only appends ".png" to the name it is given,
  // hence the suffix added for zbarimg below.
  rodar("pdftoppm -png -r 300 -f 1 -l 1 -singlefile " + citar(pdf) + " " + citar(png));
  const std::string lido = rodar("zbarimg -q " + citar(png.string() + ".png"));
  EXPECT_NE(lido.find("CODE-128:35190311222333000181550010000045671304050601"), std::string::npos) << lido;
}

// Forty items and one whose information is taller than a page: every item on
// the pages that follow, once and in order, the tall one whole.
TEST(DANFeSimplificado, ItensContinuamNasPaginas) {
  ImpressaoSimplificada t;
  TNFe nfe = notaAtacado(40);
  std::string longo;
  // Builds "DET001 DET002 ... DET060". The fixed width makes each word distinct and none the
  // beginning of another, so a cut or lost piece can be named.
  for (int i = 1; i <= 60; ++i) longo += (i > 1 ? " " : "") + std::string("DET") + PreencherZeros(i, 3);
  // Items are counted from zero, so the tall text belongs to P0005.
  nfe.Det.Items(4).infAdProd = longo;
  const fs::path pdf = t.pdf(nfe);
  const int paginas = paginasDoPDF(pdf);
  // At least three pages are needed for the test to see a page that is neither the first nor the
  // last.
  ASSERT_GE(paginas, 3);
  const std::string texto = textoBruto(pdf);
  size_t at = 0;
  for (int i = 1; i <= 40; ++i) {
    const std::string codigo = "P" + PreencherZeros(i, 4);
    // The search starts where the previous code was found, so a code printed ahead of its
    // predecessor is not accepted.
    const size_t achou = texto.find(codigo, at);
    ASSERT_NE(achou, std::string::npos) << codigo << " missing or out of order";
    EXPECT_EQ(texto.find(codigo, achou + 1), std::string::npos) << codigo << " printed twice";
    at = achou;
  }
  // The second walk starts again from the top, because the tall text sits among the codes already
  // passed.
  at = 0;
  for (int i = 1; i <= 60; ++i) {
    const std::string d = "DET" + PreencherZeros(i, 3);
    const size_t achou = texto.find(d, at);
    ASSERT_NE(achou, std::string::npos) << d;
    at = achou;
  }
  // The emission data repeat above the items of every page, the key band only on the first.
  for (int p = 1; p <= paginas; ++p) {
    const std::string pagina =
        rodar("pdftotext -raw -f " + std::to_string(p) + " -l " + std::to_string(p) + " " + citar(pdf) + " -");
    // Only pages with an item code are checked. A page filled by the rest of the tall text alone
    // has no "P00" and is left out.
    if (pagina.find("P00") != std::string::npos) {
      EXPECT_NE(pagina.find("Número: 000.004.567"), std::string::npos) << "page " << p << "\n" << pagina;
    }
  }
  // The inner search finds the first title and the outer one starts one character later, so a
  // repeat on any page would be found.
  EXPECT_EQ(texto.find("DANFE Simplificado da NF-e", texto.find("DANFE Simplificado da NF-e") + 1), std::string::npos);
}

// With the expanded logo the issuer band shows the picture alone.
TEST(DANFeSimplificado, LogoExpandido) {
  testing::TempDir pasta;
  QImage logo(40, 20, QImage::Format_RGB32);
  logo.fill(Qt::blue);
  const fs::path arquivo = pasta.path() / "logo.png";
  ASSERT_TRUE(logo.save(QString::fromStdString(arquivo.string())));
  for (bool expandir : {false, true}) {
    TDANFeRLParametros p;
    // The layout is prepared directly and its boxes are inspected, without going through a PDF.
    p.ALogo = arquivo.string();
    p.AExpandirLogoMarca = expandir;
    TfrlDANFeRLSimplificado layout;
    layout.Preparar(nullptr, notaAtacado(1), p, true);
    const report::Band* emitente = nullptr;
    for (const report::Band& b : layout.Relatorio().bands)
      if (b.name == "rlbEmitente") emitente = &b;
    // Stops here if no band has that name, since the lines below follow the pointer. It points
    // into the layout's own bands.
    ASSERT_NE(emitente, nullptr);
    EXPECT_TRUE(emitente->boxes[0].visible);
    EXPECT_EQ(emitente->boxes[0].width, expandir ? 284 : 88);
    EXPECT_EQ(emitente->boxes[1].visible, !expandir) << "issuer memo";
  }
}

// Puts the test environment notice, an item with extra information between two plain ones and a
// tax line of 50 over 1.234,50, or 4,05%, in one compared document.
TEST(DANFeSimplificadoGolden, IgualAPaginaGuardada) {
  ImpressaoSimplificada t;
  TNFe nfe = notaAtacado(3);
  nfe.Ide.tpAmb = taHomologacao;
  nfe.Det.Items(1).infAdProd = "ENTREGAR NO DEPOSITO";
  nfe.Total.ICMSTot.vTotTrib = 50;
  conferirGolden(t.pdf(nfe), t.pasta.path(), "danfe_simplificado");
}

}  // namespace
}  // namespace talvora::fiscal
