// The NF-e list: every NF-e record by number, coloured by its state, from
// which records are entered, edited, sent, cancelled and their DANFE printed.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

class QTableView;

namespace talvora::persistence {
class TQuery;
}

namespace talvora::fiscal {

class iControllerNotaFiscalEletronica;
class ModeloNotas;
class TRecordNFe;

class TviewNotaFiscalEletronica2_0 : public QDialog {
  Q_OBJECT

 public:
  explicit TviewNotaFiscalEletronica2_0(QWidget* AOwner = nullptr);
  ~TviewNotaFiscalEletronica2_0() override;

  QTableView* grade() const { return grade_; }
  iControllerNotaFiscalEletronica& controller() const { return *controller_; }
  // The record key, state and key of the grid's current row (0, 0, "" without rows).
  int idAtual() const;
  int statusAtual() const;
  std::string chaveAtual() const;
  // Whether a send or a cancellation is running.
  bool emOperacao() const { return emOperacao_; }

 private:
  void abrirFicha(iControllerNotaFiscalEletronica& c, const TRecordNFe& r);
  // Runs a button's action: the silent abort ends it, other errors show in
  // the platform's message box.
  void executar(const std::function<void()>& acao);
  // A send or cancellation: the screen takes no input while it runs, and the
  // clicks the user made meanwhile are dropped, never run afterwards.
  void operacaoFiscal(const std::function<void()>& acao);
  void imprimirDANFE();
  void fechar();

  std::shared_ptr<iControllerNotaFiscalEletronica> controller_;
  std::shared_ptr<persistence::TQuery> cfop_;
  QTableView* grade_;
  ModeloNotas* modelo_;
  bool emOperacao_ = false;
};

}  // namespace talvora::fiscal
