// The send of the sale's NFC-e, online and offline, and the storing of the
// authority's answers.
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

// ---- the fiscal integration's factory ----

namespace {

TFabricaControllerOrva& fabricaOrva() {
  static TFabricaControllerOrva fabrica;
  return fabrica;
}

}  // namespace

TFabricaControllerOrva SetFabricaControllerOrva(TFabricaControllerOrva fabrica) {
  TFabricaControllerOrva anterior = std::move(fabricaOrva());
  fabricaOrva() = std::move(fabrica);
  return anterior;
}

std::unique_ptr<TControllerOrva> novoControllerOrva() {
  std::unique_ptr<TControllerOrva> orva = fabricaOrva() ? fabricaOrva()() : nullptr;
  if (!orva) throw std::runtime_error("Integração fiscal não instalada.");
  return orva;
}

namespace venda_nfce {

std::unique_ptr<TControllerOrva> novoControllerDoEnvio(TModelVenda& venda) {
  std::unique_ptr<TControllerOrva> orva = novoControllerOrva();
  // The payment screen's timer cannot renew the hold while a send blocks,
  // and a send makes several calls: each renews it before it leaves.
  orva->antesDeCadaChamada = [&venda] {
    if (const std::string porque = venda.renovarPedido(); !porque.empty()) throw EPedidoEmOutroCaixa(porque);
  };
  return orva;
}

}  // namespace venda_nfce

// ---- the send ----

namespace {

// The authority's refusals of a number no longer the sale's: it holds it
// under another document's key (539), or voided already (206, another
// station in the same series gave it up).
constexpr int kStatusNumeroDeOutroDocumento = 539;
constexpr int kStatusNumeroInutilizado = 206;
// The numbers one finish lets go to other documents before it stops.
constexpr size_t kTrocasDeNumero = 10;

}  // namespace

namespace {

// A fiscal integration that raised without deciding the send's end.
bool desfechoIndefinido(const TDesfechoEnvio& d) {
  return d.naoEnviada() && d.causa == TCausaNaoEnvio::Nenhuma && d.texto.empty();
}

}  // namespace

