/*
 * Writes the pieces that request documents share into the generator the caller passes in, and
 * builds the strings for event times, event ids and file names. Taxpayer numbers are reduced to
 * digits, written, and then checked, with a failure recorded as an alert on the same generator.
 * Nothing is kept between calls, so the order of the caller's calls is the order of the elements.
 */
#include "fiscal/document/pedido_xml.h"

#include <cstdio>

#include "fiscal/common/codigo_uf.h"
#include "fiscal/document/fiscal_util.h"
#include "platform/text_fill.h"

namespace talvora::fiscal {

void EscreverAmbiente(TGerador& gerador, const std::string& id, TfscTipoAmbiente tpAmb) {
  gerador.wCampo(tcStr, id, "tpAmb", 1, 1, 1, TipoAmbienteToStr(tpAmb), "Identificação do Ambiente");
}

void EscreverServico(TGerador& gerador, const std::string& id, const std::string& xServ) {
  // The name's own length serves as minimum and maximum: "STATUS" gives 6 and 6.
  const int n = static_cast<int>(xServ.size());
  gerador.wCampo(tcStr, id, "xServ", n, n, 1, xServ, "Descrição do serviço");
}

void EscreverCNPJ(TGerador& gerador, const std::string& id, const std::string& cnpj) {
  const std::string digitos = ApenasDigitos(cnpj);
  gerador.wCampo(tcStr, id, "CNPJ", 14, 14, 1, digitos, "CNPJ(MF)");
  if (!CNPJValido(digitos)) gerador.wAlerta(id, "CNPJ", "CNPJ(MF)", "Conteúdo inválido");
}

void EscreverCNPJouCPF(TGerador& gerador, const std::string& idCNPJ, const std::string& idCPF,
                       const std::string& numero) {
  const std::string digitos = ApenasDigitos(numero);
  if (digitos.size() == 14) {
    EscreverCNPJ(gerador, idCNPJ, digitos);
  } else if (digitos.size() == 11) {
    gerador.wCampo(tcStr, idCPF, "CPF", 11, 11, 1, digitos, "CPF");
    if (!CPFValido(digitos)) gerador.wAlerta(idCPF, "CPF", "CPF", "Conteúdo inválido");
  }
}

void EscreverAssinatura(TGerador& gerador, TSignature& signature) {
  if (signature.URI.empty()) return;
  // Must precede GerarXML, which builds the signature's text in its own generator.
  signature.Gerador.Opcoes.IdentarXML = gerador.Opcoes.IdentarXML;
  signature.GerarXML();
  gerador.wTexto(signature.Gerador.ArquivoFormatoXML);
}

std::string DataHoraDoEvento(TDateTime dataHora, int codigoUF) {
  return FormatarDataHoraXML(dataHora) + FusoHorarioUF(CodigoUFToUF(codigoUF), dataHora);
}

std::string IdDoEvento(const std::string& codigoEvento, const std::string& chNFe, int nSeqEvento) {
  // Pads to two digits: 1 becomes "01". With a six-digit code and a 44-digit key the id has 54
  // characters.
  char seq[16];
  std::snprintf(seq, sizeof seq, "%.2d", nSeqEvento);
  return "ID" + codigoEvento + ApenasDigitos(chNFe) + seq;
}

std::string NomeComDataHora(const std::string& sufixo) { return FormatDateTime("yyyymmddhhnnss", Now()) + sufixo; }

}  // namespace talvora::fiscal
