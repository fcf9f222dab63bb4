// The NFC-e monitor: the sales issued as NFC-e in a range of days, by their
// fiscal state, from which the NFC-e issued offline or refused are sent again,
// one or all, and one is queried at the tax authority.
#pragma once

#include <QDialog>
#include <memory>

#include "persistence/result_orm.h"
#include "sales/controller_vendas.h"
#include "sales/model_venda.h"

class QComboBox;
class QDateEdit;
class QPushButton;
class QTableView;

namespace talvora::app {
class TModeloGrade;
}

namespace talvora::fiscal {

class TviewMonitorNFCe : public QDialog {
  Q_OBJECT

 public:
  explicit TviewMonitorNFCe(QWidget* AOwner = nullptr);
  ~TviewMonitorNFCe() override;

  // "Filtrar": the grid shows the range and the status chosen.
  void filtrar();
  // "Enviar NFCe": the current row's NFC-e, after the question.
  void enviarNFCe();
  // "Enviar todas NFCe": every row's NFC-e still to be authorised.
  void enviarTodasNFCe();
  // "Consultar NFCe": the current row's NFC-e at the tax authority.
  void consultarNFCe();

  QTableView* grade() const { return grade_; }

 private:
  // The rows of the last "Filtrar", as they stand now.
  void atualizarGrade();
  // Column titles that tell the sale's columns apart.
  void rotularColunas();
  // The key and NFC-e status of a grid row.
  int campoDaLinha(int linha, const char* campo) const;
  int vendaDaLinha(int linha) const;
  int statusDaLinha(int linha) const;
  // The row's sale or its NFC-e is cancelled.
  bool canceladaNaLinha(int linha) const;
  // The row's NFC-e is authorised (sales::isNFCeAutorizada).
  bool autorizadaNaLinha(int linha) const;
  // The row the cashier picked; -1 when none.
  int linhaAtual() const;
  // Sends one sale's NFC-e again as it was issued offline: authorised as
  // sent, or authorised as the online copy adopted in the offline one's place.
  // What the monitor did with a row: sent it, adopted its online copy, or
  // voided the number its sale gave up.
  enum class TEnvio { falhou, enviada, adotada, consultada, inutilizada };
  TEnvio reenviar(sales::TModelVenda& nota);
  // Runs a button's action; errors show in the platform's message box.
  template <class F>
  void executar(F&& acao);

  QDateEdit* dtInicial_;
  QDateEdit* dtFinal_;
  QComboBox* cbStatus_;
  QTableView* grade_;
  app::TModeloGrade* modelo_;
  persistence::TResultORM lista_;
};

}  // namespace talvora::fiscal
