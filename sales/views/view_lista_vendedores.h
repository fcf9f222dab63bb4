// The seller picker: a list of every seller; Enter or a double click chooses
// the row's seller, Escape or "X" leaves without a choice. An empty list says
// where sellers are registered and that the order goes without one.
#pragma once

#include <QDialog>
#include <optional>

#include "registry/model_pessoas.h"

class QTableView;

namespace talvora::app {
class TModeloGrade;
}

namespace talvora::sales {

// What the picker says below an empty list.
inline constexpr const char* kSemAtendentes =
    "Nenhum atendente cadastrado. Os garçons são cadastrados em \"Cadastros\" → \"Vendedores\"; fechando esta "
    "lista (\"X\"), o pedido é gravado sem atendente.";

class TviewListaVendedores : public QDialog {
  Q_OBJECT

 public:
  // Forgets the choice of an earlier picker.
  explicit TviewListaVendedores(QWidget* AOwner);

  // The seller chosen on this picker, or none; a copy, so what a caller keeps
  // outlives the picker.
  static std::optional<app::TModelVendedor> getModelVendedor();

  void escolher();

 protected:
  bool eventFilter(QObject* alvo, QEvent* evento) override;
  void showEvent(QShowEvent* evento) override;

 private:
  QTableView* grade_;
  app::TModeloGrade* modelo_;
};

// Shows the picker modal and answers its choice.
std::optional<app::TModelVendedor> selecionarVendedor(QWidget* AOwner);

}  // namespace talvora::sales
