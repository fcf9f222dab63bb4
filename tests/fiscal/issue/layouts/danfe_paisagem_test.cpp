// The landscape DANFE chosen by the printer's landscape kind: PDF texts of
// named documents, the page, the key's bar code, a long document over pages,
// values kept in their boxes and its golden page.
#include <gtest/gtest.h>

#include <functional>

#include "fiscal/issue/layouts/frl_danfe_rl_paisagem.h"
#include "fiscal/issue/layouts/frl_danfe_rl_retrato.h"
#include "fiscal/issue/layouts/orva_nfe_danfe_rl.h"
#include "fiscal/services/orva_nfe.h"
#include "platform/report/report_engine.h"
#include "platform/text.h"
#include "tests/fiscal/issue/layouts/danfe_golden.h"
#include "tests/fiscal/issue/layouts/danfe_teste.h"
#include "tests/support/temp_dir.h"

namespace talvora::fiscal {
namespace {

using namespace danfe_teste;

// Prints sample notes through the landscape printer and checks the results at two levels. Some
// tests write a real PDF and read it back with command-line tools, for its texts, page data, bar
// codes or fonts. Others prepare the layout directly and measure its boxes or the prepared page
// items, where positions and font sizes can be compared exactly. Two of the tests run the portrait
// layout through the same checks, and the last one compares a whole page with a stored picture.
struct ImpressaoPaisagem {
  testing::TempDir pasta;
  TOrvaNFeDANFeRL danfe;
  ImpressaoPaisagem() {
    danfe.SetPathPDF(pasta.path().string());
    danfe.MostrarStatus = false;
    danfe.SetTipoDANFE(tiPaisagem);
  }
  // The file is named by the access key, so printing another sample note with the same key into
  // this folder replaces the earlier PDF. Read what is needed from one file before printing the
  // next.
  fs::path pdf(const TNFe& nfe) {
    danfe.ImprimirDANFEPDF(&nfe);
    return danfe.ArquivoPDF();
  }
};

// Pages count from 1. The raw mode keeps the text in the order it was drawn, and the final dash
// sends it to the output that rodar returns.
std::string paginaDoPDF(const fs::path& pdf, int p) {
  return rodar("pdftotext -raw -f " + std::to_string(p) + " -l " + std::to_string(p) + " " + citar(pdf) + " -");
}

int quantasPaginas(const fs::path& pdf) {
  const std::string info = infoPDF(pdf);
  const size_t at = info.find("Pages:");
  // The 6 skips "Pages:" and atoi passes over the blanks that follow. Without that line the count
  // is 0, which the callers' minimum page checks reject.
  return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
}

// Each instalment can be told apart by its number and value: the fourth is D004 for 40,00 and the
// sixteenth D016 for 160,00. The due dates run on from 2 April 2019, one day apart.
void adicionarDuplicatas(TNFe& nfe, int n) {
  for (int i = 1; i <= n; ++i) {
    auto& d = nfe.Cobr.Dup.Add();
    d.nDup = "D" + PreencherZeros(i, 3);
    d.dVenc = EncodeDate(2019, 4, 1) + i;
    d.vDup = 10.0 * i;
  }
}

// A row changes the sample note, the printer or both, then lists texts the PDF must hold and texts
// it must not.
struct CasoPaisagem {
  const char* nome;
  std::function<void(TNFe&, TOrvaNFeDANFeRL&)> preparar;
  std::vector<std::string> presentes;
  std::vector<std::string> ausentes;
};

TEST(DANFePaisagem, TextosDosDocumentos) {
  // A line end inside an expected text pins the whole caption: "DUPL\n" is the short heading used
  // with four instalments, and "DUPLICATA\n" must not appear there. With sixteen, the long heading
  // is used and only fifteen instalments fit, so D016 is absent.
  const CasoPaisagem casos[] = {
      {"autorizada",
       [](TNFe& n, TOrvaNFeDANFeRL&) { n.Ide.nNF = 1234; },
       {"Nº 000.001.234",
        "SÉRIE 1\n",
        "DANFE",
        "DOCUMENTO AUXILIAR DA",
        "CHAVE DE ACESSO",
        "PROTOCOLO DE AUTORIZAÇÃO DE USO",
        "135190000054321 01/03/2019 10:05:30",
        "Consulta de autenticidade no portal nacional da NF-e",
        "DESTINATÁRIO",
        "REMETENTE",
        "MERCADO CLIENTE LTDA",
        "CÁLCULO",
        "IMPOSTO",
        "BASE CÁLC. ICMS SUBSTITUIÇÃO",
        "OUTRAS DESPESAS ACESSÓRIAS",
        "1.234,50",
        "TRANSPORTADOR",
        "TRANSP.",
        "TRANSPORTES RAPIDOS LTDA",
        "ADICIONAIS",
        "RECEBEMOS",
        "BASE CALC",
        "ICMS S.T.",
        "P0001",
        "FL. 1/1",
        "CST"},
       {"NÃO ENVIADA", "CANCELADA", "HOMOLOGAÇÃO", "DUPL", "LOCAL ENTREGA", "LOCAL DE ENTREGA", "EAN"}},
      {"quatro duplicatas",
       [](TNFe& n, TOrvaNFeDANFeRL&) { adicionarDuplicatas(n, 4); },
       {"DUPL\n", "D001", "D004", "40,00"},
       {"DUPLICATA\n"}},
      {"dezesseis duplicatas",
       [](TNFe& n, TOrvaNFeDANFeRL&) { adicionarDuplicatas(n, 16); },
       {"DUPLICATA", "D001", "D015", "150,00"},
       {"D016", "160,00"}},
      {"local de entrega",
       [](TNFe& n, TOrvaNFeDANFeRL&) {
         n.Entrega.xLgr = "RUA DA ENTREGA";
         // A street number of "0" is left out of the address, so the text goes straight from the
         // street to the district and "ENTREGA, 0" must not appear.
         n.Entrega.nro = "0";
         n.Entrega.xBairro = "CENTRO";
         n.Entrega.xMun = "CAMPINAS";
         n.Entrega.UF = "SP";
         n.Entrega.CNPJCPF = "11444777000161";
       },
       {"LOCAL DE ENTREGA: RUA DA ENTREGA - CENTRO - CAMPINAS-SP CNPJ: 11.444.777/0001-61"},
       {"LOCAL ENTREGA", "ENTREGA, 0"}},
      {"nunca enviada",
       [](TNFe& n, TOrvaNFeDANFeRL&) { n.procNFe = {}; },
       {"NF-E NÃO ENVIADA PARA SEFAZ"},
       {"PROTOCOLO DE AUTORIZAÇÃO", "Consulta de autenticidade"}},
      {"cancelada e em homologacao",
       [](TNFe& n, TOrvaNFeDANFeRL& d) {
         // Both conditions are set together because each has its own notice and neither may hide
         // the other.
         d.NFeCancelada = true;
         n.Ide.tpAmb = taHomologacao;
       },
       {"NF-e CANCELADA", "AMBIENTE DE HOMOLOGAÇÃO - NF-E SEM VALOR FISCAL"},
       {}},
      {"FS-DA",
       [](TNFe& n, TOrvaNFeDANFeRL&) {
         // Contingency on FS-DA with no protocol: the protocol caption gives way to "DADOS DA
         // NF-E".
         n.Ide.tpEmis = teFSDA;
         n.procNFe = {};
       },
       {"DADOS DA NF-E", "DANFE em Contingência - Impresso em decorrência de problemas técnicos"},
       {"PROTOCOLO DE AUTORIZAÇÃO"}},
      {"EAN e Simples Nacional",
       [](TNFe& n, TOrvaNFeDANFeRL& d) {
         // This is accepted only because the printer is already set to landscape; portrait would
         // ignore it. The issuer's tax regime on the next line changes the item column's caption
         // to CSOSN.
         d.SetExibirEAN(true);
         n.Emit.CRT = crtSimplesNacional;
         n.Det.Items(0).Prod.cEAN = "7891234567895";
       },
       {"EAN", "7891234567895", "CSOSN"},
       {}},
  };
  for (const CasoPaisagem& c : casos) {
    SCOPED_TRACE(c.nome);
    // A fresh printer for each row, so a cancelled flag or EAN option set by one cannot reach the
    // next.
    ImpressaoPaisagem t;
    TNFe nfe = notaAtacado(1);
    c.preparar(nfe, t.danfe);
    const fs::path pdf = t.pdf(nfe);
    const std::string texto = textoBruto(pdf);
    for (const std::string& s : c.presentes) EXPECT_NE(texto.find(s), std::string::npos) << s << "\n" << texto;
    for (const std::string& s : c.ausentes) EXPECT_EQ(texto.find(s), std::string::npos) << s << "\n" << texto;
  }
}

// A4 landscape; zbarimg reads the key off a page at a 300 dpi
// printer's resolution.
TEST(DANFePaisagem, PaginaECodigoDeBarras) {
  ImpressaoPaisagem t;
  const fs::path pdf = t.pdf(notaAtacado(2));
  const std::string info = infoPDF(pdf);
  // A4 on its side: 297 mm is 842 points and 210 mm is 595. The run of blanks is the way pdfinfo
  // aligns its columns and has to match exactly.
  EXPECT_NE(info.find("Page size:       842 x 595 pts (A4)"), std::string::npos) << info;
  const fs::path png = t.pasta.path() / "paisagem";
  // With -singlefile the tool adds no page number, so the picture is exactly this path plus
  // ".png".
  rodar("pdftoppm -png -r 300 -f 1 -l 1 -singlefile " + citar(pdf) + " " + citar(png));
  const std::string lido = rodar("zbarimg -q " + citar(png.string() + ".png"));
  EXPECT_NE(lido.find("CODE-128:35190311222333000181550010000045671304050601"), std::string::npos) << lido;

  // In FS-DA contingency the second bar code carries the contingency key.
  TNFe fsda = notaAtacado(1);
  fsda.Ide.tpEmis = teFSDA;
  fsda.procNFe = {};
  const fs::path pdf2 = t.pdf(fsda);
  rodar("pdftoppm -png -r 300 -f 1 -l 1 -singlefile " + citar(pdf2) + " " + citar(png));
  const std::string lidos = rodar("zbarimg -q " + citar(png.string() + ".png"));
  // The expected contingency key is computed from the same note, not written out. It has 36 digits
  // against the access key's 44, so the two codes cannot be confused.
  const std::string contingencia = TOrvaNFe().GerarChaveContingencia(fsda);
  ASSERT_EQ(contingencia.size(), 36u);
  EXPECT_NE(lidos.find("CODE-128:" + contingencia), std::string::npos) << lidos;
  // The access key's own bar code must remain on the page beside the contingency one.
  EXPECT_NE(lidos.find("CODE-128:35190311222333000181550010000045671304050601"), std::string::npos) << lidos;
}

// A hundred items and fifteen lines of information: every item once and in
// order over the pages, the stub and the footers on the first page only, the
// first twelve lines in the box and the rest after the last item. A line of
// 142 characters keeps to one line in the box.
TEST(DANFePaisagem, CemItensEmPaginas) {
  ImpressaoPaisagem t;
  TNFe nfe = notaAtacado(100);
  std::string info;
  // Semicolons separate the lines of the information text, so this makes LINHA 01 to LINHA 15.
  for (int i = 1; i <= 15; ++i) info += (i > 1 ? ";" : "") + std::string("LINHA ") + PreencherZeros(i, 2);
  // 6 + 130 + 6 characters make 142. The distinct start and end show in the extracted text if the
  // line was broken or cut.
  const std::string longa = "INICIO" + std::string(130, 'X') + "FINAL!";
  ASSERT_EQ(longa.size(), 142u);
  nfe.InfAdic.infCpl = longa + " " + info;
  const fs::path pdf = t.pdf(nfe);
  const int paginas = quantasPaginas(pdf);
  ASSERT_GE(paginas, 3);
  std::string todas;
  for (int p = 1; p <= paginas; ++p) {
    SCOPED_TRACE("page " + std::to_string(p));
    const std::string texto = paginaDoPDF(pdf, p);
    EXPECT_NE(texto.find("FL. " + std::to_string(p) + "/" + std::to_string(paginas)), std::string::npos) << texto;
    if (p >= 2) {
      EXPECT_EQ(texto.find("RECEBEMOS"), std::string::npos);
      EXPECT_EQ(texto.find("ADICIONAIS"), std::string::npos);
      // The continuation heading is required only where item codes are present, since a later page
      // may hold nothing but the remaining information.
      if (texto.find("P0") != std::string::npos) {
        EXPECT_NE(texto.find("CONTINUAÇÃO DOS DADOS DO PRODUTO / SERVIÇOS"), std::string::npos);
      }
    }
    todas += texto;
  }
  size_t at = 0;
  for (int i = 1; i <= 100; ++i) {
    // Four padded digits keep one code from being found inside another, as "P1" would be inside
    // "P10".
    const std::string codigo = "P" + PreencherZeros(i, 4);
    // Starting from the previous item's position makes the search prove the order as well as the
    // presence. The second search below proves that the code is not repeated.
    const size_t achou = todas.find(codigo, at);
    ASSERT_NE(achou, std::string::npos) << codigo << " missing or out of order";
    EXPECT_EQ(todas.find(codigo, achou + 1), std::string::npos) << codigo << " printed twice";
    at = achou;
  }
  const std::string primeira = paginaDoPDF(pdf, 1);
  EXPECT_NE(primeira.find(longa + "\n"), std::string::npos) << "the 142 characters on one line\n" << primeira;
  EXPECT_NE(primeira.find("LINHA 11\n"), std::string::npos) << primeira;
  // LINHA 12 would be the box's thirteenth line, so it moves to the continuation, which must come
  // after the last item, P0100.
  EXPECT_EQ(primeira.find("LINHA 12"), std::string::npos) << primeira;
  const size_t continuacao = todas.find("CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES");
  ASSERT_NE(continuacao, std::string::npos);
  EXPECT_GT(continuacao, todas.find("P0100"));
  EXPECT_NE(todas.find("LINHA 12", continuacao), std::string::npos);
  EXPECT_NE(todas.find("LINHA 15", continuacao), std::string::npos);
}

// An item whose description is taller than a page continues over the next
// ones, and the item after it prints once.
TEST(DANFePaisagem, ItemMaiorQueAPaginaContinua) {
  ImpressaoPaisagem t;
  TNFe nfe = notaAtacado(2);
  std::string longa;
  // Ninety numbered lines make one description too tall for a page, and the numbers show any line
  // lost or swapped where it breaks.
  for (int i = 1; i <= 90; ++i) longa += (i > 1 ? ";" : "") + std::string("DETALHE ") + PreencherZeros(i, 3);
  nfe.Det.Items(0).infAdProd = longa;
  const fs::path pdf = t.pdf(nfe);
  ASSERT_GE(quantasPaginas(pdf), 2);
  const std::string todas = textoBruto(pdf);
  size_t at = 0;
  for (int i = 1; i <= 90; ++i) {
    const std::string d = "DETALHE " + PreencherZeros(i, 3);
    const size_t achou = todas.find(d, at);
    ASSERT_NE(achou, std::string::npos) << d;
    at = achou;
  }
  // The search starts at the last description line, so the second item must follow the whole of
  // the first.
  EXPECT_NE(todas.find("P0002", at), std::string::npos);
  EXPECT_EQ(todas.find("P0002", todas.find("P0002") + 1), std::string::npos);
}

// Long values are cut at the edge of their boxes, at the layout's font size.
TEST(DANFePaisagem, ValoresNaoSaemDasCaixas) {
  TNFe nfe = notaAtacado(1);
  nfe.Dest.xNome = std::string(200, 'M');
  nfe.Dest.EnderDest.xBairro = "BAIRRO DE NOME MUITO MAIS LONGO DO QUE A CAIXA";
  nfe.Transp.Transporta.xNome = std::string(120, 'T');
  TfrlDANFeRLPaisagem layout;
  layout.Preparar(nullptr, nfe, TDANFeRLParametros(), true);
  int conferidas = 0;
  // Only labels whose final text and width can be compared are measured. Rotated labels do not run
  // along their width, those with a fitFloor are left out, and a text with "{page}" still holds a
  // mark in place of its number.
  for (const report::Band& b : layout.Relatorio().bands)
    for (const report::Box& x : b.boxes)
      if (x.kind == report::BoxKind::Label && x.rotation == 0 && !x.text.empty() && x.fitFloor == 0 &&
          x.text.find("{page}") == std::string::npos) {
        EXPECT_LE(report::textWidth(x.font, x.text), x.width + 0.01) << b.name << " " << x.name << ": " << x.text;
        ++conferidas;
      }
  // Guards against the filter above leaving almost nothing to check, in which case the loop would
  // pass without proving anything.
  EXPECT_GT(conferidas, 50);
}

// The stub sits left of the bands, or at the right edge when it belongs at the
// foot; the bands keep to the rest of the page either way.
TEST(DANFePaisagem, PosicaoDoCanhoto) {
  for (TPosRecibo pos : {prCabecalho, prRodape}) {
    SCOPED_TRACE(pos == prRodape ? "foot" : "head");
    TDANFeRLParametros p;
    p.APosCanhoto = pos;
    TfrlDANFeRLPaisagem layout;
    layout.Preparar(nullptr, notaAtacado(1), p, false);
    const report::PreparedJob job = report::prepareReport(layout.Relatorio(), layout.Dados());
    ASSERT_EQ(job.pages.size(), 1u);
    double canhoto = -1, chave = -1, natureza = -1;
    for (const report::DrawItem& it : job.pages[0].items) {
      if (it.kind != report::DrawItem::Kind::Text) continue;
      // The edge kept depends on the question: the left edge shows where the stub and the bands
      // begin, and the right edge of the key shows how far the bands reach.
      if (it.text.startsWith("RECEBEMOS DE")) canhoto = it.rect.left();
      if (it.text.startsWith("3519 0311")) chave = it.rect.right();
      if (it.text == "VENDA DE MERCADORIA") natureza = it.rect.left();
    }
    // 7 mm in pixels at 96 per inch, about 26.5.
    const double margem = 7 * 96 / 25.4;
    if (pos == prRodape) {
      EXPECT_GT(canhoto, job.pages[0].widthPx - margem - 57) << "stub at the right edge";
      // With the stub at the foot the bands start at about 30.5 (26.5 + 4). With it at the head
      // they start 73 further right, at about 103.5, past the stub and the cut line.
      EXPECT_NEAR(natureza, margem + 4, 1) << "bands from the left margin";
    } else {
      EXPECT_LT(canhoto, margem + 57);
      EXPECT_NEAR(natureza, margem + 73 + 4, 1) << "bands right of stub and cut line";
    }
    // The page is about 1122 pixels wide, so the key must end before about 1096, or before about
    // 1023 when the stub takes the right side.
    EXPECT_LT(chave, job.pages[0].widthPx - margem - (pos == prRodape ? 73 : 0));
  }
}

// Every shown box of the report's bands and panels, by name (without the page marks) and by text.
struct CaixasDesenhadas {
  // These point into the report, so the layout that owns it must outlive this object and must not
  // be prepared again meanwhile.
  std::vector<const report::Box*> caixas;
  explicit CaixasDesenhadas(const report::Report& r) {
    for (const report::Band& b : r.bands) juntar(b.boxes);
    // The side panels are kept apart from the bands, so both have to be walked to see the whole
    // page.
    juntar(r.sidePanels);
  }
  void juntar(const std::vector<report::Box>& bs) {
    for (const report::Box& b : bs) {
      // Stopping here leaves out the children too: a box inside a hidden one is not drawn,
      // whatever its own flag says.
      if (!b.visible) continue;
      caixas.push_back(&b);
      juntar(b.children);
    }
  }
  // Returns the first box, in drawing-list order, whose name or text matches exactly, or null if
  // there is none.
  const report::Box* achar(const std::string& nomeOuTexto) const {
    for (const report::Box* b : caixas) {
      std::string nome = b->name;
      // One leading mark is dropped from the name, so a caller asks for the plain name. Texts are
      // compared as they stand.
      if (!nome.empty() && (nome[0] == '+' || nome[0] == '>' || nome[0] == '~')) nome.erase(0, 1);
      if (nome == nomeOuTexto || b->text == nomeOuTexto) return b;
    }
    return nullptr;
  }
};

// Courier New changes the font of every box, the item cells too, and keeps
// each box at the size it has in Arial (the address is a point smaller in both).
TEST(DANFePaisagem, CourierMudaAFonteEMantemOTamanho) {
  TNFe nfe = notaAtacado(1);
  nfe.Det.Items(0).infAdProd = "LOTE 7";
  nfe.InfAdic.infCpl = "PEDIDO 778";
  nfe.Ide.tpAmb = taHomologacao;
  double altura[2] = {};
  // Builds the same note in the chosen font. The layout is returned by pointer and kept by the
  // caller, since the boxes compared later live inside it. The summary and system name are
  // switched on so that rllResumo and rllSistema exist.
  auto preparar = [&](TNomeFonte fonte) {
    TDANFeRLParametros p;
    p.ANomeFonte = fonte;
    p.AResumoCanhoto = true;
    p.ASistema = "Talvora";
    auto layout = std::make_unique<TfrlDANFeRLPaisagem>();
    layout->Preparar(nullptr, nfe, p, false);
    return layout;
  };
  const auto arial = preparar(nfArial), courier = preparar(nfCourierNew);
  const CaixasDesenhadas emArial(arial->Relatorio()), emCourier(courier->Relatorio());
  const char* const casos[] = {
      "RECEBEMOS DE DISTRIBUIDORA EXEMPLO LTDA OS PRODUTOS / SERVIÇOS CONSTANTES DA NOTA FISCAL INDICADA AO LADO",
      "rllResumo",
      "rllNFe",
      "rllSERIE0",
      "DANFE",
      "DOCUMENTO AUXILIAR DA",
      "0 - ENTRADA",
      "rllEntradaSaida",
      "rllSERIE1",
      "CHAVE DE ACESSO",
      "Consulta de autenticidade no portal nacional da NF-e",
      "NATUREZA DE OPERAÇÃO",
      "DESTINATÁRIO",
      "DADOS DO PRODUTO / SERVIÇOS",
      "NCM / SH",
      "rlmObsItem",
      "INFORMAÇÕES COMPLEMENTARES",
      "AMBIENTE DE HOMOLOGAÇÃO - NF-E SEM VALOR FISCAL",
      "rllSistema",
      "rllNatOperacao",
      "rllCNPJ",
      "rllChave",
      "rlmEmitente",
      "rlmEndereco",
      "txtCODIGO",
      "rlmDadosAdicionais",
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c);
    const report::Box* a = emArial.achar(c);
    const report::Box* k = emCourier.achar(c);
    // Both lookups must succeed, so an entry that no longer matches a box fails here and is not
    // skipped.
    ASSERT_TRUE(a && k);
    altura[0] = a->font.height, altura[1] = k->font.height;
    // The item cells too.
    EXPECT_EQ(k->font.family, "Courier New");
    EXPECT_NEAR(altura[1], altura[0], 1e-9);
  }
}

// The landscape or the portrait layout prepared for a wholesale note with `p`.
std::unique_ptr<TfrlDANFeRL> preparado(bool paisagem, const TDANFeRLParametros& p) {
  std::unique_ptr<TfrlDANFeRL> layout;
  if (paisagem)
    layout = std::make_unique<TfrlDANFeRLPaisagem>();
  else
    layout = std::make_unique<TfrlDANFeRLRetrato>();
  layout->Preparar(nullptr, notaAtacado(1), p, false);
  return layout;
}

// What the DANFE's rules ask of the fields this fault list names, in both
// layouts and every font: number, series and sheet bold at 10 points or more;
// the freight's payer whole in its cell; the items in the chosen font (a
// Courier DANFE's page uses no other font); the captions spelled right.
TEST(DANFeLayouts, CamposComoOManualPede) {
  // Two layouts in three fonts make six combinations, since a size that holds in one font or
  // layout says nothing about the others.
  for (bool paisagem : {false, true}) {
    for (TNomeFonte fonte : {nfArial, nfCourierNew, nfTimesNewRoman}) {
      SCOPED_TRACE(std::string(paisagem ? "landscape" : "portrait") + " font " + std::to_string(fonte));
      TDANFeRLParametros p;
      p.ANomeFonte = fonte;
      const std::unique_ptr<TfrlDANFeRL> layout = preparado(paisagem, p);
      const CaixasDesenhadas desenho(layout->Relatorio());
      for (const char* campo : {"rllNumNF0", "rllSERIE0", "rllNumNF1", "rllSERIE1", "rllPageNumber"}) {
        const report::Box* b = desenho.achar(campo);
        ASSERT_NE(b, nullptr) << campo;
        EXPECT_TRUE(b->font.bold) << campo;
        // Heights are in pixels at 96 per inch and points are 72 per inch, hence 0.75: 10 points
        // need a height of at least 13.33.
        EXPECT_GE(b->font.height * 0.75, 10) << campo;
      }
      const report::Box* frete = desenho.achar("rllTransModFrete");
      ASSERT_NE(frete, nullptr);
      EXPECT_EQ(frete->text, "1 - DESTINATARIO");
      // Measured in the box's own font, so the wider Courier letters must fit the cell as well.
      EXPECT_LE(report::textWidth(frete->font, frete->text), frete->width);
    }
  }
  for (TfscTipoImpressao tipo : {tiRetrato, tiPaisagem}) {
    SCOPED_TRACE(tipo == tiRetrato ? "portrait" : "landscape");
    testing::TempDir pasta;
    TOrvaNFeDANFeRL danfe;
    danfe.SetPathPDF(pasta.path().string());
    danfe.MostrarStatus = false;
    danfe.SetTipoDANFE(tipo);
    danfe.Fonte().Nome = nfCourierNew;
    const TNFe nfe = notaAtacado(2);
    danfe.ImprimirDANFEPDF(&nfe);
    const std::string texto = textoBruto(danfe.ArquivoPDF());
    for (const char* s : {"FRETE POR CONTA", "1 - DESTINATARIO", "FL. 1/1", "PRODUTO DE TESTE NUMERO 2"})
      EXPECT_NE(texto.find(s), std::string::npos) << s << "\n" << texto;
    if (tipo == tiRetrato) {
      for (const char* s : {"Nº 000004567", "IDENTIFICAÇÃO DO EMITENTE", "CONSTANTES DA NOTA FISCAL INDICADA AO LADO"})
        EXPECT_NE(texto.find(s), std::string::npos) << s << "\n" << texto;
    }
    // The font list covers the whole PDF. A name with "Mono" must be there and none with "Sans",
    // so a single caption left in the sans-serif face fails the test.
    const std::string fontes = rodar("pdffonts " + citar(danfe.ArquivoPDF()));
    EXPECT_NE(fontes.find("Mono"), std::string::npos) << fontes;
    EXPECT_EQ(fontes.find("Sans"), std::string::npos) << fontes;
  }
}

// A pre-printed continuous form brings the stub, the cut line, the header's
// captions and frames, the logo, name and address: none of them is drawn, in
// either layout, while the values still are.
TEST(DANFeLayouts, FormularioContinuoSoOsValores) {
  // Boxes with a stable name are listed by it and fixed captions by their text; achar accepts
  // either.
  const std::vector<std::string> formulario = {"rllRecebemosDe",
                                               "rllResumo",
                                               "rllDataRecebimento",
                                               "rllIdentificacao",
                                               "rllNFe",
                                               "rliCanhoto",
                                               "rliCanhoto1",
                                               "rliCanhoto2",
                                               "rliCanhoto3",
                                               "rliDivisao",
                                               "rliTipoEntrada",
                                               "DANFE",
                                               "DOCUMENTO AUXILIAR DA",
                                               "NOTA FISCAL ELETRÔNICA",
                                               "0 - ENTRADA",
                                               "1 - SAÍDA",
                                               "rliLogo",
                                               "rlmEmitente",
                                               "rlmEndereco",
                                               "rliEmitente",
                                               "CHAVE DE ACESSO",
                                               "rliChave",
                                               "rliChave1",
                                               "rliChave2",
                                               "IDENTIFICAÇÃO DO EMITENTE"};
  // What must be printed in both modes, since the form supplies only the frames and captions
  // around these values.
  const std::vector<std::string> valores = {"rllNumNF0",       "rllSERIE0",       "rllNumNF1",
                                            "rllSERIE1",       "rllEntradaSaida", "rllChave",
                                            "rlbCodigoBarras", "rllNatOperacao",  "rllCNPJ"};
  for (bool paisagem : {false, true}) {
    for (bool continuo : {false, true}) {
      SCOPED_TRACE(std::string(paisagem ? "landscape" : "portrait") + (continuo ? ", continuous" : ""));
      TDANFeRLParametros p;
      p.AFormularioContinuo = continuo;
      p.AResumoCanhoto = true;
      // The text is no image, yet rliLogo is expected on an ordinary print, so the logo's box must
      // be drawn even when its content cannot be shown.
      p.ALogo = "nao e imagem";
      const std::unique_ptr<TfrlDANFeRL> layout = preparado(paisagem, p);
      const CaixasDesenhadas desenho(layout->Relatorio());
      for (const std::string& f : formulario) {
        // The landscape's issuer box has no caption of its own.
        if (paisagem && f == "IDENTIFICAÇÃO DO EMITENTE") continue;
        // Checks both directions: each entry must be present on an ordinary print and absent on
        // the continuous form. The ordinary run also proves that the names in the list are real.
        EXPECT_EQ(desenho.achar(f) != nullptr, !continuo) << f;
      }
      for (const std::string& v : valores) EXPECT_NE(desenho.achar(v), nullptr) << v;
    }
  }
}

TEST(DANFePaisagemGolden, IgualAPaginaGuardada) {
  ImpressaoPaisagem t;
  // Four items give the alternating row colour set below more than one row to show on.
  TNFe nfe = notaAtacado(4);
  nfe.Ide.tpAmb = taHomologacao;
  nfe.InfAdic.infCpl = "PEDIDO 778;ENTREGAR NO DEPOSITO DOS FUNDOS";
  adicionarDuplicatas(nfe, 3);
  t.danfe.Sistema = "Talvora";
  t.danfe.ExibirResumoCanhoto = true;
  t.danfe.AlternaCoresProdutos = true;
  t.danfe.CorDestaqueProdutos = 0xE8E8E8;
  // The page is compared at 96 dpi. A pixel counts as different when one colour channel is off by
  // more than 48, and fewer than one in a thousand may differ, about 890 on this page.
  conferirGolden(t.pdf(nfe), t.pasta.path(), "danfe_paisagem");
}

}  // namespace
}  // namespace talvora::fiscal
