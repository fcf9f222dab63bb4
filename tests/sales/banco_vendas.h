// The point of sale's tests run on a copy of the complete-schema database
// (triggers and first data included) with a few products and tables of their own.
#pragma once

#include <gtest/gtest.h>

#include <future>
#include <string>

#include "persistence/dao_firedac.h"
#include "persistence/facade.h"
#include "persistence/ini_options.h"
#include "persistence/query.h"
#include "sales/model_consumo.h"
#include "tests/app/assistente/banco_assistente.h"

namespace talvora::sales::teste {

// The integer of column `campo` at row `linha` of a screen's query (a failure
// when the query has no such column).
inline long long inteiroNaLinha(const persistence::TQuery& q, int linha, const char* campo) {
  for (int i = 0; i < q.fieldCount(); ++i)
    if (q.field(i).fieldName() == campo) return persistence::valueAsInteger(q.valueAt(linha, i));
  ADD_FAILURE() << campo;
  return 0;
}

class BancoVendas : public app::teste::BancoAssistente {
 protected:
  // Cash session 79, closed, which took 20,00 on the card (method 92, sale
  // 502) and handed back 7,25 of an earlier session's sale 400: 5,00 to the
  // card and 2,25 in cash (method 91). Methods 91 and 92 are the test's.
  static void sessaoFechadaComDevolucao() {
    executar(
        "insert into CONTROLE_CAIXA (CONT_ID, CONT_STATUS, CONT_VLOR_REFORCO, CONT_VLOR_SANGRIA, CONT_VLOR_BRUTO, "
        "CONT_VLOR_CANCELADO, CONT_VLOR_DESCONTO, CONT_VLOR_LIQUIDO, CONT_VLOR_DECLARADO, CONT_VLOR_DIFERENCA, "
        "CONT_VLOR_CALCULADO, CONT_DT_ABERTURA, CONT_HR_ABERTURA, CONT_DT_FECHAMENTO, CONT_HR_FECHAMENTO) values "
        "(79, 'F', 50, 0, 27.25, 7.25, 0, 20, 62.75, 0, 62.75, '2019-03-07', '08:00:00', '2019-03-07', '18:30:15')");
    executar("insert into VENDAS (VEN_ID, VEN_CONTROLE_CX, VEN_STATUS, VEN_TOTAL) values (502, 79, 'F', 20)");
    executar(
        "insert into VENDAS_PGTOS (VEN_PG_VENDA, VEN_PG_FORMA, VEN_PG_VALOR, VEN_PG_CONTROLE_CX, VEN_PG_CONSUMO) "
        "values (502, 92, 20, 79, 0)");
    executar("insert into DEVOLUCAO_CAIXA (DEV_CONTROLE_CX, DEV_VENDA, DEV_FORMA, DEV_VALOR) values (79, 400, 92, 5)");
    executar("insert into DEVOLUCAO_CAIXA (DEV_CONTROLE_CX, DEV_VENDA, DEV_FORMA, DEV_VALOR) values (79, 400, 91, 2.25)");
  }

  // Cash session 80, closed, which took 20,00 on the card for sale 503 and,
  // for sale 504 of 15,25 left open awaiting its NFC-e's answer, 10,00 in
  // cash and 5,25 on the card; it finished sale 505 of 12,00, paid in an
  // earlier session (76). Líquido 32,00 + 15,25 - 12,00 = Calculado 35,25.
  static void sessaoFechadaComVendaEmAberto() {
    executar(
        "insert into CONTROLE_CAIXA (CONT_ID, CONT_STATUS, CONT_VLOR_REFORCO, CONT_VLOR_SANGRIA, CONT_VLOR_BRUTO, "
        "CONT_VLOR_CANCELADO, CONT_VLOR_DESCONTO, CONT_VLOR_LIQUIDO, CONT_VLOR_DECLARADO, CONT_VLOR_DIFERENCA, "
        "CONT_VLOR_CALCULADO, CONT_DT_ABERTURA, CONT_HR_ABERTURA, CONT_DT_FECHAMENTO, CONT_HR_FECHAMENTO) values "
        "(80, 'F', 0, 0, 32, 0, 0, 32, 35.25, 0, 35.25, '2019-03-08', '08:00:00', '2019-03-08', '18:30:15')");
    executar("insert into VENDAS (VEN_ID, VEN_CONTROLE_CX, VEN_STATUS, VEN_TOTAL, VEN_CONSUMO) values (503, 80, "
             "'F', 20, 0)");
    executar("insert into VENDAS (VEN_ID, VEN_CONTROLE_CX, VEN_STATUS, VEN_TOTAL, VEN_CONSUMO, VEN_NFCE_STATUS) "
             "values (504, 80, 'A', 15.25, 0, 1)");
    executar("insert into VENDAS (VEN_ID, VEN_CONTROLE_CX, VEN_STATUS, VEN_TOTAL, VEN_CONSUMO) values (505, 80, "
             "'F', 12, 0)");
    for (const char* pagamento : {"503, 92, 20, 80", "504, 91, 10, 80", "504, 92, 5.25, 80", "505, 91, 12, 76"})
      executar(std::string("insert into VENDAS_PGTOS (VEN_PG_VENDA, VEN_PG_FORMA, VEN_PG_VALOR, VEN_PG_CONTROLE_CX, "
                           "VEN_PG_CONSUMO) values (") +
               pagamento + ", 0)");
  }

