// The settling of a send or a cancellation whose answer was lost, the
// cancellation of a sale, and the next sale's clean-up of the open sales a
// station left behind.
#include "sales/model_venda.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fiscal/common/chave_acesso.h"
#include "fiscal/common/codigo_uf.h"
#include "persistence/errors.h"
#include "persistence/facade.h"
#include "persistence/gravacao_guardada.h"
#include "persistence/query.h"
#include "persistence/sql_builder.h"
#include "persistence/sql_connection.h"
#include "platform/encerramento.h"
#include "platform/errors.h"
#include "platform/number_format.h"
#include "platform/text.h"
#include "platform/unicode.h"
#include "registry/aviso.h"
#include "registry/controller_brivel.h"
#include "registry/model_caixa.h"
#include "registry/model_empresa.h"
#include "registry/model_produto.h"
#include "sales/controller_calculo_tributacao.h"
#include "sales/dinheiro.h"
#include "sales/estado_nfce.h"
#include "sales/integracao_fiscal.h"
#include "sales/model_consumo.h"
#include "sales/model_controle_caixa.h"
#include "sales/pausa_gravar_venda.h"
#include "sales/posse_do_pedido.h"
#include "sales/sql_consumo.h"
#include "sales/sql_venda.h"
#include "sales/venda_nfce_comum.h"

