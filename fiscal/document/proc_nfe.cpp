/*
 * Joins a signed NFe and its protNFe into one nfeProc text. GerarXML works from XML_NFe and
 * XML_prot; when both are empty it first has montarDeArquivos fill them from the files named in
 * the paths, or the protocol from the object's own fields. The key is taken from the document
 * before a protocol is looked for, because the receipt search matches on it. The steps report
 * through the alert list of Gerador, and a single alert left there makes GerarXML stop without
 * output.
 */
#include "fiscal/document/proc_nfe.h"

#include <filesystem>

#include "fiscal/common/chave_acesso.h"
#include "fiscal/common/codigo_uf.h"
#include "fiscal/document/fiscal_util.h"
#include "fiscal/document/leitor.h"
#include "fiscal/document/pedido_xml.h"
#include "platform/text.h"

namespace talvora::fiscal {

namespace {

// The ampersand has to go first: if "<" were replaced before it, the "&" of the resulting "&lt;"
// would be escaped again into "&amp;lt;".
std::string escapar(std::string v) {
  v = replaceAll(v, "&", "&amp;");
  v = replaceAll(v, "<", "&lt;");
  v = replaceAll(v, ">", "&gt;");
  v = replaceAll(v, "\"", "&quot;");
  v = replaceAll(v, "'", "&#39;");
  return v;
}

std::string elemento(const std::string& tag, const std::string& valor) {
  return "<" + tag + ">" + escapar(valor) + "</" + tag + ">";
}

// Without `de` the result is empty; without `ate` it is the rest of the text. Given "<infProt" as
// `de`, the result still starts with that tag's attributes, since the marker ends before them.
std::string entre(const std::string& texto, const std::string& de, const std::string& ate) {
  const size_t p = texto.find(de);
  if (p == std::string::npos) return "";
  const size_t inicio = p + de.size();
  const size_t fim = texto.find(ate, inicio);
  return fim == std::string::npos ? texto.substr(inicio) : texto.substr(inicio, fim - inicio);
}

// The stored text of a file, or empty with `existe` false when there is none.
std::string lerSeExistir(const std::string& caminho, bool& existe) {
  // A blank path counts as no file. A file that exists but is empty sets `existe` to true and
  // still gives empty text, so callers test the flag and not the text.
  existe = !trim(caminho).empty() && std::filesystem::exists(caminho);
  return existe ? CarregarTextoDeArquivo(caminho) : std::string();
}

// The NFe element of a stored document, without any declaration or wrapper.
std::string elementoNFe(const std::string& xml) {
  // The match needs xmlns as the first attribute of NFe, written right after the name.
  const size_t inicio = xml.find("<NFe xmlns");
  if (inicio == std::string::npos) return "";
  const size_t fim = xml.find("</NFe>", inicio);
  // The 6 is the length of "</NFe>", so that the closing tag is kept in the cut.
  return fim == std::string::npos ? "" : xml.substr(inicio, fim + 6 - inicio);
}

// Leaves protNFe and infProt open; both callers close them after the last field.
std::string abreProtocolo(const std::string& versao, const std::string& id) {
  return "<protNFe versao=\"" + escapar(versao) + "\"><infProt Id=\"" + escapar(id) + "\">";
}

}  // namespace

void TProcNFe::Assign(const TProcNFe& Source) {
  PathNFe = Source.PathNFe;
  PathRetConsReciNFe = Source.PathRetConsReciNFe;
  PathRetConsSitNFe = Source.PathRetConsSitNFe;
  // The base assignment copies the whole protocol part, so a field added to TProtocoloNFe follows
  // by itself, while one added to TProcNFe needs its own line here.
  TProtocoloNFe::operator=(Source);
  Versao = Source.Versao;
  XML_NFe = Source.XML_NFe;
  XML_prot = Source.XML_prot;
}

// Returns the protNFe of the receipt answer whose chNFe equals this document's and whose nProt is
// not blank, and stores that number in nProt. chNFe must therefore be set before the call.
std::string TProcNFe::protocoloDoRecibo() {
  bool existe = false;
  TLeitor leitor;
  leitor.Arquivo = lerSeExistir(PathRetConsReciNFe, existe);
  if (!existe) {
    Gerador.wAlerta("XR06", "PROTOCOLO", "PROTOCOLO", "Arquivo não encontrado");
    return "";
  }
  // Only the alerts of groups passed over are withdrawn when the document's
  // protocol turns up, not those about the files.
  const size_t alertasAntes = Gerador.ListaDeAlertas.size();
  // Groups are asked for by position from 1, and the first empty one ends the search. If the match
  // is the third, two alerts have been raised by then and both are dropped.
  for (int i = 1;; ++i) {
    const std::string grupo = leitor.rExtrai(1, "protNFe", "", i);
    if (grupo.empty()) break;
    const std::string numero = trim(leitor.rCampo(tcStr, "nProt").toString());
    if (leitor.rCampo(tcStr, "chNFe").toString() == chNFe && !numero.empty()) {
      nProt = numero;
      Gerador.ListaDeAlertas.resize(alertasAntes);
      return grupo;
    }
    Gerador.wAlerta("XR01", "PROTOCOLO/NFe", "Numero do protocolo", "Nenhum valor informado");
  }
  return "";
}

// Builds a new protNFe from the consultation answer instead of copying the one inside it. The
// number and time come from infCanc for a cancelled document and from infProt otherwise; the other
// values are looked up in the whole answer.
std::string TProcNFe::protocoloDaSituacao() {
  bool existe = false;
  TLeitor leitor;
  leitor.Grupo = lerSeExistir(PathRetConsSitNFe, existe);
  if (!existe) {
    Gerador.wAlerta("XR06", "SITUAÇÃO", "SITUAÇÃO", "Arquivo não encontrado");
    return "";
  }
  const std::string resposta = leitor.Grupo;
  auto primeiro = [&](const char* tag) { return leitor.rCampo(tcStr, tag).toString(); };
  const std::string situacao = primeiro("cStat");
  // The same three codes as CancelamentoAceito; the two lists have to stay in step.
  const bool cancelada = situacao == "101" || situacao == "151" || situacao == "155";
  const std::string parte =
      cancelada ? entre(resposta, "<infCanc", "</infCanc>") : entre(resposta, "<infProt", "</infProt>");
  // An answer that holds no protocol (the document is unknown to the authority)
  // gives none, rather than one made of empty elements.
  if (parte.empty()) return "";

  // These must be read before the reader's group is narrowed to `parte`, because `primeiro`
  // searches whatever group the reader holds at the time of the call.
  const std::string tpAmbResposta = primeiro("tpAmb"), verAplicResposta = primeiro("verAplic"),
                    chave = primeiro("chNFe"), digest = primeiro("digVal"), motivo = primeiro("xMotivo");
  leitor.Grupo = parte;
  const std::string numero = leitor.rCampo(tcStr, "nProt").toString();
  const std::string recebimento = leitor.rCampo(tcStr, "dhRecbto").toString();

  return abreProtocolo(Versao, "ID" + numero) + elemento("tpAmb", tpAmbResposta) +
         elemento("verAplic", verAplicResposta) + elemento("chNFe", chave) + elemento("dhRecbto", recebimento) +
         elemento("nProt", numero) + elemento("digVal", digest) + elemento("cStat", situacao) +
         elemento("xMotivo", motivo) + "</infProt></protNFe>";
}

// Writes the protocol from the fields of this object, with nothing looked up in an answer file.
std::string TProcNFe::protocoloDosCampos() const {
  std::string recebimento = FormatDateTime("yyyy-mm-ddThh:nn:ss", dhRecbto);
  // This is a text comparison, which orders versions of equal width properly: "2.00" falls below
  // "3.10" and gets no offset, "4.00" gets one.
  if (Versao >= "3.10") {
    const std::string uf =
        startsWith(verAplic, "SV") ? "SV" : CodigoUFToUF(LerChaveAcesso(chNFe).uf);
    // The offset read with the time wins over the one worked out from the state, so the time is
    // written back as the authority gave it.
    recebimento += fusoRecbto.valor.empty() ? FusoHorarioUF(uf, dhRecbto) : fusoRecbto.valor;
  }
  // A bare number such as "135" becomes "ID135"; a value that already contains "ID" is used
  // unchanged.
  const std::string id = nProt.find("ID") != std::string::npos ? nProt : "ID" + nProt;
  return abreProtocolo(Versao, id) + elemento("tpAmb", TipoAmbienteToStr(tpAmb)) + elemento("verAplic", verAplic) +
         elemento("chNFe", chNFe) + elemento("dhRecbto", recebimento) + elemento("nProt", nProt) +
         elemento("digVal", digVal) + elemento("cStat", std::to_string(cStat)) + elemento("xMotivo", xMotivo) +
         "</infProt></protNFe>";
}

void TProcNFe::montarDeArquivos() {
  bool existe = false;
  const std::string documento = lerSeExistir(PathNFe, existe);
  if (!existe) Gerador.wAlerta("XR04", "NFE", "NFE", "Arquivo não encontrado");

  // Replaces any key the caller had set, and leaves it empty when the document is missing or has
  // no such Id.
  chNFe = entre(documento, "Id=\"NFe", "\"");
  if (documento.find("Id=\"NFe") == std::string::npos) chNFe.clear();
  if (trim(chNFe).empty()) Gerador.wAlerta("XR01", "ID/NFE", "Numero da chave da NFe", "Nenhum valor informado");

  const bool recibo = !trim(PathRetConsReciNFe).empty(), situacao = !trim(PathRetConsSitNFe).empty();
  std::string protocolo;
  // Naming both answer files is refused rather than giving one precedence; the protocol then stays
  // empty.
  if (recibo && situacao) {
    Gerador.wAlerta("XR06", "RECIBO/SITUAÇÃO", "RECIBO/SITUAÇÃO", "Informe apenas um arquivo de retorno");
  } else if (recibo) {
    protocolo = protocoloDoRecibo();
  } else if (situacao) {
    protocolo = protocoloDaSituacao();
  } else if (!chNFe.empty() || !nProt.empty()) {
    protocolo = protocoloDosCampos();
  } else {
    Gerador.wAlerta("XR06", "RECIBO/SITUAÇÃO", "RECIBO/SITUAÇÃO", "Arquivo não encontrado");
  }
  // Both texts are kept in the object, so a later GerarXML reuses them and reads the files again
  // only after both have been cleared.
  XML_NFe = documento;
  XML_prot = protocolo;
}

bool TProcNFe::GerarXML() {
  Gerador.ListaDeAlertas.clear();
  // Whatever an earlier run left would otherwise pass for this run's result.
  Gerador.ArquivoFormatoXML.clear();
  if (XML_NFe.empty() && XML_prot.empty()) montarDeArquivos();

  const std::string nfe = elementoNFe(XML_NFe);
  // The general alerts are added only when nothing more specific was reported, for instance when a
  // receipt answer held no protNFe at all.
  if (Gerador.ListaDeAlertas.empty()) {
    if (nfe.empty())
      Gerador.wAlerta("XR01", "NFE", "Documento da NFe", "Nenhum valor informado");
    else if (XML_prot.empty())
      Gerador.wAlerta("XR01", "PROTOCOLO/NFe", "Numero do protocolo", "Nenhum valor informado");
  }
  if (!Gerador.ListaDeAlertas.empty()) return false;

  Gerador.wGrupo("?xml version=\"1.0\" encoding=\"UTF-8\"?", "", false);
  Gerador.wGrupo("nfeProc versao=\"" + escapar(Versao) + "\" xmlns=\"" + kNamespaceNFe + "\"");
  // The element goes in as cut from the stored text, not rebuilt from fields, because its
  // signature covers that content.
  Gerador.wTexto(nfe);
  Gerador.wTexto(XML_prot);
  Gerador.wGrupo("/nfeProc");
  return true;
}

}  // namespace talvora::fiscal
