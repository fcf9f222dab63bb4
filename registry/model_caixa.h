// The cash-register stations and the thermal printers: one CAIXA row per
// station that sells, with its NFC-e series and counter, and one IMPRESSORAS
// row per printer that a station or a product group prints on.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "persistence/tabela.h"

namespace talvora::app {

class TModelCaixa : public persistence::TTabela {
 public:
  int ID = 0;
  std::string NOMECX;
  int SERIE = 0;
  int NSU = 0;  // the last NFC-e number this station used
  int TIPOEMISSAO = 0;
  std::string IPCAIXA;  // the station's IP address or computer name
  int IMPRESSORA = 0;   // IMP_ID of its printer; 0 or less: none

  TModelCaixa() = default;
  explicit TModelCaixa(int ACod);

  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }

  // Consumes the station's next NFC-e number. The database adds one in a single
  // statement and hands the number back, so two stations (or a stale copy of
  // this row) never get the same number; NSU then holds it. False for an
  // unsaved station (ID 0 or less), which changes nothing, and for a row that
  // no longer exists.
  bool setIncrementNSU();

  // Stores the row by key. The counter is written only when NSU was changed on
  // this object since it was read from the database (a deliberate new number);
  // a copy that was merely held while sales went on never sets it back.
  bool _update() override;

  // Takes the row and remembers the counter it read.
  void _fillFromResult(const persistence::TResultORM& ARes);

 private:
  std::optional<int> nsuLido_;
};

class TModelImpressoras : public persistence::TTabela {
 public:
  int IMP_ID = 0;
  std::string IMP_NOME;
  int IMP_LINGUAGEM = 0;  // ppTexto, ppEscPosEpson, ppEscBematech, ppEscDaruma, ppEscElgin, ppEscDiebold
  std::string IMP_PORTA;
  int IMP_COLUNAS = 0;
  int IMP_ESPACO = 0;
  int IMP_CORTAPAPEL = 0;
  int IMP_ABREGAVETA = 0;
  int IMP_COPIAS = 0;

  TModelImpressoras() = default;
  explicit TModelImpressoras(int ACod) { carregar(ACod); }

  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }
};

// A numbering column of one row keyed by ID (a station's NSU, the NF-e
// settings' NFE_NSU): the database adds one and hands the number back in a
// single statement, so two stations never get the same number. None when the
// row does not exist.
std::optional<int> incrementarContador(const char* tabela, const char* coluna, int id);
// Stores the row by key; its counter column (left out of the generic UPDATE)
// is written only when `valor` differs from the one `lido` remembers, so a
// copy merely held while others took numbers never sets the counter back.
bool gravarComContador(persistence::TTabela& linha, const char* tabela, const char* coluna, int id, int valor,
                       std::optional<int>& lido);

// The other stations (their names, or "nº ID" when unnamed, in ID order) that
// issue in series `ASerie`, beside station `AID`.
std::vector<std::string> outrosCaixasDaSerie(int ASerie, int AID);
// What "Cadastro de Caixa" says of station `AID` given production series
// `ASerie` (1 or more) that other stations already have: their NFC-e would
// meet under one number and be refused; "" when none has it, or for series 0.
std::string avisoSerieDeOutroCaixa(int ASerie, int AID);

// The station whose IPCAIXA holds this computer's IP address or its name (the
// first such row); none when no row does.
std::unique_ptr<TModelCaixa> localizarCaixa(const std::string& AIP, const std::string& ANomeComputador);

}  // namespace talvora::app
