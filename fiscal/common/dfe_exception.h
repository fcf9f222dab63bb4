// The exceptions of every fiscal error. The message text is kept exactly as given.
#pragma once

#include <stdexcept>
#include <string>

namespace talvora::fiscal {

class EOrvaDFeException : public std::runtime_error {
 public:
  explicit EOrvaDFeException(const std::string& message) : std::runtime_error(message) {}
  static EOrvaDFeException Create(const std::string& message) { return EOrvaDFeException(message); }
  static EOrvaDFeException CreateDef(const std::string& message) { return EOrvaDFeException(message); }
};

// A certificate whose private key may not be exported.
class EOrvaDFeExceptionNoPrivateKey : public EOrvaDFeException {
 public:
  using EOrvaDFeException::EOrvaDFeException;
};

// Errors of the NF-e document list and web-service calls.
class EOrvaNFeException : public EOrvaDFeException {
 public:
  using EOrvaDFeException::EOrvaDFeException;
};

// A batch the authority refused as a whole (452 and the like): it processed no
// document, so none was authorised or refused and nothing is to be recorded.
class EOrvaNFeLoteRecusado : public EOrvaNFeException {
 public:
  using EOrvaNFeException::EOrvaNFeException;
};

// A call to the authority that ended without its answer, whichever way: the
// base of the three below, so a caller that passes every such end on (or
// words it) names it once. The text is the shop's; the transport's own words
// went to the log.
class EOrvaDFeChamadaSemResposta : public EOrvaDFeException {
 public:
  using EOrvaDFeException::EOrvaDFeException;
};

// What came back is not the authority's answer to this request: not
// well-formed, refused by the answer's schema, or about another document,
// event or range of numbers. Nothing of it was read or stored, and the
// request stands as one that got no answer (the document is asked for at the
// authority before anything else).
class EOrvaDFeRespostaRecusada : public EOrvaDFeChamadaSemResposta {
 public:
  using EOrvaDFeChamadaSemResposta::EOrvaDFeChamadaSemResposta;
};

// The call to the authority ended without its answer after the request may
// have left: a time-out, a connection dropped or reset, an answer cut short
// or too large, an HTTP status that is no answer. The authority may hold what
// was sent: the caller keeps the copy sent and consults before anything else.
class EOrvaDFeSemResposta : public EOrvaDFeChamadaSemResposta {
 public:
  using EOrvaDFeChamadaSemResposta::EOrvaDFeChamadaSemResposta;
};

// This request never left: no connection to the authority could be made (the
// address not found, the connection refused) or the call could not be
// prepared (the certificate not loaded). Nothing of this request reached the
// authority; whether the document did by an earlier request is for the
// caller to know.
class EOrvaDFeNaoEnviado : public EOrvaDFeChamadaSemResposta {
 public:
  using EOrvaDFeChamadaSemResposta::EOrvaDFeChamadaSemResposta;
};

// Of those, the ones where the authority's server could not be reached: the
// address not found, the connection refused or not made in time, the secure
// channel refused (the server's certificate, an old TLS, the card that holds
// the client's key). The program's own reasons (the certificate not loaded
// or expired) are plain EOrvaDFeNaoEnviado.
class EOrvaDFeSemConexao : public EOrvaDFeNaoEnviado {
 public:
  using EOrvaDFeNaoEnviado::EOrvaDFeNaoEnviado;
};

// Of those, the ones a setting of the shop stopped: a web service's address
// that is missing or not https in the services file, the authority's chain
// of certificates not set, the shop's own certificate refused by the
// authority. The text names what to correct and where. Nothing goes offline
// for it: an offline document would meet the same setting when sent.
class EOrvaDFeConfiguracao : public EOrvaDFeNaoEnviado {
 public:
  using EOrvaDFeNaoEnviado::EOrvaDFeNaoEnviado;
};

}  // namespace talvora::fiscal
