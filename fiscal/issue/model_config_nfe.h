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
  // A new row starts at layout 4.00 and in homologation: saved as it opens,
  // it sends nothing obsolete and nothing to the real authority. A stored row
  // keeps its codes (a NULL reads as 0).
  int VERSAOLAYOUT = 3;
  int NFE_AMBIENTE = 1;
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
  // The certificates (a PEM or DER file, or a folder of them) that the TLS
  // check of the authority's servers trusts beside the system's roots.
  std::string PATHARQCA;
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
