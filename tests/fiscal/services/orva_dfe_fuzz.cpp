// The services table may come from a file a user puts beside the program, and the
// XML the component saves comes from outside parties: any table must give an
// address or one of the lookup's errors (never a hang on redirects), and any
// content must be saved as valid UTF-8 under exactly one declaration.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/services/orva_dfe.h"
#include "platform/unicode.h"
#include "platform/xml_declaracao.h"

namespace {

void buscar(talvora::fiscal::TOrvaDFe& dfe, const std::string& modelo, const std::string& uf, double versao) {
  using talvora::fiscal::TfscTipoAmbiente;
  for (const char* servico : {"NfeAutorizacao", "URL-QRCode", "Usar"}) {
    for (TfscTipoAmbiente amb : {talvora::fiscal::taProducao, talvora::fiscal::taHomologacao}) {
      try {
        double v = versao;
        std::string url, ns, acao;
        dfe.LerServicoDeParams(modelo, uf, amb, servico, v, url, ns, acao);
        if (url.empty()) std::abort();
      } catch (const talvora::fiscal::EOrvaDFeException&) {
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string texto(reinterpret_cast<const char*>(data + 1), size - 1);

  if (data[0] & 1) {
    const std::string xml = talvora::XmlParaUtf8ComDeclaracao(texto);
    if (!talvora::isValidUtf8(xml) || !talvora::XmlDeclaraUtf8(xml)) std::abort();
    if (talvora::XmlParaUtf8ComDeclaracao(xml) != xml) std::abort();
    return 0;
  }

  static talvora::fiscal::TOrvaDFe dfe;
  dfe.Configuracoes().WebServices().setParams(texto.empty() ? std::string(";") : texto);
  dfe.CarregarParamsIni(false);
  buscar(dfe, "NFCe", "SP", data[0] >> 1);
  buscar(dfe, "NFCe", "A", 4);
  return 0;
}
