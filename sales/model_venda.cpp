#include "sales/model_venda.h"

namespace talvora::sales {

using namespace persistence;

const TClassTabela& TItemVendaVarejo::Classe() {
  using I = TItemVendaVarejo;
  // The name holds as much as PROD_NOME, so no product is too long to be sold.
  static const TClassTabela c = TDescricao<I>("ITEM_VENDA")
                                    .chave("ITE_VEN_ID", &I::ITE_VEN_ID)
                                    .coluna("ITE_VEN_FK", &I::ITE_VEN_FK)
                                    .coluna("ITE_PROD_FK", &I::ITE_PROD_FK)
                                    .coluna("ITE_PROD_NOME", &I::ITE_PROD_NOME, {}, {"", 50})
                                    .coluna("ITE_VEN_QTD", &I::ITE_VEN_QTD)
                                    .coluna("ITE_VEN_PRECO", &I::ITE_VEN_PRECO)
                                    .coluna("ITE_VEN_STATUS", &I::ITE_VEN_STATUS)
                                    .coluna("ITE_VEN_HORA_LANC", &I::ITE_VEN_HORA_LANC)
                                    .coluna("ITE_BC_ICMS", &I::ITE_BC_ICMS)
                                    .coluna("ITE_ALIQ_ICMS", &I::ITE_ALIQ_ICMS)
                                    .coluna("ITE_TOT_ICMS", &I::ITE_TOT_ICMS)
                                    .coluna("ITE_BC_ICMSST", &I::ITE_BC_ICMSST)
                                    .coluna("ITE_MVA_ST", &I::ITE_MVA_ST)
                                    .coluna("ITE_ALIQ_ICMSST", &I::ITE_ALIQ_ICMSST)
                                    .coluna("ITE_TOT_ICMSST", &I::ITE_TOT_ICMSST)
                                    .coluna("ITE_VLOR_PIS", &I::ITE_VLOR_PIS)
                                    .coluna("ITE_VLOR_COFINS", &I::ITE_VLOR_COFINS)
                                    .coluna("ITE_REDUCAO_BCICMS", &I::ITE_REDUCAO_BCICMS)
                                    .coluna("ITE_REDUCAO_BCICMSST", &I::ITE_REDUCAO_BCICMSST);
  return c;
}

const TClassTabela& TModelVendasPagamento::Classe() {
  using P = TModelVendasPagamento;
  static const TClassTabela c = TDescricao<P>("VENDAS_PGTOS")
                                    .chave("VEN_PG_ID", &P::VEN_PG_ID, IsSearch, {"Código"})
                                    .coluna("VEN_PG_CONSUMO", &P::VEN_PG_CONSUMO)
                                    .coluna("VEN_PG_FORMA", &P::VEN_PG_FORMA)
                                    .coluna("VEN_PG_VALOR", &P::VEN_PG_VALOR)
                                    .coluna("VEN_PG_VENDA", &P::VEN_PG_VENDA)
                                    .coluna("VEN_PG_CONTROLE_CX", &P::VEN_PG_CONTROLE_CX)
                                    .coluna("VEN_PG_AUTORIZACAO", &P::VEN_PG_AUTORIZACAO, {}, {"Codigo DOC", 20});
  return c;
}

const TClassTabela& TModelVenda::Classe() {
  using V = TModelVenda;
  const std::string real = "R$ #,##0.00";
  const TCamposInfo oculto{"", 0, "", false};
  static const TClassTabela c = TDescricao<V>("VENDAS")
                                    .chave("VEN_ID", &V::VEN_ID, IsSearch, {"Sequencial"})
                                    .coluna("VEN_CONSUMO", &V::VEN_CONSUMO, {}, {"Pedido"})
                                    .coluna("VEN_CAIXA", &V::VEN_CAIXA, {}, {"Caixa"})
                                    .coluna("VEN_SUBTOTAL", &V::VEN_SUBTOTAL, {}, {"Subtotal", 0, real})
                                    .coluna("VEN_DESC", &V::VEN_DESC, {}, {"Desconto", 0, real})
                                    .coluna("VEN_ACRES", &V::VEN_ACRES, {}, {"Acréscimo", 0, real})
                                    .coluna("VEN_TOTAL", &V::VEN_TOTAL, {}, {"Total", 0, real})
                                    .coluna("VEN_BC_ICMS", &V::VEN_BC_ICMS, {}, oculto)
                                    .coluna("VEN_TOT_ICMS", &V::VEN_TOT_ICMS, {}, oculto)
                                    .coluna("VEN_BC_ICMSST", &V::VEN_BC_ICMSST, {}, oculto)
                                    .coluna("VEN_TOT_ICMSST", &V::VEN_TOT_ICMSST, {}, oculto)
                                    .coluna("VEN_PIS", &V::VEN_PIS, {}, oculto)
                                    .coluna("VEN_COFINS", &V::VEN_COFINS, {}, oculto)
                                    .coluna("VEN_VALOR_NF", &V::VEN_VALOR_NF, {}, {"Total", 0, real})
                                    .coluna("VEN_CONTROLE_CX", &V::VEN_CONTROLE_CX, {}, oculto)
                                    .coluna("VEN_NFCE_AMBIENTE", &V::VEN_NFCE_AMBIENTE, {}, oculto)
                                    .coluna("VEN_NFCE_CHAVE", &V::VEN_NFCE_CHAVE, {}, {"Chave", 44})
                                    .coluna("VEN_NFCE_PROTOCOLO", &V::VEN_NFCE_PROTOCOLO, {}, {"Protocolo", 15})
                                    .coluna("VEN_NFCE_RECIBO", &V::VEN_NFCE_RECIBO, {}, {"Recibo", 50})
                                    .coluna("VEN_NFCE_STATUS", &V::VEN_NFCE_STATUS, {}, {"Status Sefaz"})
                                    .coluna("VEN_NFCE_MSG", &V::VEN_NFCE_MSG, {}, {"Mensagem Sefaz", 350})
                                    .coluna("VEN_USUARIO", &V::VEN_USUARIO, {}, {"Usuario"})
                                    .coluna("VEN_CLIENTE", &V::VEN_CLIENTE, {}, {"Cliente"})
                                    .coluna("VEN_STATUS", &V::VEN_STATUS, {}, {"Status", 1})
                                    .coluna("VEN_MODELO", &V::VEN_MODELO, {}, {"Modelo"})
                                    .coluna("VEN_CPFCNPJ_CONSUMIDOR", &V::VEN_CPFCNPJ_CONSUMIDOR, {}, {"CPF/CNPJ", 25})
                                    .coluna("VEN_NFCE_NSU", &V::VEN_NFCE_NSU, {}, {"NSU"})
                                    .coluna("VEN_VENDEDOR", &V::VEN_VENDEDOR, {}, oculto)
                                    .coluna("VEN_DATA", &V::VEN_DATA, {}, {"Data"})
                                    .coluna("VEN_HORA", &V::VEN_HORA, {}, {"Hora"});
  return c;
}

}  // namespace talvora::sales
