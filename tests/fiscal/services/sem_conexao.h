// An authority's server that cannot be reached, for the calls a test picks:
// the connection refused (a loopback port where nobody listens) or the
// server's name not found (raised on the transport's own road, since no test
// may ask a name server).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "fiscal/services/curl_post.h"
#include "fiscal/services/dfe_ssl.h"
#include "fiscal/services/orva_dfe.h"
#include "fiscal/services/ssl_http_winhttp.h"

namespace talvora::testing {

// A loopback port where nobody listens: taken from the system, then given back.
inline int portaFechada() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(fd);
  return ntohs(a.sin_port);
}

enum class SemConexao { Recusada, NomeNaoEncontrado };

// The calls of `orva` to an address ending in `caminho` fail `como` says;
// every other call goes as it would.
inline void semConexaoEm(fiscal::TOrvaDFe& orva, const std::string& caminho, SemConexao como) {
  orva.OnTransmit = [&orva, caminho, como](const std::string& dados, const std::string& url, const std::string& acao,
                                           const std::string& mime, std::string& resposta, int& http, int&) {
    fiscal::TDFeSSL& ssl = *orva.SSL();
    std::string destino = url;
    if (url.ends_with(caminho)) {
      if (como == SemConexao::NomeNaoEncontrado)
        fiscal::LevantarFalhaDeEnvio({.falha = fiscal::http::Falha::Resolucao}, url,
                                     fiscal::TextoErroInterno(12007, 0, url, "nome não resolvido"));
      destino = "https://127.0.0.1:" + std::to_string(portaFechada()) + caminho;
    }
    resposta = ssl.Enviar(dados, destino, acao, mime);
    http = ssl.HTTPResultCode();
  };
}

}  // namespace talvora::testing
