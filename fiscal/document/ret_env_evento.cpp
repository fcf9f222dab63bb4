/*
 * Reads event texts of several shapes with one method. LerXml looks for an evento, which lerEvento
 * stores with its signature, and then for an answer group, whose infEvento results lerResultado
 * appends to retEvento. A processed event holding both fills both parts.
 */
#include "fiscal/document/ret_env_evento.h"

#include <exception>

#include "fiscal/document/leitor_campos.h"
#include "platform/number_format.h"

namespace talvora::fiscal {

using namespace leitura;

bool TRetEventoNFe::LerXml() {
  bool resultado = false;
  try {
    if (!Leitor.rExtrai(1, "evento").empty()) {
      lerEvento();
      // A text with only an evento already counts as read; the missing answer group below then
      // returns this value.
      resultado = true;
    }
    std::string grupo = Leitor.rExtrai(1, "retEnvEvento");
    if (grupo.empty()) grupo = Leitor.rExtrai(1, "retEvento");
    if (grupo.empty()) return resultado;

    versao = lerAtributo(Leitor, "versao=");
    idLote = lerInteiro(Leitor, "idLote");
    cOrgao = lerInteiro(Leitor, "cOrgao");
    lerSituacao(Leitor, *this);
    // Searching `grupo` and not the whole text keeps the infEvento of the evento itself from being
    // taken for a result.
    lerGrupos(grupo, "infEvento", [this](TLeitor& l, const std::string& infEvento) { lerResultado(l, infEvento); });
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TRetEventoNFe::lerEvento() {
  TLeitor& l = Leitor;
  if (!l.rExtrai(2, "infEvento").empty()) {
    TInfEvento& ev = InfEvento;
    ev.id = lerAtributo(l, "Id=");
    ev.SetcOrgao(lerInteiro(l, "cOrgao"));
    ev.tpAmb = lerAmbiente(l);
    ev.CNPJ = lerTexto(l, "CNPJ");
    ev.chNFe = lerTexto(l, "chNFe");
    ev.dhEvento = lerDataHora(l, "dhEvento");
    ev.tpEvento = lerTipoEvento(l);
    ev.nSeqEvento = lerInteiro(l, "nSeqEvento");
    ev.versaoEvento = FloatToStr(l.rCampo(tcDe2, "verEvento").toDouble());
    // Going down to detEvento moves the reader's group, so the fields of infEvento itself have to
    // be read above.
    if (!l.rExtrai(3, "detEvento").empty()) {
      TDetEvento& det = ev.detEvento;
      det.xCorrecao = lerTexto(l, "xCorrecao");
      det.SetxCondUso(lerTexto(l, "xCondUso"));
      det.nProt = lerTexto(l, "nProt");
      det.xJust = lerTexto(l, "xJust");
      det.cOrgaoAutor = lerInteiro(l, "cOrgaoAutor");
      bool ok = false;
      det.tpAutor = StrToTipoAutor(ok, lerTexto(l, "tpAutor"));
      det.verAplic = lerTexto(l, "verAplic");
      det.dhEmi = lerDataHora(l, "dhEmi");
      det.tpNF = StrToTipoNFe(ok, lerTexto(l, "tpNF"));
      det.IE = lerTexto(l, "IE");
      if (!l.rExtrai(4, "dest").empty()) {
        det.dest.UF = lerTexto(l, "UF");
        det.dest.CNPJCPF = l.rCampoCNPJCPF();
        det.dest.idEstrangeiro = lerTexto(l, "idEstrangeiro");
        det.dest.IE = lerTexto(l, "IE");
        // The totals are looked up inside dest, and without that group they keep their values.
        det.vNF = lerValor(l, "vNF");
        det.vICMS = lerValor(l, "vICMS");
        det.vST = lerValor(l, "vST");
      }
    }
  }
  // Signature stands beside infEvento, so the search returns to level 2, inside evento.
  if (!l.rExtrai(2, "Signature").empty()) lerAssinatura(l, signature);
}

void LerResultadoEvento(TLeitor& l, TResultadoEvento& r, bool completo) {
  r.Id = lerAtributo(l, "Id=");
  r.tpAmb = lerAmbiente(l);
  r.verAplic = lerTexto(l, "verAplic");
  r.cOrgao = lerInteiro(l, "cOrgao");
  r.cStat = lerInteiro(l, "cStat");
  r.xMotivo = lerTexto(l, "xMotivo");
  r.chNFe = lerTexto(l, "chNFe");
  r.tpEvento = lerTipoEvento(l);
  r.xEvento = lerTexto(l, "xEvento");
  r.nSeqEvento = lerInteiro(l, "nSeqEvento");
  r.CNPJDest = lerTexto(l, "CNPJDest");
  if (completo) {
    // CNPJDest may thus hold a CPF. When `completo` is false, the e-mail and author's organ are
    // left untouched.
    if (r.CNPJDest.empty()) r.CNPJDest = lerTexto(l, "CPFDest");
    r.emailDest = lerTexto(l, "emailDest");
    r.cOrgaoAutor = lerInteiro(l, "cOrgaoAutor");
  }
  r.dhRegEvento = lerDataHora(l, "dhRegEvento");
  r.nProt = lerTexto(l, "nProt");
}

void TRetEventoNFe::lerResultado(TLeitor& l, const std::string& grupo) {
  // The item is added before it is read, so malformed content leaves a partly filled one in the
  // list.
  TRetInfEvento& r = retEvento.Add().RetInfEvento;
  r.XML = grupo;
  LerResultadoEvento(l, r, true);
  // The pending keys are repeated elements, so each becomes a group of its own and one entry in
  // the list.
  lerGrupos(grupo, "chNFePend",
            [&r](TLeitor& p, const std::string&) { r.chNFePend.Add().ChavePend = lerTexto(p, "chNFePend"); });
}

}  // namespace talvora::fiscal
