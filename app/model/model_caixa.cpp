/*
 * Maps the cash registers and the printers to their tables and guards the NSU counter, which
 * several stations may advance at once. Loading a register notes the counter it read in nsuLido_.
 * setIncrementNSU advances the counter in the database itself, while _update writes it only when
 * the caller changed NSU after that reading. localizarCaixa finds the register that belongs to a
 * computer.
 */
#include "app/model/model_caixa.h"

#include "app/model/parametros_sql.h"
#include "persistence/errors.h"
#include "persistence/facade.h"
#include "persistence/query.h"

namespace talvora::app {

using namespace persistence;

TModelCaixa::TModelCaixa(int ACod) {
  carregar(ACod);
  nsuLido_ = NSU;
}

const TClassTabela& TModelCaixa::Classe() {
  // NSU is left out of the generic UPDATE: only _update decides when it is written.
  static const TClassTabela c = TDescricao<TModelCaixa>("CAIXA")
                                    .chave("ID", &TModelCaixa::ID, IsSearch, {"id"})
                                    .coluna("NOMECX", &TModelCaixa::NOMECX, IsSearch, {"", 30})
                                    .coluna("SERIE", &TModelCaixa::SERIE)
                                    .coluna("NSU", &TModelCaixa::NSU, NoUpdate)
                                    .coluna("TIPOEMISSAO", &TModelCaixa::TIPOEMISSAO)
                                    .coluna("IPCAIXA", &TModelCaixa::IPCAIXA, {}, {"", 30})
                                    .coluna("IMPRESSORA", &TModelCaixa::IMPRESSORA, {}, {"Impressora"});
  return c;
}

// Each load through here refreshes the reference value too; otherwise _update would take a freshly
// read counter for a change made by the caller.
void TModelCaixa::_fillFromResult(const TResultORM& ARes) {
  TTabela::_fillFromResult(ARes);
  nsuLido_ = NSU;
}

// Adds and reads back in one statement, so two stations cannot both compute the next number from
// the same old value. A null counter counts as 0 and becomes 1. Answers false, with NSU untouched,
// when the object has no key or no row has it.
bool TModelCaixa::setIncrementNSU() {
  if (ID <= 0) return false;
  // A station that waited for another one's increment is told of the conflict
  // once the other commits; the committed counter is then visible, so the
  // increment is simply run again.
  TResultORM r;
  for (int tentativa = 1;; ++tentativa) {
    try {
      r = consultarSQL("UPDATE CAIXA SET NSU = COALESCE(NSU, 0) + 1 WHERE ID = :ID RETURNING NSU",
                       {{"ID", TParamValue::inteiro(ID)}});
      break;
    } catch (const persistence::EDatabaseError& e) {
      // Only update conflicts are tried again, and the tenth one in a row is raised to the caller.
      if (!e.isUpdateConflict() || tentativa == 10) throw;
    }
  }
  if (!r.qryReturn || r.qryReturn->isEmpty() || r.qryReturn->fieldByName("NSU").isNull()) return false;
  NSU = r.qryReturn->fieldByName("NSU").asInteger();
  // Marks the new number as already stored. If this station gets 42 and another then takes 43, a
  // later _update here sees no change in NSU and leaves the 43 alone.
  nsuLido_ = NSU;
  return true;
}

bool TModelCaixa::_update() {
  bool gravou = false;
  // The row and a deliberate new counter are stored together or not at all.
  emTransacao([&] {
    gravou = TTabela::_update();
    // Loaded with 10 and set to 50, the counter is written; still 10, it is skipped. An object
    // with no counter read yet skips it as well.
    if (gravou && nsuLido_ && NSU != *nsuLido_)
      gravou = executarSQL("UPDATE CAIXA SET NSU = :NSU WHERE ID = :ID",
                           {{"NSU", TParamValue::inteiro(NSU)}, {"ID", TParamValue::inteiro(ID)}});
  });
  // Reached only when the transaction did not raise, so after a failure the difference remains and
  // a second _update still writes the counter.
  if (gravou) nsuLido_ = NSU;
  return gravou;
}

const TClassTabela& TModelImpressoras::Classe() {
  static const TClassTabela c =
      TDescricao<TModelImpressoras>("IMPRESSORAS")
          .chave("IMP_ID", &TModelImpressoras::IMP_ID, IsSearch, {"ID"})
          .coluna("IMP_NOME", &TModelImpressoras::IMP_NOME, IsSearch, {"Nome da impressora", 50})
          .coluna("IMP_LINGUAGEM", &TModelImpressoras::IMP_LINGUAGEM, {}, {"Tipo de Linguagem"})
          .coluna("IMP_PORTA", &TModelImpressoras::IMP_PORTA, {}, {"Porta", 60})
          .coluna("IMP_COLUNAS", &TModelImpressoras::IMP_COLUNAS, {}, {"Colunas"})
          .coluna("IMP_ESPACO", &TModelImpressoras::IMP_ESPACO, {}, {"Pula linhas"})
          .coluna("IMP_CORTAPAPEL", &TModelImpressoras::IMP_CORTAPAPEL, {}, {"Corta Papel"})
          .coluna("IMP_ABREGAVETA", &TModelImpressoras::IMP_ABREGAVETA, {}, {"Abre Gaveta"})
          .coluna("IMP_COPIAS", &TModelImpressoras::IMP_COPIAS, {}, {"Copias"});
  return c;
}

// IPCAIXA may hold either the address or the computer's name. Null when no row matches; with
// several, the first one returned is taken. The register is then loaded by its key, so its counter
// reading is set.
std::unique_ptr<TModelCaixa> localizarCaixa(const std::string& AIP, const std::string& ANomeComputador) {
  TResultORM r = consultarSQL("Select * from CAIXA where IPCAIXA = :IP or IPCAIXA = :NOME",
                              {{"IP", textoComparado(AIP)}, {"NOME", textoComparado(ANomeComputador)}});
  if (!r.qryReturn || r.qryReturn->isEmpty()) return nullptr;
  return std::make_unique<TModelCaixa>(r.qryReturn->fieldByName("ID").asInteger());
}

}  // namespace talvora::app
