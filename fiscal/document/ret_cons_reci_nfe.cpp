#include "fiscal/document/ret_cons_reci_nfe.h"

#include <exception>

#include "fiscal/document/grupos_repetidos.h"
#include "fiscal/document/leitor_campos.h"

namespace talvora::fiscal {

using namespace leitura;

bool TRetConsReciNFe::LerXML() {
  try {
    Leitor.Grupo = Leitor.Arquivo;
    if (Leitor.rExtrai(1, "retConsReciNFe").empty()) return false;
    versao = lerAtributo(Leitor, "versao=");
    tpAmb = lerAmbiente(Leitor);
    verAplic = lerTexto(Leitor, "verAplic");
    nRec = lerTexto(Leitor, "nRec");
    cStat = lerInteiro(Leitor, "cStat");
    xMotivo = lerTexto(Leitor, "xMotivo");
    cUF = lerInteiro(Leitor, "cUF");
    cMsg = lerInteiro(Leitor, "cMsg");
    xMsg = lerTexto(Leitor, "xMsg");
    if (cStat != 104) return true;
    for (const std::string& prot : GruposRepetidos(Leitor.Arquivo, "protNFe")) {
      TProtNFeCollectionItem& item = ProtNFe.Add();
      item.XMLprotNFe = prot;
      TLeitor l;
      l.Arquivo = prot;
      l.rExtrai(1, "protNFe");
      if (l.rExtrai(2, "infProt").empty()) continue;
      item.tpAmb = lerAmbiente(l);
      item.verAplic = lerTexto(l, "verAplic");
      item.chNFe = lerTexto(l, "chNFe");
      item.dhRecbto = lerDataHora(l, "dhRecbto");
      item.nProt = lerTexto(l, "nProt");
      item.digVal = lerTexto(l, "digVal");
      item.cStat = lerInteiro(l, "cStat");
      item.xMotivo = lerTexto(l, "xMotivo");
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace talvora::fiscal
