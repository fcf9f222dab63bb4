// What the start-up screens need of the database assistant (the schema check,
// its repair and the first data of a new database). The screens take it from a
// factory, so the program wires the real assistant and tests a stand-in.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace talvora::app {

// The first line of every failed creation's message; the lines below say why.
inline constexpr const char* kBancoNaoCriado = "O banco de dados não foi criado.";

class iAssistenteDB {
 public:
  virtual ~iAssistenteDB() = default;
  // Called with a text at every step of the work.
  virtual void setProgresso(std::function<void(const std::string&)> progresso) = 0;
  // The number of entity classes the check walks, and the one it is at.
  virtual int getTotalDeModels() const = 0;
  virtual int getIndexProgress() const = 0;
  // True when the database matches every entity class; with `corrigir` the
  // differences are repaired on the way.
  virtual bool analisaBanco(bool corrigir) = 0;
  // Creates the database file; raises, beginning with kBancoNaoCriado and
  // saying why, when it could not.
  virtual void criarDB(const std::string& arquivo) = 0;
  // Repair and first data of a new, empty database.
  virtual void popularBancoVazio() = 0;
};

using FabricaAssistenteDB = std::function<std::unique_ptr<iAssistenteDB>()>;

}  // namespace talvora::app
