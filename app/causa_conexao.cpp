#include "app/causa_conexao.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <initializer_list>
#include <vector>

#include "app/inicializacao.h"
#include "persistence/errors.h"

namespace talvora::app {
namespace {

// Firebird's status codes of the failures below (the engine's message list).
constexpr long kBadDbFormat = 335544323L;    // not a valid database
constexpr long kNoPriv = 335544352L;         // no permission for ... access
constexpr long kLogin = 335544472L;          // user name and password are not defined
constexpr long kNetworkError = 335544721L;   // unable to complete network request
constexpr long kNetConnectErr = 335544722L;  // failed to establish a connection
constexpr long kReadOnlyDb = 335544765L;     // attempted update on a read-only database
constexpr long kAlreadyOpened = 335545107L;  // already opened with an incompatible engine instance

enum class Tipo { EmUso, SemServidor, Login, Inexistente, NaoEBanco, SemPermissao, Nenhum };

const char* linhaDe(Tipo t) {
  switch (t) {
    case Tipo::EmUso:
      return "O banco de dados está aberto em outro programa. Vários caixas num mesmo banco precisam do servidor "
             "Firebird: veja \"Several stations on one database\" no README.";
    case Tipo::SemServidor:
      return "O servidor de banco de dados %s não responde: confira o endereço, a porta e se o servidor está ligado.";
    case Tipo::Login: return "Usuário ou senha do banco de dados incorretos.";
    case Tipo::Inexistente: return "O arquivo do banco de dados não existe.";
    case Tipo::NaoEBanco: return "O arquivo informado não é um banco de dados.";
    case Tipo::SemPermissao: return "Sem permissão para abrir o banco de dados para gravação.";
    case Tipo::Nenhum: break;
  }
  return "";
}

// By the status codes and the system's error number; the first kind that
// matches wins (a missing file on a server also comes as an I/O error).
Tipo porCodigos(const std::vector<long>& codigos, int erroSistema) {
  auto tem = [&](std::initializer_list<long> quais) {
    return std::any_of(quais.begin(), quais.end(),
                       [&](long c) { return std::find(codigos.begin(), codigos.end(), c) != codigos.end(); });
  };
  if (tem({kAlreadyOpened})) return Tipo::EmUso;
  if (tem({kNetworkError, kNetConnectErr}) || erroSistema == ECONNREFUSED || erroSistema == EHOSTUNREACH ||
      erroSistema == ENETUNREACH || erroSistema == ETIMEDOUT)
    return Tipo::SemServidor;
  if (tem({kLogin})) return Tipo::Login;
  if (erroSistema == ENOENT || erroSistema == ENOTDIR) return Tipo::Inexistente;
  if (tem({kBadDbFormat}) || erroSistema == EISDIR) return Tipo::NaoEBanco;
  if (tem({kNoPriv, kReadOnlyDb}) || erroSistema == EACCES || erroSistema == EPERM || erroSistema == EROFS)
    return Tipo::SemPermissao;
  return Tipo::Nenhum;
}

// The PostgreSQL client's text of a failed connection, which carries no code.
Tipo porTexto(const std::string& texto) {
  const struct {
    const char* sinal;
    Tipo tipo;
  } sinais[] = {
      {"Connection refused", Tipo::SemServidor},
      {"password authentication failed", Tipo::Login},
  };
  for (const auto& s : sinais)
    if (texto.find(s.sinal) != std::string::npos) return s.tipo;
  return Tipo::Nenhum;
}

}  // namespace

std::string causaFalhaConexao(const std::exception& erro, const std::string& servidor) {
  Tipo tipo = Tipo::Nenhum;
  if (const auto* banco = dynamic_cast<const persistence::EDatabaseError*>(&erro)) {
    if (banco->sqlState() == "28P01" || banco->sqlState() == "28000")
      tipo = Tipo::Login;
    else if (!banco->codes().empty() || banco->systemError() != 0)
      tipo = porCodigos(banco->codes(), banco->systemError());
    else if (banco->sqlState().empty())
      tipo = porTexto(banco->what());
  }
  std::string linha = linhaDe(tipo);
  if (auto p = linha.find("%s"); p != std::string::npos)
    linha.replace(p, 2, servidor.empty() ? std::string("local") : "\"" + servidor + "\"");
  return linha;
}

std::string mensagemFalhaConexao(const std::exception& erro, const std::string& servidor) {
  std::string causa = causaFalhaConexao(erro, servidor);
  return causa.empty() ? std::string(kErroConexao) : std::string(kErroConexao) + "\n" + causa;
}

}  // namespace talvora::app
