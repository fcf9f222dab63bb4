// The printed reports of the stock screen and of the cash-register closing,
// laid out on the report engine, and the stock report's screen.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "platform/report/report_model.h"
#include "platform/report/report_output.h"
#include "sales/impressao_controle_caixa.h"

class QCheckBox;
class QComboBox;
class QRadioButton;
class QString;

namespace talvora::persistence {
class TQuery;
}

namespace talvora::sales {

// Where the screens' reports go: the preview by default; tests put a PDF file there.
using TFabricaSaidaRelatorio = std::function<std::unique_ptr<report::ReportOutput>()>;
TFabricaSaidaRelatorio setSaidaRelatorios(TFabricaSaidaRelatorio fabrica);
std::unique_ptr<report::ReportOutput> novaSaidaRelatorio();

// Every row and column of a query as a data set of the report engine.
report::DataSet paraDataSet(const persistence::TQuery& query);

// A shop's template from "Relatorios" of the Talvora folder; a missing or bad
// file raises the engine's error naming it.
report::Report carregarModeloRelatorio(const std::string& arquivo);
// Lays the report out over the data sets and hands it to the reports' output.
void mostrarRelatorio(const report::Report& layout, const report::DataSets& dados, const std::string& titulo);

// The closing report of a session that has just been closed.
class TPrinterFechamentoCXRelatorio final : public TPrinterFechamentoCX {
 public:
  void imprimirFechamentoCX(int numControle) override;
  // The report of the session `caixa` holds, with the payment lines it holds.
  void imprimirFechamentoCaixa(const TModelControleCaixa& caixa) override;
};

// Puts the closing report behind the cash-register session's factory.
void instalarRelatorioFechamentoCX();

// "Relatório de Estoque": filters by product, group, status and kinds of stock.
class TPrinterEstoque : public QDialog {
 public:
  explicit TPrinterEstoque(QWidget* AOwner = nullptr);
  // "Exibir Relatório".
  void exibirRelatorio();
  // The product filter's list: "Todos os Produtos" and the products whose
  // code or barcode is `texto` or whose name holds it.
  void buscarProdutos(const QString& texto);
  // The filter line of the last report shown, after "Filtro :".
  const std::string& descricaoFiltro() const { return FDescricao; }

 private:
  QComboBox* cbProduto_;
  QComboBox* cbGrupo_;
  QRadioButton* rbAtivos_;
  QRadioButton* rbInativos_;
  QRadioButton* rbAmbos_;
  QCheckBox* ckZerado_;
  QCheckBox* ckPositivo_;
  QCheckBox* ckNegativo_;
  std::string FDescricao;
};

}  // namespace talvora::sales
