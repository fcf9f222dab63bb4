// The sale's NFC-e number: its draw, a number the authority holds as another
// document's (539), and the voiding of a number the sale gives up.
#include "sales/model_venda.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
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

std::string TModelVenda::prepararNumeroNFCe(TCausaNaoEnvio* causa) {
  const auto porque = [causa](TCausaNaoEnvio c) {
    if (causa) *causa = c;
  };
  // A station that does not hold the order (the NFC-e monitor, say) sends
  // nothing while another one does: that one may be sending the same sale.
  if (const int consumo = VEN_TIPO == TTipoVenda::CONSUMO ? pedido() : 0;
      caixaQueFinaliza_ <= 0 && consumo > 0 && pedidoEmOutroCaixa(consumo, 0)) {
    porque(TCausaNaoEnvio::PosseDoPedido);
    return "A NFC-e não foi emitida: " + porqueOPedidoNaoESeu(consumo, 0);
  }
  const bool segura = caixaQueFinaliza_ > 0 && VEN_STATUS != "F";
  const bool numera = VEN_ID > 0 && VEN_NFCE_NSU == 0 && VEN_STATUS == "A";
  if (!segura && !numera) return "";
  bool seguro = true;
  int numero = 0;
  try {
    // The cashier waits for a held row seconds, as for the send's own write.
    repetirEmConflito([&] {
      numero = 0;
      emTransacao([&] {
        seguro = !segura || reservarPedido(pedidoSeguro_, caixaQueFinaliza_);
        if (!seguro || !numera) return;
        // The number and the row that keeps it are stored together or not
        // at all: a row another station numbered, took over or finished
        // gives the number back to the counter.
        app::TModelCaixa caixa(VEN_CAIXA);
        if (caixa.ID <= 0) return;  // no series of its own: the document's build numbers it
        if (!caixa.setIncrementNSU())
          throw std::runtime_error("o caixa " + std::to_string(VEN_CAIXA) + " não deu o número da NFC-e");
        if (!executarSQL(sql::numeraVenda(VEN_ID, VEN_CAIXA, caixa.NSU))) {
          std::string mudanca = mudancaDaLinha();
          throw ELinhaMudou(mudanca.empty() ? "A venda " + std::to_string(VEN_ID) +
                                                  " recebeu o número da NFC-e em outro caixa depois que este a leu."
                                            : mudanca);
        }
        numero = caixa.NSU;
      }, kEsperaDoEnvioSegundos);
      return true;
    }, std::chrono::seconds(kEsperaDoEnvioSegundos));
  } catch (const ELinhaMudou& e) {
    return "A NFC-e não foi emitida: " + std::string(e.what());
  } catch (const EConexaoPerdida&) {
    throw;
  } catch (const persistence::EDatabaseError& e) {
    // Nothing numbered, nothing left: the sale stays open on its screen.
    porque(TCausaNaoEnvio::BancoDeDados);
    return textoEnvioNaoGravado(*this, e);
  } catch (const std::exception& e) {
    return "A NFC-e não foi emitida: " + std::string(e.what());
  }
  if (!seguro) {
    porque(TCausaNaoEnvio::PosseDoPedido);
    const std::string motivo = porqueOPedidoNaoESeu(pedidoSeguro_, caixaQueFinaliza_);
    return "A NFC-e não foi emitida: " +
           (motivo.empty() ? "o pedido " + std::to_string(pedidoSeguro_) + " não está mais com este caixa." : motivo);
  }
  if (numero > 0) VEN_NFCE_NSU = numero;
  return "";
}

bool TModelVenda::enviarComOutroNumero(TComponent* AOwner, TFormaEnvio forma, bool retorno, int tomado, int codigo,
                                       int serie) {
  numerosDeOutros_.emplace_back(tomado, codigo);
  // Only the first send of the chain tells the cashier, once, every number taken.
  if (numerosDeOutros_.size() > 1) return enviarNFCe(AOwner, forma, retorno);
  bool autorizada = false;
  try {
    autorizada = enviarNFCe(AOwner, forma, retorno);
  } catch (...) {
    numerosDeOutros_.clear();
    throw;
  }
  const std::string texto = textoNumerosDeOutros(std::exchange(numerosDeOutros_, {}), serie);
  if (autorizada) {
    app::avisar(texto + "\nA NFC-e desta venda foi autorizada com o nº " + std::to_string(VEN_NFCE_NSU) +
                " deste caixa.");
  } else {
    desfecho_.contado = texto + "\n" + desfecho_.contado;
  }
  return autorizada;
}

