// The loopback ports of the database servers the tests start.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace talvora::testing {

// A free loopback port kept for one server for as long as this lives, the
// times the server is stopped included: a socket bound to it, never
// listening, with SO_REUSEADDR, as the server binds its own. The server
// takes the port beside it; no other program does (a search for a free port
// skips it, and no outgoing connection takes it as its own end), so a server
// started again finds its port free. While the server is stopped a
// connection to the port is refused, as with no socket at all.
class PortaReservada {
 public:
  PortaReservada() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const int sim = 1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim) != 0 ||
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      if (fd_ >= 0) close(fd_);
      throw std::runtime_error("no free loopback port");
    }
    porta_ = ntohs(addr.sin_port);
  }
  ~PortaReservada() { close(fd_); }
  PortaReservada(const PortaReservada&) = delete;
  PortaReservada& operator=(const PortaReservada&) = delete;
  int porta() const { return porta_; }

 private:
  int fd_;
  int porta_ = 0;
};

}  // namespace talvora::testing
