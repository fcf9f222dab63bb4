// Products, with their unit, group, tax rules and NCM code; the duplicate
// barcode rule on insert, the barcode kinds, and the import of products from
// the lines of a text file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "persistence/tabela.h"
#include "registry/model_catalogo.h"

namespace talvora::app {

enum class TTipoBarras { EAN8, EAN13, GTIN, OUTROS };

std::string tipoBarrasToString(TTipoBarras tipo);
int tipoBarrasToInteger(TTipoBarras tipo);

struct TLinhaProduto;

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
  // codes they name when missing. Every line is read before anything is
  // stored, and the file is stored whole or not at all: a bad line or a file
  // where no line gives a product raises EImportacao, a duplicate barcode ends
  // with Abort(), and neither leaves a row.
  TResultadoImportacao ImportarProdutos(const std::vector<std::string>& Lista, const TPassoImportacao& progresso = {});

 private:
  static void importarLinha(const TLinhaProduto& l);
  void verificarBarrasDuplicado() const;
};

// One line of the product import file, read and converted, before anything is
// looked up or stored.
struct TLinhaProduto {
  std::string barras;  // upper-cased, at most 14 characters
  std::string nome;    // upper-cased, at most 50 characters
  double custo = 0;
  double preco = 0;
  int status = 0;
  std::string unidade;        // the unit's name; its first two characters are its abbreviation
  std::string grupo;          // the group's name, as written
  std::string aliquotaTexto;  // the ICMS rate as written, for the name of a new rule
  double aliquota = 0;
  std::string ncm;        // upper-cased, at most 8 characters; empty: none
  double quantidade = 0;  // 0 when empty
};

// Line `indice` of the file: none for a line that is skipped (no name, sale
// price or group). A cost, sale price or rate that is not a number in the local
// format (an empty rate too), a price that is negative or beyond what an NF-e
// carries (11 digits before the comma), a rate outside 0 to 100, a status
// other than 1 (active) or 0, a quantity given that is not such a number, or a
// unit, group or rate too long for the rows it makes raises EImportacao.
std::optional<TLinhaProduto> lerLinhaProduto(const std::vector<std::string>& Lista, size_t indice);

}  // namespace talvora::app
