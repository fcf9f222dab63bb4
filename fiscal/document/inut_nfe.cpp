/*
 * Writes the request that voids a range of document numbers, and reads back a stored request, its
 * answer, or one text holding both. Writing derives the Id from the request's fields first, then
 * emits the groups in layout order while problems pile up as alerts. Loading runs the same text
 * through two readers: the request's own, then a separate answer object whose result becomes the
 * return value. Both readers extract a group before reading its fields, so that order must be
 * kept.
 */
#include "fiscal/document/inut_nfe.h"

#include <exception>

#include "fiscal/document/fiscal_util.h"
#include "fiscal/document/leitor_campos.h"
#include "fiscal/document/pedido_xml.h"
#include "platform/text_fill.h"

namespace talvora::fiscal {

using namespace leitura;

namespace {

// Zero-filled to the width; a longer number keeps its leftmost digits.
std::string comZeros(long long numero, size_t largura) {
  const std::string s = std::to_string(numero);
  return s.size() >= largura ? s.substr(0, largura) : std::string(largura - s.size(), '0') + s;
}

bool codigoUFAceito(int cUF) {
  static const int kCodigos[] = {11, 12, 13, 14, 15, 16, 17, 21, 22, 23, 24, 25, 26, 27, 28,
                                 29, 31, 32, 33, 35, 41, 42, 43, 50, 51, 52, 53, 90, 91};
  for (int c : kCodigos)
    if (c == cUF) return true;
  return false;
}

}  // namespace

bool TinutNFe::GerarXML() {
  // The year gives the same two digits in either form: 2024 stays "2024" and 24 becomes "0024",
  // and both end in "24". A 14-digit CNPJ makes 2+2+2+14+2+3+9+9 = 43 characters; fewer digits
  // raise the alert below.
  ID = "ID" + comZeros(cUF, 2) + comZeros(ano, 4).substr(2) + ApenasDigitos(CNPJ) + comZeros(modelo, 2) +
       comZeros(serie, 3) + comZeros(nNFIni, 9) + comZeros(nNFFin, 9);
  Gerador.ArquivoFormatoXML.clear();
  AbrirGrupoNFe(Gerador, "inutNFe", Versao);
  Gerador.wGrupo("infInut Id=\"" + ID + "\"");
  if (ID.size() < 43) Gerador.wAlerta("DP04", "ID", "", "ID de inutilização inválido");

  EscreverAmbiente(Gerador, "DP05", tpAmb);
  EscreverServico(Gerador, "DP06", "INUTILIZAR");
  Gerador.wCampo(tcInt, "DP07", "cUF", 2, 2, 1, cUF, "Código do UF (Unidade da Federação)");
  // The code is written all the same; the alert only turns the result to false.
  if (!codigoUFAceito(cUF)) Gerador.wAlerta("DP07", "cUF", "Código do UF (Unidade da Federação)", "Conteúdo inválido");
  if (ano > 2000) ano -= 2000;
  Gerador.wCampo(tcInt, "DP08", "ano", 2, 2, 1, ano, "Ano");
  EscreverCNPJ(Gerador, "DP09", CNPJ);
  Gerador.wCampo(tcInt, "DP10", "mod", 2, 2, 1, modelo, "Modelo");
  Gerador.wCampo(tcInt, "DP11", "serie", 1, 3, 1, serie, "Série do Documento Fiscal");
  Gerador.wCampo(tcInt, "DP12", "nNFIni", 1, 9, 1, nNFIni, "Numero inicial");
  Gerador.wCampo(tcInt, "DP13", "nNFFin", 1, 9, 1, nNFFin, "Numero final");
  if (nNFFin < nNFIni)
    Gerador.wAlerta("DP13", "nNFFin", "Numero final", "O numero final não pode ser menor que o inicial");
  Gerador.wCampo(tcStr, "CP14", "xJust", 15, 255, 1, xJust, "Justificativa");
  Gerador.wGrupo("/infInut");

  EscreverAssinatura(Gerador, signature);
  Gerador.wGrupo("/inutNFe");
  return Gerador.ListaDeAlertas.empty();
}

bool TinutNFe::LerXML(const std::string& CaminhoArquivo) {
  return LerXMLFromString(CarregarTextoDeArquivo(CaminhoArquivo));
}

bool TinutNFe::LerXMLFromString(const std::string& AXML) {
  try {
    Leitor.Arquivo = AXML;
    // The layout carries the version on the root, not on infInut.
    if (!Leitor.rExtrai(1, "inutNFe").empty()) Versao = lerAtributo(Leitor, "versao=");
    if (!Leitor.rExtrai(1, "infInut").empty()) {
      ID = lerAtributo(Leitor, "Id=");
      tpAmb = lerAmbiente(Leitor);
      cUF = lerInteiro(Leitor, "cUF");
      ano = lerInteiro(Leitor, "ano");
      CNPJ = lerTexto(Leitor, "CNPJ");
      modelo = lerInteiro(Leitor, "mod");
      serie = lerInteiro(Leitor, "serie");
      nNFIni = lerInteiro(Leitor, "nNFIni");
      nNFFin = lerInteiro(Leitor, "nNFFin");
      xJust = lerTexto(Leitor, "xJust");
    }
    if (!Leitor.rExtrai(1, "Signature").empty()) lerAssinatura(Leitor, signature);
  } catch (const std::exception&) {
    // Request fields read before the exception keep their new values, while RetInutNFe is left as
    // it was.
    return false;
  }
  // A stored request without an answer still gives true, because infInut alone satisfies this
  // reader.
  TRetInutNFe resposta;
  resposta.Leitor.Arquivo = AXML;
  const bool lido = resposta.LerXml();
  // A text with no request Id takes the Id and environment from the answer side.
  if (ID.empty()) {
    ID = resposta.Id;
    tpAmb = resposta.tpAmb;
  }
  RetInutNFe = resposta;
  return lido;
}

// Needs ID to be set by GerarXML or a load; before that the name is only the suffix.
std::string TinutNFe::ObterNomeArquivo() const { return ApenasDigitos(ID) + "-ped-inu.xml"; }

bool TRetInutNFe::LerXml() {
  try {
    if (!Leitor.rExtrai(1, "inutNFe").empty()) Id = lerAtributo(Leitor, "Id=");
    if (Leitor.rExtrai(1, "retInutNFe").empty() && Leitor.rExtrai(1, "infInut").empty()) return false;
    versao = lerAtributo(Leitor, "versao=");
    lerSituacao(Leitor, *this);
    ano = lerInteiro(Leitor, "ano");
    CNPJ = lerTexto(Leitor, "CNPJ");
    Modelo = lerInteiro(Leitor, "mod");
    Serie = lerInteiro(Leitor, "serie");
    nNFIni = lerInteiro(Leitor, "nNFIni");
    nNFFin = lerInteiro(Leitor, "nNFFin");
    dhRecbto = lerDataHora(Leitor, "dhRecbto");
    nProt = lerTexto(Leitor, "nProt");
    // Extracted after the answer's own fields are read, since it changes the group being read.
    if (!Leitor.rExtrai(1, "infInut").empty()) xJust = lerTexto(Leitor, "xJust");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace talvora::fiscal
