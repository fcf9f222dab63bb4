// The data of an old-style cancellation (infCanc), as the protocol
// consultation answer carries it.
#pragma once

#include <string>

#include "fiscal/document/conversao.h"
#include "fiscal/document/leitor.h"
#include "platform/datetime.h"

namespace talvora::fiscal {

// 101, 151 and 155: the statuses of an accepted cancellation.
bool CancelamentoAceito(int cStat);

class TRetCancNFe {
 public:
  TLeitor Leitor;
  std::string versao;
  TfscTipoAmbiente tpAmb = taProducao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  int cUF = 0;
  std::string chNFE;
  TDateTime dhRecbto = 0;
  std::string nProt;

  // Key, time and protocol are read only for an accepted cancellation (101,
  // 151, 155). False when there is no infCanc or the content is malformed.
  bool LerXml();
};

}  // namespace talvora::fiscal
