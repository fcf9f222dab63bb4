// The parties of a sale: customers (on the person base), sellers, and the
// payment methods with the codes the NFC-e needs.
#pragma once

#include <string>

#include "persistence/result_orm.h"
#include "persistence/tabela.h"

namespace talvora::app {

// The columns every person shares; no table of its own.
class TBasePessoa : public persistence::TTabela {
 public:
  std::string CNPJ;
  std::string CPF;
  std::string NOME;
  std::string FANTASIA;
  std::string LOGRADOURO;
  std::string NUMERO;
  std::string COMPLEMENTO;
  std::string BAIRRO;
  int COD_MUN = 0;
  std::string MUNICIPIO;
  std::string UF;
  std::string CEP;
  int COD_PAIS = 0;
  std::string PAIS;
  std::string FONE;
  std::string IE_RG;  // "ISENTO" for an exempt taxpayer
  std::string IM;
  std::string EMAIL;

  static const persistence::TClassTabela& Classe();
};

class TModelCliente : public TBasePessoa {
 public:
  int CLI_ID = 0;
  int INDICADOR_IE = 0;  // 0 contributor, 1 exempt contributor, 2 not a contributor

  TModelCliente() = default;
  explicit TModelCliente(int ACodigo);
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }

  // The NF-e recipient indicator of INDICADOR_IE (1, 2 or 9); 0 for a stored value outside 0 to 2.
  int getIndicadorIE() const;
};

class TModelVendedor : public persistence::TTabela {
 public:
  int VENDEDOR_ID = 0;
  std::string VENDEDOR_NOME;
  double VENDEDOR_COMISSAO = 0;

  TModelVendedor() = default;
  explicit TModelVendedor(int ACod) { carregar(ACod); }
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }

  // Every seller by number, for the seller picker; the caller keeps the query.
  static persistence::TResultORM getListaVendedores();
};

class TModelFormaPagamento : public persistence::TTabela {
 public:
  int PGTO_ID = 0;
  std::string PGTO_NOME;
  int PGTO_ESPECIE_NFCE = 0;  // the NFC-e kind's ordinal (fiscal::TfscFormaPagamento)
  int PGTO_INTEGRADO = 0;     // 1 = authorised by the card operator
  std::string PGTO_CNPJ;
  int PGTO_BANDEIRA = 0;  // the card brand's code in the authority's table (99 Outros), 0 none

  TModelFormaPagamento() = default;
  explicit TModelFormaPagamento(int ACod) { carregar(ACod); }
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }
};

}  // namespace talvora::app
