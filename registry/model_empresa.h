// The company that issues the documents: one row, read whole when the object is made.
#pragma once

#include <string>

#include "persistence/tabela.h"

namespace talvora::app {

class TModelEmpresa : public persistence::TTabela {
 public:
  int ID = 0;
  std::string CNPJCPF;
  std::string IE;
  std::string RAZAO;
  std::string FANTASIA;
  std::string FONE;
  std::string CEP;
  std::string LOGRADOURO;
  std::string NUMERO;
  std::string COMPLEMENTO;
  std::string BAIRRO;
  int CODMUNICIPIO = 0;
  std::string CIDADE;
  std::string UF;
  int CODPAIS = 0;
  std::string PAIS;
  std::string IEST;
  std::string CSCID;
  std::string TOKEN;
  int CRT = 0;  // 0 Simples Nacional, 1 Simples excess revenue, 2 normal regime

  // Reads the company row; with none the object stays empty.
  TModelEmpresa();

  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }
};

}  // namespace talvora::app
