// The answer of the service-status query (retConsStatServ).
#pragma once

#include <string>

#include "fiscal/document/conversao.h"
#include "fiscal/document/leitor.h"
#include "platform/datetime.h"

namespace talvora::fiscal {

class TRetConsStatServ {
 public:
  std::string versao;
  TfscTipoAmbiente tpAmb = taProducao;
  TDateTime dhRecbto = 0;
  int cStat = 0;
  // The caller puts the answer text into Leitor.Arquivo before LerXml.
  TLeitor Leitor;
  std::string xMotivo;
  int cUF = 0;
  std::string verAplic;
  // The mean response time the authority reports, in seconds.
  int tMed = 0;
  TDateTime dhRetorno = 0;
  std::string xObs;

  // False, with no field changed, when the text has no retConsStatServ; false
  // too on malformed content, keeping the fields read before it.
  bool LerXml();
};

}  // namespace talvora::fiscal
