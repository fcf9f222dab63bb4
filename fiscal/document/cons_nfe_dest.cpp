/*
 * Asks for the documents issued to a CNPJ and reads the summaries that come back. GerarXML writes
 * the request from the public fields; LerXml reads the general fields of the answer first and then
 * one item for each ret group. An item has room for a document, a cancellation and a correction
 * letter, and the parts the group lacks keep their defaults. indCont and ultNSU tell the caller
 * whether more documents wait and from which number to go on.
 */
#include "fiscal/document/cons_nfe_dest.h"

#include <exception>

#include "fiscal/document/leitor_campos.h"
#include "fiscal/document/pedido_xml.h"

namespace talvora::fiscal {

using namespace leitura;

namespace {

// Serves documents and cancellations alike, since TresCanc is the same type. It reads from the
// group the reader holds, so the caller extracts resNFe or resCanc first.
void lerResumo(TLeitor& l, fscRetConsNFeDest::TresNFe& r) {
  bool ok = false;
  r.NSU = lerAtributo(l, "NSU=");
  r.chNFe = lerTexto(l, "chNFe");
  r.CNPJCPF = l.rCampoCNPJCPF();
  r.xNome = lerTexto(l, "xNome");
  r.IE = lerTexto(l, "IE");
  r.dEmi = lerData(l, "dEmi");
  r.tpNF = StrToTipoNFe(ok, lerTexto(l, "tpNF"));
  r.vNF = l.rCampo(tcDe2, "vNF").toDouble();
  r.digVal = lerTexto(l, "digVal");
  r.dhRecbto = lerDataHora(l, "dhRecbto");
  // `ok` is not consulted: a missing or unknown code gives the first row of the table,
  // snAutorizado here and smdSemManifestacao for cSitConf.
  r.cSitNFe = StrToSituacaoDFe(ok, lerTexto(l, "cSitNFe"));
  r.cSitConf = StrToSituacaoManifDest(ok, lerTexto(l, "cSitConf"));
}

}  // namespace

bool TConsNFeDest::GerarXML() {
  Gerador.ArquivoFormatoXML.clear();
  AbrirGrupoNFe(Gerador, "consNFeDest", Versao);
  EscreverAmbiente(Gerador, "IP03", tpAmb);
  EscreverServico(Gerador, "IP04", "CONSULTAR NFE DEST");
  EscreverCNPJ(Gerador, "IP05", CNPJ);
  Gerador.wCampo(tcStr, "IP06", "indNFe", 1, 1, 1, IndicadorNFeToStr(indNFe), "Indicador de NF-e consultada");
  Gerador.wCampo(tcStr, "IP07", "indEmi", 1, 1, 1, IndicadorEmissorToStr(indEmi), "Indicador do Emissor da NF-e");
  // The field needs at least one character, so an empty ultNSU goes out as "0".
  Gerador.wCampo(tcStr, "IP08", "ultNSU", 1, 15, 1, ultNSU.empty() ? "0" : ultNSU, "Último NSU recebido pela Empresa");
  Gerador.wGrupo("/consNFeDest");
  return Gerador.ListaDeAlertas.empty();
}

std::string TConsNFeDest::ObterNomeArquivo() const { return NomeComDataHora("-con-nfe-dest.xml"); }

bool TRetConsNFeDest::LerXml() {
  try {
    // Copied before anything is extracted, so XML holds the answer even when the method returns
    // false.
    XML = Leitor.Arquivo;
    const std::string raiz = Leitor.rExtrai(1, "retConsNFeDest");
    if (raiz.empty()) return false;
    bool ok = false;
    versao = lerAtributo(Leitor, "versao=");
    lerSituacao(Leitor, *this);
    dhResp = lerDataHora(Leitor, "dhResp");
    indCont = StrToIndicadorContinuacao(ok, lerTexto(Leitor, "indCont"));
    ultNSU = lerTexto(Leitor, "ultNSU");

    const size_t grupos = lerGrupos(raiz, "ret", [&](TLeitor& l, const std::string&) {
      TRetCollectionItem& item = ret.Add();
      if (!l.rExtrai(2, "resNFe").empty()) lerResumo(l, item.resNFe);
      if (!l.rExtrai(2, "resCanc").empty()) lerResumo(l, item.resCanc);
      if (!l.rExtrai(2, "resCCe").empty()) {
        TresCCe& c = item.resCCe;
        c.NSU = lerAtributo(l, "NSU=");
        c.chNFe = lerTexto(l, "chNFe");
        c.dhEvento = lerDataHora(l, "dhEvento");
        c.tpEvento = StrToTpEvento(ok, lerTexto(l, "tpEvento"));
        // A signed char holds up to 127, enough for a sequence number of two digits.
        c.nSeqEvento = static_cast<signed char>(lerInteiro(l, "nSeqEvento"));
        c.descEvento = lerTexto(l, "descEvento");
        c.xCorrecao = lerTexto(l, "xCorrecao");
        c.tpNF = StrToTipoNFe(ok, lerTexto(l, "tpNF"));
        c.dhRecbto = lerDataHora(l, "dhRecbto");
      }
    });
    if (grupos == 0) ret.Add();
    return true;
  } catch (const std::exception&) {
    // Items added before the exception stay in `ret`.
    return false;
  }
}

}  // namespace talvora::fiscal
