/*
 * Writes the request that consults, creates or revokes a CSC and reads the authority's answer.
 * GerarXML builds the text in Gerador from the public fields, which the caller sets first, and
 * judges the result by the alerts raised. LerXml takes the answer from Leitor, fills the fields
 * one after the other and turns an exception into false, so fields read before the failure keep
 * their new values.
 */
#include "fiscal/document/adm_csc_nfce.h"

#include <exception>

#include "fiscal/document/fiscal_util.h"
#include "fiscal/document/leitor_campos.h"
#include "fiscal/document/pedido_xml.h"

namespace talvora::fiscal {

using namespace leitura;

bool TAdmCSCNFCe::GerarXML() {
  Gerador.ArquivoFormatoXML.clear();
  AbrirGrupoNFe(Gerador, "admCscNFCe", Versao);
  EscreverAmbiente(Gerador, "AP03", tpAmb);
  Gerador.wCampo(tcStr, "AP04", "indOp", 1, 1, 1, IndOperacaoToStr(indOP), "Indicador de Operação");
  Gerador.wCampo(tcStr, "AP05", "raizCNPJ", 8, 8, 1, raizCNPJ, "Raiz do CNPJ");
  // Only a revocation names an existing CSC; the other two operations go out without this group.
  if (indOP == ioRevogaCSC) {
    Gerador.wGrupo("dadosCsc");
    Gerador.wCampo(tcStr, "AP07", "idCsc", 6, 6, 1, PreencherZeros(idCsc, 6), "Identificador do CSC");
    Gerador.wCampo(tcStr, "AP08", "codigoCsc", 16, 16, 1, codigoCsc, "Código do CSC");
    Gerador.wGrupo("/dadosCsc");
  }
  Gerador.wGrupo("/admCscNFCe");
  return Gerador.ListaDeAlertas.empty();
}

std::string TAdmCSCNFCe::ObterNomeArquivo() const { return NomeComDataHora("-ped-csc.xml"); }

bool TRetAdmCSCNFCe::LerXml() {
  try {
    Leitor.Grupo = Leitor.Arquivo;
    const std::string raiz = Leitor.rExtrai(1, "retAdmCscNFCe");
    if (raiz.empty()) return false;
    bool ok = false;
    versao = lerAtributo(Leitor, "versao=");
    tpAmb = lerAmbiente(Leitor);
    // `ok` is not consulted: an unknown or missing code becomes ioConsultaCSC, the first row of
    // its table.
    indOP = StrToIndOperacao(ok, lerTexto(Leitor, "indOp"));
    cStat = lerInteiro(Leitor, "cStat");
    xMotivo = lerTexto(Leitor, "xMotivo");
    const size_t grupos = lerGrupos(raiz, "dadosCsc", [&](TLeitor& l, const std::string&) {
      TRetdadosCscCollectionItem& item = dadosCsc.Add();
      item.idCsc = lerInteiro(l, "idCsc");
      item.codigoCsc = lerTexto(l, "codigoCsc");
    });
    // After a successful read the collection therefore has a first item.
    if (grupos == 0) dadosCsc.Add();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace talvora::fiscal
