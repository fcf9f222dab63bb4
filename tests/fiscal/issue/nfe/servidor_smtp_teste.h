// A mail server on loopback inside the test process: it offers STARTTLS with
// the test server certificate, refuses login and mail before TLS, and keeps
// each message it accepts with its envelope and the login it came with.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/base64.h"
#include "tests/fiscal/services/test_certificates.h"

namespace talvora::fiscal::teste {

// Runs an SMTP server on one background thread, so a test can send real mail over a socket and
// then read what arrived. The constructor binds a loopback port and starts the thread, which
// serves one connection at a time and answers its commands until the client quits or goes away.
// Command lines and accepted messages are copied under a mutex into two lists, and the test gets
// copies of them. The destructor wakes the thread through a pipe and joins it before freeing the
// sockets and the TLS context it uses.
struct MensagemSmtp {
  std::string login;  // the PLAIN credentials decoded, "\0user\0password"
  std::string remetente;
  std::vector<std::string> destinatarios;
  std::string dados;
  bool tls = false;
};

class ServidorSmtpTeste {
 public:
  // Without TLS the server never offers STARTTLS (a server a password must not reach).
  explicit ServidorSmtpTeste(bool comTls = true) : comTls_(comTls) {
    const auto pasta = talvora::testing::certificadosDeTeste();
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (!ctx_ || SSL_CTX_use_certificate_chain_file(ctx_, (pasta / "servidor.pem").c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx_, (pasta / "servidor.key").c_str(), SSL_FILETYPE_PEM) != 1)
      throw std::runtime_error("smtp test server: TLS set-up failed");
    escuta_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so the system picks a free one and getsockname below reads it back;
    // test processes running side by side don't collide.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (::bind(escuta_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(escuta_, 4) != 0 ||
        ::getsockname(escuta_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
      throw std::runtime_error("smtp test server: no port");
    porta_ = ntohs(a.sin_port);
    if (::pipe(parada_) != 0) throw std::runtime_error("smtp test server: no pipe");
    // Started last, once the socket, the pipe and the TLS context it reads are ready. The socket
    // already listens, so a client may connect as soon as the constructor returns.
    thread_ = std::thread([this] { aceitar(); });
  }
  ~ServidorSmtpTeste() {
    (void)!::write(parada_[1], "x", 1);
    // Waits for a session in progress too, so a client still connected holds the destructor until
    // it quits or closes.
    thread_.join();
    ::close(escuta_);
    ::close(parada_[0]);
    ::close(parada_[1]);
    SSL_CTX_free(ctx_);
  }
  int porta() const { return porta_; }
  std::vector<MensagemSmtp> mensagens() const {
    std::lock_guard<std::mutex> l(m_);
    return mensagens_;
  }
  // Every command line received, in order.
  std::vector<std::string> comandos() const {
    std::lock_guard<std::mutex> l(m_);
    return comandos_;
  }

 private:
  // One connection, plain while ssl is null and encrypted once STARTTLS sets it; the command loop
  // reads and writes the same way in both.
  struct Sessao {
    int fd;
    SSL* ssl = nullptr;
    std::string buffer;
    bool escrever(const std::string& s) {
      // MSG_NOSIGNAL makes a send to a closed client fail instead of raising SIGPIPE, which would
      // end the test process.
      const int n = ssl ? SSL_write(ssl, s.data(), static_cast<int>(s.size()))
                        : static_cast<int>(::send(fd, s.data(), s.size(), MSG_NOSIGNAL));
      return n == static_cast<int>(s.size());
    }
    // One line without its CRLF; false when the client went away.
    bool linha(std::string& l) {
      for (;;) {
        // A read may bring part of a line or several: from "NOOP\r\nQU" this returns "NOOP" and
        // keeps "QU" until the rest comes.
        const size_t p = buffer.find("\r\n");
        if (p != std::string::npos) {
          l = buffer.substr(0, p);
          buffer.erase(0, p + 2);
          return true;
        }
        char b[4096];
        const int n = ssl ? SSL_read(ssl, b, sizeof b) : static_cast<int>(::recv(fd, b, sizeof b, 0));
        if (n <= 0) return false;
        buffer.append(b, static_cast<size_t>(n));
      }
    }
  };

  void aceitar() {
    for (;;) {
      pollfd fds[2] = {{escuta_, POLLIN, 0}, {parada_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      // The stop pipe is looked at before the listening socket, so a waiting connection doesn't
      // delay the shutdown.
      if (fds[1].revents) return;
      const int fd = ::accept(escuta_, nullptr, nullptr);
      if (fd < 0) continue;
      atender(fd);
      ::close(fd);
    }
  }

  void atender(int fd) {
    Sessao s{fd, nullptr, {}};
    MensagemSmtp msg;
    bool autenticado = false;
    std::string l;
    s.escrever("220 localhost ESMTP teste\r\n");
    while (s.linha(l)) {
      {
        std::lock_guard<std::mutex> g(m_);
        comandos_.push_back(l);
      }
      const std::string cmd = l.substr(0, l.find(' '));
      std::string upper;
      for (char c : cmd) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      if (upper == "EHLO" || upper == "HELO") {
        // "250-" announces a further line and "250 " ends the reply. AUTH is offered once TLS is
        // on, or at once by a server built without TLS.
        s.escrever(s.ssl     ? "250-localhost\r\n250 AUTH PLAIN\r\n"
                   : comTls_ ? "250-localhost\r\n250 STARTTLS\r\n"
                             : "250-localhost\r\n250 AUTH PLAIN\r\n");
      } else if (!comTls_ && upper == "AUTH") {
        // The login is accepted but not decoded; the command line itself is already in comandos_,
        // where a test can look for it.
        s.escrever("235 ok\r\n");
      } else if (upper == "STARTTLS" && !s.ssl && comTls_) {
        s.escrever("220 pronto\r\n");
        // Bytes that came in clear behind the STARTTLS line are dropped, or they would be read as
        // if they had arrived encrypted.
        s.buffer.clear();
        s.ssl = SSL_new(ctx_);
        SSL_set_fd(s.ssl, fd);
        if (SSL_accept(s.ssl) != 1) break;
        msg.tls = true;
      } else if (!s.ssl && upper != "QUIT" && upper != "NOOP" && upper != "RSET") {
        s.escrever("530 Must issue a STARTTLS command first\r\n");
      } else if (upper == "AUTH") {
        // "AUTH PLAIN " is 11 characters, so the credentials follow it. A client that sends the
        // bare command gets an empty 334 challenge and sends them on the next line.
        std::string credenciais = l.size() > 11 ? l.substr(11) : "";
        if (credenciais.empty()) {
          s.escrever("334 \r\n");
          if (!s.linha(credenciais)) break;
        }
        msg.login = Base64ParaBytes(credenciais);
        autenticado = true;
        s.escrever("235 ok\r\n");
      } else if (upper == "MAIL") {
        msg.remetente = l.substr(10);
        s.escrever(autenticado ? "250 ok\r\n" : "530 Authentication required\r\n");
      } else if (upper == "RCPT") {
        msg.destinatarios.push_back(l.substr(8));
        s.escrever("250 ok\r\n");
      } else if (upper == "DATA") {
        s.escrever("354 go on\r\n");
        while (s.linha(l) && l != ".") msg.dados += l + "\r\n";
        {
          std::lock_guard<std::mutex> g(m_);
          // Stored before the final 250 goes out, so a client that has read that reply finds its
          // message in mensagens().
          mensagens_.push_back(msg);
        }
        s.escrever("250 ok queued\r\n");
      } else if (upper == "QUIT") {
        s.escrever("221 bye\r\n");
        break;
      } else {
        s.escrever(upper == "NOOP" || upper == "RSET" ? "250 ok\r\n" : "502 unknown\r\n");
      }
    }
    // Frees the TLS state but leaves the descriptor open; aceitar closes it after this returns.
    if (s.ssl) {
      SSL_shutdown(s.ssl);
      SSL_free(s.ssl);
    }
  }

  bool comTls_ = true;
  SSL_CTX* ctx_ = nullptr;
  int escuta_ = -1;
  int porta_ = 0;
  int parada_[2] = {-1, -1};
  std::thread thread_;
  // Guards mensagens_ and comandos_, which the server thread fills while the test reads; mutable
  // so that the const getters can lock it.
  mutable std::mutex m_;
  std::vector<MensagemSmtp> mensagens_;
  std::vector<std::string> comandos_;
};

}  // namespace talvora::fiscal::teste
