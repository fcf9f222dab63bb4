// How a call to the authority about one document ended, decided once where
// the answer is read and carried as this one value: the sale stores it and
// every screen tells it through the same wording.
#pragma once

#include <string>

namespace talvora::sales {

enum class TFimDoEnvio {
  // The document's own protocol authorises it.
  Autorizada,
  // The document's own protocol refuses it, or the authority refused the
  // batch whole: `codigo` and `motivo` are the authority's.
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
  Nenhuma,
  // The order's hold could not be renewed: another station finishes it.
  PosseDoPedido,
  // The program's own check refused the document (a registry to correct).
  Conferencia,
  // The database could not be read or written.
  BancoDeDados,
  // No connection to the authority could be made, or the call could not be
  // prepared (the certificate).
  Conexao,
};

struct TDesfechoEnvio {
  TFimDoEnvio fim = TFimDoEnvio::NaoEnviada;
  TCausaNaoEnvio causa = TCausaNaoEnvio::Nenhuma;
  // The authority's cStat and xMotivo for the document (or the refused batch).
  int codigo = 0;
  std::string motivo;
  // The shop's words for a cause of "not sent".
  std::string texto;
  // The database holds what this end says (false: it could not be written).
  bool gravado = true;
};

}  // namespace talvora::sales
