// The groups registry: name, order and the printer of the group's order
// tickets, and a page of the observations a group offers on its items.
#pragma once

#include <memory>

#include "ui/view_template.h"

class QComboBox;
class QTableWidget;

namespace talvora::app {

class TModelGrupos;

class TviewGrupos : public TviewTemplate {
  Q_OBJECT

 public:
  TviewGrupos(QWidget* AOwner, const persistence::TClassTabela* Classe);
  ~TviewGrupos() override;

  // Shows the observations page of the group of the grid's current row.
  void abrirObservacoes();
  void adicionarObservacao();
  // Deletes the link shown on row `linha` of the observations page.
  void removerObservacao(int linha);

 protected:
  void btEditClick() override;
  void btSalvarClick() override;

 private:
  void carregarLinks();

  QComboBox* cbImpressora_;
  QComboBox* cbObservacao_;
  QTableWidget* links_;
  QWidget* paginaObs_;
  std::unique_ptr<TModelGrupos> grupoObs_;
};

}  // namespace talvora::app
