// Test doubles for the printer driver: a printer on a loopback TCP port, a
// serial line on a pseudo-terminal pair, a spooler, and a clock that never waits.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "escpos/port_io.h"
#include "escpos/raw_spooler.h"
#include "tests/support/limites.h"

namespace talvora::escpos::testing {

// The message of what a call raises; "(nenhum erro)" when it raises nothing.
inline std::string mensagemDe(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nenhum erro)";
}

inline std::string hex(const std::string& bytes) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

inline std::string fromHex(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    i += 2;
  }
  return out;
}

// Pauses are recorded and the clock moves only by them; a wait for input
// answers at once, and when nothing is there the whole time-out counts as spent.
struct TempoFalso {
  int64_t agora = 0;
  std::vector<int> pausas;
  // Lets an answering fake printer (another thread) reply before a wait gives up:
  // kEsperaResposta where an answer comes, 0 where none does.
  static constexpr int kEsperaResposta = talvora::testing::kFolgaMs;
  int esperaRealMs = 0;
  // The real wait of a read that asks for at most kLimiteStatusMs (the
  // families' status requests); -1: esperaRealMs. 0 for a printer that never
  // answers its status, while the other waits still wait for its answers.
  static constexpr int kLimiteStatusMs = 500;
  int esperaStatusMs = -1;

  RelogioDispositivo relogio() {
    RelogioDispositivo r;
    r.Sleep = [this](int ms) {
      pausas.push_back(ms);
      agora += ms;
    };
    r.AgoraMs = [this] { return agora; };
    r.AguardarLeitura = [this](int fd, int timeoutMs) {
      pollfd p{fd, POLLIN, 0};
      const int espera = esperaStatusMs >= 0 && timeoutMs <= kLimiteStatusMs ? esperaStatusMs : esperaRealMs;
      const bool pronto = ::poll(&p, 1, espera) > 0;
      if (!pronto) agora += timeoutMs;
      return pronto;
    };
    return r;
  }
};

// Status queries of the Epson family (10 04 n) answered from a table.
inline std::function<std::string(std::string&)> respostasEpson(std::map<int, unsigned char> porConsulta) {
  return [porConsulta](std::string& pendente) {
    std::string resposta;
    size_t p;
    while ((p = pendente.find("\x10\x04")) != std::string::npos && p + 2 < pendente.size()) {
      const int n = static_cast<unsigned char>(pendente[p + 2]);
      auto it = porConsulta.find(n);
      if (it != porConsulta.end()) resposta += static_cast<char>(it->second);
      pendente.erase(0, p + 3);
    }
    return resposta;
  };
}