namespace talvora::sales {

using namespace persistence;
using namespace venda_nfce;

void venda_nfce::cancelarVendasPendentes(int nCX, int manter) {
  TModelVenda::registrarNFCeGuardadas(nCX);
  // A sale whose NFC-e left without a stored answer is asked for first: the
  // authority may hold it authorised, and then the sale is finished with it,
  // never cancelled nor refunded. One still unanswered stays as it is (the
  // cancellation below leaves it out).
  std::string acertos;
  bool leitura = false;
  std::vector<int> enviadas;
  {
    TResultORM r = consultarSQL(sql::vendasAguardandoResposta(nCX, manter));
    if (r.qryReturn)
      for (r.qryReturn->first(); !r.qryReturn->eof(); r.qryReturn->next())
        enviadas.push_back(r.qryReturn->fieldByName("VEN_ID").asInteger());
  }
  for (int id : enviadas) {
    TModelVenda venda(id);
    const std::string chave = trim(venda.VEN_NFCE_CHAVE);
    const std::string motivo = venda.acertarNFCeEnviada(nullptr);
    if (!motivo.empty()) {
      acertos += "\n" + motivo;
      leitura = true;
    } else if (venda.VEN_STATUS == "F") {
      acertos += "\n" + textoFinalizadaPelaConsulta(venda);
      leitura = true;
    } else if (trim(venda.VEN_NFCE_CHAVE).empty()) {
      acertos += "\nA NFC-e nº " + std::to_string(venda.VEN_NFCE_NSU) + " da venda " + std::to_string(id) +
                 " (chave " + chave + ") não consta na SEFAZ (217): não foi emitida.";
    }
  }
  // A number a pending sale took and no document at the authority carries
  // is voided there before the sale is cancelled: left, it would be a gap in
  // the station's series, and a request that only hung could still be
  // authorised for a sale given up here. A number neither voided nor listed
  // to void (the database did not take it) keeps its sale open: given up, the
  // number would be lost.
  std::set<int> mantidas;
  {
    std::vector<int> numeradas;
    TResultORM r = consultarSQL(sql::vendasPendentes(nCX, manter));
    if (r.qryReturn)
      for (r.qryReturn->first(); !r.qryReturn->eof(); r.qryReturn->next())
        numeradas.push_back(r.qryReturn->fieldByName("VEN_ID").asInteger());
    for (int id : numeradas) {
      TModelVenda venda(id);
      if (!venda.numeroSemDocumento() || isNumeroAInutilizar(venda.VEN_NFCE_STATUS)) continue;
      bool naoGravada = false;
      try {
        venda.inutilizarNumeroDeixado(nullptr);
        acertos += "\n" + venda.textoDaResposta();
      } catch (const EInutilizacaoNaoGravada& e) {
        acertos += "\n" + std::string(e.what());
        naoGravada = true;
      }
      if (naoGravada) {
        mantidas.insert(id);
        leitura = true;
        acertos += "\nA venda " + std::to_string(id) +
                   " continua aberta, com os pagamentos, para que esse número não se perca: ela é acertada de novo na "
                   "próxima venda deste caixa.";
      }
      // Its number was its document after all (finished with it, or still
      // asked for): the sale is not cancelled, and the cashier reads why.
      if (venda.VEN_STATUS == "F" || venda.nfceAguardandoResposta() || venda.nfceAutorizada()) leitura = true;
    }
  }
  // A sale, its payments, and the session whose closing counts their
  // hand-back when a closed one counted them.
  std::vector<std::tuple<int, std::vector<TFormaPagto>, int>> canceladas;
  repetirEmConflito([&] {
    canceladas.clear();
    emTransacao([&] {
      std::vector<std::pair<int, int>> pendentes;
      TResultORM r = consultarSQL(sql::vendasPendentes(nCX, manter));
      if (r.qryReturn)
        for (r.qryReturn->first(); !r.qryReturn->eof(); r.qryReturn->next())
          pendentes.emplace_back(r.qryReturn->fieldByName("VEN_ID").asInteger(),
                                 r.qryReturn->fieldByName("VEN_CONSUMO").asInteger());
      for (const auto& [venda, consumo] : pendentes) {
        if (mantidas.contains(venda)) continue;
        // What a closed session took for a retail sale and counted leaves the
        // open session's drawer.
        const TContadoEmCaixaFechado contado =
            consumo > 0 ? TContadoEmCaixaFechado{} : contadoEmCaixaFechado(venda, 0);
        if (!executarSQL(sql::cancelaVendaPendente(nCX, venda))) continue;
        // Lines a retail sale stored while it waited for a correction.
        if (consumo <= 0) executarSQL(sql::cancelaItensDaVenda(venda));
        const int devolucao =
            contado.sessao > 0 ? devolverVendaDeCaixaFechado(venda, contado.valor, contado.formas) : 0;
        canceladas.emplace_back(
            venda, consumo > 0 ? std::vector<TFormaPagto>{} : lerPagamentos(sql::pagamentosVenda(venda)), devolucao);
      }
    });
    return true;
  });
  if (canceladas.empty()) {
    if (!acertos.empty()) app::avisar(acertos.substr(1), leitura ? 0 : 1);
    return;
  }
  std::string texto = "Venda Pendente foi cancelada!";
  bool comDinheiro = false;
  for (const auto& [venda, pagamentos, devolucao] : canceladas) {
    if (pagamentos.empty()) continue;
    texto += "\n" + textoDevolucao(pagamentos, venda, devolucao);
    comDinheiro = true;
  }
  app::avisar(texto + acertos, comDinheiro || leitura ? 0 : 1);
}

// ---- the station's open sale ----

void TModelVenda::registrarNFCeGuardadas(int nCX) {
  std::vector<TNFCeGuardada> guardadas;
  try {
    guardadas = novoControllerOrva()->nfceGuardadas();
  } catch (const std::exception&) {
    return;
  }
  if (guardadas.empty()) return;
  const app::TModelCaixa caixa(nCX);
  // The numbers the station's recent sales name, read once: most documents
  // kept are theirs.
  std::set<std::string> recentes;
  {
    TResultORM r = consultarSQL(
        "select VEN_NFCE_CHAVE from VENDAS where VEN_CAIXA = :CX and VEN_DATA >= :DESDE and VEN_NFCE_CHAVE is not null",
        {{"CX", TParamValue::inteiro(nCX)}, {"DESDE", TParamValue::data(Date() - 3)}});
    for (r.qryReturn->first(); !r.qryReturn->eof(); r.qryReturn->next())
      recentes.insert(trim(r.qryReturn->field(0).asString()).substr(0, 34));
  }
  for (const TNFCeGuardada& g : guardadas) {
    const fiscal::TPartesChave partes = fiscal::LerChaveAcesso(g.chave);
    if (!partes.completa || partes.serie != caixa.SERIE) continue;
    const int numero = partes.numero;
    // A row naming the number (this key, or its twin issued in contingency) holds it.
    const std::string numeroNaChave = partes.digitos.substr(0, 34);
    if (recentes.contains(numeroNaChave)) continue;
    TResultORM nomeada = consultarSQL("select count(*) from VENDAS where substring(VEN_NFCE_CHAVE from 1 for 34) = :P",
                                      {{"P", TParamValue::texto(numeroNaChave)}});
    if (nomeada.qryReturn->field(0).asInteger() > 0) continue;
    // Only the sale of the number the document carries takes it: an open
    // sale of the same total is another customer's.
    TResultORM numerada = consultarSQL(
        "select VEN_ID, VEN_STATUS from VENDAS where VEN_CAIXA = :CX and VEN_NFCE_NSU = :N order by VEN_ID desc",
        {{"CX", TParamValue::inteiro(nCX)}, {"N", TParamValue::inteiro(numero)}});
    if (numerada.qryReturn->isEmpty() || numerada.qryReturn->fieldByName("VEN_STATUS").asString() != "A") continue;
    const int id = numerada.qryReturn->fieldByName("VEN_ID").asInteger();
    TModelVenda venda(id);
    if (venda.nfceAutorizada() || venda.nfceAguardandoResposta() || venda.VEN_NFCE_STATUS == 711) continue;
    // The kept document's code: sent again, it carries its own key.
    if (venda.VEN_NFCE_NSU == numero) venda.VEN_NFCE_CNF = partes.codigo;
    try {
      venda.registrarEnvio(g.chave);
    } catch (const std::exception&) {
      // Found again at the next sale.
    }
  }
}

void TModelVenda::cancelarVenda(TComponent* AOwner) {
  if (VEN_STATUS == "C") return;
  // An NFC-e that left without a stored answer is asked for before anything
  // is cancelled or handed back: authorised, the sale is finished with it and
  // its cancellation goes on as any other's.
  if (const std::string pendente = acertarNFCeEnviada(AOwner); !pendente.empty())
    throw std::runtime_error(pendente);
  // A finished sale whose cash session is closed was counted by that closing:
  // the money handed back now leaves the open session's drawer, and counts in
  // its closing. With none open it would count in none: refused before
  // anything is cancelled, at the authority or here.
  // So does the money of a sale still open (or finished in the open session)
  // that a closed session took and counted.
  FCaixaDaDevolucao = 0;
  FDevolucao.clear();
  FProtocoloAutorizacao.clear();
  // The payments an open sale took count in no closing once it is cancelled.
  const bool aberta = VEN_STATUS == "A";
  int caixaFechado = 0;
  TContadoEmCaixaFechado contado;
  // What a closed session counted of the sale: read before anything goes to
  // the authority, and again inside the cancelling transaction, since a
  // closing at another station may come while the event is out.
  const auto contarCaixaFechado = [&] {
    caixaFechado = 0;
    contado = {};
    if (VEN_STATUS == "F" && VEN_CONTROLE_CX > 0 && TModelControleCaixa(VEN_CONTROLE_CX).CONT_STATUS == "F") {
      caixaFechado = VEN_CONTROLE_CX;
      contado.valor = VEN_TOTAL;
      for (const TFormaPagto& p : pagamentosSemTroco()) contado.formas.push_back({p.forma.PGTO_ID, p.valor});
    } else if (const int chave = chaveDosPagamentos(); chave > 0) {
      contado = VEN_TIPO == TTipoVenda::VAREJO ? contadoEmCaixaFechado(chave, 0) : contadoEmCaixaFechado(0, chave);
      caixaFechado = contado.sessao;
    }
  };
  contarCaixaFechado();
  if (caixaFechado > 0 && !TModelControleCaixa().isCaixaAberto())
    throw std::runtime_error(textoDevolucaoSemCaixa(caixaFechado));
  // An NFC-e the authority holds cancelled (its cancellation stored, or found
  // by a consultation) takes no second event: the sale is cancelled here.
  if (VEN_NFCE_AMBIENTE == 1 && !cancelamentoAceito(VEN_NFCE_STATUS) && !inutilizarNumeroRecusado(AOwner)) {
    // An event cancels an NFC-e only by the protocol of its authorisation. One
    // issued offline (or whose online answer was lost) went to the authority
    // first (inutilizarNumeroRecusado); one still without an authorisation is
    // not cancelled, and the cashier is told to send it first.
    if (!nfceAutorizada()) throw std::runtime_error(textoCancelamentoSemAutorizacao(*this));
    FProtocoloAutorizacao = trim(VEN_NFCE_PROTOCOLO);
    mudancaGuardada_.clear();
    guardarMudanca_ = true;
    try {
      novoControllerOrva()->cancelamentoNFCe(AOwner, *this);
    } catch (const EAbort&) {
      guardarMudanca_ = false;
      throw;
    } catch (const persistence::EDatabaseError&) {
      guardarMudanca_ = false;
      throw;
    } catch (const ECancelamentoNaoEnviado& e) {
      guardarMudanca_ = false;
      throw std::runtime_error(textoCancelamentoNaoEnviado(*this, e.what()));
    } catch (const ECancelamentoRecusado& e) {
      guardarMudanca_ = false;
      throw std::runtime_error(textoCancelamentoRecusado(*this, e.what()));
    } catch (const std::exception&) {
      // No answer settled the event: the authority is asked at once.
      guardarMudanca_ = false;
      acertarCancelamentoSemResposta(AOwner);
    } catch (...) {
      guardarMudanca_ = false;
      throw;
    }
    guardarMudanca_ = false;
    // Another station cancelled the sale (or stored its NFC-e) while the
    // authority answered: nothing of this cancellation is stored.
    if (!mudancaGuardada_.empty()) throw ELinhaMudou(std::exchange(mudancaGuardada_, {}));
    if (!cancelamentoAceito(VEN_NFCE_STATUS)) return;
  }
  // The number to void was this sale's authorised document: the sale was
  // finished with it (inutilizarNumeroRecusado), and nothing is cancelled.
  if (nfceAutorizada()) return;
  bool pedidoCancelado = false;
  TModelVenda linha;
  int caixaDaDevolucao = 0;
  repetirEmConflito([&] {
    pedidoCancelado = false;
    emTransacao([&] {
      // Decided here, before the row is cancelled, as the next sale's
      // clean-up decides it: the session that counted the sale may have
      // closed while the event was out.
      contarCaixaFechado();
      copiarColunas(*this, linha);
      linha.VEN_STATUS = "C";
      int gravacao = 0;
      pausarVenda(TPontoVenda::antesDeGravar, gravacao++);
      atualizarSeNaoMudou(linha, false);
      if (VEN_CONSUMO > 0) {
        pausarVenda(TPontoVenda::antesDeGravar, gravacao++);
        pedidoCancelado = executarSQL(sql::cancelaPedidoDaVenda(VEN_CONSUMO));
      } else if (VEN_STATUS == "A" && itensGravados_) {
        // The lines an open sale kept while it waited for a correction.
        executarSQL(sql::cancelaItensDaVenda(VEN_ID));
      }
      caixaDaDevolucao = 0;
      if (caixaFechado > 0) {
        caixaDaDevolucao = devolverVendaDeCaixaFechado(VEN_ID, contado.valor, contado.formas);
        if (caixaDaDevolucao == 0) throw std::runtime_error(textoDevolucaoSemCaixa(caixaFechado));
      }
      pausarVenda(TPontoVenda::antesDoCommit);
    });
    return true;
  });
  VEN_STATUS = "C";
  nfceLida_ = nfceDe(linha);
  FCaixaDaDevolucao = caixaDaDevolucao;
  if (aberta && caixaDaDevolucao == 0) FDevolucao = pagamentosGravados();
  if (pedidoCancelado && CONSUMO && CONSUMO->CON_ID == VEN_CONSUMO) CONSUMO->CON_STATUS = "C";
}

void TModelVenda::acertarCancelamentoSemResposta(TComponent* AOwner) {
  const std::string nome = nomeDaNFCe(*this);
  try {
    novoControllerOrva()->consultarNFCe(AOwner, *this);
  } catch (const std::exception&) {
    throw std::runtime_error("O cancelamento da " + nome +
                             " foi enviado à SEFAZ e a resposta não chegou: ele pode ter sido registrado lá. A venda "
                             "continua finalizada por enquanto: cancele-a de novo (F6), que a SEFAZ é consultada "
                             "antes de qualquer novo envio.");
  }
  if (cancelamentoAceito(VEN_NFCE_STATUS)) {
    FProtocoloCancelamento = trim(VEN_NFCE_PROTOCOLO);
    return;
  }
  if (nfceAutorizada())
    throw std::runtime_error("O cancelamento da " + nome +
                             " não chegou à SEFAZ: ela continua autorizada lá, e a venda continua finalizada. "
                             "Cancele-a de novo (F6).");
  throw std::runtime_error("O cancelamento da " + nome + " ficou sem resposta, e a consulta da SEFAZ não disse a "
                           "situação dela (" + trim(VEN_NFCE_MSG) + "): a venda continua finalizada. Cancele-a de "
                           "novo (F6).");
}

bool TModelVenda::acertarVendaSemItens(TComponent* AOwner) {
  textoResposta_.clear();
  if (VEN_TIPO != TTipoVenda::VAREJO || VEN_STATUS != "A" || !LISTA_PRODUTOS.empty()) return false;
  const std::string chave = trim(VEN_NFCE_CHAVE);
  if (nfceAguardandoResposta()) {
    if (std::string pendente = acertarNFCeEnviada(AOwner); !pendente.empty()) {
      textoResposta_ = std::move(pendente);
      return false;
    }
    if (VEN_STATUS == "F") {
      textoResposta_ = textoFinalizadaPelaConsulta(*this);
      return true;
    }
  }
  std::string texto = "A NFC-e nº " + std::to_string(VEN_NFCE_NSU) + " da venda " + std::to_string(VEN_ID) +
                      (chave.empty() ? std::string() : " (chave " + chave + ")") +
                      " não foi emitida, e os itens desta venda não estão neste caixa (eles só são gravados quando "
                      "ela é finalizada): nenhuma NFC-e é montada sem eles, e a venda é cancelada.";
  cancelarVenda(AOwner);
  if (const std::string numero = textoResposta_; !numero.empty()) texto += "\n" + numero;
  if (!FDevolucao.empty()) texto += "\n" + textoDevolucao(FDevolucao, VEN_ID);
  textoResposta_ = texto;
  return VEN_STATUS == "C";
}

std::string TModelVenda::acertarNFCeEnviada(TComponent* AOwner) {
  if (!nfceAguardandoResposta()) return "";
  // The station finishing the order may have the document on its way right
  // now: an answer asked for meanwhile could say the authority does not know
  // it yet, and the key would be dropped under an authorisation to come.
  // Only the station holding the order, or any once no station does, asks.
  if (const int consumo = VEN_TIPO == TTipoVenda::CONSUMO ? pedido() : 0; consumo > 0) {
    if (pedidoEmOutroCaixa(consumo, caixaQueFinaliza_)) {
      std::string porque = porqueOPedidoNaoESeu(consumo, caixaQueFinaliza_);
      if (!porque.empty() && porque.back() == '.') porque.pop_back();
      return textoEnvioSemResposta(*this, "ela pode estar a caminho da SEFAZ agora. " + porque);
    }
  }
  naoGravada_.clear();
  try {
    novoControllerDoEnvio(*this)->consultarNFCe(AOwner, *this);
  } catch (const std::exception& e) {
    return textoEnvioSemResposta(*this, "a consulta não teve resposta: " + trim(replaceAll(e.what(), "\r\n", "\n")));
  }
  if (nfceAutorizada()) {
    // Finished with it, its payments counted in the open session, once it
    // is checked against the sale (finalizarVenda); the receipt the customer
    // never got comes out now. A retail sale's lines are stored only with
    // its finish: a program that ended took them along, and the authorised
    // document gives them back.
    desfecho_ = {};
    desfecho_.fim = TFimDoEnvio::Autorizada;
    desfecho_.pelaConsulta = true;
    desfecho_.gravado = false;
    if (VEN_STATUS != "F" && VEN_TIPO == TTipoVenda::VAREJO && LISTA_PRODUTOS.empty()) {
      tomarItensDoDocumento();
      if (LISTA_PRODUTOS.empty())
        return "A " + nomeDaNFCe(*this) +
               " está autorizada pela SEFAZ, mas este caixa não guardou o documento dela, e sem os itens a venda não "
               "é finalizada: ela fica aberta com a autorização, sem ser cancelada nem devolvida.";
    }
    if (VEN_STATUS != "F") {
      if (!finalizarVenda()) return motivoDaRecusa_;
    } else {
      gravar(false);
      imprimirDANFCeDevido(AOwner);
    }
    return "";
  }
  if (nfceAguardandoResposta())
    return textoEnvioSemResposta(*this, "a SEFAZ não disse a situação dela (" + trim(VEN_NFCE_MSG) + ")");
  if (VEN_NFCE_STATUS == 217) {
    // The authority never got it: nothing is held under the key, and the
    // sale goes on as one whose NFC-e was not issued, its number kept.
    const std::string chave = trim(VEN_NFCE_CHAVE);
    VEN_NFCE_CHAVE.clear();
    VEN_NFCE_PROTOCOLO.clear();
    VEN_NFCE_STATUS = 0;
    VEN_NFCE_MSG = mensagemSefaz("A NFC-e nº " + std::to_string(VEN_NFCE_NSU) + " (chave " + chave +
                                 ") não consta na SEFAZ (217): não foi emitida.");
    try {
      gravar(false);
    } catch (const std::exception& e) {
      VEN_NFCE_CHAVE = chave;
      VEN_NFCE_STATUS = kStatusNFCeAguardandoResposta;
      return textoEnvioSemResposta(*this, "a SEFAZ não a conhece (217), mas isso não foi gravado: " + trim(e.what()));
    }
    return "";
  }
  // Cancelled or denied: the answer is what the sale holds now, once stored.
  if (!naoGravada_.empty())
    return "A " + nomeDaNFCe(*this) + " tem na SEFAZ a situação " + std::to_string(VEN_NFCE_STATUS) + " - " +
           trim(VEN_NFCE_MSG) + ", mas isso não foi gravado (" + naoGravada_ +
           "): a venda fica como está. Consulte-a de novo pelo Monitor de NFCe.";
  return "";
}

void TModelVenda::consultarNFCe(TComponent* AOwner) {
  textoResposta_.clear();
  naoGravada_.clear();
  // A sale awaiting its answer is settled by it (finished when authorised).
  const bool aguardada = nfceAguardandoResposta();
  std::string acerto;
  // An answer not stored (a row changed elsewhere, a write refused) is said
  // once, in the answer's text.
  guardarMudanca_ = consultando_ = true;
  const auto encerrar = [this] {
    guardarMudanca_ = consultando_ = false;
    mudancaGuardada_.clear();
  };
  try {
    if (aguardada)
      acerto = acertarNFCeEnviada(AOwner);
    else
      novoControllerOrva()->consultarNFCe(AOwner, *this);
  } catch (const EAbort&) {
    encerrar();
    throw;
  } catch (const persistence::EDatabaseError&) {
    encerrar();
    throw;
  } catch (const std::exception& e) {
    // No answer (the network, an HTTP error, a key the request refuses):
    // the cashier reads which NFC-e it was, and that nothing changed.
    encerrar();
    throw std::runtime_error("Consulta da " + nomeDaNFCe(*this) + " na SEFAZ sem resposta: " + trim(e.what()) +
                             "\nNada foi gravado: a venda continua como estava.");
  } catch (...) {
    encerrar();
    throw;
  }
  encerrar();
  // No answer at all: the settling says why the sale stays as it is.
  if (aguardada && nfceAguardandoResposta() && naoGravada_.empty() && !acerto.empty()) {
    textoResposta_ = acerto;
    return;
  }
  std::string motivo = trim(VEN_NFCE_MSG);
  while (!motivo.empty() && motivo.back() == '.') motivo.pop_back();
  textoResposta_ = "Consulta da " + nomeDaNFCe(*this) + " na SEFAZ: " + std::to_string(VEN_NFCE_STATUS) + " - " +
                   motivo + ".";
  textoResposta_ += naoGravada_.empty()
                        ? std::string("\nGravado na venda.")
                        : "\nA resposta não foi gravada: " + naoGravada_ + "\nA venda continua como estava: consulte-a de novo.";
  if (!acerto.empty())
    textoResposta_ += "\n" + acerto;
  else if (aguardada && VEN_STATUS == "F")
    textoResposta_ += "\nA venda, que aguardava esta resposta, foi finalizada com ela.";
}

}  // namespace talvora::sales
