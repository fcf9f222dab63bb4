// The statements of sales and their reports, built in one place. Only
// integers (in decimal) and dates (as "dd.mm.yyyy") go into the text; the
// report screens, the payment screen and the receipts rely on these texts.
#pragma once

#include <string>

#include "sales/model_venda.h"
#include "sales/periodo.h"

namespace talvora::sales::sql {

// The station's open sale ("VEN_ID").
std::string vendaAberta(int caixa);
// Cancels the station's open sales left behind, except one whose NFC-e awaits
// an answer (asked for first) or is authorised, a retail sale waiting for the
// correction its refused NFC-e names or for the register to be opened (its
// lines stored), and the open sale of an order still open that
// has taken an NFC-e number: it goes on wherever the tab is closed again,
// keeping this station on its row for the number's series, and another
// station may be taking its payment right now.
std::string cancelaVendaAberta(int caixa);
// The station's open retail sale that waits for the correction its refused
// NFC-e names ("VEN_ID"; kStatusNFCeAguardandoCorrecao), the oldest first.
// cancelaVendaAberta leaves it.
std::string vendaAguardandoCorrecao(int caixa);
// The station's open retail sale left, with its lines stored, while no cash
// session was open ("VEN_ID"; TModelVenda::deixarParaAberturaDoCaixa), the
// oldest first. cancelaVendaAberta leaves it.
std::string vendaDeixadaParaOCaixa(int caixa);
// The stored lines of retail sale `venda` that are not cancelled ("ITE_VEN_ID").
std::string itensAtivosDaVenda(int venda);
// Cancels stored line `item` of a retail sale, once: its stock comes back.
std::string cancelaItemVenda(int item);
// Cancels every stored line of retail sale `venda` not cancelled yet (an open
// sale keeps its lines while it waits for a correction): their stock comes back.
std::string cancelaItensDaVenda(int venda);
// The payment rows of method `forma` of retail sale `venda`, or of order
// `consumo` when above 0, whichever session took them;
// removePagamentosDaForma deletes them.
std::string pagamentosDaForma(int venda, int consumo, int forma);
std::string removePagamentosDaForma(int venda, int consumo, int forma);
// Open sale `venda` goes on at station `caixa`, only while it is still at
// station `anterior` without an NFC-e number (one of that station's series).
std::string passaVendaAbertaAoCaixa(int venda, int caixa, int anterior);
// Open sale `venda` of station `caixa`, still without one, takes NFC-e number
// `nsu` of that station's series (the caller counts the rows changed).
std::string numeraVenda(int venda, int caixa, int nsu);
// The same, leaving sale `manter` open (the order's sale that goes on).
std::string cancelaVendaAbertaExceto(int caixa, int manter);
// The open sales cancelaVendaAbertaExceto would cancel ("VEN_ID", "VEN_CONSUMO"),
// by number (`manter` 0: every one cancelaVendaAberta would).
std::string vendasPendentes(int caixa, int manter);
// The station's open sales whose NFC-e left without a stored answer
// ("VEN_ID"), but `manter`: those are never cancelled before the authority is
// asked for them.
std::string vendasAguardandoResposta(int caixa, int manter);
// Cancels one of them, while it still is one.
std::string cancelaVendaPendente(int caixa, int venda);
// The open sales of order `consumo` ("VEN_ID"), the one with an NFC-e number first.
std::string vendasAbertasDoPedido(int consumo);
// Order `consumo` as another sale may have left it: CON_STATUS, and a finished
// sale of it other than `venda` (VEN_ID, VEN_CAIXA, VEN_NFCE_AMBIENTE,
// VEN_NFCE_NSU, VEN_NFCE_CHAVE, its station's NOMECX; null without one). No
// row when the order is not there.
std::string situacaoDoPedido(int consumo, int venda);
// The first open sale of order `consumo` other than `venda` held by a station
// other than `caixa`: VEN_ID, VEN_CAIXA and the station's NOMECX; no row
// without one.
std::string quemMaisTemOPedido(int consumo, int venda, int caixa);
// What sale `venda` is as stored: VEN_STATUS, VEN_CAIXA, VEN_NFCE_AMBIENTE,
// VEN_NFCE_NSU, VEN_NFCE_CHAVE and its station's name (NOMECX).
std::string situacaoDaVenda(int venda);

std::string totalPagoVenda(int venda);
std::string totalPagoConsumo(int consumo);
std::string pagamentosVenda(int venda);
std::string pagamentosConsumo(int consumo);
// The payments of order `consumo` with their method's name (PGTO_NOME) and
// station's (NOMECX, empty when not kept), in the order they were taken.
std::string pagamentosDoPedidoPorCaixa(int consumo);

// The product's date of last sale (parameters PROD_DT_ULT_VENDA and
// PROD_ID, so one prepared statement serves every product): the rest of the
// product's row is left as other stations keep it. Only a later day is
// written: the row that every station's sale of the product would write
// changes once a day, at its first sale, and sales of one product at several
// stations do not wait on each other for it.
std::string dataUltimaVenda();
// Cancels the order of a cancelled sale, whatever its status.
std::string cancelaPedidoDaVenda(int consumo);

std::string itensVenda(int venda);
std::string itensVendaPeriodo(const TPeriodo& periodo);
std::string relatorioNFCe(const TPeriodo& periodo);
std::string relatorioVendas(const TPeriodo& periodo, TOrigem origem, TVendaStatus status, TFormaVenda forma);
std::string vendasVendedor(const TPeriodo& periodo, int vendedor);
std::string vendasMesa(const TPeriodo& periodo, int mesa);
std::string itensVendasMesa();
std::string formasPorVendaVarejo(int venda);

}  // namespace talvora::sales::sql
