#include "fiscal/document/ret_env_nfe.h"

#include <exception>

#include "fiscal/document/leitor_campos.h"

namespace talvora::fiscal {

using namespace leitura;

bool TretEnvNFe::LerXml() {
  try {
    Leitor.Grupo = Leitor.Arquivo;
    if (Leitor.rExtrai(1, "retEnviNFe").empty()) return false;
    versao = lerAtributo(Leitor, "versao=");
    tpAmb = lerAmbiente(Leitor);
    verAplic = lerTexto(Leitor, "verAplic");
    cStat = lerInteiro(Leitor, "cStat");
    xMotivo = lerTexto(Leitor, "xMotivo");
    cUF = lerInteiro(Leitor, "cUF");
    infRec.nRec = lerTexto(Leitor, "nRec");
    infRec.dhRecbto = lerDataHora(Leitor, "dhRecbto");
    infRec.tMed = lerInteiro(Leitor, "tMed");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace talvora::fiscal
