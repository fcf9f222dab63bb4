/*
 * Reads the service-status answer into plain fields, all taken from the retConsStatServ group.
 */
#include "fiscal/document/ret_cons_stat_serv.h"

#include <exception>

#include "fiscal/document/leitor_campos.h"

namespace talvora::fiscal {

using namespace leitura;

bool TRetConsStatServ::LerXml() {
  try {
    Leitor.Grupo = Leitor.Arquivo;
    // This test comes before the first assignment, so a foreign text leaves the values of the
    // previous read in place.
    if (Leitor.rExtrai(1, "retConsStatServ").empty()) return false;
    versao = lerAtributo(Leitor, "versao=");
    lerSituacao(Leitor, *this);
    dhRecbto = lerDataHora(Leitor, "dhRecbto");
    tMed = lerInteiro(Leitor, "tMed");
    dhRetorno = lerDataHora(Leitor, "dhRetorno");
    xObs = lerTexto(Leitor, "xObs");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace talvora::fiscal
