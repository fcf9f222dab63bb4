// Users and their access profiles. A profile holds, per protected screen or
// table, a 4-character permission code in the column named after it.
#pragma once

#include <memory>
#include <string>

#include "persistence/tabela.h"

namespace talvora::app {

class TModelPerfilAcesso : public persistence::TTabela {
 public:
  int ID = 0;
  std::string DESCRICAO;
  std::string PRODUTO;
  std::string UNIDADES;
  std::string TRIBUTACAO;
  std::string TRIBUTACAO_PIS;
  std::string TRIBUTACAO_COFINS;
  std::string NCM;
  std::string GRUPOS;
  std::string CLIENTE;
  std::string IMPRESSORAS;
  std::string CAIXA;
  std::string MESAS;
  std::string VENDEDOR;
  std::string USUARIOS;
  std::string EMPRESA;
  std::string CFOP;
  std::string VENDA_VAREJO;
  std::string VENDA_RESTAURANTE;
  std::string VENDA_NFE;
  std::string AJUSTE_ESTOQUE;
  std::string RELATORIOS;
  std::string CONFIGURACOES;
  std::string PERFIL_ACESSO;
  std::string CANCELAR_VENDA;
  std::string REFORCO_CAIXA;
  std::string SANGRIA_CAIXA;
  std::string CONFIGNFE;

  TModelPerfilAcesso() = default;
  explicit TModelPerfilAcesso(int ACod) { carregar(ACod); }

  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }

  // The text of the column named exactly `Value`; empty for any other name.
  std::string getPropertyByName(const std::string& Value) const;
};

class TModelUsuario : public persistence::TTabela {
 public:
  int USU_ID = 0;
  std::string USU_NOME;
  std::string USU_SENHA;
  int USU_STATUS = 0;  // 1 = active
  int USU_PERFIL = 0;  // ID of the user's profile

  TModelUsuario() = default;
  explicit TModelUsuario(int ACod) { carregar(ACod); }

  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }

  // Loads the user's profile again and keeps it in this object.
  TModelPerfilAcesso& getPerfil();
  // Updates `AUsuario` when it has a key, inserts it otherwise; false when storing raised.
  bool setGravaUsuario(TModelUsuario& AUsuario);

 private:
  std::shared_ptr<TModelPerfilAcesso> perfil_;
};

}  // namespace talvora::app
