#include "sales/model_consumo.h"

namespace talvora::sales {

using namespace persistence;

const TClassTabela& TModelItemConsumoObserv::Classe() {
  using O = TModelItemConsumoObserv;
  static const TClassTabela c = TDescricao<O>("ITEM_CONSUMO_OBSERV")
                                    .chave("ITE_CON_OBS_ID", &O::ITE_CON_OBS_ID, {}, {"id"})
                                    .coluna("ITE_CON_OBS_PK", &O::ITE_CON_OBS_PK)
                                    .coluna("ITE_CON_OBS_OBS", &O::ITE_CON_OBS_OBS);
  return c;
}

const TClassTabela& TModelItemConsumo::Classe() {
  using I = TModelItemConsumo;
  static const TClassTabela c = TDescricao<I>("ITEM_CONSUMO")
                                    .chave("ITE_CON_ID", &I::ITE_CON_ID, IsSearch)
                                    .coluna("ITE_CON_FK", &I::ITE_CON_FK)
                                    .coluna("ITE_PROD_FK", &I::ITE_PROD_FK)
                                    .coluna("ITE_PROD_NOME", &I::ITE_PROD_NOME, {}, {"", 50})
                                    .coluna("ITE_CON_QTD", &I::ITE_CON_QTD)
                                    .coluna("ITE_CON_PRECO", &I::ITE_CON_PRECO)
                                    .coluna("ITE_CON_STATUS", &I::ITE_CON_STATUS)
                                    .coluna("ITE_BC_ICMS", &I::ITE_BC_ICMS)
                                    .coluna("ITE_ALIQ_ICMS", &I::ITE_ALIQ_ICMS)
                                    .coluna("ITE_TOT_ICMS", &I::ITE_TOT_ICMS)
                                    .coluna("ITE_BC_ICMSST", &I::ITE_BC_ICMSST)
                                    .coluna("ITE_MVA_ST", &I::ITE_MVA_ST)
                                    .coluna("ITE_ALIQ_ICMSST", &I::ITE_ALIQ_ICMSST)
                                    .coluna("ITE_TOT_ICMSST", &I::ITE_TOT_ICMSST)
                                    .coluna("ITE_REDUCAO_BCICMS", &I::ITE_REDUCAO_BCICMS)
                                    .coluna("ITE_REDUCAO_BCICMSST", &I::ITE_REDUCAO_BCICMSST)
                                    .coluna("ITE_VLOR_PIS", &I::ITE_VLOR_PIS)
                                    .coluna("ITE_VLOR_COFINS", &I::ITE_VLOR_COFINS)
                                    .coluna("ITE_TRANSF", &I::ITE_TRANSF, {}, {"", 1})
                                    .coluna("ITE_TRANSF_ORIG", &I::ITE_TRANSF_ORIG)
                                    .coluna("ITE_CON_HORA_LAN", &I::ITE_CON_HORA_LAN);
  return c;
}

const TClassTabela& TModelConsumo::Classe() {
  using C = TModelConsumo;
  static const TClassTabela c = TDescricao<C>("CONSUMO")
                                    .chave("CON_ID", &C::CON_ID, IsSearch, {"Pedido Nº"})
                                    .coluna("CON_MESA_FK", &C::CON_MESA_FK, {}, {"Mesa"})
                                    .coluna("CON_FUNC_FK", &C::CON_FUNC_FK)
                                    .coluna("CON_DATA_ABERT", &C::CON_DATA_ABERT)
                                    .coluna("CON_HORA_ABERT", &C::CON_HORA_ABERT)
                                    .coluna("CON_DATA_FECHA", &C::CON_DATA_FECHA)
                                    .coluna("CON_HORA_FECHA", &C::CON_HORA_FECHA)
                                    .coluna("CON_STATUS", &C::CON_STATUS, {}, {"", 1})
                                    .coluna("CON_OBSERV", &C::CON_OBSERV, {}, {"", 100})
                                    .coluna("CON_TRANSF_DESTINO", &C::CON_TRANSF_DESTINO)
                                    .coluna("CON_GARCON", &C::CON_GARCON, {}, {"", 45})
                                    .coluna("CON_COD_GARCON", &C::CON_COD_GARCON);
  return c;
}

}  // namespace talvora::sales
