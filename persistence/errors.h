// Errors of the persistence layer: the framework's own messages and the
// database's messages passed on, with the driver's codes for callers that
// need to tell a refused foreign key from any other failure.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace talvora::persistence {

class EDatabaseError : public std::runtime_error {
 public:
  explicit EDatabaseError(const std::string& message, long code = 0, std::string sqlState = {}, bool foreignKey = false,
                          std::vector<long> codes = {}, int systemError = 0)
      : std::runtime_error(message),
        code_(code),
        sqlState_(std::move(sqlState)),
        foreignKey_(foreignKey),
        codes_(std::move(codes)),
        systemError_(systemError) {}

  // Firebird's main status code, or 0.
  long code() const { return code_; }
  // Every status code of Firebird's status vector, the main one first: what
  // the failure was, whatever language the message text came in.
  const std::vector<long>& codes() const { return codes_; }
  // The operating system's error number the engine met (errno: a missing
  // file, a refused connection), or 0.
  int systemError() const { return systemError_; }
  // PostgreSQL's SQLSTATE, or empty.
  const std::string& sqlState() const { return sqlState_; }
  // The statement was refused because other rows refer to this one.
  bool isForeignKeyViolation() const { return foreignKey_; }
  // Another transaction changed the row first (Firebird's "update conflicts
  // with concurrent update", or a serialisation failure on PostgreSQL): the
  // statement did nothing and may simply be run again.
  bool isUpdateConflict() const { return code_ == 335544336L || sqlState_ == "40001" || sqlState_ == "40P01"; }
  // The statement waited for a row another transaction holds for as long as
  // the connection waits (Firebird's lock time-out, PostgreSQL's 55P03).
  bool isEsperaDeBloqueio() const { return code_ == 335544510L || sqlState_ == "55P03"; }

 private:
  long code_;
  std::string sqlState_;
  bool foreignKey_;
  std::vector<long> codes_;
  int systemError_;
};

// The database server stopped answering the connection: it went down, was
// restarted, or the link to it was cut. What the cashier reads is said in the
// shop's words (kServidorNaoResponde); the engine's own text, in the system's
// language, is kept for the log. The connection takes itself for lost and
// attaches again at its next statement, so the step can simply be repeated
// once the server answers.
class EConexaoPerdida : public EDatabaseError {
 public:
  EConexaoPerdida(std::string textoMotor, long code, std::vector<long> codes = {}, std::string sqlState = {});
  const std::string& textoMotor() const { return textoMotor_; }

 private:
  std::string textoMotor_;
};

// An update conflict with another station that lasted longer than the work
// may wait for it (repetirEmConflito): the cashier reads it in the shop's
// words (kOutroCaixaGravando), the engine's own text is kept for the log. It
// is still an update conflict, for a caller that repeats a larger step.
class EConflitoEntreCaixas : public EDatabaseError {
 public:
  explicit EConflitoEntreCaixas(const EDatabaseError& conflito);
  const std::string& textoMotor() const { return textoMotor_; }

 private:
  std::string textoMotor_;
};

// The framework's own messages.
inline constexpr const char* kDaoNaoInicializado = "DAO não inicializado!";
inline constexpr const char* kArquivoConfiguracaoNaoEncontrado = "Arquivo de configuração não encontrado";
inline constexpr const char* kRegistroComRelacionamento =
    "Registro com relacionamento em outras tabelas. Não foi possível excluir.";
inline constexpr const char* kTipoCampoNaoConhecido = "Tipo do campo não conhecido!";
inline constexpr const char* kServidorNaoResponde =
    "O servidor de banco de dados não responde. O que está na tela foi mantido: confira se o servidor está ligado e "
    "repita a operação.";

inline constexpr const char* kOutroCaixaGravando =
    "Outro caixa estava gravando os mesmos dados ao mesmo tempo e este não pôde gravar. O que está na tela foi "
    "mantido: repita a operação.";

inline EConflitoEntreCaixas::EConflitoEntreCaixas(const EDatabaseError& conflito)
    : EDatabaseError(kOutroCaixaGravando, conflito.code(), conflito.sqlState(), false, conflito.codes()),
      textoMotor_(conflito.what()) {}

inline EConexaoPerdida::EConexaoPerdida(std::string textoMotor, long code, std::vector<long> codes, std::string sqlState)
    : EDatabaseError(kServidorNaoResponde, code, std::move(sqlState), false, std::move(codes)),
      textoMotor_(std::move(textoMotor)) {}

}  // namespace talvora::persistence
