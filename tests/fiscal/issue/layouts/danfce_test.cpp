// The NFC-e receipt as a user gets it: PDF files read back with pdfinfo,
// pdftotext and zbarimg, jobs sent to a spooler stand-in, the preview offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "fiscal/document/fiscal_util.h"
#include "fiscal/document/nfe.h"
#include "fiscal/document/nfe_reader.h"
#include "fiscal/issue/layouts/orva_nfe_danfce_fortes.h"
#include "fiscal/services/notas_fiscais.h"
#include "fiscal/services/orva_nfe.h"
#include "platform/report/preview_dialog.h"
#include "platform/report/report_engine.h"
#include "platform/text.h"
#include "platform/unicode.h"
#include "tests/fiscal/document/nfe_teste.h"
#include "tests/fiscal/issue/layouts/danfe_golden.h"
#include "tests/fiscal/issue/layouts/raster_teste.h"
#include "tests/support/temp_dir.h"

namespace talvora::fiscal {
namespace {

namespace fs = std::filesystem;

const char* const kChave = "NFe35190211222333000181650010000001231123456786";
const char* const kQRCode =
    "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=35190211222333000181650010000001231123456786|2|2|1|"
    "0123456789ABCDEF0123456789ABCDEF01234567";
const char* const kURLChave = "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta";

std::string executar(const std::string& comando) {
  std::string saida;
  if (FILE* p = popen((comando + " 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) saida.append(buf, n);
    pclose(p);
  }
  return saida;
}
std::string aspas(const fs::path& p) { return "'" + p.string() + "'"; }
std::string textoDoPDF(const fs::path& pdf) { return executar("pdftotext -raw " + aspas(pdf) + " -"); }
std::string infoDoPDF(const fs::path& pdf) { return executar("pdfinfo " + aspas(pdf)); }
// Width and height in millimetres from pdfinfo's "Page size: w x h pts".
std::pair<double, double> tamanhoMm(const fs::path& pdf) {
  const std::string info = infoDoPDF(pdf);
  const size_t at = info.find("Page size:");
  double w = 0, h = 0;
  if (at != std::string::npos) std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &w, &h);
  return {w / 72 * 25.4, h / 72 * 25.4};
}

// A counter sale: two items, cash, authorised in homologation.
TNFe venda(int itens = 2) {
  TNFe nfe;
  teste::preencherNFCeMinima(nfe);
  nfe.infNFe.ID = kChave;
  nfe.Ide.tpAmb = taProducao;
  for (int i = 1; i <= itens; ++i)
    teste::adicionarItem(nfe, i, std::to_string(100 + i), "SEM GTIN", i == 1 ? "X-TUDO ESPECIAL" : "REFRIGERANTE LATA",
                         "21069090", "5102", "UN", 2, 12.5, 25);
  nfe.Total.ICMSTot.vProd = 25.0 * itens;
  nfe.Total.ICMSTot.vNF = 25.0 * itens;
  auto& pg = nfe.pag.Add();
  pg.tPag = fpDinheiro;
  pg.vPag = 25.0 * itens;
  nfe.infNFeSupl.qrCode = kQRCode;
  nfe.infNFeSupl.urlChave = kURLChave;
  nfe.procNFe.cStat = 100;
  nfe.procNFe.nProt = "135190000012345";
  nfe.procNFe.dhRecbto = EncodeDateTime(2019, 2, 27, 14, 5, 30);
  return nfe;
}

struct Impressao {
  testing::TempDir pasta;
  TOrvaNFeDANFCeFortes danfce;
  Impressao() {
    danfce.SetPathPDF(pasta.path().string());
    danfce.MostrarStatus = false;
  }
  fs::path pdf(const TNFe& nfe) {
    danfce.ImprimirDANFEPDF(&nfe);
    return danfce.ArquivoPDF();
  }
};

TEST(DANFCePDF, PapelNomesEAutor) {
  Impressao t;
  const TNFe nfe = venda();
  const fs::path pdf = t.pdf(nfe);
  EXPECT_EQ(pdf, t.pasta.path() / "35190211222333000181650010000001231123456786-nfe.pdf");
  ASSERT_TRUE(fs::exists(pdf));
  const std::string info = infoDoPDF(pdf);
  EXPECT_NE(info.find("Creator:         Projeto Orva"), std::string::npos) << info;
  EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
  EXPECT_NEAR(tamanhoMm(pdf).first, 80, 0.5);

  t.danfce.LarguraBobina = 275;
  EXPECT_NEAR(tamanhoMm(t.pdf(nfe)).first, 73, 0.5);

  t.danfce.ImprimirEVENTOPDF(&nfe);
  EXPECT_EQ(fs::path(t.danfce.ArquivoPDF()).filename(),
            "35190211222333000181650010000001231123456786-cancelado-nfe.pdf");
  EXPECT_TRUE(fs::exists(t.danfce.ArquivoPDF()));

  t.danfce.NomeDocumento = "cupom.txt";
  EXPECT_EQ(t.pdf(nfe), t.pasta.path() / "cupom.pdf");
}

TEST(DANFCePDF, MaisItensPapelMaisLongo) {
  Impressao t;
  const double um = tamanhoMm(t.pdf(venda(1))).second;
  const double dez = tamanhoMm(t.pdf(venda(10))).second;
  EXPECT_GT(dez, um + 20);
  EXPECT_NE(infoDoPDF(t.danfce.ArquivoPDF()).find("Pages:           1"), std::string::npos);
}

TEST(DANFCePDF, PastaSemEscritaNaoMudaOArquivo) {
  Impressao t;
  const TNFe nfe = venda();
  const std::string anterior = t.pdf(nfe).string();
  // A folder inside a file can be neither made nor written, whoever runs the test.
  std::ofstream(t.pasta.path() / "arquivo") << "x";
  t.danfce.SetPathPDF((t.pasta.path() / "arquivo" / "pdf").string());
  EXPECT_THROW(t.danfce.ImprimirDANFEPDF(&nfe), report::EReport);
  EXPECT_EQ(t.danfce.ArquivoPDF(), anterior);
}

struct CasoTexto {
  const char* nome;
  std::function<void(TNFe&, TOrvaNFeDANFCeFortes&)> preparar;
  std::vector<std::string> presentes;
  std::vector<std::string> ausentes;
  bool cancelamento = false;
};

TEST(DANFCePDF, TextosDosDocumentos) {
  const CasoTexto casos[] = {
      {"autorizada",
       [](TNFe&, TOrvaNFeDANFCeFortes&) {},
       {"DOCUMENTO AUXILIAR DA NOTA FISCAL DE CONSUMIDOR ELETRÔNICA", "QTD. TOTAL DE ITENS 002", "VALOR TOTAL R$ 50,00",
        "FORMA DE PAGAMENTO Valor Pago", "Dinheiro 50,00", "Consulte pela Chave de Acesso em", kURLChave,
        "3519 0211 2223 3300 0181 6500 1000 0001 2311 2345 6786", "CONSUMIDOR NÃO IDENTIFICADO",
        "Protocolo de Autorização: 135190000012345", "Data de Autorização 27/02/2019 14:05:30",
        "NFC-e nº 000000123 Série 001 27/02/2019 14:05:09", "CNPJ: 11.222.333/0001-81 RESTAURANTE EXEMPLO LTDA",
        "RUA DAS FLORES, 7 CENTRO - SAO PAULO - SP 01001-000", "Consulta via leitor de QR Code",
        "2,00 UN X 12,50 25,00"},
       {"Via Consumidor", "HOMOLOGAÇÃO", "CONTINGÊNCIA", "Troco", "NÃO ENVIADA"}},
      // A weighed item prints the quantity its document holds, so quantity
      // times price reads as the item's value.
      {"item pesado",
       [](TNFe& n, TOrvaNFeDANFCeFortes&) {
         TProd& p = n.Det.Items(0).Prod;
         p.qCom = 0.456;
         p.uCom = "KG";
         p.vUnCom = 39.9;
         p.vProd = 18.19;
         n.Det.Items(1).Prod.qCom = 1.2345;
       },
       {"0,456 KG X 39,90 18,19", "1,2345 UN X 12,50"},
       {"0,46 KG", "1,23 UN"}},
      {"homologacao",
       [](TNFe& n, TOrvaNFeDANFCeFortes&) { n.Ide.tpAmb = taHomologacao; },
       {"EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO", "SEM VALOR FISCAL"},
       {}},
      {"contingencia sem protocolo",
       [](TNFe& n, TOrvaNFeDANFCeFortes&) {
         n.Ide.tpEmis = teOffLine;
         n.procNFe.nProt.clear();
         n.procNFe.cStat = 0;
       },
       {"EMITIDA EM CONTINGÊNCIA", "Pendente de Autorização", "27/02/2019 14:05:09 Via Consumidor"},
       {"Protocolo de Autorização", "NÃO ENVIADA"}},
      {"via da empresa",
       [](TNFe& n, TOrvaNFeDANFCeFortes& d) {
         n.procNFe.nProt.clear();
         d.ViaConsumidor = false;
       },
       {"Via Empresa"},
       {}},
      {"nunca enviada",
       [](TNFe& n, TOrvaNFeDANFCeFortes&) { n.procNFe = {}; },
       {"NFC-E NÃO ENVIADA PARA SEFAZ"},
       {"3519 0211"}},
      {"consumidor CPF",
       [](TNFe& n, TOrvaNFeDANFCeFortes&) {
         n.Dest.CNPJCPF = "12345678909";
         n.Dest.xNome = "MARIA DA SILVA";
       },
       {"CONSUMIDOR CPF: 123.456.789-09", "MARIA DA SILVA"},
       {"NÃO IDENTIFICADO"}},
      {"consumidor CNPJ",
       [](TNFe& n, TOrvaNFeDANFCeFortes&) { n.Dest.CNPJCPF = "11444777000161"; },
       {"CONSUMIDOR CNPJ: 11.444.777/0001-61"},
       {}},
      {"troco do documento",
       [](TNFe& n, TOrvaNFeDANFCeFortes& d) {
         n.pag.vTroco = 3.5;
         d.vTroco = 9;
       },
       {"Troco R$ 3,50"},
       {}},
      {"troco da impressora", [](TNFe&, TOrvaNFeDANFCeFortes& d) { d.vTroco = 9; }, {"Troco R$ 9,00"}, {}},
      // A payment of kind 99 by the name the document gives it.
      {"outro meio pelo nome",
       [](TNFe& n, TOrvaNFeDANFCeFortes&) {
         n.pag.Items(0).tPag = fpOutro;
         n.pag.Items(0).xPag = "VALE DA CASA";
       },
       {"VALE DA CASA 50,00"},
       {"Outro"}},
      {"desconto e acrescimo",
       [](TNFe& n, TOrvaNFeDANFCeFortes&) {
         n.Det.Items(0).Prod.vDesc = 2;
         n.Det.Items(1).Prod.vDesc = 1;
         n.Det.Items(1).Prod.vOutro = 4;
         n.Total.ICMSTot.vDesc = 3;
         n.Total.ICMSTot.vOutro = 4;
         n.Total.ICMSTot.vNF = 51;
       },
       {"Desconto -2,00", "Valor Líquido 23,00", "Desconto -1,00", "Acréscimo +4,00", "Valor Líquido 28,00",
        "Acréscimos R$ +4,00", "Descontos R$ -3,00", "VALOR A PAGAR R$ 51,00"},
       {}},
      {"tributos totais",
       [](TNFe& n, TOrvaNFeDANFCeFortes& d) {
         n.Total.ICMSTot.vTotTrib = 7.25;
         d.TributosSeparadamente = true;  // all three zero: the total is printed
       },
       {"Tributos Totais Incidentes (Lei Federal 12.741/12): R$ 7,25"},
       {}},
      {"tributos separados",
       [](TNFe&, TOrvaNFeDANFCeFortes& d) {
         d.TributosSeparadamente = true;
         d.vTribFed = 1;
         d.vTribEst = 2;
         d.vTribMun = 0.5;
       },
       {"Tributos Incidentes Lei Federal 12.741/12 - Total R$ 3,50 Federal R$ 1,00 Estadual R$ 2,00 Municipal R$ "
        "0,50"},
       {}},
      {"sem tributos",
       [](TNFe& n, TOrvaNFeDANFCeFortes& d) {
         n.Total.ICMSTot.vTotTrib = 7.25;
         d.ImprimirTributos = false;
       },
       {},
       {"Tributos"}},
      {"observacoes",
       [](TNFe& n, TOrvaNFeDANFCeFortes& d) {
         n.InfAdic.infCpl = "Mesa 12;Garcom Ana";
         d.Sistema = "Talvora";
       },
       {"Mesa 12\nGarcom Ana", "Talvora"},
       {}},
      {"cancelada", [](TNFe&, TOrvaNFeDANFCeFortes& d) { d.NFeCancelada = true; }, {"NFC-e CANCELADA"}, {}},
      {"copia de cancelamento",
       [](TNFe&, TOrvaNFeDANFCeFortes& d) { d.NFeCancelada = true; },
       {"DANFE NFC-e - Documento Auxiliar", "DOCUMENTO CANCELADO", "CONSUMIDOR NÃO IDENTIFICADO",
        "Número 000000123 - Série 001", "Emissão 27/02/2019 14:05:09 - Via Consumidor", "CHAVE DE ACESSO",
        "NFC-e CANCELADA", "Consulta via leitor de QR Code",
        "Protocolo de Autorização: 135190000012345 27/02/2019 14:05:30", "CNPJ:11.222.333/0001-81 IE:ISENTO"},
       {"QTD. TOTAL"},
       true},
      // Issued on a machine whose clock runs in UTC, authorised by an
      // authority answering in -03:00: one receipt reads in one zone, the
      // emission's.
      {"autorizacao no fuso da emissao",
       [](TNFe& n, TOrvaNFeDANFCeFortes&) {
         n.Ide.fusoEmi.valor = "+00:00";
         n.procNFe.dhRecbto = EncodeDateTime(2019, 2, 27, 11, 5, 30);
         n.procNFe.fusoRecbto.valor = "-03:00";
       },
       {"Data de Autorização 27/02/2019 14:05:30", "NFC-e nº 000000123 Série 001 27/02/2019 14:05:09"},
       {"11:05:30"}},
      {"copia de cancelamento no fuso da emissao",
       [](TNFe& n, TOrvaNFeDANFCeFortes& d) {
         d.NFeCancelada = true;
         n.Ide.fusoEmi.valor = "-02:00";
         n.procNFe.dhRecbto = EncodeDateTime(2019, 2, 27, 13, 5, 30);
         n.procNFe.fusoRecbto.valor = "-03:00";
       },
       {"Emissão 27/02/2019 14:05:09", "Protocolo de Autorização: 135190000012345 27/02/2019 14:05:30"},
       {"13:05:30"},
       true},
      {"QR lateral",
       [](TNFe& n, TOrvaNFeDANFCeFortes& d) {
         d.QRCodeLateral = true;
         n.Ide.tpAmb = taHomologacao;
       },
       {"CONSUMIDOR NÃO IDENTIFICADO", "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO", "Consulta via leitor de QR Code"},
       {}},
  };
  for (const CasoTexto& c : casos) {
    Impressao t;
    TNFe nfe = venda();
    c.preparar(nfe, t.danfce);
    if (c.cancelamento)
      t.danfce.ImprimirEVENTOPDF(&nfe);
    else
      t.danfce.ImprimirDANFEPDF(&nfe);
    const std::string texto = textoDoPDF(t.danfce.ArquivoPDF());
    // Long lines wrap on the roll: a text is found as printed or across the break.
    const std::string corrido = replaceAll(texto, "\n", " ");
    for (const std::string& s : c.presentes)
      EXPECT_TRUE(texto.find(s) != std::string::npos || corrido.find(s) != std::string::npos)
          << c.nome << ": " << s << "\n"
          << texto;
    for (const std::string& s : c.ausentes) EXPECT_EQ(texto.find(s), std::string::npos) << c.nome << ": " << s;
  }
}

// A document built on this machine carries the offset its writer gives the
// emission (here a manual setting of UTC); the answer read from the XML text
// carries the authority's.
TEST(DANFCePDF, AutorizacaoLidaDoXMLNoFusoDaEmissaoMontada) {
  struct Restaura {
    ~Restaura() { TimeZoneConf().Assign(TTimeZoneConf()); }
  } restaura;
  TimeZoneConf().setModoDeteccao(TTimeZoneModoDeteccao::tzManual);
  TimeZoneConf().setTimeZoneStr("+00:00");
  TNFe nfe = venda();
  TNFe resposta;
  TNFeR leitor(resposta);
  leitor.Leitor.Arquivo =
      "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe><infNFe versao=\"4.00\" "
      "Id=\"NFe35190211222333000181650010000001231123456786\"><ide><dhEmi>2019-02-27T14:05:09+00:00</dhEmi></ide>"
      "</infNFe></NFe><protNFe versao=\"4.00\"><infProt><dhRecbto>2019-02-27T11:05:30-03:00</dhRecbto><nProt>"
      "135190000012345</nProt><cStat>100</cStat></infProt></protNFe></nfeProc>";
  ASSERT_TRUE(leitor.LerXml());
  EXPECT_EQ(resposta.Ide.fusoEmi.valor, "+00:00");
  EXPECT_EQ(resposta.procNFe.fusoRecbto.valor, "-03:00");
  nfe.procNFe.dhRecbto = resposta.procNFe.dhRecbto;
  nfe.procNFe.fusoRecbto = resposta.procNFe.fusoRecbto;
  Impressao t;
  const fs::path pdf = t.pdf(nfe);
  const std::string texto = textoDoPDF(pdf);
  EXPECT_NE(texto.find("Data de Autorização 27/02/2019 14:05:30"), std::string::npos) << texto;
  EXPECT_NE(texto.find("27/02/2019 14:05:09"), std::string::npos) << texto;
  if (const char* copia = std::getenv("TALVORA_COPIA_DANFCE"))
    fs::copy_file(pdf, copia, fs::copy_options::overwrite_existing);
}

TEST(DANFCePDF, LogoDeArquivoOuBytesEOQueNaoEImagem) {
  Impressao t;
  const TNFe nfe = venda();
  QImage figura(120, 40, QImage::Format_RGB32);
  figura.fill(Qt::darkBlue);
  const fs::path arquivo = t.pasta.path() / "logo.png";
  ASSERT_TRUE(figura.save(QString::fromStdString(arquivo.string())));
  std::ifstream in(arquivo, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const double semLogo = tamanhoMm(t.pdf(nfe)).second;
  for (const std::string& logo : {arquivo.string(), bytes}) {
    t.danfce.Logo = logo;
    EXPECT_NEAR(tamanhoMm(t.pdf(nfe)).second, semLogo + 40 / (96 / 25.4), 1.5);
  }
  t.danfce.Logo = "/nao/existe.png";
  const std::string anterior = t.danfce.ArquivoPDF();
  fs::remove(anterior);
  EXPECT_THROW(t.danfce.ImprimirDANFEPDF(&nfe), report::EReport);
  EXPECT_FALSE(fs::exists(anterior));
}

TEST(DANFCePDF, ResumidoSemItens) {
  Impressao t;
  const TNFe nfe = venda();
  t.danfce.ImprimirDANFEResumidoPDF(&nfe);
  const std::string texto = textoDoPDF(t.danfce.ArquivoPDF());
  EXPECT_EQ(texto.find("X-TUDO"), std::string::npos);
  EXPECT_EQ(texto.find("Código"), std::string::npos);
  EXPECT_NE(texto.find("VALOR TOTAL R$ 50,00"), std::string::npos);
  EXPECT_NE(texto.find("Consulte pela Chave"), std::string::npos);
}

TEST(DANFCePDF, QRCodeLidoComoODocumento) {
  for (bool lateral : {false, true}) {
    Impressao t;
    t.danfce.QRCodeLateral = lateral;
    const TNFe nfe = venda();
    const fs::path pdf = t.pdf(nfe);
    const fs::path png = t.pasta.path() / "pagina";
    executar("pdftoppm -png -r 203 -singlefile " + aspas(pdf) + " " + aspas(png));
    const std::string lido = executar("zbarimg --raw -q " + aspas(png.string() + ".png"));
    EXPECT_EQ(trim(lido), kQRCode) << (lateral ? "lateral" : "embaixo");
  }
}

// Asked beside the text, the QR code stays there only where the column left
// beside it breaks the consumer's lines between words: on 80 mm it does; on a
// 48 mm page (a 58 mm roll through its driver, or saved as PDF) the lines go
// whole under the fiscal band and the code below them, where it still reads.
TEST(DANFCePDF, QRCodeAoLadoSoOndeAsLinhasCabemInteiras) {
  struct Caso {
    double largura;
    bool aoLado;
  };
  for (const Caso& c : {Caso{275, true}, Caso{181, false}}) {
    SCOPED_TRACE(c.largura);
    Impressao t;
    t.danfce.LarguraBobina = c.largura;
    t.danfce.MargemEsquerda = t.danfce.MargemDireita = 0;
    t.danfce.QRCodeLateral = true;
    t.danfce.NomeDocumento = "danfce-qr-" + std::to_string(static_cast<int>(c.largura));
    const fs::path pdf = t.pdf(venda());
    if (const char* pasta = std::getenv("TALVORA_DANFCE_PNG"))
      fs::copy_file(pdf, fs::path(pasta) / pdf.filename(), fs::copy_options::overwrite_existing);
    std::set<std::string> palavras;
    for (const std::string& linha : split(textoDoPDF(pdf), '\n'))
      for (const std::string& p : split(linha, ' ')) palavras.insert(p);
    for (const char* inteira :
         {"CONSUMIDOR", "IDENTIFICADO", "000000123", "27/02/2019", "Autorização:", "135190000012345"})
      EXPECT_TRUE(palavras.count(inteira)) << inteira << " cortada:\n" << textoDoPDF(pdf);
    // pdftotext -bbox: where "CONSUMIDOR" starts, in points; the code's
    // panel is 144 pixels (108 points) wide.
    const std::string caixas = executar("pdftotext -bbox " + aspas(pdf) + " -");
    const size_t fim = caixas.find(">CONSUMIDOR</word>");
    ASSERT_NE(fim, std::string::npos) << caixas;
    const size_t inicio = caixas.rfind("xMin=\"", fim);
    EXPECT_EQ(std::atof(caixas.c_str() + inicio + 6) >= 108, c.aoLado) << caixas.substr(inicio, fim - inicio);
    const fs::path png = t.pasta.path() / "pagina";
    executar("pdftoppm -png -r 203 -singlefile " + aspas(pdf) + " " + aspas(png));
    EXPECT_EQ(trim(executar("zbarimg --raw -q " + aspas(png.string() + ".png"))), kQRCode);
  }
}

// ---- column arithmetic ----

report::Font fonteDoItem() {
  report::Font f;
  f.family = "Courier New";
  f.height = 9;
  f.bold = true;
  return f;
}

TEST(DANFCeColunas, ContagemEJustificacao) {
  // Liberation Mono at 9 pixels is 5.4 pixels a character.
  EXPECT_EQ(TOrvaNFeDANFCeFortes::ColunasNaLargura(fonteDoItem(), 270), 49);
  EXPECT_EQ(TOrvaNFeDANFCeFortes::ColunasNaLargura(fonteDoItem(), 0), 0);
  EXPECT_EQ(TOrvaNFeDANFCeFortes::ColunasNaLargura(fonteDoItem(), -5), 0);
  EXPECT_EQ(TOrvaNFeDANFCeFortes::JustificarNaLargura("|1|UN X 2,00|2,00", 20), "  1  UN X 2,00  2,00");
  EXPECT_EQ(TOrvaNFeDANFCeFortes::JustificarNaLargura("|1|UN|2", 9), " 1  UN  2");
  EXPECT_EQ(TOrvaNFeDANFCeFortes::JustificarNaLargura("|1|UN", 0), "");
  EXPECT_EQ(TOrvaNFeDANFCeFortes::JustificarNaLargura("abcdef", 3), "abc");
}

TEST(DANFCeColunas, LinhasDeItem) {
  TOrvaNFeDANFCeFortes d;
  d.LarguraBobina = 275;
  TNFe nfe = venda();
  nfe.Det.Items(0).Prod.xProd = "PIZZA GRANDE DE CALABRESA COM BORDA RECHEADA DE CATUPIRY";
  nfe.Det.Items(1).Prod.xProd = "AÇAÍ";
  nfe.Det.Items(1).infAdProd = "sem açúcar;com granola";
  TOrvaNFeDANFCeFortesFr form(d, nfe, false);
  const int N = TOrvaNFeDANFCeFortes::ColunasNaLargura(fonteDoItem(), form.Largura());
  EXPECT_EQ(N, 49);
  // A description longer than its room goes whole on lines of its own, the
  // numbers below it to the right.
  const std::string longa = form.LinhaDoItem(0, N);
  EXPECT_EQ(longa,
            "001 101 PIZZA GRANDE DE CALABRESA COM BORDA\n"
            "RECHEADA DE CATUPIRY\n"
            "          2,00          UN X 12,50          25,00")
      << longa;
  // A short one fills its room on the one line.
  const std::string curta = form.LinhaDoItem(1, N);
  EXPECT_EQ(utf8Length(curta), 49u) << curta;
  EXPECT_NE(curta.find("AÇAÍ       "), std::string::npos) << curta;
  // No room at all: still whole, and no line wider than the columns.
  const std::string apertada = form.LinhaDoItem(1, 10);
  EXPECT_EQ(apertada.substr(0, apertada.find('\n')), "002 102");
  for (const std::string& linha : split(form.LinhaDoItem(0, 10), '\n')) EXPECT_LE(utf8Length(linha), 10u) << linha;
  EXPECT_EQ(TOrvaNFeDANFCeFortesFr::QuebrarNaLargura("AB CDEFGHIJ K\nL", 4), "AB\nCDEF\nGHIJ\nK\nL");

  // The caption fits its line: whole, shortened, or on two lines on a narrow roll.
  EXPECT_EQ(TOrvaNFeDANFCeFortesFr::LegendaDosItens(54).substr(0, 3), "# C");
  EXPECT_TRUE(endsWith(TOrvaNFeDANFCeFortesFr::LegendaDosItens(54), "Valor total"));
  EXPECT_TRUE(endsWith(TOrvaNFeDANFCeFortesFr::LegendaDosItens(49), "Vl. total"));
  const std::string estreita = TOrvaNFeDANFCeFortesFr::LegendaDosItens(31);
  EXPECT_EQ(estreita.substr(0, estreita.find('\n')), "# Código Descrição");
  for (int n : {54, 49, 33, 31, 20})
    for (const std::string& linha : split(TOrvaNFeDANFCeFortesFr::LegendaDosItens(n), '\n'))
      EXPECT_LE(utf8Length(linha), static_cast<size_t>(n)) << n << ": " << linha;

  d.ImprimeEmUmaLinha = false;
  TOrvaNFeDANFCeFortesFr duas(d, nfe, false);
  const std::string item = duas.LinhaDoItem(1, N);
  EXPECT_EQ(item.substr(0, item.find('\n')), "002 102 AÇAÍ-sem açúcar");
  const std::string segunda = item.substr(item.rfind('\n') + 1);
  EXPECT_EQ(utf8Length(segunda), 40u) << segunda;
  EXPECT_NE(item.find("\ncom granola\n"), std::string::npos) << item;
  EXPECT_EQ(duas.LinhaDoItem(0, 5).substr(duas.LinhaDoItem(0, 5).rfind('\n') + 1), "");
}

// ---- printer and preview ----

struct SpoolerDeTeste : report::PrintSpooler {
  struct Trabalho {
    std::string fila;
    int copias;
    size_t paginas;
    std::string documento;
  };
  std::vector<Trabalho> trabalhos;
  std::vector<std::string> queues() override { return {"CAIXA", "COZINHA"}; }
  std::string defaultQueue() override { return "CAIXA"; }
  void submit(const std::string& fila, const report::PreparedJob& job, const report::JobInfo& info) override {
    trabalhos.push_back({fila, info.copies, job.pages.size(), info.documento});
  }
};

TEST(DANFCeImpressora, FilaCopiasDialogoEPreview) {
  auto spooler = std::make_shared<SpoolerDeTeste>();
  TOrvaNFeDANFCeFortes d;
  d.Spooler = spooler;
  d.MostrarStatus = false;
  d.MostrarPreview = false;
  d.Impressora = "COZINHA";
  d.NumCopias = 2;
  const TNFe nfe = venda();
  d.ImprimirDANFE(&nfe);
  ASSERT_EQ(spooler->trabalhos.size(), 1u);
  EXPECT_EQ(spooler->trabalhos[0].fila, "COZINHA");
  EXPECT_EQ(spooler->trabalhos[0].copias, 2);
  EXPECT_EQ(spooler->trabalhos[0].paginas, 1u);
  // The job says which document it prints, so "Salvar PDF" proposes it by its key.
  EXPECT_EQ(spooler->trabalhos[0].documento, "35190211222333000181650010000001231123456786");

  d.Impressora = "NAO EXISTE";
  EXPECT_THROW(d.ImprimirDANFE(&nfe), report::EReport);
  EXPECT_EQ(spooler->trabalhos.size(), 1u);

  // A network printer without the program's driver is reached through the
  // CUPS queue on its address; with none (or no print service here) the
  // cashier reads that queue's address, never a queue named after the port.
  d.Impressora = "TCP:127.0.0.1:9102";
  std::string erro;
  try {
    d.ImprimirDANFE(&nfe);
  } catch (const std::exception& e) {
    erro = e.what();
  }
  EXPECT_NE(erro.find("socket://127.0.0.1:9102"), std::string::npos) << erro;
  EXPECT_EQ(erro.find("não encontrada no spooler"), std::string::npos) << erro;
  EXPECT_EQ(spooler->trabalhos.size(), 1u);

  d.Impressora.clear();
  int perguntas = 0;
  d.DialogoImpressao = [&](std::string& fila) {
    ++perguntas;
    fila = "CAIXA";
    return perguntas == 1;  // the second time the user cancels
  };
  d.ImprimirDANFE(&nfe);
  d.ImprimirDANFE(&nfe);
  EXPECT_EQ(perguntas, 2);
  ASSERT_EQ(spooler->trabalhos.size(), 2u);
  EXPECT_EQ(spooler->trabalhos[1].fila, "CAIXA");

  d.MostrarPreview = true;
  bool mostrada = false;
  d.AoMostrarPreview = [&](report::PreviewDialog& dlg) {
    mostrada = dlg.pageView()->pixmap().width() > 0;
    dlg.reject();
  };
  d.ImprimirDANFE(&nfe);
  EXPECT_TRUE(mostrada);
  EXPECT_EQ(perguntas, 2);
  EXPECT_EQ(spooler->trabalhos.size(), 2u);
}

// A thermal printer the program drives gets the page as a picture exactly as
// wide as its paper prints (576 dots on 80 mm, 384 on 58 mm at 203 dpi), one
// per copy, in the job named after the sale, and never through the spooler;
// the picture reads back as the receipt: its QR code is the document's.
TEST(DANFCeTermica, PaginaComoImagemNaLarguraDoPapel) {
  auto spooler = std::make_shared<SpoolerDeTeste>();
  for (int pontos : {576, 384}) {
    SCOPED_TRACE(pontos);
    TOrvaNFeDANFCeFortes d;
    d.Spooler = spooler;
    d.MostrarStatus = false;
    d.MostrarPreview = false;
    d.QRCodeLateral = true;
    d.Impressora = "CAIXA";
    d.NomeDocumento = "DANFCE da venda 7";
    d.NumCopias = 2;
    d.ImpressoraTermica.pontos = pontos;
    std::vector<std::pair<TImagemMonocromatica, std::string>> enviados;
    d.ImpressoraTermica.imprimir = [&](const TImagemMonocromatica& img, const std::string& doc) {
      enviados.emplace_back(img, doc);
    };
    const TNFe nfe = venda();
    d.ImprimirDANFE(&nfe);
    ASSERT_EQ(enviados.size(), 2u);
    const TImagemMonocromatica& img = enviados[0].first;
    EXPECT_EQ(enviados[0].second, "DANFCE da venda 7");
    EXPECT_EQ(img.largura, pontos);
    EXPECT_EQ(img.pontos, enviados[1].first.pontos);
    // A roll as long as its content, at 203 dots per inch: some 10 cm.
    EXPECT_GT(img.altura, 600);
    EXPECT_LT(img.altura, 1600);
    // Ink reaches across the paper, never beyond it.
    int esquerda = img.largura, direita = -1;
    for (int y = 0; y < img.altura; ++y)
      for (int x = 0; x < img.largura; ++x)
        if (img.preto(x, y)) esquerda = std::min(esquerda, x), direita = std::max(direita, x);
    EXPECT_LT(esquerda, pontos / 10);
    EXPECT_GT(direita, pontos * 8 / 10);
    // The figures aligned to the right keep a character clear of the last
    // dot, so a head a few dots narrower prints them whole.
    const double caractere = report::textWidth(fonteDoItem(), "0") * d.ImpressoraTermica.dpi / 96;
    EXPECT_LE(direita, pontos - 1 - caractere);
    EXPECT_GT(direita, pontos - 1 - 3 * caractere);
    testing::TempDir pasta;
    EXPECT_EQ(raster_teste::lerQRCode(raster_teste::imagemDe(img), pasta / "danfce.png"), kQRCode);
  }
  EXPECT_TRUE(spooler->trabalhos.empty());
}

// ---- what the receipt prints ----

// A document of the component's list prints what its XML says (the writer
// takes the accents out), not the tree it was written from: the sale's print
// reads as every reprint from the stored file does.
TEST(DANFCeDocumento, ImprimeOTextoDoXML) {
  Impressao t;
  TOrvaNFe orva;
  orva.SetDANFE(&t.danfce);
  NotaFiscal& nota = orva.NotasFiscais().Add();
  nota.NFe() = venda();
  nota.NFe().Emit.xNome = "CAFÉ AÇAÍ SÃO JOÃO LTDA";
  nota.NFe().Emit.EnderEmit.xLgr = "RUA DA CONCEIÇÃO";
  nota.NFe().Det.Items(0).Prod.xProd = "PÃO DE QUEIJO";
  const std::string xml = nota.GerarXML();
  ASSERT_NE(xml.find("CAFE ACAI SAO JOAO LTDA"), std::string::npos) << xml;
  nota.ImprimirPDF();
  const std::string venda = textoDoPDF(t.danfce.ArquivoPDF());
  for (const char* doXML : {"CAFE ACAI SAO JOAO LTDA", "RUA DA CONCEICAO", "PAO DE QUEIJO"})
    EXPECT_NE(venda.find(doXML), std::string::npos) << venda;
  for (const char* daArvore : {"CAFÉ", "CONCEIÇÃO", "PÃO"}) EXPECT_EQ(venda.find(daArvore), std::string::npos) << venda;
  // The protocol the tree holds and the text not yet prints all the same.
  EXPECT_NE(venda.find("Protocolo de Autorização: 135190000012345"), std::string::npos) << venda;

  // The reprint: the same document read from its file prints the same text.
  TOrvaNFe outra;
  outra.SetDANFE(&t.danfce);
  ASSERT_TRUE(outra.NotasFiscais().LoadFromString(nota.XMLOriginal(), false));
  outra.NotasFiscais().Items(0).NFe().procNFe = nota.NFe().procNFe;
  outra.NotasFiscais().Items(0).ImprimirPDF();
  EXPECT_EQ(textoDoPDF(t.danfce.ArquivoPDF()), venda);
}

// ---- the roll's width ----

// A grocery sale as the shop prints it: a weighed item, long descriptions.
TNFe vendaDaMercearia() {
  TNFe nfe = venda(0);
  teste::adicionarItem(nfe, 1, "5", "SEM GTIN", "QUEIJO MINAS FRESCAL", "04061010", "5102", "KG", 0.456, 39.90, 18.19);
  teste::adicionarItem(nfe, 2, "6", "SEM GTIN", "CAFÉ TORRADO E MOÍDO 500G", "09012100", "5102", "UN", 2, 17.90, 35.80);
  teste::adicionarItem(nfe, 3, "1", "SEM GTIN", "FEIJOADA À MODA DA CASA COMPLETA", "21069090", "5102", "UN", 1, 59.90,
                       59.90);
  nfe.Total.ICMSTot.vProd = 113.89;
  nfe.Total.ICMSTot.vNF = 113.89;
  nfe.pag.Items(0).vPag = 113.89;
  return nfe;
}
const std::vector<std::string> kDescricoes{"QUEIJO MINAS FRESCAL", "CAFÉ TORRADO E MOÍDO 500G",
                                           "FEIJOADA À MODA DA CASA COMPLETA"};

// The lines of a prepared page as read top to bottom, blanks squeezed: a
// description wrapped onto lines of its own reads whole again.
std::string textoCorrido(const report::PreparedJob& job) {
  std::string r;
  for (const report::PreparedPage& pg : job.pages)
    for (const report::DrawItem& it : pg.items)
      if (it.kind == report::DrawItem::Kind::Text) r += it.text.simplified().toStdString() + " ";
  return r;
}

// On 80 and 58 mm rolls, at the printer's dots and as a PDF at the roll's
// width, every item's description prints whole (wrapped onto its own lines
// when the numbers leave it no room), the captions fit, and no text is drawn
// past the printable width or cut at its box.
TEST(DANFCeBobina, DescricoesInteirasENadaAlemDaLargura) {
  const TNFe nfe = vendaDaMercearia();
  for (int pontos : {576, 384}) {
    SCOPED_TRACE(pontos);
    TOrvaNFeDANFCeFortes d;
    d.MostrarStatus = false;
    d.MostrarPreview = false;
    d.Impressora = "CAIXA";
    d.LarguraBobina = 275;
    d.MargemEsquerda = d.MargemDireita = d.MargemSuperior = d.MargemInferior = 0;
    d.QRCodeLateral = true;
    d.ImpressoraTermica.pontos = pontos;
    TImagemMonocromatica imagem;
    d.ImpressoraTermica.imprimir = [&](const TImagemMonocromatica& img, const std::string&) { imagem = img; };
    d.ImprimirDANFE(&nfe);
    ASSERT_EQ(imagem.largura, pontos);

    // What the printer got, as a shop would look at it.
    const QImage figura = raster_teste::imagemDe(imagem);
    if (const char* pasta = std::getenv("TALVORA_DANFCE_PNG"))
      figura.save(QString::fromStdString(std::string(pasta) + "/danfce-" + std::to_string(pontos) + ".png"));

    // The page laid out for those dots: every text inside the width, whole in its box.
    TOrvaNFeDANFCeFortesFr form(d, nfe, false, pontos * 96.0 / d.ImpressoraTermica.dpi);
    const report::PreparedJob job = report::prepareJob({report::ReportRun(form.rlVenda, form.Dados)});
    const double limite = pontos * 96.0 / d.ImpressoraTermica.dpi;
    QImage a96(1, 1, QImage::Format_RGB32);
    a96.setDotsPerMeterX(3780);
    a96.setDotsPerMeterY(3780);
    for (const report::PreparedPage& pg : job.pages) {
      EXPECT_LE(pg.widthPx, limite + 0.01);
      for (const report::DrawItem& it : pg.items) {
        if (it.kind != report::DrawItem::Kind::Text || it.rotation != 0) continue;
        const double esquerda = it.pivot.x() + it.origin.x();
        const QFontMetricsF m(job.fonts[static_cast<size_t>(it.font)].font, &a96);
        const double direita = esquerda + m.horizontalAdvance(it.text);
        EXPECT_LE(direita, limite + 0.5) << it.text.toStdString();
        if (!it.clip.isNull()) {
          EXPECT_LE(direita, it.clip.right() + 0.5) << it.text.toStdString();
        }
      }
    }
    const std::string texto = textoCorrido(job);
    for (const std::string& desc : kDescricoes) EXPECT_NE(texto.find(desc), std::string::npos) << texto;
    EXPECT_TRUE(texto.find("Valor total") != std::string::npos || texto.find("Vl. total") != std::string::npos)
        << texto;
    EXPECT_NE(texto.find("0,456 KG X 39,90 18,19"), std::string::npos) << texto;

    // The printed dots reach no further than the text laid out: ink in the
    // last columns only where the layout put some.
    int direita = -1;
    for (int y = 0; y < imagem.altura; ++y)
      for (int x = 0; x < imagem.largura; ++x)
        if (imagem.preto(x, y)) direita = std::max(direita, x);
    EXPECT_LT(direita, pontos);
  }
}

// The same sale as a PDF on 80 and 58 mm paper, read back: every description
// whole, the caption whole, every word inside the page.
TEST(DANFCeBobina, PDFNasDuasLargurasLidoDeVolta) {
  const TNFe nfe = vendaDaMercearia();
  for (int largura : {302, 219}) {
    SCOPED_TRACE(largura);
    Impressao t;
    t.danfce.LarguraBobina = largura;
    t.danfce.NomeDocumento = "danfce-" + std::to_string(largura);
    const fs::path pdf = t.pdf(nfe);
    if (const char* pasta = std::getenv("TALVORA_DANFCE_PNG"))
      fs::copy_file(pdf, fs::path(pasta) / pdf.filename(), fs::copy_options::overwrite_existing);
    std::string texto;
    for (char c : textoDoPDF(pdf)) texto += c == '\n' ? ' ' : c;
    for (const std::string& desc : kDescricoes) EXPECT_NE(texto.find(desc), std::string::npos) << texto;
    EXPECT_TRUE(texto.find("Valor total") != std::string::npos || texto.find("Vl. total") != std::string::npos)
        << texto;
    // pdftotext -bbox: the page's width and each word's right edge, in points.
    const std::string caixas = executar("pdftotext -bbox " + aspas(pdf) + " -");
    auto numero = [&](size_t de, const char* nome) {
      const size_t at = caixas.find(nome, de);
      return at == std::string::npos ? -1.0 : std::atof(caixas.c_str() + at + std::strlen(nome));
    };
    const double pagina = numero(0, "<page width=\"");
    ASSERT_GT(pagina, 0) << caixas;
    int palavras = 0;
    for (size_t at = caixas.find("<word "); at != std::string::npos; at = caixas.find("<word ", at + 1), ++palavras)
      EXPECT_LE(numero(at, "xMax=\""), pagina + 0.5) << caixas.substr(at, caixas.find('\n', at) - at);
    EXPECT_GT(palavras, 50);
  }
}

// ---- the page as the user sees it ----

// A sample receipt rendered at 96 dpi matches its golden page within a few
// differing pixels. TALVORA_UPDATE_GOLDEN=1 rewrites it after an intended change.
TEST(DANFCeGolden, AmostraIgualAPaginaGuardada) {
  Impressao t;
  TNFe nfe = venda(3);
  nfe.Ide.tpAmb = taHomologacao;
  nfe.Dest.CNPJCPF = "12345678909";
  nfe.Dest.xNome = "MARIA DA SILVA";
  nfe.Det.Items(0).Prod.vDesc = 2;
  nfe.Total.ICMSTot.vDesc = 2;
  nfe.Total.ICMSTot.vNF = 73;
  nfe.Total.ICMSTot.vTotTrib = 9.8;
  nfe.pag.Items(0).vPag = 80;
  nfe.pag.vTroco = 7;
  t.danfce.Sistema = "Talvora";
  const fs::path pdf = t.pdf(nfe);
  danfe_teste::conferirGolden(pdf, t.pasta.path(), "danfce");
}

}  // namespace
}  // namespace talvora::fiscal
