/*
 * Reads the answer to a batch submission into the status fields and the receipt record.
 */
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
    lerSituacao(Leitor, *this);
    // Read without testing cStat, so callers check the status before relying on the receipt.
    infRec.nRec = lerTexto(Leitor, "nRec");
    infRec.dhRecbto = lerDataHora(Leitor, "dhRecbto");
    infRec.tMed = lerInteiro(Leitor, "tMed");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace talvora::fiscal