bool TModelVenda::enviarNFCe(TComponent* AOwner, TFormaEnvio forma, bool retorno) {
  desfecho_ = {};
  // Stopped before anything is built: nothing goes, online or offline.
  const auto impedir = [&](const std::string& porque, TCausaNaoEnvio causa = TCausaNaoEnvio::Nenhuma) {
    desfecho_.fim = TFimDoEnvio::NaoEnviada;
    desfecho_.causa = causa;
    desfecho_.texto = porque;
    desfecho_.contado = textoDoDesfecho(desfecho_);
    if (retorno) app::avisar(desfecho_.contado);
    return false;
  };
  // Refused before anything is built, numbered or stored.
  if (const std::string recusa = recusaNFCe(); !recusa.empty()) return impedir(recusa);
  // A document that left before without a stored answer is asked for first:
  // sent anew, under its number or another, the authority could hold two.
  if (nfceAguardandoResposta()) {
    if (const std::string pendente = acertarNFCeEnviada(AOwner); !pendente.empty()) return impedir(pendente);
    if (nfceAutorizada()) {
      desfecho_.fim = TFimDoEnvio::Autorizada;
      desfecho_.pelaConsulta = true;
      return VEN_STATUS == "F";
    }
  }
  // Cancelled at the authority, the document is never issued again.
  if (cancelamentoAceito(VEN_NFCE_STATUS) && !trim(VEN_NFCE_CHAVE).empty())
    return impedir("A NFC-e nº " + std::to_string(VEN_NFCE_NSU) + " da venda " + std::to_string(VEN_ID) + " (chave " +
                   trim(VEN_NFCE_CHAVE) + ") está cancelada na SEFAZ (" + std::to_string(VEN_NFCE_STATUS) +
                   "): ela não é emitida de novo. Cancele a venda.");
  // An open retail sale read from its row has no lines while its NFC-e was
  // out (they are stored with its finish): a document built from it would
  // carry no item and no total.
  if (VEN_TIPO == TTipoVenda::VAREJO && VEN_STATUS == "A" && LISTA_PRODUTOS.empty())
    return impedir(textoVendaSemItens(*this));
  // Nothing is numbered or sent for an order this station no longer holds.
  TCausaNaoEnvio causaDoNumero = TCausaNaoEnvio::Nenhuma;
  if (const std::string recusa = prepararNumeroNFCe(&causaDoNumero); !recusa.empty())
    return impedir(recusa, causaDoNumero);
  // A document says it was issued offline only when it was: one that went
  // online and was never received (217) goes online again, under its key.
  const fiscal::TPartesChave emitida = fiscal::LerChaveAcesso(VEN_NFCE_CHAVE);
  const TFormaEnvio construcao =
      VEN_NFCE_STATUS == 711 || (emitida.completa && emitida.tipoEmissao == 9) ? TFormaEnvio::CONTINGENCIA
                                                                                : TFormaEnvio::NORMAL;
  TRetornoSEFAZ r;
  std::unique_ptr<TControllerOrva> orva;
  const TNFCeLida antes = nfceDe(*this);
  bool registrado = false;
  try {
    orva = novoControllerDoEnvio(*this);
    orva->createNFCe(AOwner, *this, construcao);
    // What the authority may come to hold is stored before it leaves. A
    // document issued offline is sent as issued: the sale holds its key.
    if (const std::string chave = orva->chaveNFCe(); !chave.empty() && VEN_NFCE_STATUS != 711) {
      try {
        registrarEnvio(chave);
      } catch (const std::exception& e) {
        // Nothing left, and nothing may: neither online nor offline, since
        // no row would hold the document. The sale stays open as it was.
        desfecho_.gravado = false;
        return impedir(e.what(), TCausaNaoEnvio::BancoDeDados);
      }
      registrado = true;
    }
    orva->enviarNFCe(*this, forma, r);
  } catch (const std::exception& e) {
    desfecho_ = r.desfecho;
    // Raised where no answer was read: before the document was stored as
    // leaving nothing left; after, the authority may hold it.
    if (desfechoIndefinido(desfecho_)) {
      desfecho_.fim = registrado ? TFimDoEnvio::SemResposta : TFimDoEnvio::NaoEnviada;
      desfecho_.causa = registrado ? TCausaNaoEnvio::Nenhuma : TCausaNaoEnvio::Preparo;
      desfecho_.texto = trim(replaceAll(e.what(), "\r\n", "\n"));
    }
    // An answer that settled the document (a refusal, a batch refused whole)
    // leaves the sale as it was before it left; without one, it stays awaited.
    if (registrado && !desfecho_.semResposta()) {
      VEN_NFCE_STATUS = antes.status;
      VEN_NFCE_CHAVE = antes.chave;
      VEN_NFCE_PROTOCOLO = antes.protocolo;
    }
    VEN_NFCE_AMBIENTE = 1;
    // The number is another document's (another station issues in the same
    // series): the sale lets it go, never to be sent or voided by it.
    const bool deOutro =
        desfecho_.codigo == kStatusNumeroDeOutroDocumento || desfecho_.codigo == kStatusNumeroInutilizado;
    const int numeroDeOutro = desfecho_.recusada() && !desfecho_.loteInteiro && deOutro ? VEN_NFCE_NSU : 0;
    if (numeroDeOutro > 0) VEN_NFCE_NSU = VEN_NFCE_CNF = 0;
    // A retail sale whose document was refused, or whose send a setting of
    // the shop stopped, waits open, lines and payments stored, for what the
    // refusal or the setting names to be corrected: found
    // again after a restart, and finished under the number it keeps. A batch
    // refused whole refused no document: the sale stays as it was.
    if (desfecho_.aCorrigir() && !desfecho_.loteInteiro && numeroDeOutro == 0 && VEN_TIPO == TTipoVenda::VAREJO &&
        VEN_NFCE_NSU > 0 && VEN_STATUS == "A")
      VEN_NFCE_STATUS = kStatusNFCeAguardandoCorrecao;
    // Online, an authority that did not answer sends the sale to contingency.
    // A finished sale's offline document sent later stays finished: its
    // text is the authority's words alone.
    const TSeguimento seguimento = VEN_STATUS == "F"              ? TSeguimento::Finalizada
                                   : forma == TFormaEnvio::NORMAL ? TSeguimento::Contingencia
                                                                  : TSeguimento::Aberta;
    const std::string texto = textoDoDesfecho(desfecho_, seguimento);
    // Each line of the text stays a line.
    VEN_NFCE_MSG = mensagemSefaz(texto);
    std::string naoGravada;
    bool gravada = false;
    try {
      gravar(false);
      gravada = true;
    } catch (const ELinhaMudou& mudou) {
      // Another station stored its own answer meanwhile: this one is dropped.
      naoGravada = "\n" + std::string(mudou.what());
    } catch (...) {
      // The answer stays in memory; the next write of the sale stores it.
    }
    desfecho_.gravado = gravada;
    // Not stored, nothing goes offline either: the text says no more of it.
    desfecho_.contado = (gravada || VEN_STATUS == "F" ? texto : textoDoDesfecho(desfecho_, seguimento)) + naoGravada;
    // The sale goes out again at once under the station's next number.
    if (numeroDeOutro > 0) {
      const fiscal::TPartesChave chave = fiscal::LerChaveAcesso(orva ? orva->chaveNFCe() : std::string());
      const int serie = chave.completa ? chave.serie : -1;
      if (gravada && numerosDeOutros_.size() < kTrocasDeNumero)
        return enviarComOutroNumero(AOwner, forma, retorno, numeroDeOutro, desfecho_.codigo, serie);
      const std::string numeros = numerosDeOutros_.empty()
                                      ? textoNumerosDeOutros({{numeroDeOutro, desfecho_.codigo}}, serie) + "\n"
                                      : std::string();
      if (!numerosDeOutros_.empty()) numerosDeOutros_.emplace_back(numeroDeOutro, desfecho_.codigo);
      desfecho_.texto = numeros + desfecho_.texto;
      desfecho_.contado = textoDoDesfecho(desfecho_) + naoGravada;
    }
    if (retorno) app::avisar(desfecho_.contado);
    return false;
  }
  // An integration that decides no end answers with a status alone: one
  // that does not authorise is stored as it came, and settles nothing.
  const bool decidido = !desfechoIndefinido(r.desfecho);
  if (!decidido) {
    r.desfecho.fim = isNFCeAutorizada(r.status, r.protocolo) ? TFimDoEnvio::Autorizada : TFimDoEnvio::SemResposta;
    r.desfecho.motivo = r.msg;
  }
  desfecho_ = r.desfecho;
  VEN_NFCE_AMBIENTE = 1;
  // No answer about the document came back: it stays awaited under its key.
  if (decidido && desfecho_.semResposta()) {
    desfecho_.contado = textoDoDesfecho(desfecho_);
    VEN_NFCE_MSG = mensagemSefaz(desfecho_.contado);
    try {
      gravar(false);
    } catch (...) {
      desfecho_.gravado = false;
    }
    if (retorno) app::avisar(desfecho_.contado);
    return false;
  }
  VEN_NFCE_CHAVE = r.chave;
  VEN_NFCE_PROTOCOLO = r.protocolo;
  VEN_NFCE_RECIBO = r.recibo;
  VEN_NFCE_STATUS = r.status;
  VEN_NFCE_MSG = mensagemSefaz(trim(r.msg));
  try {
    gravar(nfceAutorizada());
  } catch (const std::exception& e) {
    // Not stored: the sale stays open with the answer in memory (its row
    // says the NFC-e awaits an answer), and finalizarVenda stores both (or
    // says why it cannot). The receipt comes out once it is stored.
    desfecho_.gravado = false;
    if (nfceAutorizada()) {
      desfecho_.texto = desfecho_.contado = textoAutorizadaNaoGravada(*this, e.what());
    } else {
      desfecho_.contado = "A resposta da SEFAZ (" + std::to_string(VEN_NFCE_STATUS) + " - " + VEN_NFCE_MSG +
                          ") não foi gravada: " + e.what();
    }
    return false;
  }
  if (!nfceAutorizada()) {
    desfecho_.contado = std::to_string(VEN_NFCE_STATUS) + " - " + VEN_NFCE_MSG;
    return false;
  }
  // The online copy of the number, authorised, took the offline document's
  // place: that one is never sent, and its archive goes.
  if (antes.status == 711 && !trim(antes.chave).empty() && trim(antes.chave) != trim(VEN_NFCE_CHAVE))
    orva->descartarContingencia(trim(antes.chave));
  try {
    orva->imprimirNFCe(AOwner, *this);
  } catch (const std::exception& e) {
    app::avisar(std::string("A NFC-e foi autorizada, mas a impressão falhou: ") + e.what());
  }
  return true;
}

