/*
 * Maps the states and the municipalities to their tables and fills them from the lines of text
 * files. Each import reuses the object it is called on: it overwrites the fields for every
 * accepted line and inserts them as a row, so afterwards the object holds the last line accepted.
 * Texts are stored in upper case.
 */
#include "app/model/model_lugares.h"

#include "app/model/model_catalogo.h"
#include "persistence/facade.h"
#include "platform/text.h"
#include "platform/unicode.h"

namespace talvora::app {

using namespace persistence;

// Goes through _fillFromResult, so the fields come from the row that buscarPorChave finds for the
// key.
TModelUF::TModelUF(int ACod) { _fillFromResult(buscarPorChave(Classe(), ACod)); }

const TClassTabela& TModelUF::Classe() {
  using U = TModelUF;
  static const TClassTabela c = TDescricao<U>("UF")
                                    .chave("UF_ID", &U::UF_ID, IsSearch, {"ID"})
                                    .coluna("UF_IBGE", &U::UF_IBGE, {}, {"COD IBGE"})
                                    .coluna("UF_DESCRICAO", &U::UF_DESCRICAO, {}, {"Descricao", 20})
                                    .coluna("UF_SIGLA", &U::UF_SIGLA, {}, {"Sigla", 2});
  return c;
}

void TModelUF::ImportarUFs(const std::vector<std::string>& Lista) {
  // Starts at 1 because the first line is a header; an empty list or a header alone inserts
  // nothing.
  for (size_t i = 1; i < Lista.size(); ++i) {
    // The fields are indexed below with no size check, so camposImportacao has to give at least
    // the number asked for. The fields "sp", "Acre" and "12" would be stored as SP, ACRE and 12.
    auto campos = camposImportacao(Lista[i], 3);
    if (campos[0].empty() || campos[1].empty()) continue;
    UF_SIGLA = unicodeUpper(campos[0]);
    UF_DESCRICAO = unicodeUpper(campos[1]);
    UF_IBGE = static_cast<int>(strToInt(campos[2]));
    _insert();
  }
}

TModelMunicipios::TModelMunicipios(int ACod) { _fillFromResult(buscarPorChave(Classe(), ACod)); }

const TClassTabela& TModelMunicipios::Classe() {
  using M = TModelMunicipios;
  static const TClassTabela c = TDescricao<M>("MUNICIPIOS")
                                    .chave("MUN_ID", &M::MUN_ID, IsSearch, {"ID"})
                                    .coluna("MUN_IBGE", &M::MUN_IBGE, {}, {"MUN IBGE", 20})
                                    .coluna("MUN_DESCRICAO", &M::MUN_DESCRICAO, {}, {"MUN DESCRICAO", 50});
  return c;
}

void TModelMunicipios::ImportarMunicipios(const std::vector<std::string>& Lista) {
  for (size_t i = 1; i < Lista.size(); ++i) {
    auto campos = camposImportacao(Lista[i], 2);
    if (campos[0].empty() || campos[1].empty()) continue;
    // Here the code comes before the name, unlike in the states' lines, and it stays text because
    // the municipality list searches it by prefix.
    MUN_IBGE = unicodeUpper(campos[0]);
    MUN_DESCRICAO = unicodeUpper(campos[1]);
    _insert();
  }
}

}  // namespace talvora::app
