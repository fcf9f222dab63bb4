// Small entities for the persistence tests, declared as the program's own are.
#pragma once

#include <string>

#include "persistence/tabela.h"

namespace talvora::persistence::teste {

// Pairs plain in-memory members with column descriptions, so that SQL building, binding and field
// checks can be tried on known tables. In these classes a static Classe() builds the description
// once, on its first call, by chaining calls on TDescricao, and later calls return the same
// object. Where classe() is overridden, code holding only a TTabela reference reaches that same
// description. The order of the chained calls is the column order that generated statements and
// field lists follow, so moving a column changes the results the tests expect.
class TCaixaTeste : public TTabela {
 public:
  int ID = 0;
  std::string NOMECX;
  int SERIE = 0;
  int NSU = 0;
  std::string IPCAIXA;
  int IMPRESSORA = 0;

  TCaixaTeste() = default;
  // Runs after the base part is built, so a virtual classe() called from within carregar already
  // resolves to this class.
  explicit TCaixaTeste(int ACod) { carregar(ACod); }
  static const TClassTabela& Classe() {
    static const TClassTabela c = TDescricao<TCaixaTeste>("CAIXA")
                                      .chave("ID", &TCaixaTeste::ID, IsSearch, {"id"})
                                      .coluna("NOMECX", &TCaixaTeste::NOMECX, IsSearch, {"", 30})
                                      .coluna("SERIE", &TCaixaTeste::SERIE)
                                      .coluna("NSU", &TCaixaTeste::NSU)
                                      .coluna("IPCAIXA", &TCaixaTeste::IPCAIXA, {}, {"", 30})
                                      .coluna("IMPRESSORA", &TCaixaTeste::IMPRESSORA, {}, {"Impressora"});
    return c;
  }
  const TClassTabela& classe() const override { return Classe(); }
};

// Every kind of column, required columns, a hidden one and one without mapping.
class TVendaTeste : public TTabela {
 public:
  int VEN_ID = 0;
  std::string VEN_CLIENTE;
  int VEN_QTD = 0;
  TDate VEN_DATA;
  TTime VEN_HORA;
  double VEN_TOTAL = 0;
  // Held as a plain double, so the member type alone can't mark it as a date-time; describing it
  // with dataHora does. VEN_TOTAL, also a double but described with coluna, binds as a real
  // number.
  double VEN_EMISSAO = 0;
  long long VEN_CODIGO = 0;
  std::string VEN_OBS;
  std::string VEN_RASCUNHO;

