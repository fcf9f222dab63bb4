#include "sales/posse_do_pedido.h"

#include <cstdio>
#include <exception>

#include "persistence/dao_firedac.h"
#include "persistence/facade.h"
#include "persistence/query.h"
#include "platform/datetime.h"
#include "sales/sql_consumo.h"

namespace talvora::sales {

using namespace persistence;

bool reservarPedido(int consumo, int caixa) {
  return executarSQL(sql::reservaPedido(consumo, caixa, kSegundosPosseDoPedido));
}

std::string segurarPedido(int consumo, int caixa) {
  if (consumo <= 0) return "";
  bool seguro = false;
  if (TDaoFiredac::getInstancia().emEscopo()) {
    seguro = reservarPedido(consumo, caixa);
  } else {
    seguro = repetirEmConflito([&] {
      bool r = false;
      emTransacao([&] { r = reservarPedido(consumo, caixa); });
      return r;
    });
  }
  if (seguro) return "";
  std::string porque = porqueOPedidoNaoESeu(consumo, caixa);
  return porque.empty() ? "O pedido " + std::to_string(consumo) + " não foi reservado para este caixa." : porque;
}

std::string porqueOPedidoNaoESeu(int consumo, int caixa) {
  TResultORM r = consultarSQL(sql::quemFinalizaOPedido(consumo, caixa));
  const std::string numero = std::to_string(consumo);
  if (!r.qryReturn || r.qryReturn->isEmpty()) return "O pedido " + numero + " não existe mais.";
  TQuery& q = *r.qryReturn;
  const std::string status = q.fieldByName("CON_STATUS").asString();
  if (status == "F") return "O pedido " + numero + " já foi finalizado.";
  if (status == "C") return "O pedido " + numero + " foi cancelado.";
  if (status == "T") return "O pedido " + numero + " foi transferido para outra mesa.";
  if (status != "A") return "O pedido " + numero + " não está aberto.";
  if (q.fieldByName("OCUPADO").asInteger() == 0) return "";
  const int outro = q.fieldByName("CON_CAIXA_FECHAMENTO").asInteger();
  std::string nome = q.fieldByName("NOMECX").asString();
  if (nome.empty()) nome = std::to_string(outro);
  return "O pedido " + numero + " está sendo finalizado no caixa " + nome +
         ": este caixa não recebe pagamento nem emite NFC-e dele. Ele fica livre aqui quando aquele caixa o finalizar "
         "ou sair da tela de pagamento, ou às " +
         FormatDateTime("hh:nn:ss", q.fieldByName("CON_FECHAMENTO_ATE").asDateTime()) + " se aquele caixa tiver parado.";
}

bool pedidoEmOutroCaixa(int consumo, int caixa) {
  if (consumo <= 0) return false;
  TResultORM r = consultarSQL(sql::quemFinalizaOPedido(consumo, caixa));
  return r.qryReturn && !r.qryReturn->isEmpty() && r.qryReturn->fieldByName("CON_STATUS").asString() == "A" &&
         r.qryReturn->fieldByName("OCUPADO").asInteger() == 1;
}

void soltarPedido(int consumo, int caixa) noexcept {
  if (consumo <= 0 || caixa <= 0) return;
  try {
    if (TDaoFiredac::getInstancia().emEscopo()) {
      executarSQL(sql::liberaPedido(consumo, caixa));
      return;
    }
    repetirEmConflito([&] {
      emTransacao([&] { executarSQL(sql::liberaPedido(consumo, caixa)); });
      return true;
    });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "O pedido %d ficou reservado para o caixa %d até o prazo acabar: %s\n", consumo, caixa,
                 e.what());
  } catch (...) {
  }
}

}  // namespace talvora::sales
