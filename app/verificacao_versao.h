// The version check the main window runs after the login: it tells the user
// when a newer version is published and records the running executable's
// version for the next start. The main window, after the login:
//
//   TelaVersaoQt tela(this);                       // app/view_rest.h
//   try {
//     painelAtualizacao->setVisible(verificarVersao(tela));
//   } catch (const EAbort&) {
//     return;  // nothing published could be read: the start-up ends here, quietly
//   }
#pragma once

#include <filesystem>
#include <string>

#include "app/config_suporte.h"
#include "app/controller_versao_json.h"

namespace talvora::app {

inline constexpr const char* kSistema = "TalvoraPDV";
inline constexpr const char* kNovaAtualizacao = "Existe uma nova atualização disponível";

// The running executable's version: four numbers joined with ".".
std::string versaoExecutavel();

// True when any of the first four parts of `publicada` is greater than the same
// part of `local`, each position on its own (2.0.0.0 against a published 1.5.0.0
// is an update). A missing or non-numeric part counts as 0.
bool existeAtualizacao(const std::string& local, const std::string& publicada);

// Fetches the published file, compares it with the local one, shows
// "Existe uma nova atualização disponível" when an update exists, and records
// `versaoExe` in the local file. Returns whether the main window shows its panel
// "Atualização Disponível". When the published file cannot be fetched it ends with
// Abort() and leaves the local file alone: the start-up ends there quietly.
// A local file that cannot be written raises std::exception with the reason.
bool verificarVersao(iTelaVersao& tela, const ConfigSuporte& config, const std::filesystem::path& arquivoLocal,
                     const std::string& versaoExe);
bool verificarVersao(iTelaVersao& tela);

}  // namespace talvora::app
