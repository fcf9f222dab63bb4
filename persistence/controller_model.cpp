/*
 * Answers questions about a table class from its property metadata and blanks a model through the
 * same metadata. It keeps no state, and lookups that find nothing return an empty string or list.
 */
#include "persistence/controller_model.h"

namespace talvora::persistence {

TResultArray TControllerModel::PegaPKs2(const TClassTabela& c) {
  TResultArray out;
  for (const auto& p : c.propriedades())
    if (p.pk) out.push_back(p.nome);
  return out;
}

std::string TControllerModel::PegaAutoInc(const TTabela& e) {
  std::string nome;
  // No break here: with several auto-increment keys the last one wins.
  for (const auto& p : e.classe().propriedades())
    if (p.pk && p.autoInc) nome = p.nome;
  return nome;
}

TResultArray TControllerModel::comFlag(const TClassTabela& c, TPropertyField f) {
  TResultArray out;
  for (const auto& p : c.propriedades())
    if (p.mapeada && p.flags.has(f)) out.push_back(p.nome);
  return out;
}

// An unknown property and one without display information both give "", which getFieldsSearch
// replaces with the property's own name.
std::string TControllerModel::PegaDisplayField(const TTabela& e, std::string_view ANome) {
  const TPropriedade* p = e.classe().propriedade(ANome);
  return p && p->info ? p->info->NomeField : std::string();
}

std::string TControllerModel::PegaMasterTable(const TClassTabela& c) {
  return c.masterDetail() ? c.masterDetail()->FMasterTable : std::string();
}
std::string TControllerModel::PegaFieldMasterTable(const TClassTabela& c) {
  return c.masterDetail() ? c.masterDetail()->FFieldMasterDetail : std::string();
}
std::string TControllerModel::PegaFieldDetail(const TClassTabela& c) {
  return c.masterDetail() ? c.masterDetail()->FFieldDetail : std::string();
}

// Only mapped properties flagged for search are offered, each with the like operator.
TListaBuscaORM TControllerModel::getFieldsSearch(const TTabela& e) {
  TListaBuscaORM out;
  for (const auto& p : e.classe().propriedades()) {
    if (!p.mapeada || !p.flags.isSearch()) continue;
    std::string label = PegaDisplayField(e, p.nome);
    out.push_back({p.nome, label.empty() ? p.nome : label, TOperatorSQL::like});
  }
  return out;
}

// Writes to every property, keys and unmapped ones included.
void TControllerModel::ZeraModel(TTabela& e) {
  for (const auto& p : e.classe().propriedades()) {
    switch (p.tipo) {
      case TTipoPropriedade::Text: p.escrever(e, std::string()); break;
      case TTipoPropriedade::Integer:
      case TTipoPropriedade::Int64: p.escrever(e, 0LL); break;
      // Any type not listed above receives a floating-point zero, so a new non-numeric type needs
      // its own case.
      default: p.escrever(e, 0.0); break;
    }
  }
}

}  // namespace talvora::persistence
