// The portrait DANFE as a user gets it: PDF files read back with pdftotext,
// pdfinfo and zbarimg, and the first page against its golden picture.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <functional>

#include "fiscal/document/fiscal_util.h"
#include "fiscal/issue/layouts/orva_nfe_danfe_rl.h"
#include "fiscal/services/orva_nfe.h"
#include "platform/text.h"
#include "tests/fiscal/issue/layouts/danfe_golden.h"
#include "tests/fiscal/issue/layouts/danfe_teste.h"
#include "tests/support/temp_dir.h"

namespace talvora::fiscal {
namespace {

using namespace danfe_teste;

// One printer with a folder of its own, so each test starts from default settings and writes where
// no other test writes. The order of the fields matters: pasta is built before danfe and destroyed
// after it, so the printer never outlives the folder it was pointed at.
struct ImpressaoDANFe {
  testing::TempDir pasta;
  TOrvaNFeDANFeRL danfe;
  ImpressaoDANFe() {
    danfe.SetPathPDF(pasta.path().string());
    danfe.MostrarStatus = false;
  }
  // Prints the note and hands back the path the printer reports. Settings on danfe and changes to
  // the note have to be made before this call, since the file is written here.
  fs::path pdf(const TNFe& nfe) {
    danfe.ImprimirDANFEPDF(&nfe);
    return danfe.ArquivoPDF();
  }
};

// Builds the text of n numbered lines joined by semicolons: prefix "OBS " and n = 3 give "OBS
// 01;OBS 02;OBS 03". No separator comes at either end, so a caller joining two such texts adds its
// own. Up to 99 the numbers keep one width, so no line is the beginning of another.
std::string linhasSeparadas(const std::string& prefixo, int n) {
  std::string r;
  for (int i = 1; i <= n; ++i) r += (i > 1 ? ";" : "") + prefixo + PreencherZeros(i, 2);
  return r;
}

// Counts by searching again one position after each hit, so overlapping matches count too: "AA"
// occurs twice in "AAA".
int ocorrencias(const std::string& texto, const std::string& s) {
  int n = 0;
  for (size_t at = texto.find(s); at != std::string::npos; at = texto.find(s, at + 1)) ++n;
  return n;
}

// One row of the table below. The function preparar changes a fresh note and printer before the
// print; each text of presentes must then appear somewhere on the pages and none of ausentes may.
// These lists say nothing of order or number, which is what conferir is for; left empty, it is
// skipped.
struct CasoDANFe {
  const char* nome;
  std::function<void(TNFe&, TOrvaNFeDANFeRL&)> preparar;
  std::vector<std::string> presentes;
  std::vector<std::string> ausentes;
  // Further checks on the page's text, in reading order.
  std::function<void(const std::string&)> conferir = {};
};

// The text found in order: each piece after the one before it.
void emOrdem(const std::string& texto, const std::vector<std::string>& pecas, const char* caso) {
  // The search position only moves forward, past the end of each piece, so a piece listed twice
  // has to be on the page twice.
  size_t at = 0;
  for (const std::string& p : pecas) {
    const size_t achou = texto.find(p, at);
    // ASSERT leaves only this function, not the test that called it; the caller goes on with its
    // remaining checks.
    ASSERT_NE(achou, std::string::npos) << caso << ": \"" << p << "\" not after what came before\n" << texto;
    at = achou + p.size();
  }
}

// Each row changes one aspect of the same base note. The first changes nothing and fixes what that
// note prints, so the others can name one of its texts as absent and prove that their change
// removed it.
TEST(DANFePDF, TextosDosDocumentos) {
  const CasoDANFe casos[] = {
      {"autorizada",
       [](TNFe&, TOrvaNFeDANFeRL&) {},
       {"PROTOCOLO DE AUTORIZAÇÃO DE USO", "135190000054321 01/03/2019 10:05:30", "Nº 000004567", "SÉRIE 001",
        "3519 0311 2223 3300 0181 5500 1000 0045 6713 0405 0601",
        "Consulta de autenticidade no portal nacional da NF-e", "VENDA DE MERCADORIA", "MERCADO CLIENTE LTDA",
        "1.234,50", "FL. 1/1", "CST", "2,0000", "12,5000"},
       {"NÃO ENVIADA", "CANCELADA", "HOMOLOGAÇÃO", "CONTINUAÇÃO", "CSOSN"}},
      {"nunca enviada",
       [](TNFe& n, TOrvaNFeDANFeRL&) { n.procNFe = {}; },
       {"NF-E NÃO ENVIADA PARA SEFAZ", "3519 0311 2223"},
       {"PROTOCOLO DE AUTORIZAÇÃO", "135190000054321", "Consulta de autenticidade"}},
      {"cancelada pela impressora", [](TNFe&, TOrvaNFeDANFeRL& d) { d.NFeCancelada = true; }, {"NF-e CANCELADA"}, {}},
      {"cancelada 101", [](TNFe& n, TOrvaNFeDANFeRL&) { n.procNFe.cStat = 101; }, {"NF-e CANCELADA"}, {}},
      {"denegada 110", [](TNFe& n, TOrvaNFeDANFeRL&) { n.procNFe.cStat = 110; }, {"NF-e DENEGADA"}, {}},
      {"rejeitada",
       [](TNFe& n, TOrvaNFeDANFeRL&) {
         // The base note still carries its protocol number here; with a rejection status the
         // reason must be printed and that number must not.
         n.procNFe.cStat = 204;
         n.procNFe.xMotivo = "Duplicidade de NF-e";
       },
       {"Duplicidade de NF-e"},
       {"135190000054321"}},
      // The tree of a first send keeps the registered recipient; the document,
      // and so its DANFE, carry the authorities' text.
      {"homologacao",
       [](TNFe& n, TOrvaNFeDANFeRL&) { n.Ide.tpAmb = taHomologacao; },
       {"AMBIENTE DE HOMOLOGAÇÃO - NF-E SEM VALOR FISCAL",
        "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL"},
       {"MERCADO CLIENTE LTDA"}},
      {"FS-DA",
       [](TNFe& n, TOrvaNFeDANFeRL&) {
         n.Ide.tpEmis = teFSDA;
         // Clearing the authorization leaves the note as one issued offline, so the contingency
         // texts are expected where the protocol would be. The date and the reason set next are
         // joined into a single printed sentence.
         n.procNFe = {};
         n.Ide.dhCont = EncodeDateTime(2019, 3, 1, 9, 0, 0);
         n.Ide.xJust = "SEFAZ FORA DO AR";
       },
       {"DADOS DA NF-E", "DANFE em Contingência - Impresso em decorrência de problemas técnicos",
        "Data / Hora da entrada em contingência: 01/03/2019 09:00:00 Motivo contingência: SEFAZ FORA DO AR"},
       {"PROTOCOLO DE AUTORIZAÇÃO", "Consulta de autenticidade"}},
      {"resumo no canhoto",
       [](TNFe&, TOrvaNFeDANFeRL& d) { d.ExibirResumoCanhoto = true; },
       {"EMISSÃO: 01/03/2019", "DEST. / REM.: MERCADO CLIENTE LTDA", "VALOR TOTAL: R$ 1.234,50"},
       {}},
      {"resumo proprio no canhoto",
       [](TNFe&, TOrvaNFeDANFeRL& d) {
         // With a text of its own the stub shows that text in place of the summary, which is why
         // "DEST. / REM.:" must be gone although the summary is switched on.
         d.ExibirResumoCanhoto = true;
         d.ExibirResumoCanhoto_Texto = "CONFERIDO POR JOAO";
       },
       {"CONFERIDO POR JOAO"},
       {"DEST. / REM.:"}},
      {"formulario continuo",
       [](TNFe&, TOrvaNFeDANFeRL& d) { d.FormularioContinuo = true; },
       {"Nº 000004567", "3519 0311 2223 3300", "VENDA DE MERCADORIA", "MERCADO CLIENTE LTDA"},
       {"RECEBEMOS DE", "DOCUMENTO AUXILIAR DA", "CHAVE DE ACESSO", "IDENTIFICAÇÃO DO EMITENTE",
        "DISTRIBUIDORA EXEMPLO", "0 - ENTRADA"}},
      {"ISSQN, entrega e fatura",
       [](TNFe& n, TOrvaNFeDANFeRL& d) {
         d.ExibeCampoFatura = true;
         n.Cobr.Fat.nFat = "FAT-889";
         n.Cobr.Fat.vOrig = 1300;
         n.Emit.IM = "5544332";
         n.Total.ISSQNtot.vServ = 80;
         n.Entrega.xLgr = "RUA DA ENTREGA";
         // A number of "0" is left out of the printed address: the expected text goes from the
         // street straight to the district, "RUA DA ENTREGA - MOOCA - SAO PAULO-SP".
         n.Entrega.nro = "0";
         n.Entrega.xBairro = "MOOCA";
         n.Entrega.xMun = "SAO PAULO";
         n.Entrega.UF = "SP";
       },
       {"CÁLCULO DO ISSQN", "5544332", "80,00", "LOCAL ENTREGA", "RUA DA ENTREGA - MOOCA - SAO PAULO-SP", "FATURA",
        "DADOS DA FATURA", "FAT-889", "1.300,00"},
       {"LOCAL RETIRADA"}},
      {"logo que nao e imagem",
       [](TNFe&, TOrvaNFeDANFeRL& d) { d.Logo = "isto nao e uma imagem"; },
       {"DISTRIBUIDORA EXEMPLO LTDA", "RUA DO COMERCIO, 12"},
       {}},
      // Today's authorities issue protocols of 17 digits: printed whole.
      {"protocolo de 17 digitos",
       [](TNFe& n, TOrvaNFeDANFeRL&) { n.procNFe.nProt = "13526000000000001"; },
       {"PROTOCOLO DE AUTORIZAÇÃO DE USO", "13526000000000001 01/03/2019 10:05:30"},
       {}},
      {"protocolo da impressora",
       [](TNFe&, TOrvaNFeDANFeRL& d) { d.ProtocoloNFe = "999888777"; },
       {"999888777"},
       {"135190000054321"}},
      {"numero e serie",
       [](TNFe& n, TOrvaNFeDANFeRL&) { n.Ide.serie = 2; },
       {"Nº 000004567", "SÉRIE 002"},
       {"SÉRIE 001"}},
      {"Simples Nacional",
       [](TNFe& n, TOrvaNFeDANFeRL&) {
         n.Emit.CRT = crtSimplesNacional;
         // The column is expected to read "0102", a zero ahead of the three digits of the code.
         n.Det.Items(0).Imposto.ICMS.CSOSN = csosn102;
       },
       {"CSOSN", "0102"},
       {}},
      {"61 duplicatas",
       [](TNFe& n, TOrvaNFeDANFeRL&) {
         // One more than the 60 that are printed: D060 has to be there and D061 not. The numbers
         // are padded to three digits so that no name is part of another.
         for (int i = 1; i <= 61; ++i) {
           auto& d = n.Cobr.Dup.Add();
           d.nDup = "D" + PreencherZeros(i, 3);
           d.dVenc = EncodeDate(2019, 4, 1);
           d.vDup = 10;
         }
       },
       {"DUPLICATAS", "D001", "D060", "01/04/2019", "10,00"},
       {"D061"}},
      {"tres volumes",
       [](TNFe& n, TOrvaNFeDANFeRL&) {
         const char* especies[] = {"CAIXA", "SACO", "FARDO"};
         for (int i = 0; i < 3; ++i) {
           auto& v = n.Transp.Vol.Add();
           v.qVol = i + 1;
           v.esp = especies[i];
           // Gives 1.5, 3 and 4.5, three different weights, so each volume's row can be told by
           // its own figure: "1,500", "3,000" and "4,500".
           v.pesoB = 1.5 * (i + 1);
         }
       },
       {"CAIXA", "SACO", "FARDO", "1,500", "3,000", "4,500"},
       {}},
      {"canhoto no rodape",
       [](TNFe&, TOrvaNFeDANFeRL& d) { d.PosCanhoto = prRodape; },
       {},
       {},
       [](const std::string& t) {
         // As each search starts after the previous hit, the last "SÉRIE 001" can only be the one
         // in the stub, after "RECEBEMOS DE", and not the one in the heading at the top.
         emOrdem(t, {"DANFE", "DADOS ADICIONAIS", "RECEBEMOS DE", "SÉRIE 001"}, "rodape");
       }},
      {"14 linhas de informacoes",
       [](TNFe& n, TOrvaNFeDANFeRL&) { n.InfAdic.infCpl = linhasSeparadas("INFORMACAO ", 14); },
       {},
       {";"},
       [](const std::string& t) {
         emOrdem(t,
                 {"P0003", "CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES", "INFORMACAO 11", "INFORMACAO 14",
                  "DADOS ADICIONAIS", "INFORMACAO 01", "INFORMACAO 10"},
                 "14 linhas");
       }},
      {"dez linhas de 81 caracteres",
       [](TNFe& n, TOrvaNFeDANFeRL&) {
         // Ten runs of 81 characters with no separator between them, so only the wrapping at the
         // box's width can split them. The closing 9 is the 81st character: a line broken one
         // character early would part it from its letters and the search would fail. A different
         // letter per line tells them apart.
         for (char c = 'A'; c < 'A' + 10; ++c) n.InfAdic.infCpl += std::string(80, c) + "9";
       },
       {std::string(80, 'A') + "9", std::string(80, 'J') + "9"},
       {"CONTINUAÇÃO DAS INFORMAÇÕES"}},
      {"fonte Courier",
       [](TNFe&, TOrvaNFeDANFeRL& d) { d.Fonte().Nome = nfCourierNew; },
       {"Nº 000004567", "VENDA DE MERCADORIA", "3519 0311 2223 3300 0181 5500 1000 0045 6713 0405 0601"},
       {}},
      {"desconto em percentual",
       [](TNFe& n, TOrvaNFeDANFeRL& d) {
         d.ImprimirDescPorc = true;
         // A discount of 10 on 200 is 5 percent, the "5,00" expected under the percentage caption.
         n.Det.Items(0).Prod.vProd = 200;
         n.Det.Items(0).Prod.vDesc = 10;
       },
       {"PERC.(%)", "5,00", "200,00"},
       {},
       [](const std::string& t) { EXPECT_EQ(ocorrencias(t, "LÍQUIDO"), 1) << "only the carrier's PESO LÍQUIDO"; }},
      {"total liquido",
       [](TNFe& n, TOrvaNFeDANFeRL& d) {
         d.ImprimirTotalLiquido = true;
         // The quantity 2,0000 at 12,5000 makes 25,00, and less the discount of 5 the net value is
         // the "20,00" expected.
         n.Det.Items(0).Prod.vDesc = 5;
       },
       {"5,00", "20,00"},
       {"PERC."},
       [](const std::string& t) { EXPECT_EQ(ocorrencias(t, "LÍQUIDO"), 2) << "the net value's caption too"; }},
      {"unidades comercial e tributavel",
       [](TNFe& n, TOrvaNFeDANFeRL& d) {
         d.ImprimirUnQtVlComercial = iuComercialETributavel;
         TProd& p = n.Det.Items(0).Prod;
         p.uTrib = "CX";
         // Half a box at 50 is worth 25, the same as 2 units at 12,50, so both pairs describe the
         // same item value.
         p.qTrib = 0.5;
         p.vUnTrib = 50;
       },
       {},
       {},
       [](const std::string& t) {
         // The line break among the pieces makes the taxable unit, quantity and price stand on a
         // later line than the commercial ones, not merely further along the same line.
         emOrdem(t, {"UN", "2,0000", "12,5000", "\n", "CX", "0,5000", "50,0000"}, "UN/CX");
       }},
  };
  for (const CasoDANFe& c : casos) {
    // Adds the row's name to each failure inside the loop, without which one could not tell which
    // case broke.
    SCOPED_TRACE(c.nome);
    // A new fixture and a new note for each row, so no setting made by one preparar reaches the
    // next.
    ImpressaoDANFe t;
    TNFe nfe = notaAtacado();
    c.preparar(nfe, t.danfe);
    const std::string texto = textoLayout(t.pdf(nfe));
    for (const std::string& s : c.presentes) EXPECT_NE(texto.find(s), std::string::npos) << s << "\n" << texto;
    for (const std::string& s : c.ausentes) EXPECT_EQ(texto.find(s), std::string::npos) << s << "\n" << texto;
    if (c.conferir) c.conferir(texto);
  }
}

// Values stay inside their boxes: a long one is cut at the box's edge, so the
// box beside it reads as it should.
TEST(DANFePDF, ValoresLongosCortadosNaBorda) {
  ImpressaoDANFe t;
  TNFe nfe = notaAtacado();
  nfe.Dest.xNome = std::string(60, 'N');
  nfe.Dest.EnderDest.xLgr = "AVENIDA " + std::string(80, 'L');
  nfe.Ide.natOp = "VENDA " + std::string(90, 'O');
  const std::string texto = textoLayout(t.pdf(nfe));
  EXPECT_NE(texto.find(std::string(60, 'N')), std::string::npos) << texto;  // 60 characters fit the name's box
  // The whole run must be missing while 30 of its letters are found further down: together they
  // show a value that was cut, neither printed in full nor dropped.
  EXPECT_EQ(texto.find(std::string(80, 'L')), std::string::npos) << texto;
  EXPECT_EQ(texto.find(std::string(90, 'O')), std::string::npos) << texto;
  EXPECT_NE(texto.find(std::string(30, 'L')), std::string::npos) << texto;
  EXPECT_NE(texto.find("PROTOCOLO DE AUTORIZAÇÃO DE USO"), std::string::npos);
  EXPECT_NE(texto.find("JARDIM AMERICA"), std::string::npos);
}

// 81 Courier characters fit the 417 pixels of the first page's box, and 129
// the 673 of the continuation: the memos never wrap their lines again.
TEST(DANFePDF, LinhasCourierCabemNasCaixas) {
  ImpressaoDANFe t;
  TNFe nfe = notaAtacado();
  for (char c = 'A'; c < 'A' + 10; ++c) nfe.InfAdic.infCpl += std::string(80, c) + "9";
  // 129 characters after ten full lines: this is the eleventh line, so it lands in the wider box
  // of the continuation.
  nfe.InfAdic.infCpl += std::string(128, 'Z') + "9";
  // With -bbox each word comes out as an element with its edges in points, so the test can measure
  // where a line really ends.
  const std::string caixas = rodar("pdftotext -bbox " + citar(t.pdf(nfe)) + " -");
  // Right edge of a word, or -1 if that exact word is not there, as happens when a line was
  // wrapped. The search back from the word's text finds the xMax of its own element; the 6 skips
  // the characters of xMax=" to reach the number.
  auto direita = [&](const std::string& palavra) {
    const size_t at = caixas.find(">" + palavra + "</word>");
    if (at == std::string::npos) return -1.0;
    const size_t x = caixas.rfind("xMax=\"", at);
    return std::atof(caixas.c_str() + x + 6);
  };
  // The layout counts in pixels at 96 dpi, and the PDF in points at 72, so a pixel is 0.75 point;
  // the 7 mm margin is about 19.8 points. The first box then ends at 19.8 + 420 x 0.75, about
  // 334.8, and half a point is allowed for rounding.
  const double margem = 7 / 25.4 * 72, ponto = 0.75;
  EXPECT_GT(direita(std::string(80, 'J') + "9"), 0) << "the tenth line is printed";
  EXPECT_LE(direita(std::string(80, 'A') + "9"), margem + (3 + 417) * ponto + 0.5);
  // The lower bound is needed as well: a missing word gives -1, which would pass the upper bound,
  // and so would letters printed much too small.
  EXPECT_GT(direita(std::string(80, 'A') + "9"), margem + (3 + 370) * ponto);
  EXPECT_LE(direita(std::string(128, 'Z') + "9"), margem + (4 + 673) * ponto + 0.5);
  EXPECT_GT(direita(std::string(128, 'Z') + "9"), margem + (4 + 600) * ponto);
}

TEST(DANFePDF, TituloPalavrasChaveEPapel) {
  ImpressaoDANFe t;
  TNFe nfe = notaAtacado();
  // A short number shows the padding to nine digits and the grouping: 1234 is expected as
  // 000.001.234.
  nfe.Ide.nNF = 1234;
  const std::string info = infoPDF(t.pdf(nfe));
  // The runs of spaces are pdfinfo's own column alignment and are part of the match.
  EXPECT_NE(info.find("Title:           DANFE - Nota fiscal nº 000.001.234"), std::string::npos) << info;
  EXPECT_NE(info.find("Keywords:        Número:000.001.234; Data de emissão: 01/03/2019; Destinatário: MERCADO "
                      "CLIENTE LTDA; CNPJ: 11.444.777/0001-61; Valor total: 1.234,50\n"),
            std::string::npos)
      << info;
  EXPECT_NE(info.find("Page size:       595 x 842 pts (A4)"), std::string::npos) << info;
}

// Text of page n alone, counted from 1: the same number is given as first and last page, and the
// final dash sends the text to standard output.
std::string pagina(const fs::path& pdf, int n) {
  return rodar("pdftotext -layout -f " + std::to_string(n) + " -l " + std::to_string(n) + " " + citar(pdf) + " -");
}

int paginas(const fs::path& pdf) {
  const std::string info = infoPDF(pdf);
  const size_t at = info.find("Pages:");
  // The 6 skips "Pages:" and atoi passes over the blanks that follow. Without that line the result
  // is 0, which fails the page checks of the callers.
  return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
}

// 200 items and forty short lines of information: the pages follow from the
// band heights, every item prints once and in order, and the information's
// continuation comes after the last item with every line.
TEST(DANFePDF, DuzentosItensEmPaginas) {
  ImpressaoDANFe t;
  TNFe nfe = notaAtacado(200);
  nfe.InfAdic.infCpl = linhasSeparadas("OBSERVACAO ", 40);
  const fs::path pdf = t.pdf(nfe);
  // Page body: A4 less 7 mm margins. Page 1: stub 57, cut line 16, issuer
  // 117 + 2 + 61, recipient 108, taxes 79, carrier 110, item captions 31,
  // additional data 169; later pages: issuer and item captions only. Rows are 12.
  const double corpo = 297 / 25.4 * 96 - 2 * 7 / 25.4 * 96;
  // The body is about 1069.6 pixels; less the 750 of the fixed bands, 319.6 remain, which is 26
  // whole rows. A later page has 858.6 left, 71 rows. The cast drops the fraction because a row is
  // not split to fill the rest.
  const int primeira = static_cast<int>((corpo - 57 - 16 - 180 - 108 - 79 - 110 - 31 - 169) / 12);
  const int demais = static_cast<int>((corpo - 180 - 31) / 12);
  int esperadas = 1;
  // After the first page 174 items remain, then 103, then 32, so three more pages and 4 in all.
  // The last one keeps room for 39 more rows, and the continuation of the information is expected
  // to fit there without adding a page.
  for (int resto = 200 - primeira; resto > 0; resto -= demais) ++esperadas;
  // Stops here on a wrong count, since the loop below reads exactly this many pages and expects
  // the total in each "FL. p/4".
  ASSERT_EQ(paginas(pdf), esperadas);

  std::string todas;
  for (int p = 1; p <= esperadas; ++p) {
    const std::string texto = pagina(pdf, p);
    SCOPED_TRACE("page " + std::to_string(p));
    EXPECT_NE(texto.find("FL. " + std::to_string(p) + "/" + std::to_string(esperadas)), std::string::npos) << texto;
    EXPECT_NE(texto.find("3519 0311 2223 3300"), std::string::npos);
    // The stub and the additional data belong to the first page alone; later pages carry the
    // issuer's heading, with the access key checked above, and the continued items.
    if (p >= 2) {
      EXPECT_NE(texto.find("CONTINUAÇÃO DOS DADOS DO PRODUTO / SERVIÇOS"), std::string::npos) << texto;
      EXPECT_EQ(texto.find("RECEBEMOS DE"), std::string::npos);
      EXPECT_EQ(texto.find("DADOS ADICIONAIS"), std::string::npos);
    }
    todas += texto;
  }
  size_t at = 0;
  for (int i = 1; i <= 200; ++i) {
    const std::string codigo = "P" + PreencherZeros(i, 4);
    const size_t achou = todas.find(codigo, at);
    ASSERT_NE(achou, std::string::npos) << codigo << " missing or out of order";
    // Four digits keep any code from being the beginning of another, so a second hit is a true
    // repetition.
    EXPECT_EQ(todas.find(codigo, achou + 1), std::string::npos) << codigo << " printed twice";
    at = achou;
  }
  const std::string ultima = pagina(pdf, esperadas);
  emOrdem(ultima, {"P0200", "CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES", "OBSERVACAO 11"}, "continuation");
  for (int i = 1; i <= 40; ++i)
    EXPECT_NE(todas.find("OBSERVACAO " + PreencherZeros(i, 2)), std::string::npos) << "line " << i;
}

// An item taller than a whole page continues on the next ones: nothing of it
// is lost and the item after it still prints, once.
TEST(DANFePDF, ItemMaiorQueAPaginaContinua) {
  ImpressaoDANFe t;
  TNFe nfe = notaAtacado(2);
  std::string longa;
  // The 150 pieces become 150 lines of one item's description, more than a page can hold at once.
  for (int i = 1; i <= 150; ++i) longa += (i > 1 ? ";" : "") + std::string("DETALHE ") + PreencherZeros(i, 3);
  nfe.Det.Items(0).infAdProd = longa;
  const fs::path pdf = t.pdf(nfe);
  ASSERT_GE(paginas(pdf), 2);
  std::string todas;
  for (int p = 1; p <= paginas(pdf); ++p) todas += pagina(pdf, p);
  size_t at = 0;
  for (int i = 1; i <= 150; ++i) {
    const std::string d = "DETALHE " + PreencherZeros(i, 3);
    const size_t achou = todas.find(d, at);
    ASSERT_NE(achou, std::string::npos) << d;
    at = achou;
  }
  // Starting from the last detail proves that the second item comes after the whole of the first;
  // the next check proves that it is not printed again on another page.
  EXPECT_NE(todas.find("P0002", at), std::string::npos);
  EXPECT_EQ(todas.find("P0002", todas.find("P0002") + 1), std::string::npos);
}

// Additional information longer than a whole page continues over the pages
// after the last item, every line once and in order.
TEST(DANFePDF, ContinuacaoMaiorQueAPagina) {
  ImpressaoDANFe t;
  TNFe nfe = notaAtacado(1);
  // Makes 198 lines. Two prefixes are used because the two-digit numbering ends at 99, and the ";"
  // between them keeps "OBS 99" and "MAIS 01" on separate lines.
  nfe.InfAdic.infCpl = linhasSeparadas("OBS ", 99) + ";" + linhasSeparadas("MAIS ", 99);
  const fs::path pdf = t.pdf(nfe);
  ASSERT_GE(paginas(pdf), 2);
  std::string todas;
  for (int p = 1; p <= paginas(pdf); ++p) todas += pagina(pdf, p);
  size_t at = todas.find("CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES");
  ASSERT_NE(at, std::string::npos);
  // Starts at 11 because the first ten lines stay in the first page's box and are not repeated
  // under this caption.
  for (int i = 11; i <= 99; ++i) {
    const std::string l = "OBS " + PreencherZeros(i, 2);
    const size_t achou = todas.find(l, at);
    ASSERT_NE(achou, std::string::npos) << l;
    at = achou;
  }
  for (int i = 1; i <= 99; ++i) {
    const std::string l = "MAIS " + PreencherZeros(i, 2);
    const size_t achou = todas.find(l, at);
    ASSERT_NE(achou, std::string::npos) << l;
    EXPECT_EQ(todas.find(l, achou + 1), std::string::npos) << l << " twice";
    at = achou;
  }
}

// zbarimg reads the access key and the contingency key off a page at a 300
// dpi printer's resolution.
TEST(DANFePDF, CodigosDeBarrasLidos) {
  ImpressaoDANFe t;
  TOrvaNFe orva;
  // The printer and the test use the same component, so the key asked of it further down is the
  // one the bars should hold. What is tested is the printing of the key, not its calculation.
  t.danfe.SetOrvaNFe(&orva);
  TNFe nfe = notaAtacado();
  nfe.Ide.tpEmis = teFSDA;
  nfe.procNFe = {};
  const fs::path pdf = t.pdf(nfe);
  const fs::path png = t.pasta.path() / "pagina";
  // With -singlefile the image is named after the given prefix plus ".png", with no page number;
  // the next command relies on that name.
  rodar("pdftoppm -png -r 300 -f 1 -l 1 -singlefile " + citar(pdf) + " " + citar(png));
  const std::string lido = rodar("zbarimg -q " + citar(png.string() + ".png"));
  EXPECT_NE(lido.find("CODE-128:35190311222333000181550010000045671304050601"), std::string::npos) << lido;
  const std::string contingencia = orva.GerarChaveContingencia(nfe);
  // A shorter key would also make the pieces taken from it below meaningless, so the test ends
  // here if the length is wrong.
  ASSERT_EQ(contingencia.size(), 36u);
  EXPECT_NE(lido.find("CODE-128:" + contingencia), std::string::npos) << lido;
  // The key of the second bar code is printed in blocks of four beside it.
  EXPECT_NE(textoLayout(pdf).find(contingencia.substr(0, 4) + " " + contingencia.substr(4, 4)), std::string::npos);
}

// In FS-DA a recipient without its municipality's code and state gives no
// contingency key: the print stops saying what is missing, and no form with a
// key a digit short is written.
TEST(DANFePDF, ContingenciaSemUFDoDestinatarioNaoImprime) {
  ImpressaoDANFe t;
  TOrvaNFe orva;
  t.danfe.SetOrvaNFe(&orva);
  TNFe nfe = notaAtacado();
  nfe.Ide.tpEmis = teFSDA;
  nfe.procNFe = {};
  // Both are cleared because the expected message names both as missing.
  nfe.Dest.EnderDest.cMun = 0;
  nfe.Dest.EnderDest.UF = "";
  std::string mensagem;
  try {
    t.pdf(nfe);
  } catch (const std::exception& e) {
    // If nothing is thrown the text stays empty and the search below fails, so a print that goes
    // through is caught as well.
    mensagem = e.what();
  }
  EXPECT_NE(mensagem.find("o endereço do destinatário não tem o código do município (IBGE) nem a UF"),
            std::string::npos)
      << mensagem;
  EXPECT_FALSE(fs::exists(t.danfe.ArquivoPDF())) << t.danfe.ArquivoPDF();
}

// A sample DANFE rendered at 96 dpi matches its golden page within a few
// differing pixels. TALVORA_UPDATE_GOLDEN=1 rewrites it after an intended change.
TEST(DANFeGolden, RetratoIgualAPaginaGuardada) {
  ImpressaoDANFe t;
  TNFe nfe = notaAtacado(4);
  nfe.Ide.tpAmb = taHomologacao;
  nfe.InfAdic.infCpl = "PEDIDO 778;ENTREGAR NO DEPOSITO DOS FUNDOS";
  // Items count from zero: the second of the four gets a discount, so the picture holds rows with
  // and without one.
  nfe.Det.Items(1).Prod.vDesc = 2;
  auto& v = nfe.Transp.Vol.Add();
  v.qVol = 4;
  v.esp = "CAIXA";
  v.pesoB = 12.5;
  t.danfe.Sistema = "Talvora";
  t.danfe.AlternaCoresProdutos = true;
  // Equal red, green and blue, so the shade is the same whichever order the printer reads the
  // bytes in.
  t.danfe.CorDestaqueProdutos = 0xE8E8E8;
  const fs::path pdf = t.pdf(nfe);
  conferirGolden(pdf, t.pasta.path(), "danfe_retrato");
}

}  // namespace
}  // namespace talvora::fiscal
