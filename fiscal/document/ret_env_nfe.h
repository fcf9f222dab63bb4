// The answer to an asynchronous batch submission (retEnviNFe): the batch's
// receipt, or the reason it was refused.
#pragma once

#include <string>

#include "fiscal/document/conversao.h"
#include "fiscal/document/leitor.h"
#include "platform/datetime.h"

namespace talvora::fiscal {

struct TInfREC {
  std::string nRec;
  TDateTime dhRecbto = 0;
  // The average processing time, in seconds.
  int tMed = 0;
};

class TretEnvNFe {
 public:
  // The caller puts the answer text into Leitor.Arquivo before LerXml.
  TLeitor Leitor;
  std::string versao;
  TfscTipoAmbiente tpAmb = taProducao;
  std::string verAplic;
  // 103: received, with a receipt.
  int cStat = 0;
  std::string xMotivo;
  int cUF = 0;
  TInfREC infRec;

  // False when there is no retEnviNFe or the content is malformed.
  bool LerXml();
};

}  // namespace talvora::fiscal
