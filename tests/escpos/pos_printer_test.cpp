#include "escpos/pos_printer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "fakes.h"
#include "platform/datetime.h"
#include "tests/support/temp_dir.h"

namespace talvora::escpos {
namespace {

using talvora::testing::readFile;
using talvora::testing::TempDir;
using testing::fromHex;
using testing::hex;
using testing::ImpressoraTcpFalsa;
using testing::LinhaSerialFalsa;
using testing::mensagemDe;
using testing::respostasEpson;
using testing::SpoolerFalso;
using testing::TempoFalso;
using namespace std::string_literals;

struct Componente {
  std::shared_ptr<SpoolerFalso> spooler = std::make_shared<SpoolerFalso>();
  TempoFalso tempo;
  TOrvaPosPrinter p{spooler};

  Componente(TOrvaPosPrinterModelo modelo, const std::string& porta) {
    p.Device().Tempo = tempo.relogio();
    p.setModelo(modelo);
    p.setPorta(porta);
  }
};

TEST(PosPrinter, RefusesToPrintOnAClosedPortAndDropsTheBuffer) {
  TempDir dir;
  Componente c(ppEscPosEpson, (dir / "cupom.txt").string());
  c.p.Buffer().Add("linha perdida");
  EXPECT_THROW(c.p.Imprimir("x"), EPosPrinterException);
  EXPECT_EQ(mensagemDe([&] { c.p.Imprimir("x"); }), "Não está Ativo");
  EXPECT_EQ(c.p.Buffer().Count(), 0u);
}

TEST(PosPrinter, InitialisationGoesBeforeTheFirstSendOnly) {
  ImpressoraTcpFalsa impressora;
  Componente c(ppEscPosEpson, impressora.Porta());
  c.p.Ativar();
  c.p.Imprimir("ab", false, true, true, 2);
  c.p.Imprimir(
      "\x1B\x32\x1B\x74\x02"
      "c");
  c.p.Desativar();
  EXPECT_EQ(hex(impressora.RecebidoAposFechar(1)), "1B 32 1B 74 02 61 62 61 62 1B 32 1B 74 02 63");

  // With port control every send opens the port again, and a printer that was
  // switched off in between needs its code page again.
  ImpressoraTcpFalsa outra;
  Componente d(ppEscPosEpson, outra.Porta());
  d.tempo.esperaRealMs = TempoFalso::kEsperaResposta;  // the printer closes after reading, from its own thread
  d.p.ControlePorta = true;
  d.p.Imprimir("ab", false, true, true, 2);
  EXPECT_EQ(hex(outra.RecebidoAposFechar(2)), "1B 32 1B 74 02 61 62 1B 32 1B 74 02 61 62");
  EXPECT_FALSE(d.p.Ativo());
}

TEST(PosPrinter, PipelineConvertsBreaksTagsAndBufferedLines) {
  TempDir dir;
  Componente c(ppEscPosEpson, (dir / "cupom.txt").string());
  c.p.PaginaDeCodigo = pcNone;
  c.p.Ativar();
  c.p.Buffer().Add("Ação");
  c.p.Buffer().Add("<n>B</n>");
  c.p.Buffer().Add("Pão\r\nç\rã");
  c.p.Imprimir("", true);
  c.p.Desativar();
  // No code-page command for plain ASCII: only the line spacing goes in front.
  EXPECT_EQ(hex(readFile((dir / "cupom.txt").string())), hex("\x1B\x32"
                                                  "Acao\n"
                                                  "\x1B\x21\x08"
                                                  "B"
                                                  "\x1B\x21\x00"
                                                  "\nPao\nc\na\n\n"s));

  struct Caso {
    TOrvaPosPaginaCodigo pagina;
    const char* bytes;
  };
  const Caso casos[] = {{pc850, "80 87 A7 3F"},
                        {pc860, "80 87 A7 3F"},
                        {pc1252, "C7 E7 BA 80"},
                        {pcUTF8, "C3 87 C3 A7 C2 BA E2 82 AC"},
                        {pcNone, "43 63 20 20"}};
  for (const Caso& k : casos) {
    c.p.PaginaDeCodigo = k.pagina;
    EXPECT_EQ(hex(c.p.CodificarPaginaDeCodigo("Çç"
                                              "º€")),
              k.bytes);
  }
}

TEST(PosPrinter, BufferFlushesPastItsLimit) {
  TempDir dir;
  Componente c(ppTexto, (dir / "cupom.txt").string());
  c.p.LinhasBuffer = 2;
  c.p.Ativar();
  c.p.Buffer().Add("1");
  c.p.Buffer().Add("2");
  EXPECT_EQ(readFile(dir / "cupom.txt"), "");
  c.p.Buffer().Add("3");
  EXPECT_EQ(readFile(dir / "cupom.txt"), "1\r\n2\r\n3\r\n");
  EXPECT_EQ(c.p.Buffer().Count(), 0u);
}

TEST(PosPrinter, FeedsCutsAndDrawer) {
  TempDir dir;
  Componente c(ppEscPosEpson, (dir / "cupom.txt").string());
  c.p.PaginaDeCodigo = pcUTF8;
  c.p.Ativar();
  c.p.Inicializar();
  const auto arquivo = dir / "cupom.txt";
  auto desde = [&](size_t& marca) {
    const std::string tudo = readFile(arquivo);
    const std::string novo = tudo.substr(marca);
    marca = tudo.size();
    return hex(novo);
  };
  size_t marca = 0;
  desde(marca);

  c.p.PularLinhas(0);
  EXPECT_EQ(desde(marca), "");
  c.p.LinhasEntreCupons = 2;
  c.p.PularLinhas(0);
  EXPECT_EQ(desde(marca), "20 0A 20 0A");
  c.p.CortaPapel = false;
  c.p.Imprimir("</corte_total>");
  EXPECT_EQ(desde(marca), "20 0A 20 0A");
  c.tempo.pausas.clear();
  c.p.CortarPapel();
  EXPECT_EQ(desde(marca), "1D 56 00");
  c.p.CortarPapel(true);
  EXPECT_EQ(desde(marca), "1D 56 01");
  c.p.AbrirGaveta();
  EXPECT_EQ(desde(marca), "1B 70 00 32 C8");
  EXPECT_EQ(c.tempo.pausas, (std::vector<int>{500, 500, 500}));

  c.p.Imprimir("<n>");
  EXPECT_TRUE(c.p.FonteStatus().Contains(ftNegrito));
  c.p.Reset();
  EXPECT_EQ(desde(marca), "1B 21 08 1B 40");
  EXPECT_FALSE(c.p.Inicializada());
  EXPECT_FALSE(c.p.FonteStatus().Contains(ftNegrito));
  c.p.Imprimir("</zera>");
  EXPECT_EQ(desde(marca), "1B 40 1B 32");
  EXPECT_TRUE(c.p.Inicializada());
}

TEST(PosPrinter, FilePortWithPortControlKeepsTheWholeTicket) {
  TempDir dir;
  const auto arquivo = dir.write("cupom.txt", "cupom anterior");
  Componente c(ppEscPosEpson, arquivo.string());
  c.p.ControlePorta = true;
  c.p.PaginaDeCodigo = pcUTF8;
  c.p.ImprimirLinha("Mesa 4");
  c.p.PularLinhas(1);
  c.p.CortarPapel();
  c.p.AbrirGaveta();
  EXPECT_EQ(hex(readFile(arquivo)), hex("\x1B\x32Mesa 4\n\x1B\x32 \n\x1B\x32\x1D\x56\x00"
                                        "\x1B\x32\x1B\x70\x00\x32\xC8"s));
}

TEST(PosPrinter, StatusFromAnEpsonOnTcp) {
  struct Caso {
    const char* nome;
    unsigned char s1, s2, s4;
    TOrvaPosPrinterStatus esperado;
  };
  const Caso casos[] = {
      {"ready, drawer closed", 0x16, 0x12, 0x12, {}},
      {"drawer open, offline", 0x1A, 0x12, 0x12, {stGavetaAberta, stOffLine}},
      {"cover open, paper out", 0x16, 0x36, 0x72, {stTampaAberta, stSemPapel}},
      {"paper low, error", 0x36, 0x12, 0x1E, {stErro, stPoucoPapel}},
  };
  for (const Caso& k : casos) {
    ImpressoraTcpFalsa impressora(respostasEpson({{1, k.s1}, {2, k.s2}, {4, k.s4}}));
    Componente c(ppEscPosEpson, impressora.Porta());
    c.tempo.esperaRealMs = TempoFalso::kEsperaResposta;  // the fake printer answers from its own thread
    EXPECT_EQ(c.p.LerStatusImpressora(), k.esperado) << k.nome;
    EXPECT_FALSE(c.p.Ativo()) << "the port is left as it was found";
  }

  ImpressoraTcpFalsa gaveta(respostasEpson({{1, 0x16}, {2, 0x12}, {4, 0x12}}));
  Componente invertida(ppEscPosEpson, gaveta.Porta());
  invertida.tempo.esperaRealMs = TempoFalso::kEsperaResposta;
  invertida.p.ConfigGaveta.SinalInvertido = true;
  EXPECT_EQ(invertida.p.LerStatusImpressora(), TOrvaPosPrinterStatus{stGavetaAberta});
}

// A status answer is the family's only with its fixed bits: line noise
// (0xFF) or a byte of another family is no answer (stErroLeitura alone,
// nothing of the answers before it), never a cover open or paper out nobody
// saw; the family's own answers read as ever.
TEST(PosPrinter, AStatusAnswerCountsOnlyWithItsFamilysFixedBits) {
  using Tabela = std::vector<std::pair<std::string, std::string>>;
  auto epson = [](char n1, char n2, char n4) {
    return Tabela{{"\x10\x04\x01", {n1}}, {"\x10\x04\x02", {n2}}, {"\x10\x04\x04", {n4}}};
  };
  auto bematech = [](const std::string& cinco) { return Tabela{{"\x1D\xF8\x31", cinco}}; };
  auto elgin = [](char b) { return Tabela{{"\x05", {b}}}; };
  auto daruma = [](char enq, char gsEnq) { return Tabela{{"\x05", {enq}}, {"\x1D\x05", {gsEnq}}}; };
  const TOrvaPosPrinterStatus nenhuma{stErroLeitura};
  struct Caso {
    const char* nome;
    TOrvaPosPrinterModelo modelo;
    Tabela respostas;
    TOrvaPosPrinterStatus esperado;
  };
  const Caso casos[] = {
      {"Epson, all well", ppEscPosEpson, epson('\x16', '\x12', '\x12'), {}},
      {"Epson, cover open", ppEscPosEpson, epson('\x16', '\x16', '\x12'), {stTampaAberta}},
      {"Epson, 0xFF", ppEscPosEpson, epson('\xFF', '\xFF', '\xFF'), nenhuma},
      {"Epson, Elgin's byte", ppEscPosEpson, epson('\x09', '\x09', '\x09'), nenhuma},
      {"Epson, noise on the last query", ppEscPosEpson, epson('\x1A', '\x12', '\xFF'), nenhuma},
      {"Diebold, 0xFF", ppEscDiebold, epson('\xFF', '\xFF', '\xFF'), nenhuma},
      {"Bematech, all well", ppEscBematech, bematech("\x00\x90\x00\x00\x00"s), {}},
      {"Bematech, cover open", ppEscBematech, bematech("\x00\x10\x00\x00\x00"s), {stTampaAberta}},
      {"Bematech, 0xFF", ppEscBematech, bematech(std::string(5, '\xFF')), nenhuma},
      {"Bematech, Epson's byte", ppEscBematech, bematech(std::string(5, '\x12')), nenhuma},
      {"Elgin, all well", ppEscVox, elgin('\x09'), {}},
      {"Elgin, cover open", ppEscVox, elgin('\x01'), {stTampaAberta}},
      {"Elgin, 0xFF", ppEscVox, elgin('\xFF'), nenhuma},
      {"Elgin, Daruma's paper out", ppEscVox, elgin('\x30'), nenhuma},
      {"Daruma, all well", ppEscDaruma, daruma('\x10', '\x10'), {}},
      {"Daruma, cover open", ppEscDaruma, daruma('\x90', '\x00'), {stTampaAberta}},
      {"Daruma, 0xFF", ppEscDaruma, daruma('\xFF', '\xFF'), nenhuma},
      {"Daruma, Epson's byte", ppEscDaruma, daruma('\x12', '\x12'), nenhuma},
  };
  for (const Caso& k : casos) {
    ImpressoraTcpFalsa impressora(testing::respostasAsConsultas(k.respostas));
    Componente c(k.modelo, impressora.Porta());
    c.tempo.esperaRealMs = TempoFalso::kEsperaResposta;
    EXPECT_EQ(c.p.LerStatusImpressora(), k.esperado) << k.nome;
  }
}

TEST(PosPrinter, SilentPrinterGivesAReadErrorWithinTheTimeOut) {
  ImpressoraTcpFalsa muda(testing::semResposta);
  Componente c(ppEscPosEpson, muda.Porta());
  EXPECT_EQ(c.p.LerStatusImpressora(3), TOrvaPosPrinterStatus{stErroLeitura});
  // Three attempts, each given up after its 500 ms query time-out, on the
  // device's clock: no real time passed.
  EXPECT_EQ(c.tempo.agora, 3 * (10 + 500));
}

TEST(PosPrinter, StatusOverASerialLine) {
  LinhaSerialFalsa linha;
  linha.Responder(respostasEpson({{1, 0x12}, {2, 0x12}, {4, 0x12}}));
  Componente c(ppEscPosEpson, linha.Nome());
  c.tempo.esperaRealMs = TempoFalso::kEsperaResposta;
  EXPECT_EQ(c.p.LerStatusImpressora(), TOrvaPosPrinterStatus{stGavetaAberta});
}

TEST(PosPrinter, StatusAndInformationNeedAnAnsweringPort) {
  TempDir dir;
  const auto arquivo = dir / "cupom.txt";
  Componente c(ppEscPosEpson, arquivo.string());
  EXPECT_EQ(c.p.LerStatusImpressora(), TOrvaPosPrinterStatus{stNaoSerial});
  EXPECT_EQ(mensagemDe([&] { c.p.LerInfoImpressora(); }),
            "Leitura de Informações só disponivel em Portas Seriais ou TCP");
  EXPECT_FALSE(std::filesystem::exists(arquivo));
}

TEST(PosPrinter, CheckBeforePrintingRefusesAPrinterInTrouble) {
  struct Caso {
    unsigned char s1, s2, s4;
    const char* mensagem;
  };
  const Caso casos[] = {
      {0x16, 0x16, 0x72, "Impressora com Tampa Aberta"},
      {0x16, 0x12, 0x72, "Impressora Sem Papel"},
      {0x1E, 0x12, 0x12, "Impressora Desligada"},
      {0x36, 0x12, 0x12, "Impressora em Erro"},
  };
  for (const Caso& k : casos) {
    ImpressoraTcpFalsa impressora(respostasEpson({{1, k.s1}, {2, k.s2}, {4, k.s4}}));
    Componente c(ppEscPosEpson, impressora.Porta());
    c.tempo.esperaRealMs = TempoFalso::kEsperaResposta;
    c.p.VerificarImpressora = true;
    c.p.Ativar();
    c.p.Buffer().Add("perdida");
    EXPECT_EQ(mensagemDe([&] { c.p.Imprimir("x"); }), k.mensagem);
    EXPECT_EQ(c.p.Buffer().Count(), 0u);
  }
}

TEST(PosPrinter, EpsonIdentification) {
  ImpressoraTcpFalsa impressora([](std::string& pendente) {
    std::string r;
    size_t p;
    while ((p = pendente.find("\x1D\x49")) != std::string::npos && p + 2 < pendente.size()) {
      switch (pendente[p + 2]) {
        case 0x42: r += std::string("_EPSON\0", 7); break;
        case 0x41: r += std::string("_1.01\0", 6); break;
        case 0x43: r += std::string("_TM-T20\0", 8); break;
        case 0x44: r += std::string("_X123\0", 6); break;
        case 0x32: r += '\x02'; break;
      }
      pendente.erase(0, p + 3);
    }
    return r;
  });
  Componente c(ppEscPosEpson, impressora.Porta());
  c.tempo.esperaRealMs = TempoFalso::kEsperaResposta;
  EXPECT_EQ(c.p.LerInfoImpressora(),
            "Fabricante=EPSON\r\nFirmware=1.01\r\nModelo=TM-T20\r\nSerial=X123\r\nGuilhotina=1\r\n");
}

TEST(PosPrinter, SpoolerPortPrintsOneJobPerSend) {
  Componente c(ppEscPosEpson, "RAW:Caixa01");
  c.spooler->impressoras = {"Caixa01"};
  c.p.Ativar();
  c.p.Imprimir("ok");
  ASSERT_EQ(c.spooler->trabalhos.size(), 1u);
  EXPECT_EQ(hex(c.spooler->trabalhos[0].dados), "1B 32 1B 74 02 6F 6B");
}

TEST(PosPrinter, LogFramesAndLines) {
  TempDir dir;
  FixedClock relogio(EncodeDateTime(2026, 12, 1, 8, 30, 0, 5));
  Componente c(ppEscPosEpson, (dir / "cupom.txt").string());
  c.p.ArqLOG = (dir / "pos.log").string();
  c.p.Ativar();
  c.p.Imprimir("<n>");
  const std::string log = readFile(c.p.ArqLOG);
  const std::string traco(80, '-');
  EXPECT_EQ(log.substr(0, 2 + 80 + 2 + 32), "\r\n" + traco + "\r\nATIVAR - 01/12/26 08:30:00:005\r\n");
  EXPECT_NE(log.find("  - Modelo.: EscPosEpson\r\n  - TimeOut: 3\r\n  - Arquivo: "), std::string::npos);
  EXPECT_NE(log.find("-- 01/12 08:30:00:005 - Imprimir, Copias:1, DecodificarTags:SIM, TraduzirTags:SIM\r\n"),
            std::string::npos);
  EXPECT_NE(log.find(" - TraduzirTag(<n>) -> [ESC]![BS]\r\n"), std::string::npos);

  std::vector<std::string> linhas;
  c.p.OnGravarLog = [&](const std::string& l, bool& tratado) {
    linhas.push_back(l);
    tratado = true;
  };
  c.p.PularLinhas(2);
  EXPECT_EQ(linhas.front(), "PularLinhas(2)");
  EXPECT_EQ(readFile(c.p.ArqLOG), log);
}

// Answers fixed queries; bytes that are no query (the printout) are passed over.
std::function<std::string(std::string&)> respostasFixas(std::vector<std::pair<std::string, std::string>> tabela) {
  return [tabela](std::string& pendente) {
    std::string r;
    for (bool achou = true; achou;) {
      achou = false;
      for (const auto& [consulta, resposta] : tabela) {
        const size_t p = pendente.find(consulta);
        if (p == std::string::npos) continue;
        r += resposta;
        pendente.erase(0, p + consulta.size());
        achou = true;
      }
    }
    return r;
  };
}

TEST(PosPrinter, DarumaConfiguresItselfFromItsAnswers) {
  std::string estado(40, '0');
  estado[8] = 'S';   // cutter
  estado[11] = '1';  // 52 columns
  ImpressoraTcpFalsa impressora(
      respostasFixas({{"\x1B\xC7", "_1.20\r"}, {"\x1B\xC3", "_2100\r"}, {"\x1B\xE5", estado + "\r"}}));
  Componente c(ppEscDaruma, impressora.Porta());
  c.tempo.esperaRealMs = TempoFalso::kEsperaResposta;
  c.p.PaginaDeCodigo = pcNone;
  c.p.Ativar();
  EXPECT_EQ(c.p.ColunasFonteNormal, 52);
  EXPECT_EQ(c.p.ColunasFonteCondensada(), 61);
  c.p.Imprimir("a");
  c.p.Desativar();
  const std::string configuracao = "\x1B\xC6" + std::string(30, 'X') + "1" + std::string(9, 'X');
  EXPECT_EQ(hex(impressora.RecebidoAposFechar(1)), hex("\x1B\xC7\x1B\xC3\x1B\xE5" + configuracao +
                                                       "\x1B\x32"
                                                       "a"));
}

TEST(PosPrinter, SilentDarumaStillPrintsWithItsConfigurationInFront) {
  ImpressoraTcpFalsa muda(testing::semResposta);
  Componente c(ppEscDaruma, muda.Porta());
  c.p.PaginaDeCodigo = pcNone;
  c.p.Ativar();
  c.p.Imprimir("a");
  c.p.Desativar();
  const std::string recebido = muda.RecebidoAposFechar(1);
  EXPECT_EQ(hex(recebido.substr(recebido.find("\x1B\xC6"))),
            hex("\x1B\xC6" + std::string(30, 'X') + "1" + std::string(9, 'X') +
                "\x1B\x32"
                "a"));
}

// Golden bytes: a short ticket with accents in code page 850 sent to a network
// printer. Set TALVORA_UPDATE_GOLDEN=1 to rewrite the file after an intended change.
TEST(PosPrinter, GoldenTicketOnTcp) {
  ImpressoraTcpFalsa impressora;
  Componente c(ppEscPosEpson, impressora.Porta());
  c.tempo.esperaRealMs = TempoFalso::kEsperaResposta;
  c.p.ControlePorta = true;
  c.p.ColunasFonteNormal = 20;
  c.p.Buffer().Add("</zera></ce><e><n>PÃO & CIA</n></e>");
  c.p.Buffer().Add("</ae>Pedido nº 12");
  c.p.Buffer().Add("<ad>Coração</ad>");
  c.p.Buffer().Add("</linha_simples>");
  c.p.Buffer().Add("<c>ÉGUA MOÇA</c>");
  c.p.Imprimir("<ean13>789</ean13>", true);
  c.p.CortarPapel();
  c.p.AbrirGaveta();
  const std::string recebido = impressora.RecebidoAposFechar(3);

  const std::string golden = std::string(TALVORA_TEST_DIR) + "/golden/ticket_epson_850.bin";
  if (std::getenv("TALVORA_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << recebido;
  EXPECT_EQ(hex(recebido), hex(readFile(golden)));
}

// A send on a network printer counts only when the printer took all of it
// (every byte acknowledged) and closed its side. One that took it whole and
// then holds it (paper out, cover open, closing past the wait) is told
// apart, as EOrvaImpressoraRetida: the ticket may still come out. One that
// read nothing, part of it, or reset the connection failed the send.
TEST(PosPrinter, ANetworkPrinterMustTakeTheWholeSendBeforeItCounts) {
  using D = testing::ImpressoraComDefeito::Defeito;
  enum class Fim { Impresso, Retido, Falhou };
  const std::string recusada = "TCP:127.0.0.1:" + std::to_string(testing::portaSemImpressora());
  // Larger than what a small network buffer takes without reading.
  const std::string ticket = "COZINHA " + std::string(6000, 'x') + " FIM";
  struct Caso {
    const char* nome;
    D defeito;
    std::map<int, unsigned char> status;  // answers to the status queries; none: a plain-text printer
    bool janelaPequena;
    int espera;  // the real wait of each read: only the hang a case provokes is bounded short
    Fim fim;
    std::string trecho;  // in the message
  };
  const int pendurada = talvora::testing::kEsperaPenduradaMs;
  const int resposta = TempoFalso::kEsperaResposta;
  const std::map<int, unsigned char> semPapel{{1, 0x16}, {2, 0x12}, {4, 0x72}};
  const std::map<int, unsigned char> tampaAberta{{1, 0x16}, {2, 0x16}, {4, 0x12}};
  const Caso casos[] = {
      {"reads and closes", D::Nenhum, {}, false, resposta, Fim::Impresso, ""},
      {"silent", D::Muda, {}, true, pendurada, Fim::Falhou, "não confirmou o recebimento"},
      {"resets", D::Reinicia, {}, true, resposta, Fim::Falhou, "não impresso inteiro"},
      {"reads part and closes", D::LeParte, {}, true, resposta, Fim::Falhou, "depois de ler só parte do texto"},
      {"holds, paper out", D::Retem, semPapel, false, pendurada, Fim::Retido, "Impressora Sem Papel: "},
      {"holds, cover open", D::Retem, tampaAberta, false, pendurada, Fim::Retido, "Impressora com Tampa Aberta: "},
      {"holds, no status", D::Retem, {}, false, pendurada, Fim::Retido, "pode sair quando a impressora for normalizada"},
      {"closes late", D::FechaTarde, {}, false, pendurada, Fim::Retido, "recebeu o texto inteiro"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    testing::ImpressoraComDefeito impressora(c.defeito, c.status, c.janelaPequena);
    // A plain-text printer is not asked for its status.
    Componente comp(c.status.empty() ? ppTexto : ppEscPosEpson, impressora.Porta());
    comp.tempo.esperaRealMs = c.espera;
    comp.p.ControlePorta = true;
    Fim fim = Fim::Impresso;
    std::string erro;
    try {
      comp.p.Imprimir(ticket);
    } catch (const EOrvaImpressoraRetida& e) {
      fim = Fim::Retido;
      erro = e.what();
    } catch (const std::exception& e) {
      fim = Fim::Falhou;
      erro = e.what();
    }
    EXPECT_EQ(static_cast<int>(fim), static_cast<int>(c.fim)) << erro;
    EXPECT_NE(erro.find(c.trecho), std::string::npos) << erro;
    EXPECT_FALSE(comp.p.Ativo());
  }
  Componente comp(ppEscPosEpson, recusada);
  comp.p.ControlePorta = true;
  EXPECT_EQ(mensagemDe([&] { comp.p.Imprimir("COZINHA"); }).rfind("Não foi possível conectar a 127.0.0.1:", 0), 0u);
}

// A printer whose network buffer takes the whole ticket acknowledges every
// byte even when it read only the first ones: closing its side before the
// send ended (and resetting later, or never) is what tells it stopped part
// way; a reset during the send dropped the rest. Each failure names the printer.
TEST(PosPrinter, APrinterThatClosesBeforeTheSendEndedDidNotPrintIt) {
  using D = testing::ImpressoraComDefeito::Defeito;
  for (D defeito : {D::LeParte, D::LeParteReinicia, D::Reinicia}) {
    SCOPED_TRACE(static_cast<int>(defeito));
    testing::ImpressoraComDefeito impressora(defeito);
    Componente comp(ppTexto, impressora.Porta());
    comp.tempo.esperaRealMs = TempoFalso::kEsperaResposta;
    comp.p.ControlePorta = true;
    // The send goes in chunks; between them the printer does what it does.
    comp.p.Device().SendBytesCount = 1000;
    comp.p.Device().SendBytesInterval = 1;
    RelogioDispositivo relogio = comp.p.Device().Tempo;
    relogio.Sleep = [&](int) { impressora.AguardarFimDaLeitura(); };
    comp.p.Device().Tempo = relogio;
    const std::string erro = mensagemDe([&] { comp.p.Imprimir("COZINHA " + std::string(6000, 'x') + " FIM"); });
    EXPECT_NE(
        erro.find(defeito == D::Reinicia ? "não impresso inteiro" : "fechou a conexão depois de ler só parte do texto"),
        std::string::npos)
        << erro;
    EXPECT_NE(erro.find("A impressora em " + impressora.Porta().substr(4)), std::string::npos) << erro;
    EXPECT_EQ(impressora.Recebido().size(), testing::ImpressoraComDefeito::kLidosAntesDeFalhar);
  }
}

// A printed send on a port it opened asks a printer whose family answers
// a status for it once, on the same connection, after the ticket: paper
// out, cover open, offline or an error mean it holds the ticket (named
// failure, EOrvaImpressoraRetida: it may come out once put right); all well
// counts printed; no answer within the family's 500 ms leaves nothing saying
// otherwise, so it counts printed without a longer wait. The plain-text
// family and EpsonP2 are not asked, nor a port that cannot answer.
TEST(PosPrinter, TheStatusAfterATicketDecidesWhetherItCounts) {
  enum class Fim { Impresso, Retido };
  using Respostas = std::function<std::string(std::string&)>;
  const Respostas bem = respostasEpson({{1, 0x16}, {2, 0x12}, {4, 0x12}});
  // Bematech's five bytes: the second holds paper (bits 2, 5), drawer (4), cover (7).
  auto bematech = [](unsigned char b2) -> Respostas {
    return [b2](std::string& pendente) {
      const size_t p = pendente.find("\x1D\xF8\x31");
      if (p == std::string::npos) return std::string();
      pendente.erase(0, p + 3);
      return std::string{'\0', static_cast<char>(b2), '\0', '\0', '\0'};
    };
  };
  struct Caso {
    const char* nome;
    TOrvaPosPrinterModelo modelo;
    Respostas respostas;
    bool responde;  // the fake printer answers the status
    Fim fim;
    std::string trecho;  // in the message
    bool perguntado;     // the status request went after the ticket
  };
  const Caso casos[] = {
      {"Epson, all well", ppEscPosEpson, bem, true, Fim::Impresso, "", true},
      {"Epson, paper out", ppEscPosEpson, respostasEpson({{1, 0x16}, {2, 0x32}, {4, 0x72}}), true, Fim::Retido,
       "Impressora Sem Papel: a impressora em 127.0.0.1:", true},
      {"Epson, cover open", ppEscPosEpson, respostasEpson({{1, 0x1E}, {2, 0x16}, {4, 0x12}}), true, Fim::Retido,
       "Impressora com Tampa Aberta: ", true},
      {"Epson, offline", ppEscPosEpson, respostasEpson({{1, 0x1E}, {2, 0x12}, {4, 0x12}}), true, Fim::Retido,
       "Impressora Desligada: ", true},
      {"Diebold, error", ppEscDiebold, respostasEpson({{1, 0x36}, {2, 0x12}, {4, 0x12}}), true, Fim::Retido,
       "Impressora em Erro: ", true},
      {"Bematech, all well", ppEscBematech, bematech(0x90), true, Fim::Impresso, "", true},
      {"Bematech, paper out", ppEscBematech, bematech(0xB0), true, Fim::Retido, "Impressora Sem Papel: ", true},
      {"Epson, line noise", ppEscPosEpson, respostasEpson({{1, 0xFF}, {2, 0xFF}, {4, 0xFF}}), true, Fim::Impresso, "",
       true},
      {"Epson, never answers", ppEscPosEpson, testing::semResposta, false, Fim::Impresso, "", true},
      {"plain text", ppTexto, bem, false, Fim::Impresso, "", false},
      {"EpsonP2", ppEscEpsonP2, bem, false, Fim::Impresso, "", false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // It keeps everything it read, status requests included.
    ImpressoraTcpFalsa impressora(c.respostas);
    Componente comp(c.modelo, impressora.Porta());
    comp.tempo.esperaRealMs = TempoFalso::kEsperaResposta;
    if (!c.responde) comp.tempo.esperaStatusMs = 0;
    comp.p.ControlePorta = true;
    Fim fim = Fim::Impresso;
    std::string erro;
    try {
      comp.p.Imprimir("COZINHA 2 x PRATO FIM", true);
    } catch (const EOrvaImpressoraRetida& e) {
      fim = Fim::Retido;
      erro = e.what();
    }
    EXPECT_EQ(static_cast<int>(fim), static_cast<int>(c.fim)) << erro;
    EXPECT_NE(erro.find(c.trecho), std::string::npos) << erro;
    if (c.fim == Fim::Retido) {
      EXPECT_NE(erro.find("pode sair quando a impressora for normalizada"), std::string::npos);
    }
    EXPECT_FALSE(comp.p.Ativo());
    const std::string recebido = impressora.RecebidoAposFechar(1);
    EXPECT_NE(recebido.find("COZINHA 2 x PRATO FIM"), std::string::npos);
    EXPECT_EQ(impressora.Conexoes(), 1);  // the request went on the ticket's connection
    const size_t fimDoTicket = recebido.find("FIM");
    const bool perguntou =
        recebido.find(c.modelo == ppEscBematech ? "\x1D\xF8\x31" : "\x10\x04", fimDoTicket) != std::string::npos;
    EXPECT_EQ(perguntou, c.perguntado);
    // A printer that never answers costs the one 500 ms wait of its request.
    if (!c.responde && c.perguntado) {
      EXPECT_EQ(comp.tempo.agora, 10 + TempoFalso::kLimiteStatusMs);
    }
  }

  // A picture (the DANFCE) is a printed send as well.
  {
    ImpressoraTcpFalsa semPapel(respostasEpson({{1, 0x16}, {2, 0x32}, {4, 0x72}}));
    Componente comp(ppEscPosEpson, semPapel.Porta());
    comp.tempo.esperaRealMs = TempoFalso::kEsperaResposta;
    comp.p.ControlePorta = true;
    TImagemMonocromatica img;
    img.largura = 8;
    img.altura = 1;
    img.pontos = {static_cast<unsigned char>(0x80)};
    bool retida = false;
    try {
      comp.p.ImprimirImagem(img);
    } catch (const EOrvaImpressoraRetida& e) {
      retida = std::string(e.what()).rfind("Impressora Sem Papel: ", 0) == 0;
    }
    EXPECT_TRUE(retida);
  }

  // Ports that cannot answer are not asked: a spooler job and a file hold the ticket alone.
  TempDir dir;
  Componente fila(ppEscPosEpson, "RAW:Caixa01");
  fila.spooler->impressoras = {"Caixa01"};
  Componente arquivo(ppEscPosEpson, (dir / "cupom.txt").string());
  for (Componente* c : {&fila, &arquivo}) {
    c->p.ControlePorta = true;
    c->p.PaginaDeCodigo = pcNone;
    c->p.Imprimir("COZINHA");
  }
  ASSERT_EQ(fila.spooler->trabalhos.size(), 1u);
  const std::string soOTicket = "\x1B\x32"s + "COZINHA";
  EXPECT_EQ(hex(fila.spooler->trabalhos[0].dados), hex(soOTicket));
  EXPECT_EQ(hex(readFile((dir / "cupom.txt").string())), hex(soOTicket));
}

// A printer that did not answer the status after the first copy of a job is
// not asked after the next, each request waiting its 500 ms for nothing; one
// that answers is asked after every copy.
TEST(PosPrinter, APrinterThatNeverAnsweredIsNotAskedAfterEveryCopy) {
  struct Caso {
    const char* nome;
    std::function<std::string(std::string&)> respostas;
    bool responde;
    int pedidos;       // status requests sent
    int64_t esperado;  // on the device's clock
  };
  const Caso casos[] = {
      {"never answers", testing::semResposta, false, 1, 10 + TempoFalso::kLimiteStatusMs},
      {"answers", respostasEpson({{1, 0x16}, {2, 0x12}, {4, 0x12}}), true, 3, 3 * 3 * 10},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    ImpressoraTcpFalsa impressora(c.respostas);
    Componente comp(ppEscPosEpson, impressora.Porta());
    comp.tempo.esperaRealMs = TempoFalso::kEsperaResposta;
    if (!c.responde) comp.tempo.esperaStatusMs = 0;
    comp.p.ControlePorta = true;
    comp.p.Imprimir("COZINHA 2 x PRATO", true, true, true, 3);
    const std::string recebido = impressora.RecebidoAposFechar(3);
    EXPECT_EQ(impressora.Conexoes(), 3);
    int pedidos = 0;
    for (size_t p = recebido.find("\x10\x04\x01"); p != std::string::npos; p = recebido.find("\x10\x04\x01", p + 1))
      ++pedidos;
    EXPECT_EQ(pedidos, c.pedidos);
    EXPECT_EQ(comp.tempo.agora, c.esperado);
  }
}

// On a serial line the request follows the ticket without dropping what is
// still leaving: the printer gets the whole ticket, then answers.
TEST(PosPrinter, TheStatusAfterATicketOnASerialLine) {
  LinhaSerialFalsa linha;
  std::mutex m;
  std::string lido;
  const auto semPapel = respostasEpson({{1, 0x16}, {2, 0x32}, {4, 0x72}});
  size_t visto = 0;  // of `pendente`, on the line's own thread
  linha.Responder([&](std::string& pendente) {
    {
      std::lock_guard<std::mutex> l(m);
      lido += pendente.substr(visto);
    }
    const std::string resposta = semPapel(pendente);
    visto = pendente.size();
    return resposta;
  });
  Componente c(ppEscPosEpson, linha.Nome());
  c.tempo.esperaRealMs = TempoFalso::kEsperaResposta;
  c.p.ControlePorta = true;
  const std::string ticket = "COZINHA " + std::string(3000, 'x') + " FIM";
  const std::string erro = mensagemDe([&] { c.p.Imprimir(ticket); });
  EXPECT_EQ(erro.rfind("Impressora Sem Papel: a impressora em " + linha.Nome() + " recebeu o texto inteiro", 0), 0u)
      << erro;
  std::lock_guard<std::mutex> l(m);
  EXPECT_NE(lido.find(ticket + "\x10\x04\x01"), std::string::npos);
}

// Between IniciarTrabalho and ConcluirTrabalho the text, feed, cut and
// drawer pulse go out as one send: one connection, one spooler job, no pause
// after the cut or the pulse (the network printer's status request after the
// job has its own 10 ms).
TEST(PosPrinter, AJobGoesAsOneSend) {
  ImpressoraTcpFalsa rede;
  Componente tcp(ppEscPosEpson, rede.Porta());
  tcp.tempo.esperaRealMs = TempoFalso::kEsperaResposta;
  Componente fila(ppEscPosEpson, "RAW:Caixa01");
  fila.spooler->impressoras = {"Caixa01"};
  for (Componente* c : {&tcp, &fila}) {
    c->p.ControlePorta = true;
    c->p.IniciarTrabalho();
    c->p.Imprimir("SANGRIA");
    c->p.PularLinhas(2);
    c->p.CortarPapel();
    c->p.AbrirGaveta();
    c->p.ConcluirTrabalho();
    EXPECT_EQ(c->tempo.pausas, c == &tcp ? std::vector<int>(3, 10) : std::vector<int>{});
    EXPECT_FALSE(c->p.EmTrabalho());
  }
  const std::string esperado = "1B 32 1B 74 02 53 41 4E 47 52 49 41 20 0A 20 0A 1D 56 00 1B 70 00 32 C8";
  EXPECT_EQ(hex(rede.RecebidoAposFechar(1)), esperado);
  EXPECT_EQ(rede.Conexoes(), 1);
  ASSERT_EQ(fila.spooler->trabalhos.size(), 1u);
  EXPECT_EQ(hex(fila.spooler->trabalhos[0].dados), esperado);
}

}  // namespace
}  // namespace talvora::escpos

namespace talvora::escpos {
namespace {

// A picture `largura` dots wide and `altura` rows high, its first dot of each
// row black.
TImagemMonocromatica imagemDeTeste(int largura, int altura) {
  TImagemMonocromatica img;
  img.largura = largura;
  img.altura = altura;
  img.pontos.assign(static_cast<size_t>(img.bytesPorLinha()) * static_cast<size_t>(altura), 0);
  for (int y = 0; y < altura; ++y) img.pontos[static_cast<size_t>(y) * img.bytesPorLinha()] = 0x80;
  return img;
}

// A picture goes as GS v 0 raster stripes of whole bytes across (a width
// that is no multiple of 8 is padded), no stripe taller than the printers
// take; the rows follow each other whole.
TEST(PosPrinterImagem, RasterCommandInStripesOfWholeRows) {
  struct Caso {
    int largura, altura;
    std::vector<int> faixas;
  };
  for (const Caso& c : {Caso{576, 600, {256, 256, 88}}, Caso{384, 256, {256}}, Caso{20, 3, {3}}}) {
    SCOPED_TRACE(std::to_string(c.largura) + "x" + std::to_string(c.altura));
    const TImagemMonocromatica img = imagemDeTeste(c.largura, c.altura);
    const std::string bytes = ComandoImagemRaster(img);
    const int porLinha = (c.largura + 7) / 8;
    size_t at = 0;
    for (int linhas : c.faixas) {
      ASSERT_LE(at + 8, bytes.size());
      EXPECT_EQ(hex(bytes.substr(at, 8)), hex(B({0x1D, 0x76, 0x30, 0x00, porLinha & 0xFF, porLinha >> 8,
                                                  linhas & 0xFF, linhas >> 8})));
      at += 8;
      for (int y = 0; y < linhas; ++y, at += static_cast<size_t>(porLinha))
        ASSERT_EQ(static_cast<unsigned char>(bytes[at]), 0x80u);
    }
    EXPECT_EQ(at, bytes.size());
  }
  EXPECT_EQ(ComandoImagemRaster(TImagemMonocromatica{}), "");
}

// On a network printer the picture is one send: initialisation, left
// alignment, the raster, the feed between coupons and the full cut; without
// cutting no cut. A plain-text printer has no pictures.
TEST(PosPrinterImagem, PictureFeedAndCutInOneConnection) {
  const TImagemMonocromatica img = imagemDeTeste(16, 2);
  const std::string raster = "1D 76 30 00 02 00 02 00 80 00 80 00";
  for (bool corta : {true, false}) {
    ImpressoraTcpFalsa impressora;
    Componente c(ppEscPosEpson, impressora.Porta());
    c.tempo.esperaRealMs = TempoFalso::kEsperaResposta;
    c.p.ControlePorta = true;
    c.p.LinhasEntreCupons = 2;
    c.p.CortaPapel = corta;
    c.p.ImprimirImagem(img);
    EXPECT_EQ(hex(impressora.RecebidoAposFechar(1)),
              "1B 32 1B 74 02 1B 61 00 " + raster + " 20 0A 20 0A" + (corta ? " 1D 56 00" : ""));
    EXPECT_EQ(impressora.Conexoes(), 1);
  }
  Componente texto(ppTexto, "/dev/null");
  texto.p.ControlePorta = true;
  EXPECT_EQ(mensagemDe([&] { texto.p.ImprimirImagem(img); }), "A linguagem Texto não imprime imagens");
}

}  // namespace
}  // namespace talvora::escpos
