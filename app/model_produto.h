// Products, with their unit, group, tax rules and NCM code; the duplicate
// barcode rule on insert, the barcode kinds, and the import of products from
// the lines of a text file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/model_catalogo.h"
#include "persistence/tabela.h"

namespace talvora::app {

enum class TTipoBarras { EAN8, EAN13, GTIN, OUTROS };

std::string tipoBarrasToString(TTipoBarras tipo);
int tipoBarrasToInteger(TTipoBarras tipo);

class TModelProduto : public persistence::TTabela {
 public:
  int PROD_ID = 0;
  std::string PROD_BARRAS;
  std::string PROD_NOME;
  double PROD_CUSTO = 0;
  double PROD_MARGEM = 0;
  double PROD_PRECO = 0;
  int PROD_STATUS = 0;  // 1 = active
  int PROD_UNID_PK = 0;
  int PROD_GRUPO_PK = 0;
  int PROD_IMP_EST_PK = 0;
  int PROD_IMP_PIS_PK = 0;
  int PROD_IMP_COFINS_PK = 0;
  std::string PROD_NCM;  // the code itself, not NCM_ID
  std::string PROD_CEST;
  std::string PROD_COMPLEMENTO = "N";
  std::string PROD_INGREDIENTE = "N";
  double PROD_QTD = 0;
  double PROD_QTD_MIN = 0;
  double PROD_QTD_MAX = 0;
  std::string PROD_IMPR_COMANDA = "N";
  std::string PROD_PAGA_TAXA = "N";
  persistence::TDate PROD_DT_CADASTRO;
  persistence::TDate PROD_DT_ULT_VENDA;
  persistence::TDate PROD_DT_ULT_COMPRA;
  int PROD_TIPO_BARRAS = 0;  // a TTipoBarras code
  std::string PROD_OBSERVACAO;

  // Filled by the constructor by key. A unit, ICMS rule or group whose key has
  // no row is an empty object; a PIS or COFINS rule whose key has no row is absent.
  std::shared_ptr<TModelUnidades> UNID_MEDIDA;
  std::shared_ptr<TModelTributacao> TRIB_EST;
  std::shared_ptr<TModelGrupos> GRUPO;
  std::shared_ptr<TModelTributacaoPIS> TRIB_PIS;
  std::shared_ptr<TModelTributacaoCOFINS> TRIB_COFINS;

  TModelProduto() = default;
  explicit TModelProduto(int Codigo);
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }

  // Both inserts refuse a barcode that another product has: the message naming
  // that product is shown and the action ends with Abort(). _insertORM also
  // stamps today as the registration date.
  bool _insert() override;
  persistence::TResultORM _insertORM() override;

  // Imports products from "barcode|name|cost|price|status|unit|group|rate|NCM|quantity"
  // lines after a header line, creating the units, groups, ICMS rules and NCM
  // codes they name when missing. A duplicate barcode or a malformed number
  // ends the import at that line; the lines before it stay imported.
  void ImportarProdutos(const std::vector<std::string>& Lista);

 private:
  void verificarBarrasDuplicado() const;
};

}  // namespace talvora::app
