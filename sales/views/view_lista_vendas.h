// The sales of a period, to cancel one or to reprint its receipt; cancelled
// sales show white on red.
#pragma once

#include <QDialog>
#include <string>

class QDateEdit;
class QLabel;
class QTableView;

namespace talvora::sales {

class TModeloListaVendas;
class TModelVenda;

// What a cancelled sale's message says: "VENDA CANCELADA COM SUCESSO!" and,
// for a fiscal sale, that the authority registered its NFC-e's cancellation,
// with the NFC-e's protocol when it had one.
std::string mensagemVendaCancelada(const TModelVenda& venda);

enum class TOpcao { REIMPRESSAO, CANCELAMENTO };

class TViewListaVendas : public QDialog {
  Q_OBJECT

 public:
  TViewListaVendas(QWidget* AOwner, TOpcao opcao);

  TOpcao MinhaOPCAO;

  void listar();
  // Cancels or reprints the sale of the grid's current row, after asking.
  void executarLinha();

 protected:
  bool eventFilter(QObject* alvo, QEvent* evento) override;
  void showEvent(QShowEvent* evento) override;

 private:
  QDateEdit* dtInicial_;
  QDateEdit* dtFinal_;
  QTableView* grade_;
  TModeloListaVendas* modelo_;
  QLabel* lblRegistros_;
};

}  // namespace talvora::sales
