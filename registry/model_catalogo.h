// What the point of sale sells and how it is taxed, apart from the products:
// units, groups (with the printer of their order tickets and the observations
// they offer), observations, ICMS, PIS and COFINS rules, and NCM codes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "persistence/tabela.h"
#include "registry/importacao.h"
#include "registry/model_caixa.h"

namespace talvora::app {

class TModelUnidades : public persistence::TTabela {
 public:
  int UNI_ID = 0;
  std::string UNI_NOME;
  std::string UNI_SIGLA;

  TModelUnidades() = default;
  explicit TModelUnidades(int ACod) { carregar(ACod); }
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }
};

class TModelObservacoes : public persistence::TTabela {
 public:
  int OBS_ID = 0;
  std::string OBS_NOME;

  TModelObservacoes() = default;
  explicit TModelObservacoes(int ACod) { carregar(ACod); }
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }
};

// The link of an observation to a group (detail of GRUPOS).
class TModelGruposObserv : public persistence::TTabela {
 public:
  int GRP_OBS_ID = 0;
  int GRP_PK_ID = 0;
  int GRP_PK_OBS = 0;

  TModelGruposObserv() = default;
  explicit TModelGruposObserv(int ACod) { carregar(ACod); }
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }
};

class TModelGrupos : public persistence::TTabela {
 public:
  int GRP_ID = 0;
  std::string GRP_NOME;
  int GRP_ORDENACAO = 0;
  int GRP_IMPRESSORA_PK = 0;  // IMP_ID of the printer of its order tickets; 0 = none

  // The printer row of GRP_IMPRESSORA_PK, loaded with the group by key.
  std::shared_ptr<TModelImpressoras> IMPRESSORA_COMANDA;

  TModelGrupos() = default;
  explicit TModelGrupos(int ACodigo);
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }

  // The group's observations; empty when it has none.
  std::vector<std::unique_ptr<TModelObservacoes>> getMinhasObsercacoes() const;
  void addObservacao(int ACodigoObservacao);
  // Deletes the link whose GRP_OBS_ID is the argument.
  void delObservacao(int AcodigoObservacao);
};

class TModelTributacao : public persistence::TTabela {
 public:
  int TRIB_ID = 0;
  std::string TRIB_NOME;
  std::string TRIB_CFOP;
  int TRIB_CST = 0;  // index in the CST list: 0 "00", 1 "10", 2 "20", ...
  int TRIB_CST_ORIG = 0;
  double TRIB_ALIQ = 0;
  int TRIB_CSOSN = 0;  // 0 none, 1 "101", 2 "102", ...
  double TRIB_RED_BC = 0;
  double TRIB_RED_BCST = 0;

  TModelTributacao() = default;
  explicit TModelTributacao(int CodigoTrib) { carregar(CodigoTrib); }
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }
};

class TModelTributacaoPIS : public persistence::TTabela {
 public:
  int TRIB_PIS_ID = 0;
  std::string TRIB_PIS_NOME;
  double TRIB_PIS_ALIQ = 0;
  int TRIB_PIS_CST = 0;

  TModelTributacaoPIS() = default;
  explicit TModelTributacaoPIS(int ACod) { carregar(ACod); }
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }

  // The rule of key `cod`, or none when no row has it.
  static std::unique_ptr<TModelTributacaoPIS> _getObjectModel(int cod);
};

class TModelTributacaoCOFINS : public persistence::TTabela {
 public:
  int TRIB_COFINS_ID = 0;
  std::string TRIB_COFINS_NOME;
  double TRIB_COFINS_ALIQ = 0;
  int TRIB_COFINS_CST = 0;

  TModelTributacaoCOFINS() = default;
  explicit TModelTributacaoCOFINS(int ACod) { carregar(ACod); }
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }

  static std::unique_ptr<TModelTributacaoCOFINS> _getObjectModel(int cod);
};

class TModelNCM : public persistence::TTabela {
 public:
  int NCM_ID = 0;
  std::string NCM_DESCRICAO;
  std::string NCM_CODIGO;
  double NCM_ALIQUOTA = 0;

  TModelNCM() = default;
  explicit TModelNCM(int ACod) { carregar(ACod); }
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }

  // Imports "code|description" lines after a header line: the code upper-cased,
  // the description upper-cased and cut to 49 characters. Lines missing either
  // are skipped. A code longer than its column, or a file where no line gives
  // a code, raises EImportacao and nothing of the file is stored.
  TResultadoImportacao importarNCM(const std::vector<std::string>& Lista, const TPassoImportacao& progresso = {});
};

// The fields of one line of an import file, split at "|": at most `maximo`,
// missing ones empty, a carriage return at the end of the line dropped.
std::vector<std::string> camposImportacao(const std::string& linha, size_t maximo);

}  // namespace talvora::app