void TModelVenda::registrarEnvio(const std::string& chave) {
  const TNFCeLida antes = nfceDe(*this);
  const int ambiente = VEN_NFCE_AMBIENTE;
  const std::string mensagem = VEN_NFCE_MSG;
  VEN_NFCE_AMBIENTE = 1;
  VEN_NFCE_CHAVE = chave;
  VEN_NFCE_PROTOCOLO.clear();
  VEN_NFCE_STATUS = kStatusNFCeAguardandoResposta;
  VEN_NFCE_MSG = "Enviada à SEFAZ em " + FormatDateTime("dd/mm/yyyy hh:nn:ss", Now()) + ": aguardando a resposta.";
  try {
    // The cashier waits for a held row seconds, not the connection's wait.
    gravar(false, kEsperaDoEnvioSegundos);
  } catch (const std::exception& e) {
    VEN_NFCE_AMBIENTE = ambiente;
    VEN_NFCE_CHAVE = antes.chave;
    VEN_NFCE_PROTOCOLO = antes.protocolo;
    VEN_NFCE_STATUS = antes.status;
    VEN_NFCE_MSG = mensagem;
    throw std::runtime_error(textoEnvioNaoGravado(*this, e));
  }
}

void TModelVenda::imprimirDANFCeDevido(TComponent* AOwner) {
  // Owed while the authorisation this object got is not stored yet.
  if (!desfecho_.autorizada() || desfecho_.gravado || !nfceAutorizada()) return;
  desfecho_.gravado = true;
  try {
    novoControllerOrva()->imprimirNFCe(AOwner, *this);
  } catch (const std::exception& e) {
    app::avisar(std::string("A NFC-e foi autorizada, mas a impressão falhou: ") + e.what());
  }
}

