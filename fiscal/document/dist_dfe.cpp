/*
 * Builds the distDFeInt request and turns its answer into one docZip item per compressed document.
 * LerXml reads the answer's own fields from Leitor, then lerDocumento unpacks each docZip group
 * and reads its content with a separate TLeitor. The root element found there, not the schema
 * attribute, picks the reader that fills the item. The documents draw on one shared size budget,
 * so they are unpacked in turn, each limited by what the earlier ones used.
 */
#include "fiscal/document/dist_dfe.h"

#include <exception>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/document/conteudo_zip.h"
#include "fiscal/document/fiscal_util.h"
#include "fiscal/document/leitor_campos.h"
#include "fiscal/document/pedido_xml.h"
#include "fiscal/document/ret_env_evento.h"
#include "platform/text.h"
#include "platform/text_fill.h"
#include "platform/xml_declaracao.h"

namespace talvora::fiscal {

using namespace leitura;

namespace {

// A sequence number as fifteen digits; a text that is not a number asks from 0.
std::string nsu15(const std::string& texto) {
  const std::string t = trim(texto);
  // Eighteen digits always fit a long long, so std::stoll cannot overflow here; a longer text
  // counts as not a number. " 123 " becomes 000000000000123, while "-5" and "12a" ask from 0.
  const bool numero = !t.empty() && t.size() <= 18 && ApenasDigitos(t) == t;
  return PreencherZeros(numero ? std::stoll(t) : 0, 15);
}

void lerResumoNFe(TLeitor& l, fscRetDistDFeInt::TresNFe& r) {
  // The converters need this flag but it is not looked at, so an unknown tpNF or cSitNFe is stored
  // as whatever value the converter answers.
  bool ok = false;
  r.chNFe = lerTexto(l, "chNFe");
  r.CNPJCPF = l.rCampoCNPJCPF();
  r.xNome = lerTexto(l, "xNome");
  r.IE = lerTexto(l, "IE");
  r.dhEmi = lerDataHora(l, "dhEmi");
  r.tpNF = StrToTipoNFe(ok, lerTexto(l, "tpNF"));
  r.vNF = lerValor(l, "vNF");
  r.digVal = lerTexto(l, "digVal");
  r.dhRecbto = lerDataHora(l, "dhRecbto");
  r.nProt = lerTexto(l, "nProt");
  r.cSitNFe = StrToSituacaoDFe(ok, lerTexto(l, "cSitNFe"));
}

void lerResumoEvento(TLeitor& l, TresEvento& r) {
  r.cOrgao = lerInteiro(l, "cOrgao");
  r.CNPJCPF = l.rCampoCNPJCPF();
  r.chNFe = lerTexto(l, "chNFe");
  r.dhEvento = lerDataHora(l, "dhEvento");
  r.tpEvento = lerTipoEvento(l);
  // The field is eight bits wide and holds sequence numbers up to 127.
  r.nSeqEvento = static_cast<int8_t>(lerInteiro(l, "nSeqEvento"));
  r.xEvento = lerTexto(l, "xEvento");
  r.dhRecbto = lerDataHora(l, "dhRecbto");
  r.nProt = lerTexto(l, "nProt");
}

// Fills the same TresNFe that a summary would, collecting its fields group by group from the
// processed document. A group that is absent leaves its fields at their previous values.
void lerDocumentoCompleto(TLeitor& l, fscRetDistDFeInt::TresNFe& r) {
  bool ok = false;
  if (!l.rExtrai(1, "infNFe").empty()) {
    // The marker is seven characters long, so the 44 characters of the access key start at marca +
    // 7.
    const size_t marca = l.Grupo.find("Id=\"NFe");
    if (marca != std::string::npos) r.chNFe = l.Grupo.substr(marca + 7, 44);
  }
  if (!l.rExtrai(1, "emit").empty()) {
    r.CNPJCPF = l.rCampoCNPJCPF();
    r.xNome = lerTexto(l, "xNome");
    r.IE = lerTexto(l, "IE");
  }
  if (!l.rExtrai(1, "ide").empty()) {
    r.dhEmi = lerDataHora(l, "dhEmi");
    // A document without dhEmi may carry dEmi, a date with no time of day.
    if (r.dhEmi == 0) r.dhEmi = lerData(l, "dEmi");
    r.tpNF = StrToTipoNFe(ok, lerTexto(l, "tpNF"));
  }
  if (!l.rExtrai(1, "total").empty()) r.vNF = lerValor(l, "vNF");
  if (!l.rExtrai(1, "infProt").empty()) {
    r.digVal = lerTexto(l, "digVal");
    r.dhRecbto = lerDataHora(l, "dhRecbto");
    r.nProt = lerTexto(l, "nProt");
    // Any other status leaves cSitNFe as it was, which in a new item is snAutorizado.
    switch (lerInteiro(l, "cStat")) {
      case 100: r.cSitNFe = snAutorizado; break;
      case 101: r.cSitNFe = snCancelado; break;
      case 110: r.cSitNFe = snDenegado; break;
      default: break;
    }
  }
}

void lerEventoCompleto(TLeitor& l, TprocEvento& p) {
  p.Id = lerAtributo(l, "Id=");
  p.cOrgao = lerInteiro(l, "cOrgao");
  p.tpAmb = lerAmbiente(l);
  p.CNPJ = lerTexto(l, "CNPJ");
  p.chNFe = lerTexto(l, "chNFe");
  p.dhEvento = lerDataHora(l, "dhEvento");
  p.tpEvento = lerTipoEvento(l);
  p.nSeqEvento = lerInteiro(l, "nSeqEvento");
  p.verEvento = lerTexto(l, "verEvento");
  // Level 2 searches inside the procEventoNFe element the caller extracted at level 1. The event's
  // own fields come first because an extraction changes the group being read.
  if (!l.rExtrai(2, "detEvento").empty()) {
    TprocEvento_DetEvento& d = p.detEvento;
    d.versao = lerAtributo(l, "versao=");
    d.nProt = lerTexto(l, "nProt");
    d.xJust = lerTexto(l, "xJust");
    d.xCorrecao = lerTexto(l, "xCorrecao");
    d.descEvento = lerTexto(l, "descEvento");
    // CTe and emit lie inside detEvento, hence level 3. Both detEvento and CTe have an nProt, so
    // detEvento's is read before the reader moves on.
    if (!l.rExtrai(3, "CTe").empty()) {
      bool ok = false;
      d.CTe.chCTe = lerTexto(l, "chCTe");
      d.CTe.modal = StrToModal(ok, lerTexto(l, "modal"));
      d.CTe.dhEmi = lerDataHora(l, "dhEmi");
      d.CTe.nProt = lerTexto(l, "nProt");
      d.CTe.dhRecbto = lerDataHora(l, "dhRecbto");
    }
    if (!l.rExtrai(3, "emit").empty()) {
      d.emit.CNPJ = lerTexto(l, "CNPJ");
      d.emit.IE = lerTexto(l, "IE");
      d.emit.xNome = lerTexto(l, "xNome");
    }
  }
  if (!l.rExtrai(2, "retEvento").empty()) LerResultadoEvento(l, p.RetinfEvento, false);
}

}  // namespace

// Exactly one query group is written: NSU wins over chNFe, and ultNSU is used when both are empty.
bool TDistDFeInt::GerarXML() {
  Gerador.ArquivoFormatoXML.clear();
  Gerador.wGrupo("nfeDadosMsg");
  AbrirGrupoNFe(Gerador, "distDFeInt", Versao);
  EscreverAmbiente(Gerador, "A03", tpAmb);
  Gerador.wCampo(tcInt, "A04", "cUFAutor", 2, 2, 0, cUFAutor, "Sigla da UF");
  Gerador.wCampoCNPJCPF("A05", "A06", CNPJCPF, true, true);
  if (!NSU.empty()) {
    Gerador.wGrupo("consNSU");
    Gerador.wCampo(tcStr, "A10", "NSU", 1, 15, 1, nsu15(NSU), "NSU específico");
    Gerador.wGrupo("/consNSU");
  } else if (!chNFe.empty()) {
    Gerador.wGrupo("consChNFe");
    Gerador.wCampo(tcStr, "A12", "chNFe", 44, 44, 1, chNFe, "Chave do DFe");
    // The alert makes the result false, but the key stays in the XML.
    if (!ChaveAcessoValida(chNFe)) Gerador.wAlerta("A12", "chNFe", "", "Chave de NFe inválida");
    Gerador.wGrupo("/consChNFe");
  } else {
    Gerador.wGrupo("distNSU");
    Gerador.wCampo(tcStr, "A08", "ultNSU", 1, 15, 1, nsu15(ultNSU), "Último NSU recebido pela Empresa");
    Gerador.wGrupo("/distNSU");
  }
  Gerador.wGrupo("/distDFeInt");
  Gerador.wGrupo("/nfeDadosMsg");
  return Gerador.ListaDeAlertas.empty();
}

std::string TDistDFeInt::ObterNomeArquivo() const { return NomeComDataHora("-con-dist-dfe.xml"); }

bool TRetDistDFeInt::LerXMLFromFile(const std::string& NomeArquivo) {
  // Loading happens outside LerXml's try, so a file error reaches the caller with its own
  // exception type.
  Leitor.Arquivo = CarregarTextoDeArquivo(NomeArquivo);
  return LerXml();
}

bool TRetDistDFeInt::LerXml() {
  XML = Leitor.Arquivo;
  try {
    const std::string raiz = Leitor.rExtrai(1, "retDistDFeInt");
    if (raiz.empty()) return false;
    versao = lerAtributo(Leitor, "versao=");
    lerSituacao(Leitor, *this);
    dhResp = lerDataHora(Leitor, "dhResp");
    ultNSU = lerTexto(Leitor, "ultNSU");
    maxNSU = lerTexto(Leitor, "maxNSU");
    // One budget for every document of the answer, not one per document.
    size_t restante = kLimiteDescompactado;
    // Add() runs before lerDocumento, so a document that fails midway leaves its partly filled
    // item in docZip.
    lerGrupos(raiz, "docZip",
              [&](TLeitor& l, const std::string& grupo) { lerDocumento(l, grupo, docZip.Add(), restante); });
    return true;
  } catch (const std::exception& e) {
    throw EOrvaDFeException(e.what());
  }
}

void TRetDistDFeInt::lerDocumento(TLeitor& l, const std::string& grupo, TdocZipCollectionItem& item, size_t& restante) {
  item.NSU = lerAtributo(l, "NSU=");
  item.schema = StrToSchemaNFe(lerAtributo(l, "schema="));

  const size_t inicio = grupo.find('>');
  const size_t fim = grupo.find("</docZip", inicio);
  // Without an opening '>' or a closing tag the content is empty; otherwise it is the text between
  // the two, so <docZip NSU="5">ABCD</docZip> gives ABCD.
  const std::string conteudo =
      inicio == std::string::npos || fim == std::string::npos ? "" : grupo.substr(inicio + 1, fim - inicio - 1);
  item.InfZip = DescompactarBase64(conteudo, restante);
  // With 100 bytes left, a document of 30 leaves 70 for the next. The value is unsigned, so the
  // subtraction relies on the unpacking refusing anything larger than restante.
  restante -= item.InfZip.size();

  // A reader of its own keeps the outer reader's text and group intact while lerGrupos is still
  // walking the answer.
  TLeitor doc;
  doc.Arquivo = item.InfZip;
  auto achar = [&](const char* tipo) {
    const std::string elemento = doc.rExtrai(1, tipo);
    if (elemento.empty()) return false;
    item.XML =
        elemento.find(kDeclaracaoXmlUtf8) == std::string::npos ? std::string(kDeclaracaoXmlUtf8) + elemento : elemento;
    return true;
  };
  // Each achar leaves doc on the element it found, so the matching reader must run straight after
  // it. When no root matches, XML stays empty and InfZip still holds the unpacked bytes.
  if (achar("resNFe")) lerResumoNFe(doc, item.resNFe);
  if (achar("resEvento")) lerResumoEvento(doc, item.resEvento);
  if (achar("nfeProc")) lerDocumentoCompleto(doc, item.resNFe);
  if (achar("procEventoNFe")) lerEventoCompleto(doc, item.procEvento);
}

}  // namespace talvora::fiscal
