// The database assistant: keeps the Firebird schema in step with the entity
// descriptions. The check (every start) only says whether every table and
// column is there and wide enough, and whether the stock balance and the
// program's indexes are; the repair creates what is missing, widens short text
// columns, disarms legacy domains, (re)creates the stock and transfer
// triggers, and checks the stock balance against the movements, rebuilding it
// where it differs. A new database then gets its first data.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "persistence/tabela.h"

namespace talvora::app {

class TControllerAssistenteDB {
 public:
  using TEventoProgresso = std::function<void(const std::string&)>;

  // The entity classes of the system, in the order the check visits them.
  static std::vector<const persistence::TClassTabela*> modelosDoSistema();

  // Reads the database's table list once, when the program's connection is open.
  TControllerAssistenteDB();

  // Where the progress texts go; set before any run.
  void OnExecute(TEventoProgresso Value) { FEvent = std::move(Value); }

  // Check (Corrigir false): whether the database matches, stopping at the first
  // missing table, missing column or short text column, then at a missing stock
  // balance or index. Repair (true): true once everything was created, added
  // and widened. Without a connection at creation
  // nothing is looked at or changed and the answer is false.
  bool analisaBanco(bool Corrigir);
  // Creates the database file of the connection settings when Path does not
  // exist; true once it exists. Raises, with kBancoNaoCriado and why, when the
  // settings file is missing, names a server or another file, or the engine
  // refused.
  bool criarDB(const std::filesystem::path& Path);
  // The repair, then the first data of a new database.
  void popularBancoVazio();

  int getIndexProgress() const { return FIndexPrograss; }
  int getTotalDeModels() const { return static_cast<int>(FModelsSistema.size()); }

 private:
  struct TColunaMeta {
    int tamanho = 0;               // characters
    bool caracterSimples = false;  // CHAR/VARCHAR in a one-byte character set
  };
  using TColunas = std::map<std::string, TColunaMeta>;

  void reportar(const std::string& texto) const;
  std::map<std::string, TColunas> lerColunas() const;
  bool verificarCampos(const persistence::TClassTabela& c, const TColunas& colunas) const;
  void corrigirCampos(const persistence::TClassTabela& c, const TColunas& colunas) const;
  void criarTabela(const persistence::TClassTabela& c) const;
  void desativarDomains() const;
  void criarTriggers() const;
  void criarIndices() const;
  bool saldoEstoquePresente() const;
  void criarSaldoEstoque() const;
  bool bandeirasPorCodigo() const;
  void converterBandeiras() const;
  void garantirPerfilAdministrador() const;
  void importarPrimeirosDados(const std::string& arquivo,
                              const std::function<void(const std::vector<std::string>&)>& importar) const;
  static int inserirPerfilAdministrador();  // its key

  std::vector<const persistence::TClassTabela*> FModelsSistema;
  std::set<std::string> FDMetaTabela;
  bool FConectado = false;
  int FIndexPrograss = 0;
  TEventoProgresso FEvent;
};

}  // namespace talvora::app
