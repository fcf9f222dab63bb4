/*
 * Opens serial ports and TCP connections as non-blocking POSIX descriptors and moves bytes through
 * them, using poll to limit the waits for data or for room to write. The read helpers work on
 * either kind: they wait through the replaceable clock, read what has arrived and raise the serial
 * or the socket error according to a flag. A serial port is connected first and configured next,
 * and its writes may be partial. A socket sends the whole buffer or raises, and can afterwards
 * shut its sending side to learn from the peer's acknowledgements and close whether the data was
 * taken.
 */
#include "escpos/port_io.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

namespace talvora::escpos {

namespace {

// A negative time-out is treated as zero, since poll would take it as "wait for ever". True also
// covers a hang-up or an error on the descriptor: it means the next call will not block, not that
// data is there.
bool aguardar(int fd, short eventos, int timeoutMs) {
  pollfd p{fd, eventos, 0};
  for (;;) {
    const int r = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

[[noreturn]] void falhar(bool serial, const std::string& msg, int code = 0) {
  if (serial) throw ESerialError(code, msg);
  throw ESocketError(msg);
}

std::string textoErrno(int e) { return std::strerror(e); }

// Reads what is there (at most `max` bytes) after the wait said it is readable.
// An end of stream is an error: the printer went away mid-answer.
std::string lerDisponivel(int fd, size_t max, bool serial) {
  std::string buf(max, '\0');
  ssize_t r;
  do r = ::read(fd, buf.data(), max);
  while (r < 0 && errno == EINTR);
  if (r < 0) {
    // Nothing there after all is not an error: the empty string adds nothing, and the loops in
    // lerExato and lerAteTerminador wait again until their limit.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {};
    falhar(serial, "Erro de leitura: " + textoErrno(errno));
  }
  if (r == 0) falhar(serial, "Conexão encerrada pelo equipamento");
  buf.resize(static_cast<size_t>(r));
  return buf;
}

// Once the limit has passed this gives 0, so the next wait still looks once without blocking.
int restante(const RelogioDispositivo& relogio, int64_t limite) {
  const int64_t r = limite - relogio.AgoraMs();
  return r < 0 ? 0 : static_cast<int>(r);
}

[[noreturn]] void tempoEsgotado(bool serial) { falhar(serial, "Tempo de espera esgotado na leitura"); }

// Pauses for as long as the bytes should take at the given rate: 500 bytes at 1000 per second
// sleep 500 ms. The 64-bit product keeps large sends from overflowing, and a rate of 0 means no
// limit.
void limitarBanda(const RelogioDispositivo& relogio, int maxBandwidth, size_t enviados) {
  if (maxBandwidth > 0 && enviados > 0)
    relogio.Sleep(static_cast<int>(static_cast<int64_t>(enviados) * 1000 / maxBandwidth));
}

struct Velocidade {
  int baud;
  speed_t codigo;
};
constexpr Velocidade kVelocidades[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

}  // namespace

RelogioDispositivo RelogioDispositivo::Real() {
  RelogioDispositivo r;
  r.Sleep = [](int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  };
  // The steady clock does not move when the system time is set, so running time-outs are neither
  // cut short nor stretched.
  r.AgoraMs = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  r.AguardarLeitura = [](int fd, int timeoutMs) { return aguardar(fd, POLLIN, timeoutMs); };
  return r;
}

std::string NomeDaClasse(const std::exception& e) {
  if (dynamic_cast<const ESerialError*>(&e)) return "ESerialError";
  if (dynamic_cast<const ESocketError*>(&e)) return "ESocketError";
  return "Exception";
}

// One limit covers the whole answer, not each read. Only the missing bytes are asked for: if 3 of
// 4 arrive, the next read takes 1 and leaves what follows on the line. On a time-out the part
// already read is lost with the exception.
std::string lerExato(int fd, size_t n, int timeoutMs, const RelogioDispositivo& relogio, bool serial) {
  const int64_t limite = relogio.AgoraMs() + timeoutMs;
  std::string out;
  while (out.size() < n) {
    if (!relogio.AguardarLeitura(fd, restante(relogio, limite))) tempoEsgotado(serial);
    out += lerDisponivel(fd, n - out.size(), serial);
  }
  return out;
}

std::string lerAteTerminador(int fd, std::string_view terminador, int timeoutMs, const RelogioDispositivo& relogio,
                             bool serial) {
  // As in lerExato, the limit is for the whole text. The size test in the loop comes first because
  // the start of the substr would wrap below zero. An empty terminator matches at once and returns
  // an empty string without reading.
  const int64_t limite = relogio.AgoraMs() + timeoutMs;
  std::string out;
  // One byte at a time, so nothing after the terminator is taken from the line.
  while (out.size() < terminador.size() || std::string_view(out).substr(out.size() - terminador.size()) != terminador) {
    if (!relogio.AguardarLeitura(fd, restante(relogio, limite))) tempoEsgotado(serial);
    out += lerDisponivel(fd, 1, serial);
  }
  out.resize(out.size() - terminador.size());
  return out;
}

// Returns whatever a single read delivers, up to 4096 bytes; a longer or slower answer may come in
// several pieces.
std::string lerPacote(int fd, int timeoutMs, const RelogioDispositivo& relogio, bool serial) {
  if (!relogio.AguardarLeitura(fd, timeoutMs)) tempoEsgotado(serial);
  return lerDisponivel(fd, 4096, serial);
}

int bytesDisponiveis(int fd) {
  int n = 0;
  if (fd < 0 || ::ioctl(fd, FIONREAD, &n) != 0) return 0;
  return n;
}

void descartarEntrada(int fd) {
  char buf[512];
  while (fd >= 0 && aguardar(fd, POLLIN, 0)) {
    const ssize_t r = ::read(fd, buf, sizeof buf);
    // End of stream and errors also leave the descriptor readable, so without this break the loop
    // would never end. Neither is raised here.
    if (r <= 0) break;
  }
}

// ---- serial ----

void SerialPort::Connect(const std::string& path) {
  // Comes before path_ changes, so that the "Close" status still names the old port.
  Close();
  path_ = path;
  // O_NOCTTY keeps the line from becoming the process's controlling terminal, and O_NONBLOCK keeps
  // open from waiting for a carrier.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    // Three system errors share code 2, so a caller can recognise a missing port by one value.
    if (e == ENOENT || e == ENXIO || e == ENODEV) throw ESerialError(2, "Porta não encontrada: " + path);
    throw ESerialError(e, "Erro ao abrir a porta " + path + ": " + textoErrno(e));
  }
  // A path that opens but is no terminal is refused before fd_ is set, which leaves the object
  // closed.
  if (!::isatty(fd)) {
    ::close(fd);
    throw ESerialError(ENOTTY, "A porta " + path + " não é uma porta serial");
  }
  fd_ = fd;
  if (OnStatus) OnStatus("Connect", path);
}

void SerialPort::Configure(const ConfigSerial& cfg) {
  speed_t velocidade = 0;
  bool achou = false;
  for (const auto& v : kVelocidades)
    if (v.baud == cfg.baud) velocidade = v.codigo, achou = true;
  // The rate is checked before the line is touched, so an unsupported one leaves the port's
  // settings as they were.
  if (!achou) throw ESerialError(EINVAL, "Velocidade " + std::to_string(cfg.baud) + " não suportada pela porta serial");

  termios t{};
  if (::tcgetattr(fd_, &t) != 0)
    throw ESerialError(errno, "Erro ao configurar a porta " + path_ + ": " + textoErrno(errno));
  ::cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  // The structure starts from the line's current settings, so every bit chosen below is cleared
  // first; otherwise parity or flow control from an earlier use would remain.
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  switch (cfg.dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
  }
  switch (cfg.paridade) {
    case 'O': t.c_cflag |= PARENB | PARODD; break;
    case 'E': t.c_cflag |= PARENB; break;
    // CMSPAR turns parity into a fixed bit: with PARODD it is mark, without it space.
    case 'M': t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 'S': t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  // termios has no one-and-a-half stop bits; two is the nearest a line can send.
  if (cfg.stopBits != 1) t.c_cflag |= CSTOPB;
  if (cfg.hardFlow) t.c_cflag |= CRTSCTS;
  if (cfg.softFlow) t.c_iflag |= IXON | IXOFF;
  // Reads return at once with what is there; the waiting is done by the poll that precedes them.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, velocidade);
  ::cfsetospeed(&t, velocidade);
  if (::tcsetattr(fd_, TCSANOW, &t) != 0)
    throw ESerialError(errno, "Erro ao configurar a porta " + path_ + ": " + textoErrno(errno));
  // Modem lines do not exist on every line (pseudo-terminals, some adapters).
  int linha = TIOCM_RTS;
  // This only raises the line; false leaves it as it is and does not lower it.
  if (cfg.levantarRTS) ::ioctl(fd_, TIOCMBIS, &linha);
  linha = TIOCM_DTR;
  if (cfg.levantarDTR) ::ioctl(fd_, TIOCMBIS, &linha);
}

// May write less than it was given, and returns 0 when the line accepts nothing within
// DeadlockTimeoutMs. The caller has to send the rest from the returned count on.
size_t SerialPort::Write(std::string_view data) {
  if (fd_ < 0) throw ESerialError(EBADF, "Porta serial fechada");
  if (data.empty()) return 0;
  if (!aguardar(fd_, POLLOUT, DeadlockTimeoutMs)) return 0;
  ssize_t r;
  do r = ::write(fd_, data.data(), data.size());
  while (r < 0 && errno == EINTR);
  if (r < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    throw ESerialError(errno, "Erro ao escrever na porta " + path_ + ": " + textoErrno(errno));
  }
  if (OnStatus) OnStatus("Write", std::to_string(r));
  limitarBanda(relogio_, MaxBandwidth, static_cast<size_t>(r));
  return static_cast<size_t>(r);
}

void SerialPort::Purge() {
  if (fd_ < 0) return;
  ::tcflush(fd_, TCIOFLUSH);
}

// Unlike Purge, this keeps the output that is still waiting to leave.
void SerialPort::PurgeInput() {
  if (fd_ < 0) return;
  ::tcflush(fd_, TCIFLUSH);
}

void SerialPort::Close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  if (OnStatus) OnStatus("Close", path_);
}

// A closed port, or a line without modem signals, reads as false.
bool SerialPort::CTS() const {
  int s = 0;
  return fd_ >= 0 && ::ioctl(fd_, TIOCMGET, &s) == 0 && (s & TIOCM_CTS);
}

bool SerialPort::DSR() const {
  int s = 0;
  return fd_ >= 0 && ::ioctl(fd_, TIOCMGET, &s) == 0 && (s & TIOCM_DSR);
}

// ---- TCP ----

void TcpSocket::Connect(const std::string& host, const std::string& port) {
  Close();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* lista = nullptr;
  const int g = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &lista);
  if (g != 0) throw ESocketError("Endereço inválido " + host + ":" + port + ": " + ::gai_strerror(g));
  std::string erro = "Não foi possível conectar a " + host + ":" + port;
  // Tries the resolved addresses in order and keeps the first that connects. The reasons for
  // failure gather in one message, and the connection time-out applies to each address separately.
  for (addrinfo* a = lista; a; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
    // A non-blocking connect normally ends here. Becoming writable only says the attempt is over;
    // SO_ERROR tells whether it succeeded. On a time-out r keeps its failure value and the
    // descriptor is closed below.
    if (r != 0 && errno == EINPROGRESS) {
      if (aguardar(fd, POLLOUT, ConnectionTimeoutMs)) {
        int so = 0;
        socklen_t len = sizeof so;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so, &len);
        r = so == 0 ? 0 : -1;
        if (so) erro += ": " + textoErrno(so);
      } else {
        erro += ": tempo de conexão esgotado";
      }
    } else if (r != 0) {
      erro += ": " + textoErrno(errno);
    }
    if (r == 0) {
      // Small commands, such as a status request, leave at once instead of waiting to be joined
      // with later data.
      int um = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
      fd_ = fd;
      break;
    }
    ::close(fd);
  }
  ::freeaddrinfo(lista);
  if (fd_ < 0) throw ESocketError(erro);
}

void TcpSocket::SendAll(std::string_view data) {
  if (fd_ < 0) throw ESocketError("Socket fechado");
  size_t enviado = 0;
  while (enviado < data.size()) {
    if (!aguardar(fd_, POLLOUT, ConnectionTimeoutMs)) throw ESocketError("Tempo de espera esgotado no envio");
    // MSG_NOSIGNAL turns a send to a closed connection into an error; without it SIGPIPE could end
    // the process. The time-out above restarts for each piece, so a slow but steady peer may take
    // longer in total.
    const ssize_t r = ::send(fd_, data.data() + enviado, data.size() - enviado, MSG_NOSIGNAL);
    if (r < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      throw ESocketError("Erro ao enviar: " + textoErrno(errno));
    }
    enviado += static_cast<size_t>(r);
  }
  limitarBanda(relogio_, MaxBandwidth, data.size());
}

// Counts the bytes sent that the peer has not acknowledged yet. No value means the count could not
// be read, which the caller must keep apart from zero.
std::optional<size_t> TcpSocket::NaoConfirmados() const {
  int n = 0;
  if (fd_ < 0 || ::ioctl(fd_, TIOCOUTQ, &n) != 0 || n < 0) return std::nullopt;
  return static_cast<size_t>(n);
}

// In this state the peer has ended its side and ours is still open. Our own shutdown moves the
// connection out of it, so the question must be asked before that.
bool TcpSocket::ParFechouOEnvio() const {
  tcp_info info{};
  socklen_t len = sizeof info;
  return fd_ >= 0 && ::getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 && info.tcpi_state == TCP_CLOSE_WAIT;
}

TRecebimento TcpSocket::EncerrarEnvioConfirmado(int timeoutMs) {
  if (fd_ < 0) throw ESocketError("Socket fechado");
  // A printer reads to the end of the send before it closes its side: one
  // that closed it while the send was still going stopped reading part way,
  // whatever its network buffer acknowledged for it.
  const bool fechouAntes = ParFechouOEnvio();
  if (::shutdown(fd_, SHUT_WR) != 0) throw ESocketError("Erro ao enviar: " + textoErrno(errno));
  if (fechouAntes) return TRecebimento::Parcial;
  // The end of the send takes one place in the queue until the peer
  // acknowledges it: at most that one left means every byte was taken. A
  // queue the system cannot read is not taken for an empty one.
  auto tudoConfirmado = [this] {
    const std::optional<size_t> n = NaoConfirmados();
    return n && *n <= 1;
  };
  const int64_t limite = relogio_.AgoraMs() + timeoutMs;
  char buf[512];
  for (;;) {
    // No close within the time: with everything acknowledged the peer holds the data without
    // finishing (Retido), otherwise it has not taken it all (NaoLido).
    if (!relogio_.AguardarLeitura(fd_, restante(relogio_, limite)))
      return tudoConfirmado() ? TRecebimento::Retido : TRecebimento::NaoLido;
    // Bytes the peer still sends are read and dropped, because its close shows only once they are
    // out of the way. They do not extend the limit.
    const ssize_t r = ::read(fd_, buf, sizeof buf);
    if (r == 0) return tudoConfirmado() ? TRecebimento::Confirmado : TRecebimento::Parcial;
    if (r < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
      throw ESocketError("Conexão interrompida pelo equipamento: " + textoErrno(errno));
  }
}

// Can be called repeatedly; fd_ at -1 is what the other methods test to recognise a closed socket.
void TcpSocket::Close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

}  // namespace talvora::escpos
