/*
 * Compares the local version with the published one, tells the screen when an update exists and
 * then records the running program's version. The controller has to read both the online and the
 * local data before the comparison can use them.
 */
#include "app/verificacao_versao.h"

#include <array>

#include "platform/text.h"

namespace talvora::app {
namespace {

// Always gives four numbers: "2.1" becomes 2, 1, 0, 0, a part that is not a number counts as 0,
// and parts after the fourth are ignored.
std::array<long long, 4> partes(const std::string& versao) {
  std::array<long long, 4> numeros{};
  const std::vector<std::string> textos = split(versao, '.');
  for (size_t i = 0; i < numeros.size() && i < textos.size(); ++i) numeros[i] = strToIntDef(textos[i], 0);
  return numeros;
}

}  // namespace

std::string versaoExecutavel() {
  return std::to_string(TALVORA_VERSION_MAJOR) + "." + std::to_string(TALVORA_VERSION_MINOR) + "." +
         std::to_string(TALVORA_VERSION_PATCH) + "." + std::to_string(TALVORA_VERSION_TWEAK);
}

bool existeAtualizacao(const std::string& local, const std::string& publicada) {
  const auto l = partes(local);
  const auto p = partes(publicada);
  for (size_t i = 0; i < l.size(); ++i) {
    if (p[i] > l[i]) return true;
  }
  return false;
}

// versaoExe takes no part in the comparison; it is only recorded at the end, whether or not an
// update was found.
bool verificarVersao(iTelaVersao& tela, const ConfigSuporte& config, const std::filesystem::path& arquivoLocal,
                     const std::string& versaoExe) {
  TControllerVersaoJSON controle(config, arquivoLocal);
  controle.lerJSON_VersaoONLINE(&tela);
  controle.lerJSON_VersaoLOCAL();
  const bool atualizacao = existeAtualizacao(controle.getVersao(), controle.getVersaoOnline());
  if (atualizacao) tela.exibirMensagem(kNovaAtualizacao);
  controle.gravarInfo(kSistema, versaoExe);
  return atualizacao;
}

// Supplies the program's own settings, file and version; the longer form takes them from the
// caller.
bool verificarVersao(iTelaVersao& tela) {
  return verificarVersao(tela, lerConfigSuporte(), TControllerVersaoJSON::arquivoVersaoLocal(), versaoExecutavel());
}

}  // namespace talvora::app
