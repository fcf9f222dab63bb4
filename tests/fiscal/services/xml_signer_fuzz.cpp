// Documents to check come from outside parties (authority answers, files loaded
// back): whatever they hold, reading them for a signature check gives an answer
// or one of the signer's errors, and the signer's own writers agree with
// themselves: the text it writes reads back to the same canonical form, and
// writing that text again changes nothing.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/services/dfe_ssl.h"
#include "fiscal/services/ssl_xmlsign_libxml2.h"

namespace {

const std::string kDeclaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// The name of the first element of a text ("" when none is seen).
std::string primeiroElemento(const std::string& xml) {
  for (size_t p = xml.find('<'); p != std::string::npos; p = xml.find('<', p + 1)) {
    size_t fim = p + 1;
    while (fim < xml.size() && (std::isalnum(static_cast<unsigned char>(xml[fim])) || xml[fim] == ':' ||
                                xml[fim] == '_' || xml[fim] == '-'))
      ++fim;
    if (fim > p + 1) return xml.substr(p + 1, fim - p - 1);
  }
  return "";
}

bool tentar(const std::function<std::string()>& f, std::string& out) {
  try {
    out = f();
    return true;
  } catch (const talvora::fiscal::EOrvaDFeException&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace talvora::fiscal;
  const std::string xml(reinterpret_cast<const char*>(data), size);

  static TDFeSSL* ssl = [] {
    auto* s = new TDFeSSL;
    s->setSSLCryptLib(cryOpenSSL);
    s->setSSLXmlSignLib(xsLibXml2);
    return s;
  }();
  try {
    std::string msg;
    ssl->VerificarAssinatura(xml, msg, primeiroElemento(xml));
  } catch (const EOrvaDFeException&) {
  }

  std::string texto, reescrito, canonico, canonicoRelido;
  if (!tentar([&] { return SerializarXml(xml); }, texto)) return 0;
  if (!tentar([&] { return SerializarXml(kDeclaracao + texto); }, reescrito)) std::abort();
  std::string terceira;
  if (!tentar([&] { return SerializarXml(kDeclaracao + reescrito); }, terceira) || terceira != reescrito) std::abort();

  const std::string nome = primeiroElemento(texto);
  if (tentar([&] { return CanonizarXml(xml, nome); }, canonico) &&
      tentar([&] { return CanonizarXml(kDeclaracao + texto, nome); }, canonicoRelido) && canonico != canonicoRelido)
    std::abort();
  return 0;
}
