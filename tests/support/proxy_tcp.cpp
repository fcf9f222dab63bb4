/*
 * Relays TCP connections in a single thread: each accepted client is paired with a new connection
 * to the destination, and a poll loop copies bytes both ways. The pairs belong to that thread
 * alone; other threads steer it only through the atomic flags for cutting the link and for ending.
 * Either side's end closes both sockets of its pair.
 */
#include "tests/support/proxy_tcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <utility>
#include <vector>

namespace talvora::testing {

namespace {

int conectarLocal(int porta) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(porta));
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Writes all of it; false when the other side is gone.
bool escreverTudo(int fd, const char* p, ssize_t n) {
  while (n > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error; otherwise SIGPIPE could end the
    // test program. send may take only part, hence the loop.
    const ssize_t w = send(fd, p, static_cast<size_t>(n), MSG_NOSIGNAL);
    if (w <= 0) return false;
    p += w;
    n -= w;
  }
  return true;
}

}  // namespace

ProxyTcp::ProxyTcp(int portaDestino) : destino_(portaDestino) {
  escuta_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t tam = sizeof a;
  if (escuta_ < 0 || bind(escuta_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(escuta_, 16) != 0 ||
      getsockname(escuta_, reinterpret_cast<sockaddr*>(&a), &tam) != 0)
    throw std::runtime_error("the test's TCP relay could not listen");
  porta_ = ntohs(a.sin_port);
  // Started last, once the listening socket and the port number are in place.
  thread_ = std::thread([this] { repassar(); });
}

ProxyTcp::~ProxyTcp() {
  fim_ = true;
  // The thread must be gone before its listening socket is closed.
  thread_.join();
  close(escuta_);
}

void ProxyTcp::repassar() {
  std::vector<std::pair<int, int>> pares;  // the client's socket, the destination's
  auto fechar = [&](size_t i) {
    close(pares[i].first);
    close(pares[i].second);
    pares.erase(pares.begin() + static_cast<long>(i));
  };
  while (!fim_) {
    // The kernel still completes new handshakes through the listen backlog and buffers what
    // arrives, so clients can connect while cut and their bytes pass after `religar`.
    if (cortado_) {
      // Nothing is read, accepted or closed: the peers see a silent link.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    // The listener is entry 0 and pair i takes entries 1 + 2i and 2 + 2i, so pair 1 has 3 and 4.
    std::vector<pollfd> fds{{escuta_, POLLIN, 0}};
    for (const auto& [c, d] : pares) {
      fds.push_back({c, POLLIN, 0});
      fds.push_back({d, POLLIN, 0});
    }
    // The 20 ms limit lets an idle relay notice the flags.
    if (poll(fds.data(), fds.size(), 20) <= 0) continue;
    const size_t vistos = pares.size();  // the pairs polled; one accepted now waits for the next round
    if (fds[0].revents & POLLIN) {
      const int c = accept(escuta_, nullptr, nullptr);
      if (c >= 0) {
        const int d = conectarLocal(destino_);
        if (d < 0)
          close(c);
        else
          pares.emplace_back(c, d);
      }
    }
    // Goes downwards because closing a pair shifts those after it: with three pairs, closing 1
    // moves 2 into its place, but 2 was already handled and 0 still matches its poll entries.
    for (size_t i = vistos; i-- > 0;) {
      const pollfd& pc = fds[1 + 2 * i];
      const pollfd& pd = fds[2 + 2 * i];
      bool vivo = true;
      const std::pair<const pollfd*, int> sentidos[] = {{&pc, pares[i].second}, {&pd, pares[i].first}};
      for (const auto& [de, para] : sentidos) {
        // Hang-ups and errors are read too: recv then gives any bytes left, or 0 or -1, which ends
        // the pair.
        if (!vivo || !(de->revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[65536];
        const ssize_t n = recv(de->fd, buf, sizeof buf, 0);
        vivo = n > 0 && escreverTudo(para, buf, n);
      }
      if (!vivo) fechar(i);
    }
  }
  for (size_t i = pares.size(); i-- > 0;) fechar(i);
}

}  // namespace talvora::testing
