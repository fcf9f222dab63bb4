// The sale (VENDAS), the lines of a retail sale (ITEM_VENDA) and the payments
// accepted for a sale (VENDAS_PGTOS). Inserting a line writes its stock exit
// and cancelling a finished sale returns its stock, both in the database.
//
// A sale is opened in memory, stored as "A" before payment, and finished or
// cancelled in one transaction each: the row, the order it closes and its
// retail lines with their stock exits are stored together or not at all, and
// the object takes its new status and key only once they are committed. An
// NFC-e answer that finishes the sale is stored in the same transaction.
//
// Another station may go on with the same row (the open sale of an order
// whose tab is closed again there) and finish or cancel it while this object
// still holds its old copy. Every write of the row therefore names, in its own
// WHERE condition, the status and station this object read or last wrote, and
// counts the rows it changed: a row changed elsewhere is never written over,
// and the ordinary finish pays no read for the check. The NFC-e state it read
// (status, key, protocol) is named too: a stale copy never stores its answer
// over the one another station stored.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "persistence/result_orm.h"
#include "persistence/tabela.h"
#include "platform/datetime.h"
#include "registry/model_pessoas.h"
#include "sales/desfecho_envio.h"
#include "sales/periodo.h"

namespace talvora::sales {

class TModelConsumo;

// The screen that owns the fiscal status display; the sale only passes it on.
using TComponent = void;

enum class TTipoVenda { CONSUMO, VAREJO };
enum class TFormaEnvio { NORMAL, CONTINGENCIA };
// Filters of the sales report: origin, status (OTODOS is every finished
// sale) and fiscal issue.
enum class TOrigem { ORESTAURANTE, OVAREJO, OAMBOS };
enum class TVendaStatus { OCANCELADO, OTODOS };
enum class TFormaVenda { FISCAL, NAOFISCAL, AMBOS };

// A payment line accepted by the payment screen.
struct TFormaPagto {
  app::TModelFormaPagamento forma;
  double valor = 0;  // what the line counts towards the sale
  std::string autorizacaoDOC;
};

class TItemVendaVarejo : public persistence::TTabela {
 public:
  int ITE_VEN_ID = 0;
  int ITE_VEN_FK = 0;
  int ITE_PROD_FK = 0;
  std::string ITE_PROD_NOME;
  double ITE_VEN_QTD = 0;
  double ITE_VEN_PRECO = 0;
  int ITE_VEN_STATUS = 0;  // 0 sold, 1 cancelled
  persistence::TTime ITE_VEN_HORA_LANC;
  double ITE_BC_ICMS = 0;
  double ITE_ALIQ_ICMS = 0;
  double ITE_TOT_ICMS = 0;
  double ITE_BC_ICMSST = 0;
  double ITE_MVA_ST = 0;
  double ITE_ALIQ_ICMSST = 0;
  double ITE_TOT_ICMSST = 0;
  double ITE_VLOR_PIS = 0;
  double ITE_VLOR_COFINS = 0;
  double ITE_REDUCAO_BCICMS = 0;
  double ITE_REDUCAO_BCICMSST = 0;

  TItemVendaVarejo() = default;
  explicit TItemVendaVarejo(int ACodigo) { carregar(ACodigo); }
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }
};

class TModelVendasPagamento : public persistence::TTabela {
 public:
  int VEN_PG_ID = 0;
  int VEN_PG_CONSUMO = 0;  // CON_ID of a restaurant sale's order, else 0
  int VEN_PG_FORMA = 0;
  double VEN_PG_VALOR = 0;
  int VEN_PG_VENDA = 0;  // VEN_ID of a retail sale, else 0
  int VEN_PG_CONTROLE_CX = 0;
  std::string VEN_PG_AUTORIZACAO;
  int VEN_PG_CAIXA = 0;  // the station that took it (0 in rows stored before it was kept)

  TModelVendasPagamento() = default;
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }
};

class TModelVenda : public persistence::TTabela {
 public:
  int VEN_ID = 0;
  int VEN_CONSUMO = 0;  // CON_ID of the order it closes; 0 for a retail sale
  int VEN_CAIXA = 0;
  double VEN_SUBTOTAL = 0;
  double VEN_DESC = 0;
  double VEN_ACRES = 0;
  double VEN_TOTAL = 0;
  double VEN_BC_ICMS = 0;
  double VEN_TOT_ICMS = 0;
  double VEN_BC_ICMSST = 0;
  double VEN_TOT_ICMSST = 0;
  double VEN_PIS = 0;
  double VEN_COFINS = 0;
  double VEN_VALOR_NF = 0;
  int VEN_CONTROLE_CX = 0;
  int VEN_NFCE_AMBIENTE = 0;
  std::string VEN_NFCE_CHAVE;
  std::string VEN_NFCE_PROTOCOLO;
  std::string VEN_NFCE_RECIBO;
  int VEN_NFCE_STATUS = 0;
  std::string VEN_NFCE_MSG;
  int VEN_USUARIO = 0;
  int VEN_CLIENTE = 0;
  std::string VEN_STATUS;  // "A" open, "F" finished, "C" cancelled
  int VEN_MODELO = 0;
  std::string VEN_CPFCNPJ_CONSUMIDOR;
  int VEN_NFCE_NSU = 0;
  // The numeric code of the NFC-e's access key, drawn with its number
  // (VEN_NFCE_NSU) and sent with it every time; 0 until the number is given.
  int VEN_NFCE_CNF = 0;
  int VEN_VENDEDOR = 0;
  persistence::TDate VEN_DATA;
  persistence::TTime VEN_HORA;