bool TModelVenda::nfceAguardandoResposta() const { return isNFCeAguardandoResposta(VEN_NFCE_STATUS); }

bool TModelVenda::nfceAguardandoCorrecao() const {
  return VEN_STATUS == "A" && VEN_TIPO == TTipoVenda::VAREJO && isNFCeAguardandoCorrecao(VEN_NFCE_STATUS);
}

bool TModelVenda::conferirConfiguracaoNFCe() {
  if (const std::string recusa = recusaNFCe(); !recusa.empty()) {
    app::avisar(recusa);
    return false;
  }
  std::vector<std::string> pendencias;
  try {
    pendencias = novoControllerOrva()->pendenciasNFCe(*this);
  } catch (const std::exception& e) {
    pendencias = {e.what()};
  }
  if (pendencias.empty()) return true;
  const std::string texto = textoPendenciasNFCe(pendencias);
  VEN_NFCE_AMBIENTE = 1;
  VEN_NFCE_MSG = mensagemSefaz(texto);
  // A retail sale waits open, with its payments, for the set-up to be
  // corrected: the cashier may leave the retail screen to correct it, and
  // the sale comes back there.
  if (VEN_ID > 0 && VEN_STATUS == "A" && VEN_TIPO == TTipoVenda::VAREJO && !nfceAguardandoResposta() &&
      VEN_NFCE_STATUS == 0)
    VEN_NFCE_STATUS = kStatusNFCeAguardandoCorrecao;
  try {
    gravar(false);
  } catch (...) {
    // The reason stays in memory; the next write of the sale stores it.
  }
  app::avisar(texto);
  return false;
}

bool TModelVenda::nfceNaoEmitida() const {
  return VEN_STATUS != "F" && !VEN_NFCE_MSG.empty() && !nfceAutorizada() && VEN_NFCE_STATUS != 711;
}

