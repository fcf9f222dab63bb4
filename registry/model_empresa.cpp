/*
 * Maps the EMPRESA table to an object and fills it at construction. The constructor queries
 * without a filter and passes the result to the inherited fill, while Classe() pairs each column
 * with its member. The query result is local, so later changes in the table appear only in a newly
 * made object.
 */
#include "registry/model_empresa.h"

#include "persistence/facade.h"

namespace talvora::app {

using namespace persistence;

TModelEmpresa::TModelEmpresa() {
  TResultORM r = consultarSQL("SELECT * FROM EMPRESA");
  // With no row the fill is skipped and the members keep their initial values, so an empty CNPJCPF
  // with ID 0 is what a caller sees before a company is registered.
  if (r.rowReturn > 0) _fillFromResult(r);
}

const TClassTabela& TModelEmpresa::Classe() {
  using E = TModelEmpresa;
  // A new column needs its member in the class and a line here; the number in the braces is the
  // text length.
  static const TClassTabela c = TDescricao<E>("EMPRESA")
                                    .chave("ID", &E::ID, IsSearch, {"Código"})
                                    .coluna("CNPJCPF", &E::CNPJCPF, {}, {"", 30})
                                    .coluna("IE", &E::IE, {}, {"", 30})
                                    .coluna("RAZAO", &E::RAZAO, {}, {"", 50})
                                    .coluna("FANTASIA", &E::FANTASIA, {}, {"", 50})
                                    .coluna("FONE", &E::FONE, {}, {"", 20})
                                    .coluna("CEP", &E::CEP, {}, {"", 20})
                                    .coluna("LOGRADOURO", &E::LOGRADOURO, {}, {"", 50})
                                    .coluna("NUMERO", &E::NUMERO, {}, {"", 10})
                                    .coluna("COMPLEMENTO", &E::COMPLEMENTO, {}, {"", 35})
                                    .coluna("BAIRRO", &E::BAIRRO, {}, {"", 35})
                                    .coluna("CODMUNICIPIO", &E::CODMUNICIPIO)
                                    .coluna("CIDADE", &E::CIDADE, {}, {"", 35})
                                    .coluna("UF", &E::UF, {}, {"", 2})
                                    .coluna("CODPAIS", &E::CODPAIS)
                                    .coluna("PAIS", &E::PAIS, {}, {"", 15})
                                    .coluna("IEST", &E::IEST, {}, {"", 10})
                                    .coluna("CSCID", &E::CSCID, {}, {"", 6})
                                    .coluna("TOKEN", &E::TOKEN, {}, {"TOKEN", 50})
                                    .coluna("CRT", &E::CRT);
  return c;
}

}  // namespace talvora::app
