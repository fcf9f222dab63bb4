/*
 * Reads a batch-receipt answer: the batch's own status first, then one item per protNFe.
 */
#include "fiscal/document/ret_cons_reci_nfe.h"

#include <exception>

#include "fiscal/document/leitor_campos.h"

namespace talvora::fiscal {

using namespace leitura;

bool TRetConsReciNFe::LerXML() {
  try {
    Leitor.Grupo = Leitor.Arquivo;
    if (Leitor.rExtrai(1, "retConsReciNFe").empty()) return false;
    versao = lerAtributo(Leitor, "versao=");
    nRec = lerTexto(Leitor, "nRec");
    lerSituacao(Leitor, *this);
    cMsg = lerInteiro(Leitor, "cMsg");
    xMsg = lerTexto(Leitor, "xMsg");
    // Any other status is still a successful read, only without protocols.
    if (cStat != 104) return true;
    lerGrupos(Leitor.Arquivo, "protNFe", [&](TLeitor& l, const std::string& prot) {
      TProtNFeCollectionItem& item = ProtNFe.Add();
      item.XMLprotNFe = prot;
      // A protNFe without infProt keeps its item, with the XML text stored and the fields at their
      // defaults.
      if (!l.rExtrai(2, "infProt").empty()) lerProtocolo(l, item);
    });
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace talvora::fiscal
