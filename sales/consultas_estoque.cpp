#include "sales/consultas_estoque.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>

#include "persistence/facade.h"
#include "persistence/query.h"
#include "platform/text.h"
#include "platform/unicode.h"
#include "registry/model_catalogo.h"
#include "registry/model_produto.h"
#include "registry/parametros_sql.h"

namespace talvora::sales {
namespace {

constexpr const char* kColunasProduto =
    "PROD_ID,PROD_BARRAS,PROD_NOME,PROD_CUSTO,PROD_TIPO_BARRAS, PROD_MARGEM,PROD_PRECO ,PROD_STATUS , PROD_UNID_PK, "
    "PROD_GRUPO_PK , PROD_IMP_EST_PK , PROD_IMP_PIS_PK , PROD_IMP_COFINS_PK, PROD_NCM , PROD_CEST ,PROD_COMPLEMENTO "
    ", PROD_INGREDIENTE , (select sum(qtd_mov) from MOVIMENTACAO_ESTOQUE where produto = prod_id) as PROD_QTD, "
    "PROD_QTD_MIN , PROD_QTD_MAX , PROD_IMPR_COMANDA , PROD_PAGA_TAXA , PROD_DT_CADASTRO , PROD_DT_ULT_VENDA , "
    "PROD_DT_ULT_COMPRA,PROD_OBSERVACAO  ";

// A product code as the database holds it: a whole number within the integer
// column's range (a 13-digit barcode is no code).
persistence::TParamValue codigoProduto(const std::string& texto) {
  int64_t v = 0;
  const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), v);
  if (texto.empty() || erro != std::errc() || fim != texto.data() + texto.size() ||
      v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    return persistence::TParamValue::nulo();
  return persistence::TParamValue::inteiro(v);
}

}  // namespace

persistence::TResultORM pesquisarProdutos(int modo, const std::string& texto) {
  const std::string cabeca = std::string("SELECT ") + kColunasProduto +
                             " FROM PRODUTO WHERE PROD_STATUS = 1 AND PROD_COMPLEMENTO = 'N' AND "
                             "PROD_INGREDIENTE = 'N' AND ";
  // Shaped by the product's class before it runs: the statement, with the
  // stock it sums for every row, runs once.
  const persistence::TClassTabela& produto = app::TModelProduto::Classe();
  switch (modo) {
    case 1:
      return persistence::consultarModelo(produto,
                                          cabeca + "PROD_ID = :CODIGO OR PROD_BARRAS = :BARRAS ORDER BY PROD_ID DESC ",
                                          {{"CODIGO", codigoProduto(texto)}, {"BARRAS", app::textoComparado(texto)}});
    case 2:
      return persistence::consultarModelo(
          produto, cabeca + "PROD_NOME like :NOME  or PROD_BARRAS = :BARRAS ORDER BY PROD_PRECO ASC ",
          // Names are stored in capitals: what the operator types in lower case finds them too.
          {{"NOME", app::textoComparado("%" + unicodeUpper(texto) + "%")}, {"BARRAS", app::textoComparado(texto)}});
    default:
      return persistence::consultarModelo(produto, std::string("SELECT ") + kColunasProduto +
                                                       " FROM PRODUTO where PROD_STATUS = 1 and PROD_COMPLEMENTO = "
                                                       "'N' and PROD_INGREDIENTE = 'N' ORDER BY PROD_ID DESC ");
  }
}

int getEstoqueProduto(int produto) {
  // The product is bound: every scan at the checkout runs the one prepared statement.
  const auto r =
      persistence::consultarSQL("select sum(qtd_mov) as qtd from MOVIMENTACAO_ESTOQUE where produto = :PRODUTO",
                                {{"PRODUTO", persistence::TParamValue::inteiro(produto)}});
  return r.qryReturn->isEmpty() ? 0 : r.qryReturn->fieldByName("qtd").asInteger();
}

persistence::TResultORM getRelatorioEstoque(int status, bool zerado, bool positivo, bool negativo, int produto,
                                            int grupo) {
  std::string sql =
      "SELECT * FROM ( select   PROD_ID,PROD_NOME,PROD_UNID_PK,PROD_GRUPO_PK,PROD_STATUS,   (select sum(qtd_mov) "
      "from MOVIMENTACAO_ESTOQUE where produto = prod_id) as PROD_QTD,   PROD_CUSTO,PROD_PRECO,   (select "
      "sum(qtd_mov) from MOVIMENTACAO_ESTOQUE where produto = prod_id)*PROD_CUSTO as TOTCUSTO,   (select "
      "sum(qtd_mov) from MOVIMENTACAO_ESTOQUE where produto = prod_id)*PROD_PRECO as TOTVENDA   from PRODUTO ) "
      ",UNIDADES,GRUPOS WHERE PROD_UNID_PK = UNI_ID AND PROD_GRUPO_PK = GRP_ID ";
  if (status == 0) sql += "AND PROD_STATUS = 1 ";
  if (status == 1) sql += "AND PROD_STATUS = 0 ";
  std::string condicoes;
  auto juntar = [&](bool escolhido, const char* condicao) {
    if (!escolhido) return;
    condicoes += condicoes.empty() ? " AND ( " : " OR ";
    condicoes += condicao;
  };
  juntar(zerado, "  (prod_qtd is null or prod_qtd = 0) ");
  juntar(positivo, " PROD_QTD > 0 ");
  juntar(negativo, " PROD_QTD < 0 ");
  if (!condicoes.empty()) sql += condicoes + " ) ";
  if (produto > 0) sql += " AND ( PROD_ID = " + std::to_string(produto) + " ) ";
  if (grupo > 0) sql += " AND ( PROD_GRUPO_PK = " + std::to_string(grupo) + " ) ";
  return persistence::consultarSQL(sql);
}

persistence::TResultORM getListaGrupos() { return persistence::buscarTodos(app::TModelGrupos::Classe()); }

}  // namespace talvora::sales
