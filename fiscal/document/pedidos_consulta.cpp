/*
 * Builds four query requests, each in its object's own generator. Every GerarXML empties the
 * previous text, opens the root with namespace and version, writes the fields in schema order and
 * closes the root. The result is true when the generator's alert list is empty, so false still
 * leaves a complete text behind. Callers fill the public fields, Versao included, before the call.
 */
#include "fiscal/document/pedidos_consulta.h"

#include "fiscal/document/pedido_xml.h"
#include "platform/text_fill.h"

namespace talvora::fiscal {

bool TConsStatServ::GerarXML() {
  Gerador.ArquivoFormatoXML.clear();
  AbrirGrupoNFe(Gerador, "consStatServ", Versao);
  EscreverAmbiente(Gerador, "FP03", tpAmb);
  Gerador.wCampo(tcInt, "FP04", "cUF", 2, 2, 1, cUF, "Código do UF (Unidade da Federação)");
  EscreverServico(Gerador, "FP05", "STATUS");
  Gerador.wGrupo("/consStatServ");
  return Gerador.ListaDeAlertas.empty();
}

std::string TConsStatServ::ObterNomeArquivo() const { return NomeComDataHora("-ped-sta.xml"); }

bool TConsSitNFe::GerarXML() {
  Gerador.ArquivoFormatoXML.clear();
  AbrirGrupoNFe(Gerador, "consSitNFe", Versao);
  EscreverAmbiente(Gerador, "EP03", tpAmb);
  EscreverServico(Gerador, "EP04", "CONSULTAR");
  Gerador.wCampo(tcEsp, "EP05", "chNFe", 44, 44, 1, chNFe, "Chave da NFe");
  Gerador.wGrupo("/consSitNFe");
  return Gerador.ListaDeAlertas.empty();
}

// Digits only, so punctuation in the key does not reach the file name.
std::string TConsSitNFe::ObterNomeArquivo() const { return ApenasDigitos(chNFe) + "-ped-sit.xml"; }

bool TConsReciNFe::GerarXML() {
  Gerador.ArquivoFormatoXML.clear();
  AbrirGrupoNFe(Gerador, "consReciNFe", Versao);
  EscreverAmbiente(Gerador, "BP03", tpAmb);
  Gerador.wCampo(tcEsp, "BP04", "nRec", 15, 15, 1, nRec, "Numero do recibo");
  Gerador.wGrupo("/consReciNFe");
  return Gerador.ListaDeAlertas.empty();
}

std::string TConsReciNFe::ObterNomeArquivo() const { return ApenasDigitos(nRec) + "-ped-rec.xml"; }

bool TConsCad::GerarXML() {
  Gerador.ArquivoFormatoXML.clear();
  AbrirGrupoNFe(Gerador, "ConsCad", Versao);
  Gerador.wGrupo("infCons");
  EscreverServico(Gerador, "GP04", "CONS-CAD");
  Gerador.wCampo(tcStr, "GP05", "UF", 2, 2, 1, UF, "Sigla da UF");
  // Exactly one identifier is written: with IE and CNPJ both filled, IE wins. If all three are
  // empty, the query carries just the state.
  if (!IE.empty())
    Gerador.wCampo(tcStr, "GP06", "IE", 2, 14, 1, IE, "Inscrição Estadual");
  else if (!CNPJ.empty())
    Gerador.wCampoCNPJCPF("GP07", "GP07", CNPJ, true, true);
  else if (!CPF.empty())
    Gerador.wCampoCNPJCPF("GP08", "GP08", CPF, true, true);
  Gerador.wGrupo("/infCons");
  Gerador.wGrupo("/ConsCad");
  return Gerador.ListaDeAlertas.empty();
}

}  // namespace talvora::fiscal
