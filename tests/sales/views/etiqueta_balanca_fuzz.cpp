// Any label under either scale mask: splitting it raises one of its three
// messages or gives a code of the mask's width, never anything else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "sales/orva_in_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string etiqueta(reinterpret_cast<const char*>(data), size);
  for (int digitos : {4, 5}) {
    talvora::sales::TOrvaInStore balanca;
    balanca.setCodificacao(talvora::sales::mascaraEtiquetaBalanca(digitos));
    balanca.OnGetPrecoUnitario = [](const std::string& codigo) { return codigo.empty() ? 0.0 : 2.5; };
    try {
      balanca.Desmembrar(etiqueta);
      if (balanca.Codigo().size() != static_cast<size_t>(digitos) || balanca.Total() < 0 || balanca.DV().size() != 1)
        std::abort();
    } catch (const std::runtime_error& e) {
      const std::string m = e.what();
      if (m != "Código EAN13 inválido!" && m != "Digito verificador do código EAN13 inválido!") std::abort();
    }
  }
  talvora::sales::TOrvaInStore semMascara;
  try {
    semMascara.Desmembrar(etiqueta);
    std::abort();
  } catch (const std::runtime_error& e) {
    if (std::string(e.what()) != "Codificação inválida!") std::abort();
  }
  return 0;
}
