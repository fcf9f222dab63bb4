// How a call to the authority about one document ended, decided once where
// the answer is read and carried as this one value: the sale stores it and
// every screen tells it through the same wording (textoDoDesfecho).
#pragma once

#include <string>

namespace talvora::sales {

enum class TFimDoEnvio {
  // The document's own protocol authorises it.
  Autorizada,
  // The document's own protocol refuses it, or the authority refused the
  // batch whole (`loteInteiro`): `codigo` and `motivo` are the authority's.
  // The program's own check refusing the document before it left is told as
  // "not sent" (TCausaNaoEnvio::Conferencia), never as the authority's.
  Recusada,
  // The request may have left and no answer about this document came back
  // (a time-out, a batch still in processing, an answer that is not this
  // document's): the copy sent is kept, the payments stay, the next step
  // consults the authority first.
  SemResposta,
  // Nothing left: `causa` says why.
  NaoEnviada,
};

enum class TCausaNaoEnvio {
  // NaoEnviada: the sale itself refuses a send (cancelled, finished at
  // another station, an earlier send's answer still awaited): `texto` says
  // all of it.
  Nenhuma,
  // The order's hold could not be renewed: another station finishes it.
  PosseDoPedido,
  // The program's own check refused the document (a registry to correct).
  Conferencia,
  // The database could not be read or written.
  BancoDeDados,
  // No connection to the authority could be made.
  Conexao,
  // The call could not be prepared (the certificate, the signature).
  Preparo,
  // A setting the shop must correct stopped it (the services file's
  // address, the authority's chain of certificates, the shop's certificate
  // the authority refused): `texto` names what and where. The sale waits for
  // the correction, as for a registry the program's check refused.
  Configuracao,
};

struct TDesfechoEnvio {
  TFimDoEnvio fim = TFimDoEnvio::NaoEnviada;
  // NaoEnviada: why nothing left. SemResposta: what stopped the calls after
  // the request left (the hold lost before a poll, say); Nenhuma when the
  // authority simply did not answer.
  TCausaNaoEnvio causa = TCausaNaoEnvio::Nenhuma;
  // The authority's cStat and xMotivo for the document (or the refused
  // batch); SemResposta: the batch's own status when the authority took it
  // (103, 105) or said it is unavailable (108, 109, 999).
  int codigo = 0;
  std::string motivo{};
  // The shop's words for what happened, already said in full (the cause of
  // "not sent", the transport's failure in the shop's words).
  std::string texto{};
  // What the send told the cashier of this end when it failed, in full:
  // textoDoDesfecho with the numbers it let go to other documents before it
  // and the write that did not happen after it ("" when authorised and
  // stored). Set by the sale; the fiscal integration leaves it empty.
  std::string contado{};
  // The database holds what this end says (false: it could not be written).
  bool gravado = true;
  // Recusada: the authority refused the batch whole; no document was refused
  // and the sale stays as it was.
  bool loteInteiro = false;
  // Autorizada: nothing left now; the consultation asked before the send
  // found the document authorised from an earlier send whose answer was lost.
  bool pelaConsulta = false;

  bool autorizada() const { return fim == TFimDoEnvio::Autorizada; }
  bool recusada() const { return fim == TFimDoEnvio::Recusada; }
  bool semResposta() const { return fim == TFimDoEnvio::SemResposta; }
  bool naoEnviada() const { return fim == TFimDoEnvio::NaoEnviada; }
  // The document itself is to be corrected: the authority refused it (or
  // its batch), or the program's own check did before it left. An offline
  // copy would carry the same fault.
  bool documentoRecusado() const { return recusada() || (naoEnviada() && causa == TCausaNaoEnvio::Conferencia); }
  // Nothing left for a reason the shop corrects (the document, a registry or
  // a setting): the sale waits open for the correction, never offline.
  bool aCorrigir() const { return documentoRecusado() || (naoEnviada() && causa == TCausaNaoEnvio::Configuracao); }
  // The authority took the batch (103) and has not said what became of the
  // document: it holds it, and an offline copy would be a second document.
  bool recebidaPelaAutoridade() const { return semResposta() && (codigo == 103 || codigo == 104 || codigo == 105); }
  // Only an authority that did not answer, could not be reached or said it
  // is unavailable lets the document go offline, once the database stored
  // that end; never a lost hold, the database, the program's check, a
  // refusal, nor a batch the authority took.
  bool contingenciaCabe() const {
    return gravado && ((semResposta() && causa == TCausaNaoEnvio::Nenhuma && !recebidaPelaAutoridade()) ||
                       (naoEnviada() && causa == TCausaNaoEnvio::Conexao));
  }
};

// What the sale does after the end told: stays open with its payments, goes
// on offline now (said only when contingenciaCabe), or was finished already
// (its offline NFC-e sent later, from the monitor or F6).
enum class TSeguimento { Aberta, Contingencia, Finalizada };

// The one wording of a send's end, for every screen (the payment screen, F6,
// the NFC-e monitor, the table map): what happened to the NFC-e of the sale
// in the shop's words, and what the cashier does next, built from the value
// alone.
std::string textoDoDesfecho(const TDesfechoEnvio& desfecho, TSeguimento seguimento = TSeguimento::Aberta);

}  // namespace talvora::sales