// Status queries of any family answered from a table of (query, answer): a
// query that ends what the printer got so far is answered and taken out of
// `pendente`; the longer queries are tried first (1D 05 before 05).
inline std::function<std::string(std::string&)> respostasAsConsultas(
    std::vector<std::pair<std::string, std::string>> tabela) {
  std::stable_sort(tabela.begin(), tabela.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  return [tabela](std::string& pendente) {
    for (const auto& [pergunta, resposta] : tabela)
      if (pendente.size() >= pergunta.size() &&
          pendente.compare(pendente.size() - pergunta.size(), pergunta.size(), pergunta) == 0) {
        pendente.resize(pendente.size() - pergunta.size());
        return resposta;
      }
    return std::string();
  };
}

// A printer in order, as the status queries of the families see it: each
// query that ends what it got so far (10 04 n for Epson and Diebold, 1D F8 31
// for Bematech) is answered "all well" and taken out of `pendente`, so what
// it keeps is what it prints. Elgin and Daruma share ENQ (05) with bits that
// mean opposite things: not answered.
inline std::string respostaDeImpressoraEmOrdem(std::string& pendente) {
  struct Consulta {
    std::string pergunta, resposta;
  };
  static const Consulta kConsultas[] = {{"\x10\x04\x01", "\x16"},
                                        {"\x10\x04\x02", "\x12"},
                                        {"\x10\x04\x04", "\x12"},
                                        {"\x1D\xF8\x31", std::string("\x00\x90\x00\x00\x00", 5)}};
  for (const Consulta& c : kConsultas) {
    if (pendente.size() >= c.pergunta.size() &&
        pendente.compare(pendente.size() - c.pergunta.size(), c.pergunta.size(), c.pergunta) == 0) {
      pendente.resize(pendente.size() - c.pergunta.size());
      return c.resposta;
    }
  }
  return {};
}

// A printer that answers no query (its family's status included).
inline std::string semResposta(std::string& pendente) {
  pendente.clear();
  return {};
}

// A socket listening on a free port of 127.0.0.1 (its number in `porta`);
// `bufferPequeno` shrinks its receive buffer to the least the system allows.
inline int escutarNoLoopback(int fila, int& porta, bool bufferPequeno = false) {
  const int escuta = ::socket(AF_INET, SOCK_STREAM, 0);
  if (bufferPequeno) {
    int um = 1;
    ::setsockopt(escuta, SOL_SOCKET, SO_RCVBUF, &um, sizeof um);
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(escuta, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(escuta, fila) != 0)
    throw std::runtime_error("listen");
  socklen_t len = sizeof a;
  ::getsockname(escuta, reinterpret_cast<sockaddr*>(&a), &len);
  porta = ntohs(a.sin_port);
  return escuta;
}

// A network printer on 127.0.0.1: keeps every byte of every connection and
// answers through `responder`, which consumes what it understood of
// `pendente`. Without one it is a printer in order: it answers the status
// asked after a ticket (respostaDeImpressoraEmOrdem) and keeps only what it
// prints.
class ImpressoraTcpFalsa {
 public:
  // `confirma` false: a printer that reads and answers but never closes its
  // side when the sender is done, so nothing it got is ever confirmed.
  explicit ImpressoraTcpFalsa(std::function<std::string(std::string&)> responder = nullptr, bool confirma = true)
      : responder_(std::move(responder)), confirma_(confirma) {
    escuta_ = escutarNoLoopback(8, porta_);
    thread_ = std::thread([this] { servir(); });
  }
  ~ImpressoraTcpFalsa() {
    parar_ = true;
    thread_.join();
    ::close(escuta_);
  }

  std::string Porta() const { return "TCP:127.0.0.1:" + std::to_string(porta_); }
  int NumeroPorta() const { return porta_; }

  // Waits (for the other thread, never for a fixed time) until `n` connections ended.
  std::string RecebidoAposFechar(int n) {
    std::unique_lock<std::mutex> l(m_);
    cv_.wait_for(l, std::chrono::milliseconds(talvora::testing::kFolgaMs), [&] { return fechadas_ >= n; });
    return recebido_;
  }
  int Conexoes() {
    std::lock_guard<std::mutex> l(m_);
    return conexoes_;
  }

 private:
  void servir() {
    std::vector<int> clientes, mudos;
    std::map<int, std::string> pendentes;
    while (!parar_) {
      std::vector<pollfd> fds{{escuta_, POLLIN, 0}};
      for (int c : clientes) fds.push_back({c, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        const int c = ::accept(escuta_, nullptr, nullptr);
        if (c >= 0) {
          clientes.push_back(c);
          std::lock_guard<std::mutex> l(m_);
          ++conexoes_;
        }
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const int c = fds[i].fd;
        char buf[4096];
        const ssize_t r = ::read(c, buf, sizeof buf);
        if (r <= 0) {
          if (confirma_)
            ::close(c);
          else
            mudos.push_back(c);
          std::erase(clientes, c);
          std::lock_guard<std::mutex> l(m_);
          ++fechadas_;
          cv_.notify_all();
          continue;
        }
        std::string resposta;
        std::string& pendente = pendentes[c];
        const size_t antes = pendente.size();
        pendente.append(buf, static_cast<size_t>(r));
        if (responder_) {
          resposta = responder_(pendente);
          std::lock_guard<std::mutex> l(m_);
          recebido_.append(buf, static_cast<size_t>(r));
        } else {
          resposta = respostaDeImpressoraEmOrdem(pendente);
          std::lock_guard<std::mutex> l(m_);
          // What the query took of this read is not printed; a query split
          // over two reads leaves its first bytes in what was kept before.
          if (pendente.size() > antes) recebido_.append(pendente, antes, std::string::npos);
        }
        if (!resposta.empty()) ::send(c, resposta.data(), resposta.size(), MSG_NOSIGNAL);
      }
    }
    for (int c : clientes) ::close(c);
    for (int c : mudos) ::close(c);
  }

  std::function<std::string(std::string&)> responder_;
  bool confirma_ = true;
  int escuta_ = -1;
  int porta_ = 0;
  std::atomic<bool> parar_{false};
  std::thread thread_;
  std::mutex m_;
  std::condition_variable cv_;
  std::string recebido_;
  int conexoes_ = 0;
  int fechadas_ = 0;
};

// A network printer that takes connections (the system's listening queue does)
// and never reads a byte: what is sent sits in the network buffers.
class ImpressoraTcpMuda {
 public:
  ImpressoraTcpMuda() { escuta_ = escutarNoLoopback(16, porta_); }
  ~ImpressoraTcpMuda() { ::close(escuta_); }
  ImpressoraTcpMuda(const ImpressoraTcpMuda&) = delete;
  ImpressoraTcpMuda& operator=(const ImpressoraTcpMuda&) = delete;
  std::string Porta() const { return "TCP:127.0.0.1:" + std::to_string(porta_); }
  int NumeroPorta() const { return porta_; }

 private:
  int escuta_ = -1;
  int porta_ = 0;
};

// A network printer with a fault, each connection served on a thread of its
// own (a status query comes on a connection of its own while a ticket
// hangs). Keeps what every connection read.
class ImpressoraComDefeito {
 public:
  enum class Defeito {
    Nenhum,           // reads everything and closes when the sender is done
    Muda,             // takes the connection and reads nothing
    Reinicia,         // reads a few bytes and resets the connection
    LeParte,          // reads a few bytes and closes its side
    LeParteReinicia,  // reads a few bytes, closes its side and resets half a second later
    Retem,            // reads everything and never closes (paper out, cover open)
    FechaTarde,       // reads everything and closes past the sender's wait
    UmaCopiaEFalha,   // the first connection as Nenhum, every later one reset at once
  };

  // `statusEpson`: the answers to the family's status queries (10 04 n);
  // `janelaPequena`: its network buffer holds about a kilobyte, so a larger
  // send is acknowledged only as it reads (Muda and LeParte need it).
  explicit ImpressoraComDefeito(Defeito defeito, std::map<int, unsigned char> statusEpson = {},
                                bool janelaPequena = false)
      : defeito_(defeito), responder_(statusEpson.empty() ? nullptr : respostasEpson(std::move(statusEpson))) {
    escuta_ = escutarNoLoopback(16, porta_, janelaPequena);
    aceitador_ = std::thread([this] { aceitar(); });
  }
  ~ImpressoraComDefeito() {
    parar_ = true;
    aceitador_.join();
    for (auto& t : atendentes_) t.join();
    ::close(escuta_);
  }
  ImpressoraComDefeito(const ImpressoraComDefeito&) = delete;
  ImpressoraComDefeito& operator=(const ImpressoraComDefeito&) = delete;

  std::string Porta() const { return "TCP:127.0.0.1:" + std::to_string(porta_); }
  // What it read so far, over every connection.
  std::string Recebido() {
    std::lock_guard<std::mutex> l(m_);
    return recebido_;
  }
  int Conexoes() {
    std::lock_guard<std::mutex> l(m_);
    return conexoes_;
  }
  // Waits (for the other thread, never for a fixed time) until a connection
  // stopped reading part way (closed its side or reset), and that reached the sender.
  void AguardarFimDaLeitura() {
    std::unique_lock<std::mutex> l(m_);
    cv_.wait_for(l, std::chrono::milliseconds(talvora::testing::kFolgaMs), [&] { return finsDaLeitura_ > 0; });
    l.unlock();
    // The end crosses the loopback within the shutdown; a little room all the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  static constexpr size_t kLidosAntesDeFalhar = 16;
  // How long FechaTarde keeps its side open after the sender is done: past
  // the hang a test lets the sender wait.
  static constexpr int kAtrasoMs = talvora::testing::kEsperaPenduradaMs + 1500;

 private:
  void aceitar() {
    while (!parar_) {
      pollfd p{escuta_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int c = ::accept(escuta_, nullptr, nullptr);
      if (c < 0) continue;
      int n;
      {
        std::lock_guard<std::mutex> l(m_);
        n = ++conexoes_;
      }
      atendentes_.emplace_back([this, c, n] { atender(c, n); });
    }
  }

  void resetar(int c) {
    linger l{1, 0};
    ::setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(c);
    contarFimDaLeitura();
  }

  void contarFimDaLeitura() {
    std::lock_guard<std::mutex> l(m_);
    ++finsDaLeitura_;
    cv_.notify_all();
  }

  void meioFechar(int c) {
    ::shutdown(c, SHUT_WR);
    contarFimDaLeitura();
  }

  void aguardarOFim() {
    while (!parar_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  bool esperar(int c, int ms) {
    for (int passado = 0; !parar_ && passado < ms; passado += 20) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) return true;
    }
    return false;
  }

  void atender(int c, int numero) {
    Defeito d = defeito_;
    if (d == Defeito::UmaCopiaEFalha) {
      if (numero > 1) return resetar(c);
      d = Defeito::Nenhum;
    }
    std::string pendente;
    size_t lidos = 0;
    for (;;) {
      if (d == Defeito::Muda) {
        aguardarOFim();
        return (void)::close(c);
      }
      if (!esperar(c, talvora::testing::kFolgaMs)) return (void)::close(c);
      const bool parte = d == Defeito::Reinicia || d == Defeito::LeParte || d == Defeito::LeParteReinicia;
      const size_t maximo = parte ? kLidosAntesDeFalhar - lidos : 4096;
      char buf[4096];
      const ssize_t r = ::read(c, buf, std::min(sizeof buf, maximo));
      if (r <= 0) break;
      lidos += static_cast<size_t>(r);
      {
        std::lock_guard<std::mutex> l(m_);
        recebido_.append(buf, static_cast<size_t>(r));
      }
      pendente.append(buf, static_cast<size_t>(r));
      if (responder_) {
        const std::string resposta = responder_(pendente);
        if (!resposta.empty()) ::send(c, resposta.data(), resposta.size(), MSG_NOSIGNAL);
      }
      if (lidos >= kLidosAntesDeFalhar && d == Defeito::Reinicia) return resetar(c);
      if (lidos >= kLidosAntesDeFalhar && d == Defeito::LeParte) {
        meioFechar(c);
        aguardarOFim();
        return (void)::close(c);
      }
      if (lidos >= kLidosAntesDeFalhar && d == Defeito::LeParteReinicia) {
        meioFechar(c);
        for (int passado = 0; !parar_ && passado < 500; passado += 20)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return resetar(c);
      }
    }
    // The sender is done.
    if (d == Defeito::Retem) {
      aguardarOFim();
    } else if (d == Defeito::FechaTarde) {
      for (int passado = 0; !parar_ && passado < kAtrasoMs; passado += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(c);
  }

  Defeito defeito_;
  std::function<std::string(std::string&)> responder_;
  int escuta_ = -1;
  int porta_ = 0;
  std::atomic<bool> parar_{false};
  std::thread aceitador_;
  std::vector<std::thread> atendentes_;
  std::mutex m_;
  std::condition_variable cv_;
  std::string recebido_;
  int conexoes_ = 0;
  int finsDaLeitura_ = 0;
};

// A port nothing listens on: it was bound and let go.
inline int portaSemImpressora() {
  ImpressoraTcpMuda m;
  return m.NumeroPorta();
}

// A serial line: the device opens the slave side by its name, the test (or a
// fake printer thread) works the master side.
class LinhaSerialFalsa {
 public:
  LinhaSerialFalsa() {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
    termios t{};
    ::tcgetattr(slave_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
    nome_ = ::ttyname(slave_);
  }
  ~LinhaSerialFalsa() {
    parar_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(master_);
    ::close(slave_);
  }
  const std::string& Nome() const { return nome_; }

  // Everything the device wrote, waiting for the other side up to `n` bytes.
  std::string Ler(size_t n) {
    std::string out;
    while (out.size() < n) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) break;
      char buf[512];
      const ssize_t r = ::read(master_, buf, std::min(sizeof buf, n - out.size()));
      if (r <= 0) break;
      out.append(buf, static_cast<size_t>(r));
    }
    return out;
  }

  void Responder(std::function<std::string(std::string&)> responder) {
    thread_ = std::thread([this, responder] {
      std::string pendente;
      while (!parar_) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        char buf[512];
        const ssize_t r = ::read(master_, buf, sizeof buf);
        if (r <= 0) continue;
        pendente.append(buf, static_cast<size_t>(r));
        const std::string resposta = responder(pendente);
        if (!resposta.empty()) (void)!::write(master_, resposta.data(), resposta.size());
      }
    });
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string nome_;
  std::atomic<bool> parar_{false};
  std::thread thread_;
};

struct SpoolerFalso : IRawSpooler {
  std::vector<std::string> impressoras;
  std::string padrao;
  struct Trabalho {
    std::string impressora, documento, dados;
  };
  std::vector<Trabalho> trabalhos;

  std::vector<std::string> Impressoras() override { return impressoras; }
  std::string ImpressoraPadrao() override { return padrao; }
  void EnviarTrabalhoRaw(const std::string& impressora, const std::string& documento, std::string_view dados) override {
    bool existe = false;
    for (const auto& i : impressoras) existe = existe || i == impressora;
    if (!existe) throw ESpoolerImpressoraNaoEncontrada(impressora);
    trabalhos.push_back({impressora, documento, std::string(dados)});
  }
};

}  // namespace talvora::escpos::testing