  // Not columns.
  std::optional<app::TModelVendedor> FVENDEDOR;  // the chosen seller
  bool FPagaTaxaServico = false;                 // whether the service charge applies
  std::string FProtocoloCancelamento;            // the protocol of the NFC-e's cancellation just registered
  // The protocol of the authorisation of the NFC-e whose cancellation was
  // just registered, as the sale held it (and its kept nfeProc holds it)
  // before the cancellation; a consultation stores the cancellation's.
  std::string FProtocoloAutorizacao;
  // What the cancellation just done hands back to the customer: the payments
  // a sale still open took, which count in no closing once it is cancelled.
  std::vector<TFormaPagto> FDevolucao;
  // The open cash session whose closing counts what the cancellation just
  // done handed back for this sale of an earlier, closed session; 0 otherwise.
  int FCaixaDaDevolucao = 0;
  // The order a restaurant sale closes: the one loaded by the constructor by
  // key belongs to the sale, one a screen assigns stays the screen's.
  TModelConsumo* CONSUMO = nullptr;
  std::vector<TFormaPagto> LISTA_FORMAS_PGTO;
  std::vector<TItemVendaVarejo> LISTA_PRODUTOS;
  TTipoVenda VEN_TIPO = TTipoVenda::CONSUMO;

  // An empty restaurant sale without service charge.
  TModelVenda();
  // The stored sale `ACod` with its retail lines or its order, and its payment lines.
  explicit TModelVenda(int ACod);
  ~TModelVenda() override;
  TModelVenda(const TModelVenda&) = delete;
  TModelVenda& operator=(const TModelVenda&) = delete;
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }

  // A new sale for station `nCX`, nothing stored; the station's open sale left
  // behind is cancelled first ("Venda Pendente foi cancelada!", 1 second),
  // except an order's numbered sale (sql::cancelaVendaAberta). A retail sale
  // cancelled so with payments is named with what to hand back
  // (textoDevolucao), in a message that waits to be read.
  static std::unique_ptr<TModelVenda> abrirVenda(TTipoVenda tipo, int nCX);
  // The sale that closes order `conId` at station `nCX`. An open sale the
  // order already has (its NFC-e failed, say) goes on, with its number, its
  // NFC-e number and station, and its payments (one without an NFC-e number
  // becomes station `nCX`'s, in memory and on its row); without one, a new
  // sale (abrirVenda). Either way the station's other open sales are cancelled.
  // A sale another station held, with payments in it, is said so
  // (app::avisar): they count here, and only one station finishes it.
  // Before anything else, station `nCX` holds the order (segurarPedido): an
  // order another station is finishing raises EPedidoEmOutroCaixa, naming
  // it, and one no longer open (finished, cancelled or transferred since
  // the map was read) raises EPedidoNaoAberto; nothing is then read,
  // stored, moved or cancelled. Payments stored for the order with no open
  // sale (another station stopped after taking them) are told (app::avisar):
  // amount, method and station, and they count here. The hold is renewed by each
  // payment, NFC-e and finish of the sale, and let go when the object goes
  // without finishing it.
  static std::unique_ptr<TModelVenda> abrirVendaConsumo(int conId, int nCX);
  // The order's hold, renewed for the station that opened the sale: "" when
  // it still holds it (or the sale holds none), otherwise why not.
  std::string renovarPedido();
  // Stores `pagamento`, with the order's hold renewed in the same
  // transaction: a station that lost the order stores nothing, and the text
  // says why ("" when stored), as it does for a sale whose NFC-e awaits the
  // authority's word as its row holds it. It is stored under the cash session open in
  // the same transaction, and the station of the sale: with none open (a
  // closing at another station) nothing is stored. Errors of the database
  // reach the caller.
  std::string registrarPagamento(TModelVendasPagamento& pagamento);
  // Removes the payments of method `forma` of the sale or its order (also of
  // an order transferred since, which no screen finishes), whichever station
  // took them, with the order's hold renewed in the same transaction, while
  // no document carries them (the NFC-e neither awaiting an answer, nor
  // authorised, nor issued offline). What an earlier, closed session took
  // counted in its closing: it is handed back from the open session's drawer
  // (devolverVendaDeCaixaFechado, sessaoDaDevolucao), and nothing is removed
  // while none is open. "" when removed, `removidos` then naming what the
  // cashier hands back; otherwise why nothing was removed.
  std::string removerPagamentos(int forma, std::vector<TFormaPagto>& removidos);
  // Of the last removerPagamentos: the closed session that had counted what
  // was handed back, and the open one whose closing counts the hand-back (0
  // and 0 when the payments were the open session's own).
  int sessaoDoPagamentoDevolvido() const { return sessaoDoPagamentoDevolvido_; }
  int sessaoDaDevolucao() const { return sessaoDaDevolucao_; }

  // Items and money, in memory. While the sale's NFC-e awaits the
  // authority's word, each change below raises EVendaAguardandoSEFAZ
  // (recusaPorNFCeEnviada) and changes nothing.
  // Raises "Venda não é VAREJO." on a restaurant sale.
  bool venderItemVarejo(int codProd, const std::string& nomeProd, double qtdVenda, double vlorUnitario);
  // Removes the product's first line, if any; always true.
  bool cancelarItemVarejo(int codPRod);
  void venderItemConsumo();
  int getQTDItensVarejo() const;
  void totalizarVenda();
  // False when nothing is due or the discount is not below what is due.
  bool setDesconto(double valor);
  // False when the addition is not below what is due.
  bool setAcrescimo(double valor);
  void cancelarDescAcres();
  void abonaTaxaServico();
  // Applies `mudanca` to the sale's total (the service charge waived, a
  // discount, an addition, or their undoing) over the payments stored, and
  // keeps it only while the payments of methods that give no change (a card)
  // stay within the new total: change is paid out of the drawer in cash
  // alone. Otherwise the total is left as it was and the cashier reads why
  // and the road (remove that payment first). "" when applied.
  std::string mudarTotal(const std::function<void()>& mudanca);
  void setVendedor(const app::TModelVendedor& AVendedor);
  // "Vendedor: " and the seller's name; empty without a seller.
  std::string getVendedor() const;
  bool addPagamento(const TFormaPagto& forma);
  void limparListaPagamentos();
  // The total less the accepted payment lines, to the cent (halves to even);
  // 0 once they cover it (what was paid beyond is change).
  double retornaTotalPagar() const;
  bool verificaPagamentos() const;
  // The stored payment rows: a retail sale's own, or those of the order a
  // restaurant sale closes; none before the sale is stored.
  std::vector<TFormaPagto> pagamentosGravados() const;
  // pagamentosGravados as they stayed with the shop once the sale of
  // VEN_TOTAL was paid: the change taken out of the cash payments (NFC-e
  // kind 0), the last handed over first, then out of the others, as the
  // closing counts them; lines left at nothing dropped. What a cancellation
  // of the finished sale hands back, method by method.
  std::vector<TFormaPagto> pagamentosSemTroco() const;
  // What the stored payment rows add up to; 0 without rows.
  double getTotalPago() const;
  // The change: the stored payments less the total.
  double getTroco() const;
  // The change of the accepted payment lines: what they hand over beyond the
  // total, 0 when nothing. The NFC-e declares it and the finishing screen
  // announces it, both from the lines carregarPagamentos read.
  double trocoDosPagamentos() const;
  // The accepted payment lines become the payments stored for the sale (a
  // retail sale's own) or for its order (every station's), in the order they
  // were taken. False, the lines left as they are, for a sale or order not
  // stored yet.
  bool carregarPagamentos();

  // The NFC-e this station keeps of its sends (nfceGuardadas) that no sale
  // row names by key: the station's open sale of the number the document
  // carries (never one of the same total) records it as awaiting an answer,
  // to be asked for before anything is cancelled.
  static void registrarNFCeGuardadas(int nCX);
  // The station's open retail sale that waits for the correction its
  // refused NFC-e names (nfceAguardandoCorrecao), with its lines and
  // payments; none: null.
  static std::unique_ptr<TModelVenda> vendaAguardandoCorrecao(int nCX);
  // The station's open retail sale left while no cash session was open
  // (deixarParaAberturaDoCaixa), with its lines and payments; none: null.
  static std::unique_ptr<TModelVenda> vendaDeixadaParaOCaixa(int nCX);
  // An open retail sale whose session another station closed under it
  // stays open with its lines and payments stored, so that the cashier can
  // open the register and take it up again (vendaDeixadaParaOCaixa); the
  // next sale's clean-up leaves it. False when it could not be stored.
  bool deixarParaAberturaDoCaixa();
  // The station's open retail sale bound to the NFC-e that left with it:
  // awaiting the authority's word (nfceAguardandoResposta), or authorised
  // and not finished (its document differs: diferencaDoDocumento), with its
  // payments and the lines of the document this station kept of it; none:
  // null.
  static std::unique_ptr<TModelVenda> vendaPresaADocumento(int nCX);
  // The station's open sale.
  static bool existeVendaAberta(int numCAIXA);
  static int getIDVendaAberta(int numCX);

  // Stores the sale as "A" (once; later calls only refresh the totals in
  // memory) and takes the key its insert gave, whatever other open sales the
  // station `numCX` has. False on any error.
  bool preFinalizaVenda(int numCX);
  // Stores the retail lines with their stock exits and the products' date of
  // last sale, all or none. False on any error.
  bool saveItensVendaVarejo();
  // Finishes the sale in one transaction; true at once when it is finished
  // already. False on any error, with nothing stored and the object unchanged;
  // motivoDaRecusa then says why, for the cashier: among others, no cash
  // session is open, the order is no longer open, the NFC-e awaits the
  // authority's word, or the authorised document differs from the sale
  // (diferencaDoDocumento).
  bool finalizarVenda();
  // Why the last finalizarVenda refused ("" when it finished the sale).
  const std::string& motivoDaRecusa() const { return motivoDaRecusa_; }
  // Cancels a finished or open sale (a fiscal one through its NFC-e
  // cancellation) and its order. A finished sale of a closed cash session is
  // handed back from the open one (devolverVendaDeCaixaFechado,
  // FCaixaDaDevolucao), and refused when none is open. An NFC-e the authority
  // refused (desfechoDoEnvio, also when sent first here) has its number voided
  // at the authority instead (status 102, FProtocoloCancelamento the
  // voiding's protocol). A cancellation event whose answer does not come is
  // settled by a consultation of the key at once (acertarCancelamentoSemResposta).
  // Errors of the fiscal integration and of the database reach the caller.
  void cancelarVenda(TComponent* AOwner);

  // The NFC-e of the sale, through a fresh fiscal integration object.
  // Online: true when authorised (100) and finished; any error is stored in
  // VEN_NFCE_MSG and, with `retorno`, shown. An answer the database did not
  // take stays in memory, and finalizarVenda stores it with the finish.
  // False leaves why in falhaDoEnvio: the refusal, the error, the
  // authority's status and reason, or the write that did not happen (another
  // station stored the sale's NFC-e meanwhile: what the row holds now).
  bool enviarNFCe(TComponent* AOwner, TFormaEnvio forma, bool retorno);
  // How the last send of this object ended, decided where the answer was
  // read (TDesfechoEnvio): authorised, refused by the document's own
  // protocol (or a batch refused whole; the program's own check counts as
  // refused too), no answer (the sale stays awaiting it, its payments kept,
  // and the next step asks the authority first), or not sent and why (the
  // order's hold, the database, the sale itself). A refused number was not
  // used: the sale keeps it, and the document sent again once corrected goes
  // under it.
  const TDesfechoEnvio& desfechoDoEnvio() const { return desfecho_; }
  // What the cashier reads of the last send's end (textoDoDesfecho), with
  // the program's check's refusal of a retail sale saying how it waits.
  std::string textoDoEnvio() const;
  // What the last send told the cashier of its failure, in full
  // (TDesfechoEnvio::contado): "" when it was authorised and stored.
  const std::string& falhaDoEnvio() const { return desfecho_.contado; }
  // Offline: stores the answer; 711 finishes the sale. A failure keeps its
  // reason in VEN_NFCE_MSG. After an online send whose end lets no offline
  // copy go (TDesfechoEnvio::contingenciaCabe: a refusal, a send stopped or
  // not stored, a batch the authority took) nothing is issued and the
  // cashier reads why; nor once the program is asked to end.
  void enviarNFCeOFF(TComponent* AOwner);
  // Checks the shop's set-up before the NFC-e is built: with something
  // missing, the user is told each thing, the reason is stored in
  // VEN_NFCE_MSG (the sale stays as it is, with its payments) and false.
  bool conferirConfiguracaoNFCe();
  // An NFC-e was tried for this open sale and none came out: neither
  // authorised nor issued offline. VEN_NFCE_MSG says why.
  bool nfceNaoEmitida() const;
  // The sale holds an authorised NFC-e, stored or not yet (isNFCeAutorizada:
  // 100 or 150, or a protocol kept under a status that is neither a
  // cancellation nor a denial).
  bool nfceAutorizada() const;
  // The sale took an NFC-e number that no document at the authority carries:
  // never received there (217), or refused, and neither issued offline, nor
  // awaiting an answer, nor voided yet.
  bool numeroSemDocumento() const;
  // Voids at the authority the number the sale gives up (numeroSemDocumento),
  // before it is cancelled or finished without NFC-e: true once voided (102,
  // stored). Without an answer (or refused) the sale stores that its number
  // waits to be voided (kStatusNFCeNumeroAInutilizar), and the NFC-e monitor
  // lists it: false. textoDaResposta says which, for the cashier.
  // A voiding the authority refuses because the number was used (a send that
  // only hung reached it after all) asks for the sale's own document under
  // each key it could carry (procurarDocumentoDoNumero): authorised, the sale
  // is finished with it as a send whose answer was lost (acertarNFCeEnviada)
  // and true, nothing cancelled nor handed back; a sale cancelled here has
  // that document cancelled at the authority instead (true once it is). A
  // document the authority holds cancelled or denied spends the number: true.
  // Not found under any key, the number stays to void: false. A consultation
  // without answer leaves an open sale awaiting it (nfceAguardandoResposta),
  // and any other listed to void again: false. A voiding, or a listing to
  // void, the database did not store raises EInutilizacaoNaoGravada (its
  // text the cashier's): the sale may not be given up.
  bool inutilizarNumeroDeixado(TComponent* AOwner);
  // For the NFC-e monitor: an open retail sale keeps no lines while its NFC-e
  // awaits an answer (they are stored with its finish), and no document is
  // ever built from it. Its key is asked for (acertarNFCeEnviada): authorised,
  // the sale is finished with it; unknown to the authority (217), the sale is
  // settled as the next sale's clean-up settles it: its number voided (or
  // listed to void), the sale cancelled, and textoDaResposta names the money
  // to hand back. False, with textoDaResposta saying why, when it stays as it
  // is; false with nothing said for any other sale.
  bool acertarVendaSemItens(TComponent* AOwner);
  // The sale's NFC-e left for the authority and no answer for its key is
  // stored (isNFCeAguardandoResposta): the authority may hold it authorised.
  bool nfceAguardandoResposta() const;
  // While nfceAguardandoResposta, the sale is what the document that left
  // declares: its lines, quantities, prices, discount, addition, service
  // charge and payments, and how it finishes, stay as they went until the
  // authority's word settles it. Why a change is refused, in the shop's
  // words, with how the sale is settled; "" when it may change.
  std::string recusaPorNFCeEnviada() const;
  // What the authorised document this station kept of the sale's key
  // declares and the sale does not (total, items, and the payment lines it
  // holds, as the document was built from them), for the cashier, with what
  // to do; "" when they agree or no copy was kept.
  std::string diferencaDoDocumento() const;
  // The open retail sale waits for the correction its refused NFC-e names
  // (kStatusNFCeAguardandoCorrecao): its lines and payments are stored, and
  // it is finished under the number it keeps.
  bool nfceAguardandoCorrecao() const;
  // Asks the authority for the NFC-e that left without a stored answer, and
  // settles the sale by it: authorised, the sale is finished with it (counted
  // in the open cash session, its money kept) and its DANFCE printed; not
  // known to the authority (217), the key is dropped and the sale goes on as
  // one whose NFC-e was not issued (its number kept for the next send);
  // cancelled or denied, the answer is stored. "" when settled (or nothing
  // awaited); otherwise why the sale stays as it is (no answer, an answer
  // that tells no state, an answer not stored), for the cashier.
  std::string acertarNFCeEnviada(TComponent* AOwner);
  // The authority denied the use of the sale's NFC-e (isStatusNFCeDenegada):
  // its number is spent, and the document is never sent again.
  bool nfceDenegada() const;
  // Why no NFC-e may be issued or sent for this sale, empty when one may: the
  // sale is cancelled (in memory or as stored), its row was finished elsewhere
  // since this object read it (the text names the station and the NFC-e) or
  // taken over by another station, or its NFC-e stored by another station
  // since (the text says what the row holds), or the order it closes was
  // finished by another sale. The closed order of a finished sale, which
  // closed it, refuses nothing: its NFC-e (in contingency, say) is sent.
  std::string recusaNFCe() const;
  // An order's sale not finished: when another station added, removed or
  // moved items of the order since this sale read them, reads them again and
  // totals the sale again, so that neither its payments, its NFC-e nor the
  // order's close leave out what the order holds. Returns what the cashier is
  // told; "" when the items are as read (and for a retail or finished sale).
  std::string recarregarItensDoPedido();
  // The same for finishing the sale or taking a payment for it; `fimPedido`
  // ends the order's case (cancelled, closed or finished by another sale: the
  // text names that sale's station and NFC-e).
  std::string impedimentoDeFinalizar(const std::string& fimPedido) const;
  // The order this sale closes is stored as cancelled.
  bool pedidoCancelado() const;
  // Why no sale may be finished now, empty when a cash session is open.
  std::string impedimentoDoCaixa() const;
  // Cancels the counter order this sale closes, left short of payment on this
  // station's screen, with its items: only while it is open, no other station
  // holds an open sale of it and it has no payment rows beyond the
  // `pagamentosAqui` that screen stored. Otherwise cancels nothing and says why.
  std::string cancelarPedidoNaoPago(int pagamentosAqui);
  // Asks the authority for the sale's NFC-e and stores its answer (a sale
  // awaiting it is settled: acertarNFCeEnviada); textoDaResposta then says
  // what it answered and whether it was stored.
  void consultarNFCe(TComponent* AOwner);
  const std::string& textoDaResposta() const { return textoResposta_; }
  // Stores an answer of the tax authority (not VEN_NFCE_AMBIENTE, not the date).
  // An answer the database refuses stays in memory, and the user is told.
  void _atualizaRetornaSefaz(const std::string& AChave, const std::string& AProtocolo, const std::string& ARecibo,
                             int AStatus, const std::string& AMotivo, TDateTime ADataSaida);

  // Report queries; the caller keeps the query.
  static persistence::TResultORM getRelatorioItemVendas(int codigoVenda);
  static persistence::TResultORM getRelatorioItemVendas(const TPeriodo& periodo);
  static persistence::TResultORM getRelatorioNFCe(const TPeriodo& periodo);
  static persistence::TResultORM getRelatorioVendas(const TPeriodo& periodo, TOrigem origemVenda,
                                                    TVendaStatus venStatus, TFormaVenda forma);
  static persistence::TResultORM getVendasVendedor(const TPeriodo& periodo, int ACodVend);
  static persistence::TResultORM getVendasMesa(const TPeriodo& periodo, int ACodMesa);
  static persistence::TResultORM getItemVendasMesa(const TPeriodo& periodo, int ACodMesa);

 private:
  // The columns of the row, from one sale object to another.
  static void copiarColunas(const TModelVenda& de, TModelVenda& para);
  // Writes the row as memory holds it and, with `finalizar`, finishes the
  // sale (the order closed, the retail lines stored); one transaction, whose
  // status, key and order status reach memory after the commit. With
  // `esperaBloqueio` above 0 it waits that many seconds at most for a row
  // another station holds.
  void gravar(bool finalizar, int esperaBloqueio = 0);
  // How long storing that an NFC-e leaves waits for a held row.
  static constexpr int kEsperaDoEnvioSegundos = 2;
  std::vector<TItemVendaVarejo> gravarItensVarejo(int venId, int& gravacao) const;
  // Writes `linha` over the row only while the row still has the status and
  // station this object holds; otherwise raises what became of the row. With `finaliza`,
  // `linha` takes the open cash session, and a row that is not there or no
  // open session raises.
  void atualizarSeNaoMudou(TModelVenda& linha, bool finaliza) const;
  // What became of the row since this object read it, empty when nothing
  // that matters (its status and station are still the ones held here).
  std::string mudancaDaLinha() const;
  // The order is no longer open: another sale finished it (the text names its
  // station and NFC-e), or it was cancelled, transferred or closed; empty when
  // it is open or not there, or when this sale is finished (it closed it).
  std::string impedimentoDoPedido(const std::string& fimPedido) const;
  // Why the finish's close of order `consumo` changed no row.
  std::string porquePedidoNaoFecha(int consumo) const;
  int pedido() const;
  // Raises EVendaAguardandoSEFAZ while recusaPorNFCeEnviada refuses.
  void recusarSeNFCeEnviada() const;
  // An open retail sale read from its row has no lines while its NFC-e is
  // out (they are stored with its finish): the document this station kept
  // of its key gives them back; none kept, it stays without.
  void tomarItensDoDocumento();
  // recusaPorNFCeEnviada as the database holds the sale (or, for an
  // order's sale, the order's open sale) in the caller's transaction.
  std::string recusaPorNFCeEnviadaNoBanco() const;
  // What the sale's payments are stored under: the sale's key for a retail
  // sale, the order's for an order's (0: none yet).
  int chaveDosPagamentos() const;

  // The NFC-e state of the row as this object read or last wrote it, which
  // its writes name in their condition (memory takes an answer before it is
  // stored).
  struct TNFCeLida {
    int status = 0;
    std::string chave;
    std::string protocolo;
  };
  static TNFCeLida nfceDe(const TModelVenda& v) { return {v.VEN_NFCE_STATUS, v.VEN_NFCE_CHAVE, v.VEN_NFCE_PROTOCOLO}; }

  // Stores, committed, that the NFC-e of key `chave` leaves now; raises
  // when it cannot be stored (and nothing may go), leaving memory as it was.
  void registrarEnvio(const std::string& chave);
  // After the authority refused the sale's number as another document's or
  // as voided already (539 or 206, `codigo`; number `tomado` of `serie`): sends the NFC-e again at once under
  // the station's next number. The first of a chain tells the cashier every
  // number taken and the one authorised (or puts them before the failure in
  // falhaDoEnvio).
  bool enviarComOutroNumero(TComponent* AOwner, TFormaEnvio forma, bool retorno, int tomado, int codigo, int serie);
  // Prints the receipt of the authorised NFC-e owed since its answer could
  // not be stored, once the sale holding it is stored.
  void imprimirDANFCeDevido(TComponent* AOwner);
  // For cancelarVenda: sends an NFC-e issued offline first; when the
  // authority refused the sale's NFC-e (desfechoDoEnvio), voids its number there
  // (a refusal of the voiding raises) and gives true: the sale is cancelled
  // here with no event. False leaves the NFC-e to the cancellation event.
  // A number given up whose voiding finds the sale's authorised document
  // finishes the sale with it (true, and cancelarVenda cancels nothing); one
  // whose document is still asked for raises what the cashier reads.
  bool inutilizarNumeroRecusado(TComponent* AOwner);
  // Voids the sale's number at the authority (the fiscal integration's
  // inutilizarNFCe). A voiding whose answer the database did not take
  // leaves memory as the row holds it and raises EInutilizacaoNaoGravada,
  // in the shop's words: nothing may be cancelled or finished without it.
  void inutilizarNumero(TComponent* AOwner);
  // For inutilizarNumeroDeixado: the number waits to be voided (`motivo`
  // its message), in memory and on the row. When the row did not take it
  // the sale must not be given up, or the number would be lost: raises
  // EInutilizacaoNaoGravada with `naoGravado`, which textoDaResposta keeps.
  void deixarNumeroAInutilizar(const std::string& motivo, const std::string& naoGravado);
  // The keys the sale's document under its number could carry: the
  // company's, the station's series, model 65, normal emission and the
  // stored code (VEN_NFCE_CNF), dated the sale's month and, when another,
  // this one. None without a number or an acceptable code.
  std::vector<std::string> chavesDoNumero() const;
  // For inutilizarNumeroDeixado, after the authority refused the voiding as
  // used (`recusa`, its code and reason): see there.
  bool procurarDocumentoDoNumero(TComponent* AOwner, const std::string& recusa);
  // The authorised document found under the number of a sale cancelled here
  // is cancelled at the authority: true once it is; textoDaResposta says
  // what happened, after `numero` (what the voiding got).
  bool cancelarDocumentoDoNumero(TComponent* AOwner, const std::string& numero);
  // For cancelarVenda: the cancellation event got no answer, and the key is
  // asked for at once. Cancelled there, returns (the sale is cancelled here);
  // authorised, or no answer, raises what the cashier reads: the sale stays
  // finished, and F6 asks again.
  void acertarCancelamentoSemResposta(TComponent* AOwner);

  // See motivoDaRecusa: the finish's own refusal, never a send's.
  std::string motivoDaRecusa_;
  // See desfechoDoEnvio. An authorisation not stored yet (`gravado` false)
  // owes its DANFCE until the sale holding it is stored.
  TDesfechoEnvio desfecho_;
  // The numbers the current finish let go to other documents, with the
  // authority's code (539, or 206 for one voided already).
  std::vector<std::pair<int, int>> numerosDeOutros_;
  // What the last consultation got and stored; why the last answer stored
  // through _atualizaRetornaSefaz was not ("" when it was).
  std::string textoResposta_;
  std::string naoGravada_;
  bool consultando_ = false;
  TNFCeLida nfceLida_;
  // While a cancellation asks the authority, an answer the row no longer
  // takes (another station changed it) is kept here, not shown: the
  // cancellation stops with it, once.
  bool guardarMudanca_ = false;
  std::string mudancaGuardada_;

  // The retail lines are stored already (a sale that waited for a
  // correction): storing them again keeps them and cancels those taken out.
  bool itensGravados_ = false;
  int sessaoDoPagamentoDevolvido_ = 0;
  int sessaoDaDevolucao_ = 0;

  std::unique_ptr<TModelConsumo> consumoProprio_;
  // The station holding the order for this sale (abrirVendaConsumo) and the
  // order it holds; 0: none.
  int caixaQueFinaliza_ = 0;
  int pedidoSeguro_ = 0;
  // Why this station no longer holds the order it finishes, for the cashier.
  std::string pedidoPerdido() const;
  // abrirVendaConsumo once the order is held.
  static std::unique_ptr<TModelVenda> abrirVendaDoPedido(int conId, int nCX);
  // Before a document is built: the order's hold renewed and, for a stored
  // sale without one, an NFC-e number of its station's series drawn and
  // written on its row, in one transaction (no number is taken that no row
  // keeps). "" when the send may go on; otherwise why not, with `causa`
  // (when given) the order's hold or the database.
  std::string prepararNumeroNFCe(TCausaNaoEnvio* causa = nullptr);
};

