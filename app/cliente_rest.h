// The calls to the support service: the published version file and the
// support tickets. A request that fails to complete ends the caller's action
// silently (Abort), except the version file, whose caller decides.
#pragma once

#include <string>

#include "app/config_suporte.h"

namespace talvora::app {

// The CNPJ the main window's support tile sends with every ticket.
inline constexpr const char* kCnpjChamado = "27712";

inline constexpr const char* kChamadoAberto =
    "Atendimento Aberto com sucesso! Breve um de nossos técnicos irá entrar em contato contigo.";
inline constexpr const char* kChamadoJaAberto = "Já existe um atendimento em aberto!";
inline constexpr const char* kChamadoFalhou = "Falha ao abrir o atendimento, favor ligar no suporte técnico.";

class ClienteREST {
 public:
  explicit ClienteREST(ConfigSuporte config = lerConfigSuporte());

  // GET of "/update.json": its body, whatever the status; EHttpFalha when the request fails.
  std::string lerJsonVersaoONLINE() const;
  // Posts "cnpj" and "problema"; the answer as the message for the user.
  std::string abrirChamado(const std::string& cnpj, const std::string& problema) const;
  // Whether the service answers exactly "100" for this CNPJ.
  bool temChamadoAberto(const std::string& cnpj) const;
  // The service's answer, unchanged.
  std::string comandoREST_SQL(const std::string& cnpj) const;

 private:
  std::string postar(const std::string& caminho, const std::string& cnpj, const std::string* problema) const;

  ConfigSuporte config_;
};

}  // namespace talvora::app
