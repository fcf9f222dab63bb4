/*
 * Drives TOrvaDevice through its public calls, one kind of port at a time. A typical test builds a
 * device over a fake spooler, names a port, opens it with Ativar, sends with EnviaString and then
 * checks what reached the other end: a file, a pseudo-terminal, a loopback socket, a recorded job
 * or a CUPS queue. Failures are compared by message text, which mensagemDe takes from the
 * exception. Tests about pauses and time-outs put a TempoFalso in the device's Tempo before
 * opening, so time passes only on the fake clock.
 */
#include "escpos/device.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "fakes.h"
#include "platform/datetime.h"
#include "platform/driver_log.h"
#include "platform/show_message.h"
#include "tests/support/cups_server.h"
#include "tests/support/temp_dir.h"

namespace talvora::escpos {
namespace {

using talvora::testing::readFile;
using talvora::testing::TempDir;
using testing::ImpressoraTcpFalsa;
using testing::LinhaSerialFalsa;
using testing::mensagemDe;
using testing::SpoolerFalso;
using testing::TempoFalso;

// Returned as a shared pointer so that a test can keep its own handle, reading the recorded jobs
// or changing the printer list while the device uses the same object.
std::shared_ptr<SpoolerFalso> spoolerCom(std::vector<std::string> impressoras, std::string padrao = "") {
  auto s = std::make_shared<SpoolerFalso>();
  s->impressoras = std::move(impressoras);
  s->padrao = std::move(padrao);
  return s;
}

TEST(Device, PortNamesDecideTheKindOfPort) {
  struct Caso {
    const char* porta;
    TOrvaDeviceType tipo;
    const char* guardada;
  };
  // Only lpt1 and com3 are stored in upper case; the other names come back as typed. A name that
  // fits no pattern becomes a raw printer even when the spooler does not list it, as with
  // Desconhecida; that it is missing shows only at Ativar.
  const Caso casos[] = {
      {"*", dtRawPrinter, "*"},
      {"TCP:192.168.0.10", dtTCP, "TCP:192.168.0.10"},
      {"raw:Cozinha", dtRawPrinter, "raw:Cozinha"},
      {"cupom.txt", dtFile, "cupom.txt"},
      {"FILE:saida.prn", dtFile, "FILE:saida.prn"},
      {"lpt1", dtParallel, "LPT1"},
      {"com3", dtSerial, "COM3"},
      {"\\\\.\\COM12", dtSerial, "\\\\.\\COM12"},
      {"/dev/ttyUSB0", dtSerial, "/dev/ttyUSB0"},
      {"/dev/pts/3", dtSerial, "/dev/pts/3"},
      {"/dev/usb/lp0", dtParallel, "/dev/usb/lp0"},
      {"/dev/lp1", dtParallel, "/dev/lp1"},
      {"USB", dtHook, "USB"},
      {"DLL1", dtHook, "DLL1"},
      {"Caixa01", dtRawPrinter, "Caixa01"},
      {"C:\\Talvora\\cupom.prn", dtFile, "C:\\Talvora\\cupom.prn"},
      {"/tmp/cupom.prn", dtFile, "/tmp/cupom.prn"},
      {"Desconhecida", dtRawPrinter, "Desconhecida"},
  };
  for (const Caso& c : casos) {
    // A new device for each row, so the type chosen for one port cannot leak into the next.
    TOrvaDevice d(spoolerCom({"Caixa01"}));
    d.setPorta(c.porta);
    EXPECT_EQ(d.DeviceType(), c.tipo) << c.porta;
    EXPECT_EQ(d.Porta(), c.guardada) << c.porta;
  }
}

TEST(Device, RefusesOutOfRangeSettingsAndPortChangesWhileOpen) {
  TOrvaDevice d(spoolerCom({}));
  // 49 is one below the lowest rate accepted, while 4000000, the upper limit itself, is taken.
  EXPECT_EQ(mensagemDe([&] { d.setBaud(49); }),
            "Valor deve estar na faixa de 50 a 4000000.\nNormalmente os equipamentos Seriais utilizam: 9600");
  d.setBaud(4000000);
  EXPECT_EQ(d.Baud(), 4000000);
  EXPECT_EQ(mensagemDe([&] { d.setData(9); }),
            "Valor deve estar na faixa de 5 a 8.\nNormalmente os equipamentos Seriais utilizam: 7 ou 8");
  // Has to come before the first setPorta: opening without a port is the error expected here.
  EXPECT_EQ(mensagemDe([&] { d.Ativar(); }), "Porta não definida");

  d.setPorta("COM1");
  // The port name has already settled the type: COM1 is serial, so asking for TCP contradicts it.
  EXPECT_EQ(mensagemDe([&] { d.setDeviceType(dtTCP); }),
            "Tipo de dispositivo informado não condiz com o valor da Porta");

  TempDir dir;
  // A file port opens without any hardware, which gives the active device that the next check
  // needs. Changing the port is still allowed here because nothing is open yet.
  d.setPorta((dir / "a.txt").string());
  d.Ativar();
  EXPECT_EQ(mensagemDe([&] { d.setPorta("COM2"); }), "Não é possível mudar a Porta com o Dispositivo Ativo");
}

TEST(Device, SerialSettingsAsText) {
  struct Caso {
    const char* entrada;
    const char* params;
  };
  // ParamsString writes only the settings that differ from the defaults. A blank before the equals
  // sign is tolerated, but one after it leaves the value out, so the default stays. Values that
  // cannot be understood are skipped without an error. The flow settings imply each other:
  // HANDSHAKE=RTS/CTS adds HARDFLOW, and SOFTFLOW alone gives HANDSHAKE=XON/XOFF.
  const Caso casos[] = {
      {"", ""},
      {"baud=115200 data=7 parity=even stop=2", "BAUD=115200 DATA=7 PARITY=E STOP=2"},
      {"BAUD=19200 HANDSHAKE=RTS/CTS", "BAUD=19200 HANDSHAKE=RTS/CTS HARDFLOW"},
      {"BAUD =19200", "BAUD=19200"},
      {"BAUD= 19200", ""},
      {"SOFTFLOW STOP=1,5 SENDBYTESCOUNT=64 SENDBYTESINTERVAL=20",
       "STOP=1,5 HANDSHAKE=XON/XOFF SOFTFLOW SENDBYTESCOUNT=64 SENDBYTESINTERVAL=20"},
      {"BAUD=abc DATA=x PARITY=Q MAXBANDWIDTH=9600", "MAXBANDWIDTH=9600"},
  };
  for (const Caso& c : casos) {
    TOrvaDevice d(spoolerCom({}));
    d.setBaud(4800);  // reading the text starts from the defaults
    d.setParamsString(c.entrada);
    EXPECT_EQ(d.ParamsString(), c.params) << c.entrada;
  }
  TOrvaDevice d(spoolerCom({}));
  // With false every setting is listed, defaults included, where ParamsString would give an empty
  // text.
  EXPECT_EQ(d.DeviceToString(false),
            "BAUD=9600 DATA=8 PARITY=N STOP=1 HANDSHAKE= MAXBANDWIDTH=0 SENDBYTESCOUNT=0 SENDBYTESINTERVAL=0");
  // Unlike BAUD=abc, a number out of range is an error. The 26 characters compared stop just
  // before the limits in the message.
  EXPECT_EQ(mensagemDe([&] { d.setParamsString("BAUD=10"); }).substr(0, 26), "Valor deve estar na faixa ");
}

TEST(Device, FilePortIsEmptiedOnceThenAppendedTo) {
  TempDir dir;
  const auto arquivo = dir.write("cupom.txt", "ticket de ontem");
  TOrvaDevice d(spoolerCom({}));
  d.setPorta(arquivo.string());
  d.Ativar();
  // The old text is gone as soon as the port opens, before anything is sent.
  EXPECT_EQ(readFile(arquivo), "");
  d.EnviaString("linha 1\n");
  d.Desativar();
  // Opened again for the next piece of the same job, as the printer does with
  // its port control on: nothing printed before may be lost.
  d.Ativar();
  d.EnviaString("gaveta");
  d.Desativar();
  EXPECT_EQ(readFile(arquivo), "linha 1\ngaveta");
}

TEST(Device, DeviceNodeIsNeverDeletedOrTruncated) {
  // Root may make a node of its own (the null device) in a temporary folder;
  // anyone else writes to /dev/null, which only root could have removed.
  TempDir dir;
  std::string no = "/dev/null";
  if (::geteuid() == 0) {
    no = (dir / "nulo").string();
    // Major 1, minor 3 is the null device on Linux.
    if (::mknod(no.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) GTEST_SKIP() << "mknod not allowed here";
    // A file system mounted without device support can let mknod succeed and still refuse to open
    // the node, so that is tried before the device is tested.
    const int fd = ::open(no.c_str(), O_WRONLY);
    if (fd < 0) GTEST_SKIP() << "device nodes cannot be opened on this file system";
    ::close(fd);
  }
  TOrvaDevice d(spoolerCom({}));
  d.setPorta(no);
  d.Ativar();
  d.EnviaString("x");
  d.Desativar();
  struct stat st {};
  // Had the node been deleted, stat would fail; had it been replaced by an ordinary file, the
  // character device check below would.
  ASSERT_EQ(::stat(no.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(Device, MissingPortsGiveTheirMessages) {
  TOrvaDevice serial(spoolerCom({}));
  serial.setPorta("COM200");
  EXPECT_EQ(mensagemDe([&] { serial.Ativar(); }), "Porta COM200 não encontrada");
  // A failed opening leaves the device inactive.
  EXPECT_FALSE(serial.Ativo());

  TOrvaDevice paralela(spoolerCom({}));
  paralela.setPorta("/dev/usb/lp97");
  EXPECT_EQ(mensagemDe([&] { paralela.Ativar(); }), "Porta /dev/usb/lp97 não acessível");
  TempDir dir;
  paralela.ArqLOG = (dir / "lpt.log").string();
  // LPT ports count from 1 and the /dev/lp nodes from 0, so LPT98 is looked for at /dev/lp97. The
  // message keeps the port name, and only the log shows the node.
  paralela.setPorta("lpt98");
  EXPECT_EQ(mensagemDe([&] { paralela.Ativar(); }), "Porta LPT98 não acessível");
  EXPECT_NE(readFile(paralela.ArqLOG).find("GetPrinterFileName: /dev/lp97\r\n"), std::string::npos);

  TOrvaDevice raw(spoolerCom({"Caixa01"}));
  // setPorta accepts the unknown name; the spooler's list is consulted on opening.
  raw.setPorta("Cozinha");
  EXPECT_EQ(mensagemDe([&] { raw.Ativar(); }), "Impressora não encontrada [Cozinha]");

  TOrvaDevice padrao(spoolerCom({}));
  padrao.setPorta("*");
  EXPECT_EQ(mensagemDe([&] { padrao.Ativar(); }), "Erro Nenhuma impressora Padrão foi detectada");
}

TEST(Device, SpoolerJobsCarryTheBytesWhole) {
  auto spooler = spoolerCom({"Caixa01", "\\\\servidor\\Cozinha"}, "Caixa01");
  TOrvaDevice d(spooler);
  // Finds the shared printer although the name differs in case and lacks the server part.
  d.setPorta("RAW:cozinha");
  d.Ativar();
  // The explicit length of 9 keeps the NUL and what follows it; built from the literal alone, the
  // string would end after "ola".
  d.EnviaString(std::string("\x1B@ola\0fim", 9));
  // Takes effect from the next job on, with the blanks around it trimmed. The job already sent
  // keeps the default name.
  d.setNomeDocumento("  Pedido 12  ");
  d.EnviaString("2");
  d.Desativar();
  d.setPorta("*");
  d.Ativar();
  d.EnviaString("3");
  // Each EnviaString is a job of its own, so three sends give three jobs, the last one while the
  // port is still open.
  ASSERT_EQ(spooler->trabalhos.size(), 3u);
  EXPECT_EQ(spooler->trabalhos[0].impressora, "\\\\servidor\\Cozinha");
  EXPECT_EQ(spooler->trabalhos[0].documento, "TOrvaDevice");
  EXPECT_EQ(spooler->trabalhos[0].dados, std::string("\x1B@ola\0fim", 9));
  EXPECT_EQ(spooler->trabalhos[1].documento, "Pedido 12");
  EXPECT_EQ(spooler->trabalhos[2].impressora, "Caixa01");

  // The queue went away after the port was opened.
  spooler->impressoras = {"Outra"};
  // The error comes from the send itself, since the port was opened while Caixa01 was still
  // listed.
  EXPECT_EQ(mensagemDe([&] { d.EnviaString("4"); }), "Impressora não encontrada [Caixa01]");
}

// Raw jobs through a private CUPS: the bytes arrive whole at a queue named in
// another case, a queue that refuses jobs is an error naming it and the reason,
// and with the service stopped the message says so instead of "not found".
TEST(Device, CupsQueueThatRefusesAndServiceStopped) {
  if (!talvora::testing::CupsTestServer::disponivel()) GTEST_SKIP() << "cupsd não instalado";
  const std::string bytes("\x1B@ola\0fim\n", 10);
  // Declared outside the block because the address is needed again once the server object is gone.
  std::string socket;
  {
    talvora::testing::CupsTestServer cups;
    socket = cups.socket();
    cups.novaFila("Cozinha");
    cups.usar();
    TOrvaDevice d(CriarSpoolerCups());
    d.setPorta("RAW:cozinha");
    d.Ativar();
    d.EnviaString(bytes);
    // The job must be finished before its document is read back below.
    ASSERT_TRUE(cups.esperarConcluido("Cozinha-1")) << cups.trabalhos("all");
    EXPECT_EQ(cups.documento(1), bytes);

    cups.comando("cupsreject -r 'Bobina trocada' Cozinha");
    EXPECT_EQ(mensagemDe([&] { d.EnviaString(bytes); }),
              "A impressora \"Cozinha\" não está aceitando trabalhos: Bobina trocada. Nada foi impresso.");
  }
  // Points the CUPS library at the socket of the stopped server, so the test does not reach a
  // print service that may be running on the machine.
  cupsSetServer(socket.c_str());
  for (const char* porta : {"RAW:Cozinha", "*"}) {
    TOrvaDevice d(CriarSpoolerCups());
    d.setPorta(porta);
    EXPECT_NE(mensagemDe([&] { d.Ativar(); }).find("O serviço de impressão (CUPS) não está em execução"),
              std::string::npos)
        << porta;
  }
  // A null server puts the CUPS library back on its default one.
  cupsSetServer(nullptr);
}

// A stopped queue (cupsdisable) keeps the raw job whole and prints it once
// started; meanwhile the operator is told the printer is stopped.
TEST(Device, StoppedCupsQueueKeepsTheJobAndWarns) {
  if (!talvora::testing::CupsTestServer::disponivel()) GTEST_SKIP() << "cupsd não instalado";
  const std::string bytes("\x1B@ola\0fim\n", 10);
  std::vector<std::string> avisos;
  const ShowMessageHandler anterior = SetShowMessageHandler([&](const std::string& m) { avisos.push_back(m); });
  talvora::testing::CupsTestServer cups;
  cups.novaFila("Balcao");
  cups.usar();
  cups.comando("cupsdisable -r 'Tampa aberta' Balcao");
  TOrvaDevice d(CriarSpoolerCups());
  d.setPorta("RAW:balcao");
  d.Ativar();
  // A stopped queue still accepts jobs, so this is a warning through the message handler and not
  // an exception, unlike a queue that rejects them.
  EXPECT_NO_THROW(d.EnviaString(bytes));
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_NE(avisos[0].find("A impressora \"Balcao\" está parada (Tampa aberta)"), std::string::npos) << avisos[0];
  EXPECT_NE(avisos[0].find("ficou na fila e será impresso quando a impressora for reativada."), std::string::npos)
      << avisos[0];
  EXPECT_NE(cups.trabalhos("not-completed").find("Balcao-1"), std::string::npos) << cups.trabalhos("all");
  cups.comando("cupsenable Balcao");
  // The same job number as before the restart: the waiting job was printed, not a second one.
  ASSERT_TRUE(cups.esperarConcluido("Balcao-1")) << cups.trabalhos("all");
  EXPECT_EQ(cups.documento(1), bytes);
  SetShowMessageHandler(anterior);
}

TEST(Device, TcpBytesArriveExactly) {
  ImpressoraTcpFalsa impressora;
  TOrvaDevice d(spoolerCom({}));
  TempoFalso tempo;
  d.Tempo = tempo.relogio();
  d.setPorta(impressora.Porta());
  d.SendBytesCount = 100;
  d.SendBytesInterval = 5;
  std::string tudo;
  // Every byte value once, control bytes and NUL included. In this order no status query of the
  // fake printer appears (10 is followed by 11, not 04), so it keeps all of them.
  for (int i = 0; i < 256; ++i) tudo += static_cast<char>(i);
  d.Ativar();
  d.EnviaString(tudo);
  d.Desativar();
  // Waits for one connection to end, which is why Desativar comes first.
  EXPECT_EQ(impressora.RecebidoAposFechar(1), tudo);
  // 256 bytes in chunks of 100 go as 100, 100 and 56, with a pause after each, the last one
  // included.
  EXPECT_EQ(tempo.pausas, (std::vector<int>{5, 5, 5}));
}

TEST(Device, TcpPortDefaultsTo9100AndTakesAtMostFiveCharacters) {
  TempDir dir;
  struct Caso {
    const char* porta;
    const char* linha;
  };
  // Digits past the fifth are dropped, so 1234567 becomes 12345.
  const Caso casos[] = {
      {"TCP:127.0.0.1", "  Socket.Connect(127.0.0.1, 9100)"},
      {"TCP:127.0.0.1:9", "  Socket.Connect(127.0.0.1, 9)"},
      {"TCP:127.0.0.1:1234567", "  Socket.Connect(127.0.0.1, 12345)"},
  };
  for (const Caso& c : casos) {
    TOrvaDevice d(spoolerCom({}));
    d.ArqLOG = (dir / "dev.log").string();
    d.setPorta(c.porta);
    d.setTimeOut(1);
    try {
      d.Ativar();  // nothing listens there; the log tells where it went
      d.Desativar();
    } catch (const ESocketError&) {
    }
    EXPECT_NE(readFile(d.ArqLOG).find(std::string(c.linha) + "\r\n"), std::string::npos) << c.porta;
  }
}

TEST(Device, SerialSendGoesInChunksWithPauses) {
  LinhaSerialFalsa linha;
  TempDir dir;
  TOrvaDevice d(spoolerCom({}));
  TempoFalso tempo;
  d.Tempo = tempo.relogio();
  d.ArqLOG = (dir / "serial.log").string();
  d.setPorta(linha.Nome());
  d.setParamsString("BAUD=115200 SENDBYTESCOUNT=64 SENDBYTESINTERVAL=20");
  std::string dados(200, '\0');
  for (size_t i = 0; i < dados.size(); ++i) dados[i] = static_cast<char>('A' + i % 26);
  d.Ativar();
  EXPECT_TRUE(d.EmLinha());
  d.EnviaString(dados);
  EXPECT_EQ(linha.Ler(200), dados);
  d.Desativar();

  // 200 bytes in chunks of 64 go as 64, 64, 64 and 8, and the short last chunk is followed by a
  // pause too.
  EXPECT_EQ(tempo.pausas, (std::vector<int>{20, 20, 20, 20}));
  const std::string log = readFile(d.ArqLOG);
  std::vector<std::string> blocos;
  // Collects the size of each chunk from the log: 12 is the length of "BytesToSend:", and the
  // number runs up to the carriage return.
  for (size_t p = log.find("BytesToSend:"); p != std::string::npos; p = log.find("BytesToSend:", p + 1))
    blocos.push_back(log.substr(p + 12, log.find('\r', p) - p - 12));
  EXPECT_EQ(blocos, (std::vector<std::string>{"64", "64", "64", "8"}));
}

TEST(Device, ReadsWithTimeOutTerminatorAndHooks) {
  LinhaSerialFalsa linha;
  // The whole answer comes in one piece, so the first read has to stop at the terminator and leave
  // the rest for the second.
  linha.Responder([](std::string& pendente) {
    std::string r;
    if (pendente.find('?') != std::string::npos) r = "ABC\rresto";
    pendente.clear();
    return r;
  });
  TOrvaDevice d(spoolerCom({}));
  TempoFalso tempo;
  tempo.esperaRealMs = TempoFalso::kEsperaResposta;  // the fake printer answers from its own thread
  d.Tempo = tempo.relogio();
  d.setPorta(linha.Nome());
  d.Ativar();
  d.EnviaString("?");
  // The terminator is consumed but not returned.
  EXPECT_EQ(d.LeString(500, 0, "\r"), "ABC");
  EXPECT_EQ(d.LeString(500, 5), "resto");
  // No more answers are coming: each wait now gives up at once, and its time-out is added to the
  // fake clock.
  tempo.esperaRealMs = 0;
  EXPECT_THROW(d.LeString(500, 1), ESerialError);
  d.Desativar();

  TOrvaDevice gancho(spoolerCom({}));
  gancho.Tempo = tempo.relogio();
  std::vector<std::string> pedacos{"", "12", "34#", "nunca"};
  size_t i = 0;
  std::string ativado;
  gancho.HookAtivar = [&](const std::string& porta, const std::string& params) { ativado = porta + "|" + params; };
  // An empty piece does not end the read. The pieces are joined until the terminator appears, here
  // before the 10 bytes asked for.
  gancho.HookLeString = [&](int, int) { return pedacos[i++]; };
  gancho.setPorta("DLL");
  gancho.Ativar();
  EXPECT_EQ(ativado,
            "DLL|BAUD=9600 DATA=8 PARITY=N STOP=1 HANDSHAKE= MAXBANDWIDTH=0 SENDBYTESCOUNT=0 "
            "SENDBYTESINTERVAL=0");
  EXPECT_EQ(gancho.LeString(100, 10, "#"), "1234");
  // A hook that never has data: the read ends with an empty text once the time-out has passed on
  // the fake clock, where the serial port raised ESerialError.
  gancho.HookLeString = [](int, int) { return std::string(); };
  const int64_t antes = tempo.agora;
  EXPECT_EQ(gancho.LeString(100, 1), "");
  EXPECT_GE(tempo.agora - antes, 100);
}

TEST(Device, ImprimePosMovesWithFeedsReturnsAndBlanks) {
  TempDir dir;
  TOrvaDevice d(spoolerCom({}));
  d.setPorta((dir / "pos.txt").string());
  d.Ativar();
  // The arguments are line, column and text, both counted from 0. The first call feeds one line
  // and writes two blanks; "c" needs only two more, from column 4 to 6. Going back to column 0
  // takes a carriage return, and going back to an earlier line a form feed, then a return because
  // the column was 1. A negative line prints nothing.
  d.ImprimePos(1, 2, "ab");
  d.ImprimePos(1, 6, "c");
  d.ImprimePos(1, 0, "d");
  d.ImprimePos(0, 0, "e");
  d.ImprimePos(-1, 0, "f");
  EXPECT_EQ(readFile(dir / "pos.txt"), "\n  ab  c\rd\f\re");
}

TEST(DriverLog, LinesShowControlBytesReadably) {
  // Common control bytes get their names and other unprintable ones their decimal value: C8 is 200
  // and 7F is 127, while the tilde, 126, stays as it is.
  EXPECT_EQ(TraduzirControles(std::string("\x1B@\0a\r\n\x1D\xC8~\x7F", 10)), "[ESC]@[NUL]a[CR][LF][GS][200]~[127]");
  TempDir dir;
  // Fixes the time in the log lines: day before month, and milliseconds padded to three digits, so
  // 32 shows as 032.
  FixedClock relogio(EncodeDateTime(2026, 3, 7, 9, 5, 4, 32));
  TOrvaDevice d(spoolerCom({}));
  d.ArqLOG = (dir / "d.log").string();
  d.setPorta((dir / "x.txt").string());
  d.Ativar();
  d.EnviaString("\x1B@");
  const std::string log = readFile(d.ArqLOG);
  EXPECT_NE(log.find("-- 07/03 09:05:04:032 EnviaString([ESC]@)\r\n"), std::string::npos) << log;
  // The port cannot be changed while the device is active.
  d.Desativar();
  d.setPorta("COM200");
  EXPECT_ANY_THROW(d.Ativar());
  // The error is logged with its class name as well as raised to the caller.
  EXPECT_NE(readFile(d.ArqLOG).find(" EOrvaDeviceException: Porta COM200 não encontrada\r\n"), std::string::npos);
}

}  // namespace
}  // namespace talvora::escpos
