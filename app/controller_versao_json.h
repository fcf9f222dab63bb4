// The version files: the local "configs.json" in the Talvora folder, which
// records the version that ran last, and the published "update.json" of the
// support service.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/config_suporte.h"

namespace talvora::app {

inline constexpr const char* kVerificandoAtualizacoes = "Verificando atualizações";

struct TVersaoJSON {
  std::string Sistema;
  std::string Versao;
  std::string Observacao;
  std::string VersaoOnline;
};

// What the version check needs of the screens: the small window shown while
// the published file is fetched, and the program's message window.
class iTelaVersao {
 public:
  virtual ~iTelaVersao() = default;
  // Shows the small window with `texto` and paints it before the blocking request.
  virtual void mostrarEspera(const std::string& texto) = 0;
  virtual void fecharEspera() = 0;
  // exibirMensagem without countdown.
  virtual void exibirMensagem(const std::string& texto) = 0;
};

// One entry per object of the text that no other object encloses, with the
// "Sistema", "Versao" and "Observacao" found anywhere inside it, in order
// (the last of a name wins). Nothing when the text is not JSON.
std::optional<std::vector<TVersaoJSON>> lerEntradasVersao(std::string_view texto);

class TControllerVersaoJSON {
 public:
  // Reads the local file.
  explicit TControllerVersaoJSON(ConfigSuporte config = lerConfigSuporte(),
                                 std::filesystem::path arquivoLocal = arquivoVersaoLocal());

  static std::filesystem::path arquivoVersaoLocal();

  // Takes "Sistema" and "Versao" of the local file; a missing or unreadable file leaves them as they are.
  void lerJSON_VersaoLOCAL();
  // Fetches the published file (showing `tela`'s small window meanwhile, when given) and takes its
  // "Versao" and "Observacao". Aborts silently when nothing usable came back.
  void lerJSON_VersaoONLINE(iTelaVersao* tela = nullptr);
  // Replaces the local file with one naming `Sistema` and `Versao`, and keeps both.
  void gravarInfo(const std::string& Sistema, const std::string& Versao);

  std::string getSistema() const { return FVersaoJSON.Sistema; }
  std::string getVersao() const { return FVersaoJSON.Versao; }
  std::string getVersaoOnline() const { return FVersaoJSON.VersaoOnline; }
  std::string getObservacaoVersao() const { return FVersaoJSON.Observacao; }

 private:
  ConfigSuporte config_;
  std::filesystem::path arquivoLocal_;
  TVersaoJSON FVersaoJSON;
};

}  // namespace talvora::app
