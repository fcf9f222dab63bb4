// The NF-e settings row: certificate, layout, environment, numbering and the
// folders of the fiscal files.
#pragma once

#include <optional>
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
  int NFE_MODELO = 55;  // kept when the row holds no model
  std::string PATHARQNFE;
  std::string PATHARQEVENTOS;
  std::string PATHARQINU;
  std::string PATHARQSCHEMAS;
  std::string PATHARQLOGS;
  std::string PATHARQCANT;
  std::string PATHARQCCE;
  int TIPO_CERTIFICADO = 0;
  // The token maker's PKCS#11 module for an A3 certificate; empty is the p11-kit proxy.
  std::string MODULOPKCS11;

  TModelConfig_NFe() = default;
  // The row by key (the settings in use are row 1).
  explicit TModelConfig_NFe(int ACod);
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }

  // Takes the next NF-e number: the database adds one to NFE_NSU and hands it
  // back in one statement, so records saved at once on two stations never
  // share a number (their items are linked by it). Raises when the row is missing.
  int incrementarNSU();
  // Stores the row; NFE_NSU is written only when it was changed on this object
  // since it was read, never set back by a copy held while numbers were taken.
  bool _update() override;
  // Takes the row and remembers the counter it read.
  void _fillFromResult(const persistence::TResultORM& ARes);

 private:
  std::optional<int> nsuLido_;
};

}  // namespace talvora::fiscal
