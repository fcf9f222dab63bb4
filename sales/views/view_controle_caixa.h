// The cash-register session dialog: opening, closing, cash-in and cash-out,
// one page each, opened by the sale gates and the sale screens.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTabWidget;

namespace talvora::sales {

class EditCalculadora;

// Below "Total do CAIXA": what the declared total holds.
inline constexpr const char* kDicaFechamento =
    "Informe o total da sessão em todas as formas de pagamento: o dinheiro contado mais os comprovantes de cartão "
    "e das demais formas.";

enum class TOperacao { Abertura, Fechamento, Reforco, Sangria };

class TviewControleCaixa : public QDialog {
  Q_OBJECT

 public:
  // Shows the page of `tipo`; callers show it modal.
  TviewControleCaixa(QWidget* AOwner, TOperacao tipo);

  // The value field of the page shown.
  EditCalculadora* campoValor() const;

 protected:
  bool eventFilter(QObject* alvo, QEvent* evento) override;

 private:
  struct Pagina {
    QWidget* pagina;
    EditCalculadora* valor;
  };
  Pagina novaPagina(const char* nome, const QString& aba, const QString& titulo, const QString& rotulo,
                    const char* nomeBotao, const QString& botao, bool centrado, void (TviewControleCaixa::*acao)());

  void abrirClick();
  void fecharClick();
  void reforcoClick();
  void sangriaClick();
  void movimentar(bool reforco);
  // A message of the dialog, counting down its five seconds.
  void mensagem(const QString& texto);
  // The printing failure of an operation that was stored, if any.
  void avisarImpressao(const std::string& erro);
  template <class F>
  void executar(F&& acao);

  QTabWidget* paginas_;
  Pagina abertura_{}, fechamento_{}, reforco_{}, sangria_{};
};

}  // namespace talvora::sales
