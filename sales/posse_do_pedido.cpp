/*
 * Reserves an order for one cash register while it is being paid, releases it, and words the
 * refusal when it can't be had or changed. Reserving and releasing are single SQL statements, run
 * in the caller's scope if one is open and otherwise in a transaction of their own that is
 * repeated on conflict. The refusals come from one read of the order, turned into text by checks
 * whose order decides which reason is told. In the functions that return text, an empty string
 * means there is no objection.
 */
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

// An order number of zero or less has nothing to reserve and counts as success. Inside an open
// scope the reservation is tried once, as part of the caller's work; only the branch with its own
// transaction repeats.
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
  // The order is read after the attempt failed, so the obstacle may be gone by now. The generic
  // text keeps the refusal from coming back empty, which would read as success.
  std::string porque = porqueOPedidoNaoESeu(consumo, caixa);
  return porque.empty() ? "O pedido " + std::to_string(consumo) + " não foi reservado para este caixa." : porque;
}

TSituacaoDoPedido lerPosseDoPedido(int consumo, int caixa) {
  TSituacaoDoPedido s;
  TResultORM r = consultarSQL(sql::quemFinalizaOPedido(consumo, caixa));
  if (!r.qryReturn || r.qryReturn->isEmpty()) return s;
  TQuery& q = *r.qryReturn;
  s.existe = true;
  s.status = q.fieldByName("CON_STATUS").asString();
  s.destino = q.fieldByName("CON_TRANSF_DESTINO").asInteger();
  s.mesaDestino = q.fieldByName("MESA_DESTINO").asInteger();
  s.mesa = q.fieldByName("CON_MESA_FK").asInteger();
  s.vendaAguardando = q.fieldByName("VENDA_AGUARDANDO").asInteger();
  s.nsuAguardando = q.fieldByName("NSU_AGUARDANDO").asInteger();
  // Being occupied counts only while the status is "A"; otherwise the register and deadline stay
  // unfilled.
  if (s.status != "A" || q.fieldByName("OCUPADO").asInteger() == 0) return s;
  s.emOutroCaixa = true;
  s.caixa = q.fieldByName("NOMECX").asString();
  if (s.caixa.empty()) s.caixa = std::to_string(q.fieldByName("CON_CAIXA_FECHAMENTO").asInteger());
  s.ate = q.fieldByName("CON_FECHAMENTO_ATE").asDateTime();
  return s;
}

namespace {

std::string rotuloDaMesa(int mesa) { return mesa > 0 ? "Mesa " + std::to_string(mesa) : std::string("BALCAO"); }

// Why an order that is not open takes nothing more ("" while open);
// `numero` names the order ("O pedido 12").
std::string pedidoNaoAberto(const std::string& numero, const TSituacaoDoPedido& s) {
  // Must come first: a missing order has no status and would otherwise be reported as merely not
  // open.
  if (!s.existe) return numero + " não existe mais.";
  if (s.status == "F") return numero + " já foi finalizado.";
  if (s.status == "C") return numero + " foi cancelado.";
  // With destino 15 and mesaDestino 7 the text ends "para a Mesa 7 (pedido 15)."; with mesaDestino
  // 0 it ends "para o BALCAO (pedido 15)."
  if (s.status == "T")
    return s.destino > 0 ? numero + " foi transferido para " + (s.mesaDestino > 0 ? "a " : "o ") + rotuloDaMesa(s.mesaDestino) + " (pedido " +
                               std::to_string(s.destino) + ")."
                         : numero + " foi transferido para outra mesa.";
  if (s.status != "A") return numero + " não está aberto.";
  return "";
}

std::string livreQuando(const TSituacaoDoPedido& s) {
  return "Ele fica livre aqui quando aquele caixa o finalizar ou sair da tela de pagamento, ou às " +
         FormatDateTime("hh:nn:ss", s.ate) + " se aquele caixa tiver parado.";
}

}  // namespace

std::string porqueOPedidoNaoESeu(int consumo, int caixa) {
  const TSituacaoDoPedido s = lerPosseDoPedido(consumo, caixa);
  const std::string numero = "O pedido " + std::to_string(consumo);
  if (std::string fim = pedidoNaoAberto(numero, s); !fim.empty()) return fim;
  if (!s.emOutroCaixa) return "";
  return numero + " está sendo finalizado no caixa " + s.caixa +
         ": este caixa não recebe pagamento nem emite NFC-e dele. " + livreQuando(s);
}

// Stricter than porqueOPedidoNaoESeu: a sale awaiting SEFAZ's answer blocks changes even when no
// other register holds the order, so it is tested before the occupation.
std::string porqueOPedidoNaoMuda(int consumo, int caixa) {
  const TSituacaoDoPedido s = lerPosseDoPedido(consumo, caixa);
  std::string numero = "O pedido " + std::to_string(consumo);
  if (s.existe) numero += (s.mesa > 0 ? " da " : " do ") + rotuloDaMesa(s.mesa);
  if (std::string fim = pedidoNaoAberto(numero, s); !fim.empty()) return fim;
  if (s.vendaAguardando > 0)
    return numero + " tem a venda " + std::to_string(s.vendaAguardando) + ", cuja NFC-e nº " +
           std::to_string(s.nsuAguardando) +
           " foi enviada à SEFAZ e aguarda a resposta: até a SEFAZ dizer a situação dela, ele fica como essa NFC-e o "
           "lista, sem ser transferido nem ter itens excluídos, tirados ou postos nele. Finalize a venda na tela de "
           "pagamento dele (\"Encerrar Atendimento\"), que consulta a SEFAZ antes de tudo, ou consulte a NFC-e no "
           "Monitor de NFCe (\"Consultar NFCe\").";
  if (!s.emOutroCaixa) return "";
  return numero + " está sendo finalizado no caixa " + s.caixa +
         ": enquanto isso ele não é transferido nem tem itens excluídos, tirados ou postos nele. " + livreQuando(s);
}

// A missing or no longer open order also gives false, so this alone does not show that the order
// can be used.
bool pedidoEmOutroCaixa(int consumo, int caixa) {
  if (consumo <= 0) return false;
  return lerPosseDoPedido(consumo, caixa).emOutroCaixa;
}

// Never throws: a failed release is only reported on stderr, and the reservation then lasts until
// its deadline.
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