// A change of a sale whose NFC-e awaits the authority's word
// (TModelVenda::recusaPorNFCeEnviada): what() says why and how it is settled.
class EVendaAguardandoSEFAZ : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The authority voided the sale's number and the database did not store
// it: the text says so, and that the sale stays as it was.
class EInutilizacaoNaoGravada : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the user is told of a cancelled sale whose NFC-e is asked for.
std::string textoVendaCancelada(int venId);
// What the user is told of a sale that another station finished: the station
// (`caixa`, empty when unknown) and the NFC-e (`chave` empty: none).
std::string textoVendaFinalizadaEmOutroCaixa(int venId, const std::string& caixa, int nsu, const std::string& chave);
// What the user is told of a sale whose NFC-e another station stored since
// this one read it: what the row holds now.
std::string textoNFCeMudou(int venId, int status, const std::string& chave, const std::string& protocolo);
// What the user is told of a sale's authorised NFC-e whose answer the
// database did not take (`erro`, empty when told already): the number, key
// and protocol, and that the receipt comes out once the sale is settled.
std::string textoAutorizadaNaoGravada(const TModelVenda& venda, const std::string& erro);
// What the user is told of a sale whose NFC-e left without an answer, when
// asking for it did not settle it (`motivo`).
std::string textoEnvioSemResposta(const TModelVenda& venda, std::string motivo);
// What the user is told of a sale finished by the consultation of its NFC-e
// whose answer had been lost.
std::string textoFinalizadaPelaConsulta(const TModelVenda& venda);
// What the cashier reads when the sale could not store that its NFC-e leaves
// (`erro`, what the write raised): why, in the shop's words, and that nothing
// left.
std::string textoEnvioNaoGravado(const TModelVenda& venda, const std::exception& erro);
// What the cashier reads when the retail screen takes up again a sale left
// open for the correction its refused NFC-e names, and the question asked
// when leaving the screen with such a sale (it stays open and comes back).
std::string textoVendaRetomada(const TModelVenda& venda);
std::string textoVendaDeixadaParaCorrecao(const TModelVenda& venda);
// The same for a sale bound to the NFC-e that left with it
// (vendaPresaADocumento): it stays open, as sent, and comes back.
std::string textoVendaPresaRetomada(const TModelVenda& venda);
std::string textoVendaPresaDeixada(const TModelVenda& venda);
// What the user is told of a finish refused with no cash session open.
std::string textoCaixaFechado();
// The question that leaves "Venda Varejo" with open sale `venda` kept for
// the register to be opened, and what the cashier reads when it comes back.
std::string textoVendaDeixadaParaOCaixa(const TModelVenda& venda);
std::string textoVendaRetomadaComOCaixa(const TModelVenda& venda);
// What the user is told of a payment refused with no cash session open.
std::string textoPagamentoSemCaixa();
// What the user is told of a fiscal sale whose NFC-e holds no authorisation
// to cancel (issued offline and not sent, denied, never issued).
std::string textoCancelamentoSemAutorizacao(const TModelVenda& venda);
// What the cashier reads when the authority refused the sale's NFC-e
// (`motivo`: its code and reason): nothing goes out offline, the sale stays
// open with its payments, what to correct (a payment on the payment screen,
// or which registry), that a sale left for a registry's correction comes back,
// and that the number is kept (or, after a 539, that the station's next
// number goes).
std::string textoNFCeRecusada(const std::string& motivo);
// What the user is told of a cancellation refused with no cash session open
// for a sale of closed session `sessao`.
std::string textoDevolucaoSemCaixa(int sessao);
// Why a payment that closed session `sessao` took and counted is not removed
// while no session is open, and the road that works.
std::string textoRemocaoSemCaixa(int sessao);
// What the cashier hands back for payments removed (`removidos`), and, for
// those of closed session `sessaoFechada`, which open session's closing
// counts the hand-back (`caixaDaDevolucao`, 0 for the open session's own).
std::string textoPagamentoRemovido(const std::vector<TFormaPagto>& removidos, int sessaoFechada, int caixaDaDevolucao);
// Payment lines as "R$ 10,00 (Dinheiro) e R$ 5,00 (Cartão)".
std::string textoPagamentos(const std::vector<TFormaPagto>& pagamentos);
// What the cashier hands back for payments that count nowhere: "devolva ao
// cliente " and the lines; with `vendaCancelada`, a sentence that first names
// that sale as cancelled with payments that count in no closing.
// With `caixaDaDevolucao`, the session whose closing counts the hand-back of
// what an earlier, closed one counted of them.
std::string textoDevolucao(const std::vector<TFormaPagto>& pagamentos, int vendaCancelada = 0,
                           int caixaDaDevolucao = 0);

// The payment methods with what each has received for retail sale `n`.
persistence::TResultORM getFormasPorVendaVarejo(int n);

}  // namespace talvora::sales
