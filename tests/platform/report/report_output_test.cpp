// What leaves the engine: PDF files with their document information, bar
// codes that scan, printer jobs through the spooler, progress, and the runs
// that must fail with a message instead of a report reported done.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QPrinter>
#include <fstream>

#include "platform/report/barcode.h"
#include "platform/report/report_engine.h"
#include "platform/show_message.h"
#include "tests/platform/report/report_fixtures.h"
#include "tests/support/cups_server.h"
#include "tests/support/temp_dir.h"

namespace talvora::report {
namespace {

using namespace testing;

// The smallest report the output tests need: a title band with a single label and no data set, so
// it can run with an empty DataSets. Tests reach into bands[0].boxes[0] to change the kind, text
// or font, so that box has to stay first.
Report oneLine(PageSetup page = PageSetup::a4(), std::string text = "Conteúdo") {
  Report r;
  r.page = page;
  r.bands.push_back(band(BandKind::Title, 20, {label(std::move(text), 0, 0, 200, 16)}));
  return r;
}

// Each case sends the same report twice as one job; as one run fills one page, the count of 2
// shows that both runs ended up in one document.
TEST(ReportPdf, DocumentInformationAndPageSizes) {
  talvora::testing::TempDir dir;
  struct Case {
    const char* name;
    PageSetup page;
    const char* size;
  };
  // The sizes are in points and keep pdfinfo's column padding, since they are searched for as
  // plain text. 90 mm is 90 / 25.4 * 72 = 255.1 and 180 mm is 510.2, hence 255 x 510 in whole
  // points.
  const Case cases[] = {{"A4 portrait", PageSetup::a4(), "Page size:       595 x 842 pts (A4)"},
                        {"A4 landscape", PageSetup::a4(true), "Page size:       842 x 595 pts (A4)"},
                        {"custom 90 x 180 mm", PageSetup::custom(90, 180), "Page size:       255 x 510 pts"}};
  for (const Case& c : cases) {
    const Report r = oneLine(c.page);
    DataSets none;
    const auto pdf = dir / "info.pdf";
    writePdf(pdf, {ReportRun(r, none), ReportRun(r, none)},
             {"DANFE - Nota fiscal nº 000.001.234", "Talvora", "Número:000.001.234; Valor total: 1.234,50"});
    const std::string info = pdfInfo(pdf);
    EXPECT_NE(info.find(c.size), std::string::npos) << c.name << "\n" << info;
    // The line break closes the value, so a count such as 20 cannot pass for 2; the title, creator
    // and keywords below are closed the same way.
    EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << c.name;
    EXPECT_NE(info.find("Title:           DANFE - Nota fiscal nº 000.001.234\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Creator:         Talvora\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Keywords:        Número:000.001.234; Valor total: 1.234,50\n"), std::string::npos) << info;
  }
}

// Modules are drawn as rectangles without smoothing; rendered at 600 dpi the
// codes must read back exactly.
TEST(ReportPdf, BarCodesScanBack) {
  talvora::testing::TempDir dir;
  // The start is 56 characters and each round adds 51: four rounds give 260, still under 300, the
  // fifth gives 311, and resize cuts that to exactly 300. The QR code is thus tried with a long
  // text of fixed size.
  std::string url = "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=";
  while (url.size() < 300) url += "35261212345678000199650010000012341000012345|2|1|1|";
  url.resize(300);
  const std::string key = "35261212345678000199550010000012341000012345";
  // Code set C packs digits in pairs, so 44 digits make 22 full pairs. The odd count is tried
  // apart, in OddDigitCountAndBadTextsOfCode128.
  ASSERT_EQ(key.size(), 44u);
  Report r;
  Box qr = label(url, 0, 0, 137, 137, BoxKind::QrCode);
  qr.quietZone = 1;
  Box bars = label(key, 0, 160, 320, 40, BoxKind::Code128);
  bars.quietZone = 10;
  r.bands.push_back(band(BandKind::Title, 220, {qr, bars}));
  DataSets none;
  const auto pdf = dir / "codigos.pdf";
  writePdf(pdf, {ReportRun(r, none)});
  // Only the corner that holds the codes: a whole A4 page at 600 dpi is slow to scan.
  run("pdftoppm -png -r 600 -x 0 -y 0 -W 2600 -H 1800 -singlefile " + quoted(pdf) + " " + quoted(dir / "pagina"));
  // With --raw, zbarimg prints just the decoded text and a line break, so searching for the text
  // plus "\n" also proves that nothing was added at its end. If a tool is not there, run returns
  // an empty string and both searches fail.
  const std::string scanned = run("zbarimg --raw -q " + quoted(dir / "pagina.png"));
  EXPECT_NE(scanned.find(url + "\n"), std::string::npos) << scanned;
  EXPECT_NE(scanned.find(key + "\n"), std::string::npos) << scanned;
}

// A run that fails keeps the earlier file of the same name as it was.
TEST(ReportPdf, FailedRunLeavesTheEarlierFile) {
  talvora::testing::TempDir dir;
  const auto pdf = dir.write("nota.pdf", "anterior");
  Report r = oneLine();
  // Letters cannot go into this bar code, so the run throws EReport although the path itself can
  // be written.
  r.bands[0].boxes[0].kind = BoxKind::Code128;
  r.bands[0].boxes[0].text = "não é número";
  DataSets none;
  EXPECT_THROW(writePdf(pdf, {ReportRun(r, none)}), EReport);
  EXPECT_EQ(talvora::testing::readFile(pdf), "anterior");
  // The same report with digits now has to replace the old file: the start of its content changes
  // from "anterior" to the PDF signature, and no .parcial file stays beside it.
  r.bands[0].boxes[0].text = "1234";
  writePdf(pdf, {ReportRun(r, none)});
  EXPECT_EQ(talvora::testing::readFile(pdf).substr(0, 5), "%PDF-");
  EXPECT_FALSE(std::filesystem::exists(dir / "nota.pdf.parcial"));
}

// Digits are encoded two at a time, so "12345" leaves one over and must still be accepted, while a
// letter or an empty text is an error.
TEST(ReportPdf, OddDigitCountAndBadTextsOfCode128) {
  EXPECT_NO_THROW(encodeCode128C("12345"));
  EXPECT_THROW(encodeCode128C("12a4"), EReport);
  EXPECT_THROW(encodeCode128C(""), EReport);
}

// Stands in for the print system: submit notes what it was given and prints nothing. The queue
// list and the default are plain fields, so a test can change them; an empty fallback means there
// is no default printer.
struct FakeSpooler : PrintSpooler {
  std::vector<std::string> names = {"COZINHA", "CAIXA 01"};
  std::string fallback = "CAIXA 01";
  struct Job {
    std::string queue;
    int copies;
    std::string title;
    size_t pages;
  };
  std::vector<Job> jobs;
  std::vector<std::string> queues() override { return names; }
  std::string defaultQueue() override { return fallback; }
  // Copies are noted as they arrive, with no correction here, so a request for 0 copies must have
  // become 1 before submit is called. Of the pages just the count is kept, which leaves the record
  // independent of the job.
  void submit(const std::string& queue, const PreparedJob& job, const JobInfo& info) override {
    jobs.push_back({queue, info.copies, info.title, job.pages.size()});
  }
};

TEST(ReportPrinter, NamedQueueGetsOneJobOfItsCopiesAndEmptyNameIsTheDefault) {
  auto spooler = std::make_shared<FakeSpooler>();
  const Report r = oneLine();
  DataSets none;
  PrinterOutput cozinha("COZINHA", spooler);
  // JobInfo is filled by position: title, creator, keywords, copies, and whether progress is
  // reported.
  runReport({ReportRun(r, none)}, cozinha, {"pedido-12", "", "", 3, false});
  PrinterOutput padrao("", spooler);
  runReport({ReportRun(r, none)}, padrao, {"pedido-13", "", "", 0, false});
  // An ASSERT, because the lines below index into the list and must not run when a job is absent.
  ASSERT_EQ(spooler->jobs.size(), 2u);
  EXPECT_EQ(spooler->jobs[0].queue, "COZINHA");
  EXPECT_EQ(spooler->jobs[0].copies, 3);
  EXPECT_EQ(spooler->jobs[0].title, "pedido-12");
  EXPECT_EQ(spooler->jobs[0].pages, 1u);
  EXPECT_EQ(spooler->jobs[1].queue, "CAIXA 01");
  EXPECT_EQ(spooler->jobs[1].copies, 1) << "no copies asked prints one";
  // A queue named in another case is the spooler's own queue.
  PrinterOutput minusculas("cozinha", spooler);
  runReport({ReportRun(r, none)}, minusculas, {"pedido-14", "", "", 1, false});
  ASSERT_EQ(spooler->jobs.size(), 3u);
  EXPECT_EQ(spooler->jobs[2].queue, "COZINHA");
}

// The system's spooler against a private CUPS: a queue named in another case
// is the same queue, a queue that refuses jobs is an error naming it and the
// reason (no job made), and with the service stopped the message says so.
TEST(ReportPrinter, SystemSpoolerSaysWhyAJobWasNotAccepted) {
  if (!talvora::testing::CupsTestServer::disponivel()) GTEST_SKIP() << "cupsd não instalado";
  const Report r = oneLine();
  DataSets none;
  auto imprimir = [&](const std::string& fila) {
    PrinterOutput out(fila);
    runReport({ReportRun(r, none)}, out, {"pedido-7", "", "", 1, false});
  };
  // Returns the error text, or a marker when nothing was thrown, so a print that wrongly succeeds
  // shows up as a readable mismatch.
  auto mensagem = [&](const std::string& fila) {
    try {
      imprimir(fila);
    } catch (const EReport& e) {
      return std::string(e.what());
    }
    return std::string("(nada levantado)");
  };
  // Kept outside the block because the address is needed after the server object is gone.
  std::string socket;
  {
    talvora::testing::CupsTestServer cups;
    socket = cups.socket();
    cups.novaFila("Cozinha");
    cups.usar();
    imprimir("cozinha");
    EXPECT_NE(cups.trabalhos("all").find("Cozinha-1"), std::string::npos) << cups.trabalhos("all");

    // The text given with -r is the reason the message must repeat. The print below asks for
    // "COZINHA", yet the message has to name the queue as the server spells it, "Cozinha".
    cups.comando("cupsreject -r 'Bobina trocada' Cozinha");
    EXPECT_EQ(mensagem("COZINHA"),
              "A impressora \"Cozinha\" não está aceitando trabalhos: Bobina trocada. Nada foi impresso.");
    // The accepted job was Cozinha-1, so a job made in spite of the refusal would be listed as
    // Cozinha-2.
    EXPECT_EQ(cups.trabalhos("all").find("Cozinha-2"), std::string::npos) << cups.trabalhos("all");
  }
  // Points the CUPS client at the socket of the server that just ended; otherwise the calls below
  // could reach a print service running on the machine itself.
  cupsSetServer(socket.c_str());
  EXPECT_NE(mensagem("Cozinha").find("O serviço de impressão (CUPS) não está em execução"), std::string::npos)
      << mensagem("Cozinha");
  // An empty name needs the default queue looked up first, and that path must report the stopped
  // service too.
  EXPECT_NE(mensagem("").find("O serviço de impressão (CUPS) não está em execução"), std::string::npos);
  // The setting outlives the test, so null puts the client back on its default server.
  cupsSetServer(nullptr);
}

// A queue whose driver takes no page (a text-only driver, as "Generic
// Text-Only" is) has the job cancelled: the print is an error that names the
// document, the queue and that the driver cannot print it, never a silent
// success; the next job on a queue that prints goes through as before.
TEST(ReportPrinter, AJobTheQueueCancelsIsAnError) {
  if (!talvora::testing::CupsTestServer::disponivel()) GTEST_SKIP() << "cupsd não instalado";
  talvora::testing::TempDir pasta;
  // The sole cupsFilter2 line accepts text/plain, so the queue has no way to convert a page. The
  // stream is a temporary that closes at the end of this statement, so the file is complete on
  // disk before lpadmin reads it.
  std::ofstream(pasta / "texto.ppd")
      << "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
         "*LanguageEncoding: ISOLatin1\n*PCFileName: \"TEXTO.PPD\"\n*Manufacturer: \"Teste\"\n*Product: \"(Texto)\"\n"
         "*ModelName: \"Somente Texto\"\n*ShortNickName: \"Somente Texto\"\n*NickName: \"Somente Texto\"\n"
         "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n*DefaultColorSpace: Gray\n"
         "*FileSystem: False\n*Throughput: \"1\"\n*cupsVersion: 2.4\n*cupsFilter2: \"text/plain text/plain 0 -\"\n"
         "*OpenUI *PageSize/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n*DefaultPageSize: A4\n"
         "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n*CloseUI: *PageSize\n"
         "*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"0 0 595 842\"\n*DefaultPaperDimension: A4\n"
         "*PaperDimension A4/A4: \"595 842\"\n";
  talvora::testing::CupsTestServer cups;
  // After -p, the -E option enables the queue and makes it accept jobs; the job therefore gets in
  // and fails later, at the driver.
  cups.comando("lpadmin -p Texto -E -v file:///dev/null -P '" + (pasta / "texto.ppd").string() + "'");
  cups.novaFila("Caixa");
  cups.usar();
  const Report r = oneLine();
  DataSets none;
  PrinterOutput texto("Texto");
  std::string erro = "(nada levantado)";
  try {
    runReport({ReportRun(r, none)}, texto, {"DANFCE da venda 9", "", "", 1, false});
  } catch (const EReport& e) {
    erro = e.what();
  }
  // rfind with position 0 and result 0 tests that the message starts with this text; what follows
  // the colon is checked just for its mention of the queue's driver.
  EXPECT_EQ(erro.rfind("O documento \"DANFCE da venda 9\" não foi impresso na impressora \"Texto\": ", 0), 0u)
      << erro;
  EXPECT_NE(erro.find("driver da fila"), std::string::npos) << erro;
  PrinterOutput caixa("Caixa");
  EXPECT_NO_THROW(runReport({ReportRun(r, none)}, caixa, {"DANFCE da venda 10", "", "", 1, false}));
}

// A queue stopped with cupsdisable still takes jobs and keeps them: the job is
// no failure, but the cashier is told that the printer is stopped and that the
// document waits in it; started again, the queue prints it.
TEST(ReportPrinter, StoppedQueueKeepsTheJobAndSaysSo) {
  if (!talvora::testing::CupsTestServer::disponivel()) GTEST_SKIP() << "cupsd não instalado";
  const Report r = oneLine();
  DataSets none;
  std::vector<std::string> mensagens;
  // Collects the messages meant for the cashier. The handler refers to the local list, so the
  // previous one is put back at the end of the test. It is set after the skip check, so a skipped
  // test leaves the handler alone.
  const ShowMessageHandler anterior =
      SetShowMessageHandler([&](const std::string& m) { mensagens.push_back(m); });
  talvora::testing::CupsTestServer cups;
  cups.novaFila("Caixa");
  cups.usar();
  const auto imprimir = [&](const std::string& titulo) {
    PrinterOutput out("caixa");
    EXPECT_NO_THROW(runReport({ReportRun(r, none)}, out, {titulo, "", "", 1, false}));
  };
  imprimir("fechamento-1");
  // The first job must be done before the queue is stopped, or it could stay pending with the
  // others. The streamed mensagens[0] below is read just when the check fails, that is, when the
  // list has an entry.
  EXPECT_TRUE(cups.esperarConcluido("Caixa-1"));
  EXPECT_TRUE(mensagens.empty()) << mensagens[0];

  cups.comando("cupsdisable -r 'Sem papel' Caixa");
  imprimir("fechamento-2");
  // Stopped again without -r, so the test supplies no reason; the third message is therefore
  // checked in parts and not as a whole.
  cups.comando("cupsdisable Caixa");
  imprimir("fechamento-3");
  ASSERT_EQ(mensagens.size(), 2u);
  EXPECT_EQ(mensagens[0],
            "A impressora \"Caixa\" está parada (Sem papel): o documento \"fechamento-2\" ficou na fila e será "
            "impresso quando a impressora for reativada.");
  EXPECT_NE(mensagens[1].find("A impressora \"Caixa\" está parada"), std::string::npos) << mensagens[1];
  EXPECT_NE(mensagens[1].find("\"fechamento-3\" ficou na fila"), std::string::npos) << mensagens[1];
  const std::string pendentes = cups.trabalhos("not-completed");
  EXPECT_NE(pendentes.find("Caixa-2"), std::string::npos) << pendentes;
  EXPECT_NE(pendentes.find("Caixa-3"), std::string::npos) << pendentes;

  cups.comando("cupsenable Caixa");
  EXPECT_TRUE(cups.esperarConcluido("Caixa-2"));
  EXPECT_TRUE(cups.esperarConcluido("Caixa-3"));
  imprimir("fechamento-4");
  EXPECT_EQ(mensagens.size(), 2u) << "a queue started again prints without a word";
  SetShowMessageHandler(anterior);
}

// A QPrinter that writes PDF takes the same painting path as a device, and pdftotext can then find
// the words without a real printer.
TEST(ReportPrinter, PaintsThroughAQPrinterLikeThePdf) {
  talvora::testing::TempDir dir;
  const Report r = oneLine(PageSetup::roll(302), "Cupom impresso");
  DataSets none;
  const PreparedJob job = prepareReport(r, none);
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString((dir / "impressora.pdf").string()));
  ASSERT_TRUE(paintJob(printer, job));
  EXPECT_NE(pdfText(dir / "impressora.pdf").find("Cupom impresso"), std::string::npos);
}

TEST(ReportProgress, ShownOnlyWhenTheLayoutAsks) {
  talvora::testing::TempDir dir;
  std::vector<std::pair<int, int>> seen;
  const ProgressHandler old =
      SetReportProgressHandler([&](const std::string&, int done, int total) { seen.emplace_back(done, total); });
  Report r;
  // Five bands of 400 fit two to a page, giving pages of 2, 2 and 1 records; that is why the
  // handler is expected to see 1, 2 and 3 of 3.
  r.bands.push_back(band(BandKind::Detail, 400, {field("NOME", 0, 0, 200, 14)}, "dados"));
  DataSets data{{"dados", records(5)}};
  writePdf(dir / "a.pdf", {ReportRun(r, data)}, {"", "", "", 1, false});
  EXPECT_TRUE(seen.empty());
  writePdf(dir / "b.pdf", {ReportRun(r, data)}, {"", "", "", 1, true});
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
  // The handler refers to the local list, so it must not stay installed after the test.
  SetReportProgressHandler(old);
}

// Runs that must fail, each with a message that names what is wrong.
TEST(ReportFailures, MustFailWithAMessageNamingTheCause) {
  talvora::testing::TempDir dir;
  std::filesystem::create_directories(dir / "somente-leitura");
  chmod((dir / "somente-leitura").c_str(), 0555);
  // Root writes into any folder of its own; /proc takes no files from anyone.
  const std::filesystem::path readOnly = access((dir / "somente-leitura").c_str(), W_OK) == 0
                                             ? std::filesystem::path("/proc/relatorio.pdf")
                                             : dir / "somente-leitura" / "x.pdf";
  auto spooler = std::make_shared<FakeSpooler>();
  auto noDefault = std::make_shared<FakeSpooler>();
  noDefault->fallback = "";
  struct Case {
    const char* name;
    // The calls capture the locals of this test by reference, so they have to run before it
    // returns, as the loop below does.
    std::function<void()> run;
    std::string message;
  };
  DataSets none;
  const Report plain = oneLine();
  Report badFont = oneLine();
  badFont.bands[0].boxes[0].font.family = "Fonte Que Não Existe";
  Report badData;
  // The band asks for a data set by name while the run gets an empty DataSets, so the lookup must
  // fail and name it.
  badData.bands.push_back(band(BandKind::Detail, 10, {}, "frxDBDataset9"));
  const std::vector<Case> cases = {
      {"folder that does not exist", [&] { writePdf(dir / "nao-existe" / "x.pdf", {ReportRun(plain, none)}); },
       (dir / "nao-existe" / "x.pdf").string()},
      {"read-only folder", [&] { writePdf(readOnly, {ReportRun(plain, none)}); }, readOnly.string()},
      {"queue the spooler does not list",
       [&] {
         // This spooler has a working default, "CAIXA 01", so the case also shows that an unknown
         // queue does not fall back to it.
         PrinterOutput out("BALCAO", spooler);
         runReport({ReportRun(plain, none)}, out, {});
       },
       "\"BALCAO\""},
      {"no default printer",
       [&] {
         PrinterOutput out("", noDefault);
         runReport({ReportRun(plain, none)}, out, {});
       },
       "impressora padrão"},
      {"font not installed", [&] { prepareReport(badFont, none); }, "\"Fonte Que Não Existe\""},
      {"data set not handed in", [&] { prepareReport(badData, none); }, "\"frxDBDataset9\""},
  };
  for (const Case& c : cases) {
    try {
      c.run();
      // Notes the failure and goes on, so one run reports each case that did not throw. An
      // exception of another type is not caught here and fails the test.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const EReport& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
  }
  EXPECT_TRUE(spooler->jobs.empty()) << "nothing printed on another printer";
  EXPECT_FALSE(std::filesystem::exists(readOnly));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "somente-leitura")) << "no partial file left behind";
  // Gives back the write permission, which deleting anything inside the folder would need.
  chmod((dir / "somente-leitura").c_str(), 0755);
}

}  // namespace
}  // namespace talvora::report
