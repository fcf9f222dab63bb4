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
    tpAmb = lerAmbiente(l);
    verAplic = lerTexto(l, "verAplic");
    nRec = lerTexto(l, "nRec");
    cStat = lerInteiro(l, "cStat");
    xMotivo = lerTexto(l, "xMotivo");
    cUF = lerInteiro(l, "cUF");
    dhRecbto = lerDataHora(l, "dhRecbto");
    chNfe = lerTexto(l, "chNFe");

    if (tem({100, 101, 104, 110, 150, 151, 155, 301, 302, 303}, cStat)) {
      const std::string prot = l.rExtrai(1, "protNFe");
      if (!prot.empty()) {
        XMLprotNFe = prot;
        if (!l.rExtrai(2, "infProt").empty()) {
          protNFe.tpAmb = lerAmbiente(l);
          protNFe.verAplic = lerTexto(l, "verAplic");
          protNFe.chNFe = lerTexto(l, "chNFe");
          protNFe.dhRecbto = lerDataHora(l, "dhRecbto");
          protNFe.nProt = lerTexto(l, "nProt");
          protNFe.digVal = lerTexto(l, "digVal");
          protNFe.cStat = lerInteiro(l, "cStat");
          protNFe.xMotivo = lerTexto(l, "xMotivo");
        }
      }
    }

    retCancNFe.cStat = 0;
    if (tem({101, 151, 155}, cStat) && !l.rExtrai(1, "infCanc").empty()) {
      retCancNFe.tpAmb = lerAmbiente(l);
      retCancNFe.verAplic = lerTexto(l, "verAplic");
      retCancNFe.cStat = lerInteiro(l, "cStat");
      retCancNFe.xMotivo = lerTexto(l, "xMotivo");
      retCancNFe.cUF = lerInteiro(l, "cUF");
      retCancNFe.chNFE = lerTexto(l, "chNFe");
      retCancNFe.dhRecbto = lerDataHora(l, "dhRecbto");
      retCancNFe.nProt = lerTexto(l, "nProt");
    }

    procEventoNFe.Clear();
    for (const std::string& evento : GruposRepetidos(l.Arquivo, "procEventoNFe")) {
      TRetEventoNFe& r = procEventoNFe.Add().RetEventoNFe;
      r.Leitor.Arquivo = evento;
      r.XML = evento;
      r.LerXml();
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace talvora::fiscal
