/*
 * Reads the registry answer into the header fields and a list of registrations. LerXML takes the
 * infCons fields first and then walks the infCad groups inside it, with lerDocumentos serving both
 * levels through the same two members.
 */
#include "fiscal/document/ret_cons_cad.h"

#include <exception>

#include "fiscal/document/leitor_campos.h"
#include "platform/text.h"
#include "platform/text_fill.h"

namespace talvora::fiscal {

using namespace leitura;

namespace {

// A blank number stays blank instead of turning into a row of zeros; "1234567890" with width 11
// becomes "01234567890".
std::string completar(const std::string& numero, size_t largura) {
  const std::string n = trim(numero);
  return n.empty() ? n : CompletarAEsquerda(n, largura, '0');
}

}  // namespace

void TRetConsCad::lerDocumentos(TLeitor& l) {
  CNPJ = completar(lerTexto(l, "CNPJ"), 14);
  CPF = completar(lerTexto(l, "CPF"), 11);
}

bool TRetConsCad::LerXML() {
  try {
    Leitor.Grupo = Leitor.Arquivo;
    // Read while the group is still the whole answer, since the attribute stands outside infCons.
    versao = lerAtributo(Leitor, "versao=");
    const std::string infCons = Leitor.rExtrai(1, "infCons");
    if (infCons.empty()) return false;
    lerDocumentos(Leitor);
    verAplic = lerTexto(Leitor, "verAplic");
    cStat = lerInteiro(Leitor, "cStat");
    xMotivo = lerTexto(Leitor, "xMotivo");
    UF = lerTexto(Leitor, "UF");
    IE = lerTexto(Leitor, "IE");
    dhCons = lerDataHora(Leitor, "dhCons");
    cUF = lerInteiro(Leitor, "cUF");

    const size_t cadastros = lerGrupos(infCons, "infCad", [&](TLeitor& l, const std::string&) {
      TInfCadCollectionItem& item = InfCad.Add();
      lerDocumentos(l);
      // lerDocumentos has just overwritten both members from this infCad, so a number missing here
      // comes out empty and is not carried over from the previous item.
      item.CNPJ = CNPJ;
      item.CPF = CPF;
      item.IE = lerTexto(l, "IE");
      item.UF = lerTexto(l, "UF");
      item.cSit = lerInteiro(l, "cSit");
      item.indCredNFe = lerInteiro(l, "indCredNFe");
      item.indCredCTe = lerInteiro(l, "indCredCTe");
      item.xNome = lerTexto(l, "xNome");
      item.xFant = lerTexto(l, "xFant");
      item.xRegApur = lerTexto(l, "xRegApur");
      item.CNAE = lerInteiro(l, "CNAE");
      item.dIniAtiv = lerData(l, "dIniAtiv");
      item.dUltSit = lerData(l, "dUltSit");
      item.dBaixa = lerData(l, "dBaixa");
      item.IEUnica = lerTexto(l, "IEUnica");
      item.IEAtual = lerTexto(l, "IEAtual");
      item.xLgr = lerTexto(l, "xLgr");
      item.nro = lerTexto(l, "nro");
      item.xCpl = lerTexto(l, "xCpl");
      item.xBairro = lerTexto(l, "xBairro");
      item.cMun = lerInteiro(l, "cMun");
      item.xMun = lerTexto(l, "xMun");
      item.CEP = lerInteiro(l, "CEP");
    });
    // After a successful read the list therefore has at least one item, and its size alone does
    // not tell whether a registration was found.
    if (cadastros == 0) InfCad.Add();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace talvora::fiscal
