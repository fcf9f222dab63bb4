// The program's HTTP client, over libcurl: the one place that includes curl's
// headers. A request that does not complete (no network, no server, time-out)
// raises EHttpFalha; any answer the server gives, 500 included, is returned.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace talvora::app {

class EHttpFalha : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct OpcoesHttp {
  std::string accept;
  std::string acceptCharset;
  // Every call blocks the main thread, so none may wait for ever.
  long tempoConexaoMs = 5000;
  long tempoTotalMs = 15000;
  // The trusted roots (a PEM file) in place of the system's; "" for the system's.
  std::string arquivoCA{};
};

struct RespostaHttp {
  long status = 0;
  std::string corpo;
};

using CamposFormulario = std::vector<std::pair<std::string, std::string>>;

// Redirects are followed (http and https only); one from an https address
// never leaves https, so what was asked over TLS is not fetched in the clear.
RespostaHttp httpGet(const std::string& url, const OpcoesHttp& opcoes);
// Posts the fields as application/x-www-form-urlencoded (UTF-8).
RespostaHttp httpPostFormulario(const std::string& url, const CamposFormulario& campos, const OpcoesHttp& opcoes);

}  // namespace talvora::app
