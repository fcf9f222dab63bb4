#include "app/proposta_pdf.h"

#include <string>

#include "platform/paths.h"

namespace talvora::app {

namespace {
constexpr std::size_t kTamanhoChave = 44;
}

std::filesystem::path pastaPdfTalvora() { return talvoraPath("ArquivosXML/PDF"); }

report::PropostaPdf propostaPdfDocumentoFiscal(const report::JobInfo& info) {
  // The job says which document it is the receipt of ("<key>" or
  // "<key>-cancelado"), whatever its title; a job that does not say is known
  // by a title named after the XML ("<key>-nfe.xml", "<key>-cancelado-nfe.xml")
  // or by the key alone (the DANFE's pages).
  const std::string& titulo = info.documento.empty() ? info.title : info.documento;
  std::size_t digitos = 0;
  while (digitos < titulo.size() && titulo[digitos] >= '0' && titulo[digitos] <= '9') ++digitos;
  if (digitos != kTamanhoChave) return {};
  const std::string chave = titulo.substr(0, kTamanhoChave);
  const std::string resto = titulo.substr(kTamanhoChave);
  const bool cancelado = resto == "-cancelado-nfe.xml" || resto == "-cancelado";
  if (!resto.empty() && resto != "-nfe.xml" && !cancelado) return {};
  const bool nfce = chave.compare(20, 2, "65") == 0;
  report::PropostaPdf p;
  p.arquivo = pastaPdfTalvora() / (chave + (cancelado ? "-cancelado" : "") + ".pdf");
  p.nota = std::string("É o PDF ") + (nfce ? "do cupom (DANFCE) da NFC-e" : "do DANFE da NF-e") +
           (cancelado ? " cancelada" : "") + " de chave " + chave + ".";
  return p;
}

void instalarPropostaPdf() { report::SetPropostaPdf(propostaPdfDocumentoFiscal); }

}  // namespace talvora::app
