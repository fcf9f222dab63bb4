// Answers of the tax web services come from outside: whatever arrives, cutting
// the result element out must neither crash nor invent text, and must find the
// same element again in what it cut out of a wrapper of our own.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fiscal/services/soap_texto.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string resposta(reinterpret_cast<const char*>(data), size);
  using talvora::fiscal::ConteudoDaTagSoap;
  using talvora::fiscal::PrimeiraTagPreenchida;

  const std::string ret =
      PrimeiraTagPreenchida({"nfeAutorizacaoLoteResult", "nfeResultMsg", "nfeRetAutorizacaoResult"}, resposta);
  if (!ret.empty() && (resposta.find(ret) == std::string::npos || talvora::trim(ret) != ret)) std::abort();

  const std::string corpo = ConteudoDaTagSoap(resposta, "soap:Body");
  if (!corpo.empty() && (corpo.size() >= resposta.size() || resposta.find(corpo) == std::string::npos)) std::abort();

  // Whatever was inside, our own wrapper around it is found again.
  const std::string envolvido = "<nfeResultMsg>" + corpo + "</nfeResultMsg >";
  if (corpo.find("</nfeResultMsg") == std::string::npos && corpo.find("<nfeResultMsg") == std::string::npos &&
      ConteudoDaTagSoap(envolvido, "nfeResultMsg") != corpo)
    std::abort();

  const auto url = talvora::fiscal::DecomporEnderecoUrl(resposta);
  if (url.Porta.empty() || url.Caminho.empty() || (url.Caminho[0] != '/')) std::abort();
  return 0;
}
