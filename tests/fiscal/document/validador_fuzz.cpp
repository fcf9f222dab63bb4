// Document numbers are typed by staff and read from imported documents: every
// check and every formatting routine must take any text without fault.
#include <cstdint>
#include <string>

#include "fiscal/document/formatacao.h"
#include "fiscal/document/validador.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  using talvora::fiscal::TOrvaValTipoDocto;
  const auto tipo = static_cast<TOrvaValTipoDocto>(data[0] % 14);
  const char* ufs[] = {"SP", "MG", "BA", "MT", "AP", "GO", "PE", "TO", "RO", "AC", "EX", "", "sp", "XX"};
  const std::string uf = ufs[data[1] % 14];
  const std::string numero(reinterpret_cast<const char*>(data + 2), size - 2);

  talvora::fiscal::TOrvaValidador v;
  v.TipoDocto = tipo;
  v.AjustarTamanho = data[1] & 0x10;
  v.ExibeDigitoCorreto = data[1] & 0x20;
  v.Complemento = uf;
  v.setDocumento(numero);
  v.Validar();
  v.Formatar();
  talvora::fiscal::ValidarIE(numero, uf);
  talvora::fiscal::FormatarIE(numero, uf);
  talvora::fiscal::FormatarFone(numero, uf);
  talvora::fiscal::FormatarCNPJouCPF(numero);
  talvora::fiscal::FormatarCEPTexto(numero);
  return 0;
}