bool TModelVenda::nfceAutorizada() const { return isNFCeAutorizada(VEN_NFCE_STATUS, VEN_NFCE_PROTOCOLO); }

bool TModelVenda::nfceDenegada() const { return isStatusNFCeDenegada(VEN_NFCE_STATUS); }

void TModelVenda::enviarNFCeOFF(TComponent* AOwner) {
  if (const std::string recusa = recusaNFCe(); !recusa.empty()) {
    app::avisar(recusa);
    return;
  }
  // Once the program is asked to end nothing is issued: a sale whose online
  // document left stays awaiting its answer for the next start.
  if (fimDoProgramaPedido()) return;
  // Only a send the authority did not answer (or could not take) goes
  // offline: not one the sale stopped or could not store, nor one whose
  // order another station holds, nor a document refused (its offline copy
  // could never be authorised), nor one the authority took and still holds.
  // Issued offline without an online try first (the shop's offline mode)
  // nothing was decided.
  if (!desfecho_.contingenciaCabe() && !desfechoIndefinido(desfecho_)) {
    app::avisar(textoDoEnvio());
    return;
  }
  if (const std::string recusa = prepararNumeroNFCe(); !recusa.empty()) {
    app::avisar(recusa);
    return;
  }
  TRetornoSEFAZ r;
  {
    auto orva = novoControllerDoEnvio(*this);
    orva->createNFCe(AOwner, *this, TFormaEnvio::CONTINGENCIA);
    orva->enviarNFCeOFFline(*this, r);
  }
  // A failure keeps what the sale awaits of an online document that left.
  if (r.status == 711 || !nfceAguardandoResposta()) {
    VEN_NFCE_AMBIENTE = r.ambiente;
    VEN_NFCE_CHAVE = r.chave;
    VEN_NFCE_PROTOCOLO = r.protocolo;
    VEN_NFCE_RECIBO = r.recibo;
    VEN_NFCE_STATUS = r.status;
  }
  // A failure that gave no text of its own keeps the reason of the online try.
  if (!r.msg.empty() || VEN_NFCE_STATUS == 711) VEN_NFCE_MSG = mensagemSefaz(r.msg);
  try {
    gravar(VEN_NFCE_STATUS == 711);
  } catch (...) {
    // As for the online answer: kept in memory for finalizarVenda.
  }
}

void TModelVenda::_atualizaRetornaSefaz(const std::string& AChave, const std::string& AProtocolo,
                                        const std::string& ARecibo, int AStatus, const std::string& AMotivo,
                                        TDateTime) {
  VEN_NFCE_CHAVE = AChave;
  VEN_NFCE_PROTOCOLO = AProtocolo;
  VEN_NFCE_RECIBO = ARecibo;
  VEN_NFCE_STATUS = AStatus;
  VEN_NFCE_MSG = AMotivo;
  naoGravada_.clear();
  try {
    gravar(false);
  } catch (const ELinhaMudou& mudou) {
    // Another station stored its own answer meanwhile: this one is dropped,
    // and the cashier reads what the row holds (a cancellation says it once,
    // as it stops).
    naoGravada_ = mudou.what();
    if (guardarMudanca_) {
      mudancaGuardada_ = mudou.what();
    } else {
      app::avisar(mudou.what());
    }
  } catch (const std::exception& e) {
    // The answer stays in memory, and the next write of the sale stores it;
    // the cashier is told it is not stored yet (a consultation says it in the
    // text of its answer).
    naoGravada_ = trim(e.what());
    if (!consultando_)
      app::avisar("A resposta da SEFAZ (" + std::to_string(AStatus) + ") não foi gravada: " + e.what() +
                  "\nNFC-e da venda " + std::to_string(VEN_ID) + ", chave " + trim(AChave) +
                  ": consulte-a de novo pelo Monitor de NFCe.");
  } catch (...) {
    naoGravada_ = "erro desconhecido";
    if (!consultando_)
      app::avisar("A resposta da SEFAZ (" + std::to_string(AStatus) + ") não foi gravada.\nNFC-e da venda " +
                  std::to_string(VEN_ID) + ", chave " + trim(AChave) + ": consulte-a de novo pelo Monitor de NFCe.");
  }
}

}  // namespace talvora::sales
