// TOrvaDevice: the byte pipe between the POS printer and a printer. The port
// name decides the kind of port: serial (COMn, /dev/tty*, /dev/pts/*), parallel (LPTn,
// /dev/lp*, /dev/usb/lp*) written as a file, "TCP:host[:port]", a spooler queue
// ("RAW:name", "*" or a queue's name), a plain file, or hooks of the owner.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "escpos/port_io.h"
#include "escpos/raw_spooler.h"

namespace talvora::escpos {

enum class TOrvaDeviceType { dtFile, dtSerial, dtParallel, dtTCP, dtRawPrinter, dtHook };
using enum TOrvaDeviceType;
enum class TOrvaSerialParity { pNone, pOdd, pEven, pMark, pSpace };
using enum TOrvaSerialParity;
enum class TOrvaSerialStop { s1, s1eMeio, s2 };
using enum TOrvaSerialStop;
enum class TOrvaHandShake { hsNenhum, hsXON_XOFF, hsRTS_CTS, hsDTR_DSR };
using enum TOrvaHandShake;

const char* NomeTipoDispositivo(TOrvaDeviceType t);

// Errors the device raises with its own messages.
class EOrvaDeviceException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A network printer acknowledged every byte of a send and then did not
// finish it (its paper, its cover, or it closed past the wait): what it
// holds may still come out once it is put right, so sending it again may
// print it twice.
class EOrvaImpressoraRetida : public EOrvaDeviceException {
 public:
  using EOrvaDeviceException::EOrvaDeviceException;
};

class TOrvaDevice {
 public:
  using HookAtivarFn = std::function<void(const std::string& porta, const std::string& params)>;
  using HookDesativarFn = std::function<void(const std::string& porta)>;
  using HookEnviaStringFn = std::function<void(const std::string& dados)>;
  using HookLeStringFn = std::function<std::string(int numBytes, int timeOut)>;

  // Without a spooler the system's (CUPS) is used.
  explicit TOrvaDevice(std::shared_ptr<IRawSpooler> spooler = nullptr);
  ~TOrvaDevice();
  TOrvaDevice(const TOrvaDevice&) = delete;
  TOrvaDevice& operator=(const TOrvaDevice&) = delete;

  const std::string& Porta() const { return FPorta; }
  void setPorta(const std::string& valor);
  TOrvaDeviceType DeviceType() const { return FDeviceType; }
  void setDeviceType(TOrvaDeviceType valor);
  bool Ativo() const { return FAtivo; }
  void setAtivo(bool valor) { valor ? Ativar() : Desativar(); }

  int TimeOut() const { return FTimeOut; }
  void setTimeOut(int valor);
  int TimeOutMilissegundos() const;
  void setTimeOutMilissegundos(int valor);

  int Baud() const { return FBaud; }
  void setBaud(int valor);
  int Data() const { return FData; }
  void setData(int valor);
  TOrvaSerialParity Parity() const { return FParity; }
  void setParity(TOrvaSerialParity valor);
  TOrvaSerialStop Stop() const { return FStop; }
  void setStop(TOrvaSerialStop valor);
  TOrvaHandShake HandShake() const { return FHandShake; }
  void setHandShake(TOrvaHandShake valor);
  bool HardFlow() const { return FHardFlow; }
  void setHardFlow(bool valor);
  bool SoftFlow() const { return FSoftFlow; }
  void setSoftFlow(bool valor);
  int MaxBandwidth() const { return FMaxBandwidth; }
  void setMaxBandwidth(int valor);
  int SendBytesCount = 0;
  int SendBytesInterval = 0;
  std::string NomeDocumento() const { return FNomeDocumento.empty() ? "TOrvaDevice" : FNomeDocumento; }
  void setNomeDocumento(std::string_view valor);
  bool ProcessMessages = true;
  std::string ArqLOG;
  std::string ParamsString() const { return DeviceToString(true); }
  void setParamsString(const std::string& valor);