namespace {

std::string textoDoNumero(const TModelVenda& venda) {
  return "O número " + std::to_string(venda.VEN_NFCE_NSU) + " da NFC-e da venda " + std::to_string(venda.VEN_ID);
}

}  // namespace

void TModelVenda::inutilizarNumero(TComponent* AOwner) {
  const std::string chave = VEN_NFCE_CHAVE, protocolo = VEN_NFCE_PROTOCOLO, recibo = VEN_NFCE_RECIBO,
                    mensagem = VEN_NFCE_MSG;
  const int status = VEN_NFCE_STATUS;
  // The answer not stored is said once, here, in the shop's words.
  consultando_ = true;
  try {
    novoControllerOrva()->inutilizarNFCe(AOwner, *this);
  } catch (...) {
    consultando_ = false;
    throw;
  }
  consultando_ = false;
  if (naoGravada_.empty() || !(VEN_NFCE_STATUS == 102 || VEN_NFCE_STATUS == 563)) return;
  // The row keeps the number as it was: nothing is cancelled or finished
  // without the voiding stored, and the next try is answered "voided
  // before" (563), which is stored then.
  std::fprintf(stderr, "Inutilização do número %d da NFC-e da venda %d não gravada: %s\n", VEN_NFCE_NSU, VEN_ID,
               naoGravada_.c_str());
  const std::string protocoloDaInutilizacao = trim(FProtocoloCancelamento);
  VEN_NFCE_CHAVE = chave;
  VEN_NFCE_PROTOCOLO = protocolo;
  VEN_NFCE_RECIBO = recibo;
  VEN_NFCE_STATUS = status;
  VEN_NFCE_MSG = mensagem;
  throw EInutilizacaoNaoGravada(textoDoNumero(*this) + " foi inutilizado na SEFAZ (protocolo " +
                                protocoloDaInutilizacao +
                                "), mas o banco de dados não gravou a inutilização: a venda continua como estava, "
                                "com esse número. Tente de novo em instantes: a SEFAZ responde que o número já foi "
                                "inutilizado, e isso é gravado.");
}

bool TModelVenda::inutilizarNumeroRecusado(TComponent* AOwner) {
  // One issued offline (or whose online answer was lost) goes to the
  // authority first, as the monitor sends it, its online copy adopted when
  // that one was authorised.
  if (trim(VEN_NFCE_PROTOCOLO).empty() && !trim(VEN_NFCE_CHAVE).empty())
    enviarNFCe(AOwner, TFormaEnvio::CONTINGENCIA, false);
  if (nfceAutorizada()) return false;
  // Refused, it was never authorised: there is nothing to cancel at the
  // authority, and the number no document will carry is voided there. One
  // whose number another document holds (539) kept none: nothing is voided.
  if (desfecho_.documentoRecusado()) {
    if (VEN_NFCE_NSU > 0) {
      inutilizarNumero(AOwner);
      textoResposta_ = textoDoNumero(*this) + " foi inutilizado na SEFAZ (protocolo " + trim(FProtocoloCancelamento) +
                       ").";
    }
    return true;
  }
  if (VEN_NFCE_NSU <= 0) return false;
  // An open sale giving up a number no document at the authority carries.
  if (VEN_STATUS == "F" || !numeroSemDocumento()) return false;
  const bool inutilizado = inutilizarNumeroDeixado(AOwner);
  // The authority holds the number as this sale's document, still to be
  // told: nothing is cancelled while it is asked for.
  if (nfceAguardandoResposta()) throw std::runtime_error(textoResposta_);
  if (!inutilizado || nfceAutorizada()) app::avisar(textoResposta_);
  return true;
}

bool TModelVenda::numeroSemDocumento() const {
  const int s = VEN_NFCE_STATUS;
  if (VEN_NFCE_NSU <= 0 || nfceAutorizada() || nfceAguardandoResposta() || nfceDenegada() || cancelamentoAceito(s))
    return false;
  // Issued offline, voided already (102, 563, or 206 when sent), or refused
  // as a duplicate of a document the authority holds under that number (204,
  // 539).
  return s != 711 && s != 102 && s != 563 && s != 204 && s != 206 && s != 539;
}


