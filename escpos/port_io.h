// The byte layers under the printer device on Linux: a serial line through
// termios, a TCP socket, and the reads with a time-out that both share. Their
// waits go through an injectable clock so nothing has to wait on real time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace talvora::escpos {

// Time as the device sees it: pauses, a monotonic clock and the wait for input.
struct RelogioDispositivo {
  std::function<void(int ms)> Sleep;
  std::function<int64_t()> AgoraMs;
  // True when the descriptor has bytes to read before `timeoutMs` passes.
  std::function<bool(int fd, int timeoutMs)> AguardarLeitura;

  static RelogioDispositivo Real();
};

// Errors of the serial layer; code 2 means that the port does not exist.
class ESerialError : public std::runtime_error {
 public:
  ESerialError(int code, const std::string& msg) : std::runtime_error(msg), ErrorCode(code) {}
  int ErrorCode;
};

class ESocketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Class name of an exception for the driver logs and re-raised messages.
std::string NomeDaClasse(const std::exception& e);

// Reads of an open descriptor, each within `timeoutMs`. A time-out or a closed
// peer raises the layer's error (ESerialError or ESocketError, by `serial`).
// `lerPacote` answers whatever arrives in one read.
std::string lerExato(int fd, size_t n, int timeoutMs, const RelogioDispositivo& relogio, bool serial);
std::string lerAteTerminador(int fd, std::string_view terminador, int timeoutMs, const RelogioDispositivo& relogio,
                             bool serial);
std::string lerPacote(int fd, int timeoutMs, const RelogioDispositivo& relogio, bool serial);

int bytesDisponiveis(int fd);
void descartarEntrada(int fd);

struct ConfigSerial {
  int baud = 9600;
  int dataBits = 8;
  char paridade = 'N';  // N O E M S
  int stopBits = 1;     // 1, 15 (one and a half), 2
  bool softFlow = false;
  bool hardFlow = false;
  bool levantarRTS = false;
  bool levantarDTR = false;
};

class SerialPort {
 public:
  using StatusFn = std::function<void(const std::string& evento, const std::string& valor)>;

  explicit SerialPort(const RelogioDispositivo& relogio) : relogio_(relogio) {}
  ~SerialPort() { Close(); }
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  void Connect(const std::string& path);
  void Configure(const ConfigSerial& cfg);
  // Bytes written, 0 when the line did not take any before the dead-lock time-out.
  size_t Write(std::string_view data);
  void Purge();
  // Drops what came in only: bytes still leaving (a ticket) go on.
  void PurgeInput();
  void Close();
  bool Open() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  bool CTS() const;
  bool DSR() const;

  int DeadlockTimeoutMs = 3000;
  int MaxBandwidth = 0;
  StatusFn OnStatus;

 private:
  const RelogioDispositivo& relogio_;
  int fd_ = -1;
  std::string path_;
};

// What a network printer did with a send once the sender shut its side:
// read it all and closed its own side (Confirmado); closed its side while
// bytes of the send were still unacknowledged, or before the send ended
// (Parcial: it took part of it);
// did not close within the wait although every byte was acknowledged
// (Retido: it holds the whole send, which may still come out); did not close
// and left bytes unacknowledged (NaoLido).
enum class TRecebimento { Confirmado, Parcial, Retido, NaoLido };

class TcpSocket {
 public:
  explicit TcpSocket(const RelogioDispositivo& relogio) : relogio_(relogio) {}
  ~TcpSocket() { Close(); }
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  void Connect(const std::string& host, const std::string& port);
  void SendAll(std::string_view data);
  // Shuts the sending side and waits until the peer, having read everything
  // before that end, closes its own side; what it sends meanwhile is dropped.
  // The bytes the peer acknowledged tell a whole read from a partial one and
  // a printer holding the send from one that read nothing; a reset raises.
  TRecebimento EncerrarEnvioConfirmado(int timeoutMs);
  // Bytes sent on this connection that the peer has not acknowledged yet;
  // nullopt when the system cannot tell, which never reads as "all taken".
  std::optional<size_t> NaoConfirmados() const;
  // The peer closed its side (its end of stream arrived) while this side still sends.
  bool ParFechouOEnvio() const;
  void Close();
  bool Open() const { return fd_ >= 0; }
  int Fd() const { return fd_; }

  int ConnectionTimeoutMs = 3000;
  int MaxBandwidth = 0;

 private:
  const RelogioDispositivo& relogio_;
  int fd_ = -1;
};

}  // namespace talvora::escpos