  HookAtivarFn HookAtivar;
  HookDesativarFn HookDesativar;
  HookEnviaStringFn HookEnviaString;
  HookLeStringFn HookLeString;
  SerialPort::StatusFn OnStatus;
  // Runs pending window messages while EmLinha waits (with ProcessMessages).
  std::function<void()> OnProcessarMensagens;
  // Pauses, the clock and the wait for answers; tests replace them.
  RelogioDispositivo Tempo = RelogioDispositivo::Real();

  TOrvaDeviceType DeduzirTipoPorta(const std::string& porta);
  void Ativar();
  void Desativar();
  void EnviaString(const std::string& AString);
  void EnviaByte(unsigned char b);
  // A network printer has taken what was sent only once it read it all: the
  // sending side is shut and the printer must close its own within the
  // time-out, every byte acknowledged before it closed (one that closes
  // after part of it did not take the send). One that acknowledged every
  // byte and did not close raises EOrvaImpressoraRetida. Any other kind of
  // port has nothing to confirm. The connection is done with afterwards; the
  // caller closes the device.
  void ConfirmarRecebimento();
  std::string LeString(int ATimeOut = 500, int NumBytes = 0, const std::string& Terminador = "");
  unsigned char LeByte(int ATimeOut = 500);
  void Limpar();
  // Discards pending input alone: what is still leaving for the printer
  // (the ticket before a status request) is not dropped.
  void LimparEntrada();
  int BytesParaLer();
  bool EmLinha(int lTimeOut = 1);
  void ImprimePos(int Linha, int Coluna, const std::string& AString);
  void Eject();
  void AcharPortasSeriais(std::vector<std::string>& AStringList, int UltimaPorta = 64);
  std::string DeviceToString(bool OnlyException) const;
  void SetDefaultValues();
  void Assign(const TOrvaDevice& Source);

  bool IsSerialPort() const { return FDeviceType == dtSerial; }
  bool IsParallelPort() const { return FDeviceType == dtParallel; }
  bool IsTCPPort() const { return FDeviceType == dtTCP; }
  bool IsRawPort() const { return FDeviceType == dtRawPrinter; }
  bool IsTXTFilePort() const { return FDeviceType == dtFile; }
  bool IsDLLPort() const { return FDeviceType == dtHook; }

  void GravaLog(const std::string& AString, bool Traduz = false) const;

 private:
  template <typename F>
  auto Registrando(F&& f) -> decltype(f());
  [[noreturn]] void Falhar(const std::string& mensagem);

  void AtivarSerial();
  void AtivarTCP();
  void AtivarArquivo();
  void ConfiguraSerial();
  void TryCloseSocket();
  void EnviaStringSerial(const std::string& s);
  void EnviaStringTCP(const std::string& s);
  void EnviaStringRaw(const std::string& s);
  void EnviaStringArquivo(const std::string& s);
  void EnviaStringHook(const std::string& s);
  void AplicarSerialSeAberta();
  std::string LeStringHook(int ATimeOut, int NumBytes, const std::string& Terminador);
  std::string GetPrinterFileName() const;
  std::string CaminhoSerial() const;
  std::string AcharImpressoraRaw();

  std::shared_ptr<IRawSpooler> FSpooler;
  std::string FPorta;
  TOrvaDeviceType FDeviceType = dtFile;
  bool FAtivo = false;
  int FTimeOut = 3;
  int FBaud = 9600;
  int FData = 8;
  TOrvaSerialParity FParity = pNone;
  TOrvaSerialStop FStop = s1;
  TOrvaHandShake FHandShake = hsNenhum;
  bool FHardFlow = false;
  bool FSoftFlow = false;
  int FMaxBandwidth = 0;
  std::string FNomeDocumento;
  std::string FHost;
  std::string FPortaTCP;
  std::string FImpressoraRaw;
  // A file port is emptied at its first opening for a port name; later
  // openings (the printer opens the port for every send with ControlePorta)
  // only append, so a ticket printed in pieces keeps all of them.
  bool FArquivoEsvaziado = false;
  int FPosLinha = 0;
  int FPosColuna = 0;
  int FProfundidade = 0;
  std::unique_ptr<SerialPort> FSerial;
  std::unique_ptr<TcpSocket> FSocket;
};

}  // namespace talvora::escpos
