/*
 * Carries out an entity's own load and store operations through the single data-access object, and
 * copies result rows back into its members. Everything rests on the class description, whose
 * properties read and write the members through ler and escrever.
 */
#include "persistence/tabela.h"

#include "persistence/dao_firedac.h"
#include "persistence/facade.h"
#include "persistence/query.h"

namespace talvora::persistence {

const TPropriedade* TClassTabela::propriedade(std::string_view nome) const {
  for (const auto& p : props_)
    if (p.nome == nome) return &p;
  return nullptr;
}

int TTabela::_getID() const {
  const TPropriedade* chave = nullptr;
  for (const auto& p : classe().propriedades())
    if (p.pk) chave = &p;
  return chave ? static_cast<int>(valueAsInteger(chave->ler(*this))) : 0;
}

bool TTabela::_insert() { return _insertORM().rowReturn > 0; }

TResultORM TTabela::_insertORM() {
  TDaoFiredac& dao = TDaoFiredac::getInstancia();
  if (!dao.VerificaNotNull(*this)) return {};
  TResultORM r = dao.Inserir(*this);
  if (r.rowReturn > 0) dao.Commit();
  return r;
}

bool TTabela::_update() {
  TDaoFiredac& dao = TDaoFiredac::getInstancia();
  TResultORM r = dao.Salvar(*this);
  // Commits even when no row matched, unlike _insertORM, which commits only after a row went in.
  dao.Commit();
  return r.rowReturn > 0;
}

bool TTabela::_delete() { return excluirRegistro(*this); }

int TTabela::_insert2_0() { return TDaoFiredac::getInstancia().Inserir2_0(*this); }

void TTabela::_fillFromResult(const TResultORM& ARes) {
  if (!ARes.qryReturn) return;
  const TQuery& q = *ARes.qryReturn;
  for (const auto& p : classe().propriedades()) {
    if (!p.mapeada) continue;
    DbValue v = q.fieldByName(p.nome).value();
    // Nulls become 0 or empty text, so the entity can't tell them from stored zeros afterwards.
    switch (p.tipo) {
      case TTipoPropriedade::Integer:
      case TTipoPropriedade::Int64: p.escrever(*this, isNull(v) ? 0LL : valueAsInteger(v)); break;
      case TTipoPropriedade::Text: p.escrever(*this, isNull(v) ? std::string() : v); break;
      default: p.escrever(*this, isNull(v) ? 0.0 : valueAsFloat(v)); break;
    }
  }
}

// Runs inside the entity's constructor, where the virtual classe() resolves to the class being
// constructed, not to one derived further from it.
void TTabela::carregar(int ACod) {
  TResultORM r = buscarObjeto(*this, {{getCampoChave(*this), ACod, TOperatorSQL::igual}}, {});
  _fillFromResult(r);
}

}  // namespace talvora::persistence