  TVendaTeste() = default;
  explicit TVendaTeste(int ACod) { carregar(ACod); }
  static const TClassTabela& Classe() {
    // The field-list test reads these columns by position, from VEN_ID at 0 to VEN_RASCUNHO at 9,
    // so a new column is least disruptive at the end. semMapeamento acts on the column just before
    // it: VEN_RASCUNHO stays out of insert and update, yet it is still counted among the fields
    // and emptied by ZeraModel.
    static const TClassTabela c =
        TDescricao<TVendaTeste>("VENDAS")
            .chave("VEN_ID", &TVendaTeste::VEN_ID, IsSearch, {"Venda"})
            .coluna("VEN_CLIENTE", &TVendaTeste::VEN_CLIENTE, Required | IsSearch, {"Cliente", 50})
            .coluna("VEN_QTD", &TVendaTeste::VEN_QTD, Required, {"Quantidade"})
            .coluna("VEN_DATA", &TVendaTeste::VEN_DATA, {}, {"Data"})
            .coluna("VEN_HORA", &TVendaTeste::VEN_HORA, {}, {"Hora"})
            .coluna("VEN_TOTAL", &TVendaTeste::VEN_TOTAL, {}, {"Total", 0, "R$ #,##0.00"})
            .dataHora("VEN_EMISSAO", &TVendaTeste::VEN_EMISSAO, {}, {"Emissão"})
            .coluna("VEN_CODIGO", &TVendaTeste::VEN_CODIGO)
            .coluna("VEN_OBS", &TVendaTeste::VEN_OBS, {}, {"Obs", 100, "", false})
            .coluna("VEN_RASCUNHO", &TVendaTeste::VEN_RASCUNHO)
            .semMapeamento();
    return c;
  }
  const TClassTabela& classe() const override { return Classe(); }
};

// Master side of TGrupoObservTeste, whose description refers to this table and its columns by
// text. Renaming a column here without changing those strings still compiles.
class TGrupoTeste : public TTabela {
 public:
  int GRP_ID = 0;
  std::string GRP_NOME;
  static const TClassTabela& Classe() {
    static const TClassTabela c = TDescricao<TGrupoTeste>("GRUPOS")
                                      .chave("GRP_ID", &TGrupoTeste::GRP_ID, IsSearch)
                                      .coluna("GRP_NOME", &TGrupoTeste::GRP_NOME, IsSearch, {"Nome", 50});
    return c;
  }
  const TClassTabela& classe() const override { return Classe(); }
};

class TGrupoObservTeste : public TTabela {
 public:
  int GRP_OBS_ID = 0;
  int GRP_PK_ID = 0;
  int GRP_PK_OBS = 0;
  std::string GRUPO;  // shown from GRUPOS
  static const TClassTabela& Classe() {
    // masterDetail takes the master table, its key and then the column here that points to it,
    // which gives "where GRP_PK_ID = :GRP_ID" for the detail query. The lookup pairs the same two
    // columns and names GRP_NOME as the text to show.
    static const TClassTabela c = TDescricao<TGrupoObservTeste>("GRUPOS_OBSERV")
                                      .masterDetail("GRUPOS", "GRP_ID", "GRP_PK_ID")
                                      .chave("GRP_OBS_ID", &TGrupoObservTeste::GRP_OBS_ID, IsSearch)
                                      .coluna("GRP_PK_ID", &TGrupoObservTeste::GRP_PK_ID)
                                      .coluna("GRP_PK_OBS", &TGrupoObservTeste::GRP_PK_OBS)
                                      .coluna("GRUPO", &TGrupoObservTeste::GRUPO)
                                      .lookup({"GRUPOS", "GRP_PK_ID", "GRP_ID", "GRP_NOME", "Grupo", 50, 1});
    return c;
  }
  const TClassTabela& classe() const override { return Classe(); }
};

// A key the program gives itself.
class TMoedaTeste : public TTabela {
 public:
  int COD = 0;
  std::string NOME;
  static const TClassTabela& Classe() {
    // The last argument, false, says the database does not generate COD. That is why the insert
    // includes it and PegaAutoInc answers with an empty string.
    static const TClassTabela c = TDescricao<TMoedaTeste>("MOEDAS")
                                      .chave("COD", &TMoedaTeste::COD, {}, {}, false)
                                      .coluna("NOME", &TMoedaTeste::NOME);
    return c;
  }
  const TClassTabela& classe() const override { return Classe(); }
};

// Two key columns: loads and ordering take the last, the delete the first, the update both.
class TDuasChavesTeste : public TTabela {
 public:
  int EMP = 0;
  int COD = 0;
  std::string NOME;
  static const TClassTabela& Classe() {
    // NOME carries NoInsert, so it is absent from the insert but stays in the set list of the
    // update.
    static const TClassTabela c = TDescricao<TDuasChavesTeste>("DUAS")
                                      .chave("EMP", &TDuasChavesTeste::EMP, {}, {}, false)
                                      .chave("COD", &TDuasChavesTeste::COD, {}, {}, false)
                                      .coluna("NOME", &TDuasChavesTeste::NOME, NoInsert);
    return c;
  }
  const TClassTabela& classe() const override { return Classe(); }
};

// A base class without a table whose columns a derived entity inherits.
class TPessoaTeste : public TTabela {
 public:
  std::string NOME;
  std::string FONE;
  static const TClassTabela& Classe() {
    // The empty table name goes with a class that is only inherited from: criar() returns null for
    // this description. Flags and captions travel with the columns, so NOME is also required in
    // TClienteTeste.
    static const TClassTabela c = TDescricao<TPessoaTeste>("")
                                      .coluna("NOME", &TPessoaTeste::NOME, Required | IsSearch, {"Nome", 50})
                                      .coluna("FONE", &TPessoaTeste::FONE, {}, {"", 20});
    return c;
  }
};

class TClienteTeste : public TPessoaTeste {
 public:
  int CLI_ID = 0;
  int CLI_LIMITE = 0;
  static const TClassTabela& Classe() {
    // herda appends the base columns after the class's own, giving CLI_ID, CLI_LIMITE, NOME, FONE.
    // Calling TPessoaTeste::Classe() here also makes sure the base description is built before it
    // is used.
    static const TClassTabela c = TDescricao<TClienteTeste>("CLIENTE")
                                      .chave("CLI_ID", &TClienteTeste::CLI_ID, IsSearch, {"Código"})
                                      .coluna("CLI_LIMITE", &TClienteTeste::CLI_LIMITE)
                                      .herda(TPessoaTeste::Classe());
    return c;
  }
  const TClassTabela& classe() const override { return Classe(); }
};

}  // namespace talvora::persistence::teste