  void SetUp() override {
    BancoAssistente::SetUp();
    abrirBancoCompleto();
    executar("insert into GRUPOS (GRP_ID, GRP_NOME) values (1, 'BEBIDAS')");
    executar("insert into GRUPOS (GRP_ID, GRP_NOME) values (2, 'PRATOS')");
    produto(7, "SUCO", 12.5, 1);
    produto(8, "AGUA", 4.9, 1);
    produto(9, "PRATO DO DIA", 30, 2);
    for (int mesa = 1; mesa <= 10; ++mesa)
      executar("insert into MESAS (MESA_ID, MESA_TIPO) values (" + std::to_string(mesa) + ", 'M')");
  }
  void TearDown() override {
    TModelConsumo::freeInstancia();
    BancoAssistente::TearDown();
  }

  static void produto(int id, const std::string& nome, double preco, int grupo, const std::string& ingrediente = "N",
                      int status = 1) {
    executar(
        "insert into PRODUTO (PROD_ID, PROD_NOME, PROD_PRECO, PROD_GRUPO_PK, PROD_STATUS, PROD_INGREDIENTE) "
        "values (" +
        std::to_string(id) + ", '" + nome + "', " + std::to_string(preco) + ", " + std::to_string(grupo) + ", " +
        std::to_string(status) + ", '" + ingrediente + "')");
  }

  // The rows of ITEM_CONSUMO as "order:product:quantity" in key order.
  static std::string itensGravados() {
    return valor(
        "select coalesce(list(ITE_CON_FK || ':' || ITE_PROD_FK || ':' || cast(ITE_CON_QTD as integer), ';'), "
        "'') from (select * from ITEM_CONSUMO order by ITE_CON_ID)");
  }
  // Stock exits and returns as "product:quantity" in order.
  static std::string movimentos() {
    return valor(
        "select coalesce(list(PRODUTO || ':' || cast(QTD_MOV as integer), ';'), '') from (select * from "
        "MOVIMENTACAO_ESTOQUE order by ID)");
  }
  // The rows of `tabela` this connection has read so far, by index or not
  // (the engine's own count, read in a transaction of its own: its figures
  // are those of the moment).
  static long long linhasLidas(const std::string& tabela) {
    persistence::TDaoFiredac::getInstancia().StartTransaction();
    return std::stoll(
        valor("select coalesce(sum(R.MON$RECORD_SEQ_READS + R.MON$RECORD_IDX_READS), 0) from MON$ATTACHMENTS A "
              "join MON$TABLE_STATS T on T.MON$STAT_ID = A.MON$STAT_ID join MON$RECORD_STATS R on R.MON$STAT_ID = "
              "T.MON$RECORD_STAT_ID where A.MON$ATTACHMENT_ID = CURRENT_CONNECTION and T.MON$TABLE_NAME = '" +
              tabela + "'"));
  }
  static std::string pedidos() {
    return valor(
        "select coalesce(list(CON_ID || ':' || CON_MESA_FK || ':' || CON_STATUS, ';'), '') from (select * "
        "from CONSUMO order by CON_ID)");
  }

  // Runs `trabalho` as another station, on a thread and connection of its
  // own (which waits up to 10 seconds for a row another holds).
  template <class F>
  auto outraEstacao(F trabalho) {
    persistence::TIniOptions o;
    o.LoadFromFile(home_ / "connFirebird.ini");
    return std::async(std::launch::async, [o, trabalho] {
      persistence::TDaoDaThread dao(persistence::TDaoFiredac::conectar(o, false, 10));
      return trabalho();
    });
  }
  // Waits until a statement starting with `inicio` runs on a connection other
  // than the watcher's, that is, waits for a lock this station holds. The
  // watcher has a connection of its own: this station's open transaction
  // would see the monitoring tables as they were when it began.
  void esperarOutraEstacao(const std::string& inicio) {
    bool viu = outraEstacao([inicio] {
                 for (int i = 0; i < 20000; ++i) {
                   persistence::TResultORM r = persistence::consultarSQL(
                       "select count(*) from MON$STATEMENTS where MON$STATE = 1 and MON$ATTACHMENT_ID <> "
                       "CURRENT_CONNECTION and MON$SQL_TEXT starting with :INICIO",
                       {{"INICIO", persistence::TParamValue::texto(inicio)}});
                   if (r.qryReturn->field(0).asInteger() > 0) return true;
                 }
                 return false;
               }).get();
    EXPECT_TRUE(viu) << "no statement waiting: " << inicio;
  }
};

}  // namespace talvora::sales::teste
