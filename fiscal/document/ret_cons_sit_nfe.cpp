/*
 * Reads the consultation answer in one pass: status and key, then the protocol, the cancellation
 * and the events. Each extraction moves the shared reader to another group, so the general fields
 * are read before the first of them.
 */
#include "fiscal/document/ret_cons_sit_nfe.h"

#include <exception>

#include "fiscal/document/grupos_repetidos.h"
#include "fiscal/document/leitor_campos.h"

namespace talvora::fiscal {

using namespace leitura;

namespace {

bool tem(std::initializer_list<int> codigos, int cStat) {
  for (int c : codigos)
    if (c == cStat) return true;
  return false;
}

}  // namespace

bool TRetConsSitNFe::LerXml() {
  try {
    TLeitor& l = Leitor;
    if (l.rExtrai(1, "retConsSitNFe").empty()) return false;
    versao = lerAtributo(l, "versao=");
    nRec = lerTexto(l, "nRec");
    lerSituacao(l, *this);
    dhRecbto = lerDataHora(l, "dhRecbto");
    chNfe = lerTexto(l, "chNFe");

    // The three accepted-cancellation codes are listed here too, so a cancelled document can yield
    // both its protocol and its cancellation.
    if (tem({100, 101, 104, 110, 150, 151, 155, 301, 302, 303}, cStat)) {
      const std::string prot = l.rExtrai(1, "protNFe");
      if (!prot.empty()) {
        XMLprotNFe = prot;
        if (!l.rExtrai(2, "infProt").empty()) lerProtocolo(l, protNFe);
      }
    }

    // Keeps a cancellation from an earlier read from passing as current; its other fields are not
    // reset.
    retCancNFe.cStat = 0;
    if (CancelamentoAceito(cStat) && !l.rExtrai(1, "infCanc").empty()) {
      lerSituacao(l, retCancNFe);
      retCancNFe.chNFE = lerTexto(l, "chNFe");
      retCancNFe.dhRecbto = lerDataHora(l, "dhRecbto");
      retCancNFe.nProt = lerTexto(l, "nProt");
    }

    procEventoNFe.Clear();
    for (const std::string& evento : GruposRepetidos(l.Arquivo, "procEventoNFe")) {
      TRetEventoNFe& r = procEventoNFe.Add().RetEventoNFe;
      r.Leitor.Arquivo = evento;
      r.XML = evento;
      // The result is not tested: an event that cannot be read keeps its item and its XML.
      r.LerXml();
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace talvora::fiscal
