/*
 * Maps products to their table, guards their barcodes on insert and imports them from text lines.
 * An import first turns each line into a TLinhaProduto through lerLinhaProduto, which skips or
 * refuses it, and only when the whole list has passed does importarLinha store the products in one
 * transaction. Units, groups, tax rules and NCM codes that a line names are looked up and, when
 * absent, created on the way, so later lines find what earlier ones added. Both insert paths go
 * through the same barcode check.
 */
#include "registry/model_produto.h"

#include "persistence/facade.h"
#include "persistence/query.h"
#include "platform/datetime.h"
#include "platform/errors.h"
#include "platform/number_format.h"
#include "platform/text.h"
#include "platform/unicode.h"
#include "registry/aviso.h"
#include "registry/importacao.h"
#include "registry/parametros_sql.h"

namespace talvora::app {

using namespace persistence;

// The switch has no default, so compilers that warn about unhandled enumerators will point here
// when a kind is added.
std::string tipoBarrasToString(TTipoBarras tipo) {
  switch (tipo) {
    case TTipoBarras::EAN8: return "EAN8";
    case TTipoBarras::EAN13: return "EAN13";
    case TTipoBarras::GTIN: return "GTIN";
    case TTipoBarras::OUTROS: return "OUTROS";
  }
  // Reached only by a value that is none of the enumerators, such as one cast from a stray
  // integer; it gives an empty string.
  return {};
}

// The number is the enumerator's own value, so reordering the enum would change what existing
// numbers mean.
int tipoBarrasToInteger(TTipoBarras tipo) { return static_cast<int>(tipo); }

// The row has to be loaded first, since the related objects are built from the keys it brings.
// They are made once: changing PROD_UNID_PK or another key later does not replace the object that
// goes with it.
TModelProduto::TModelProduto(int Codigo) {
  carregar(Codigo);
  UNID_MEDIDA = std::make_shared<TModelUnidades>(PROD_UNID_PK);
  TRIB_EST = std::make_shared<TModelTributacao>(PROD_IMP_EST_PK);
  GRUPO = std::make_shared<TModelGrupos>(PROD_GRUPO_PK);
  TRIB_PIS = TModelTributacaoPIS::_getObjectModel(PROD_IMP_PIS_PK);
  TRIB_COFINS = TModelTributacaoCOFINS::_getObjectModel(PROD_IMP_COFINS_PK);
}

const TClassTabela& TModelProduto::Classe() {
  using P = TModelProduto;
  // Required marks the name, price, unit and group; the tax keys carry no such flag.
  static const TClassTabela c = TDescricao<P>("PRODUTO")
                                    .chave("PROD_ID", &P::PROD_ID, IsSearch, {"Codigo"})
                                    .coluna("PROD_BARRAS", &P::PROD_BARRAS, IsSearch, {"Barras", 14})
                                    .coluna("PROD_NOME", &P::PROD_NOME, Required | IsSearch, {"Nome", 50})
                                    .coluna("PROD_CUSTO", &P::PROD_CUSTO, {}, {"Custo"})
                                    .coluna("PROD_MARGEM", &P::PROD_MARGEM, {}, {"Margem"})
                                    .coluna("PROD_PRECO", &P::PROD_PRECO, Required, {"Preço Venda", 0, "R$ #,##0.00"})
                                    .coluna("PROD_STATUS", &P::PROD_STATUS, {}, {"Status"})
                                    .coluna("PROD_UNID_PK", &P::PROD_UNID_PK, Required, {"Unidade"})
                                    .coluna("PROD_GRUPO_PK", &P::PROD_GRUPO_PK, Required, {"Grupo"})
                                    .coluna("PROD_IMP_EST_PK", &P::PROD_IMP_EST_PK, {}, {"Imp. Estadual"})
                                    .coluna("PROD_IMP_PIS_PK", &P::PROD_IMP_PIS_PK, {}, {"PIS"})
                                    .coluna("PROD_IMP_COFINS_PK", &P::PROD_IMP_COFINS_PK, {}, {"COFINS"})
                                    .coluna("PROD_NCM", &P::PROD_NCM, {}, {"NCM", 8})
                                    .coluna("PROD_CEST", &P::PROD_CEST, {}, {"CEST", 7})
                                    .coluna("PROD_COMPLEMENTO", &P::PROD_COMPLEMENTO, {}, {"Complemento", 1})
                                    .coluna("PROD_INGREDIENTE", &P::PROD_INGREDIENTE, {}, {"Ingrediente", 1})
                                    .coluna("PROD_QTD", &P::PROD_QTD, {}, {"Quant. Estoque", 0, "#,##0.00"})
                                    .coluna("PROD_QTD_MIN", &P::PROD_QTD_MIN, {}, {"Estoque Min"})
                                    .coluna("PROD_QTD_MAX", &P::PROD_QTD_MAX, {}, {"Estoque Max"})
                                    .coluna("PROD_IMPR_COMANDA", &P::PROD_IMPR_COMANDA, {}, {"Imprime Comanda", 1})
                                    .coluna("PROD_PAGA_TAXA", &P::PROD_PAGA_TAXA, {}, {"Paga Taxa", 1})
                                    .coluna("PROD_DT_CADASTRO", &P::PROD_DT_CADASTRO, {}, {"Cadastro"})
                                    .coluna("PROD_DT_ULT_VENDA", &P::PROD_DT_ULT_VENDA, {}, {"Ultima Venda"})
                                    .coluna("PROD_DT_ULT_COMPRA", &P::PROD_DT_ULT_COMPRA, {}, {"Ultima Compra"})
                                    .coluna("PROD_TIPO_BARRAS", &P::PROD_TIPO_BARRAS, {}, {"Barras"})
                                    .coluna("PROD_OBSERVACAO", &P::PROD_OBSERVACAO, {}, {"Observação", 200, "", false});
  return c;
}

// Looks for any row with this barcode and does not leave out the product's own PROD_ID. It
// therefore suits inserts only: on an update a stored product would find itself.
void TModelProduto::verificarBarrasDuplicado() const {
  // Products without a barcode are not compared, so many of them can exist side by side.
  if (PROD_BARRAS.empty()) return;
  TResultORM r =
      consultarSQL("Select * from PRODUTO where PROD_BARRAS = :BARRAS", {{"BARRAS", textoComparado(PROD_BARRAS)}});
  if (!r.qryReturn || r.qryReturn->isEmpty()) return;
  const TQuery& q = *r.qryReturn;
  // The notice names the product that holds the code, for example "12:CAFE", so the user can find
  // it.
  avisar("Código de barras duplicado! Código de barras em uso no cadastro " + q.fieldByName("PROD_ID").asString() +
         ":" + q.fieldByName("PROD_NOME").asString());
  // There is no result for a caller to test; the insert is prevented by leaving through Abort().
  Abort();
}

// The check runs before the base class writes anything, so a refused product leaves no row behind.
bool TModelProduto::_insert() {
  verificarBarrasDuplicado();
  return TTabela::_insert();
}

TResultORM TModelProduto::_insertORM() {
  // Replaces whatever registration date the object carried with today's.
  PROD_DT_CADASTRO = Date();
  verificarBarrasDuplicado();
  return TTabela::_insertORM();
}

namespace {

// The key of the first row that `sql` finds with `valor` bound as :VALOR; 0 when none.
int chaveEncontrada(const std::string& sql, const std::string& campoChave, const TParamValue& valor) {
  TResultORM r = consultarSQL(sql, {{"VALOR", valor}});
  // 0 can stand for "none" only as long as no stored key is 0.
  if (!r.qryReturn || r.qryReturn->isEmpty()) return 0;
  return r.qryReturn->fieldByName(campoChave).asInteger();
}

// The fixed part takes 10 characters, so a 30-character name leaves 20 for the rate text.
std::string nomeRegraIcms(const std::string& aliquota) { return "ALIQUOTA " + aliquota + "%"; }

// The largest price or quantity a product takes: the 11 digits before the
// comma that an NF-e's unit value and quantity carry.
constexpr double kMaiorValorProduto = 99999999999.99;

// Finds a row by `valor`; when there is none, `criar` inserts one and it is looked up again.
template <class Criar>
int encontrarOuCriar(const std::string& sql, const std::string& campoChave, const TParamValue& valor, Criar criar) {
  // A key other than 0 ends the search here and `criar` is not run.
  if (int chave = chaveEncontrada(sql, campoChave, valor)) return chave;
  criar();
  // `criar` returns nothing, so the new row's key comes from repeating the search. The row it
  // inserts must match `sql` and `valor`, otherwise the result is 0.
  return chaveEncontrada(sql, campoChave, valor);
}

}  // namespace

// Has three outcomes: a filled line, nullopt for a line to skip, or an exception for a bad one. It
// stores nothing. Field indexes start at 0 while the messages count from 1, so index 4 is "campo
// 5".
std::optional<TLinhaProduto> lerLinhaProduto(const std::vector<std::string>& Lista, size_t indice) {
  const TLinhaImportacao f(Lista, indice, 10);
  // These are the name, the sale price and the group; without one of them the line is skipped, not
  // refused.
  if (f.vazio(1) || f.vazio(3) || f.vazio(6)) return std::nullopt;
  TLinhaProduto l;
  // Barcode and name are cut to their column lengths, whereas unit and group go through texto with
  // a limit of 30.
  l.barras = utf8Left(unicodeUpper(f.bruto(0)), 14);
  l.nome = utf8Left(unicodeUpper(f.bruto(1)), 50);
  // Cost and price stop at 0, while the quantity further down may also be negative, to the same
  // limit.
  l.custo = f.numeroEntre(2, "preço de custo", 0, kMaiorValorProduto);
  l.preco = f.numeroEntre(3, "preço de venda", 0, kMaiorValorProduto);
  l.status = f.inteiro(4, "status");
  if (l.status != 0 && l.status != 1)
    f.recusar("o campo 5 (status) \"" + trechoImportacao(f.bruto(4)) + "\" não é 1 (ativo) nem 0 (inativo).");
  l.unidade = f.texto(5, 30, "unidade");
  l.grupo = f.texto(6, 30, "grupo");
  // The rate is kept twice: as typed, for the name of a new rule, and as a number, for finding an
  // existing one.
  l.aliquotaTexto = f.bruto(7);
  l.aliquota = f.numeroEntre(7, "alíquota de ICMS", 0, 100);
  // The composed name is checked, not the bare field, because the name is what gets stored; doing
  // it here keeps a long rate text from failing in mid-transaction.
  f.caber(nomeRegraIcms(l.aliquotaTexto), 7, 30, "alíquota de ICMS, no nome da regra");
  // NCM_CODIGO holds 8 characters: a longer code is compared by the ones it can hold.
  l.ncm = utf8Left(unicodeUpper(f.bruto(8)), 8);
  // An empty quantity is none; anything else must be a quantity, never read as 0.
  if (!f.vazio(9)) l.quantidade = f.numeroEntre(9, "quantidade", -kMaiorValorProduto, kMaiorValorProduto);
  return l;
}

TResultadoImportacao TModelProduto::ImportarProdutos(const std::vector<std::string>& Lista,
                                                     const TPassoImportacao& progresso) {
  std::vector<TLinhaProduto> linhas;
  TLeituraImportacao leitura;
  // Starts at 1 to pass over the header line.
  for (size_t i = 1; i < Lista.size(); ++i) {
    if (auto l = lerLinhaProduto(Lista, i))
      linhas.push_back(std::move(*l));
    else
      leitura.ignorar(Lista, i);
  }
  // Comes after the loop and before the transaction, so a list without a single product opens
  // none.
  leitura.exigir(Lista, linhas.size(), "o nome, o preço de venda e o grupo (campos 2, 4 e 7) separados por \"|\"");
  // Units, groups, rules and codes created along the way belong to the same transaction as the
  // products that needed them.
  emTransacao([&] {
    std::size_t feitas = 0;
    for (const TLinhaProduto& l : linhas) {
      importarLinha(l);
      if (progresso) progresso(++feitas, linhas.size());
    }
  });
  return leitura.resultado(linhas.size());
}

void TModelProduto::importarLinha(const TLinhaProduto& l) {
  // Each line is a product of its own: nothing (an NCM code above all) is
  // carried over from the line before.
  TModelProduto p;
  p.PROD_BARRAS = l.barras;
  p.PROD_NOME = l.nome;
  p.PROD_CUSTO = l.custo;
  p.PROD_PRECO = l.preco;
  p.PROD_STATUS = l.status;

  // The unit is found by its first two characters: "CAIXA" is looked up as "CA", and a new one is
  // stored with "CAIXA" as name and "CA" as abbreviation.
  const std::string sigla = utf8Left(l.unidade, 2);
  p.PROD_UNID_PK =
      encontrarOuCriar("select * from UNIDADES where UNI_SIGLA = :VALOR", "UNI_ID", textoComparado(sigla), [&] {
        TModelUnidades u;
        u.UNI_NOME = l.unidade;
        u.UNI_SIGLA = sigla;
        u._insert();
      });

  // The group is matched by its full name, and a new one gets nothing but that name.
  p.PROD_GRUPO_PK =
      encontrarOuCriar("select * from GRUPOS where GRP_NOME = :VALOR", "GRP_ID", textoComparado(l.grupo), [&] {
        TModelGrupos g;
        g.GRP_NOME = l.grupo;
        g._insert();
      });

  // The first PIS and COFINS rules, which every new database starts with (both exempt).
  p.PROD_IMP_PIS_PK = 1;
  p.PROD_IMP_COFINS_PK = 1;

  // The rate is compared as a number, so "18,00" finds the rule stored as 18.
  p.PROD_IMP_EST_PK = encontrarOuCriar("select * from TRIBUTACAO where TRIB_ALIQ = :VALOR", "TRIB_ID",
                                       TParamValue::real(l.aliquota), [&] {
                                         // The name keeps the first spelling seen: a line with
                                         // "18,00" creates "ALIQUOTA 18,00%" with rate 18, and a
                                         // later line with "18" finds that rule instead of adding
                                         // another.
                                         TModelTributacao t;
                                         t.TRIB_NOME = nomeRegraIcms(l.aliquotaTexto);
                                         t.TRIB_CFOP = "5102";
                                         t.TRIB_ALIQ = l.aliquota;
                                         t._insert();
                                       });

  // NCM codes are text: "01012100" is not "1012100", and a code with letters
  // is just a code that no row has.
  if (!l.ncm.empty()) {
    // Unlike unit and group, the product keeps the code itself and not the row's key; the key only
    // confirms that the code is in the NCM table.
    if (encontrarOuCriar("Select * from NCM where NCM_CODIGO = :VALOR", "NCM_ID", textoComparado(l.ncm), [&] {
          TModelNCM n;
          n.NCM_DESCRICAO = "NCM cadastrado via exportacao";
          n.NCM_CODIGO = l.ncm;
          n._insert();
        }) != 0)
      p.PROD_NCM = l.ncm;
  }

  p.PROD_QTD = l.quantidade;
  // Goes through the product's own _insert, so the barcode check also compares against products
  // added by earlier lines of the same import.
  p._insert();
}

}  // namespace talvora::app
