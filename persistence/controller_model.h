// Answers about an entity class from its description: table, keys, flagged
// columns, labels, master-detail link, searchable columns; and resetting an entity.
#pragma once

#include <string>
#include <string_view>

#include "persistence/result_orm.h"
#include "persistence/tabela.h"

namespace talvora::persistence {

class TControllerModel {
 public:
  static std::string PegaNomeTab(const TTabela& e) { return PegaNomeTab2_0(e.classe()); }
  static std::string PegaNomeTab2_0(const TClassTabela& c) { return c.nomeTabela(); }
  static TResultArray PegaPKs(const TTabela& e) { return PegaPKs2(e.classe()); }
  static TResultArray PegaPKs2(const TClassTabela& c);
  static std::string PegaAutoInc(const TTabela& e);
  static TResultArray PegaNotNulls(const TTabela& e) { return comFlag(e.classe(), Required); }
  static TResultArray PegaNoInserts(const TTabela& e) { return comFlag(e.classe(), NoInsert); }
  static TResultArray PegaNoUpdates(const TTabela& e) { return comFlag(e.classe(), NoUpdate); }
  static TResultArray PegaUniques(const TTabela& e) { return comFlag(e.classe(), Unique); }
  // The label of the property named exactly ANome; empty when none.
  static std::string PegaDisplayField(const TTabela& e, std::string_view ANome);
  static std::string PegaMasterTable(const TClassTabela& c);
  static std::string PegaFieldMasterTable(const TClassTabela& c);
  static std::string PegaFieldDetail(const TClassTabela& c);
  // The searchable columns with their labels (the name when the label is empty), operator like.
  static TListaBuscaORM getFieldsSearch(const TTabela& e);
  // Integers and floating kinds to 0, text to empty.
  static void ZeraModel(TTabela& e);

 private:
  static TResultArray comFlag(const TClassTabela& c, TPropertyField f);
};

}  // namespace talvora::persistence
