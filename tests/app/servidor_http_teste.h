// A small HTTP server on loopback for the support-service tests: it answers
// fixed texts by path from a thread of its own and keeps every request it saw.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace talvora::testing {

class ServidorHttpTeste {
 public:
  struct Pedido {
    std::string metodo, caminho, cabecalhos, corpo;
  };
  struct Resposta {
    Resposta(int s = 200, std::string c = "", std::string h = "")
        : status(s), corpo(std::move(c)), cabecalhos(std::move(h)) {}
    int status;
    std::string corpo;
    std::string cabecalhos;  // extra header lines, each ending in "\r\n"
  };

  ServidorHttpTeste();
  ~ServidorHttpTeste();
  ServidorHttpTeste(const ServidorHttpTeste&) = delete;
  ServidorHttpTeste& operator=(const ServidorHttpTeste&) = delete;

  // Paths without an answer get 404.
  void responder(const std::string& caminho, Resposta resposta);
  // "http://127.0.0.1:<port>"
  std::string endereco() const;
  std::vector<Pedido> pedidos() const;

 private:
  void atender();
  void atenderConexao(int fd);

  int escuta_ = -1;
  int parar_[2] = {-1, -1};
  int porta_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, Resposta> respostas_;
  std::vector<Pedido> pedidos_;
  std::thread thread_;
};

// An address on loopback where nothing listens: connecting is refused at once.
std::string enderecoSemServidor();

// "a=b&c=d" with %XX and "+" decoded.
std::map<std::string, std::string> camposDoFormulario(const std::string& corpo);

}  // namespace talvora::testing
