// The event and voiding prints as a user gets them through the NF-e printer:
// PDFs read back with pdftotext and pdfinfo, the key's bar code with zbarimg.
#include <gtest/gtest.h>

#include <QImage>
#include <fstream>
#include <functional>

#include "fiscal/document/evento_nfe.h"
#include "fiscal/document/inut_nfe.h"
#include "fiscal/issue/layouts/frl_danfe_evento_rl_retrato.h"
#include "fiscal/issue/layouts/frm_nfe_da_inut_rl_retrato.h"
#include "fiscal/issue/layouts/orva_nfe_danfe_rl.h"
#include "fiscal/services/notas_fiscais.h"
#include "fiscal/services/orva_nfe.h"
#include "platform/report/preview_dialog.h"
#include "tests/fiscal/issue/layouts/danfe_golden.h"
#include "tests/fiscal/issue/layouts/danfe_teste.h"
#include "tests/support/temp_dir.h"

namespace talvora::fiscal {
namespace {

using namespace danfe_teste;

// The 44 digits carry fields the print shows apart, and the expected texts of
// TextosPorTipoDeEvento are cut from them: 1903 prints as 03/19, 55 is the model, 001 the series
// and 000004567 the number 000.004.567. Changing this key means changing those texts and the
// grouped key too.
const char* const kChaveEvento = "35190311222333000181550010000045671304050601";

// Each test, and each case of the table, builds its own, so no event, file or setting passes from
// one print to the next. The printer keeps a pointer to orva, which is why orva is declared before
// danfe: members are destroyed in reverse order, so the data outlives the printer and the folder
// outlives both.
struct ImpressaoEvento {
  testing::TempDir pasta;
  TOrvaNFe orva;
  TOrvaNFeDANFeRL danfe;
  ImpressaoEvento() {
    danfe.SetPathPDF(pasta.path().string());
    danfe.MostrarStatus = false;
    danfe.SetOrvaNFe(&orva);
  }
  // Appends an event already registered with status 135 and hands back the list's own item, so a
  // test fills in detEvento, or overrides a field, on what will be printed. The type must be set
  // before the id, because TipoEvento() supplies the digits after "ID"; the closing 01 goes with
  // nSeqEvento 1.
  TInfEventoCollectionItem& evento(TfscTpEvento tipo, const std::string& chave = kChaveEvento) {
    TInfEventoCollectionItem& e = orva.EventoNFe().Evento.Add();
    e.InfEvento.tpEvento = tipo;
    e.InfEvento.chNFe = chave;
    e.InfEvento.id = "ID" + e.InfEvento.TipoEvento() + chave + "01";
    e.InfEvento.nSeqEvento = 1;
    e.InfEvento.versaoEvento = "1.00";
    e.InfEvento.dhEvento = EncodeDateTime(2019, 3, 2, 8, 30, 0);
    e.RetInfEvento.cStat = 135;
    e.RetInfEvento.xMotivo = "Evento registrado e vinculado a NF-e";
    e.RetInfEvento.nProt = "135190000099999";
    e.RetInfEvento.dhRegEvento = EncodeDateTime(2019, 3, 2, 8, 31, 0);
    return e;
  }
  // Reads the folder afresh on each call and keeps only the PDFs, so images written beside them
  // don't count. A directory iterator gives no fixed order, hence the sort.
  std::vector<fs::path> pdfs() {
    std::vector<fs::path> r;
    for (const auto& e : fs::directory_iterator(pasta.path()))
      if (e.path().extension() == ".pdf") r.push_back(e.path());
    std::sort(r.begin(), r.end());
    return r;
  }
};

// Turns page one into an image and returns what zbarimg prints, one line per code as type, colon
// and data. With -singlefile pdftoppm adds no page number to the name, so the image is exactly
// codigos.png, and each call overwrites the one before. The 600 dpi keep the narrow bars distinct.
std::string lerCodigos(const fs::path& pdf, const fs::path& pasta) {
  const fs::path png = pasta / "codigos";
  rodar("pdftoppm -png -r 600 -f 1 -l 1 -singlefile " + citar(pdf) + " " + citar(png));
  return rodar("zbarimg -q " + citar(png.string() + ".png"));
}

// One row of the table: preparar fills a fresh print, then each text in presentes must occur
// somewhere in the PDF's text and none in ausentes may. The latter are mostly headings of blocks
// that this type of event has to hide.
struct CasoEvento {
  const char* nome;
  std::function<void(ImpressaoEvento&)> preparar;
  std::vector<std::string> presentes;
  std::vector<std::string> ausentes;
};

TEST(DANFeEvento, TextosPorTipoDeEvento) {
  const CasoEvento casos[] = {
      {"cancelamento sem o documento",
       [](ImpressaoEvento& t) {
         t.evento(teCancelamento).InfEvento.detEvento.xJust = "VENDA DESFEITA A PEDIDO DO CLIENTE";
       },
       {"CANCELAMENTO DE NF-E", "JUSTIFICATIVA", "VENDA DESFEITA A PEDIDO DO CLIENTE", "NOTA FISCAL ELETRÔNICA",
        "Não possui valor fiscal. Simples representação do evento indicado abaixo.", "55", "001", "000.004.567",
        "03/19", "3519 0311 2223 3300 0181 5500 1000 0045 6713 0405 0601", "135 - Evento registrado", "135190000099999",
        "02/03/2019 08:31:00", "02/03/2019 08:30:00", "110111", "Cancelamento", "PRODUÇÃO"},
       {"EMITENTE", "DESTINATÁRIO", "CONDIÇÕES DE USO", "CORREÇÃO", "NOME DO EVENTO"}},
      {"cancelamento com o documento",
       [](ImpressaoEvento& t) {
         // The note goes into the same TOrvaNFe the printer points to. Having it there is what
         // brings out the issuer and recipient blocks, which the case before expects to be absent.
         t.orva.NotasFiscais().Add().NFe() = notaAtacado(1);
         t.evento(teCancelamento);
         t.danfe.Usuario = "MARIA";
         t.danfe.Sistema = "Talvora PDV";
       },
       {"EMITENTE", "DISTRIBUIDORA EXEMPLO LTDA", "DESTINATÁRIO / REMETENTE", "MERCADO CLIENTE LTDA",
        "11.444.777/0001-61", "AVENIDA BRASIL", "DATA / HORA DA IMPRESSÃO:", "- MARIA", "Talvora PDV"},
       {"CONDIÇÕES DE USO"}},
      {"carta de correcao",
       [](ImpressaoEvento& t) {
         TDetEvento& d = t.evento(teCCe).InfEvento.detEvento;
         d.SetxCondUso(
             "A Carta de Correcao e disciplinada pelo art. 7o: I - as variaveis do imposto; "
             "II - a correcao de dados cadastrais; iii - a data de emissao");
         // The semicolon is a line break in the print: both halves must appear, while "ONDE SE LE
         // CAIXA;" with its semicolon must not.
         d.xCorrecao = "ONDE SE LE CAIXA;LEIA-SE PACOTE";
       },
       {"CARTA DE CORREÇÃO ELETRÔNICA", "CONDIÇÕES DE USO", "CORREÇÃO", "ONDE SE LE CAIXA", "LEIA-SE PACOTE"},
       {"JUSTIFICATIVA", "ONDE SE LE CAIXA;"}},
      {"EPEC",
       [](ImpressaoEvento& t) {
         TDetEvento& d = t.evento(teEPECNFe).InfEvento.detEvento;
         // Printed here as bare digits, unlike the recipient block of a note, which shows the same
         // number as 11.444.777/0001-61.
         d.dest.CNPJCPF = "11444777000161";
         d.vNF = 1234.56;
         d.vICMS = 222.22;
         // A zero amount is still printed, as 0,00, and its line is not dropped.
         d.vST = 0;
       },
       {"EVENTO PRÉVIO DE EMISSÃO EM CONTINGÊNCIA - EPEC", "DESCRIÇÃO", "Valor da Nota", ": 1.234,56", ": 222,22",
        "Valor do ICMS ST: 0,00", ": 11444777000161"},
       {"JUSTIFICATIVA", "CORREÇÃO", "CONDIÇÕES DE USO"}},
      {"tipo fora da tabela",
       [](ImpressaoEvento& t) { t.evento(teEncerramento).InfEvento.tpAmb = taHomologacao; },
       {"NOME DO EVENTO", "JUSTIFICATIVA", "CONDIÇÕES DE USO", "CORREÇÃO", "HOMOLOGAÇÃO - SEM VALOR FISCAL"},
       {}},
      {"tipo fora da tabela com o documento, todos os blocos numa pagina",
       [](ImpressaoEvento& t) {
         // With a note and a type that hides no block, the page is at its fullest; the page count
         // checked in the loop shows that it still fits on one.
         t.orva.NotasFiscais().Add().NFe() = notaAtacado(1);
         t.evento(teEncerramento);
         t.danfe.Usuario = "MARIA";
       },
       {"NOME DO EVENTO", "JUSTIFICATIVA", "EMITENTE", "DESTINATÁRIO / REMETENTE", "CONDIÇÕES DE USO", "CORREÇÃO",
        "- MARIA"},
       {}},
  };
  for (const CasoEvento& c : casos) {
    SCOPED_TRACE(c.nome);
    ImpressaoEvento t;
    c.preparar(t);
    t.danfe.ImprimirEVENTOPDF();
    const std::vector<fs::path> pdfs = t.pdfs();
    // An ASSERT and not an EXPECT, since the lines below index pdfs[0]. It leaves the whole test,
    // so later cases don't run after it fails.
    ASSERT_EQ(pdfs.size(), 1u);
    const std::string texto = textoLayout(pdfs[0]);
    for (const std::string& s : c.presentes) EXPECT_NE(texto.find(s), std::string::npos) << s << "\n" << texto;
    for (const std::string& s : c.ausentes) EXPECT_EQ(texto.find(s), std::string::npos) << s << "\n" << texto;
    EXPECT_NE(infoPDF(pdfs[0]).find("595 x 842 pts (A4)"), std::string::npos) << infoPDF(pdfs[0]);
    // The line end after the 1 matters: without it 10 or 12 pages would match as well.
    EXPECT_NE(infoPDF(pdfs[0]).find("Pages:           1\n"), std::string::npos) << infoPDF(pdfs[0]);
  }
}

// The clauses of the conditions of use each start a line of their own.
TEST(DANFeEvento, ClausulasDaCartaUmaPorLinha) {
  ImpressaoEvento t;
  t.evento(teCCe).InfEvento.detEvento.SetxCondUso("REGRAS DO USO: I - PRIMEIRA;II - SEGUNDA;iii - TERCEIRA");
  t.danfe.ImprimirEVENTOPDF();
  // The expected strings have a line end on both sides, so a clause that shares its line with
  // other text is not found.
  const std::string texto = textoBruto(t.pdfs().at(0));
  for (const char* linha : {"\nREGRAS DO USO:\n", "\nI - PRIMEIRA\n", "\nII - SEGUNDA\n", "\niii - TERCEIRA\n"})
    EXPECT_NE(texto.find(linha), std::string::npos) << linha << "\n" << texto;
}

// One PDF per event of the list, named after the event; zbarimg reads the key
// of a good one, and a key of 43 digits or with letters prints with no bar
// code instead of failing or printing a wrong one.
TEST(DANFeEvento, UmPDFPorEventoECodigoDeBarras) {
  ImpressaoEvento t;
  t.evento(teCancelamento);
  t.evento(teCancelamento, std::string(kChaveEvento).substr(0, 43));
  // Still 44 characters long, so it is the letters and not the length that must suppress the bar
  // code.
  t.evento(teCancelamento, "35190311222333000181550010000045671304050ABC");
  t.danfe.ImprimirEVENTOPDF();
  const std::vector<fs::path> pdfs = t.pdfs();
  ASSERT_EQ(pdfs.size(), 3u);
  int lidos = 0;
  for (const fs::path& pdf : pdfs) {
    SCOPED_TRACE(pdf.filename().string());
    EXPECT_NE(textoLayout(pdf).find("CANCELAMENTO DE NF-E"), std::string::npos);
    const std::string codigos = lerCodigos(pdf, t.pasta.path());
    // Only the full key matches: its file name runs ...060101-, while the key cut to 43 digits
    // gives ...06001-.
    if (pdf.filename().string().find(std::string(kChaveEvento) + "01-") != std::string::npos) {
      EXPECT_NE(codigos.find(std::string("CODE-128:") + kChaveEvento), std::string::npos) << codigos;
      ++lidos;
    } else {
      EXPECT_EQ(codigos.find("CODE-128"), std::string::npos) << codigos;
    }
  }
  // Guards the branch above: were the naming to change, no file would match and the good key would
  // be checked as if it should have no code.
  EXPECT_EQ(lidos, 1);
}

// A printer that records the copies it was asked for.
struct SpoolerDeCopias : report::PrintSpooler {
  // One entry per job submitted, in order, so its size also tells how many jobs reached the
  // printer.
  std::vector<int> copias;
  std::vector<std::string> queues() override { return {"FILA"}; }
  std::string defaultQueue() override { return "FILA"; }
  void submit(const std::string&, const report::PreparedJob&, const report::JobInfo& info) override {
    copias.push_back(info.copies);
  }
};

TEST(DANFeEvento, ZeroCopiasImprimeUma) {
  ImpressaoEvento t;
  auto spooler = std::make_shared<SpoolerDeCopias>();
  t.danfe.Spooler = spooler;
  // With the preview off the jobs go straight to the spooler. The test keeps its own shared
  // pointer to it to read the copies afterwards.
  t.danfe.MostrarPreview = false;
  t.danfe.NumCopias = 0;
  t.evento(teCancelamento);
  t.danfe.ImprimirEVENTO();
  t.danfe.ImprimirINUTILIZACAO();
  // One job for the single event and one for the voiding, each raised from zero copies to one.
  EXPECT_EQ(spooler->copias, (std::vector<int>{1, 1}));
}

// With the preview on, events and voidings show in the preview window and go
// to no printer until asked.
TEST(DANFeEvento, PreviaSemImprimir) {
  ImpressaoEvento t;
  auto spooler = std::make_shared<SpoolerDeCopias>();
  t.danfe.Spooler = spooler;
  t.danfe.MostrarPreview = true;
  std::vector<std::string> janelas;
  // Stands in for the user: it notes the window's title and closes it at once without printing.
  t.danfe.AoMostrarPreview = [&](report::PreviewDialog& dlg) {
    janelas.push_back(dlg.windowTitle().toStdString());
    dlg.reject();
  };
  t.evento(teCancelamento);
  t.evento(teCCe);
  t.danfe.ImprimirEVENTO();
  t.danfe.ImprimirINUTILIZACAO();
  // Two events and one voiding, each in a window of its own.
  EXPECT_EQ(janelas.size(), 3u);
  EXPECT_TRUE(spooler->copias.empty());
}

// The voiding print: its texts, its page, its credit line, and its own file
// beside the DANFE written before it.
TEST(DANFeInutilizacao, TextosEArquivoProprio) {
  ImpressaoEvento t;
  const TNFe nfe = notaAtacado(1);
  t.danfe.ImprimirDANFEPDF(&nfe);
  // ArquivoPDF() names the latest file written, so the path has to be taken before the voiding is
  // printed.
  const fs::path danfe = t.danfe.ArquivoPDF();
  const std::string textoDanfe = textoLayout(danfe);
  TinutNFe& inut = t.orva.InutNFe();
  // The file name comes from this ID, without its "ID" and with "-procInutNFe.pdf" added.
  inut.ID = "ID35191122233300018155001000000042000000042";
  TRetInutNFe& r = inut.RetInutNFe;
  r.cUF = 35;
  r.Modelo = 55;
  r.Serie = 1;
  r.ano = 19;
  // A range of a single number is still printed as a range, "42 a 42".
  r.nNFIni = r.nNFFin = 42;
  r.cStat = 102;
  r.xMotivo = "Inutilizacao de numero homologado";
  r.nProt = "135190000077777";
  r.dhRecbto = EncodeDateTime(2019, 3, 3, 14, 0, 0);
  r.tpAmb = taHomologacao;
  r.xJust = "FALHA NA NUMERACAO DO SISTEMA EMISSOR";
  t.danfe.Usuario = "JOAO";
  t.danfe.ImprimirINUTILIZACAOPDF();
  const fs::path arquivo = t.danfe.ArquivoPDF();
  EXPECT_EQ(arquivo.filename(), "35191122233300018155001000000042000000042-procInutNFe.pdf");
  const std::string texto = textoLayout(arquivo);
  for (const char* s :
       {"INUTILIZAÇÃO DE NUMERAÇÃO DA NF-E", "Não possui valor fiscal, simples representação do fato indicado abaixo.",
        "INUTILIZAÇÃO DE NUMERAÇÃO", "ORGÃO", "35", "MODELO", "55", "135190000077777 03/03/2019 14:00:00",
        "HOMOLOGAÇÃO - SEM VALOR FISCAL", "NÚMERAÇÃO INUTILIZADA", "42 a 42", "102 - Inutilizacao de numero homologado",
        "FALHA NA NUMERACAO DO SISTEMA EMISSOR", "DATA E HORA DA IMPRESSÃO:", "- JOAO"})
    EXPECT_NE(texto.find(s), std::string::npos) << s << "\n" << texto;
  const std::string info = infoPDF(arquivo);
  EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
  // The search starts at the Title entry, so the word found can't come from anything before it; if
  // there is no title, the check fails.
  EXPECT_NE(info.find("Inutilização\n", info.find("Title:")), std::string::npos) << info;
  EXPECT_EQ(textoLayout(danfe), textoDanfe) << "the DANFE written before is left as it was";

  // The credit line starts with " - " when only the user is known.
  const report::Report rel = TfrmNFeDAInutRLRetrato::RLNFeInut(t.danfe, t.orva);
  const report::Box* credito = nullptr;
  for (const report::Band& b : rel.bands)
    for (const report::Box& x : b.boxes)
      if (x.name == "rllCredito") credito = &x;
  ASSERT_NE(credito, nullptr);
  EXPECT_EQ(credito->text, " - JOAO");
}

// The watermark is centred on the page and, by the event's type, on the block
// it names: a cancellation without its document on where the (hidden)
// recipient block would end, a correction letter on the correction block.
TEST(DANFeEvento, MarcaDaguaPorTipo) {
  ImpressaoEvento t;
  QImage marca(10, 10, QImage::Format_RGB32);
  marca.fill(Qt::gray);
  const fs::path arquivo = t.pasta.path() / "marca.png";
  ASSERT_TRUE(marca.save(QString::fromStdString(arquivo.string())));
  t.danfe.MarcadAgua = arquivo.string();
  // Builds the report in memory, with no file written, and returns the watermark's top. A null nfe
  // stands for an event whose document is not at hand.
  auto topo = [&](TfscTpEvento tipo, const TNFe* nfe) {
    TInfEventoCollectionItem e;
    e.InfEvento.tpEvento = tipo;
    e.InfEvento.chNFe = kChaveEvento;
    const report::Report r = TfrlDANFeEventoRLRetrato::RLEvento(t.danfe, e, nfe);
    EXPECT_TRUE(r.watermark.has_value());
    // The watermark's left is counted from the margin, in pixels at 96 per inch, while the margin
    // is in millimetres, hence the 96 / 25.4. An A4 page is 210 mm, about 794 pixels, so the
    // centre must fall at 397, give or take one.
    EXPECT_NEAR(r.watermark->left + r.page.marginLeft * 96 / 25.4 + r.watermark->width / 2, 794 / 2, 1);
    return r.watermark ? r.watermark->top : -1;
  };
  const TNFe nfe = notaAtacado(1);
  const double semDocumento = topo(teCancelamento, nullptr), comDocumento = topo(teCancelamento, &nfe);
  EXPECT_EQ(semDocumento, comDocumento) << "the hidden blocks keep their place";
  // Tops grow down the page, so a greater value lies lower.
  EXPECT_GT(topo(teCCe, &nfe), comDocumento) << "the correction block lies lower";
  EXPECT_EQ(topo(teEncerramento, &nfe), 300) << "other types leave it where it was";
}

// A correction letter with its document, and a voiding, against their golden pages.
TEST(DANFeEventoGolden, CartaDeCorrecaoEInutilizacao) {
  ImpressaoEvento t;
  t.orva.NotasFiscais().Add().NFe() = notaAtacado(1);
  TDetEvento& d = t.evento(teCCe).InfEvento.detEvento;
  d.SetxCondUso("");
  d.xCorrecao = "ONDE SE LE CAIXA;LEIA-SE PACOTE";
  t.danfe.Sistema = "Talvora";
  t.danfe.ImprimirEVENTOPDF();
  // Compared before the voiding is printed, because ArquivoPDF() then moves on to the new file.
  conferirGolden(t.danfe.ArquivoPDF(), t.pasta.path(), "danfe_evento");
  TRetInutNFe& r = t.orva.InutNFe().RetInutNFe;
  r.cUF = 35, r.Modelo = 55, r.Serie = 1, r.ano = 19, r.nNFIni = 40, r.nNFFin = 42, r.cStat = 102;
  r.xMotivo = "Inutilizacao de numero homologado";
  r.nProt = "135190000077777";
  r.xJust = "FALHA NA NUMERACAO DO SISTEMA EMISSOR";
  // Carries the same range as the fields above, 40 to 42, each number padded to nine digits.
  t.orva.InutNFe().ID = "ID35191122233300018155001000000040000000042";
  t.danfe.ImprimirINUTILIZACAOPDF();
  conferirGolden(t.danfe.ArquivoPDF(), t.pasta.path(), "danfe_inutilizacao");
}

}  // namespace
}  // namespace talvora::fiscal
