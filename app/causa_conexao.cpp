#include "app/causa_conexao.h"

#include <array>

#include "app/inicializacao.h"

namespace talvora::app {
namespace {

struct Causa {
  std::array<const char*, 3> sinais;  // any of these in the engine's text
  const char* linha;                  // "%s" stands for the server
};

// First match wins: a missing file on a server also reads as an I/O error,
// so the more telling signs come first.
const Causa kCausas[] = {
    {{"Database already opened with engine instance", "incompatible with current", nullptr},
     "O banco de dados está aberto em outro programa. Vários caixas num mesmo banco precisam do servidor "
     "Firebird: veja \"Several stations on one database\" no README."},
    {{"Unable to complete network request", "Failed to establish a connection", "Connection refused"},
     "O servidor de banco de dados %s não responde: confira o endereço, a porta e se o servidor está ligado."},
    {{"user name and password are not defined", "password authentication failed", nullptr},
     "Usuário ou senha do banco de dados incorretos."},
    {{"No such file or directory", nullptr, nullptr}, "O arquivo do banco de dados não existe."},
    {{"not a valid database", "File size is less than expected", "Is a directory"},
     "O arquivo informado não é um banco de dados."},
    {{"no permission for read-write access", "Permission denied", "read-only"},
     "Sem permissão para abrir o banco de dados para gravação."},
};

}  // namespace

std::string causaFalhaConexao(const std::string& texto, const std::string& servidor) {
  for (const Causa& c : kCausas) {
    bool achou = false;
    for (const char* s : c.sinais) achou = achou || (s && texto.find(s) != std::string::npos);
    if (!achou) continue;
    std::string linha = c.linha;
    if (auto p = linha.find("%s"); p != std::string::npos)
      linha.replace(p, 2, servidor.empty() ? std::string("local") : "\"" + servidor + "\"");
    return linha;
  }
  return {};
}

std::string mensagemFalhaConexao(const std::string& texto, const std::string& servidor) {
  std::string causa = causaFalhaConexao(texto, servidor);
  return causa.empty() ? std::string(kErroConexao) : std::string(kErroConexao) + "\n" + causa;
}

}  // namespace talvora::app
