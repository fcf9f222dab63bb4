// The NF-e form: the header of one NF-e record (date, payment, CFOP, CSOSN,
// customer, observation) and its items, saved through the NF-e controller.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;

namespace talvora::app {
class TModelCliente;
class TModeloGrade;
}  // namespace talvora::app

namespace talvora::persistence {
class TQuery;
}

namespace talvora::fiscal {

class iControllerNotaFiscalEletronica;
class TRecordItemNFe;
class TRecordNFe;

// The customer search of "Pesquisar": the program installs its customer
// screen, tests a fixed answer. None chosen: nothing changes.
using TSelecionarClienteNFe = std::function<std::unique_ptr<app::TModelCliente>(QWidget* AOwner)>;
TSelecionarClienteNFe SetSelecionarClienteNFe(TSelecionarClienteNFe seletor);

class TviewFichaNFE : public QDialog {
  Q_OBJECT

 public:
  TviewFichaNFE(QWidget* AOwner, iControllerNotaFiscalEletronica& AController);
  ~TviewFichaNFE() override;

  void importaRecord(const TRecordNFe& r);
  TRecordNFe exportaRecord() const;
  // The controller's item handler: the grid and the total.
  void exibirItens(const std::vector<TRecordItemNFe>& itens);

  // "Adicionar Produto" (also Enter released in the quantity).
  void adicionarProduto();
  // "Deletar Item": the item of the grid's current row.
  void deletarItem();
  // "Pesquisar".
  void pesquisarCliente();
  // "Gravar OS".
  void gravar();

 protected:
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  // Runs a button's action: the silent abort ends it, other errors show in the
  // platform's message box.
  void executar(const std::function<void()>& acao);
  QWidget* montarDados();
  QWidget* montarItens();
  void produtoMudou(int linha);
  // The observation's length against its column's.
  void mostrarLimiteObservacao();

  iControllerNotaFiscalEletronica& FController;
  std::shared_ptr<persistence::TQuery> cfop_;
  std::shared_ptr<persistence::TQuery> produtos_;
  QLabel* lblNumero_;
  QLabel* lblID_;
  QDateEdit* dtEmissao_;
  QComboBox* cbFormaPagamento_;
  QComboBox* cbCFOP_;
  QComboBox* cbCSOSN_;
  QCheckBox* chkConsumidorFinal_;
  QPlainTextEdit* edObservacao_;
  QLabel* lblObservacaoLimite_;
  QLineEdit* edCodigoCliente_;
  QLineEdit* edNomeCliente_;
  QLabel* lblEndereco_;
  QLabel* lblBairro_;
  QLabel* lblCidade_;
  QLabel* lblUF_;
  QLabel* lblCNPJ_;
  QLabel* lblCPF_;
  QComboBox* cbProduto_;
  QDoubleSpinBox* spQuantidade_;
  QLineEdit* edValorUnitario_;
  QTableWidget* gridItens_;
  QLabel* lblTotal_;
};

}  // namespace talvora::fiscal
