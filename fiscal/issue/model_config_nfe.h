// The NF-e settings row: certificate, layout, environment, numbering and the
// folders of the fiscal files.
#pragma once

#include <string>

#include "persistence/tabela.h"

namespace talvora::fiscal {

class TModelConfig_NFe : public persistence::TTabela {
 public:
  int ID = 0;
  std::string CERTNUMSERIE;
  std::string CERTIFICADO;
  std::string CERTSENHA;
  int VERSAOLAYOUT = 0;
  int NFE_AMBIENTE = 0;
  int NFE_SERIE = 0;
  int NFE_NSU = 0;
  int NFE_MODELO = 0;
  std::string PATHARQNFE;
  std::string PATHARQEVENTOS;
  std::string PATHARQINU;
  std::string PATHARQSCHEMAS;
  std::string PATHARQLOGS;
  std::string PATHARQCANT;
  std::string PATHARQCCE;
  int TIPO_CERTIFICADO = 0;

  TModelConfig_NFe() = default;
  explicit TModelConfig_NFe(int ACod) { carregar(ACod); }
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }
};

}  // namespace talvora::fiscal
