// The cash-register session: one open session for the whole database, opened
// with a float, reinforced, bled and closed against the declared amount.
#pragma once

#include <string>
#include <vector>

#include "persistence/result_orm.h"
#include "persistence/tabela.h"

namespace talvora::sales {

// What the closing printouts write beside "Diferença" (CONT_VLOR_DIFERENCA,
// calculated less declared), in two lines a 40-column ticket holds.
inline constexpr const char* kLegendaDiferenca[2] = {"Diferença = Calculado - Declarado",
                                                     "(positiva: faltou; negativa: sobrou)"};

// The money handed back now for a finished sale of an earlier, closed
// session leaves the drawer of the open one: it is added to that session's
// CONT_VLOR_CANCELADO, which its closing counts among the cancellations and
// takes out of the calculated amount. Runs in the caller's transaction; the
// open session's number, or 0 when none is open (nothing is added).
int devolverVendaDeCaixaFechado(double valor);

class TModelControleCaixa : public persistence::TTabela {
 public:
  int CONT_ID = 0;
  std::string CONT_STATUS;  // "A" open, "F" closed
  double CONT_VLOR_REFORCO = 0;
  double CONT_VLOR_SANGRIA = 0;
  double CONT_VLOR_BRUTO = 0;
  double CONT_VLOR_CANCELADO = 0;
  double CONT_VLOR_DESCONTO = 0;
  double CONT_VLOR_LIQUIDO = 0;
  double CONT_VLOR_DECLARADO = 0;
  double CONT_VLOR_DIFERENCA = 0;
  double CONT_VLOR_CALCULADO = 0;
  persistence::TDate CONT_DT_ABERTURA;
  persistence::TTime CONT_HR_ABERTURA;
  persistence::TDate CONT_DT_FECHAMENTO;
  persistence::TTime CONT_HR_FECHAMENTO;

  TModelControleCaixa() = default;
  explicit TModelControleCaixa(int codigo);
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }

  // Loads the open session; false when none is open.
  bool isCaixaAberto();
  int getControleCaixaID() const { return CONT_ID; }
  // Opens a new session with its float; false when one is open already
  // (another station may have opened it a moment before).
  bool abrirCaixa(double valor);
  // Adds to the totals of the loaded session in the database itself, so that
  // stations working at once keep each other's amounts; false for a value of
  // 0 or less and once the session is closed. The object takes the row's totals.
  bool reforcoCaixa(double valor);
  bool sangriaCaixa(double valor);
  // Closes the loaded session against the declared amount; false when it is
  // no longer open. What it handed back for sales of earlier sessions
  // (devolverVendaDeCaixaFechado) is among its cancellations and out of the
  // calculated amount.
  bool fecharCaixa(double ValorFechamento);

  // What the loaded session handed back for finished sales of earlier, closed
  // sessions (devolverVendaDeCaixaFechado): money that left its drawer beside
  // the bleeds, so that Calculado = Venda Líquida + Reforço - Sangrias - this.
  // While open it is the whole of CONT_VLOR_CANCELADO; once closed, what its
  // stored figures leave between them.
  double devolvidoDeCaixasAnteriores() const;

  persistence::TResultORM getPrinterControle(int codigo);
  // Payments of session `codigo` by payment method (amounts handed over).
  persistence::TResultORM getPrinterControleDetalhe(int codigo);

  // A payment method's line of the closing printouts.
  struct TFormaFechamento {
    std::string nome;
    double valor = 0;
  };
  // What each payment method took in for session `codigo`'s finished sales,
  // as the closing printouts list it, in cents, by NFC-e kind and name: every
  // payment of those sales (a tab's earlier ones too), each sale's change
  // taken out of its own cash (NFC-e kind 0) payments. Cancelled sales and
  // open tabs count nothing, and the lines add up to the session's finished
  // sales (CONT_VLOR_LIQUIDO) once each sale is paid.
  std::vector<TFormaFechamento> getFormasFechamento(int codigo);
  // The same lines for the loaded session as its closing worked them out, so
  // that its ticket and its report read them once: those fecharCaixa kept in
  // this program for this very closing (the session and its closing moment),
  // or for any other session, getFormasFechamento's.
  std::vector<TFormaFechamento> formasDoFechamento() const;

  // The printing failure of the last operation, empty when its ticket printed.
  // A failed ticket does not undo what was stored.
  const std::string& erroImpressao() const { return erroImpressao_; }

 private:
  bool somarAoCaixa(const char* coluna, double valor);
  template <class F>
  void imprimir(F&& f);

  std::string erroImpressao_;
};

}  // namespace talvora::sales
