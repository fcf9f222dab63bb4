/*
 * Builds the downloadNFe request and turns each retNFe of the answer into plain XML in procNFe.
 * LerXml reads the answer's own fields and passes each group to lerDocumento with one shared size
 * budget. That method tests for the three delivery forms one after another, so a later form found
 * in the same group replaces procNFe and dhEmi.
 */
#include "fiscal/document/download_nfe.h"

#include <exception>

#include "fiscal/document/conteudo_zip.h"
#include "fiscal/document/fiscal_util.h"
#include "fiscal/document/leitor_campos.h"
#include "fiscal/document/pedido_xml.h"
#include "platform/text.h"
#include "platform/text_fill.h"
#include "platform/xml_declaracao.h"

namespace talvora::fiscal {

using namespace leitura;

namespace {

// The date-time of a dhEmi text by its fixed positions; raises when a part is
// not a number or the date does not exist.
TDateTime dataHoraFixa(const std::string& t) {
  // Positions count from 1. In 2024-03-15T10:20:30-03:00, parte(6, 2) is 03 and parte(12, 2) is
  // 10; the offset after the seconds is not read. A position past the end gives an empty text,
  // which is not a number and so raises.
  auto parte = [&](size_t de, size_t n) {
    return static_cast<int>(strToInt(de - 1 < t.size() ? t.substr(de - 1, n) : std::string()));
  };
  return EncodeDateTime(parte(1, 4), parte(6, 2), parte(9, 2), parte(12, 2), parte(15, 2), parte(18, 2));
}

TDateTime dhEmiDe(const std::string& texto) { return dataHoraFixa(TextoEntre(texto, "<dhEmi>", "</dhEmi")); }

}  // namespace

bool TDownloadNFe::GerarXML() {
  Gerador.ArquivoFormatoXML.clear();
  AbrirGrupoNFe(Gerador, "downloadNFe", Versao);
  EscreverAmbiente(Gerador, "JP03", tpAmb);
  EscreverServico(Gerador, "JP04", "DOWNLOAD NFE");
  EscreverCNPJ(Gerador, "JP05", CNPJ);
  for (const TChavesCollectionItem& chave : Chaves) Gerador.wCampo(tcStr, "JP06", "chNFe", 44, 44, 1, chave.chNFe);
  if (Chaves.Count() > 10)
    Gerador.wAlerta("JP06", "chNFe", "Numero do item",
                    "Número de ocorrências maior que o máximo permitido - Máximo 10");
  if (Chaves.Count() == 0)
    Gerador.wAlerta("JP06", "chNFe", "Numero do item", "Número de ocorrências menor que o mínimo permitido - Mínimo 1");
  Gerador.wGrupo("/downloadNFe");
  return Gerador.ListaDeAlertas.empty();
}

std::string TDownloadNFe::ObterNomeArquivo() const { return NomeComDataHora("-ped-down-nfe.xml"); }

bool TRetDownloadNFe::LerXMLFromFile(const std::string& NomeArquivo) {
  Leitor.Arquivo = CarregarTextoDeArquivo(NomeArquivo);
  return LerXml();
}

bool TRetDownloadNFe::LerXml() {
  try {
    XML = Leitor.Arquivo;
    const std::string raiz = Leitor.rExtrai(1, "retDownloadNFe");
    if (raiz.empty()) return false;
    versao = lerAtributo(Leitor, "versao=");
    lerSituacao(Leitor, *this);
    dhResp = lerDataHora(Leitor, "dhResp");
    // One budget for every document of the answer, not one per document.
    size_t restante = kLimiteDescompactado;
    lerGrupos(raiz, "retNFe",
              [&](TLeitor& l, const std::string& grupo) { lerDocumento(l, grupo, retNFe.Add(), restante); });
    return true;
  } catch (const std::exception&) {
    // A malformed document and a missing root look the same to the caller. Fields and items
    // already read are kept, including the item that failed.
    return false;
  }
}

void TRetDownloadNFe::lerDocumento(TLeitor& l, const std::string& grupo, TRetNFeCollectionItem& item,
                                   size_t& restante) {
  // Each unpacked part is charged to the budget, so a document and its separately zipped protocol
  // both count.
  auto descompactar = [&](const std::string& base64) {
    std::string bytes = DescompactarBase64(base64, restante);
    restante -= bytes.size();
    return bytes;
  };
  item.chNFe = lerTexto(l, "chNFe");
  item.cStat = lerInteiro(l, "cStat");
  item.xMotivo = lerTexto(l, "xMotivo");

  if (grupo.find("procNFeZip") != std::string::npos) {
    item.NFeZip = descompactar(TextoEntre(grupo, "<procNFeZip>", "</procNFeZip"));
    item.dhEmi = dhEmiDe(item.NFeZip);
    item.procNFe = replaceAll(item.NFeZip, kDeclaracaoXmlUtf8, "");
  }

  // A bare "<procNFe" would also match procNFeZip and procNFeGrupoZip, so the name must be
  // followed by '>' or a space.
  size_t inicio = grupo.find("<procNFe>");
  if (inicio == std::string::npos) inicio = grupo.find("<procNFe ");
  if (inicio != std::string::npos) {
    item.dhEmi = dhEmiDe(grupo);
    const size_t fimAbertura = grupo.find('>', inicio);
    // An opening tag that never ends gives empty content, and a missing closing tag takes the rest
    // of the group.
    const size_t de = fimAbertura == std::string::npos ? grupo.size() : fimAbertura + 1;
    const size_t ate = grupo.find("</procNFe>", de);
    const std::string conteudo = ate == std::string::npos ? grupo.substr(de) : grupo.substr(de, ate - de);
    item.procNFe = replaceAll(conteudo, kDeclaracaoXmlUtf8, "");
  }

  if (!l.rExtrai(2, "procNFeGrupoZip").empty()) {
    item.NFeZip = descompactar(TextoEntre(grupo, "<NFeZip>", "</NFeZip"));
    item.dhEmi = dhEmiDe(item.NFeZip);
    item.ProtNFeZip = descompactar(TextoEntre(grupo, "<protNFeZip>", "</protNFeZip"));
    // The text runs up to the first quote followed by '>', so it may include later attributes;
    // versao="4.00" Id="..."> is cut to 4.00.
    const std::string versaoNFe = TextoEntre(item.NFeZip, "versao=\"", "\">").substr(0, 4);
    // The document and its protocol arrive apart and are joined under a new nfeProc root. The
    // protocol text is taken from just after "<protNFe", which keeps that tag's attributes, and
    // the tag name is put back around it.
    item.procNFe = "<nfeProc versao=\"" + versaoNFe + "\" xmlns=\"" + kNamespaceNFe + "\">" + item.NFeZip + "<protNFe" +
                   TextoEntre(item.ProtNFeZip, "<protNFe", "</protNFe>") + "</protNFe></nfeProc>";
  }
}

}  // namespace talvora::fiscal
