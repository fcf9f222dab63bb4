#include "fiscal/document/ret_canc_nfe.h"

#include <exception>

#include "fiscal/document/leitor_campos.h"

namespace talvora::fiscal {

using namespace leitura;

bool TRetCancNFe::LerXml() {
  try {
    TLeitor& l = Leitor;
    if (l.rExtrai(1, "infCanc").empty()) return false;
    versao = lerAtributo(l, "versao=");
    tpAmb = lerAmbiente(l);
    verAplic = lerTexto(l, "verAplic");
    cStat = lerInteiro(l, "cStat");
    xMotivo = lerTexto(l, "xMotivo");
    cUF = lerInteiro(l, "cUF");
    if (cStat == 101 || cStat == 151 || cStat == 155) {
      chNFE = lerTexto(l, "chNFe");
      dhRecbto = lerDataHora(l, "dhRecbto");
      nProt = lerTexto(l, "nProt");
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace talvora::fiscal
