// The sales reports of a period on the shop's templates: the summary of sales,
// the product ranking, the sales of a seller and the orders of a table, and
// the list of authorised NFC-e.
#pragma once

#include <QDialog>
#include <string>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QRadioButton;
class QSpinBox;

namespace talvora::sales {

// "Relatório de Vendas", four tabs, each with its own "Exibir Relatório".
class TPrinterVendas : public QDialog {
 public:
  explicit TPrinterVendas(QWidget* AOwner = nullptr);

  // The reports of the four tabs; a missing template or a database error raises.
  void exibirResumoVendas();
  void exibirCurvaABC();
  void exibirVendasVendedor();
  void exibirVendasMesa();
  // The summary's filter line, also handed to the templates as `filtro`.
  const std::string& descricaoResumo() const { return FDescricao; }

 private:
  QWidget* abaResumo();
  QWidget* abaCurvaABC();
  QWidget* abaVendedor();
  QWidget* abaMesa();
  void origemEscolhida();

  QDateEdit* dtResumoIni_;
  QDateEdit* dtResumoFim_;
  QRadioButton* rbRestaurante_;
  QRadioButton* rbVarejo_;
  QRadioButton* rbAmbosOrigem_;
  QCheckBox* ckCanceladas_;
  QGroupBox* gbDetalhamento_;
  QRadioButton* rbResumido_;
  QRadioButton* rbDetalhado_;
  QRadioButton* rbFiscal_;
  QRadioButton* rbNaoFiscal_;
  QRadioButton* rbAmbosForma_;
  QDateEdit* dtCurvaIni_;
  QDateEdit* dtCurvaFim_;
  QRadioButton* rbPreco_;
  QRadioButton* rbQuantidade_;
  QDateEdit* dtVendedorIni_;
  QDateEdit* dtVendedorFim_;
  QComboBox* cbVendedor_;
  QDateEdit* dtMesaIni_;
  QDateEdit* dtMesaFim_;
  QSpinBox* edMesa_;
  std::string FDescricao;
};

// "Relatório de NFCe": the period's NFC-e authorised with key, protocol and receipt.
class TPrinterNFCe : public QDialog {
 public:
  explicit TPrinterNFCe(QWidget* AOwner = nullptr);
  void exibirRelatorio();

 private:
  QDateEdit* dtInicial_;
  QDateEdit* dtFinal_;
  QRadioButton* rbAutorizadas_;
};

}  // namespace talvora::sales
