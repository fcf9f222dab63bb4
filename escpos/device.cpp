/*
 * Carries bytes between the program and a printer over a serial port, a TCP socket, a spooler
 * queue, a file or parallel node, or caller-supplied hooks. Setting the port name deduces the
 * device type, and that type then decides how opening, sending and reading are done. The port has
 * to be set before Ativar and cannot change while the device is active. Serial settings live in
 * fields, are applied when the port opens and are applied again when they change on an open one.
 * Failures inside Registrando are logged once, however deeply the calls are nested.
 */
#include "escpos/device.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/datetime.h"
#include "platform/driver_log.h"
#include "platform/filas_cups.h"
#include "platform/text.h"

namespace talvora::escpos {

namespace {

// Device nodes (anything under /dev, or any existing file that is not a regular
// one) are written to, never deleted, truncated or created.
bool ehDispositivo(const std::string& caminho) {
  // The prefix alone is enough, even when the node does not exist, so a missing device gives an
  // open error instead of a regular file created under /dev.
  if (startsWith(caminho, "/dev/")) return true;
  std::error_code ec;
  const auto st = std::filesystem::status(caminho, ec);
  return !ec && std::filesystem::exists(st) && !std::filesystem::is_regular_file(st);
}

// Only the text is upper-cased for the comparison, so the prefix must be given in upper case. The
// rest keeps its case: "file:Saida.prn" without "FILE:" is "Saida.prn".
std::string semPrefixo(const std::string& s, std::string_view prefixo) {
  return startsWith(asciiUpper(s), prefixo) ? s.substr(prefixo.size()) : s;
}

// "COM3" -> 3, "LPT1" -> 1; 0 when the rest is not a positive number.
int numeroDaPorta(const std::string& nome, std::string_view prefixo) {
  const std::string u = asciiUpper(nome);
  if (!startsWith(u, prefixo)) return 0;
  long long n = 0;
  if (!tryStrToInt(u.substr(prefixo.size()), n) || n < 1) return 0;
  return static_cast<int>(n);
}

char letraParidade(TOrvaSerialParity p) {
  switch (p) {
    case pOdd: return 'O';
    case pEven: return 'E';
    case pMark: return 'M';
    case pSpace: return 'S';
    default: return 'N';
  }
}

// setParamsString compares against these same texts after upper-casing its input, so they must
// stay in upper case and equal on both sides.
std::string textoHandShake(TOrvaHandShake h) {
  switch (h) {
    case hsXON_XOFF: return "XON/XOFF";
    case hsDTR_DSR: return "DTR/DSR";
    case hsRTS_CTS: return "RTS/CTS";
    default: return "";
  }
}

// The first match wins, so a type that derives from another in this list has to be tested before
// it, or it would be logged under its base's name.
std::string classeDe(const std::exception& e) {
  if (dynamic_cast<const EOrvaImpressoraRetida*>(&e)) return "EOrvaImpressoraRetida";
  if (dynamic_cast<const EOrvaDeviceException*>(&e)) return "EOrvaDeviceException";
  if (dynamic_cast<const ESpoolerImpressoraNaoEncontrada*>(&e)) return "ESpoolerImpressoraNaoEncontrada";
  return NomeDaClasse(e);
}

// Owns the descriptor, so the exceptions thrown by Falhar after an open do not leak it. Copying is
// off because two owners would close the same number twice. A negative descriptor, from a failed
// open, is left alone.
class FdArquivo {
 public:
  explicit FdArquivo(int fd) : fd_(fd) {}
  ~FdArquivo() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdArquivo(const FdArquivo&) = delete;
  FdArquivo& operator=(const FdArquivo&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

const char* NomeTipoDispositivo(TOrvaDeviceType t) {
  switch (t) {
    case dtFile: return "dtFile";
    case dtSerial: return "dtSerial";
    case dtParallel: return "dtParallel";
    case dtTCP: return "dtTCP";
    case dtRawPrinter: return "dtRawPrinter";
    case dtHook: return "dtHook";
  }
  return "";
}

// A null spooler selects the CUPS one. The serial port and the socket are both created here
// whatever the port type, which is why the other methods use them without a null check.
TOrvaDevice::TOrvaDevice(std::shared_ptr<IRawSpooler> spooler)
    : FSpooler(spooler ? std::move(spooler) : CriarSpoolerCups()),
      FSerial(std::make_unique<SerialPort>(Tempo)),
      FSocket(std::make_unique<TcpSocket>(Tempo)) {}

TOrvaDevice::~TOrvaDevice() {
  GravaLog("Destroy");
  try {
    Desativar();
  } catch (...) {
    // Closing on destruction must not throw; the port is released either way.
  }
}

// Every exception the device raises is logged once, at the outermost call.
template <typename F>
auto TOrvaDevice::Registrando(F&& f) -> decltype(f()) {
  // Counts nested calls and comes back down on return as well as on throw. It is declared outside
  // the try so that it is still counted inside the catch: when setParamsString calls setBaud and
  // that fails, the inner level sees 2 and only rethrows, the outer one sees 1 and logs.
  struct Nivel {
    int& p;
    explicit Nivel(int& r) : p(r) { ++p; }
    ~Nivel() { --p; }
  } nivel(FProfundidade);
  try {
    return f();
  } catch (const std::exception& e) {
    if (FProfundidade == 1) GravaLog(classeDe(e) + ": " + e.what());
    throw;
  }
}

// Does not return. The callers rely on it: they have no return or break after it, as in the switch
// of ConfirmarRecebimento.
void TOrvaDevice::Falhar(const std::string& mensagem) { throw EOrvaDeviceException(mensagem); }

// An empty ArqLOG turns logging off. Traduz is passed as true where the line holds bytes sent to
// or received from the printer, which may include control characters.
void TOrvaDevice::GravaLog(const std::string& AString, bool Traduz) const {
  if (ArqLOG.empty()) return;
  AcrescentarLinhaAoLog(ArqLOG, "-- " + FormatDateTime("dd/mm hh:nn:ss:zzz", Now()) + " " +
                                    (Traduz ? TraduzirControles(AString) : AString));
}

// ---- port name ----

TOrvaDeviceType TOrvaDevice::DeduzirTipoPorta(const std::string& porta) {
  GravaLog("DeduzirTipoPorta(" + porta + ")");
  const std::string u = asciiUpper(porta);
  TOrvaDeviceType t;
  // The first match decides, so the order matters: "COM1.TXT" is a file because the extension is
  // tested before "COM", while "RAW:A.TXT" is a queue because the prefix comes earlier still.
  if (u == "*")
    t = dtRawPrinter;
  else if (startsWith(u, "TCP:"))
    t = dtTCP;
  else if (startsWith(u, "RAW:"))
    t = dtRawPrinter;
  else if (endsWith(u, ".TXT"))
    t = dtFile;
  else if (startsWith(u, "FILE:"))
    t = dtFile;
  else if (startsWith(u, "LPT"))
    t = dtParallel;
  else if (startsWith(u, "COM"))
    t = dtSerial;
  else if (startsWith(porta, "\\\\.\\"))
    t = dtSerial;
  else if (startsWith(u, "/DEV/TTY") || startsWith(u, "/DEV/PTS/"))
    t = dtSerial;
  else if (startsWith(u, "/DEV/LP") || startsWith(u, "/DEV/USB/LP"))
    t = dtParallel;
  else if (!u.empty() && std::string_view("USB|DLL").find(std::string_view(u).substr(0, 3)) != std::string_view::npos)
    t = dtHook;
  // A spooler queue's name never holds "/", so a path needs no spooler round trip.
  else if (u.find('/') != std::string::npos)
    t = dtFile;
  else {
    // Reached only by a name without a known prefix or a "/". A listed queue is a raw printer; an
    // unlisted name is a file if it holds a backslash. Any other name is still taken as a queue,
    // and Ativar then reports that the printer was not found.
    const auto nomes = FSpooler->Impressoras();
    const bool instalada =
        std::any_of(nomes.begin(), nomes.end(), [&](const std::string& n) { return equalsIgnoreCase(n, porta); });
    if (instalada)
      t = dtRawPrinter;
    else if (u.find('\\') != std::string::npos)
      t = dtFile;
    else
      t = dtRawPrinter;
  }
  GravaLog(std::string("  ") + NomeTipoDispositivo(t));
  return t;
}

void TOrvaDevice::setPorta(const std::string& valor) {
  Registrando([&] {
    // Setting the same value again does nothing, and so is accepted even while the device is
    // active.
    if (valor == FPorta) return;
    if (FAtivo) Falhar("Não é possível mudar a Porta com o Dispositivo Ativo");
    GravaLog("SetPorta(" + valor + ")");
    const std::string u = asciiUpper(valor);
    // Only LPT and COM names are upper-cased ("com3" becomes "COM3"). Paths and queue names keep
    // the case they were given, as file names may depend on it.
    FPorta = startsWith(u, "LPT") || startsWith(u, "COM") ? u : valor;
    FDeviceType = DeduzirTipoPorta(FPorta);
    // What was derived from the former port is dropped: the new file has not been emptied yet, and
    // the queue must be looked up again.
    FArquivoEsvaziado = false;
    FImpressoraRaw.clear();
    FHost.clear();
    FPortaTCP.clear();
    if (FDeviceType == dtTCP) enderecoDaPortaTCP(FPorta, FHost, FPortaTCP);
  });
}

void TOrvaDevice::setDeviceType(TOrvaDeviceType valor) {
  Registrando([&] {
    GravaLog(std::string("SetDeviceType(") + NomeTipoDispositivo(valor) + ")");
    // TCP, raw and hook need what the port name says, such as a host or a queue, so the name has
    // to agree with them. Serial, parallel and file are accepted for any name, which lets a caller
    // override the deduction.
    if ((valor == dtTCP || valor == dtRawPrinter || valor == dtHook) && DeduzirTipoPorta(FPorta) != valor)
      Falhar("Tipo de dispositivo informado não condiz com o valor da Porta");
    FDeviceType = valor;
  });
}

// Turns Windows-style names into Linux nodes, counting from 0: both "COM3" and "\\.\COM3" give
// "/dev/ttyS2". Other names are taken as paths already.
std::string TOrvaDevice::CaminhoSerial() const {
  std::string nome = FPorta;
  if (startsWith(nome, "\\\\.\\")) nome = nome.substr(4);
  if (const int n = numeroDaPorta(nome, "COM")) return "/dev/ttyS" + std::to_string(n - 1);
  return nome;
}

std::string TOrvaDevice::GetPrinterFileName() const {
  std::string nome = semPrefixo(FPorta, "FILE:");
  // "LPT1" becomes "/dev/lp0", and only for the parallel type; a parallel port given as a path is
  // used as it is.
  if (FDeviceType == dtParallel)
    if (const int n = numeroDaPorta(nome, "LPT")) nome = "/dev/lp" + std::to_string(n - 1);
  GravaLog("GetPrinterFileName: " + nome);
  return nome;
}

// Returns the queue name as the spooler spells it, not as the port does. A whole-name match is
// preferred to a match on the part after the server, and the second search runs only if the first
// found nothing.
std::string TOrvaDevice::AcharImpressoraRaw() {
  const std::string nome = semPrefixo(FPorta, "RAW:");
  const auto nomes = FSpooler->Impressoras();
  std::string achada;
  int indice = -1;
  if (nome == "*") {
    achada = FSpooler->ImpressoraPadrao();
    if (achada.empty()) {
      if (nomes.empty()) {
        // An empty list may also mean that the service could not be reached. Asking the service
        // first makes it throw its own reason, and the message below is left for the case where it
        // does answer.
        FSpooler->ConferirServico();
        Falhar("Erro Nenhuma impressora Padrão foi detectada");
      }
      achada = nomes.front();
    }
    // The index is only for the log. A default queue missing from the list gives the size of the
    // list, which is not used to read from it.
    indice = static_cast<int>(std::find(nomes.begin(), nomes.end(), achada) - nomes.begin());
  } else {
    for (size_t i = 0; i < nomes.size() && indice < 0; ++i)
      if (equalsIgnoreCase(nomes[i], nome)) indice = static_cast<int>(i);
    // A network queue listed as \\server\name answers to its name alone.
    for (size_t i = 0; i < nomes.size() && indice < 0; ++i) {
      if (!startsWith(nomes[i], "\\\\")) continue;
      // The search starts after the two leading backslashes, so it finds the one between server
      // and queue: "\\srv\caixa" answers to "caixa".
      const size_t barra = nomes[i].find('\\', 2);
      if (barra != std::string::npos && equalsIgnoreCase(nomes[i].substr(barra + 1), nome))
        indice = static_cast<int>(i);
    }
    if (indice < 0) {
      FSpooler->ConferirServico();
      Falhar("Impressora não encontrada [" + nome + "]");
    }
    achada = nomes[static_cast<size_t>(indice)];
  }
  GravaLog("GetPrinterRawIndex");
  GravaLog("  " + std::to_string(indice));
  return achada;
}

// ---- open and close ----

void TOrvaDevice::Ativar() {
  // FAtivo is set last, after the channel has opened, so any exception leaves the device inactive
  // and Ativar can be called again. On an active device the call does nothing.
  Registrando([&] {
    if (FAtivo) return;
    GravaLog("Ativar - Porta:" + FPorta);
    if (FPorta.empty()) Falhar("Porta não definida");
    switch (FDeviceType) {
      case dtSerial: AtivarSerial(); break;
      case dtTCP: AtivarTCP(); break;
      // Only finds the queue. No job exists until something is sent.
      case dtRawPrinter: FImpressoraRaw = AcharImpressoraRaw(); break;
      case dtHook:
        // The hook gets the full settings text, defaults included, since it opens the port itself.
        if (HookAtivar) HookAtivar(FPorta, DeviceToString(false));
        break;
      case dtFile:
      case dtParallel: AtivarArquivo(); break;
    }
    FAtivo = true;
  });
}

void TOrvaDevice::AtivarSerial() {
  TryCloseSocket();
  // FTimeOut is in whole seconds for this type and the port wants milliseconds: 3 becomes 3000.
  FSerial->DeadlockTimeoutMs = FTimeOut * 1000;
  FSerial->MaxBandwidth = FMaxBandwidth;
  FSerial->OnStatus = OnStatus;
  try {
    GravaLog("  Serial.Connect(" + FPorta + ")");
    FSerial->Connect(CaminhoSerial());
    // Needs the port already open, hence after Connect. A setting that fails here is handled below
    // like a failed opening.
    ConfiguraSerial();
    FSerial->Purge();
  } catch (const ESerialError& e) {
    // Each failure path closes the port first, so a half-configured one is not kept open while
    // FAtivo is false.
    FSerial->Close();
    // Code 2 is the one turned into a "not found" message; other serial errors go on with their
    // type and code. AcharPortasSeriais gives the same code the same meaning.
    if (e.ErrorCode == 2) Falhar("Porta " + FPorta + " não encontrada");
    throw;
  } catch (const std::exception& e) {
    FSerial->Close();
    Falhar(classeDe(e) + ": " + e.what());
  }
}

void TOrvaDevice::ConfiguraSerial() {
  GravaLog("ConfiguraSerial");
  ConfigSerial cfg;
  cfg.baud = FBaud;
  cfg.dataBits = FData;
  cfg.paridade = letraParidade(FParity);
  // One and a half stop bits travel as 15; 1 and 2 travel as themselves.
  cfg.stopBits = FStop == s1 ? 1 : (FStop == s1eMeio ? 15 : 2);
  cfg.softFlow = FSoftFlow;
  cfg.hardFlow = FHardFlow;
  cfg.levantarRTS = FHandShake == hsRTS_CTS;
  cfg.levantarDTR = FHandShake == hsDTR_DSR;
  FSerial->Configure(cfg);
}

// Lets the setters be used at any time: on a closed port they only store the value, which
// ConfiguraSerial picks up at the next activation.
void TOrvaDevice::AplicarSerialSeAberta() {
  if (FAtivo && FDeviceType == dtSerial && FSerial->Open()) ConfiguraSerial();
}

void TOrvaDevice::AtivarTCP() {
  GravaLog("  Socket.Connect(" + FHost + ", " + FPortaTCP + ")");
  FSocket->ConnectionTimeoutMs = FTimeOut * 1000;
  FSocket->MaxBandwidth = FMaxBandwidth;
  FSocket->Connect(FHost, FPortaTCP);
  // Drops whatever is already waiting on the new connection, so it is not taken as the answer to
  // the first query.
  descartarEntrada(FSocket->Fd());
}

void TOrvaDevice::AtivarArquivo() {
  const std::string nome = GetPrinterFileName();
  GravaLog("  NomeArq: " + nome);
  try {
    // The file is removed only at the first activation after the port is set, so later activations
    // add to what was printed. Devices and the parallel type are left out of this.
    if (FDeviceType == dtFile && !FArquivoEsvaziado && !ehDispositivo(nome) && std::filesystem::exists(nome)) {
      GravaLog("  DeleteFile(" + nome + ")");
      std::filesystem::remove(nome);
    }
  } catch (const std::filesystem::filesystem_error& e) {
    Falhar(e.code().message());
  }
  // Proves the port can be written; appending never truncates what is there.
  const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | (ehDispositivo(nome) ? 0 : O_CREAT);
  FdArquivo fd(::open(nome.c_str(), flags, 0644));
  if (fd.get() < 0) {
    if (FDeviceType == dtParallel) Falhar("Porta " + FPorta + " não acessível");
    Falhar(nome + ": " + std::strerror(errno));
  }
  // Set only once the open has worked; after a failure the next activation starts from an empty
  // file again.
  FArquivoEsvaziado = true;
}

void TOrvaDevice::TryCloseSocket() {
  if (FSerial->Open()) {
    GravaLog("TryCloseSocket - Serial");
    FSerial->Close();
  }
  if (FSocket->Open()) {
    GravaLog("TryCloseSocket - TCP");
    FSocket->Close();
  }
}

// Closes whatever is open instead of going by the type, because setDeviceType does not look at
// FAtivo and the type may have changed since the opening. Files and queues hold nothing open
// between sends, so they need no step here.
void TOrvaDevice::Desativar() {
  Registrando([&] {
    if (!FAtivo) return;
    GravaLog("Desativar");
    if (FDeviceType == dtHook && HookDesativar) HookDesativar(FPorta);
    if (FSerial->Open()) FSerial->Close();
    if (FSocket->Open()) FSocket->Close();
    FAtivo = false;
  });
}

// ---- sending ----

void TOrvaDevice::EnviaString(const std::string& AString) {
  // Does not look at FAtivo. The file and raw routes open what they need on each call; the serial
  // and TCP ones depend on the channel that Ativar opened.
  Registrando([&] {
    GravaLog("EnviaString(" + AString + ")", true);
    switch (FDeviceType) {
      case dtSerial: EnviaStringSerial(AString); break;
      case dtTCP: EnviaStringTCP(AString); break;
      case dtRawPrinter: EnviaStringRaw(AString); break;
      case dtHook: EnviaStringHook(AString); break;
      case dtFile:
      case dtParallel: EnviaStringArquivo(AString); break;
    }
  });
}

void TOrvaDevice::ConfirmarRecebimento() {
  Registrando([&] {
    // Only TCP has a confirmation to wait for; for the other types the call returns at once
    // without an error.
    if (FDeviceType != dtTCP || !FSocket->Open()) return;
    GravaLog("ConfirmarRecebimento");
    const int espera = TimeOutMilissegundos();
    const std::string impressora = "A impressora em " + FHost + ":" + FPortaTCP;
    // Never shows less than one second: a wait of 500 ms reads "1 s", and 2500 ms reads "2 s".
    const std::string segundos = std::to_string(std::max(1, espera / 1000)) + " s";
    TRecebimento recebimento;
    try {
      recebimento = FSocket->EncerrarEnvioConfirmado(espera);
    } catch (const ESocketError& e) {
      throw ESocketError(
          impressora + " interrompeu a conexão antes de confirmar o texto inteiro (não impresso inteiro): " + e.what());
    }
    // Confirmado is the only result that returns normally. Retido has an exception type of its own
    // because the whole text did arrive and may still be printed, so sending it again could print
    // it twice; the other results mean that it was not all printed.
    switch (recebimento) {
      case TRecebimento::Confirmado: return;
      case TRecebimento::Parcial:
        Falhar(impressora + " fechou a conexão depois de ler só parte do texto (não impresso inteiro)");
      case TRecebimento::Retido:
        GravaLog("  Recebido inteiro, sem conclusão");
        throw EOrvaImpressoraRetida(impressora + " recebeu o texto inteiro, mas não confirmou o recebimento em " +
                                    segundos + ": ele pode sair quando a impressora for normalizada");
      case TRecebimento::NaoLido:
        Falhar(impressora + " não confirmou o recebimento em " + segundos + " (não está lendo os dados)");
    }
  });
}

void TOrvaDevice::EnviaByte(unsigned char b) { EnviaString(std::string(1, static_cast<char>(b))); }

void TOrvaDevice::EnviaStringSerial(const std::string& s) {
  GravaLog("EnviaStringSerial(" + s + ")", true);
  size_t pos = 0;
  int falhas = 0;
  // Gives up after ten writes in a row that take nothing; any progress resets the count, so a slow
  // printer is not cut off. With SendBytesCount at 64, 150 bytes go as 64, 64 and 22; at 0 they go
  // as one block.
  while (pos < s.size() && falhas < 10) {
    const size_t n =
        SendBytesCount > 0 ? std::min<size_t>(static_cast<size_t>(SendBytesCount), s.size() - pos) : s.size() - pos;
    GravaLog("  BytesToSend:" + std::to_string(n));
    const size_t escritos = FSerial->Write(std::string_view(s).substr(pos, n));
    if (escritos == 0) {
      ++falhas;
      GravaLog("  FailCount:" + std::to_string(falhas));
    } else {
      falhas = 0;
      // Moves on by what was accepted, not by what was asked, so the rest of a partial write goes
      // out in the next turn.
      pos += escritos;
    }
    // The pause also follows a write that took nothing, giving the printer time before the next
    // try.
    if (SendBytesInterval > 0) {
      GravaLog("  Sleep(" + std::to_string(SendBytesInterval) + ")");
      Tempo.Sleep(SendBytesInterval);
    }
  }
  if (falhas >= 10) Falhar("Erro ao enviar dados para a porta: " + FPorta);
}

void TOrvaDevice::EnviaStringTCP(const std::string& s) {
  GravaLog("EnviaStringTCP(" + s + ")", true);
  size_t pos = 0;
  while (pos < s.size()) {
    const size_t n =
        SendBytesCount > 0 ? std::min<size_t>(static_cast<size_t>(SendBytesCount), s.size() - pos) : s.size() - pos;
    GravaLog("  BytesToSend:" + std::to_string(n));
    try {
      FSocket->SendAll(std::string_view(s).substr(pos, n));
    } catch (const ESocketError& e) {
      // A printer that resets part way dropped what it had not printed.
      throw ESocketError("A impressora em " + FHost + ":" + FPortaTCP +
                         " interrompeu o envio (não impresso inteiro): " + e.what());
    }
    // A block counts as sent once SendAll returns, since its failure comes as an exception.
    pos += n;
    if (SendBytesInterval > 0) {
      GravaLog("  Sleep(" + std::to_string(SendBytesInterval) + ")");
      Tempo.Sleep(SendBytesInterval);
    }
  }
}

void TOrvaDevice::EnviaStringRaw(const std::string& s) {
  GravaLog("EnviaStringRaw(" + s + ")", true);
  // Finds the queue if something is sent without activation or after the port changed. The name is
  // then kept for later sends.
  if (FImpressoraRaw.empty()) FImpressoraRaw = AcharImpressoraRaw();
  try {
    // The whole text goes as one job on each call; the block size and pause settings play no part
    // here.
    FSpooler->EnviarTrabalhoRaw(FImpressoraRaw, NomeDocumento(), s);
  } catch (const ESpoolerImpressoraNaoEncontrada&) {
    // As in AcharImpressoraRaw, a service that is out of reach gives its own reason before the
    // queue is reported as missing.
    FSpooler->ConferirServico();
    Falhar("Impressora não encontrada [" + FImpressoraRaw + "]");
  }
}

void TOrvaDevice::EnviaStringHook(const std::string& s) {
  GravaLog("EnviaStringHook(" + s + ")", true);
  if (HookEnviaString) HookEnviaString(s);
}

void TOrvaDevice::EnviaStringArquivo(const std::string& s) {
  GravaLog("EnviaStringArquivo(" + s + ")", true);
  const std::string nome = GetPrinterFileName();
  // A device or an existing file of type dtFile is appended to, and a missing file is created. A
  // parallel port whose name leads to a regular file is truncated on each call, so it holds only
  // the last text sent.
  int flags = O_WRONLY | O_CLOEXEC;
  if (ehDispositivo(nome))
    flags |= O_APPEND;
  else if (FDeviceType == dtFile && std::filesystem::exists(nome))
    flags |= O_APPEND;
  else
    flags |= O_CREAT | O_TRUNC;
  FdArquivo fd(::open(nome.c_str(), flags, 0644));
  if (fd.get() < 0) {
    if (FDeviceType == dtParallel) Falhar("Porta " + FPorta + " não acessível");
    Falhar(nome + ": " + std::strerror(errno));
  }
  size_t pos = 0;
  while (pos < s.size()) {
    const size_t n =
        SendBytesCount > 0 ? std::min<size_t>(static_cast<size_t>(SendBytesCount), s.size() - pos) : s.size() - pos;
    GravaLog("  BytesToSend:" + std::to_string(n));
    size_t feito = 0;
    // write may take fewer bytes than asked, so the rest of the block is offered again before the
    // next one starts.
    while (feito < n) {
      const ssize_t r = ::write(fd.get(), s.data() + pos + feito, n - feito);
      if (r < 0) {
        // A signal cut the call short before anything was written; the same bytes are tried again.
        if (errno == EINTR) continue;
        Falhar(nome + ": " + std::strerror(errno));
      }
      feito += static_cast<size_t>(r);
    }
    pos += n;
    if (SendBytesInterval > 0) {
      GravaLog("  Sleep(" + std::to_string(SendBytesInterval) + ")");
      Tempo.Sleep(SendBytesInterval);
    }
  }
}

// ---- reading ----

std::string TOrvaDevice::LeString(int ATimeOut, int NumBytes, const std::string& Terminador) {
  return Registrando([&] {
    GravaLog("LeString(" + std::to_string(ATimeOut) + ", " + std::to_string(NumBytes) + ", " + Terminador + ")", true);
    std::string lido;
    // File, parallel and raw ports have no way back, so they give an empty string without waiting.
    if (FDeviceType == dtSerial || FDeviceType == dtTCP) {
      const bool serial = FDeviceType == dtSerial;
      const int fd = serial ? FSerial->Fd() : FSocket->Fd();
      if (fd < 0) {
        if (serial) throw ESerialError(EBADF, "Porta serial fechada");
        throw ESocketError("Socket fechado");
      }
      // A byte count takes precedence over the terminator: with both given, the terminator is
      // ignored. With neither, one packet is read.
      if (NumBytes >= 1)
        lido = lerExato(fd, static_cast<size_t>(NumBytes), ATimeOut, Tempo, serial);
      else if (!Terminador.empty())
        lido = lerAteTerminador(fd, Terminador, ATimeOut, Tempo, serial);
      else
        lido = lerPacote(fd, ATimeOut, Tempo, serial);
    } else if (FDeviceType == dtHook) {
      lido = LeStringHook(ATimeOut, NumBytes, Terminador);
    }
    GravaLog("  " + lido, true);
    return lido;
  });
}

std::string TOrvaDevice::LeStringHook(int ATimeOut, int NumBytes, const std::string& Terminador) {
  if (!HookLeString) return {};
  // A NumBytes of 0 counts as 1, so the first piece that is not empty ends the reading.
  const size_t desejados = static_cast<size_t>(std::max(1, NumBytes));
  const int64_t limite = Tempo.AgoraMs() + ATimeOut;
  std::string lido;
  for (;;) {
    // Asks only for what is still lacking. The inner min keeps the unsigned subtraction from
    // wrapping when more has arrived than was wanted.
    const std::string parte = HookLeString(static_cast<int>(desejados - std::min(desejados, lido.size())), ATimeOut);
    // The terminator is looked for at the end of each piece alone, so the hook has to deliver it
    // whole. It is taken off the result.
    if (!Terminador.empty() && endsWith(parte, Terminador)) {
      lido += parte.substr(0, parte.size() - Terminador.size());
      break;
    }
    lido += parte;
    if (lido.size() >= desejados || Tempo.AgoraMs() >= limite) break;
    // Keeps the loop from spinning when the hook returns at once with nothing.
    if (parte.empty()) Tempo.Sleep(10);
  }
  return lido;
}

// Gives 0 when nothing arrived, the same as for a zero byte; a caller that must tell them apart
// should use LeString.
unsigned char TOrvaDevice::LeByte(int ATimeOut) {
  const std::string s = LeString(ATimeOut, 1);
  return s.empty() ? 0 : static_cast<unsigned char>(s[0]);
}

// Differs from LimparEntrada only on a serial port, where this one calls Purge instead of
// PurgeInput. On TCP both discard just the received data.
void TOrvaDevice::Limpar() {
  GravaLog("Limpar");
  if (FDeviceType == dtSerial)
    FSerial->Purge();
  else if (FDeviceType == dtTCP)
    descartarEntrada(FSocket->Fd());
}

void TOrvaDevice::LimparEntrada() {
  GravaLog("LimparEntrada");
  if (FDeviceType == dtSerial)
    FSerial->PurgeInput();
  else if (FDeviceType == dtTCP)
    descartarEntrada(FSocket->Fd());
}

int TOrvaDevice::BytesParaLer() {
  int n = 0;
  if (FDeviceType == dtSerial)
    n = bytesDisponiveis(FSerial->Fd());
  else if (FDeviceType == dtTCP)
    n = bytesDisponiveis(FSocket->Fd());
  GravaLog("BytesParaLer: " + std::to_string(n));
  return n;
}

bool TOrvaDevice::EmLinha(int lTimeOut) {
  // Only a serial port has lines to ask; the other types count as on line, and so does an open
  // serial port without a hardware handshake.
  if (FDeviceType != dtSerial) return true;
  if (!FSerial->Open()) return false;
  if (FHandShake != hsRTS_CTS && FHandShake != hsDTR_DSR) return true;
  // The limit is in seconds, at least 1. The line is read before the clock, so a printer that is
  // ready returns at once and a last reading is still made after the final pause.
  const int64_t limite = Tempo.AgoraMs() + static_cast<int64_t>(std::max(1, lTimeOut)) * 1000;
  for (;;) {
    const bool pronto = FHandShake == hsRTS_CTS ? FSerial->CTS() : FSerial->DSR();
    if (pronto) return true;
    if (Tempo.AgoraMs() >= limite) return false;
    Tempo.Sleep(10);
    if (ProcessMessages && OnProcessarMensagens) OnProcessarMensagens();
  }
}

void TOrvaDevice::ImprimePos(int Linha, int Coluna, const std::string& AString) {
  if (AString.empty() || Linha < 0 || Coluna < 0) return;
  // Paper does not go back, so a line above the current one is reached on the next page, counted
  // from 0.
  if (Linha < FPosLinha) Eject();
  std::string saida;
  if (Linha > FPosLinha) {
    saida.append(static_cast<size_t>(Linha - FPosLinha), '\n');
    FPosLinha = Linha;
  }
  if (Coluna < FPosColuna) {
    saida += '\r';
    FPosColuna = 0;
  }
  if (Coluna > FPosColuna) {
    saida.append(static_cast<size_t>(Coluna - FPosColuna), ' ');
    FPosColuna = Coluna;
  }
  saida += AString;
  FPosColuna += static_cast<int>(AString.size());
  EnviaString(saida);
}

// Only the line goes back to 0. The column is kept, as it is after a line feed in ImprimePos,
// which sends a return when it needs a smaller one.
void TOrvaDevice::Eject() {
  EnviaString("\f");
  FPosLinha = 0;
}

void TOrvaDevice::AcharPortasSeriais(std::vector<std::string>& AStringList, int UltimaPorta) {
  AStringList.clear();
  for (int i = 1; i <= UltimaPorta; ++i) {
    SerialPort porta(Tempo);
    try {
      porta.Connect("/dev/ttyS" + std::to_string(i - 1));
      AStringList.push_back("COM" + std::to_string(i));
    } catch (const ESerialError& e) {
      // Code 2 means there is no such port, so it is skipped. Any other serial error comes from a
      // port that exists but could not be opened, and it is listed all the same.
      if (e.ErrorCode != 2) AStringList.push_back("COM" + std::to_string(i));
    } catch (...) {
    }
  }
}

// ---- settings ----

std::string TOrvaDevice::DeviceToString(bool OnlyException) const {
  // Writes the text that setParamsString reads. With OnlyException only what differs from the
  // defaults is written, so 115200 baud with the rest untouched gives "BAUD=115200". The
  // comparisons repeat the values in SetDefaultValues and must change with them.
  std::string s;
  if (!OnlyException || FBaud != 9600) s += " BAUD=" + std::to_string(FBaud);
  if (!OnlyException || FData != 8) s += " DATA=" + std::to_string(FData);
  if (!OnlyException || FParity != pNone) s += std::string(" PARITY=") + letraParidade(FParity);
  if (!OnlyException || FStop != s1) s += std::string(" STOP=") + (FStop == s1 ? "1" : FStop == s1eMeio ? "1,5" : "2");
  if (!OnlyException || FHandShake != hsNenhum) s += " HANDSHAKE=" + textoHandShake(FHandShake);
  if (FHardFlow) s += " HARDFLOW";
  if (FSoftFlow) s += " SOFTFLOW";
  if (!OnlyException || FMaxBandwidth > 0) s += " MAXBANDWIDTH=" + std::to_string(FMaxBandwidth);
  if (!OnlyException || SendBytesCount > 0) s += " SENDBYTESCOUNT=" + std::to_string(SendBytesCount);
  if (!OnlyException || SendBytesInterval > 0) s += " SENDBYTESINTERVAL=" + std::to_string(SendBytesInterval);
  s = trim(s);
  GravaLog("DeviceToString: " + s);
  return s;
}

void TOrvaDevice::setParamsString(const std::string& valor) {
  Registrando([&] {
    // Serial settings that the text leaves out go back to their defaults. The bandwidth and the
    // two SENDBYTES settings are not among them and keep their value when absent.
    SetDefaultValues();
    const std::string s = asciiUpper(trim(valor));
    // Finds a key anywhere in the text and reads up to the next space. "BAUD=9600", "BAUD 9600"
    // and "BAUD =9600" all work, but a space after the "=" gives an empty value, and the setting
    // then stays as it was.
    auto valorDe = [&](std::string_view chave, std::string& saida) {
      const size_t p = s.find(chave);
      if (p == std::string::npos) return false;
      size_t i = p + chave.size();
      while (i < s.size() && s[i] == ' ') ++i;
      if (i < s.size() && s[i] == '=') ++i;
      const size_t fim = s.find(' ', i);
      saida = s.substr(i, fim == std::string::npos ? std::string::npos : fim - i);
      return true;
    };
    std::string v;
    if (valorDe("BAUD", v)) setBaud(static_cast<int>(strToIntDef(v, FBaud)));
    if (valorDe("DATA", v)) setData(static_cast<int>(strToIntDef(v, FData)));
    if (valorDe("PARITY", v) && !v.empty()) {
      // Only the first letter counts, so "EVEN" works like "E"; an unknown letter keeps the
      // default.
      switch (v[0]) {
        case 'E': FParity = pEven; break;
        case 'M': FParity = pMark; break;
        case 'N': FParity = pNone; break;
        case 'O': FParity = pOdd; break;
        case 'S': FParity = pSpace; break;
        default: break;
      }
    }
    if (valorDe("STOP", v)) {
      if (v == "1")
        FStop = s1;
      else if (v == "1,5")
        FStop = s1eMeio;
      else if (v == "2")
        FStop = s2;
    }
    if (s.find("HARDFLOW") != std::string::npos) setHardFlow(true);
    if (s.find("SOFTFLOW") != std::string::npos) setSoftFlow(true);
    // Read after the two flow words so that it has the last say: setHandShake rewrites both flags.
    if (valorDe("HANDSHAKE", v)) {
      if (v == "XON/XOFF")
        setHandShake(hsXON_XOFF);
      else if (v == "DTR/DSR")
        setHandShake(hsDTR_DSR);
      else if (v == "RTS/CTS")
        setHandShake(hsRTS_CTS);
    }
    if (valorDe("MAXBANDWIDTH", v)) setMaxBandwidth(static_cast<int>(strToIntDef(v, FMaxBandwidth)));
    if (valorDe("SENDBYTESCOUNT", v)) SendBytesCount = static_cast<int>(strToIntDef(v, SendBytesCount));
    if (valorDe("SENDBYTESINTERVAL", v)) SendBytesInterval = static_cast<int>(strToIntDef(v, SendBytesInterval));
    // Parity and stop bits were written straight to their fields, without their setters, so an
    // open port gets them here.
    AplicarSerialSeAberta();
  });
}

// Changes the fields only; an open port keeps its settings until AplicarSerialSeAberta runs. The
// position used by ImprimePos starts again from 0 as well.
void TOrvaDevice::SetDefaultValues() {
  GravaLog("SetDefaultValues");
  FSoftFlow = false;
  FHardFlow = false;
  FHandShake = hsNenhum;
  FParity = pNone;
  FData = 8;
  FBaud = 9600;
  FStop = s1;
  FPosLinha = 0;
  FPosColuna = 0;
}

void TOrvaDevice::setBaud(int valor) {
  Registrando([&] {
    GravaLog("SetBaud(" + std::to_string(valor) + ")");
    // Checked before storing, so a value out of range leaves the former speed in place. setData
    // follows the same order.
    if (valor < 50 || valor > 4000000)
      Falhar("Valor deve estar na faixa de 50 a 4000000.\nNormalmente os equipamentos Seriais utilizam: 9600");
    FBaud = valor;
    AplicarSerialSeAberta();
  });
}

void TOrvaDevice::setData(int valor) {
  Registrando([&] {
    GravaLog("SetData(" + std::to_string(valor) + ")");
    if (valor < 5 || valor > 8)
      Falhar("Valor deve estar na faixa de 5 a 8.\nNormalmente os equipamentos Seriais utilizam: 7 ou 8");
    FData = valor;
    AplicarSerialSeAberta();
  });
}

void TOrvaDevice::setParity(TOrvaSerialParity valor) {
  Registrando([&] {
    GravaLog(std::string("SetParity(") + letraParidade(valor) + ")");
    FParity = valor;
    AplicarSerialSeAberta();
  });
}

void TOrvaDevice::setStop(TOrvaSerialStop valor) {
  Registrando([&] {
    GravaLog("SetStop(" + std::to_string(static_cast<int>(valor)) + ")");
    FStop = valor;
    AplicarSerialSeAberta();
  });
}

void TOrvaDevice::setHandShake(TOrvaHandShake valor) {
  Registrando([&] {
    GravaLog("SetHandShake(" + textoHandShake(valor) + ")");
    FHandShake = valor;
    // The flags follow the handshake: RTS/CTS sets the hard one, XON/XOFF the soft one, and
    // DTR/DSR or none clears both.
    FHardFlow = valor == hsRTS_CTS;
    FSoftFlow = valor == hsXON_XOFF;
    AplicarSerialSeAberta();
  });
}

void TOrvaDevice::setHardFlow(bool valor) {
  Registrando([&] {
    GravaLog(std::string("SetHardFlow(") + (valor ? "True" : "False") + ")");
    FHardFlow = valor;
    // Turning the flag off clears the handshake only if it is the one this flag stands for, so
    // DTR/DSR survives. setSoftFlow does the same with XON/XOFF.
    if (valor)
      FHandShake = hsRTS_CTS;
    else if (FHandShake == hsRTS_CTS)
      FHandShake = hsNenhum;
    AplicarSerialSeAberta();
  });
}

void TOrvaDevice::setSoftFlow(bool valor) {
  Registrando([&] {
    GravaLog(std::string("SetSoftFlow(") + (valor ? "True" : "False") + ")");
    FSoftFlow = valor;
    if (valor)
      FHandShake = hsXON_XOFF;
    else if (FHandShake == hsXON_XOFF)
      FHandShake = hsNenhum;
    AplicarSerialSeAberta();
  });
}

void TOrvaDevice::setMaxBandwidth(int valor) {
  GravaLog("SetMaxBandwidth(" + std::to_string(valor) + ")");
  FMaxBandwidth = valor;
  // Goes to both channels at once, so a new limit does not wait for the next activation.
  FSerial->MaxBandwidth = valor;
  FSocket->MaxBandwidth = valor;
}

void TOrvaDevice::setNomeDocumento(std::string_view valor) { FNomeDocumento = trim(valor); }

void TOrvaDevice::setTimeOut(int valor) {
  GravaLog("SetTimeOut(" + std::to_string(valor) + ")");
  // TCP takes the value as given, 0 included; the other types are raised to at least 1.
  if (FDeviceType == dtTCP) {
    FTimeOut = valor;
    FSocket->ConnectionTimeoutMs = valor * 1000;
    return;
  }
  FTimeOut = std::max(1, valor);
  if (FDeviceType == dtSerial) FSerial->DeadlockTimeoutMs = FTimeOut * 1000;
}

int TOrvaDevice::TimeOutMilissegundos() const {
  if (FDeviceType == dtTCP) return FSocket->ConnectionTimeoutMs;
  if (FDeviceType == dtSerial) return FSerial->DeadlockTimeoutMs;
  return FTimeOut;
}

// The channel keeps the exact milliseconds while FTimeOut keeps whole seconds, rounded down: 2500
// is stored as 2. Types without a channel store the value as it is, and TimeOutMilissegundos gives
// the same number back.
void TOrvaDevice::setTimeOutMilissegundos(int valor) {
  if (FDeviceType == dtTCP) {
    FSocket->ConnectionTimeoutMs = valor;
    FTimeOut = std::max(0, valor / 1000);
  } else if (FDeviceType == dtSerial) {
    FSerial->DeadlockTimeoutMs = valor;
    FTimeOut = std::max(1, valor / 1000);
  } else {
    FTimeOut = valor;
  }
}

// Copies how to talk to the printer, not which one: the port name, device type, time-out and print
// position stay as they were. The bandwidth goes through its setter because the serial port and
// the socket hold copies of it.
void TOrvaDevice::Assign(const TOrvaDevice& Source) {
  FBaud = Source.FBaud;
  FData = Source.FData;
  FParity = Source.FParity;
  FStop = Source.FStop;
  setMaxBandwidth(Source.FMaxBandwidth);
  SendBytesCount = Source.SendBytesCount;
  SendBytesInterval = Source.SendBytesInterval;
  FHandShake = Source.FHandShake;
  FHardFlow = Source.FHardFlow;
  FSoftFlow = Source.FSoftFlow;
  ProcessMessages = Source.ProcessMessages;
  OnStatus = Source.OnStatus;
  HookEnviaString = Source.HookEnviaString;
  HookLeString = Source.HookLeString;
  // The fields above were written directly, so an open serial port is configured once, with the
  // complete set, instead of once per field.
  AplicarSerialSeAberta();
}

}  // namespace talvora::escpos
