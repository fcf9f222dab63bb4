/*
 * Answers HTTP requests on a loopback port, one connection at a time, so the code under test talks
 * to a real socket. The constructor binds, listens and only then starts the thread, which reads
 * each request, records it, looks its path up among the prepared answers and closes the
 * connection. The answers and the recorded requests are shared with the test's thread under one
 * mutex. The destructor ends the loop through a pipe. Two free functions give an address without a
 * listener and decode form bodies.
 */
#include "tests/app/servidor_http_teste.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace talvora::testing {
namespace {

// Port 0 in the zeroed address lets the kernel pick a free port, and getsockname reads back which
// one. The caller owns the returned descriptor, which is bound but not yet listening.
int abrirEscuta(int& porta) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t tamanho = sizeof endereco;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&endereco), tamanho) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0) {
    ::close(fd);
    throw std::runtime_error("bind");
  }
  porta = ntohs(endereco.sin_port);
  return fd;
}

const char* motivo(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

ServidorHttpTeste::ServidorHttpTeste() {
  escuta_ = abrirEscuta(porta_);
  if (::listen(escuta_, 16) != 0 || ::pipe2(parar_, O_CLOEXEC) != 0) throw std::runtime_error("listen");
  thread_ = std::thread([this] { atender(); });
}

ServidorHttpTeste::~ServidorHttpTeste() {
  // The loop's poll has no timeout, so a byte on the pipe is what wakes it. The join comes before
  // the closes, or the thread could still be using those descriptors.
  const char um = 1;
  (void)!::write(parar_[1], &um, 1);
  thread_.join();
  ::close(escuta_);
  ::close(parar_[0]);
  ::close(parar_[1]);
}

void ServidorHttpTeste::responder(const std::string& caminho, Resposta resposta) {
  std::lock_guard trava(mutex_);
  respostas_[caminho] = std::move(resposta);
}

std::string ServidorHttpTeste::endereco() const { return "http://127.0.0.1:" + std::to_string(porta_); }

std::vector<ServidorHttpTeste::Pedido> ServidorHttpTeste::pedidos() const {
  std::lock_guard trava(mutex_);
  return pedidos_;
}

void ServidorHttpTeste::atender() {
  for (;;) {
    pollfd fds[2] = {{escuta_, POLLIN, 0}, {parar_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    const int conexao = ::accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conexao < 0) continue;
    atenderConexao(conexao);
    ::close(conexao);
  }
}

void ServidorHttpTeste::atenderConexao(int fd) {
  std::string dados;
  char buf[4096];
  size_t fimCabecalho;
  // A request may arrive in pieces, so reading goes on to the blank line that ends the headers. A
  // client that closes earlier is neither recorded nor answered.
  while ((fimCabecalho = dados.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return;
    dados.append(buf, static_cast<size_t>(n));
  }
  Pedido pedido;
  pedido.cabecalhos = dados.substr(0, fimCabecalho + 2);
  const size_t espaco1 = dados.find(' ');
  const size_t espaco2 = dados.find(' ', espaco1 + 1);
  pedido.metodo = dados.substr(0, espaco1);
  pedido.caminho = dados.substr(espaco1 + 1, espaco2 - espaco1 - 1);
  size_t tamanho = 0;
  for (const char* nome : {"Content-Length: ", "content-length: "}) {
    const size_t p = pedido.cabecalhos.find(nome);
    // Both spellings are 16 characters long with the colon and the space, so p + 16 is the first
    // digit.
    if (p != std::string::npos) tamanho = std::strtoul(pedido.cabecalhos.c_str() + p + 16, nullptr, 10);
  }
  pedido.corpo = dados.substr(fimCabecalho + 4);
  while (pedido.corpo.size() < tamanho) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    pedido.corpo.append(buf, static_cast<size_t>(n));
  }

  Resposta resposta{404, "nao encontrado", ""};
  {
    // The answer is copied out under the lock, so the sending below doesn't hold up responder() or
    // pedidos().
    std::lock_guard trava(mutex_);
    pedidos_.push_back(pedido);
    if (auto it = respostas_.find(pedido.caminho); it != respostas_.end()) resposta = it->second;
  }
  const std::string texto = "HTTP/1.1 " + std::to_string(resposta.status) + " " + motivo(resposta.status) +
                            "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(resposta.corpo.size()) +
                            "\r\nConnection: close\r\n" + resposta.cabecalhos + "\r\n" + resposta.corpo;
  size_t enviado = 0;
  while (enviado < texto.size()) {
    // MSG_NOSIGNAL turns a client that hung up into an error return; a SIGPIPE would end the test
    // program.
    const ssize_t n = ::send(fd, texto.data() + enviado, texto.size() - enviado, MSG_NOSIGNAL);
    if (n <= 0) return;
    enviado += static_cast<size_t>(n);
  }
}

std::string enderecoSemServidor() {
  int porta = 0;
  ::close(abrirEscuta(porta));
  return "http://127.0.0.1:" + std::to_string(porta);
}

std::map<std::string, std::string> camposDoFormulario(const std::string& corpo) {
  auto decodificar = [](const std::string& s) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '+') {
        r += ' ';
      } else if (s[i] == '%' && i + 2 < s.size()) {
        r += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        r += s[i];
      }
    }
    return r;
  };
  std::map<std::string, std::string> campos;
  size_t inicio = 0;
  // In "a=b&c=d" the pairs start at 0 and 4; after the second, inicio is 8, past the size of 7,
  // and the loop ends.
  while (inicio <= corpo.size()) {
    size_t fim = corpo.find('&', inicio);
    if (fim == std::string::npos) fim = corpo.size();
    const std::string par = corpo.substr(inicio, fim - inicio);
    // The pair is split before it is decoded, so a %3D inside a value stays part of it.
    const size_t igual = par.find('=');
    if (!par.empty())
      campos[decodificar(par.substr(0, igual))] = igual == std::string::npos ? "" : decodificar(par.substr(igual + 1));
    inicio = fim + 1;
  }
  return campos;
}

}  // namespace talvora::testing
