// What the sale's units share (model_venda.cpp, venda_nfce_*.cpp): the
// exception of a row changed elsewhere, the names the shop's messages give a
// sale's NFC-e and station, and the next sale's clean-up. Not for other
// folders: the sale's interface is sales/model_venda.h.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sales/estado_nfce.h"
#include "sales/integracao_fiscal.h"
#include "sales/model_venda.h"

namespace talvora::sales::venda_nfce {

// The row changed elsewhere since this object read it: the text says how.
class ELinhaMudou : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The NFC-e answers after which the sale counts as cancelled.
inline bool cancelamentoAceito(int status) { return isStatusNFCeCancelada(status); }

// "NFC-e nº 4 da venda 12 (chave …, protocolo …)".
std::string nomeDaNFCe(const TModelVenda& venda);

// How a station is named to the cashier: its name, or its number when it has
// none (or its row is gone).
std::string nomeDoCaixa(const std::string& nome, int caixa);

// What VEN_NFCE_MSG keeps of a text: its first 300 characters, never a byte
// sequence cut inside one.
std::string mensagemSefaz(std::string_view texto);

// Where and with which NFC-e a sale was finished: the station (`caixa`, empty
// when unknown) and the NFC-e (`chave` empty: none).
std::string ondeFoiFinalizada(const std::string& caixa, int nsu, const std::string& chave);

// What the cashier reads of the numbers the authority holds as no longer
// the sale's in the station's series: each with its code, 539 (another
// document's) or 206 (voided already).
std::string textoNumerosDeOutros(const std::vector<std::pair<int, int>>& numeros, int serie);

// What the cashier reads when an open retail sale read from its row (no
// lines: they are stored with its finish) would have its NFC-e built.
std::string textoVendaSemItens(const TModelVenda& venda);

// What the cashier reads of a cancellation event that did not leave
// (`porque`), and of one whose batch the authority refused (`recusa`, its
// code and reason): the NFC-e stays authorised, the sale finished.
std::string textoCancelamentoNaoEnviado(const TModelVenda& venda, const std::string& porque);
std::string textoCancelamentoRecusado(const TModelVenda& venda, const std::string& recusa);

// The payment rows `consulta` reads (sql::pagamentosVenda,
// sql::pagamentosConsumo) as payment lines, in the order they were taken;
// each payment method is read once.
std::vector<TFormaPagto> lerPagamentos(const std::string& consulta);

// The fiscal integration for what a send of `venda` asks the authority (the
// send, the consultations around it): before each call the hold of the order
// the sale finishes is renewed, and when another station has taken the order
// the call does not leave (EPedidoEmOutroCaixa, naming why).
std::unique_ptr<TControllerOrva> novoControllerDoEnvio(TModelVenda& venda);

// Cancels the open sales station `nCX` left behind, but `manter` (0: none
// kept). Money a retail sale took is stored against that sale alone and would
// count in no closing once it is cancelled: the cashier is told which sale and
// what to hand back, and the message waits to be read. A restaurant sale's
// payments stay with its order, which stays open.
void cancelarVendasPendentes(int nCX, int manter);

}  // namespace talvora::sales::venda_nfce
