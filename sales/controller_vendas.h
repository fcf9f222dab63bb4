// The sales queries of the sale list, the NFC-e monitor and the reports, the
// product ranking, and the cash drawer of the payment and checkout screens.
#pragma once

#include <string>

#include "persistence/result_orm.h"
#include "sales/periodo.h"

namespace talvora::sales {

// Which NFC-e of a period the monitor lists: authorised (100, 150), cancelled
// (isStatusNFCeCancelada) or pending, that is every other status (offline
// 711, awaiting an answer, rejected, failed 0) of a sale that is not cancelled (VEN_STATUS "C").
// A sale without a status is in none of them unless it keeps a protocol
// (authorised, as the sale's own rule reads it).
enum class TFiltroNFCE { AUTORIZADAS, CANCELADAS, PENDENTES };

class TControllerVendas {
 public:
  // Every sale of the period, by number.
  persistence::TResultORM getListaVendas(const TPeriodo& periodo) const;
  // The period's sales issued as NFC-e (VEN_NFCE_AMBIENTE 1) in the filter,
  // newest first, with the sale's display labels.
  persistence::TResultORM getListaNFCe(const TPeriodo& periodo, TFiltroNFCE filtro) const;
  // The finished sales' totals by hour of the day (HORAS, SUM).
  persistence::TResultORM getVendasGDIFaixaHoraria(const TPeriodo& ADatas) const;
};

// The products sold in the period, from finished orders (by their opening
// date) and finished retail sales together: ITE_PROD_FK, ITE_PROD_NOME, the
// summed quantity (SUM) and the summed unit prices (SUM_1), by the second
// when `porValor`, else by the first, greatest first.
persistence::TResultORM getRankingProdutos(const TPeriodo& periodo, bool porValor);

// Pulses drawer 1 of the station's printer when that printer may open the
// drawer; otherwise "Acesso não autorizado!". Without a printer, nothing.
void abrirGavetaCaixa();

namespace sql {

// The statements of the queries above: only dates (as "dd.mm.yyyy") and the
// fixed status lists go into the text.
std::string listaVendas(const TPeriodo& periodo);
std::string listaNFCe(const TPeriodo& periodo, TFiltroNFCE filtro);
std::string vendasFaixaHoraria(const TPeriodo& periodo);
std::string rankingProdutos(const TPeriodo& periodo, bool porValor);

}  // namespace sql

}  // namespace talvora::sales
