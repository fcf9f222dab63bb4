// Documents in the TXT form: one document's records, saved beside its XML name,
// or every document of the list in one file behind "NOTA FISCAL|" and their count.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "fiscal/services/notas_fiscais.h"
#include "fiscal/services/orva_nfe.h"
#include "platform/codepage.h"
#include "platform/paths.h"

namespace talvora::fiscal {

namespace {

// TXT files hold Windows-1252 and, unlike the XML files, no declaration; a
// failure goes through the component's error path.
bool gravarArquivoTXT(TOrvaNFe& orva, const std::string& arquivo, const std::string& texto) {
  try {
    gravarArquivoDoUsuario(arquivo, utf8ToCodePage(texto, CodePage::Cp1252));
    return true;
  } catch (const std::exception& e) {
    orva.GerarException("Erro ao salvar.", &e);
    return false;
  }
}

// The non-empty lines of a text that breaks at CR LF.
void juntarLinhasTXT(const std::string& texto, std::vector<std::string>& linhas) {
  size_t inicio = 0;
  while (inicio <= texto.size()) {
    size_t fim = texto.find("\r\n", inicio);
    if (fim == std::string::npos) fim = texto.size();
    if (fim > inicio) linhas.push_back(texto.substr(inicio, fim - inicio));
    inicio = fim + 2;
  }
}

}  // namespace

std::string NotaFiscal::GerarTXT() {
  gerar(true);
  return FNFeW.Gerador.ArquivoFormatoTXT;
}

bool NotaFiscal::GravarTXT(const std::string& NomeArquivo, const std::string& PathArquivo) {
  NomeArq = CalcularNomeArquivoCompleto(NomeArquivo, PathArquivo);
  const std::string texto = GerarTXT();
  // Generating may have moved NomeArq to the name of a new key.
  return gravarArquivoTXT(FOrvaNFe, std::filesystem::path(NomeArq).replace_extension(".txt").string(), texto);
}

bool TNotasFiscais::GravarTXT(const std::string& APathNomeArquivo) {
  if (FItens.empty()) return false;
  std::vector<std::string> linhas{"NOTA FISCAL|" + std::to_string(Count())};
  for (const auto& nota : FItens) juntarLinhasTXT(nota->GerarTXT(), linhas);
  // A layout version with no TXT template gives no records: a file of the
  // header alone would pass for a saved list.
  if (linhas.size() == 1) {
    FOrvaNFe->GerarException("Nenhuma NF-e da lista tem o formato TXT na sua versão de leiaute: nada foi salvo.");
    return false;
  }
  const std::string arquivo = APathNomeArquivo.empty()
                                  ? PastaComBarraFinal(FOrvaNFe->Configuracoes().Arquivos().PathSalvar()) + "NFe.TXT"
                                  : APathNomeArquivo;
  // Saved as a list of lines: each one followed by a line break.
  std::string texto;
  for (const std::string& linha : linhas) texto += linha + "\r\n";
  return gravarArquivoTXT(*FOrvaNFe, arquivo, texto);
}

}  // namespace talvora::fiscal
