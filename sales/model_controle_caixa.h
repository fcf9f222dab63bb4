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

// What leaves the drawer in one payment method (FORMA_PAGTO.PGTO_ID).
struct TDevolvidoNaForma {
  int forma = 0;
  double valor = 0;
};

// The money handed back now for finished sale `venda` (of total `valor`) of
// an earlier, closed session, or for payments such a session took and
// counted of a sale that goes on (`venda` 0), leaves the drawer of the open one: it is added
// to that session's CONT_VLOR_CANCELADO, which its closing counts among the
// cancellations and takes out of the calculated amount, and it is stored by
// payment method as handed back (`formas`, DEVOLUCAO_CAIXA), which the
// closing takes out of each method's line. Runs in the caller's transaction;
// the open session's number, or 0 when none is open (nothing is stored).
int devolverVendaDeCaixaFechado(int venda, double valor, const std::vector<TDevolvidoNaForma>& formas);

// Locks the row of session `sessao` in the caller's transaction while it is
// still open, by rewriting it; false when it is closed. Whatever counts in a
// session (a payment, a finish) and its closing each take this lock first, so
// neither misses the other: the later one waits for the earlier's commit, and
// then the session is found closed, or the closing counts what came before.
bool travarSessaoAberta(int sessao);

// What closed sessions counted of the payments of retail sale `venda`, or of
// order `consumo` when above 0, as their closings count them
// (TModelControleCaixa::getResumoFechamento): by payment method, net of the
// change, `sessao` the latest of them (0 and nothing when none did). A sale
// cancelled now hands that back from the open session's drawer
// (devolverVendaDeCaixaFechado); the rest of its payments, taken in the open
// session, that session no longer counts.
struct TContadoEmCaixaFechado {
  int sessao = 0;
  double valor = 0;
  std::vector<TDevolvidoNaForma> formas;
};
TContadoEmCaixaFechado contadoEmCaixaFechado(int venda, int consumo);

// One payment method's share of a sale handed back from a later session's
// drawer (table DEVOLUCAO_CAIXA).
class TModelDevolucaoCaixa : public persistence::TTabela {
 public:
  int DEV_ID = 0;
  int DEV_CONTROLE_CX = 0;  // the session whose drawer paid it back
  int DEV_VENDA = 0;        // the sale cancelled; 0 for a part payment handed back (its sale goes on)
  int DEV_FORMA = 0;        // the payment method (FORMA_PAGTO.PGTO_ID)
  double DEV_VALOR = 0;     // what left the drawer in that method

  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }
};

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
  // calculated amount; payments it took for sales it did not finish are in
  // it, and those of its sales that earlier sessions took are not
  // (getResumoFechamento).
  bool fecharCaixa(double ValorFechamento);

  // What the loaded session handed back for finished sales of earlier, closed
  // sessions (devolverVendaDeCaixaFechado): money that left its drawer beside
  // the bleeds, so that Calculado = Venda Líquida + Reforço - Sangrias - this.
  // While open it is the whole of CONT_VLOR_CANCELADO; once closed, the sum
  // of what it stored by payment method (a session closed before the
  // methods were stored: what its stored figures leave between them).
  // Calculado also counts resumo's emAberto and not its recebidoAntes.
  double devolvidoDeCaixasAnteriores() const;

  persistence::TResultORM getPrinterControle(int codigo);
  // Payments of session `codigo` by payment method (amounts handed over).
  persistence::TResultORM getPrinterControleDetalhe(int codigo);

  // A payment method's line of the closing printouts: what the drawer holds
  // of it (`valor`) and, of that, what was handed back for sales of earlier
  // sessions (`devolvido`, already taken out of `valor`).
  struct TFormaFechamento {
    std::string nome;
    double valor = 0;
    double devolvido = 0;
  };
  // A sale (or a table's order not yet closed into one) that a session took
  // payments for and did not finish: open at its closing, awaiting its NFC-e's
  // answer or its correction, or finished by a later session. `venda` is 0
  // for an order without a sale yet, `consumo` 0 for a retail sale.
  struct TVendaEmAberto {
    int venda = 0;
    int consumo = 0;
    int mesa = 0;
    std::string situacao;                  // as the closing names it
    std::vector<TFormaFechamento> formas;  // taken in the session, by method, net of change
    double total = 0;
  };
  // A sale the session finished whose payments (`valor`) an earlier session
  // took and counted.
  struct TRecebidoAntes {
    int venda = 0;
    double valor = 0;
  };
  // What a session's closing counts. Each payment counts once, in the session
  // that took it (VEN_PG_CONTROLE_CX; one taken with no session open, in the
  // one that finishes its sale), net of the change its sale handed back, the
  // last cash first; a cancelled sale's and order's count nothing. So:
  //   - `formas`: what each payment method holds, less what the session
  //     handed back in it for sales of earlier sessions;
  //   - `abertas` (`emAberto` in all): payments it took for sales it did not
  //     finish, which it counts and the closing that finishes them does not;
  //   - `anteriores` (`recebidoAntes` in all): payments of the sales it
  //     finished that earlier sessions took and counted.
  // The lines add up to CONT_VLOR_LIQUIDO + emAberto - recebidoAntes less the
  // hand-backs, once each sale is paid. Read through the session's payments
  // and sales, at one session's cost.
  struct TResumoFechamento {
    std::vector<TFormaFechamento> formas;
    std::vector<TVendaEmAberto> abertas;
    std::vector<TRecebidoAntes> anteriores;
    double emAberto = 0;
    double recebidoAntes = 0;
  };
  TResumoFechamento getResumoFechamento(int codigo);
  // Its payment lines alone.
  std::vector<TFormaFechamento> getFormasFechamento(int codigo);
  // The same for the loaded session: what its own fecharCaixa worked out, so
  // that the ticket and the report given this object read it once; for a
  // session loaded otherwise, getResumoFechamento's.
  TResumoFechamento resumoDoFechamento() const;
  std::vector<TFormaFechamento> formasDoFechamento() const;

  // The printing failure of the last operation, empty when its ticket printed.
  // A failed ticket does not undo what was stored.
  const std::string& erroImpressao() const { return erroImpressao_; }

 private:
  bool somarAoCaixa(const char* coluna, double valor);
  template <class F>
  void imprimir(F&& f);

  std::string erroImpressao_;
  // What this object's closing counted, once fecharCaixa stored it.
  TResumoFechamento resumoFechado_;
  bool fechadoAqui_ = false;
};

}  // namespace talvora::sales
