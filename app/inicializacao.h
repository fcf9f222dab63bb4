// The program's start-up, in its order: the database connection, the session
// controller, the schema check, the login, the user and station labels, the
// version check, the version and address labels. The screens it opens and the
// services it calls come from outside, so the order and its failures read here
// apart from any window.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/assistente_db.h"
#include "app/config_suporte.h"
#include "app/controller_versao_json.h"
#include "platform/host_info.h"

namespace talvora::app {

inline constexpr const char* kErroConexao = "Error de conexão com o banco de dados!";
inline constexpr const char* kPrefixoIP = "IP do Computador: ";

// The connection error as the user reads it: the message above, then which
// settings file was read and which of its settings is missing (the defaults
// that stood in for it explain the database's own error), or, with every
// setting there, the database's error.
std::string mensagemErroConexao(const std::filesystem::path& arquivo, const std::exception& erro);

// Qt's own translations for the desktop's language (the file dialog's
// "Salvar", "Cancelar", the buttons of every dialog Qt draws), from the
// folder Qt installs them in; false when that language has none there.
bool instalarTraducoesQt();

// What the login answers: whether a login succeeded and the user's name.
struct TSaidaLOGIN {
  bool retornoBool = false;
  std::string retornoNome;
};

// The screens the start-up opens, each modal.
class iTelasInicio {
 public:
  virtual ~iTelasInicio() = default;
  virtual void exibirMensagem(const std::string& texto) = 0;
  // The database maintenance screen; closing it ends the program.
  virtual void abrirAssistenteBanco() = 0;
  // The splash screen with the schema check; its result.
  virtual bool abrirSplash() = 0;
  virtual TSaidaLOGIN abrirLogin() = 0;
  virtual iTelaVersao& telaVersao() = 0;
};

// What the start-up calls outside the screens.
struct ServicosInicio {
  // Readies the Talvora folder before the connection (the program's first
  // start: the settings file and the files a new database needs); raises
  // saying what could not be written, or EPastaTalvora for a folder that is
  // not the user's own, which ends the start after its message.
  std::function<void()> prepararPasta;
  // Opens the program's connection from the settings file; false without an
  // error ends the program quietly.
  std::function<bool(const std::filesystem::path&)> conectarBanco;
  // Creates the session controller (station, company, settings); may raise.
  std::function<void()> criarSessao;
  // The station's cash-register number, when this computer is a cash register.
  std::function<std::optional<int>()> numeroCaixa;
  std::shared_ptr<HostInfo> host;
  ConfigSuporte suporte;
  std::filesystem::path arquivoVersaoLocal;
  std::string versaoExecutavel;
};

// The program's own services: the data-access object, the session controller,
// this machine, the support settings and the executable's version.
ServicosInicio servicosDoPrograma();

struct ResultadoInicio {
  bool encerrar = false;  // the program ends without showing the main window
  std::string usuario;
  std::string caixa;  // "CAIXA 3", or empty for a station that is no cash register
  // The version check reached the published file; the update flag and the
  // address are set only then (otherwise the address label stays empty).
  bool versaoVerificada = false;
  bool atualizacao = false;
  std::string versao;  // the executable's, known in any case once logged in
  std::string ip;      // "IP do Computador: " and the address
};

ResultadoInicio executarInicio(iTelasInicio& telas, const ServicosInicio& servicos);

}  // namespace talvora::app
