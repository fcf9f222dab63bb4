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
#include "sales/saldo_estoque.h"

namespace talvora::sales {
namespace {

// The product columns the searches list, the stock (PROD_QTD) being `qtd`.
std::string colunasProduto(const std::string& qtd) {
  return "PROD_ID,PROD_BARRAS,PROD_NOME,PROD_CUSTO,PROD_TIPO_BARRAS, PROD_MARGEM,PROD_PRECO ,PROD_STATUS , "
         "PROD_UNID_PK, PROD_GRUPO_PK , PROD_IMP_EST_PK , PROD_IMP_PIS_PK , PROD_IMP_COFINS_PK, PROD_NCM , PROD_CEST "
         ",PROD_COMPLEMENTO , PROD_INGREDIENTE , " +
         qtd +
         " as PROD_QTD, PROD_QTD_MIN , PROD_QTD_MAX , PROD_IMPR_COMANDA , PROD_PAGA_TAXA , PROD_DT_CADASTRO , "
         "PROD_DT_ULT_VENDA , PROD_DT_ULT_COMPRA,PROD_OBSERVACAO  ";
}

// One product's stock and every product's stock, from the balance the
// database keeps (sales/saldo_estoque.h): the cost of the products, not of the
// years of movements behind them. A listing of every product joins the
// balances first and adds the products without any by a second branch
// (kSemEstoque).
const std::string kEstoqueDoProduto = estoqueDoProdutoSQL("PROD_ID");
const std::string kEstoquePorProduto = estoquePorProdutoSQL();
constexpr const char* kSemEstoque = " not exists (select 1 from ESTOQUE_SALDO E where E.PRODUTO = P.PROD_ID) ";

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
  const std::string cabeca = "SELECT " + colunasProduto(kEstoqueDoProduto) +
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
    default: {
      // Every product with its stock: the movements are summed in one pass.
      const std::string ativos = " P.PROD_STATUS = 1 and P.PROD_COMPLEMENTO = 'N' and P.PROD_INGREDIENTE = 'N' ";
      return persistence::consultarModelo(
          produto, "SELECT " + colunasProduto("M.QTD") + " FROM " + kEstoquePorProduto +
                       " M left join PRODUTO P on P.PROD_ID = M.PRODUTO where" + ativos + "union all SELECT " +
                       colunasProduto("null") + " FROM PRODUTO P where" + ativos + "and" + kSemEstoque +
                       "ORDER BY 1 DESC ");
    }
  }
}

persistence::TResultORM pesquisarNomesProdutos(const std::string& texto, int limite) {
  return persistence::consultarSQL(
      "SELECT PROD_ID, PROD_NOME FROM PRODUTO WHERE PROD_STATUS = 1 AND PROD_COMPLEMENTO = 'N' AND "
      "PROD_INGREDIENTE = 'N' AND (PROD_ID = :CODIGO OR PROD_BARRAS = :BARRAS OR PROD_NOME LIKE :NOME) ORDER BY "
      "CASE WHEN PROD_ID = :CODIGO2 OR PROD_BARRAS = :BARRAS2 THEN 0 ELSE 1 END, PROD_NOME, PROD_ID FETCH FIRST " +
          std::to_string(std::max(1, limite)) + " ROWS ONLY",
      {{"CODIGO", codigoProduto(texto)},
       {"BARRAS", app::textoComparado(texto)},
       {"NOME", app::textoComparado("%" + unicodeUpper(texto) + "%")},
       {"CODIGO2", codigoProduto(texto)},
       {"BARRAS2", app::textoComparado(texto)}});
}

int getEstoqueProduto(int produto) {
  // The product is bound: every scan at the checkout runs the one prepared statement.
  const auto r = persistence::consultarSQL("select sum(QTD) as qtd from ESTOQUE_SALDO where PRODUTO = :PRODUTO",
                                           {{"PRODUTO", persistence::TParamValue::inteiro(produto)}});
  return r.qryReturn->isEmpty() ? 0 : r.qryReturn->fieldByName("qtd").asInteger();
}

persistence::TResultORM getRelatorioEstoque(int status, bool zerado, bool positivo, bool negativo, int produto,
                                            int grupo) {
  // Each product's balance, joined to the product, its unit and its group in
  // that order; a product chosen reads its own balance through the index.
  const std::string porProduto =
      produto > 0 ? "(select PRODUTO, sum(QTD) as QTD from ESTOQUE_SALDO where PRODUTO = " + std::to_string(produto) +
                        " group by PRODUTO)"
                  : kEstoquePorProduto;
  const auto colunas = [](const std::string& qtd, const std::string& custo, const std::string& venda) {
    return "P.PROD_ID, P.PROD_NOME, P.PROD_UNID_PK, P.PROD_GRUPO_PK, P.PROD_STATUS, " + qtd +
           " as PROD_QTD, P.PROD_CUSTO, P.PROD_PRECO, " + custo + " as TOTCUSTO, " + venda + " as TOTVENDA, U.*, G.* ";
  };
  const std::string unidadeEGrupo =
      " left join UNIDADES U on U.UNI_ID = P.PROD_UNID_PK left join GRUPOS G on G.GRP_ID = P.PROD_GRUPO_PK ";
  std::string sql = "SELECT * FROM ( select " + colunas("M.QTD", "M.QTD * P.PROD_CUSTO", "M.QTD * P.PROD_PRECO") +
                    "from " + porProduto +
                    " M left join PRODUTO P on P.PROD_ID = M.PRODUTO" + unidadeEGrupo + "union all select " +
                    colunas("null", "null", "null") + "from PRODUTO P" + unidadeEGrupo + "where" + kSemEstoque +
                    ") WHERE PROD_UNID_PK = UNI_ID AND PROD_GRUPO_PK = GRP_ID ";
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
  // By code, as the products are registered, whether they have movements or not.
  return persistence::consultarSQL(sql + " ORDER BY PROD_ID");
}

persistence::TResultORM getListaGrupos() { return persistence::buscarTodos(app::TModelGrupos::Classe()); }

}  // namespace talvora::sales
