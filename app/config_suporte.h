// Where the support service lives. The addresses are settings of ours: the
// optional file "suporte.ini" in the Talvora folder overrides the defaults, e.g.
//   [Suporte]
//   ServidorVersao=https://suporte.talvora.com.br
//   ServidorChamados=http://suporte.talvora.com.br
//   TempoConexao=5000
//   TempoLimite=15000
#pragma once

#include <filesystem>
#include <string>

namespace talvora::app {

struct ConfigSuporte {
  // Scheme, host and port of the published version file and of the ticket API.
  std::string servidorVersao = "https://suporte.talvora.com.br";
  std::string servidorChamados = "http://suporte.talvora.com.br";
  long tempoConexaoMs = 5000;
  long tempoLimiteMs = 15000;
};

// The settings file of the Talvora folder.
std::filesystem::path arquivoConfigSuporte();
// The defaults, with what `arquivo` sets when it exists.
ConfigSuporte lerConfigSuporte(const std::filesystem::path& arquivo = arquivoConfigSuporte());

}  // namespace talvora::app