bool TModelVenda::inutilizarNumeroDeixado(TComponent* AOwner) {
  const std::string numero = textoDoNumero(*this);
  try {
    inutilizarNumero(AOwner);
    textoResposta_ = numero + " foi inutilizado na SEFAZ (protocolo " + trim(FProtocoloCancelamento) + ").";
    return true;
  } catch (const EInutilizacaoNaoGravada&) {
    throw;
  } catch (const ENumeroJaUtilizado& e) {
    return procurarDocumentoDoNumero(AOwner, trim(e.what()));
  } catch (const std::exception& e) {
    // Without an answer (or refused) the number waits in the monitor; not
    // stored so either, the sale may not be given up (it raises).
    const std::string naoFoi = numero + " não foi inutilizado na SEFAZ agora (" + trim(e.what()) + ")";
    deixarNumeroAInutilizar("Número a inutilizar na SEFAZ: " + trim(replaceAll(e.what(), "\r\n", "\n")),
                            naoFoi + ", e o banco de dados não gravou que ele fica a inutilizar.");
    textoResposta_ = naoFoi + ": ele fica no Monitor de NFCe, de onde é inutilizado.";
    return false;
  }
}

void TModelVenda::deixarNumeroAInutilizar(const std::string& motivo, const std::string& naoGravado) {
  VEN_NFCE_AMBIENTE = 1;
  VEN_NFCE_STATUS = kStatusNFCeNumeroAInutilizar;
  VEN_NFCE_MSG = mensagemSefaz(motivo);
  try {
    gravar(false);
  } catch (const std::exception& e) {
    // Kept in memory: a cancellation or finish of this object stores it with
    // its own write; nothing else may give the sale up meanwhile.
    std::fprintf(stderr, "O número %d da NFC-e da venda %d a inutilizar não foi gravado: %s\n", VEN_NFCE_NSU, VEN_ID,
                 e.what());
    textoResposta_ = naoGravado;
    throw EInutilizacaoNaoGravada(naoGravado);
  }
}

std::vector<std::string> TModelVenda::chavesDoNumero() const {
  std::vector<std::string> chaves;
  if (VEN_NFCE_NSU <= 0 || !fiscal::CodigoNumericoAceito(VEN_NFCE_CNF, VEN_NFCE_NSU)) return chaves;
  const app::TModelEmpresa empresa;
  const int uf = fiscal::UFToCodigoUF(trim(empresa.UF));
  const int serie = app::TModelCaixa(VEN_CAIXA).SERIE;
  // The document is dated with the sale's day (the day it was built, for a
  // sale not dated yet): that month, and this one.
  for (const TDateTime dia : {VEN_DATA.valor > 0 ? VEN_DATA.valor : Now(), Now()}) {
    const std::string chave =
        fiscal::MontarChaveAcessoDFe(uf, dia, empresa.CNPJCPF, serie, VEN_NFCE_NSU, 1, VEN_NFCE_CNF, 65);
    if (std::find(chaves.begin(), chaves.end(), chave) == chaves.end()) chaves.push_back(chave);
  }
  return chaves;
}

