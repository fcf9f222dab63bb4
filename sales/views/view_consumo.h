// The restaurant's working screen on a cash-register station: the table map
// with the selected table's items and the table and cash-register buttons,
// and the page that takes an order for a table or the counter. Closed tabs go
// to the payment screen through the openers' table entry "abrirPagamento",
// which reads the sale from vendaEmPagamento().
#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "persistence/result_orm.h"
#include "sales/interface_view_consumo.h"
#include "sales/tickets_40col.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableView;

namespace talvora::app {
class TickTimer;
class TModeloGrade;
}  // namespace talvora::app

namespace talvora::sales {

class GradeTiles;
class TModelVenda;

class TviewConsumo : public QDialog, public iViewConsumo {
  Q_OBJECT

 public:
  explicit TviewConsumo(QWidget* AOwner);
  ~TviewConsumo() override;

  bool update(const TDados& aDados) override;

  // The sale whose payment is being taken, while "Encerrar Atendimento" runs.
  TModelVenda* vendaEmPagamento() const { return venda_.get(); }

  // Actions of the screen, as its buttons and tiles run them.
  void selecionarMesa(int linha);
  void abrirPedido(int linha);
  void adicionarProduto(int linha);
  void removerLinha(int linhaPedido);
  void adicionarObservacao(int linha);
  void pesquisar();
  void gravarPedido();
  void cancelarPedido();
  void encerrarAtendimento();
  void transferirMesa();
  void transferirItem();
  void excluirItem();
  void conferenciaMesa();
  // Prints the selected order's items whose ticket has not reached its printer.
  void imprimirPendentes();
  // The same for the finished order chosen in the map's list of them, and
  // the waiter letting its items go.
  void imprimirEncerrado();
  void dispensarEncerrado();
  void alterarGarcon();
  // One tick of the refresh countdown.
  void tique();

  GradeTiles* mapa() const { return gridMapa_; }
  GradeTiles* produtos() const { return gridProdutos_; }
  QTableView* linhasPedido() const { return linhas_; }

 protected:
  bool eventFilter(QObject* alvo, QEvent* evento) override;

 private:
  struct LinhaPedido {
    int cod = 0;
    QString nome;
    double qtd = 0;
    QString obs;
    int GRP_ID = 0;
    int GRP_PK_ID = 0;
  };

  void montar();
  void ajustarTiles();
  QWidget* montarMapa();
  QWidget* montarPedido();
  void carregarDados();
  void atualizarMapa();
  void atualizarTotal();
  void mostrarItens();
  void atualizarBotoesMesa();
  void atualizarSessao();
  void mostrarMapa();
  // Shows the order lines again with line `selecionar` chosen.
  void mostrarLinhas(int selecionar);
  void escolherLinha(int linha);
  void liberarPedido();
  // The selected map row's order and table.
  int conIdSelecionado() const;
  QString statusSelecionado() const;
  // Takes the payment of the open order `conId` of table `mesa` (0 the counter).
  void encerrarPedido(int conId, int mesa);
  // The payment screen itself, without the map's clean-up.
  void pagarPedido(int conId, int mesa);
  // Closes the order `conId` when the last item left it.
  void encerrarSeVazio(int conId);
  void pintarMesa(QPainter& p, const QRect& area, int linha) const;
  void pintarProduto(QPainter& p, const QRect& area, int linha) const;
  void pintarTexto(QPainter& p, const QRect& area, int linha, app::TModeloGrade& m, const char* campo) const;
  void caixa(int operacao);
  void imprimirPendentesDe(int conId, int mesa);
  // Before an order is finished: its items that did not reach their printer
  // are named (after `motivo`, the failure just seen, when given) and printed
  // again while the waiter asks; false when some are left waiting.
  bool conferirPendentes(int conId, int mesa, std::string motivo);
  void atualizarEncerradosPendentes();

  // The order lines live in memory (linhasPedido_ holds them, linhasQ_ shows
  // them); the group observations follow the selected line's group.
  std::shared_ptr<persistence::TQuery> grupos_, produtos_, observacoes_, obsGrupo_, linhasQ_, mapaQ_, itens_, total_;
  std::unique_ptr<app::TModeloGrade> mGrupos_, mProdutos_, mObsGrupo_, mLinhas_, mMapa_, mItens_;
  std::unique_ptr<app::TickTimer> timer_;
  std::unique_ptr<TModelVenda> venda_;
  std::vector<LinhaPedido> pedido_;
  std::vector<TPedidoComPendentes> encerrados_;
  int contador_ = 0;
  bool temImpressora_ = false;
  int numeroCaixa_ = 0;

  QStackedWidget* paginas_;
  GradeTiles *gridMapa_, *gridGrupos_, *gridProdutos_, *gridObservacoes_;
  QTableView* gridItens_;
  QTableView* linhas_;
  QCheckBox *swAbertas_, *swCodigo_;
  QLineEdit* edPesquisa_;
  QSpinBox* edPessoas_;
  QLabel* lblSemImpressora_;
  QLabel *lblTotalMesa_, *lblAtualiza_, *lblTotalPedido_, *lblMesa_;
  QLabel *lblDataAbertura_, *lblHoraAbertura_, *lblSuprimento_, *lblSangria_;
  QPushButton *btnEncerrar_, *btnTransferencia_, *btnConferencia_, *btnGravar_, *btnCancelar_;
  QPushButton* btnPendentes_;
  QWidget* painelEncerrados_;
  QListWidget* listaEncerrados_;
  QWidget* painelProdutos_;
  QWidget* painelObservacoes_;
  QWidget* painelLinhas_;
};

}  // namespace talvora::sales
