// The retail checkout of a cash-register station: codes typed or scanned pile
// up as lines of the sale in progress, scale labels give the weight from their
// price total, and function keys reach payment, cancellation, the drawer, the
// cash-register session, the sale list and a product search.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <vector>

#include "sales/orva_in_store.h"

class QLabel;
class QLineEdit;
class QStackedWidget;
class QTableView;
class QTableWidget;

namespace talvora::app {
class TModeloGrade;
}

namespace talvora::sales {

class TModelVenda;

class TviewCaixaVarejo : public QDialog {
  Q_OBJECT

 public:
  explicit TviewCaixaVarejo(QWidget* AOwner);
  ~TviewCaixaVarejo() override;

  // The sale in progress, or null between sales.
  TModelVenda* venda() const { return venda_.get(); }
  QLineEdit* campoCodigo() const { return edCodigo_; }
  QLineEdit* campoPesquisa() const { return edPesquisa_; }
  QTableView* gradePesquisa() const { return gradePesquisa_; }
  QTableWidget* gradeItens() const { return gradeItens_; }
  int pagina() const;

 protected:
  bool eventFilter(QObject* alvo, QEvent* evento) override;
  void done(int r) override;

 private:
  struct Linha {
    int Codigo = 0;
    QString Nome;
    double Qtd = 0;
    double Unitario = 0;
    double Total = 0;
  };

  void montar();
  QWidget* montarVenda();
  QWidget* montarPesquisa();
  // Handles a key the form saw first; true when it is used up.
  bool teclaVenda(QObject* alvo, QKeyEvent* tecla);
  void mostrarVenda();
  void quantidade();
  void venderCodigo();
  bool venderLinha(int produto, double estoqueMinimo, int estoque);
  void removerLinha(int linha);
  // The sale in progress refuses a change while its NFC-e awaits the
  // authority's word: the cashier reads why, and true.
  bool vendaRecusaMudanca();
  // The station's sale left open for the correction its refused NFC-e
  // names, bound to the NFC-e that left with it, or left for the register
  // to be opened, is taken up again, its lines on the screen, and the
  // cashier reads what became of it and what to do.
  void retomarVendaAberta();
  void atualizar();
  void pagar();
  void cancelar();
  void fechamentoCaixa();
  void abrirPesquisa(const QString& texto);
  void pesquisar();
  void escolherPesquisa();
  // Whether the session user holds the right, or an authorising user logs in
  // for this one action and the session goes back to the first user.
  bool autorizado(const char* chave);

  std::unique_ptr<TModelVenda> venda_;
  TOrvaInStore balanca_;
  std::vector<Linha> linhas_;
  QStackedWidget* paginas_;
  QLineEdit* edCodigo_;
  QLabel* lblNomeProduto_;
  QLabel* lblPrecoUnitario_;
  QLabel* lblQuantidade_;
  QLabel* lblTotalItem_;
  QLabel* lblUltimaQtd_;
  QLabel* lblTotalPagar_;
  QLabel* lblStatus_;
  QLabel* lblCaixa_;
  QLabel* lblVolume_;
  QLabel* imgEstoqueMinimo_;
  QTableWidget* gradeItens_;
  QLineEdit* edPesquisa_;
  QTableView* gradePesquisa_;
  std::unique_ptr<app::TModeloGrade> pesquisa_;
};

}  // namespace talvora::sales
