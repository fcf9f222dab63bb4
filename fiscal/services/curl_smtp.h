// Our door to libcurl for outgoing mail: one message handed to an SMTP server,
// with TLS negotiated after connecting (or from the start), the login of the
// account, and the server's certificate checked like the web services' are.
#pragma once

#include <string>
#include <vector>

namespace talvora::fiscal::smtp {

struct PedidoSmtp {
  std::string servidor;
  std::string porta = "587";
  // TLS from the first byte (smtps) instead of after connecting (STARTTLS).
  bool tlsImplicito = false;
  // Refuses to go on without TLS; off only for a server that has none.
  bool exigirTls = true;
  std::string usuario, senha;
  std::string remetente;  // the envelope's sender address
  std::vector<std::string> destinatarios;
  // The whole message: header lines, a blank line and the body, CRLF-terminated.
  std::string mensagem;
  // Trusted beside the system's roots when not empty.
  std::string arquivoCA;
  long tempoConexaoMs = 30000;
  long tempoTotalMs = 120000;
};

struct ResultadoSmtp {
  bool ok = false;
  long respostaServidor = 0;  // the last SMTP reply code
  std::string detalhe;        // the failure in libcurl's words
};

ResultadoSmtp enviarSmtp(const PedidoSmtp& pedido);

}  // namespace talvora::fiscal::smtp
