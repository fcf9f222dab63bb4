// The INI form of the list's documents, beside their XML and TXT forms.
#include "fiscal/common/dfe_exception.h"
#include "fiscal/document/fiscal_util.h"
#include "fiscal/services/nfe_ini.h"
#include "fiscal/services/notas_fiscais.h"
#include "fiscal/services/orva_nfe.h"

namespace talvora::fiscal {

bool NotaFiscal::LerArqIni(const std::string& AIniString) {
  const TConfiguracoesNFe& conf = FOrvaNFe.Configuracoes();
  TPadroesIniNFe padroes;
  padroes.versao = VersaoDFToStr(conf.Geral().VersaoDF);
  padroes.tpAmb = conf.WebServices().Ambiente();
  padroes.tpEmis = conf.Geral().FormaEmissao();
  LerIniNFe(FNFe, CarregarIniDeArquivoOuConteudo(AIniString), padroes);
  GerarXML();
  return true;
}

std::string NotaFiscal::GerarNFeIni() {
  if (!ChaveAcessoValida(FNFe.infNFe.ID)) throw EOrvaNFeException("NFe Inconsistente para gerar INI. Chave Inválida.");
  return EscreverIniNFe(FNFe);
}

bool TNotasFiscais::LoadFromIni(const std::string& AIniString) {
  Add();
  try {
    FItens.back()->LerArqIni(AIniString);
  } catch (...) {
    // A half-read document would be sent, saved or printed with the others.
    FItens.pop_back();
    throw;
  }
  return Count() > 0;
}

std::string TNotasFiscais::GerarIni() { return FItens.empty() ? std::string() : FItens.front()->GerarNFeIni(); }

}  // namespace talvora::fiscal
