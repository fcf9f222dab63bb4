/*
 * Describes how customers, sellers and payment methods map to their tables, and holds the few
 * queries and conversions they need. The person columns are described once, without a table, and
 * the customer description takes them in through herda, so a column added to the base reaches the
 * customer too. Loading by number goes through these descriptions.
 */
#include "registry/model_pessoas.h"

#include "persistence/facade.h"
#include "persistence/query.h"

namespace talvora::app {

using namespace persistence;

const TClassTabela& TBasePessoa::Classe() {
  using P = TBasePessoa;
  // The table name is empty and there is no key because this list is only a part to be inherited;
  // the class that takes it in supplies both.
  static const TClassTabela c = TDescricao<P>("")
                                    .coluna("CNPJ", &P::CNPJ, IsSearch, {"CNPJ", 14})
                                    .coluna("CPF", &P::CPF, IsSearch, {"CPF", 11})
                                    .coluna("NOME", &P::NOME, IsSearch, {"Nome", 35})
                                    .coluna("FANTASIA", &P::FANTASIA, IsSearch, {"Fantasia", 35})
                                    .coluna("LOGRADOURO", &P::LOGRADOURO, {}, {"Logradouro", 50})
                                    .coluna("NUMERO", &P::NUMERO, {}, {"Número", 10})
                                    .coluna("COMPLEMENTO", &P::COMPLEMENTO, {}, {"Complemento", 30})
                                    .coluna("BAIRRO", &P::BAIRRO, {}, {"Bairro", 35})
                                    .coluna("COD_MUN", &P::COD_MUN)
                                    .coluna("MUNICIPIO", &P::MUNICIPIO, {}, {"Cidade", 40})
                                    .coluna("UF", &P::UF, {}, {"UF", 2})
                                    .coluna("CEP", &P::CEP, {}, {"CEP", 8})
                                    .coluna("COD_PAIS", &P::COD_PAIS)
                                    .coluna("PAIS", &P::PAIS, {}, {"PAIS", 12})
                                    .coluna("FONE", &P::FONE, {}, {"Fone", 35})
                                    .coluna("IE_RG", &P::IE_RG, {}, {"", 40})
                                    .coluna("IM", &P::IM, {}, {"", 35})
                                    .coluna("EMAIL", &P::EMAIL, {}, {"Email", 50});
  return c;
}

// Classe() here is the customer's own version, which hides the base's, so the search runs on
// CLIENTE by CLI_ID.
TModelCliente::TModelCliente(int ACodigo) {
  TResultORM r = buscarPorChave(Classe(), ACodigo);
  _fillFromResult(r);
}

const TClassTabela& TModelCliente::Classe() {
  using C = TModelCliente;
  // The base has to be named in herda: a plain Classe() would call this same function while its
  // static is still being built.
  static const TClassTabela c = TDescricao<C>("CLIENTE")
                                    .chave("CLI_ID", &C::CLI_ID, IsSearch, {"Código"})
                                    .coluna("INDICADOR_IE", &C::INDICADOR_IE, {}, {"Indicador IE"})
                                    .herda(TBasePessoa::Classe());
  return c;
}

// A table rather than adding 1, because the codes are not consecutive: 0 and 1 give 1 and 2, but 2
// gives 9.
int TModelCliente::getIndicadorIE() const {
  switch (INDICADOR_IE) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 9;
    // 0 is none of the three codes, so a caller can tell it from a real indicator.
    default: return 0;
  }
}

const TClassTabela& TModelVendedor::Classe() {
  using V = TModelVendedor;
  // The commission has length 0, being a number, and a two-decimal format in its place.
  static const TClassTabela c = TDescricao<V>("VENDEDOR")
                                    .chave("VENDEDOR_ID", &V::VENDEDOR_ID, IsSearch, {"Codigo"})
                                    .coluna("VENDEDOR_NOME", &V::VENDEDOR_NOME, {}, {"Nome", 30})
                                    .coluna("VENDEDOR_COMISSAO", &V::VENDEDOR_COMISSAO, {}, {"Comissão", 0, "0.00"});
  return c;
}

// Static, so the picker can ask for the list without loading a seller first.
TResultORM TModelVendedor::getListaVendedores() {
  return consultarSQL("Select * from Vendedor order by VENDEDOR_ID ASC");
}

const TClassTabela& TModelFormaPagamento::Classe() {
  using F = TModelFormaPagamento;
  // Flags combine with |: the name is both required and searchable, while {} sets none.
  static const TClassTabela c =
      TDescricao<F>("FORMA_PAGTO")
          .chave("PGTO_ID", &F::PGTO_ID, IsSearch, {"Código"})
          .coluna("PGTO_NOME", &F::PGTO_NOME, Required | IsSearch, {"Nome", 30})
          .coluna("PGTO_ESPECIE_NFCE", &F::PGTO_ESPECIE_NFCE, IsSearch, {"Especie", 0, "", false})
          .coluna("PGTO_INTEGRADO", &F::PGTO_INTEGRADO)
          .coluna("PGTO_CNPJ", &F::PGTO_CNPJ, {}, {"", 14})
          .coluna("PGTO_BANDEIRA", &F::PGTO_BANDEIRA);
  return c;
}

}  // namespace talvora::app
