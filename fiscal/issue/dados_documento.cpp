#include "fiscal/issue/dados_documento.h"

#include <stdexcept>

#include "fiscal/document/fiscal_util.h"
#include "platform/text.h"
#include "platform/unicode.h"

namespace talvora::fiscal {

namespace {

// The barcode kind "OUTROS" of the product registry: its codes are no GTIN.
constexpr int kTipoBarrasDiversos = 3;
constexpr std::size_t kTamanhoXPag = 60;

// The brand stored as its code (1 Visa ... 99 Outros); 0 or a code the
// authority's table does not hold is no brand.
TfscBandeiraCartao bandeiraDoCodigo(int codigo) {
  if (codigo <= 0 || codigo > 99) return bcNaoInformado;
  const std::string texto = (codigo < 10 ? "0" : "") + std::to_string(codigo);
  bool ok = false;
  const TfscBandeiraCartao b = StrToBandeiraCartao(ok, texto);
  return ok ? b : bcNaoInformado;
}

// The description of a payment 99: the method's name, cut to what the
// layout holds; a name too short for it gives the kind's own name.
std::string descricaoDoPagamento(const std::string& nome) {
  std::string x = trim(nome);
  if (utf8Length(x) > kTamanhoXPag) x = trim(utf8Left(x, kTamanhoXPag));
  return utf8Length(x) >= 2 ? x : std::string("Outros");
}

}  // namespace

bool pagamentoComCartao(TfscFormaPagamento tPag) {
  return tPag == fpCartaoCredito || tPag == fpCartaoDebito || tPag == fpPIXDinamico;
}

void preencherPagamento(TpagCollectionItem& pag, const app::TModelFormaPagamento& forma, Currency vPag,
                        const std::string& autorizacao) {
  pag.tPag = static_cast<TfscFormaPagamento>(forma.PGTO_ESPECIE_NFCE);
  pag.vPag = vPag;
  if (pag.tPag == fpOutro) pag.xPag = descricaoDoPagamento(forma.PGTO_NOME);
  if (!pagamentoComCartao(pag.tPag)) return;
  if (forma.PGTO_INTEGRADO > 0) {
    // The authority refuses an integrated payment without its code (392).
    if (trim(autorizacao).empty())
      throw std::runtime_error("O pagamento \"" + forma.PGTO_NOME +
                               "\" é de cartão autorizado pela administradora e não tem o código de autorização.");
    pag.tpIntegra = tiPagIntegrado;
    pag.CNPJ = onlyDigits(forma.PGTO_CNPJ);
    pag.tBand = bandeiraDoCodigo(forma.PGTO_BANDEIRA);
    pag.cAut = trim(autorizacao);
  } else {
    pag.tpIntegra = tiPagNaoIntegrado;
  }
}

std::string gtinDoItem(const std::string& barras, int tipoBarras) {
  const std::string codigo = trim(barras);
  const std::size_t n = codigo.size();
  const bool gtin = (n == 8 || n == 13 || n == 14) && onlyDigits(codigo) == codigo &&
                    tipoBarras != kTipoBarrasDiversos && GTINValido(codigo);
  return gtin ? codigo : "SEM GTIN";
}

}  // namespace talvora::fiscal
