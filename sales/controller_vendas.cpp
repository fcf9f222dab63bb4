#include "sales/controller_vendas.h"

#include "persistence/facade.h"
#include "persistence/query.h"
#include "platform/datetime.h"
#include "registry/aviso.h"
#include "registry/controller_brivel.h"
#include "registry/model_caixa.h"
#include "sales/estado_nfce.h"
#include "sales/model_venda.h"
#include "sales/servidor_impressao.h"

namespace talvora::sales {

namespace sql {
namespace {

std::string dia(TDateTime d) { return "'" + FormatDateTime("dd.mm.yyyy", d) + "'"; }

}  // namespace

std::string listaVendas(const TPeriodo& p) {
  // The period's sales through the date index, sorted: "+ 0" keeps the engine
  // from walking the key of every sale ever stored to give their order.
  return "Select * from VENDAS where VEN_DATA >= " + dia(p.dtInicial) + " and VEN_DATA <= " + dia(p.dtFinal) +
         " ORDER BY VEN_ID + 0 ASC";
}

std::string listaNFCe(const TPeriodo& p, TFiltroNFCE filtro) {
  // The cancelled statuses come from the one list the sale and the fiscal
  // integration share, so that a cancelled NFC-e is never also pending.
  const std::string canceladas = statusNFCeCanceladaSQL();
  // Authorised by the rule the sale and the send guard use: a denied NFC-e is
  // no authorised one, and stays among the pending, where its send names the
  // denial.
  const std::string autorizada = nfceAutorizadaSQL();
  // A number left to void is listed whatever became of its sale (cancelled,
  // or finished without NFC-e), to be voided from the monitor.
  const std::string aInutilizar = "VEN_NFCE_STATUS = " + std::to_string(kStatusNFCeNumeroAInutilizar);
  std::string s = "Select * from VENDAS where (VEN_NFCE_AMBIENTE = 1 or " + aInutilizar + ") ";
  switch (filtro) {
    case TFiltroNFCE::AUTORIZADAS: s += "  and " + autorizada + " "; break;
    case TFiltroNFCE::CANCELADAS: s += "  and (VEN_NFCE_STATUS in (" + canceladas + ") ) "; break;
    // A sale the program cancelled (one left open and dropped, say) never
    // waits for a send: issued now, it would be a second document for what
    // another sale of the order or station has issued.
    case TFiltroNFCE::PENDENTES:
      s += "  and (VEN_NFCE_STATUS not in (" + canceladas + ")) and not " + autorizada +
           " and (VEN_STATUS is distinct from 'C' or " + aInutilizar + ") ";
      break;
  }
  return s + " and ( VEN_DATA >= " + dia(p.dtInicial) + " and VEN_DATA <= " + dia(p.dtFinal) + " )" +
         " ORDER BY VEN_DATA DESC ";
}

std::string vendasFaixaHoraria(const TPeriodo& p) {
  return " select CAST( extract(HOUR from VEN_HORA) || ':00'  as TIME) as HORAS, sum(VEN_TOTAL)  from   VENDAS  "
         "where  VEN_DATA >= " +
         dia(p.dtInicial) + " and " + " VEN_DATA <= " + dia(p.dtFinal) + " and  " + " VEN_STATUS = 'F'  " +
         " group by HORAS " + " order by HORAS ";
}

std::string rankingProdutos(const TPeriodo& p, bool porValor) {
  const std::string d1 = dia(p.dtInicial);
  const std::string d2 = dia(p.dtFinal);
  return "select ITE_PROD_FK,ITE_PROD_NOME,sum(ITE_CON_QTD),sum(ITE_CON_PRECO) from (     select "
         "ITE_PROD_FK,ITE_PROD_NOME,ITE_CON_QTD,ITE_CON_PRECO     from item_consumo,consumo     where "
         "item_consumo.ite_con_fk = consumo.con_id and     item_consumo.ite_con_status = 0 and     "
         "consumo.con_status = 'F' and   (consumo.con_data_abert >= " +
         d1 + " and " + "    consumo.con_data_abert <= " + d2 + " ) " + "    union all " +
         "    select ITE_PROD_FK ,ITE_PROD_NOME,ITE_VEN_QTD,ITE_VEN_PRECO " + "    from item_venda iv ,vendas v " +
         "    where iv.ite_ven_fk = v.ven_id and " + "    iv.ite_ven_status = 0 and " + "    v.ven_status = 'F' and " +
         "   (v.ven_data  >= " + d1 + " and " + "    v.ven_data  <= " + d2 + " ) " + " ) " +
         " group by ITE_PROD_FK,ITE_PROD_NOME " +
         (porValor ? " order by SUM(ITE_CON_PRECO) desc " : " order by SUM(ITE_CON_QTD) desc ");
}

}  // namespace sql

persistence::TResultORM TControllerVendas::getListaVendas(const TPeriodo& periodo) const {
  return persistence::consultarSQL(sql::listaVendas(periodo));
}

persistence::TResultORM TControllerVendas::getListaNFCe(const TPeriodo& periodo, TFiltroNFCE filtro) const {
  return persistence::consultarModelo(TModelVenda::Classe(), sql::listaNFCe(periodo, filtro));
}

persistence::TResultORM TControllerVendas::getVendasGDIFaixaHoraria(const TPeriodo& ADatas) const {
  return persistence::consultarSQL(sql::vendasFaixaHoraria(ADatas));
}

persistence::TResultORM getRankingProdutos(const TPeriodo& periodo, bool porValor) {
  return persistence::consultarSQL(sql::rankingProdutos(periodo, porValor));
}

void abrirGavetaCaixa() {
  auto& brivel = app::TControllerBrivel::GetInstance();
  if (!brivel.hasImpressora()) return;
  const app::TModelImpressoras impressora(brivel.getCodigoImpressora());
  if (impressora.IMP_ABREGAVETA != 1) {
    app::avisar("Acesso não autorizado!");
    return;
  }
  TControllerServidorImpressao servidor;
  servidor.abrirGaveta(impressora);
}

}  // namespace talvora::sales