bool TModelVenda::procurarDocumentoDoNumero(TComponent* AOwner, const std::string& recusa) {
  const std::string numero = textoDoNumero(*this) + " não foi inutilizado: a SEFAZ diz que ele já foi utilizado (" +
                             recusa + ")";
  const bool aberta = VEN_STATUS == "A";
  const std::string chaveAntes = VEN_NFCE_CHAVE;
  // Listed to void again, as it was before any key was asked for.
  const auto deixar = [&](const std::string& motivo) {
    VEN_NFCE_CHAVE = chaveAntes;
    VEN_NFCE_PROTOCOLO.clear();
    deixarNumeroAInutilizar("Número a inutilizar na SEFAZ: " + recusa + motivo,
                            numero + ", e o banco de dados não gravou que ele fica a inutilizar.");
  };
  const std::vector<std::string> chaves = chavesDoNumero();
  for (const std::string& chave : chaves) {
    // Stored as a send whose answer was lost: whatever happens from here on,
    // the sale is not cancelled nor its number left before the key is known.
    VEN_NFCE_AMBIENTE = 1;
    VEN_NFCE_CHAVE = chave;
    VEN_NFCE_PROTOCOLO.clear();
    VEN_NFCE_STATUS = kStatusNFCeAguardandoResposta;
    VEN_NFCE_MSG = mensagemSefaz(numero + ": a NFC-e desta venda com ele é consultada (chave " + chave + ").");
    try {
      gravar(false);
    } catch (const std::exception& e) {
      deixar("");
      textoResposta_ = numero + ", e a consulta da NFC-e desta venda com ele não pôde ser gravada (" + trim(e.what()) +
                       "): ele fica no Monitor de NFCe, de onde é inutilizado.";
      return false;
    }
    std::string motivo;
    if (VEN_STATUS == "C") {
      // A cancelled sale never comes back: its document is only stored.
      try {
        novoControllerOrva()->consultarNFCe(AOwner, *this);
        if (nfceAguardandoResposta()) motivo = trim(VEN_NFCE_MSG);
      } catch (const std::exception& e) {
        motivo = "a consulta não teve resposta: " + trim(replaceAll(e.what(), "\r\n", "\n"));
      }
    } else {
      motivo = acertarNFCeEnviada(AOwner);
    }
    // Not at the authority under this key: the next one.
    if (motivo.empty() && (VEN_NFCE_STATUS == 217 || VEN_NFCE_STATUS == 0)) continue;
    if (nfceAutorizada() && VEN_STATUS == "C") return cancelarDocumentoDoNumero(AOwner, numero);
    if (nfceAutorizada() && VEN_STATUS == "F") {
      textoResposta_ = numero + ".\n" + textoFinalizadaPelaConsulta(*this);
      return true;
    }
    if (!motivo.empty()) {
      // Still to be asked: an open sale waits for the answer as any other
      // sale whose answer was lost; one no longer open is listed to void
      // again, which asks again.
      if (!aberta && !nfceAutorizada()) {
        deixar("; a consulta da chave " + chave + " não deu a situação dela.");
        textoResposta_ = numero + ", e a consulta da NFC-e desta venda com ele não deu a situação dela (" + motivo +
                         "): ele continua no Monitor de NFCe, de onde é inutilizado.";
      } else {
        textoResposta_ = numero + ".\n" + motivo;
      }
      return false;
    }
    // Cancelled or denied there: the number is spent by that document.
    textoResposta_ = numero + ": a " + nomeDaNFCe(*this) + " tem lá a situação " + std::to_string(VEN_NFCE_STATUS) +
                     " - " + trim(VEN_NFCE_MSG) + ".";
    return true;
  }
  std::string consultadas;
  for (const std::string& chave : chaves) consultadas += (consultadas.empty() ? "" : ", ") + chave;
  deixar("; nenhuma NFC-e desta venda foi encontrada com ele.");
  textoResposta_ = numero + ", mas nenhuma NFC-e desta venda foi encontrada com ele" +
                   (consultadas.empty() ? std::string() : " (chaves consultadas: " + consultadas + ")") +
                   ": ele continua no Monitor de NFCe como número a inutilizar.";
  return false;
}

bool TModelVenda::cancelarDocumentoDoNumero(TComponent* AOwner, const std::string& numero) {
  const std::string autorizada =
      numero + ".\nA " + nomeDaNFCe(*this) + " estava autorizada pela SEFAZ para esta venda, que está cancelada aqui";
  try {
    if (novoControllerOrva()->cancelamentoNFCe(AOwner, *this)) {
      textoResposta_ = autorizada + ": ela foi cancelada na SEFAZ agora (protocolo " + trim(FProtocoloCancelamento) + ").";
      return true;
    }
    textoResposta_ = autorizada + ", e a SEFAZ não aceitou o cancelamento dela (" + trim(VEN_NFCE_MSG) + ")";
  } catch (const std::exception& e) {
    textoResposta_ = autorizada + ", e o cancelamento dela não teve resposta (" +
                     trim(replaceAll(e.what(), "\r\n", "\n")) + ")";
  }
  textoResposta_ += ": ela continua autorizada na SEFAZ. Leve o caso à contabilidade.";
  return false;
}

}  // namespace talvora::sales
