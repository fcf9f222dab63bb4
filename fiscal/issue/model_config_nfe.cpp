/*
 * Maps the CONFIGNFE row and guards its number counter, NFE_NSU, against stations that save while
 * others take numbers. Loading notes the counter in nsuLido_; taking a number refreshes both
 * copies, and saving compares them to tell a deliberate change from a stale value.
 */
#include "fiscal/issue/model_config_nfe.h"

#include <stdexcept>

#include "registry/model_caixa.h"

namespace talvora::fiscal {

using namespace persistence;

const TClassTabela& TModelConfig_NFe::Classe() {
  using C = TModelConfig_NFe;
  // Builds a column's caption and size with its last flag false; the size stays, so hidden text
  // columns still declare their limit.
  auto oculto = [](const char* label, int size = 0) { return TCamposInfo{label, size, "", false}; };
  static const TClassTabela c = TDescricao<C>("CONFIGNFE")
                                    .chave("ID", &C::ID, IsSearch, {"Id"})
                                    .coluna("CERTNUMSERIE", &C::CERTNUMSERIE, {}, {"Numero de Serie Cert.", 50})
                                    .coluna("CERTIFICADO", &C::CERTIFICADO, {}, {"Caminho do Cert.", 150})
                                    .coluna("CERTSENHA", &C::CERTSENHA, {}, oculto("Senha do Cert.", 50))
                                    .coluna("VERSAOLAYOUT", &C::VERSAOLAYOUT, {}, {"Versão do Layout"})
                                    .coluna("NFE_AMBIENTE", &C::NFE_AMBIENTE, {}, oculto("Ambiente"))
                                    .coluna("NFE_SERIE", &C::NFE_SERIE, {}, oculto("Serie"))
                                    .coluna("NFE_NSU", &C::NFE_NSU, NoUpdate, oculto("NSU"))
                                    .coluna("NFE_MODELO", &C::NFE_MODELO, {}, oculto("Modelo"))
                                    .coluna("PATHARQNFE", &C::PATHARQNFE, {}, oculto("", 150))
                                    .coluna("PATHARQEVENTOS", &C::PATHARQEVENTOS, {}, oculto("", 150))
                                    .coluna("PATHARQINU", &C::PATHARQINU, {}, oculto("", 150))
                                    .coluna("PATHARQSCHEMAS", &C::PATHARQSCHEMAS, {}, oculto("", 150))
                                    .coluna("PATHARQLOGS", &C::PATHARQLOGS, {}, oculto("", 150))
                                    .coluna("PATHARQCANT", &C::PATHARQCANT, {}, oculto("", 150))
                                    .coluna("PATHARQCCE", &C::PATHARQCCE, {}, oculto("", 150))
                                    .coluna("TIPO_CERTIFICADO", &C::TIPO_CERTIFICADO, {}, oculto("Tipo Certificado"))
                                    .coluna("PATHARQCA", &C::PATHARQCA, {}, oculto("", 250))
                                    .coluna("MODULOPKCS11", &C::MODULOPKCS11, {}, oculto("Módulo PKCS#11", 250));
  return c;
}

TModelConfig_NFe::TModelConfig_NFe(int ACod) {
  carregar(ACod);
  // A stored row without a model reads as 0 and overwrites the default, so 55 is put back after
  // loading.
  if (NFE_MODELO == 0) NFE_MODELO = 55;
  nsuLido_ = NFE_NSU;
}

int TModelConfig_NFe::incrementarNSU() {
  const std::optional<int> novo = app::incrementarContador("CONFIGNFE", "NFE_NSU", ID);
  if (!novo) throw std::runtime_error("Configuração da NF-e não encontrada.");
  NFE_NSU = *novo;
  // Moving the noted value along keeps a number just taken from looking like a user's edit on the
  // next save.
  nsuLido_ = NFE_NSU;
  return NFE_NSU;
}

void TModelConfig_NFe::_fillFromResult(const TResultORM& ARes) {
  TTabela::_fillFromResult(ARes);
  nsuLido_ = NFE_NSU;
}

bool TModelConfig_NFe::_update() {
  // Example: this object read 10 and another station has since taken 11. NFE_NSU still equals
  // nsuLido_, so the save leaves the stored 11 alone.
  return app::gravarComContador(*this, "CONFIGNFE", "NFE_NSU", ID, NFE_NSU, nsuLido_);
}

}  // namespace talvora::fiscal
