/*
 * Reads an infCanc group into a cancellation record and defines which statuses count as accepted.
 */
#include "fiscal/document/ret_canc_nfe.h"

#include <exception>

#include "fiscal/document/leitor_campos.h"

namespace talvora::fiscal {

using namespace leitura;

bool CancelamentoAceito(int cStat) { return cStat == 101 || cStat == 151 || cStat == 155; }

bool TRetCancNFe::LerXml() {
  try {
    TLeitor& l = Leitor;
    if (l.rExtrai(1, "infCanc").empty()) return false;
    versao = lerAtributo(l, "versao=");
    // Fills cStat, which the next test needs; with any other status the key, time and number keep
    // their earlier values.
    lerSituacao(l, *this);
    if (CancelamentoAceito(cStat)) {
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
