// An HTTPS server on loopback inside the test process, standing in for a tax
// authority's web service: it asks for the client's certificate, records every
// request and answers as the test says (a body and status, or a hang, a dropped
// connection, a trickle, an endless answer). Each variant (server certificate,
// TLS 1.2 only, plain http) starts once per test program and stays up.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talvora::testing {

struct RequisicaoRecebida {
  std::string metodo, alvo, versaoHttp;
  std::vector<std::pair<std::string, std::string>> cabecalhos;  // in the order sent
  std::string corpo{};
  std::string certificadoCliente;  // subject of the client's certificate, "" when none
  std::string versaoTls;           // "TLSv1.3", ... ("" on plain http)

  // The first value of a header (name in any letter case); "" when absent.
  std::string cabecalho(std::string_view nome) const;
  bool temCabecalho(std::string_view nome) const;
};

struct RespostaTeste {
  enum Modo {
    Normal,
    Pendurar,         // reads the request and never answers (until the client goes)
    Derrubar,         // reads the request and closes the connection without a word
    DerrubarNoCorpo,  // sends the head and half the body, then closes
    Gotejar,          // sends the body in pieces with a pause before each
    Infinita,         // a chunked body that never ends (until the client goes)
  };
  Modo modo = Normal;
  int status = 200;
  std::string corpo{};
  std::string contentType = "application/soap+xml; charset=utf-8";
  // Extra header lines ("Nome: valor"); with one naming Content-Length the
  // server's own is left out.
  std::vector<std::string> cabecalhos{};
  size_t tamanhoPedaco = 16;
  std::chrono::milliseconds pausa{100};
};

enum class CertificadoServidor { Valido, Vencido, OutroHost, AutoridadeDesconhecida };

struct OpcoesServidor {
  CertificadoServidor certificado = CertificadoServidor::Valido;
  bool somenteTls12 = false;
  bool tls = true;  // false: plain http
  bool certificadoCliente = true;  // false: asks the client for none (a plain web server)
  // Trusts another authority than the one of the client's certificate, so
  // it refuses that certificate with a TLS alert (unknown CA).
  bool recusarCertificadoCliente = false;
  auto operator<=>(const OpcoesServidor&) const = default;
};

class ServidorHttpsTeste {
 public:
  explicit ServidorHttpsTeste(OpcoesServidor opcoes = {});
  ~ServidorHttpsTeste();
  ServidorHttpsTeste(const ServidorHttpsTeste&) = delete;
  ServidorHttpsTeste& operator=(const ServidorHttpsTeste&) = delete;

  int porta() const;
  // "https://127.0.0.1:<porta>" + caminho ("http://" for plain http).
  std::string url(const std::string& caminho = "/ws") const;

  // The answer to every following request.
  void responder(RespostaTeste resposta);
  void responderCom(std::function<RespostaTeste(const RequisicaoRecebida&)> gerar);
  // Ends the connections in flight (waiting for an answer being made), forgets
  // the requests seen and answers 200 with an empty body again. A fixture calls
  // it before it goes, so no answer outlives what it uses.
  void limpar();
  std::vector<RequisicaoRecebida> requisicoes() const;
  size_t quantidade() const;
  // True once `n` requests arrived, false when `limite` passed first.
  bool aguardarRequisicoes(size_t n, std::chrono::milliseconds limite) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The server of a variant, started on first use; limpar() it before use.
ServidorHttpsTeste& servidorHttps(OpcoesServidor opcoes = {});

// The authority of the server's certificates (and of the client's): what a
// client must trust to talk to the server.
std::filesystem::path arquivoCAServidor();

}  // namespace talvora::testing
