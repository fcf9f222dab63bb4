// "Ajuste de Estoque": purchases, returns and removals of products collected
// in a list and written together once the user confirms them.
#pragma once

#include <QDialog>
#include <memory>

#include "platform/report/report_model.h"
#include "sales/controller_movimentacao_estoque.h"

class QComboBox;
class QCompleter;
class QLineEdit;
class QRadioButton;
class QStandardItemModel;
class QTableWidget;

namespace talvora::sales {

class TviewMovimentacaoEstoque : public QDialog {
 public:
  explicit TviewMovimentacaoEstoque(QWidget* AOwner = nullptr);
  ~TviewMovimentacaoEstoque() override;

  // "Confirmar Movimentação".
  void confirmarMovimentacao();
  // The grid's table: PRODUTO, DESCRICAO_PROD, QTD_MOV, NOME_TIPO, motivo.
  const report::DataSet& tabela() const { return FTabela; }

 protected:
  bool eventFilter(QObject* alvo, QEvent* evento) override;
  void done(int r) override;

 private:
  void montarTela();
  void metodoBuscaEscolhido();
  void buscarProduto();
  void escolherProduto(int linha);
  void validarQuantidade();
  // The typed quantity of the chosen product as a pending record; the
  // quantity's fields are cleared.
  void adicionarQuantidade();
  void limparQuantidade();
  void atualizarLista(const TListaMovimentacao& lista);

  std::shared_ptr<iControllerMovimentacaoEstoque> FController;
  QStandardItemModel* produtos_;
  QCompleter* completer_;
  QLineEdit* edProduto_;
  QRadioButton* rbCodigo_;
  QRadioButton* rbBarras_;
  QRadioButton* rbDescricao_;
  QLineEdit* edQtdAtual_;
  QLineEdit* edDescricao_;
  QLineEdit* edQuantidade_;
  QComboBox* cbTipo_;
  QLineEdit* edObservacao_;
  QTableWidget* grade_;
  int FProduto = -1;  // row of the chosen product in produtos_
  report::DataSet FTabela;
};

// The controller of the last adjustment screen created; it lives to the end of the program.
std::shared_ptr<iControllerMovimentacaoEstoque> controllerMovimentacaoEstoque();

}  // namespace talvora::sales
