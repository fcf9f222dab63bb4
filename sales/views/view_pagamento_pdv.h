// The payment screen: takes the money for a sale method by method, shows what
// is still due, and once the sale is paid issues its NFC-e (fiscal mode) or
// finishes it with a non-fiscal receipt. A fiscal issue that fails deletes
// nothing: the sale stays open with its payments, to be finished again.
#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "sales/model_venda.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;

namespace talvora::app {
class TModeloGrade;
}

namespace talvora::sales {

class EditCalculadora;

class TviewPagamentoPDV : public QDialog {
  Q_OBJECT

 public:
  // The sale stays the caller's; callers show the screen modal.
  TviewPagamentoPDV(QWidget* AOwner, TModelVenda& venda);
  ~TviewPagamentoPDV() override;

  // "FISCAL" or "NFISCAL", shared by every payment screen of the run.
  static QString modo();

  EditCalculadora* campoValor() const { return edValor_; }
  QLineEdit* campoDocumento() const { return edCPFCNPJ_; }
  QTableView* grade() const { return grade_; }
  // Selects the payment method of row `linha` of the tiles.
  void selecionarForma(int linha);

  void alternarModo();
  void adicionarPagamentoClick();
  // "Remover Pagamento" (or DELETE on the grid): after the cashier confirms,
  // the payments of the selected method this session took for the sale are
  // removed, and the cashier reads what to hand back; a document that
  // carries them refuses it (TModelVenda::removerPagamentos).
  void removerPagamentoClick();
  // The sale refuses a change while its NFC-e awaits the authority's word:
  // the cashier reads why, and true.
  bool vendaRecusaMudanca();

 protected:
  bool eventFilter(QObject* alvo, QEvent* evento) override;
  void showEvent(QShowEvent* evento) override;
  void done(int r) override;

 private:
  void montar();
  void carregarFormas();
  void atualizar();
  // Refuses a change on a method that gives none; true when the value may stand.
  bool valorAceito();
  bool documentoAceito();
  void adicionarPagamento();
  // False when the screen stays open: the operator declined to finish without
  // NFC-e a sale whose NFC-e failed, or the finish failed (the user was told
  // why). A fiscal issue that failed is told and closes the screen, the sale
  // left open with its payments.
  bool finalizarVenda();
  bool finalizarFiscal();
  bool trocoFiscal();
  bool finalizarNaoFiscal();
  void escolherVendedor();

  TModelVenda& modelVenda_;
  // The payments this screen stored, as handed over.
  std::vector<TFormaPagto> recebidosAqui_;
  std::unique_ptr<app::TModeloGrade> formas_;
  QWidget* cabecalho_;
  QLabel* lblTitulo_;
  QLabel* lblTotal_;
  QLabel* lblContingencia_;
  QLabel* lblVendedor_;
  QLabel* lblFaltaPagar_;
  QLabel* lblSubtotal_;
  QLabel* lblDesconto_;
  QLabel* lblAcrescimo_;
  QLabel* lblForma_;
  QTableView* grade_;
  EditCalculadora* edValor_;
  QLineEdit* edCPFCNPJ_;
  QPushButton* btnAdicionar_;
  QPushButton* btnAbonar_;
  QPushButton* btnRemover_;
  // A refusal shown as a field was left by a click on "Adicionar Pagamento":
  // that click must not add the payment.
  bool recusado_ = false;
  bool semFormas_ = false;
  // A payment was refused because the sale or its order went elsewhere.
  bool recusada_ = false;
};

}  // namespace talvora::sales
