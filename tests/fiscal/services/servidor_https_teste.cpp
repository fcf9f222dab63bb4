/*
 * Runs a small HTTP/1.1 server on threads of the test process. One thread accepts, and hands each
 * connection to a thread of its own that does the handshake, reads a single request, records it,
 * asks the test's function for an answer and closes. The test's thread and these threads share the
 * state in Impl under one mutex, with a condition variable to announce new requests and the stop.
 * Ending connections follows a fixed order: shut the sockets down under the lock, then join the
 * threads outside it, since each needs that lock to finish.
 */
#include "tests/fiscal/services/servidor_https_teste.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/text.h"
#include "tests/fiscal/services/test_certificates.h"
#include "tests/support/limites.h"

namespace talvora::testing {

namespace {

// Gives the base name to which prepararTls() adds ".pem" for the chain and ".key" for the private
// key.
const char* arquivoDoCertificado(CertificadoServidor c) {
  switch (c) {
    case CertificadoServidor::Valido: return "servidor";
    case CertificadoServidor::Vencido: return "servidor-vencido";
    case CertificadoServidor::OutroHost: return "servidor-outro-host";
    case CertificadoServidor::AutoridadeDesconhecida: return "servidor-estranho";
  }
  return "servidor";
}

std::string razao(int status) {
  switch (status) {
    case 200: return "OK";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// One accepted connection, over TLS or plain.
class Conexao {
 public:
  // Takes over `ssl` and frees it, but only borrows `fd`: atender() closes that one after taking
  // it out of `abertas`.
  Conexao(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
  ~Conexao() {
    if (ssl_) SSL_free(ssl_);
    ERR_clear_error();
  }
  // A copy would free the same SSL object twice.
  Conexao(const Conexao&) = delete;
  Conexao& operator=(const Conexao&) = delete;

  int ler(char* buf, int n) {
    return ssl_ ? SSL_read(ssl_, buf, n) : static_cast<int>(::recv(fd_, buf, static_cast<size_t>(n), 0));
  }
  // Sends everything or returns false. send() may take only part of the data, so the loop cuts off
  // what went and tries the rest; empty data succeeds without a call.
  bool escrever(std::string_view dados) {
    while (!dados.empty()) {
      // MSG_NOSIGNAL covers the plain socket only. SSL_write has no such flag and relies on
      // SIGPIPE being ignored by the server's constructor.
      const int n = ssl_ ? SSL_write(ssl_, dados.data(), static_cast<int>(dados.size()))
                         : static_cast<int>(::send(fd_, dados.data(), dados.size(), MSG_NOSIGNAL));
      if (n <= 0) return false;
      dados.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  // The orderly end of TLS; a dropped connection skips it.
  void encerrar() {
    if (ssl_) SSL_shutdown(ssl_);
  }

 private:
  int fd_;
  SSL* ssl_;
};

// Reads up to the blank line, then as much body as Content-Length tells. False when the client
// closes too early, the head passes its limit or the first line is not three words, as in "POST
// /ws HTTP/1.1"; atender() then closes without recording or answering.
bool lerRequisicao(Conexao& c, RequisicaoRecebida& r) {
  std::string dados;
  char buf[16384];
  size_t fimCabecalho;
  while ((fimCabecalho = dados.find("\r\n\r\n")) == std::string::npos) {
    const int n = c.ler(buf, sizeof buf);
    if (n <= 0 || dados.size() > (1u << 20)) return false;
    dados.append(buf, static_cast<size_t>(n));
  }
  // Cutting at '\n' leaves a '\r' on the line ends, which the trim() calls below take off.
  const std::vector<std::string> linhas = split(std::string_view(dados).substr(0, fimCabecalho), '\n');
  const std::vector<std::string> inicio = split(trim(linhas.at(0)), ' ');
  if (inicio.size() != 3) return false;
  r.metodo = inicio[0];
  r.alvo = inicio[1];
  r.versaoHttp = inicio[2];
  size_t tamanho = 0;
  for (size_t i = 1; i < linhas.size(); ++i) {
    const size_t p = linhas[i].find(':');
    if (p == std::string::npos) continue;
    r.cabecalhos.emplace_back(linhas[i].substr(0, p), trim(linhas[i].substr(p + 1)));
    if (equalsIgnoreCase(r.cabecalhos.back().first, "Content-Length"))
      tamanho = static_cast<size_t>(std::stoull(r.cabecalhos.back().second));
  }
  // The last read may have brought part of the body along, so it starts with what follows the four
  // bytes of the blank line.
  r.corpo = dados.substr(fimCabecalho + 4);
  while (r.corpo.size() < tamanho) {
    const int n = c.ler(buf, sizeof buf);
    if (n <= 0) return false;
    r.corpo.append(buf, static_cast<size_t>(n));
  }
  // Drops bytes beyond the announced length: "abcdef" with Content-Length 4 is kept as "abcd".
  // With no Content-Length the body ends up empty.
  r.corpo.resize(tamanho);
  return true;
}

std::string cabecalhoDaResposta(const RespostaTeste& r, bool emPedacos) {
  std::string h = "HTTP/1.1 " + std::to_string(r.status) + " " + razao(r.status) + "\r\n";
  if (!r.contentType.empty()) h += "Content-Type: " + r.contentType + "\r\n";
  bool temTamanho = false;
  for (const auto& linha : r.cabecalhos) {
    h += linha + "\r\n";
    // Compared in lower case, so a test may write the name as it likes. Its own length is sent as
    // given, even when it differs from the real body.
    temTamanho = temTamanho || startsWith(asciiLower(linha), "content-length:");
  }
  if (emPedacos)
    h += "Transfer-Encoding: chunked\r\n";
  else if (!temTamanho)
    h += "Content-Length: " + std::to_string(r.corpo.size()) + "\r\n";
  // Each connection serves one request, so the client is told not to reuse it.
  return h + "Connection: close\r\n\r\n";
}

}  // namespace

// An absent header and an empty one both give ""; temCabecalho() tells them apart.
std::string RequisicaoRecebida::cabecalho(std::string_view nome) const {
  for (const auto& [n, v] : cabecalhos)
    if (equalsIgnoreCase(n, nome)) return v;
  return {};
}

bool RequisicaoRecebida::temCabecalho(std::string_view nome) const {
  for (const auto& [n, v] : cabecalhos)
    if (equalsIgnoreCase(n, nome)) return true;
  return false;
}

// `opcoes`, `porta`, `escuta`, `parada` and `ctx` are set before the accepting thread starts and
// are read without the lock from then on.
struct ServidorHttpsTeste::Impl {
  OpcoesServidor opcoes;
  int escuta = -1;
  int porta = 0;
  // A pipe that wakes aceitar() out of its poll: it watches end 0, and the destructor writes to
  // end 1.
  int parada[2] = {-1, -1};
  SSL_CTX* ctx = nullptr;
  std::thread aceitador;

  // Guards `recebidas`, `gerar`, `conexoes` and `abertas`. Mutable because the const queries lock
  // it too.
  mutable std::mutex m;
  mutable std::condition_variable mudou;
  std::atomic<bool> parando{false};
  std::vector<RequisicaoRecebida> recebidas;
  std::function<RespostaTeste(const RequisicaoRecebida&)> gerar;
  // Each connection's thread with the flag it raises when it ends, so finished
  // ones are joined as new ones come (a benchmark opens thousands).
  struct Trabalho {
    std::thread thread;
    // Shared by the list entry and the thread, so the flag outlives whichever of them goes first.
    std::shared_ptr<std::atomic<bool>> terminou;
  };
  std::vector<Trabalho> conexoes;
  // Sockets not yet closed. A thread removes its own before closing it, under the lock, so a
  // shutdown never hits a number the system has already given to something else.
  std::set<int> abertas;

  void prepararTls();
  void aceitar();
  void atender(int fd, std::shared_ptr<std::atomic<bool>> terminou);
  void responder(Conexao& c, const RespostaTeste& r);
  // Waits `pausa` unless the server stops first; false when it stops.
  bool esperar(std::chrono::milliseconds pausa) {
    std::unique_lock<std::mutex> lock(m);
    return !mudou.wait_for(lock, pausa, [this] { return parando.load(); });
  }
};

void ServidorHttpsTeste::Impl::prepararTls() {
  const std::filesystem::path pasta = certificadosDeTeste();
  const std::string nome = arquivoDoCertificado(opcoes.certificado);
  // The authority that client certificates are checked against. Loading another one is what makes
  // the client's certificate fail.
  const std::string ca = (pasta / (opcoes.recusarCertificadoCliente ? "outra-ca.pem" : "ca.pem")).string();
  ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, (pasta / (nome + ".pem")).c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, (pasta / (nome + ".key")).c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_load_verify_locations(ctx, ca.c_str(), nullptr) != 1)
    throw std::runtime_error("test server: TLS set-up failed");
  // Like the tax authorities: no client certificate, no conversation.
  if (opcoes.certificadoCliente) {
    // This list only tells the client which authorities are accepted; the check itself uses the
    // file loaded above. The context takes ownership of the list.
    SSL_CTX_set_client_CA_list(ctx, SSL_load_client_CA_file(ca.c_str()));
    // With SSL_VERIFY_PEER alone, a client that sends no certificate would still get through.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
  }
  if (opcoes.somenteTls12) {
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
  }
}

void ServidorHttpsTeste::Impl::aceitar() {
  while (true) {
    pollfd fds[2] = {{escuta, POLLIN, 0}, {parada[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    // Looked at before the listening socket, so a stop wins over a connection still waiting.
    if (fds[1].revents) return;
    const int fd = ::accept(escuta, nullptr, nullptr);
    if (fd < 0) continue;
    // Held until the new entry is stored, so the new thread cannot remove its socket before it is
    // listed. Joining under it does not block: a thread raises its flag while holding this same
    // lock, so one seen as finished has nothing left to wait for.
    std::lock_guard<std::mutex> lock(m);
    std::erase_if(conexoes, [](Trabalho& t) {
      if (!*t.terminou) return false;
      t.thread.join();
      return true;
    });
    abertas.insert(fd);
    auto terminou = std::make_shared<std::atomic<bool>>(false);
    conexoes.push_back({std::thread(&Impl::atender, this, fd, terminou), terminou});
  }
}

void ServidorHttpsTeste::Impl::atender(int fd, std::shared_ptr<std::atomic<bool>> terminou) {
  SSL* ssl = nullptr;
  bool pronto = true;
  if (opcoes.tls) {
    ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    // Done on the connection's own thread, so a slow handshake does not keep others from being
    // accepted.
    pronto = SSL_accept(ssl) == 1;
    if (!pronto) {
      // As a web server closes after refusing a handshake: its alert went,
      // and what the client still sends is read and dropped until it closes,
      // so no reset throws the alert away before the client reads it.
      ::shutdown(fd, SHUT_WR);
      char descarte[4096];
      pollfd p{fd, POLLIN, 0};
      // Each wait is bounded, so a client that goes silent without closing cannot hold the thread
      // for good.
      while (::poll(&p, 1, kFolgaMs) > 0 && ::read(fd, descarte, sizeof descarte) > 0) {
      }
    }
  }
  {
    // The inner block makes the SSL object go before the socket under it is closed.
    Conexao c(fd, ssl);
    RequisicaoRecebida r;
    if (pronto && lerRequisicao(c, r)) {
      if (ssl) {
        r.versaoTls = SSL_get_version(ssl);
        // This call hands over a reference of its own, hence the X509_free below.
        if (X509* cliente = SSL_get1_peer_certificate(ssl)) {
          char nome[512];
          X509_NAME_oneline(X509_get_subject_name(cliente), nome, sizeof nome);
          r.certificadoCliente = nome;
          X509_free(cliente);
        }
      }
      std::function<RespostaTeste(const RequisicaoRecebida&)> gerarAgora;
      {
        // The request is recorded before its answer is made, so a test that has the answer also
        // finds the request. The function is copied and then called outside the lock, so it may
        // take its time or query the server itself.
        std::lock_guard<std::mutex> lock(m);
        recebidas.push_back(r);
        gerarAgora = gerar;
      }
      mudou.notify_all();
      responder(c, gerarAgora ? gerarAgora(r) : RespostaTeste{});
    }
  }
  std::lock_guard<std::mutex> lock(m);
  abertas.erase(fd);
  ::close(fd);
  *terminou = true;
}

void ServidorHttpsTeste::Impl::responder(Conexao& c, const RespostaTeste& r) {
  char byte;
  switch (r.modo) {
    case RespostaTeste::Normal:
      if (c.escrever(cabecalhoDaResposta(r, false) + r.corpo)) c.encerrar();
      return;
    case RespostaTeste::Pendurar:
      // Returns when the client gives up (or the server stops).
      while (c.ler(&byte, 1) > 0) {
      }
      return;
    case RespostaTeste::Derrubar: return;
    case RespostaTeste::DerrubarNoCorpo:
      // The head announces the whole body: with 10 bytes it promises 10 and 5 are sent, so the
      // client can tell the answer was cut.
      c.escrever(cabecalhoDaResposta(r, false) + r.corpo.substr(0, r.corpo.size() / 2));
      return;
    case RespostaTeste::Gotejar:
      if (!c.escrever(cabecalhoDaResposta(r, false))) return;
      // A body of 40 bytes in pieces of 16 goes out as 16, 16 and 8, with a pause before each.
      for (size_t p = 0; p < r.corpo.size(); p += r.tamanhoPedaco)
        if (!esperar(r.pausa) || !c.escrever(std::string_view(r.corpo).substr(p, r.tamanhoPedaco))) return;
      c.encerrar();
      return;
    case RespostaTeste::Infinita: {
      if (!c.escrever(cabecalhoDaResposta(r, true))) return;
      // Chunk sizes are written in hexadecimal: "100000" announces the 0x100000 (1,048,576) bytes
      // that follow.
      static const std::string pedaco = "100000\r\n" + std::string(0x100000, 'x') + "\r\n";
      // A write also fails once limpar() or the destructor shuts the socket down, which ends the
      // loop even if the client keeps reading.
      while (!parando && c.escrever(pedaco)) {
      }
      return;
    }
  }
}

ServidorHttpsTeste::ServidorHttpsTeste(OpcoesServidor opcoes) : impl_(std::make_unique<Impl>()) {
  // A client that goes away mid-answer must not end the test program.
  std::signal(SIGPIPE, SIG_IGN);
  Impl& s = *impl_;
  s.opcoes = opcoes;
  if (opcoes.tls) s.prepararTls();
  s.escuta = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int sim = 1;
  ::setsockopt(s.escuta, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t tamanho = sizeof endereco;
  // No port was set, so the system picks a free one and getsockname() reads it back. Listening
  // starts before the constructor returns, so a client can connect at once.
  if (::bind(s.escuta, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 ||
      ::listen(s.escuta, 64) != 0 ||
      ::getsockname(s.escuta, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0 || ::pipe(s.parada) != 0)
    throw std::runtime_error("test server: cannot listen on loopback");
  s.porta = ntohs(endereco.sin_port);
  // Started last, since the thread uses the socket, the pipe and the TLS context straight away.
  s.aceitador = std::thread(&Impl::aceitar, &s);
}

ServidorHttpsTeste::~ServidorHttpsTeste() {
  Impl& s = *impl_;
  {
    std::lock_guard<std::mutex> lock(s.m);
    // Set under the lock so that a thread in esperar() cannot check the flag, miss the notice and
    // then sleep its whole pause.
    s.parando = true;
  }
  s.mudou.notify_all();
  [[maybe_unused]] const ssize_t escrito = ::write(s.parada[1], "x", 1);
  // Joined before the list is taken below, so no connection can be added afterwards.
  s.aceitador.join();
  std::vector<Impl::Trabalho> conexoes;
  {
    // Connections blocked in a read end when their socket is shut down.
    std::lock_guard<std::mutex> lock(s.m);
    for (int fd : s.abertas) ::shutdown(fd, SHUT_RDWR);
    conexoes.swap(s.conexoes);
  }
  for (auto& t : conexoes) t.thread.join();
  ::close(s.escuta);
  ::close(s.parada[0]);
  ::close(s.parada[1]);
  // Only after every connection thread has ended, as they create their SSL objects from it.
  if (s.ctx) SSL_CTX_free(s.ctx);
}

int ServidorHttpsTeste::porta() const { return impl_->porta; }

std::string ServidorHttpsTeste::url(const std::string& caminho) const {
  return std::string(impl_->opcoes.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->porta) + caminho;
}

void ServidorHttpsTeste::responder(RespostaTeste resposta) {
  responderCom([resposta](const RequisicaoRecebida&) { return resposta; });
}

void ServidorHttpsTeste::responderCom(std::function<RespostaTeste(const RequisicaoRecebida&)> gerar) {
  std::lock_guard<std::mutex> lock(impl_->m);
  impl_->gerar = std::move(gerar);
}

void ServidorHttpsTeste::limpar() {
  Impl& s = *impl_;
  std::vector<Impl::Trabalho> emCurso;
  {
    // What the last test left running (a hang the client gave up on, an answer
    // still being made) ends here: its answer may use what that test owned.
    std::lock_guard<std::mutex> lock(s.m);
    // A connection that has not yet copied the function gets the default answer instead of the
    // last test's.
    s.gerar = nullptr;
    for (int fd : s.abertas) ::shutdown(fd, SHUT_RDWR);
    emCurso.swap(s.conexoes);
  }
  // Outside the lock, which the threads need to finish. An answer still being made is waited for,
  // however long it takes.
  for (auto& t : emCurso) t.thread.join();
  std::lock_guard<std::mutex> lock(s.m);
  // Cleared after the joins, because a connection that was ending may still have recorded its
  // request.
  s.recebidas.clear();
}

std::vector<RequisicaoRecebida> ServidorHttpsTeste::requisicoes() const {
  std::lock_guard<std::mutex> lock(impl_->m);
  return impl_->recebidas;
}

size_t ServidorHttpsTeste::quantidade() const {
  std::lock_guard<std::mutex> lock(impl_->m);
  return impl_->recebidas.size();
}

// Counts from the last limpar(), not from this call: with 2 requests already recorded, waiting for
// 2 returns at once and waiting for 3 needs one more.
bool ServidorHttpsTeste::aguardarRequisicoes(size_t n, std::chrono::milliseconds limite) const {
  std::unique_lock<std::mutex> lock(impl_->m);
  return impl_->mudou.wait_for(lock, limite, [&] { return impl_->recebidas.size() >= n; });
}

ServidorHttpsTeste& servidorHttps(OpcoesServidor opcoes) {
  static std::mutex m;
  static std::map<OpcoesServidor, std::unique_ptr<ServidorHttpsTeste>> servidores;
  std::lock_guard<std::mutex> lock(m);
  // Options that compare equal share one server. If its constructor throws, the entry stays null
  // and the next call tries again.
  auto& s = servidores[opcoes];
  if (!s) s = std::make_unique<ServidorHttpsTeste>(opcoes);
  return *s;
}

std::filesystem::path arquivoCAServidor() { return certificadosDeTeste() / "ca.pem"; }

}  // namespace talvora::testing
