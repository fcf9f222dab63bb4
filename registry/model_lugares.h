// States and municipalities, the reference lists of the customer screen, with
// their imports from the lines of a text file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "persistence/tabela.h"
#include "registry/importacao.h"

namespace talvora::app {

class TModelUF : public persistence::TTabela {
 public:
  int UF_ID = 0;
  int UF_IBGE = 0;
  std::string UF_DESCRICAO;
  std::string UF_SIGLA;

  TModelUF() = default;
  explicit TModelUF(int ACod);
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }

  // "abbreviation|name|IBGE code" lines after a header line, upper-cased; a
  // line missing the abbreviation or the name is skipped. The file is stored
  // whole or not at all: a field too long for its column, an abbreviation that
  // is not two letters, a code that is not a state's two digits, or a file
  // where no line gives a state raises EImportacao and stores nothing (nor
  // clears anything). `substituir` clears the table, once every line passed, in
  // the transaction that stores them. Says how many rows it stored and lines
  // it skipped.
  TResultadoImportacao ImportarUFs(const std::vector<std::string>& Lista, const TPassoImportacao& progresso = {},
                                   bool substituir = false);
};

class TModelMunicipios : public persistence::TTabela {
 public:
  int MUN_ID = 0;
  std::string MUN_IBGE;
  std::string MUN_DESCRICAO;

  TModelMunicipios() = default;
  explicit TModelMunicipios(int ACod);
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }

  // "IBGE code|name" lines after a header line, upper-cased; whole or not at
  // all, as the states: a code that is not seven digits beginning with the
  // code of a state of the UF table is a bad line. `progresso`, when given, is
  // told the rows stored of all after each one (the full list runs to
  // thousands).
  TResultadoImportacao ImportarMunicipios(const std::vector<std::string>& Lista,
                                          const TPassoImportacao& progresso = {}, bool substituir = false);
};

}  // namespace talvora::app
