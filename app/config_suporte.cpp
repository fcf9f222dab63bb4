/*
 * Loads the support service's addresses and timeouts, starting from the defaults in ConfigSuporte
 * and replacing what the ini file sets.
 */
#include "app/config_suporte.h"

#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace talvora::app {

std::filesystem::path arquivoConfigSuporte() { return findCaseInsensitive(talvoraHome(), "suporte.ini"); }

ConfigSuporte lerConfigSuporte(const std::filesystem::path& arquivo) {
  ConfigSuporte config;
  std::error_code erro;
  // With the error code, a path that cannot be checked counts as absent instead of throwing.
  if (!std::filesystem::exists(arquivo, erro)) return config;
  const IniFile ini(arquivo);
  // A trailing "/" would double the one every path starts with.
  auto servidor = [&](const char* chave, const std::string& padrao) {
    std::string valor = ini.readString("Suporte", chave, padrao);
    while (endsWith(valor, "/")) valor.pop_back();
    // A value of only slashes ends up empty here and falls back to the default; "host//" gives
    // "host".
    return valor.empty() ? padrao : valor;
  };
  config.servidorVersao = servidor("ServidorVersao", config.servidorVersao);
  config.servidorChamados = servidor("ServidorChamados", config.servidorChamados);
  config.tempoConexaoMs = ini.readInteger("Suporte", "TempoConexao", config.tempoConexaoMs);
  config.tempoLimiteMs = ini.readInteger("Suporte", "TempoLimite", config.tempoLimiteMs);
  return config;
}

}  // namespace talvora::app
